/*
 * Opens a TerraScan BIN file by checking its 56-byte header and deriving from it the point format,
 * record size and a file quantizer built from units and origin. It then reads every record once to
 * compute the exact box and return counts, capping the count at what the file holds, and seeks
 * back to the first record. read_record decodes one record in either layout into real coordinates
 * and point fields. read_point_default delivers records one at a time and skips any that do not
 * fit the requested quantization. seek jumps straight to a record because every record has the
 * same size.
 */
#include "io/lasreader_bin.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

namespace {

// The version that selects the 20-byte record layout; every other version uses the 16-byte layout.
constexpr int32_t version_long_records = 20020715;

}  // namespace

bool LASreaderBIN::open(const char* name) {
  if (!begin_binary_file("BIN", name)) return false;
  // Every error after the file is opened goes through here, so no handle is left open.
  auto fail = [this]() {
    close_file();
    return false;
  };
  uint8_t raw[header_bytes];
  if (std::fread(raw, 1, header_bytes, file) != header_bytes) {
    std::fprintf(stderr, "ERROR: reading terrasolid header\n");
    return fail();
  }
  const uint8_t* p = raw;
  // Fields are taken in header order, and each take advances p past its bytes.
  const int32_t size = take_field<int32_t>(p);
  version = take_field<int32_t>(p);
  const int32_t recog_val = take_field<int32_t>(p);
  char recog_str[4];
  std::memcpy(recog_str, p, 4);
  p += 4;
  const int32_t number_of_points = take_field<int32_t>(p);
  const int32_t units = take_field<int32_t>(p);
  const double origin[3] = {take_field<double>(p), take_field<double>(p), take_field<double>(p)};
  time = take_field<int32_t>(p) != 0;
  color = take_field<int32_t>(p) != 0;
  if (size != static_cast<int32_t>(header_bytes)) {
    std::fprintf(stderr, "ERROR: corrupt terrasolid header. size != 56.\n");
    return fail();
  }
  // Files carry 970401 (the message keeps the wording users know).
  if (recog_val != 970401) {
    std::fprintf(stderr, "ERROR: corrupt terrasolid header. recog_val != 979401.\n");
    return fail();
  }
  if (std::memcmp(recog_str, "CXYZ", 4) != 0) {
    std::fprintf(stderr, "ERROR: corrupt terrasolid header. recog_str != CXYZ.\n");
    return fail();
  }
  // units divides the scale and offset below, so it must be positive.
  if (units <= 0 || !std::isfinite(origin[0]) || !std::isfinite(origin[1]) || !std::isfinite(origin[2])) {
    std::fprintf(stderr, "ERROR: corrupt terrasolid header. units %d or origin not usable.\n", units);
    return fail();
  }
  // Time adds GPS time (format 1), colour adds RGB (format 2), and both give format 3; the lengths
  // 20, 28, 26 and 34 are the LAS record sizes of formats 0 to 3.
  header.point_data_format = time ? (color ? 3 : 1) : (color ? 2 : 0);
  header.point_data_record_length = time ? (color ? 34 : 28) : (color ? 26 : 20);
  // The largest case is the long layout with time and colour, 20 + 4 + 4 = 28 bytes, which is the
  // size of raw in read_record.
  record_bytes = (version == version_long_records ? 20 : 16) + (time ? 4 : 0) + (color ? 4 : 0);

  // With units 100 and origin x 1000, X 150000 becomes 150000 / 100 - 10 = 1490.
  file_quantizer.x_scale_factor = file_quantizer.y_scale_factor = file_quantizer.z_scale_factor = 1.0 / units;
  file_quantizer.x_offset = -origin[0] / units;
  file_quantizer.y_offset = -origin[1] / units;
  file_quantizer.z_offset = -origin[2] / units;
  static_cast<LASquantizer&>(header) = file_quantizer;
  // convert tells read_record whether delivered points must be moved into the requested scale
  // factors and offsets.
  convert = apply_requested_quantization();

  // The points the file holds: a count beyond them allocates and reads
  // nothing more.
  int64_t count = number_of_points > 0 ? number_of_points : 0;
  // When the size is unknown (negative), the announced count stands.
  const int64_t file_size = built_file_size(file);
  if (file_size >= 0) {
    // 56 + 1000 bytes with 16-byte records hold 62 records; a partial trailing record is not
    // counted.
    const int64_t held = (file_size - static_cast<int64_t>(header_bytes)) / static_cast<int64_t>(record_bytes);
    if (count > held) {
      std::fprintf(stderr, "WARNING: terrasolid header announces %d points but file '%s' holds %" PRId64 "\n",
                   number_of_points, name, held);
      count = held;
    }
  }
  if (!point.init(&header, header.point_data_format, header.point_data_record_length)) return fail();
  npoints = count;
  // Box and return counts of every point.
  uint64_t returns[2] = {0, 0};
  double xyz[3];
  // The first pass reads without delivering, and a failed read shortens the count to the records
  // read so far.
  for (p_count = 0; p_count < count; p_count++) {
    if (read_record(xyz, false) == 0) {
      count = p_count;
      break;
    }
    widen_box(xyz[0], xyz[1], xyz[2], p_count == 0);
    // Only first returns and all other returns are told apart, in slots 0 and 1.
    returns[point.return_number == 1 ? 0 : 1]++;
  }
  npoints = count;
  set_point_count(static_cast<uint64_t>(count));
  header.number_of_points_by_return[0] = static_cast<uint32_t>(returns[0]);
  header.number_of_points_by_return[1] = static_cast<uint32_t>(returns[1]);
  header.extended_number_of_points_by_return[0] = returns[0];
  header.extended_number_of_points_by_return[1] = returns[1];
  // Reading restarts at the first record after the counting pass.
  p_count = 0;
  if (std::fseek(file, static_cast<long>(header_bytes), SEEK_SET) != 0) return fail();
  return true;
}

int LASreaderBIN::read_record(double* xyz, bool deliver) {
  uint8_t raw[28];
  if (std::fread(raw, 1, record_bytes, file) != record_bytes) {
    std::fprintf(stderr, "ERROR: reading terrasolid point after %u of %u\n", static_cast<unsigned>(p_count),
                 static_cast<unsigned>(npoints));
    return 0;
  }
  const uint8_t* p = raw;
  int32_t XYZ[3];
  uint8_t code;
  uint8_t echo;
  uint16_t line;
  uint16_t intensity;
  if (version == version_long_records) {
    for (int32_t& v : XYZ) v = take_field<int32_t>(p);
    code = take_field<uint8_t>(p);
    // Masking to 2 bits keeps echo within the four-entry tables below.
    echo = take_field<uint8_t>(p) & 3;
    p += 2;  // flag, mark
    line = take_field<uint16_t>(p);
    intensity = take_field<uint16_t>(p);
  } else {
    code = take_field<uint8_t>(p);
    line = take_field<uint8_t>(p);
    const uint16_t echo_intensity = take_field<uint16_t>(p);
    // The top 2 bits hold the echo and the low 14 bits the intensity: 0xC123 gives echo 3 and
    // intensity 0x0123.
    echo = static_cast<uint8_t>(echo_intensity >> 14);
    intensity = echo_intensity & 0x3FFF;
    for (int32_t& v : XYZ) v = take_field<int32_t>(p);
  }
  // Real coordinates always come from the file's own quantization; the counting pass needs only
  // these for the box.
  xyz[0] = file_quantizer.get_x(XYZ[0]);
  xyz[1] = file_quantizer.get_y(XYZ[1]);
  xyz[2] = file_quantizer.get_z(XYZ[2]);
  bool fits = true;
  if (!deliver) {
    // The first pass only looks at the real coordinates.
  } else if (convert) {
    fits = quantize(xyz[0], xyz[1], xyz[2]);
  } else {
    // Without conversion the header uses the file quantization, so the raw integers stay valid.
    point.X = XYZ[0];
    point.Y = XYZ[1];
    point.Z = XYZ[2];
  }
  point.classification = code & 31;
  point.point_source_ID = line;
  point.intensity = intensity;
  // Echo: 0 only, 1 first of many, 2 intermediate, 3 last of many.
  static constexpr uint8_t return_number[4] = {1, 1, 2, 2};
  // Echo 2 (intermediate) becomes return 2 of 3, and echo 3 (last) becomes return 2 of 2.
  static constexpr uint8_t number_of_returns[4] = {1, 2, 3, 2};
  point.return_number = return_number[echo] & 7;
  point.number_of_returns = number_of_returns[echo] & 7;
  // Ticks of 0.0002 s: 5000 ticks give 1.0 s.
  if (time) point.gps_time = take_field<uint32_t>(p) * 0.0002;
  if (color) {
    // Scales 8-bit colour to 16 bits (255 becomes 65280); the fourth colour byte is not used.
    point.rgb[0] = static_cast<uint16_t>(p[0] * 256);
    point.rgb[1] = static_cast<uint16_t>(p[1] * 256);
    point.rgb[2] = static_cast<uint16_t>(p[2] * 256);
  }
  return fits ? 1 : -1;
}

bool LASreaderBIN::read_point_default() {
  double xyz[3];
  // Loops so that a record that does not fit is consumed, counted in p_count and skipped.
  while (file != nullptr && p_count < npoints) {
    const int got = read_record(xyz, true);
    if (got == 0) {
      // Notes the file, the position and the expected count, then lowers npoints so later calls
      // stop.
      incomplete_inputs.push_back({file_name, p_count, npoints});
      npoints = p_count;
      return false;
    }
    p_count++;
    if (got == 1) return true;  // else it did not fit and is skipped
  }
  return false;
}

bool LASreaderBIN::seek(int64_t index) {
  // index equal to npoints is allowed and places the reader at the end.
  if (file == nullptr || index < 0 || index > npoints) return false;
  // Index 10 with 20-byte records lands at byte 56 + 200 = 256.
  const int64_t at = static_cast<int64_t>(header_bytes) + index * static_cast<int64_t>(record_bytes);
  // fseeko with off_t reaches offsets beyond the range of long.
  if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return false;
  p_count = index;
  return true;
}
