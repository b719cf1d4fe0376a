/*
 * Writes points as fixed-size binary QFIT records after a two-record header, into a staged named
 * file or a caller's stream through LASwriterStaged. check_header checks the bounding box, copies
 * the header's quantizer, looks up the four optional attributes and settles the record length.
 * write_header must then write both header records before any point. write_point turns each point
 * into ten 32-bit fields plus an optional pulse-width byte, and close() sets npoints from the
 * count and hands off to finish().
 */
#include "io/laswriter_qfit.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "io/lasidentity.h"

bool LASwriterQFIT::check_header(const LASheader* h, int32_t length) {
  if (h == nullptr) {
    std::fprintf(stderr, "ERROR: LASheader pointer is zero\n");
    return false;
  }
  // The negated test also refuses a box with a NaN bound, since every comparison with NaN is
  // false.
  if (!(h->min_x >= -361.0 && h->max_x <= 361.0 && h->min_y >= -361.0 && h->max_y <= 361.0)) {
    std::fprintf(stderr, "ERROR: bounding box (%g %g / %g %g) exceeds longitude / latitude\n", h->min_x, h->min_y,
                 h->max_x, h->max_y);
    return false;
  }
  header = h;
  quantizer = *h;
  // Requantizing is skipped only when the stored integers are already in these units; any other
  // scale or offset goes through the copied quantizer in write_point.
  requantize = h->x_scale_factor != 1e-6 || h->y_scale_factor != 1e-6 || h->z_scale_factor != 0.001 ||
               h->x_offset != 0.0 || h->y_offset != 0.0 || h->z_offset != 0.0;
  static const char* const names[4] = {"scan azimuth", "pitch", "roll", "pulse width"};
  for (int i = 0; i < 4; i++) attributes[i] = h->get_attribute_index(names[i]);
  if (length == 0) length = attributes[3] >= 0 ? 48 : 40;
  // Any other length, such as 44, becomes 48 with a warning rather than being refused.
  if (length != 40 && length != 48 && length != 56) {
    std::fprintf(stderr, "WARNING: version %d of QFIT unknown ... using 48\n", length);
    length = 48;
  }
  record_length = length;
  p_count = 0;
  npoints = 0;
  return true;
}

bool LASwriterQFIT::write_header() {
  const int32_t length = record_length;
  if (!put(&length, 4)) {
    std::fprintf(stderr, "ERROR: while writing version of QFIT header\n");
    return false;
  }
  char first[56] = {};
  std::snprintf(first, sizeof(first), "via LASwriterQFIT (version %d)", suite_build_number);
  if (!put(first, static_cast<size_t>(record_length - 4))) {
    std::fprintf(stderr, "ERROR: writing first header record of QFIT header\n");
    return false;
  }
  const int32_t marker = -9000000;
  if (!put(&marker, 4)) {
    std::fprintf(stderr, "ERROR: while writing -9000000 into QFIT header\n");
    return false;
  }
  // The offset, twice the record length (80 for 40-byte records), is where the first point record
  // starts.
  const int32_t offset = 2 * record_length;
  if (!put(&offset, 4)) {
    std::fprintf(stderr, "ERROR: while writing offset into QFIT header\n");
    return false;
  }
  char second[56] = {};
  std::snprintf(second, sizeof(second), "%s", suite_system_identifier);
  if (!put(second, static_cast<size_t>(record_length - 8))) {
    std::fprintf(stderr, "ERROR: writing second header record of QFIT header\n");
    return false;
  }
  return true;
}

bool LASwriterQFIT::open(const char* file_name, const LASheader* h, int32_t length, uint32_t io_buffer_size) {
  if (!check_header(h, length)) return false;
  if (!create(file_name, "wb", io_buffer_size)) return false;
  // The named file exists only under its staged name here, so discard() removes it.
  if (!write_header()) {
    discard();
    return false;
  }
  return true;
}

bool LASwriterQFIT::open(FILE* stream, const LASheader* h, int32_t length) {
  if (!check_header(h, length)) return false;
  if (!borrow(stream)) return false;
  if (!write_header()) {
    file = nullptr;
    return false;
  }
  return true;
}

bool LASwriterQFIT::write_point(const LASpoint* point) {
  if (file == nullptr) return false;
  int64_t fields[14] = {};
  // Time in thousandths, made non-negative: a gps_time of -1.5 is written as 1500.
  fields[0] = std::llabs(LASquantizer::round64(point->gps_time / 0.001));
  if (requantize) {
    fields[1] = LASquantizer::round64(quantizer.get_y(point->Y) / 1e-6);
    fields[2] = LASquantizer::round64(quantizer.get_x(point->X) / 1e-6);
    fields[3] = LASquantizer::round64(quantizer.get_z(point->Z) / 0.001);
  } else {
    fields[1] = point->Y;
    fields[2] = point->X;
    fields[3] = point->Z;
  }
  // A negative x is raised by 360000000 so it is written non-negative: -1000000 becomes 359000000.
  if (fields[2] < 0) fields[2] += 360000000;
  fields[5] = point->intensity;
  fields[6] = LASquantizer::round64(point->scan_angle_rank / 0.001);
  // A scan azimuth attribute replaces the scan angle in fields[6]; pitch and roll fill fields[7]
  // and fields[8].
  for (int i = 0; i < 3; i++) {
    if (attributes[i] >= 0) fields[6 + i] = LASquantizer::round64(point->get_attribute_as_float(attributes[i]) / 0.001);
  }
  uint8_t raw[56] = {};
  // A field that overflows int32 fails the point before anything is written, and it is not
  // counted.
  for (int i = 0; i < 10; i++) {
    if (!LASquantizer::fits_int32(fields[i])) {
      std::fprintf(stderr, "ERROR: point %" PRId64 " does not fit into a QFIT record\n", p_count);
      return false;
    }
    const int32_t v = static_cast<int32_t>(fields[i]);
    std::memcpy(raw + 4 * i, &v, 4);
  }
  if (record_length == 48 && attributes[3] >= 0) {
    const double width = point->get_attribute_as_float(attributes[3]);
    // A width outside 0..255 is written as 0.
    raw[40] = static_cast<uint8_t>(width >= 0.0 && width <= 255.0 ? LASquantizer::round64(width) : 0);
  }
  if (!put(raw, static_cast<size_t>(record_length))) return false;
  p_count++;
  return true;
}

int64_t LASwriterQFIT::close(bool update_npoints) {
  (void)update_npoints;
  npoints = p_count;
  return finish();
}
