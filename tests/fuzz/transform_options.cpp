// Transform options from untrusted bytes. The first byte chooses the form:
// even, the rest is one option string for the string form of parse; odd,
// the rest is an argument vector with one argument a line (empty arguments
// included). Parsing must succeed or fail without a crash or hang; a
// transform that parsed must run over points of every kind; its printed
// command must parse again (string form) into a transform that prints the
// same command.
//
// Options that read files ("-map_", "-load_") are passed over: their
// printed form quotes the file name, which the string form does not
// unquote, and a fuzzer must not read device files.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "filters/lastransform.h"
#include "fuzz/quiet_stderr.h"
#include "las/lasattributer.h"
#include "las/lasitem.h"
#include "las/laspoint.h"
#include "las/lasquantizer.h"

namespace {

struct Points {
  LASquantizer quantizer;
  LASattributer attributer;
  LASpoint point;

  Points() {
    LASattribute height(LASattribute::I16, "height");
    height.set_scale(0.5);
    if (attributer.add_attribute(height) != 0) std::abort();
    if (!point.init(&quantizer, 10, static_cast<uint16_t>(LASitem::base_size(10) + 2), &attributer)) std::abort();
  }

  // Point i of a fixed set: near and far coordinates (some at the 32-bit
  // limits), every class, return and flag combination that matters.
  void set(int i) {
    point.zero();
    const int32_t far = (i % 7 == 3) ? 2147483000 : 0;
    point.extended_point_type = static_cast<uint8_t>(i & 1);
    point.X = (i * 37) % 200 - 100 + far;
    point.Y = (i * 53) % 200 - 100 - far;
    point.Z = (i * 11) % 300 - 150 + far;
    point.intensity = static_cast<uint16_t>(i * 4099);
    point.return_number = static_cast<uint8_t>(i % 8);
    point.number_of_returns = static_cast<uint8_t>((i / 8) % 8);
    point.set_classification(static_cast<uint8_t>(i * 29));
    point.set_synthetic_flag(i & 4);
    point.set_withheld_flag(i & 16);
    point.set_extended_overlap_flag(i & 8);
    point.extended_scanner_channel = static_cast<uint8_t>(i % 4);
    point.scan_angle_rank = static_cast<int8_t>(i * 13);
    point.extended_scan_angle = static_cast<int16_t>(i * 1999);
    point.user_data = static_cast<uint8_t>(i * 7);
    point.point_source_ID = static_cast<uint16_t>(i * 1021);
    point.gps_time = (i / 2) * 12345.25 - 3.0;
    for (int c = 0; c < 4; c++) point.rgb[c] = static_cast<uint16_t>((i * (c + 3) * 1237) % 65536);
    point.wavepacket.x_t = static_cast<float>(i);
    point.set_attribute_as_float(0, i * 0.5 - 4.0);
  }
};

bool reads_files(const std::string& text) {
  return text.find("-map_") != std::string::npos || text.find("-load_") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static Points points;
  const QuietStderr quiet;

  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (reads_files(text)) return 0;
  LAStransform transform;
  if (data[0] & 1) {
    std::vector<std::string> storage(1, "tiecheck");
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      storage.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(&s[0]);
    if (!transform.parse(static_cast<int>(argv.size()), argv.data())) return 0;
  } else {
    if (!transform.parse(text)) return 0;
  }

  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 64; i++) {
      points.set(i);
      transform.transform(&points.point);
    }
    transform.check_for_overflow();
    transform.reset();
  }
  (void)transform.needed_fields();

  const std::string command = transform.format_commands();
  LAStransform reparsed;
  if (!reparsed.parse(command)) std::abort();
  if (reparsed.format_commands() != command) std::abort();
  if (reparsed.get_number_of_operations() != transform.get_number_of_operations()) std::abort();
  return 0;
}
