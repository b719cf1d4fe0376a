// Untrusted bytes opened as a compressed LAS 1.4 file (layered chunks):
// reading every point and seeking must end cleanly; a point reached by
// seeking must be the point reached by reading; and a reader that decodes X,
// Y and Z only must deliver the coordinates, returns and channel of the
// reader that decodes everything, for every point both delivered. Asking
// first whether the file holds every point it announces changes nothing
// that reading then delivers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/las_input.h"
#include "fuzz/quiet_stderr.h"
#include "las/bytestreamin_array.h"
#include "io/lasreader_las.h"

namespace {

// The selective-decompression mask of a reader that needs X, Y and Z only.
constexpr uint32_t decompress_xyz = 0x1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QuietStderr quiet;
  const las_input::ReadAndSeek file(data, size);
  if (!file.opened) return 0;
  las_input::check_holds_changes_nothing(data, size, file);

  // X, Y and Z only. The layers of a POINT14 record that are always
  // decoded, or asked for, are X, Y, Z (bytes 0 to 11), the returns
  // (byte 14) and the channel (bits 4 and 5 of byte 15).
  ByteStreamInArrayLE again(data, static_cast<int64_t>(size));
  LASreaderLAS xyz;
  xyz.set_delete_stream(false);
  if (!xyz.open(&again, false, decompress_xyz)) abort();
  std::vector<uint8_t> xyz_records;
  const int64_t xyz_delivered = las_input::read_all(xyz, xyz_records);
  const uint32_t record_size = file.reader.point.total_point_size;
  const bool point14 = file.reader.point.extended_point_type != 0;
  for (int64_t i = 0; point14 && i < file.delivered && i < xyz_delivered; i++) {
    const uint8_t* full = file.records.data() + i * record_size;
    const uint8_t* part = xyz_records.data() + i * record_size;
    if (memcmp(full, part, 12) != 0 || full[14] != part[14] || (full[15] & 0x30) != (part[15] & 0x30)) abort();
  }
  return 0;
}
