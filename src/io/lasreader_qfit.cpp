/*
 * Opens a QFIT file by finding its byte order from the leading record length, reading the point
 * start offset and setting fixed geo keys, scales and three or four extra attributes. It then
 * reads every record once to widen the box and count them, before seeking back to the first.
 * read_record() decodes one record into coordinates and point fields, read_point_default() steps
 * through the records, and seek() jumps by record length from the offset.
 */
#include "io/lasreader_qfit.h"

#include <cinttypes>
#include <cstring>

#include "las/lasvlr.h"

namespace {


// Reverses the four bytes; 0x28000000 becomes 40, for example.
int32_t swapped(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }

bool is_record_length(int32_t v) { return v == 40 || v == 48 || v == 56; }

}  // namespace

bool LASreaderQFIT::open(const char* name) {
  if (!begin_binary_file("QFIT", name)) return false;
  auto fail = [this]() {
    close_file();
    return false;
  };
  const LASvlr_key_entry keys[4] = {{1024, 0, 1, 2}, {2048, 0, 1, 4326}, {4099, 0, 1, 9001}, {4096, 0, 1, 5030}};
  if (!header.set_geo_keys(4, keys)) return fail();

  int32_t length = 0;
  if (std::fread(&length, 4, 1, file) != 1) {
    std::fprintf(stderr, "ERROR: reading QFIT header\n");
    return fail();
  }
  // If the length read in host order is not a valid one, the file is taken to be in the other byte
  // order; 40 stored big-endian reads as 0x28000000 on a little-endian host.
  swap = !is_record_length(length);
  if (swap) length = swapped(length);
  if (!is_record_length(length)) {
    std::fprintf(stderr, "ERROR: corrupt QFIT header.\n");
    return fail();
  }
  record_length = length;
  if (std::fseek(file, record_length, SEEK_CUR) != 0) {
    std::fprintf(stderr, "ERROR: reading %d bytes until point start offset from QFIT header\n", record_length);
    return fail();
  }
  int32_t start = 0;
  if (std::fread(&start, 4, 1, file) != 1) {
    std::fprintf(stderr, "ERROR: reading point start offset from QFIT header\n");
    return fail();
  }
  if (swap) start = swapped(start);
  const int64_t file_size = built_file_size(file);
  // The points begin after the offset itself and inside the file.
  if (start < record_length + 8 || (file_size >= 0 && start > file_size)) {
    std::fprintf(stderr, "ERROR: reading point start offset from QFIT header\n");
    return fail();
  }
  offset = start;
  // A 4048-byte file with offset 48 and 40-byte records holds (4048 - 48) / 40 = 100 records; a
  // trailing partial record is lost in the division.
  const int64_t count = file_size >= 0 ? (file_size - offset) / record_length : 0;

  header.x_scale_factor = header.y_scale_factor = 1e-6;
  header.z_scale_factor = 0.001;
  header.x_offset = header.y_offset = header.z_offset = 0.0;
  header.point_data_format = 1;
  struct Attribute {
    const char* name;
    const char* description;
    uint8_t type;
    double min, max;
  };
  const Attribute attributes[4] = {
      {"scan azimuth", "Scan Azimuth (degrees X 1,000)", LASattribute::I32, 0, 360000},
      {"pitch", "Pitch (degrees X 1,000)", LASattribute::I32, -90000, 90000},
      {"roll", "Roll (degrees X 1,000)", LASattribute::I32, -90000, 90000},
      {"pulse width", "Pulse Width (digitizer samples)", LASattribute::U8, 0, 0},
  };
  // Only 48-byte records get pulse width; 40- and 56-byte records get azimuth, pitch and roll.
  const int used = record_length == 48 ? 4 : 3;
  for (int i = 0; i < used; i++) {
    LASattribute a(attributes[i].type, attributes[i].name, attributes[i].description);
    if (attributes[i].type == LASattribute::I32) {
      a.set_scale(0.001);
      a.set_min(attributes[i].min);
      a.set_max(attributes[i].max);
    }
    if (header.add_attribute(a) < 0) {
      std::fprintf(stderr, "ERROR: initializing attribute scan_azimuth\n");
      return fail();
    }
  }
  if (!header.update_extra_bytes_vlr()) return fail();
  // Byte offsets of each attribute within the extra bytes, with -1 for an absent pulse width.
  for (int i = 0; i < 4; i++) starts[i] = i < used ? header.attribute_starts[i] : -1;
  header.point_data_record_length = static_cast<uint16_t>(28 + header.get_attributes_size());
  // convert decides whether read_record sends coordinates through quantize() or copies the raw
  // integers.
  convert = apply_requested_quantization();
  if (!point.init(&header, header.point_data_format, header.point_data_record_length, &header)) return fail();
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return fail();
  npoints = count;
  int64_t read = 0;
  double xyz[3];
  // p_count advances here so that a read error message shows the position; the count becomes the
  // records actually read before any short one.
  for (p_count = 0; p_count < count; p_count++, read++) {
    if (read_record(xyz, false) == 0) break;
    widen_box(xyz[0], xyz[1], xyz[2], read == 0);
  }
  set_point_count(static_cast<uint64_t>(read));
  p_count = 0;
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return fail();
  return true;
}

int LASreaderQFIT::read_record(double* xyz, bool deliver) {
  // Only the first ten i32 of a record are decoded; bytes past 40 stay in raw.
  int32_t fields[14] = {};
  uint8_t raw[56];
  const size_t size = static_cast<size_t>(record_length);
  if (std::fread(raw, 1, size, file) != size) {
    std::fprintf(stderr, "ERROR: reading QFIT point after %u of %u\n", static_cast<unsigned>(p_count),
                 static_cast<unsigned>(npoints));
    return 0;
  }
  std::memcpy(fields, raw, 40);
  if (swap) {
    for (int i = 0; i < 10; i++) fields[i] = swapped(fields[i]);
  }
  int64_t longitude = fields[2];
  // Longitudes above 180 degrees wrap to negative: 270000000 micro-degrees becomes -90000000, that
  // is -90.
  if (longitude > 180000000) longitude -= 360000000;
  xyz[0] = static_cast<double>(longitude) * 1e-6;
  xyz[1] = fields[1] * 1e-6;
  xyz[2] = fields[3] * 0.001;
  if (!deliver) return 1;
  if (convert) {
    if (!quantize(xyz[0], xyz[1], xyz[2])) return -1;
  } else {
    // The raw integers already match the scale factors 1e-6 and 0.001 with zero offsets, so they
    // serve as X, Y and Z.
    point.X = static_cast<int32_t>(longitude);
    point.Y = fields[1];
    point.Z = fields[3];
  }
  point.gps_time = fields[0] * 0.001;
  point.intensity = static_cast<uint16_t>(fields[5] & 0xFFFF);
  // Azimuth in degrees minus 180, rounded and clamped to the i8 range; 200000 milli-degrees gives
  // 20.
  const int64_t angle = LASquantizer::round64(fields[6] * 0.001 - 180.0);
  point.scan_angle_rank = static_cast<int8_t>(angle < -128 ? -128 : angle > 127 ? 127 : angle);
  // Azimuth, pitch and roll are stored as their raw i32, already in host order after any swap.
  for (int i = 0; i < 3; i++) std::memcpy(point.extra_bytes + starts[i], &fields[6 + i], 4);
  if (starts[3] >= 0) point.extra_bytes[starts[3]] = raw[40];
  return 1;
}

bool LASreaderQFIT::read_point_default() {
  double xyz[3];
  while (file != nullptr && p_count < npoints) {
    const int got = read_record(xyz, true);
    // A short read ends the data: the count is cut to the points delivered so far and the input is
    // noted as incomplete.
    if (got == 0) {
      incomplete_inputs.push_back({file_name, p_count, npoints});
      npoints = p_count;
      return false;
    }
    p_count++;
    // A record refused by quantize (-1) still advances p_count, keeping it aligned with the file,
    // and the loop tries the next record.
    if (got == 1) return true;
  }
  return false;
}

bool LASreaderQFIT::seek(int64_t index) {
  if (file == nullptr || index < 0 || index > npoints) return false;
  // Index 10 with offset 48 and 40-byte records lands at byte 448; an index equal to npoints
  // places the file at the end.
  if (fseeko(file, static_cast<off_t>(offset + index * record_length), SEEK_SET) != 0) return false;
  p_count = index;
  return true;
}
