/*
 * Serializes and applies the parts that every layer shares: the header values a layer may change,
 * its ignore masks, its description and the fixed layer header, plus the do-nothing defaults that
 * kinds override. LASheaderValues copies a LASheader with take and puts the groups a modification
 * mask selects back with apply. write and read stream those same groups through one table in
 * for_each_value, so both walk the same fields in the same order. write_layer_header emits the
 * fixed part, then the masked values, the selected class words, the description and last the
 * kind's specialized header.
 */
#include "layers/laslayer.h"

#include <cstdio>
#include <cstring>

#include "layers/layerio.h"
#include "las/bytestreamin.h"
#include "las/bytestreamout.h"

// Copies every field, whatever any mask says; scale factors and offsets go into arrays indexed 0
// for x, 1 for y and 2 for z.
void LASheaderValues::take(const LASheader& h) {
  file_source_ID = h.file_source_ID;
  global_encoding = h.global_encoding;
  version_major = h.version_major;
  version_minor = h.version_minor;
  std::memcpy(system_identifier, h.system_identifier, 32);
  std::memcpy(generating_software, h.generating_software, 32);
  file_creation_day = h.file_creation_day;
  file_creation_year = h.file_creation_year;
  header_size = h.header_size;
  offset_to_point_data = h.offset_to_point_data;
  number_of_variable_length_records = h.number_of_variable_length_records;
  point_data_format = h.point_data_format;
  point_data_record_length = h.point_data_record_length;
  number_of_point_records = h.number_of_point_records;
  std::memcpy(number_of_points_by_return, h.number_of_points_by_return, sizeof(number_of_points_by_return));
  scale_factor[0] = h.x_scale_factor;
  scale_factor[1] = h.y_scale_factor;
  scale_factor[2] = h.z_scale_factor;
  offset[0] = h.x_offset;
  offset[1] = h.y_offset;
  offset[2] = h.z_offset;
  max_x = h.max_x;
  min_x = h.min_x;
  max_y = h.max_y;
  min_y = h.min_y;
  max_z = h.max_z;
  min_z = h.min_z;
  number_of_extended_variable_length_records = h.number_of_extended_variable_length_records;
  extended_number_of_point_records = h.extended_number_of_point_records;
  std::memcpy(extended_number_of_points_by_return, h.extended_number_of_points_by_return,
              sizeof(extended_number_of_points_by_return));
}

// Each bit selects a group, and version, creation date and each min/max pair move together under
// one bit. Bits not tested here leave the header untouched, so mask 0x4000 changes only
// x_scale_factor.
void LASheaderValues::apply(uint32_t mask, LASheader& h) const {
  if (mask & 0x1) h.file_source_ID = file_source_ID;
  if (mask & 0x2) h.global_encoding = global_encoding;
  if (mask & 0x8) {
    h.version_major = version_major;
    h.version_minor = version_minor;
  }
  if (mask & 0x10) std::memcpy(h.system_identifier, system_identifier, 32);
  if (mask & 0x20) std::memcpy(h.generating_software, generating_software, 32);
  if (mask & 0x40) {
    h.file_creation_day = file_creation_day;
    h.file_creation_year = file_creation_year;
  }
  if (mask & 0x80) h.header_size = header_size;
  if (mask & 0x100) h.offset_to_point_data = offset_to_point_data;
  if (mask & 0x200) h.number_of_variable_length_records = number_of_variable_length_records;
  if (mask & 0x400) h.point_data_format = point_data_format;
  if (mask & 0x800) h.point_data_record_length = point_data_record_length;
  if (mask & 0x1000) h.number_of_point_records = number_of_point_records;
  // 20 bytes are the five u32 counts by return.
  if (mask & 0x2000) std::memcpy(h.number_of_points_by_return, number_of_points_by_return, 20);
  if (mask & 0x4000) h.x_scale_factor = scale_factor[0];
  if (mask & 0x8000) h.y_scale_factor = scale_factor[1];
  if (mask & 0x10000) h.z_scale_factor = scale_factor[2];
  if (mask & 0x20000) h.x_offset = offset[0];
  if (mask & 0x40000) h.y_offset = offset[1];
  if (mask & 0x80000) h.z_offset = offset[2];
  if (mask & 0x100000) {
    h.max_x = max_x;
    h.min_x = min_x;
  }
  if (mask & 0x200000) {
    h.max_y = max_y;
    h.min_y = min_y;
  }
  if (mask & 0x400000) {
    h.max_z = max_z;
    h.min_z = min_z;
  }
  if (mask & 0x2000000) h.number_of_extended_variable_length_records = number_of_extended_variable_length_records;
  if (mask & 0x4000000) h.extended_number_of_point_records = extended_number_of_point_records;
  // 120 bytes are the fifteen u64 extended counts.
  if (mask & 0x8000000) std::memcpy(h.extended_number_of_points_by_return, extended_number_of_points_by_return, 120);
}

namespace {

// Calls `field` (bit, name, address, element size, element count) for every
// value that `mask` selects, in bit order, until it answers false.
template <typename Values, typename Field>
bool for_each_value(Values& v, uint32_t mask, Field&& field) {
  // One row per scalar or array: size is the width of one element and count is how many there are.
  // The callback therefore sees an array element by element, for example
  // number_of_points_by_return as five 4-byte values.
  struct Entry {
    uint32_t bit;
    const char* name;
    void* data;
    uint32_t size;
    uint32_t count;
  };
  // Rows are in bit order, and rows sharing a bit sit together, so one mask yields the same
  // sequence of elements for write and for read.
  const Entry entries[] = {
      {0x1, "file_source_ID", &v.file_source_ID, 2, 1},
      {0x2, "global_encoding", &v.global_encoding, 2, 1},
      {0x8, "version_major", &v.version_major, 1, 1},
      {0x8, "version_minor", &v.version_minor, 1, 1},
      {0x10, "system_identifier", v.system_identifier, 1, 32},
      {0x20, "generating_software", v.generating_software, 1, 32},
      {0x40, "file_creation_day", &v.file_creation_day, 2, 1},
      {0x40, "file_creation_year", &v.file_creation_year, 2, 1},
      {0x80, "header_size", &v.header_size, 2, 1},
      {0x100, "offset_to_point_data", &v.offset_to_point_data, 4, 1},
      {0x200, "number_of_variable_length_records", &v.number_of_variable_length_records, 4, 1},
      {0x400, "point_data_format", &v.point_data_format, 1, 1},
      {0x800, "point_data_record_length", &v.point_data_record_length, 2, 1},
      {0x1000, "number_of_point_records", &v.number_of_point_records, 4, 1},
      {0x2000, "number_of_points_by_return", v.number_of_points_by_return, 4, 5},
      {0x4000, "x_scale_factor", &v.scale_factor[0], 8, 1},
      {0x8000, "y_scale_factor", &v.scale_factor[1], 8, 1},
      {0x10000, "z_scale_factor", &v.scale_factor[2], 8, 1},
      {0x20000, "x_offset", &v.offset[0], 8, 1},
      {0x40000, "y_offset", &v.offset[1], 8, 1},
      {0x80000, "z_offset", &v.offset[2], 8, 1},
      {0x100000, "max_x", &v.max_x, 8, 1},
      {0x100000, "min_x", &v.min_x, 8, 1},
      {0x200000, "max_y", &v.max_y, 8, 1},
      {0x200000, "min_y", &v.min_y, 8, 1},
      {0x400000, "max_z", &v.max_z, 8, 1},
      {0x400000, "min_z", &v.min_z, 8, 1},
      {0x2000000, "number_of_extended_variable_length_records", &v.number_of_extended_variable_length_records, 4, 1},
      {0x4000000, "extended_number_of_point_records", &v.extended_number_of_point_records, 8, 1},
      {0x8000000, "extended_number_of_points_by_return", v.extended_number_of_points_by_return, 8, 15},
  };
  for (const Entry& e : entries) {
    if ((mask & e.bit) == 0) continue;
    for (uint32_t k = 0; k < e.count; k++) {
      // The address steps k * size bytes into the field; the walk stops at the first element the
      // callback refuses, leaving later elements unvisited.
      if (!field(e.name, static_cast<uint8_t*>(e.data) + k * e.size, e.size)) return false;
    }
  }
  return true;
}

}  // namespace

bool LASheaderValues::write(uint32_t mask, ByteStreamOut& out) const {
  // for_each_value stores plain void pointers, which a const object cannot supply, so the values
  // are copied to a writable local first.
  LASheaderValues copy = *this;
  return for_each_value(copy, mask, [&out](const char* name, const void* data, uint32_t size) {
    if (layerio::put_element(out, data, size)) return true;
    std::fprintf(stderr, "ERROR: writing modified %s\n", name);
    return false;
  });
}

void LASheaderValues::read(uint32_t mask, ByteStreamIn& in) {
  // The callback always answers true, so the walk covers every selected element.
  for_each_value(*this, mask, [&in](const char*, void* data, uint32_t size) {
    layerio::get_element(in, data, size);
    return true;
  });
}

void LASlayer::set_ignore(uint32_t mask, const uint32_t classification_masks[8]) {
  // Only the classification words whose bit 0..7 is set in mask are kept and the others become 0,
  // so mask 0x5 keeps words 0 and 2. The ignore set is then rebuilt from these stored words.
  ignore_mask = mask;
  for (int k = 0; k < 8; k++) ignore_classes[k] = (mask & (1u << k)) ? classification_masks[k] : 0;
  ignore.set(ignore_mask, ignore_classes);
}

void LASlayer::print_description() const {
  std::fprintf(stderr, "layer of type %u (%s) fields %u (%s) compression %u: %s\n", type, layer_type_name(type),
               fields, layer_fields_name(fields), compression, description.c_str());
}

bool LASlayer::write_layer_header(ByteStreamOut& out, int64_t start) {
  using layerio::put;
  // The position is recorded before anything is written, so start is set even when a later put
  // fails.
  this->start = start;
  struct Field {
    const char* message;
    bool written;
  };
  // In file order; the first field that fails names itself.
  const bool fixed_ok = [&] {
    // Every put in this initializer runs, in order, before any result is checked; the loop then
    // reports only the first one that failed. The u64 size and nine u32 values make 8 + 9 × 4 = 44
    // bytes, the value of fixed_header_size.
    const Field fixed[] = {
        {"ERROR: writing layer size\n", put(out, static_cast<uint64_t>(size))},
        {"ERROR: writing layer type\n", put(out, type)},
        {"ERROR: writing layer fields\n", put(out, fields)},
        {"ERROR: writing layer compression\n", put(out, compression)},
        {"ERROR: writing layer modification_mask\n", put(out, modification_mask)},
        {"ERROR: writing layer ignore_mask\n", put(out, ignore_mask)},
        {"ERROR: writing layer description_size\n", put(out, static_cast<uint32_t>(description.size()))},
        {"ERROR: writing layer reserved1\n", put(out, uint32_t{0})},
        {"ERROR: writing layer reserved2\n", put(out, uint32_t{0})},
        {"ERROR: writing layer header_size\n", put(out, fixed_header_size)},
    };
    for (const Field& f : fixed) {
      if (!f.written) {
        std::fputs(f.message, stderr);
        return false;
      }
    }
    return true;
  }();
  if (!fixed_ok) return false;
  // Header values follow the fixed part and are selected by the modification mask written in it,
  // so a reader knows which ones come.
  if (!values.write(modification_mask, out)) return false;
  // A class word is written only for each of the low eight ignore bits that is set, and a reader
  // must test the same bits to stay aligned.
  for (int k = 0; k < 8; k++) {
    if ((ignore_mask & (1u << k)) && !put(out, ignore_classes[k])) {
      std::fprintf(stderr, "ERROR: writing ignore_classification_mask[%d]\n", k);
      return false;
    }
  }
  // The description goes out without a terminator, since its length was already written as
  // description_size; an empty description writes nothing.
  if (!description.empty() &&
      !out.put_bytes(reinterpret_cast<const uint8_t*>(description.data()), static_cast<uint32_t>(description.size()))) {
    std::fprintf(stderr, "ERROR: writing description of size %u\n", static_cast<uint32_t>(description.size()));
    std::fprintf(stderr, "ERROR: writing layer description\n");
    return false;
  }
  // Kinds override this to add their own specialized header, which is the last part of the layer
  // header.
  return write_specialized_header(out);
}

void LASlayer::read_variable_header(ByteStreamIn& in) {
  // Reads the values in the order write put them, using the mask already read from the fixed part.
  values.read(modification_mask, in);
}

bool LASlayer::read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) {
  // Bytes beyond what this kind knows are skipped.
  if (offset_to_data > 2 && !in.skip_bytes(offset_to_data - 2u)) return false;
  return true;
}

bool LASlayer::write_specialized_header(ByteStreamOut& out) const {
  // The base specialized header is only its offset to data, 2, which the base reader accepts with
  // nothing to skip.
  if (!layerio::put(out, uint16_t{2})) {
    std::fprintf(stderr, "ERROR: writing specialized header\n");
    return false;
  }
  return true;
}

// These defaults let a kind override only what it uses: no point-wise data, any header accepted,
// points kept unchanged, no appended points, nothing written per point.
bool LASlayer::init_reading(ByteStreamIn*, int64_t) { return true; }

bool LASlayer::check_header(const LASheader&) const { return true; }

bool LASlayer::update_header_for_reading(LASheader& header) const {
  // Only the masked header values change; kinds that alter the format or the records override
  // this.
  values.apply(modification_mask, header);
  return true;
}

LASlayer::Applied LASlayer::apply(LASpoint&, int64_t) { return Applied::kept; }

bool LASlayer::next_appended(LASpoint&) { return false; }

bool LASlayer::take_point(const LASpoint&, int64_t, ByteStreamOut&) { return true; }

bool LASlayer::skips_later(const LASpoint&) const { return false; }

bool LASlayer::end_writing(ByteStreamOut&) { return true; }

// Only single-bit type values have names, so a combination such as 3 answers unknown.
const char* layer_type_name(uint32_t type) {
  switch (type) {
    case 1: return "replace";
    case 2: return "diff";
    case 4: return "add";
    case 8: return "header";
    case 16: return "delete";
    case 32: return "append";
    case 64: return "filter";
    case 128: return "transform";
    case 256: return "add VRL";
    default: return "unknown";
  }
}

// Exact values only: 3 is XY and 7 is XYZ, but any other combination answers unknown.
const char* layer_fields_name(uint32_t fields) {
  switch (fields) {
    case 0: return "all";
    case 3: return "XY";
    case 4: return "Z";
    case 7: return "XYZ";
    case 8: return "intensity";
    case 256: return "classification";
    case 512: return "withheld_flag";
    case 1024: return "synthetic_flag";
    case 2048: return "keypoint_flag";
    case 4096: return "overlap_flag";
    case 16384: return "user_data";
    case 131072: return "RGB";
    case 16777216: return "extended LAS 1.4 attributes";
    case 33554432: return "NIR";
    default: return "unknown";
  }
}
