// Offsets of the fields inside the 30-byte POINT14 record (the first item of
// every LAS 1.4 point), for tests that edit records byte by byte.
#ifndef TIECHECK_TESTS_COMPRESSION_POINT14_OFFSETS_H
#define TIECHECK_TESTS_COMPRESSION_POINT14_OFFSETS_H

#include <cstddef>

namespace point14_layout {

enum Point14Offset {
  x_byte_offset = 0,
  y_byte_offset = 4,
  z_byte_offset = 8,
  intensity_byte_offset = 12,
  returns_byte_offset = 14,
  flags_byte_offset = 15,
  classification_byte_offset = 16,
  user_data_byte_offset = 17,
  scan_angle_byte_offset = 18,
  point_source_byte_offset = 20,
  gps_time_byte_offset = 22
};

}  // namespace point14_layout

#endif
