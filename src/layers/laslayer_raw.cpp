/*
 * Implements the layer kinds whose point-wise data is stored raw: a Z replacement, added colour,
 * replaced classification or user data, appended points and an added variable length record. Each
 * kind reads its specialized header (offset to data, then its own bytes) and is handed the data
 * stream in init_reading. apply then reads the next value for each point the layer does not
 * ignore, and writing mirrors this with take_point and end_writing. Classification, and user data
 * with few_values, pass through a dictionary code that sends an index for values already seen and
 * sends each new value once. Bit writers are created on the first take_point and flushed in
 * end_writing.
 */
#include "layers/laslayer_raw.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "las/laspoint.h"

using layerio::get;
using layerio::put;

namespace {

// The specialized header is at least `minimum` bytes long (its offset to
// data included); bytes beyond what the kind reads are skipped.
bool check_offset(const char* kind, uint16_t offset_to_data, uint16_t minimum) {
  // minimum counts the two-byte offset too, so 3 means one byte of the kind follows it.
  if (offset_to_data < minimum) {
    std::fprintf(stderr, "ERROR: layer %s specialized has offset_to_data %d < %d\n", kind, offset_to_data, minimum);
    return false;
  }
  return true;
}

bool skip_rest(ByteStreamIn& in, uint16_t offset_to_data, uint16_t read) {
  // read is what was consumed, offset included, so offset 5 after reading 3 skips 2 bytes.
  return offset_to_data == read || in.skip_bytes(offset_to_data - read);
}

bool write_offset_and(ByteStreamOut& out, uint16_t offset_to_data, std::initializer_list<uint8_t> bytes) {
  bool ok = put(out, offset_to_data);
  // Stops putting once one put fails, and a single message covers any failure.
  for (uint8_t b : bytes) ok = ok && put(out, b);
  if (!ok) std::fprintf(stderr, "ERROR: writing specialized header\n");
  return ok;
}

bool write_failed(const char* kind, int64_t index) {
  std::fprintf(stderr, "ERROR: writing layer %s data of point %" PRId64 "\n", kind, index);
  return false;
}

uint8_t classification_of(const LASpoint& point) {
  // Extended points keep their class in the extended field.
  return point.extended_point_type != 0 ? point.extended_classification : point.classification;
}

}  // namespace

// Replace Z.

bool LASlayerReplaceZRaw::read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) {
  if (!check_offset("replace Z raw", offset_to_data, 3)) return false;
  bits = get<uint8_t>(in);
  if (bits != 16 && bits != 32) {
    std::fprintf(stderr, "ERROR: layer replace Z raw specialized has unsupported max_value_bits of %d\n", bits);
    return false;
  }
  return skip_rest(in, offset_to_data, 3);
}

bool LASlayerReplaceZRaw::write_specialized_header(ByteStreamOut& out) const {
  return write_offset_and(out, 3, {bits});
}

bool LASlayerReplaceZRaw::init_reading(ByteStreamIn* data, int64_t) {
  this->data = data;
  return true;
}

LASlayer::Applied LASlayerReplaceZRaw::apply(LASpoint& point, int64_t) {
  // Ignored points consume no data, so reading and writing must agree on the ignore set.
  if (ignores(point)) return Applied::kept;
  // 16-bit values are widened with their sign.
  point.Z = bits == 32 ? get<int32_t>(*data) : get<int16_t>(*data);
  return Applied::kept;
}

bool LASlayerReplaceZRaw::take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) {
  if (ignores(point)) return true;
  if (bits == 32) return put(out, point.Z) || write_failed("replace Z raw", index);
  // A 16-bit layer refuses a Z outside -32768..32767 instead of truncating it.
  if (point.Z < INT16_MIN || point.Z > INT16_MAX) {
    std::fprintf(stderr, "ERROR: Z of %d of point %" PRId64 " does not fit into a 16-bit replace Z layer\n", point.Z,
                 index);
    return false;
  }
  return put(out, static_cast<int16_t>(point.Z)) || write_failed("replace Z raw", index);
}

// Add RGB.

bool LASlayerAddRGBRaw::read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) {
  if (!check_offset("add RGB raw", offset_to_data, 3)) return false;
  (void)get<uint8_t>(in);  // lower byte zero: a hint only, the values are read whole
  return skip_rest(in, offset_to_data, 3);
}

bool LASlayerAddRGBRaw::write_specialized_header(ByteStreamOut& out) const { return write_offset_and(out, 3, {0}); }

bool LASlayerAddRGBRaw::init_reading(ByteStreamIn* data, int64_t) {
  this->data = data;
  return true;
}

namespace {

// The point format with colour for a format without: 0 and 1 gain it as 2
// and 3, 4 as 5, 6 as 7, 9 as 10; the others have it (or cannot have it,
// 0 answered).
uint8_t format_with_rgb(uint8_t format) {
  switch (format) {
    case 0: return 2;
    case 1: return 3;
    case 4: return 5;
    case 6: return 7;
    case 9: return 10;
    case 2: case 3: case 5: case 7: case 8: case 10: return format;
    default: return 0xFF;
  }
}

}  // namespace

bool LASlayerAddRGBRaw::check_header(const LASheader& header) const {
  // Only the low six bits name the format, and formats that answer 0xFF, such as 11 and above, are
  // refused before any header changes.
  if (format_with_rgb(header.point_data_format & 0x3F) == 0xFF) {
    std::fprintf(stderr, "ERROR: layer add RGB raw cannot add colour to point data format %d\n",
                 header.point_data_format & 0x3F);
    return false;
  }
  return true;
}

bool LASlayerAddRGBRaw::update_header_for_reading(LASheader& header) const {
  values.apply(modification_mask, header);
  const uint8_t format = header.point_data_format & 0x3F;
  const uint8_t with_rgb = format_with_rgb(format);
  if (with_rgb != format) {
    // The top two bits of the format byte are kept. The three u16 channels add 6 bytes, so format
    // 1 with a record length of 20 would become format 3 with 26.
    header.point_data_format = static_cast<uint8_t>((header.point_data_format & 0xC0) | with_rgb);
    header.point_data_record_length = static_cast<uint16_t>(header.point_data_record_length + 6);
  }
  return true;
}

LASlayer::Applied LASlayerAddRGBRaw::apply(LASpoint& point, int64_t) {
  if (ignores(point)) return Applied::kept;
  // Reads red, green and blue in that order, as take_point writes them.
  for (int c = 0; c < 3; c++) point.rgb[c] = get<uint16_t>(*data);
  return Applied::kept;
}

bool LASlayerAddRGBRaw::take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) {
  if (ignores(point)) return true;
  for (int c = 0; c < 3; c++) {
    if (!put(out, point.rgb[c])) return write_failed("add RGB raw", index);
  }
  return true;
}

// Dictionary codes.

uint32_t LASdictionaryCode::index_bits() const {
  // The index width grows with the dictionary so that index == size, the escape for a new value,
  // still fits: 1 entry uses 1 bit, 2 or 3 entries use 2 bits and 4 to 7 entries use 3, capped at
  // 31.
  uint32_t b = 1;
  while (b < 31 && entries.size() >= (size_t{1} << b)) b++;
  return b;
}

bool LASdictionaryCode::read(layerio::BitReader& in, uint32_t* value) {
  uint32_t index = 0;
  // An empty dictionary sends no index, so the first value always comes as a literal.
  if (!entries.empty()) {
    index = in.get_bits(index_bits());
    if (index < entries.size()) {
      *value = entries[index];
      return true;
    }
    // An index equal to size falls through as the escape; write never produces a larger one.
    if (index > entries.size()) {
      std::fprintf(stderr, "ERROR: dictionary index %u beyond its %u entries\n", index,
                   static_cast<uint32_t>(entries.size()));
      return false;
    }
  }
  // A new value is read with value_bits bits and appended, so the writer and the reader grow the
  // same list in the same order.
  if (entries.size() >= max_entries) {
    std::fprintf(stderr, "ERROR: dictionary of more than %u entries\n", max_entries);
    return false;
  }
  *value = in.get_bits(value_bits);
  entries.push_back(*value);
  return true;
}

bool LASdictionaryCode::write(layerio::BitWriter& out, uint32_t value) {
  uint32_t index = 0;
  while (index < entries.size() && entries[index] != value) index++;
  // The index is skipped while the dictionary is empty, matching read.
  if (!entries.empty() && !out.put_bits(index, index_bits())) return false;
  if (index < entries.size()) return true;
  if (entries.size() >= max_entries) {
    std::fprintf(stderr, "ERROR: dictionary of more than %u entries\n", max_entries);
    return false;
  }
  entries.push_back(value);
  return out.put_bits(value, value_bits);
}

// Replace classification.

bool LASlayerReplaceClassificationRaw::read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) {
  if (!check_offset("replace classification raw", offset_to_data, 3)) return false;
  bits = get<uint8_t>(in);
  // Any width from 1 to 32 bits is accepted.
  if (bits < 1 || bits > 32) {
    std::fprintf(stderr, "ERROR: layer replace classification raw specialized has unsupported max_value_bits of %d\n",
                 bits);
    return false;
  }
  return skip_rest(in, offset_to_data, 3);
}

bool LASlayerReplaceClassificationRaw::write_specialized_header(ByteStreamOut& out) const {
  return write_offset_and(out, 3, {bits});
}

bool LASlayerReplaceClassificationRaw::init_reading(ByteStreamIn* data, int64_t) {
  // Reader and dictionary start fresh on the data stream, so both sides build the dictionary from
  // the first point on.
  reader = std::make_unique<layerio::BitReader>(*data);
  code = std::make_unique<LASdictionaryCode>(bits);
  return true;
}

LASlayer::Applied LASlayerReplaceClassificationRaw::apply(LASpoint& point, int64_t) {
  if (ignores(point)) return Applied::kept;
  uint32_t value = 0;
  if (!code->read(*reader, &value)) return Applied::failed;
  // Values of 32 or more are consumed but leave the class unchanged.
  if (value < 32) point.set_classification(static_cast<uint8_t>(value));
  return Applied::kept;
}

bool LASlayerReplaceClassificationRaw::take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) {
  if (ignores(point)) return true;
  // Created on the first point written, since the output stream arrives only here; end_writing
  // flushes it.
  if (!writer) {
    writer = std::make_unique<layerio::BitWriter>(out);
    code = std::make_unique<LASdictionaryCode>(bits);
  }
  return code->write(*writer, classification_of(point)) || write_failed("replace classification raw", index);
}

// Nothing to flush when no point was taken.
bool LASlayerReplaceClassificationRaw::end_writing(ByteStreamOut&) { return !writer || writer->flush(); }

// Replace user data.

bool LASlayerReplaceUserDataRaw::read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) {
  if (!check_offset("replace user data raw", offset_to_data, 4)) return false;
  // few_values selects the dictionary code instead of fixed-width values.
  few_values = get<uint8_t>(in) != 0;
  bits = get<uint8_t>(in);
  if (bits < 1 || bits > 32) {
    std::fprintf(stderr, "ERROR: layer replace user data raw specialized has unsupported max_value_bits of %d\n",
                 bits);
    return false;
  }
  return skip_rest(in, offset_to_data, 4);
}

bool LASlayerReplaceUserDataRaw::write_specialized_header(ByteStreamOut& out) const {
  return write_offset_and(out, 4, {static_cast<uint8_t>(few_values ? 1 : 0), bits});
}

bool LASlayerReplaceUserDataRaw::init_reading(ByteStreamIn* data, int64_t) {
  reader = std::make_unique<layerio::BitReader>(*data);
  if (few_values) code = std::make_unique<LASdictionaryCode>(bits);
  return true;
}

LASlayer::Applied LASlayerReplaceUserDataRaw::apply(LASpoint& point, int64_t) {
  if (ignores(point)) return Applied::kept;
  uint32_t value = 0;
  if (code) {
    if (!code->read(*reader, &value)) return Applied::failed;
  } else {
    value = reader->get_bits(field_bits());
  }
  // Only the low 8 bits reach user_data.
  point.user_data = static_cast<uint8_t>(value);
  return Applied::kept;
}

bool LASlayerReplaceUserDataRaw::take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) {
  if (ignores(point)) return true;
  if (!writer) {
    writer = std::make_unique<layerio::BitWriter>(out);
    if (few_values) code = std::make_unique<LASdictionaryCode>(bits);
  }
  // Without a dictionary a value must fit the bits: with 3 bits, user data 9 gives 9 >> 3 = 1 and
  // is refused. Widths of 8 or more accept any byte.
  if (!code && bits < 8 && (point.user_data >> bits) != 0) {
    std::fprintf(stderr, "ERROR: user data %d of point %" PRId64 " does not fit into %d bits\n", point.user_data,
                 index, bits);
    return false;
  }
  const bool written = code ? code->write(*writer, point.user_data) : writer->put_bits(point.user_data, field_bits());
  return written || write_failed("replace user data raw", index);
}

bool LASlayerReplaceUserDataRaw::end_writing(ByteStreamOut&) { return !writer || writer->flush(); }

// Append points.

namespace {

// X, Y, Z and the 8 raw attribute bytes; GPS time adds 8 more when the point has it.
constexpr uint32_t appended_bytes_without_gps = 20;

}  // namespace

bool LASlayerAppendPointsRaw::init_reading(ByteStreamIn* data, int64_t data_bytes) {
  this->data = data;
  // 16 bytes of begin and end point numbers come first.
  if (data_bytes < 16) {
    std::fprintf(stderr, "ERROR: layer append points raw has %" PRId64 " bytes of data, fewer than 16\n", data_bytes);
    return false;
  }
  const uint64_t begin = get<uint64_t>(*data);
  const uint64_t end = get<uint64_t>(*data);
  // Each appended point takes at least 20 bytes, so 216 bytes of data allow at most (216 - 16) /
  // 20 = 10 points. An end below begin is rejected first, so the subtraction cannot wrap.
  if (end < begin || (end - begin) > static_cast<uint64_t>(data_bytes - 16) / appended_bytes_without_gps) {
    std::fprintf(stderr,
                 "ERROR: layer append points raw from point %" PRIu64 " to %" PRIu64 " needs more than its %" PRId64
                 " bytes\n",
                 begin, end, data_bytes - 16);
    return false;
  }
  remaining = end - begin;
  return true;
}

bool LASlayerAppendPointsRaw::next_appended(LASpoint& point) {
  if (remaining == 0) return false;
  remaining--;
  // Builds a zeroed raw record so that the 8 attribute bytes at offsets 12..19 can be placed as
  // stored and decoded by copy_from; coordinates and GPS time are then set directly.
  std::vector<uint8_t> record(point.total_point_size);
  point.zero();
  point.copy_to(record.data());
  const int32_t X = get<int32_t>(*data);
  const int32_t Y = get<int32_t>(*data);
  const int32_t Z = get<int32_t>(*data);
  const uint32_t a = get<uint32_t>(*data);
  const uint32_t b = get<uint32_t>(*data);
  std::memcpy(record.data() + 12, &a, 4);
  std::memcpy(record.data() + 16, &b, 4);
  const bool with_gps = point.have_gps_time;
  // GPS time is read only when the point has one, matching take_point.
  const double gps_time = with_gps ? get<double>(*data) : 0.0;
  point.copy_from(record.data());
  point.X = X;
  point.Y = Y;
  point.Z = Z;
  point.gps_time = gps_time;
  return true;
}

bool LASlayerAppendPointsRaw::take_point(const LASpoint& point, int64_t index, ByteStreamOut&) {
  // Points before first are not recorded.
  if (index < first) return true;
  std::vector<uint8_t> raw(point.total_point_size);
  point.copy_to(raw.data());
  const size_t at = records.size();
  // Each record is 20 bytes, or 28 with GPS time, in the order next_appended reads them.
  records.resize(at + 20 + (point.have_gps_time ? 8 : 0));
  std::memcpy(&records[at], &point.X, 4);
  std::memcpy(&records[at + 4], &point.Y, 4);
  std::memcpy(&records[at + 8], &point.Z, 4);
  std::memcpy(&records[at + 12], raw.data() + 12, 8);
  if (point.have_gps_time) std::memcpy(&records[at + 20], &point.gps_time, 8);
  taken++;
  return true;
}

bool LASlayerAppendPointsRaw::end_writing(ByteStreamOut& out) {
  // Written all at once at the end, because the count of taken points is known only here: first,
  // first + taken, then the records.
  const bool ok = put(out, static_cast<uint64_t>(first)) && put(out, static_cast<uint64_t>(first + taken)) &&
                  (records.empty() || out.put_bytes(records.data(), static_cast<uint32_t>(records.size())));
  if (!ok) std::fprintf(stderr, "ERROR: writing layer append points raw data\n");
  return ok;
}

// Add VLR.

void LASlayerAddVLR::set_record(const char* user_id, uint16_t record_id, const char* description,
                                const uint8_t* payload, uint16_t length) {
  // The user id is zero-padded and may fill all 16 bytes without a terminator, while the
  // description keeps at most 31 bytes so that a zero always ends it.
  std::memset(this->user_id, 0, sizeof(this->user_id));
  std::memcpy(this->user_id, user_id, strnlen(user_id, sizeof(this->user_id)));
  this->record_id = record_id;
  std::memset(record_description, 0, sizeof(record_description));
  std::memcpy(record_description, description, strnlen(description, sizeof(record_description) - 1));
  this->payload.assign(payload, payload + length);
}

bool LASlayerAddVLR::init_reading(ByteStreamIn* data, int64_t data_bytes) {
  // The 54 bytes are a reserved u16, the 16-byte user id, the record id, the length and the
  // 32-byte description.
  if (data_bytes < 54) {
    std::fprintf(stderr, "ERROR: layer add VRL has %" PRId64 " bytes of data, fewer than 54\n", data_bytes);
    return false;
  }
  (void)get<uint16_t>(*data);
  data->get_bytes(reinterpret_cast<uint8_t*>(user_id), 16);
  record_id = get<uint16_t>(*data);
  const uint16_t length = get<uint16_t>(*data);
  data->get_bytes(reinterpret_cast<uint8_t*>(record_description), 32);
  // The payload length is checked against what remains after those 54 bytes.
  if (length > data_bytes - 54) {
    std::fprintf(stderr, "ERROR: layer add VRL record of %u bytes beyond its %" PRId64 " bytes of data\n", length,
                 data_bytes - 54);
    return false;
  }
  payload.resize(length);
  if (length > 0) data->get_bytes(payload.data(), length);
  return true;
}

bool LASlayerAddVLR::update_header_for_reading(LASheader& header) const {
  values.apply(modification_mask, header);
  uint8_t* copy = nullptr;
  // The header receives its own heap copy of the payload; an empty payload passes a null pointer.
  if (!payload.empty()) {
    copy = static_cast<uint8_t*>(std::malloc(payload.size()));
    if (copy == nullptr) return false;
    std::memcpy(copy, payload.data(), payload.size());
  }
  // The extra 17th and 33rd bytes stay zero, terminating a user id or description that fills its
  // whole field.
  char id[17] = {};
  std::memcpy(id, user_id, 16);
  char text[33] = {};
  std::memcpy(text, record_description, 32);
  return header.add_vlr(id, record_id, static_cast<uint16_t>(payload.size()), copy, false, text);
}

bool LASlayerAddVLR::end_writing(ByteStreamOut& out) {
  // Writes the same 54-byte layout, followed by the payload, that init_reading reads.
  const bool ok = put(out, uint16_t{0}) && out.put_bytes(reinterpret_cast<const uint8_t*>(user_id), 16) &&
                  put(out, record_id) && put(out, static_cast<uint16_t>(payload.size())) &&
                  out.put_bytes(reinterpret_cast<const uint8_t*>(record_description), 32) &&
                  (payload.empty() || out.put_bytes(payload.data(), static_cast<uint32_t>(payload.size())));
  if (!ok) std::fprintf(stderr, "ERROR: writing layer add VRL data\n");
  return ok;
}
