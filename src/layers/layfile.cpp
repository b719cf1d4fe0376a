/*
 * Names, writes and reads LAY layer files that sit beside a LAS point file. write_header emits a
 * fixed LAY prologue followed by a copy of the LAS header fields. read_and_check_header reads that
 * back in the same order, rejects unknown versions and any mismatch in the identifying LAS fields,
 * and reports how many layers follow and where they start. read_layer then parses one layer header
 * at a time, calling create_layer to pick the layer class from type, fields and compression before
 * handing the variable and specialized headers to that object. Errors go to stderr and surface as
 * false or null, and end-of-data errors are caught as int with the name of the field being read.
 */
#include "layers/layfile.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "las/bytestreamin.h"
#include "las/bytestreamout.h"
#include "layers/laslayer_options.h"
#include "layers/laslayer_raw.h"
#include "layers/layerio.h"

using layerio::get;
using layerio::put;

namespace layfile {

namespace {

// The four bytes after the signature; read_and_check_header rejects any other encoding.
constexpr uint8_t file_encoding[4] = {'B', 'I', 'N', '\n'};

// One field of the LAY header and its name in the messages.
template <typename T>
bool put_named(ByteStreamOut& out, T value, const char* name) {
  if (put(out, value)) return true;
  std::fprintf(stderr, "ERROR: writing %s\n", name);
  return false;
}

// The same for a raw run of bytes, such as the signature, a GUID part or the fixed-width text
// fields.
bool put_bytes_named(ByteStreamOut& out, const void* bytes, uint32_t size, const char* name) {
  if (out.put_bytes(static_cast<const uint8_t*>(bytes), size)) return true;
  std::fprintf(stderr, "ERROR: writing %s\n", name);
  return false;
}

// Reads `size` bytes or names the field that ended early.
struct Reader {
  ByteStreamIn& in;
  // Name of the field most recently requested; when a read throws, the catch block prints it, so
  // it is set before each read rather than after.
  const char* field = "";
  template <typename T>
  T get_named(const char* name) {
    field = name;
    return get<T>(in);
  }
  // Unlike get_named this only fills the buffer; the caller compares or discards the bytes.
  void bytes_named(void* bytes, uint32_t size, const char* name) {
    field = name;
    in.get_bytes(static_cast<uint8_t*>(bytes), size);
  }
};

}  // namespace

// With point_file "data/tile.laz" and directory "out/", the base "tile.laz" is joined to "out" as
// "out/tile.laz" and becomes "out/tile.lay". Without a directory the path is kept and only its
// last three characters change.
std::string name_for(const char* point_file, const char* directory) {
  std::string name = point_file;
  if (directory != nullptr && directory[0] != '\0') {
    // A ':' is a cut point too, so "C:tile.laz" leaves the base "tile.laz".
    const size_t cut = name.find_last_of("/\\:");
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string dir = directory;
    // Only one trailing '/' is dropped; a trailing '\' stays and is followed by '/'.
    if (dir.back() == '/') dir.pop_back();
    name = dir + "/" + base;
  }
  // For example "ab" becomes "ab.lay", while a three-character name such as "a.b" is wholly
  // replaced, giving "lay".
  if (name.size() < 3) return name + ".lay";
  name.replace(name.size() - 3, 3, "lay");
  return name;
}

bool write_header(ByteStreamOut& out, const LASheader& h) {
  // Any minor version 4 or later of major 1 counts as 1.4 and gets the larger offset_to_layers of
  // header_bytes_14.
  const bool is_14 = h.version_major == 1 && h.version_minor >= 4;
  // The && chain stops at the first failed write. The prologue fields before num_layers take 4 + 4
  // + 1 + 1 + 2 + 4 = 16 bytes, so the zero layer count lands at num_layers_position. The zero
  // version, release, compression and reserved fields are exactly what read_and_check_header
  // accepts.
  bool ok = put_bytes_named(out, "LAYF", 4, "file_signature") &&
            put_bytes_named(out, file_encoding, 4, "file_encoding") &&
            put_named(out, uint8_t{0}, "version_major") && put_named(out, uint8_t{0}, "version_minor") &&
            put_named(out, uint16_t{0}, "version_release") && put_named(out, uint32_t{0}, "compression") &&
            put_named(out, uint32_t{0}, "num_layers") &&
            put_named(out, is_14 ? header_bytes_14 : header_bytes, "offset_to_layers") &&
            put_named(out, uint64_t{0}, "reserved0") && put_named(out, uint64_t{0}, "reserved1") &&
            put_named(out, uint64_t{0}, "reserved2") && put_named(out, uint64_t{0}, "reserved3") &&
            put_named(out, h.file_source_ID, "header_file_source_ID") &&
            put_named(out, h.global_encoding, "header_global_encoding") &&
            put_named(out, h.project_ID_GUID_data_1, "header_project_ID_GUID_data_1") &&
            put_named(out, h.project_ID_GUID_data_2, "header_project_ID_GUID_data_2") &&
            put_named(out, h.project_ID_GUID_data_3, "header_project_ID_GUID_data_3") &&
            put_bytes_named(out, h.project_ID_GUID_data_4, 8, "header_project_ID_GUID_data_4") &&
            put_named(out, h.version_major, "header_version_major") &&
            put_named(out, h.version_minor, "header_version_minor") &&
            put_bytes_named(out, h.system_identifier, 32, "header_system_identifier") &&
            put_bytes_named(out, h.generating_software, 32, "header_generating_software") &&
            put_named(out, h.file_creation_day, "header_file_creation_day") &&
            put_named(out, h.file_creation_year, "header_file_creation_year") &&
            put_named(out, h.header_size, "header_header_size") &&
            put_named(out, h.number_of_variable_length_records, "header_number_of_variable_length_records") &&
            put_named(out, h.point_data_format, "header_point_data_format") &&
            put_named(out, h.point_data_format, "header_point_data_format") &&
            put_named(out, h.point_data_record_length, "header_point_data_record_length") &&
            put_named(out, h.number_of_point_records, "header_number_of_point_records");
  // The loops continue the chain through ok, so nothing more is written once a write has failed.
  for (int i = 0; ok && i < 5; i++) ok = put_named(out, h.number_of_points_by_return[i], "header_number_of_points_by_return");
  // Scale factors, offsets and bounds go out in this order, with max before min on each axis,
  // matching double_names entry for entry.
  const double doubles[12] = {h.x_scale_factor, h.y_scale_factor, h.z_scale_factor, h.x_offset, h.y_offset, h.z_offset,
                              h.max_x,          h.min_x,          h.max_y,          h.min_y,    h.max_z,    h.min_z};
  const char* double_names[12] = {"header_x_scale_factor", "header_y_scale_factor", "header_z_scale_factor",
                                  "header_x_offset",       "header_y_offset",       "header_z_offset",
                                  "header_max_x",          "header_min_x",          "header_max_y",
                                  "header_min_y",          "header_max_z",          "header_min_z"};
  for (int i = 0; ok && i < 12; i++) ok = put_named(out, doubles[i], double_names[i]);
  // Only headers counted as 1.4 carry the extended point counts.
  if (ok && is_14) {
    ok = put_named(out, h.extended_number_of_point_records, "header_extended_number_of_point_records");
    for (int i = 0; ok && i < 15; i++) {
      ok = put_named(out, h.extended_number_of_points_by_return[i], "header_extended_number_of_points_by_return");
    }
  }
  return ok;
}

// Fields are read in the order write_header writes them. Any end of data inside the try becomes
// false with "ERROR: reading <field>". On success exactly 276 bytes, header_bytes, have been
// consumed. Bytes beyond that, up to offset_to_layers, are not read here.
bool read_and_check_header(ByteStreamIn& in, const LASheader& h, uint32_t* num_layers, uint32_t* offset_to_layers) {
  Reader r{in};
  try {
    // One extra zero byte keeps the buffer terminated for the %4s message.
    char signature[5] = {};
    r.bytes_named(signature, 4, "file_signature");
    if (std::memcmp(signature, "LAYF", 4) != 0) {
      std::fprintf(stderr, "ERROR: wrong file signature '%4s'\n", signature);
      return false;
    }
    char encoding[5] = {};
    r.bytes_named(encoding, 4, "file_encoding");
    if (std::memcmp(encoding, file_encoding, 4) != 0) {
      std::fprintf(stderr, "ERROR: unknown file encoding '%4s'\n", encoding);
      return false;
    }
    // Version, release and compression must all be zero, the only values write_header produces.
    const int major = r.get_named<uint8_t>("version_major");
    if (major != 0) {
      std::fprintf(stderr, "ERROR: unknown LAY version major %d\n", major);
      return false;
    }
    const int minor = r.get_named<uint8_t>("version_minor");
    if (minor != 0) {
      std::fprintf(stderr, "ERROR: unknown LAY version minor %d\n", minor);
      return false;
    }
    const int release = r.get_named<uint16_t>("version_release");
    if (release != 0) {
      std::fprintf(stderr, "ERROR: unknown LAY version release %d\n", release);
      return false;
    }
    const uint32_t compression = r.get_named<uint32_t>("compression");
    if (compression != 0) {
      std::fprintf(stderr, "ERROR: unknown LAY compression %d\n", static_cast<int>(compression));
      return false;
    }
    *num_layers = r.get_named<uint32_t>("num_layers");
    // A file with no layers only draws a warning; the header still counts as valid.
    if (*num_layers == 0) std::fprintf(stderr, "WARNING: LAY file with %u layers\n", *num_layers);
    *offset_to_layers = r.get_named<uint32_t>("offset_to_layers");
    // This is compared with header_bytes even for 1.4 point files, so an offset of 276 passes
    // whatever the LAS version.
    if (*offset_to_layers < header_bytes) {
      std::fprintf(stderr, "ERROR: LAY file offset to layers of %u smaller than minimum %u\n", *offset_to_layers,
                   header_bytes);
      return false;
    }
    const char* reserved_names[4] = {"reserved0", "reserved1", "reserved2", "reserved3"};
    // Nonzero reserved fields only warn; reading goes on.
    for (int k = 0; k < 4; k++) {
      const uint64_t reserved = r.get_named<uint64_t>(reserved_names[k]);
      if (reserved != 0) {
        std::fprintf(stderr, "WARNING: unknown LAY %s of %" PRId64 "\n", reserved_names[k],
                     static_cast<int64_t>(reserved));
      }
    }
    // From here the stored copy of the LAS header must match the point file the caller opened.
    // Source ID, GUID and version mismatches reject the file, while a differing global_encoding
    // only warns.
    const int file_source_ID = r.get_named<uint16_t>("header_file_source_ID");
    if (file_source_ID != h.file_source_ID) {
      std::fprintf(stderr, "ERROR: mismatch in header file_source_ID (LAY %d LAS %d)\n", file_source_ID,
                   h.file_source_ID);
      return false;
    }
    const int global_encoding = r.get_named<uint16_t>("header_global_encoding");
    if (global_encoding != h.global_encoding) {
      std::fprintf(stderr, "WARNING: mismatch in header global_encoding (LAY %d LAS %d)\n", global_encoding,
                   h.global_encoding);
    }
    const uint32_t guid1 = r.get_named<uint32_t>("header_project_ID_GUID_data_1");
    if (guid1 != h.project_ID_GUID_data_1) {
      std::fprintf(stderr, "ERROR: mismatch in header project_ID_GUID_data_1 (LAY %u LAS %u)\n", guid1,
                   h.project_ID_GUID_data_1);
      return false;
    }
    const int guid2 = r.get_named<uint16_t>("header_project_ID_GUID_data_2");
    if (guid2 != h.project_ID_GUID_data_2) {
      std::fprintf(stderr, "ERROR: mismatch in header project_ID_GUID_data_2 (LAY %d LAS %d)\n", guid2,
                   h.project_ID_GUID_data_2);
      return false;
    }
    const int guid3 = r.get_named<uint16_t>("header_project_ID_GUID_data_3");
    if (guid3 != h.project_ID_GUID_data_3) {
      std::fprintf(stderr, "ERROR: mismatch in header project_ID_GUID_data_3 (LAY %d LAS %d)\n", guid3,
                   h.project_ID_GUID_data_3);
      return false;
    }
    char guid4[9] = {};
    r.bytes_named(guid4, 8, "header_project_ID_GUID_data_4");
    if (std::memcmp(guid4, h.project_ID_GUID_data_4, 8) != 0) {
      // The LAS GUID bytes are copied into a terminated buffer so that both can be printed with
      // %8s.
      char las_guid4[9] = {};
      std::memcpy(las_guid4, h.project_ID_GUID_data_4, 8);
      std::fprintf(stderr, "ERROR: mismatch in header project_ID_GUID_data_4 (LAY '%8s' LAS '%8s')\n", guid4,
                   las_guid4);
      return false;
    }
    const int las_major = r.get_named<uint8_t>("header_version_major");
    if (las_major != h.version_major) {
      std::fprintf(stderr, "ERROR: mismatch in header version_major (LAY %d LAS %d)\n", las_major, h.version_major);
      return false;
    }
    const int las_minor = r.get_named<uint8_t>("header_version_minor");
    if (las_minor != h.version_minor) {
      std::fprintf(stderr, "ERROR: mismatch in header version_minor (LAY %d LAS %d)\n", las_minor, h.version_minor);
      return false;
    }
    // The rest describes the point file as it was; only its presence is
    // required.
    uint8_t rest[header_bytes - 78];
    // rest holds header_bytes minus the 78 bytes read so far, 198, and every call reuses it. The
    // sizes 64 + 4 + 2 + 4 + 4 + 24 + 24 + 24 + 48 add to 198, so the reads end at byte 276. Each
    // call names the first field of its group for the error message.
    r.bytes_named(rest, 64, "header_system_identifier");
    r.bytes_named(rest, 4, "header_file_creation_day");
    r.bytes_named(rest, 2, "header_header_size");
    r.bytes_named(rest, 4, "header_number_of_variable_length_records");
    r.bytes_named(rest, 4, "header_point_data_format");
    r.bytes_named(rest, 24, "header_number_of_point_records");
    r.bytes_named(rest, 24, "header_x_scale_factor");
    r.bytes_named(rest, 24, "header_x_offset");
    r.bytes_named(rest, 48, "header_max_x");
  } catch (int) {
    // r.field still holds the name of the read that ran out of data.
    std::fprintf(stderr, "ERROR: reading %s\n", r.field);
    return false;
  }
  return true;
}

// Only uncompressed layers map to a class, and each accepted type takes one fixed fields value.
// For example, type_replace with fields 256 gives LASlayerReplaceClassificationRaw, while fields 8
// falls through to the unknown message.
std::unique_ptr<LASlayer> create_layer(uint32_t type, uint32_t fields, uint32_t compression) {
  using L = LASlayer;
  if (compression == L::compression_none) {
    switch (type) {
      case L::type_replace:
        if (fields == 4) return std::make_unique<LASlayerReplaceZRaw>();
        if (fields == 256) return std::make_unique<LASlayerReplaceClassificationRaw>();
        if (fields == 16384) return std::make_unique<LASlayerReplaceUserDataRaw>();
        break;
      case L::type_add:
        if (fields == 131072) return std::make_unique<LASlayerAddRGBRaw>();
        break;
      case L::type_header:
        if (fields == 0) return std::make_unique<LASlayerChangeHeader>();
        break;
      case L::type_append:
        if (fields == 0) return std::make_unique<LASlayerAppendPointsRaw>();
        break;
      case L::type_filter:
        if (fields == 0) return std::make_unique<LASlayerFilter>();
        break;
      case L::type_transform:
        if (fields == 0) return std::make_unique<LASlayerTransform>();
        break;
      case L::type_add_vlr:
        if (fields == 0) return std::make_unique<LASlayerAddVLR>();
        break;
      default:
        break;
    }
  } else if (compression == L::compression_pointwise) {
    // Point-wise combinations listed here are recognised only to print their names in a clearer
    // message; none yields a layer.
    bool known = false;
    switch (type) {
      case L::type_replace:
        for (uint32_t f : {4u, 8u, 256u, 512u, 1024u, 2048u, 4096u, 16384u, 16777216u}) known = known || fields == f;
        break;
      case L::type_diff:
        known = fields == 3 || fields == 4 || fields == 7;
        break;
      case L::type_add:
        known = fields == 131072 || fields == 33554432;
        break;
      case L::type_delete:
        known = fields == 0;
        break;
      default:
        break;
    }
    if (known) {
      std::fprintf(stderr, "ERROR: layer of type %u (%s) fields %u (%s) compression %u is not supported\n", type,
                   layer_type_name(type), fields, layer_fields_name(fields), compression);
      return nullptr;
    }
  }
  // Reached by unknown compressions, unknown types, and known types whose fields value does not
  // match.
  std::fprintf(stderr, "ERROR: unknown layer of type %u fields %u compression %u\n", type, fields, compression);
  return nullptr;
}

// available bounds the declared layer size, so a layer cannot claim more than the rest of the
// file. field is updated before each read so that the catch names the one that ran out.
std::unique_ptr<LASlayer> read_layer(ByteStreamIn& in, int64_t available) {
  const char* field = "layer size";
  std::unique_ptr<LASlayer> layer;
  try {
    // start marks the layer's first byte, its size field; every later bound is measured from it.
    const int64_t start = in.tell();
    const uint64_t size = get<uint64_t>(in);
    field = "layer type";
    const uint32_t type = get<uint32_t>(in);
    field = "layer fields";
    const uint32_t fields = get<uint32_t>(in);
    field = "layer compression";
    const uint32_t compression = get<uint32_t>(in);
    field = "layer modification_mask";
    const uint32_t modification_mask = get<uint32_t>(in);
    field = "layer ignore_mask";
    const uint32_t ignore_mask = get<uint32_t>(in);
    field = "layer description_size";
    const uint32_t description_size = get<uint32_t>(in);
    field = "layer reserved1";
    (void)get<uint32_t>(in);
    field = "layer reserved2";
    (void)get<uint32_t>(in);
    field = "layer header_size";
    // These ten fields take 44 bytes. Sizes are checked only after all of them are read, so a
    // stream shorter than that throws first.
    const uint32_t header_size = get<uint32_t>(in);
    // size must cover at least the fixed header and fit in the rest of the file, and header_size
    // must then fit inside size. This keeps the later size-minus-position subtractions from
    // wrapping below zero.
    if (size < LASlayer::fixed_header_size || size > static_cast<uint64_t>(available)) {
      std::fprintf(stderr, "ERROR: layer size %" PRIu64 " outside %u to %" PRId64 "\n", size,
                   LASlayer::fixed_header_size, available);
      return nullptr;
    }
    if (header_size < LASlayer::fixed_header_size || header_size > size) {
      std::fprintf(stderr, "ERROR: layer header_size %u outside %u to %" PRIu64 "\n", header_size,
                   LASlayer::fixed_header_size, size);
      return nullptr;
    }
    // The object is built before the variable parts are read, because read_variable_header and
    // read_specialized_header are called on it.
    layer = create_layer(type, fields, compression);
    if (!layer) return nullptr;
    // The stored position and size cover the whole layer from its size field onward.
    layer->set_position(start, static_cast<int64_t>(size));
    layer->set_modification_mask(modification_mask);
    // A longer fixed header than ours carries fields we skip.
    if (header_size > LASlayer::fixed_header_size && !in.skip_bytes(header_size - LASlayer::fixed_header_size)) {
      throw byte_stream_end_of_data;
    }
    field = "LAS header modifications";
    layer->read_variable_header(in);
    field = "LAS point ignores";
    uint32_t classes[8] = {};
    // Each set bit among the low eight of ignore_mask is followed by one uint32. With mask 0b101,
    // two values are read into classes[0] and classes[2], and the other entries stay zero.
    for (int k = 0; k < 8; k++) {
      if (ignore_mask & (1u << k)) classes[k] = get<uint32_t>(in);
    }
    layer->set_ignore(ignore_mask, classes);
    field = "layer description";
    // Every part after the fixed header lies inside the layer.
    if (static_cast<uint64_t>(in.tell() - start) > size || description_size > size - (in.tell() - start)) {
      throw byte_stream_end_of_data;
    }
    // The description is copied byte for byte into the string, so embedded zero bytes are kept.
    std::vector<uint8_t> description(description_size);
    if (description_size > 0) in.get_bytes(description.data(), description_size);
    layer->set_description(std::string(description.begin(), description.end()));
    field = "specialized header";
    // offset_to_data counts from the start of its own two bytes, hence at least 2, and tell() - 2
    // - start is where it began. With size 200 and the field at byte 100 of the layer, the largest
    // accepted offset is 100, which reaches the layer's end.
    const uint16_t offset_to_data = get<uint16_t>(in);
    if (offset_to_data < 2 || offset_to_data > size - (in.tell() - 2 - start)) {
      std::fprintf(stderr, "ERROR: specialized header offset_to_data %d outside the layer\n", offset_to_data);
      std::fprintf(stderr, "ERROR: loading specialized header for LASlayer\n");
      return nullptr;
    }
    // Null comes with the same loading message whether the bound check or the layer's own reader
    // fails.
    if (!layer->read_specialized_header(in, offset_to_data)) {
      std::fprintf(stderr, "ERROR: loading specialized header for LASlayer\n");
      return nullptr;
    }
    // A specialized header that read past the layer's end is treated as running out of data, so it
    // is reported through the catch as "specialized header".
    if (in.tell() - start > static_cast<int64_t>(size)) throw byte_stream_end_of_data;
  } catch (int) {
    std::fprintf(stderr, "ERROR: reading %s\n", field);
    return nullptr;
  }
  return layer;
}

}  // namespace layfile
