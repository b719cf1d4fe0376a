/*
 * Writes point files in a fixed binary layout: a 56-byte header, then one little-endian record per
 * point. Either `open` checks the header pointer, gets an output and calls `write_header`, which
 * fixes for the whole file the record version, the integer unit, the origin and whether time and
 * color follow. `write_point` then converts each point's coordinates into those units and appends
 * a 16- or 20-byte record plus optional time and color. `close` can seek back and rewrite the
 * stored point count with the number actually written.
 */
#include "io/laswriter_bin.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

namespace {

// Copies the value's bytes as they lie in memory and moves the cursor past them. Callers size
// their buffers for the exact total: 56 bytes for the header, 28 bytes for a point.
template <class T>
void put_le(uint8_t*& p, T v) {
  std::memcpy(p, &v, sizeof(T));
  p += sizeof(T);
}

}  // namespace

bool LASwriterBIN::open(const char* file_name, const LASheader* header, const char* version_text,
                        uint32_t io_buffer_size) {
  if (header == nullptr) {
    std::fprintf(stderr, "ERROR: LASheader pointer is zero\n");
    return false;
  }
  // A header that cannot be written is followed by `discard`, so no file is left with a partial
  // header.
  if (!create(file_name, "wb", io_buffer_size)) return false;
  if (!write_header(header, version_text)) {
    discard();
    return false;
  }
  return true;
}

bool LASwriterBIN::open(FILE* stream, const LASheader* header, const char* version_text) {
  if (header == nullptr) {
    std::fprintf(stderr, "ERROR: LASheader pointer is zero\n");
    return false;
  }
  if (!borrow(stream)) return false;
  if (!write_header(header, version_text)) {
    // With `file` cleared, both `write_point` and `close` return at once.
    file = nullptr;
    return false;
  }
  return true;
}

bool LASwriterBIN::write_header(const LASheader* header, const char* version_text) {
  // The text only needs to contain "ts16" somewhere, so "-ts16" also selects the 20-byte records.
  version = version_text != nullptr && std::strstr(version_text, "ts16") != nullptr ? 20020715 : 20010712;
  // The smallest of the three scales sets one unit for all axes. With scales 0.01, 0.01 and 0.001,
  // s is 0.001 and 1/s is 1000.
  const double s = std::fmin(header->x_scale_factor, std::fmin(header->y_scale_factor, header->z_scale_factor));
  const double inverse = 1.0 / s;
  // Written this way, a scale of 0, a negative scale or NaN is refused too. A scale above 1 gives
  // an inverse below 1 and is refused, for example 2 gives 0.5.
  if (!(s > 0.0) || !(inverse >= 1.0 && inverse <= 2147483647.0)) {
    std::fprintf(stderr, "ERROR: scale factor %g cannot be written as terrasolid units\n", s);
    return false;
  }
  units = static_cast<int32_t>(inverse);
  // The origin is the offset expressed in units and negated. With x_offset 500000 and s 0.001 it
  // is -5e8.
  origin[0] = -header->x_offset / s;
  origin[1] = -header->y_offset / s;
  origin[2] = -header->z_offset / s;
  const int format = header->point_data_format & 0x3F;
  time = format == 1 || format == 3 || format == 4 || format == 5;
  color = format == 2 || format == 3 || format == 5;
  quantizer = *header;
  // When the legacy count is 0, the extended count is used.
  npoints = header->number_of_point_records != 0 ? header->number_of_point_records
                                                  : static_cast<int64_t>(header->extended_number_of_point_records);
  p_count = 0;
  uint8_t raw[56];
  uint8_t* p = raw;
  put_le<int32_t>(p, 56);
  put_le<int32_t>(p, version);
  put_le<int32_t>(p, 970401);
  std::memcpy(p, "CXYZ", 4);
  p += 4;
  // The count sits at byte 16, which is where `close` rewrites it. Counts above INT32_MAX are
  // clamped.
  put_le<int32_t>(p, npoints <= INT32_MAX ? static_cast<int32_t>(npoints) : INT32_MAX);
  put_le<int32_t>(p, units);
  for (double o : origin) put_le<double>(p, o);
  put_le<int32_t>(p, time ? 1 : 0);
  put_le<int32_t>(p, color ? 1 : 0);
  return put(raw, sizeof(raw));
}

bool LASwriterBIN::write_point(const LASpoint* point) {
  if (file == nullptr) return false;
  // Echo is 0 for a single return, 1 for the first of several, 2 for a middle one and 3 for the
  // last. For example, return 2 of 3 gives 2 and return 3 of 3 gives 3.
  const uint8_t echo = point->number_of_returns <= 1 ? 0
                       : point->return_number == 1 ? 1
                       : point->return_number < point->number_of_returns ? 2
                                                                           : 3;
  const double real[3] = {quantizer.get_x(point->X), quantizer.get_y(point->Y), quantizer.get_z(point->Z)};
  int32_t XYZ[3];
  for (int a = 0; a < 3; a++) {
    // With units 1000 and origin -5e8, x = 500123.456 becomes 500123456 - 500000000 = 123456.
    const int64_t v = LASquantizer::round64(real[a] * units + origin[a]);
    if (!LASquantizer::fits_int32(v)) {
      std::fprintf(stderr, "ERROR: point %" PRId64 " does not fit into terrasolid units of 1/%d\n", p_count, units);
      return false;
    }
    XYZ[a] = static_cast<int32_t>(v);
  }
  uint8_t raw[28];
  uint8_t* p = raw;
  // The 20-byte layout holds the coordinates first, then class, echo, two zero bytes, the full
  // 16-bit source ID and the intensity.
  if (version == 20020715) {
    for (int32_t v : XYZ) put_le<int32_t>(p, v);
    put_le<uint8_t>(p, point->classification);
    put_le<uint8_t>(p, echo);
    put_le<uint8_t>(p, 0);
    put_le<uint8_t>(p, 0);
    put_le<uint16_t>(p, point->point_source_ID);
    put_le<uint16_t>(p, point->intensity);
  } else {
    put_le<uint8_t>(p, point->classification);
    put_le<uint8_t>(p, static_cast<uint8_t>(point->point_source_ID & 0xFF));
    // The older layout keeps only 14 bits of intensity under the echo. Echo 3 with intensity 20000
    // gives 3<<14 | 3616 = 52768.
    put_le<uint16_t>(p, static_cast<uint16_t>(echo << 14 | (point->intensity & 0x3FFF)));
    for (int32_t v : XYZ) put_le<int32_t>(p, v);
  }
  if (time) {
    // Time is stored in steps of 0.0002 and rounded. A gps_time of 1.0 gives 5000. Negative values
    // and NaN become 0, and values too large become UINT32_MAX.
    const double t = point->gps_time / 0.0002 + 0.5;
    put_le<uint32_t>(p, t >= 0.0 && t < 4294967295.0 ? static_cast<uint32_t>(t) : (t > 0.0 ? UINT32_MAX : 0u));
  }
  if (color) {
    // Only the high byte of each 16-bit channel is kept, so 0xFF00 becomes 0xFF. A zero byte pads
    // the color to four bytes.
    for (int c = 0; c < 3; c++) put_le<uint8_t>(p, static_cast<uint8_t>(point->rgb[c] >> 8));
    put_le<uint8_t>(p, 0);
  }
  if (!put(raw, static_cast<size_t>(p - raw))) return false;
  p_count++;
  return true;
}

int64_t LASwriterBIN::close(bool update_npoints) {
  if (file == nullptr) return 0;
  // The current end is read before seeking to byte 16, so that writing can return to it
  // afterwards.
  if (update_npoints && p_count != npoints) {
    const long end = std::ftell(file);
    const int32_t count = p_count <= INT32_MAX ? static_cast<int32_t>(p_count) : INT32_MAX;
    if (end >= 0 && std::fseek(file, 16, SEEK_SET) == 0) {
      const bool ok = std::fwrite(&count, 4, 1, file) == 1 && std::fseek(file, end, SEEK_SET) == 0;
      if (!ok) written = 0;
    } else {
      std::fprintf(stderr, "ERROR: stream not seekable. cannot update header from %" PRId64 " to %" PRId64 " points.\n",
                   npoints, p_count);
    }
    // `npoints` takes the written count even when the stream could not seek, so a second close
    // does not try again.
    npoints = p_count;
  }
  const int64_t bytes = finish();
  return bytes;
}
