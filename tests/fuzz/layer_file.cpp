// Untrusted layer files read against a valid point file: opening, loading
// and reading every point through the layers must end cleanly (no crash,
// hang or over-allocation) whatever the bytes; a refused file says why, and
// no more points come out than the file and its append layers hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/layer_point_file.h"
#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "io/lasreader_las.h"
#include "layers/lasapply.h"

namespace {

const TempFolder& folder() {
  static const TempFolder made;
  static const bool written = layer_point_file::write(made.file("p.las"));
  if (!written) std::abort();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const TempFolder& dir = folder();
  dir.write("p.lay", data, size);
  const std::string points = dir.file("p.las");
  const QuietStderr quiet;
  LASreaderLAS reader;
  if (!reader.open(points.c_str())) std::abort();
  LASapply apply;
  // The last byte chooses how many layers load, negative counts too.
  const int32_t count = size > 0 ? static_cast<int8_t>(data[size - 1]) % 8 : 2147483647;
  if (!apply.open(points.c_str(), &reader, 0) || !apply.load(count == 7 ? 2147483647 : count)) {
    if (!quiet.printed()) std::abort();
    return 0;
  }
  // Appended points cost at least 20 bytes each.
  const int64_t most = layer_point_file::number_of_points + static_cast<int64_t>(size / 20);
  int64_t read = 0;
  while (apply.read_point()) {
    if (++read > most) std::abort();
  }
  if (!apply.get_incomplete_inputs().empty() && !quiet.printed()) std::abort();
  return 0;
}
