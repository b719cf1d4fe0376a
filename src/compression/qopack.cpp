/*
 * Describes a compressed point layout (compressor, coder, version, options, chunk size, special
 * EVLR location and an owned array of LAS items) and moves it to and from the bytes of a
 * variable-length record. Item lists are validated against a table of per-type sizes and codec
 * versions, and matched against the core item lists of point data formats 0 to 10. setup() must
 * store a list before request_version() or set_chunk_size() will act on it. read_payload() and
 * write_payload() use one fixed field order, so a payload written by one reads back unchanged
 * through the other.
 */
#include "compression/qopack.h"

#include <cstdio>
#include <cstring>

#include "las/bytestreamin_array.h"

namespace {

// What check() accepts per item type: the required size (0: any size of at
// least 1) and the accepted codec versions as a bit set.
struct ItemRule {
  LASitem::Type type;
  uint16_t size;
  // Bit k set means codec version k is accepted; check_item tests only versions below 32, so the
  // shift stays within the word.
  uint32_t versions;
  const char* size_error;
  const char* version_error;
};

// For example v(3) is 8, and v(0) | v(1) | v(2) is 7.
constexpr uint32_t v(int version) { return 1u << version; }

// Types not in this table make find_rule return null, which check_item reports as an unknown item
// and request_version refuses; POINT14's mask 1+4+8+16 = 29 rejects version 1.
const ItemRule item_rules[] = {
    {LASitem::BYTE, 0, v(0) | v(1) | v(2), "BYTE has size < 1", "BYTE has version > 2"},
    {LASitem::POINT10, 20, v(0) | v(1) | v(2), "POINT10 has size != 20", "POINT10 has version > 2"},
    {LASitem::GPSTIME11, 8, v(0) | v(1) | v(2), "GPSTIME11 has size != 8", "GPSTIME11 has version > 2"},
    {LASitem::RGB12, 6, v(0) | v(1) | v(2), "RGB12 has size != 6", "RGB12 has version > 2"},
    {LASitem::WAVEPACKET13, 29, v(0) | v(1), "WAVEPACKET13 has size != 29", "WAVEPACKET13 has version > 1"},
    {LASitem::POINT14, 30, v(0) | v(2) | v(3) | v(4), "POINT14 has size != 30",
     "POINT14 has version != 0 and != 2 and != 3 and != 4"},
    {LASitem::RGB14, 6, v(0) | v(2) | v(3) | v(4), "RGB14 has size != 6",
     "RGB14 has version != 0 and != 2 and != 3 and != 4"},
    {LASitem::RGBNIR14, 8, v(0) | v(2) | v(3) | v(4), "RGBNIR14 has size != 8",
     "RGBNIR14 has version != 0 and != 2 and != 3 and != 4"},
    {LASitem::WAVEPACKET14, 29, v(0) | v(3) | v(4), "WAVEPACKET14 has size != 29",
     "WAVEPACKET14 has version != 0 and != 3 and != 4"},
    {LASitem::BYTE14, 0, v(0) | v(2) | v(3) | v(4), "BYTE14 has size < 1",
     "BYTE14 has version != 0 and != 2 and != 3 and != 4"},
};

// Linear search over the table; the first rule with the type wins, and unlisted types give null.
const ItemRule* find_rule(uint32_t type) {
  for (const ItemRule& rule : item_rules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

// Whether an item is the named type with its required size (extra-bytes
// items of any size of at least 1).
bool is_item(const LASitem& item, LASitem::Type type) {
  if (item.type != type) return false;
  // Extra-bytes items have no fixed size, so any size of at least 1 counts as the type.
  if (type == LASitem::BYTE || type == LASitem::BYTE14) return item.size >= 1;
  // All other types must have exactly the size LASitem::fixed_size gives for them.
  return item.size == LASitem::fixed_size(type);
}

bool is_wave_packet(const LASitem& item) {
  return is_item(item, LASitem::WAVEPACKET13) || is_item(item, LASitem::WAVEPACKET14);
}

// The core items of each point data format; WAVE stands for WAVEPACKET13 or
// WAVEPACKET14, which LAS 1.4 lists accept alike.
constexpr uint32_t WAVE = 0xFFFF;

// `count` is how many entries of `types` are used; the first item (POINT10 or POINT14) is not
// listed.
struct StandardList {
  uint8_t point_type;
  int count;
  uint32_t types[3];  // after the first item
};

// Formats 0 to 5 begin with POINT10 and 6 to 10 with POINT14; is_standard tells them apart by
// point_type <= 5.
const StandardList standard_item_lists[] = {
    {0, 0, {}},
    {1, 1, {LASitem::GPSTIME11}},
    {2, 1, {LASitem::RGB12}},
    {3, 2, {LASitem::GPSTIME11, LASitem::RGB12}},
    {4, 2, {LASitem::GPSTIME11, LASitem::WAVEPACKET13}},
    {5, 3, {LASitem::GPSTIME11, LASitem::RGB12, LASitem::WAVEPACKET13}},
    {6, 0, {}},
    {7, 1, {LASitem::RGB14}},
    {8, 1, {LASitem::RGBNIR14}},
    {9, 1, {WAVE}},
    {10, 2, {LASitem::RGBNIR14, WAVE}},
};

bool matches(const LASitem& item, uint32_t type) {
  // WAVE matches either wave packet type; every other entry is compared as a plain item type with
  // its size rule.
  return type == WAVE ? is_wave_packet(item) : is_item(item, static_cast<LASitem::Type>(type));
}

// Reads one little-endian field, or prints the message and returns false.
template <typename T>
bool get_field(ByteStreamIn& stream, T& value) {
  try {
    // The field width is chosen at compile time from sizeof(T): 1, 2 or 4 bytes, and 8 for
    // anything larger.
    if constexpr (sizeof(T) == 1) {
      value = static_cast<T>(stream.get_byte());
    } else if constexpr (sizeof(T) == 2) {
      stream.get_16bits_le(reinterpret_cast<uint8_t*>(&value));
    } else if constexpr (sizeof(T) == 4) {
      stream.get_32bits_le(reinterpret_cast<uint8_t*>(&value));
    } else {
      stream.get_64bits_le(reinterpret_cast<uint8_t*>(&value));
    }
  } catch (int) {
    return false;
  }
  return true;
}

template <typename T>
bool put_field(ByteStreamOut& stream, const T& value) {
  // Writes the value's own bytes with the width chosen by sizeof(T), as in get_field, and returns
  // the stream's result.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  if constexpr (sizeof(T) == 1) return stream.put_byte(*bytes);
  if constexpr (sizeof(T) == 2) return stream.put_16bits_le(bytes);
  if constexpr (sizeof(T) == 4) return stream.put_32bits_le(bytes);
  return stream.put_64bits_le(bytes);
}

}  // namespace

// Delegates to operator=, so the copy gets its own item array through set_items.
Qopack::Qopack(const Qopack& other) { *this = other; }

Qopack& Qopack::operator=(const Qopack& other) {
  if (this == &other) return *this;
  compressor = other.compressor;
  coder = other.coder;
  version_major = other.version_major;
  version_minor = other.version_minor;
  version_revision = other.version_revision;
  options = other.options;
  chunk_size = other.chunk_size;
  number_of_special_evlrs = other.number_of_special_evlrs;
  offset_to_special_evlrs = other.offset_to_special_evlrs;
  // set_items allocates a separate array, so each object frees only its own in the destructor.
  set_items(other.num_items, other.items);
  error_string = other.error_string;
  return *this;
}

Qopack::~Qopack() { delete[] items; }

// The new array is built before the old one is deleted, so `list` may point into `items`. A zero
// count or null list leaves items null and num_items 0.
void Qopack::set_items(uint16_t n, const LASitem* list) {
  LASitem* copy = nullptr;
  if (n > 0 && list) {
    copy = new LASitem[n];
    for (uint16_t i = 0; i < n; i++) copy[i] = list[i];
  }
  delete[] items;
  items = copy;
  num_items = copy ? n : 0;
}

// Appends the library version and keeps at most 255 characters; it always returns false so callers
// can write `return return_error(...)`.
bool Qopack::return_error(const char* text) {
  char buffer[256];
  snprintf(buffer, sizeof(buffer), "%s (Qopack v%d.%dr%d)", text, VERSION_MAJOR, VERSION_MINOR, VERSION_REVISION);
  error_string = buffer;
  return false;
}

bool Qopack::check_compressor(uint16_t kind) {
  // Any kind from zero up to COMPRESSOR_LAYERED_CHUNKED passes; the type is unsigned, so there is
  // no lower bound to check.
  if (kind <= COMPRESSOR_LAYERED_CHUNKED) return true;
  char text[64];
  snprintf(text, sizeof(text), "compressor %d not supported", kind);
  return return_error(text);
}

bool Qopack::check_coder(uint16_t kind) {
  if (kind == CODER_ARITHMETIC) return true;
  char text[64];
  snprintf(text, sizeof(text), "coder %d not supported", kind);
  return return_error(text);
}

bool Qopack::check_item(const LASitem& item) {
  const ItemRule* rule = find_rule(item.type);
  if (!rule) {
    char text[64];
    snprintf(text, sizeof(text), "item unknown (%d,%d,%d)", static_cast<int>(item.type), item.size, item.version);
    return return_error(text);
  }
  // A rule size of 0 means any size of at least 1.
  if (rule->size ? item.size != rule->size : item.size < 1) return return_error(rule->size_error);
  // Versions of 32 and above are refused before the shift. Example: RGB12 version 3 gives v(3) =
  // 8, not in mask 7, so "RGB12 has version > 2".
  if (item.version >= 32 || !(rule->versions & v(item.version))) return return_error(rule->version_error);
  return true;
}

bool Qopack::check_items(uint16_t n, const LASitem* list, uint16_t point_size) {
  if (n == 0) return return_error("number of items cannot be zero");
  if (!list) return return_error("items pointer cannot be NULL");
  // Summed wide: a 16-bit sum could wrap around and make items of 65556
  // bytes look like a point of 20.
  uint32_t sum = 0;
  for (uint16_t i = 0; i < n; i++) {
    if (!check_item(list[i])) return false;
    sum += list[i].size;
  }
  // A point_size of 0 means no total is required. POINT10 (20) plus GPSTIME11 (8) sums to 28:
  // point_size 28 passes, 26 fails.
  if ((point_size && point_size != sum) || sum > UINT16_MAX) {
    char text[96];
    snprintf(text, sizeof(text), "point has size of %d but items only add up to %u bytes", point_size, sum);
    return return_error(text);
  }
  return true;
}

// The compressor and items are checked first; items are stored only once every check has passed.
bool Qopack::setup(uint16_t n, const LASitem* list, uint16_t kind) {
  if (!check_compressor(kind)) return false;
  if (!check_items(n, list, 0)) return false;
  if (kind == COMPRESSOR_NONE) {
    compressor = COMPRESSOR_NONE;
  } else if (list[0].type == LASitem::POINT14) {
    if (kind != COMPRESSOR_LAYERED_CHUNKED) return false;
    compressor = COMPRESSOR_LAYERED_CHUNKED;
  } else {
    // A legacy list asking for layered chunks is given pointwise chunks instead; other kinds are
    // kept.
    compressor = kind == COMPRESSOR_LAYERED_CHUNKED ? COMPRESSOR_POINTWISE_CHUNKED : kind;
  }
  // Chunked compressors with no chunk size yet get default_chunk_size; a size set earlier is kept.
  if (compressor != COMPRESSOR_NONE && compressor != COMPRESSOR_POINTWISE && chunk_size == 0) {
    chunk_size = default_chunk_size;
  }
  set_items(n, list);
  return true;
}

bool Qopack::setup(std::vector<LASitem>& list, uint8_t point_type, uint16_t point_size, uint16_t kind) {
  (void)kind;
  // Fills `list` with the items LASitem::items_of_point_type gives for the point type and record
  // size.
  if (!LASitem::items_of_point_type(point_type, point_size, list)) {
    char text[64];
    snprintf(text, sizeof(text), "point type %d unknown", point_type);
    return return_error(text);
  }
  return true;
}

// Validates the stored state: compressor, coder, then items, whose sizes must add up to point_size
// unless it is 0.
bool Qopack::check(uint16_t point_size) {
  if (!check_compressor(compressor)) return false;
  if (!check_coder(coder)) return false;
  return check_items(num_items, items, point_size);
}

// Sets point_type to the matching point data format, or 127 when none matches, and record_length
// to the sum of the item sizes.
bool Qopack::is_standard(uint8_t& point_type, uint16_t& record_length) {
  if (!items) return return_error("LASitem array is zero");
  point_type = 127;
  uint16_t sum = 0;
  for (uint16_t i = 0; i < num_items; i++) sum = static_cast<uint16_t>(sum + items[i].size);
  record_length = sum;
  if (num_items == 0) return return_error("less than one LASitem entries");
  // The longest standard list is one first item, three core items and one extra-bytes item, so
  // more than five cannot match.
  if (num_items > 5) return return_error("more than five LASitem entries");

  const bool legacy = is_item(items[0], LASitem::POINT10);
  if (!legacy && !is_item(items[0], LASitem::POINT14)) {
    return_error("first LASitem is neither POINT10 nor POINT14");
    return return_error("LASitem array does not match LAS specification 1.4");
  }
  for (const StandardList& list : standard_item_lists) {
    // Only lists of the same family as the first item are tried, in table order; the first match
    // wins.
    if ((list.point_type <= 5) != legacy) continue;
    // A list matches with its core items alone or with one extra-bytes item after them.
    if (num_items != 1 + list.count && num_items != 2 + list.count) continue;
    bool same = true;
    for (int i = 0; i < list.count && same; i++) same = matches(items[1 + i], list.types[i]);
    if (!same) continue;
    if (num_items == 2 + list.count) {
      const LASitem& extra = items[1 + list.count];
      // The trailing item may be BYTE in any list, and BYTE14 only in a POINT14 list. Example:
      // POINT10, GPSTIME11, RGB12, BYTE matches format 3.
      const bool extra_ok = is_item(extra, LASitem::BYTE) || (!legacy && is_item(extra, LASitem::BYTE14));
      if (!extra_ok) continue;
    }
    point_type = list.point_type;
    return true;
  }
  return return_error("LASitem array does not match LAS specification 1.4");
}

bool Qopack::request_version(uint16_t requested) {
  if (num_items == 0 || !items) return return_error("call setup() before requesting version");
  // Uncompressed items take version 0; compressed ones take 1 or 2.
  if (compressor == COMPRESSOR_NONE) {
    if (requested != 0) return return_error("without compression version is always 0");
  } else {
    if (requested < 1) return return_error("with compression version is at least 1");
    if (requested > 2) return return_error("version larger than 2 not supported");
  }
  // Every type is checked before any version changes, so a failure leaves
  // the list as it was.
  for (uint16_t i = 0; i < num_items; i++) {
    if (!find_rule(items[i].type)) return return_error("item type not supported");
  }
  for (uint16_t i = 0; i < num_items; i++) {
    // Legacy point, time, color and extra-bytes items take the requested version; WAVEPACKET13 is
    // always set to 1.
    switch (items[i].type) {
      case LASitem::BYTE:
      case LASitem::POINT10:
      case LASitem::GPSTIME11:
      case LASitem::RGB12:
        items[i].version = requested;
        break;
      case LASitem::WAVEPACKET13:
        items[i].version = 1;
        break;
      default:  // the LAS 1.4 items: the writer produces version 3 only
        items[i].version = 3;
        break;
    }
  }
  return true;
}

bool Qopack::set_chunk_size(uint32_t size) {
  if (num_items == 0 || !items) return return_error("call setup() before setting chunk size");
  // The pointwise compressor codes all points as one stream without chunks, so a chunk size is
  // refused there.
  if (compressor == COMPRESSOR_POINTWISE) return false;
  chunk_size = size;
  return true;
}

std::string Qopack::get_vlr_description() {
  char text[32];
  snprintf(text, sizeof(text), "by qopack of Quillbox (%d)", build_number);
  return text;
}

// Fields go into a temporary first, so a stream that ends partway leaves this object unchanged.
// Nothing is validated here; check() does that.
bool Qopack::read_payload(ByteStreamIn& stream) {
  Qopack in;
  if (!get_field(stream, in.compressor)) {
    fprintf(stderr, "ERROR: reading compressor %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.coder)) {
    fprintf(stderr, "ERROR: reading coder %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.version_major)) {
    fprintf(stderr, "ERROR: reading version_major %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.version_minor)) {
    fprintf(stderr, "ERROR: reading version_minor %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.version_revision)) {
    fprintf(stderr, "ERROR: reading version_revision %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.options)) {
    fprintf(stderr, "ERROR: reading options %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.chunk_size)) {
    fprintf(stderr, "ERROR: reading chunk_size %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.number_of_special_evlrs)) {
    fprintf(stderr, "ERROR: reading number_of_special_evlrs %d\n", 0);
    return false;
  }
  if (!get_field(stream, in.offset_to_special_evlrs)) {
    fprintf(stderr, "ERROR: reading offset_to_special_evlrs %d\n", 0);
    return false;
  }
  // The item count comes last, followed by a type, size and version per item.
  uint16_t count = 0;
  if (!get_field(stream, count)) {
    fprintf(stderr, "ERROR: reading num_items %d\n", 0);
    return false;
  }
  // Items are collected as they arrive, so a large count in a short record
  // allocates nothing it cannot fill.
  std::vector<LASitem> list;
  for (int i = 0; i < count; i++) {
    uint16_t type = 0;
    uint16_t size = 0;
    uint16_t version = 0;
    if (!get_field(stream, type)) {
      fprintf(stderr, "ERROR: reading type %d of item %d\n", 0, i);
      return false;
    }
    if (!get_field(stream, size)) {
      fprintf(stderr, "ERROR: reading size %d of item %d\n", 0, i);
      return false;
    }
    if (!get_field(stream, version)) {
      fprintf(stderr, "ERROR: reading version %d of item %d\n", 0, i);
      return false;
    }
    list.emplace_back(static_cast<LASitem::Type>(type), size, version);
  }
  compressor = in.compressor;
  coder = in.coder;
  version_major = in.version_major;
  version_minor = in.version_minor;
  version_revision = in.version_revision;
  options = in.options;
  chunk_size = in.chunk_size;
  number_of_special_evlrs = in.number_of_special_evlrs;
  offset_to_special_evlrs = in.offset_to_special_evlrs;
  // A count of 0 leaves the item list empty through set_items.
  set_items(count, list.data());
  return true;
}

bool Qopack::unpack(const uint8_t* payload, uint32_t size) {
  // The payload is read from memory; reading past `size` throws inside get_field and makes
  // read_payload fail.
  ByteStreamInArrayLE stream(payload, size);
  return read_payload(stream);
}

// Writes the fields in exactly the order read_payload reads them.
bool Qopack::write_payload(ByteStreamOut& stream) const {
  if (!put_field(stream, compressor)) {
    fprintf(stderr, "ERROR: writing compressor %d\n", compressor);
    return false;
  }
  if (!put_field(stream, coder)) {
    fprintf(stderr, "ERROR: writing coder %d\n", coder);
    return false;
  }
  if (!put_field(stream, version_major)) {
    fprintf(stderr, "ERROR: writing version_major %d\n", version_major);
    return false;
  }
  if (!put_field(stream, version_minor)) {
    fprintf(stderr, "ERROR: writing version_minor %d\n", version_minor);
    return false;
  }
  if (!put_field(stream, version_revision)) {
    fprintf(stderr, "ERROR: writing version_revision %d\n", version_revision);
    return false;
  }
  if (!put_field(stream, options)) {
    fprintf(stderr, "ERROR: writing options %d\n", static_cast<int>(options));
    return false;
  }
  if (!put_field(stream, chunk_size)) {
    fprintf(stderr, "ERROR: writing chunk_size %d\n", static_cast<int>(chunk_size));
    return false;
  }
  if (!put_field(stream, number_of_special_evlrs)) {
    fprintf(stderr, "ERROR: writing number_of_special_evlrs %d\n", static_cast<int>(number_of_special_evlrs));
    return false;
  }
  if (!put_field(stream, offset_to_special_evlrs)) {
    fprintf(stderr, "ERROR: writing offset_to_special_evlrs %d\n", static_cast<int>(offset_to_special_evlrs));
    return false;
  }
  if (!put_field(stream, num_items)) {
    fprintf(stderr, "ERROR: writing num_items %d\n", num_items);
    return false;
  }
  for (int i = 0; i < num_items; i++) {
    const uint16_t type = static_cast<uint16_t>(items[i].type);
    if (!put_field(stream, type)) {
      fprintf(stderr, "ERROR: writing type %d of item %d\n", type, i);
      return false;
    }
    if (!put_field(stream, items[i].size)) {
      fprintf(stderr, "ERROR: writing size %d of item %d\n", items[i].size, i);
      return false;
    }
    if (!put_field(stream, items[i].version)) {
      fprintf(stderr, "ERROR: writing version %d of item %d\n", items[i].version, i);
      return false;
    }
  }
  return true;
}

// Writes the record header (reserved word, 16-byte user id, record id, record length, 32-byte
// description) and then the payload.
bool Qopack::write_vlr(ByteStreamOut& stream) const {
  const uint16_t reserved = vlr_reserved;
  if (!put_field(stream, reserved)) {
    fprintf(stderr, "ERROR: writing reserved %d\n", reserved);
    return false;
  }
  char user_id[16] = {};
  // The buffer is zero-filled and strncpy copies at most 15 characters, so the id is padded with
  // zeros and the last byte stays zero.
  strncpy(user_id, vlr_user_id, sizeof(user_id) - 1);
  if (!stream.put_bytes(reinterpret_cast<const uint8_t*>(user_id), sizeof(user_id))) {
    fprintf(stderr, "ERROR: writing user_id %s\n", user_id);
    return false;
  }
  const uint16_t record_id = vlr_record_id;
  if (!put_field(stream, record_id)) {
    fprintf(stderr, "ERROR: writing record_id %d\n", record_id);
    return false;
  }
  // A list too long for the 16-bit record length cannot be described.
  const uint32_t payload_size = get_payload_size();
  const uint16_t record_length = static_cast<uint16_t>(payload_size);
  if (payload_size > UINT16_MAX || !put_field(stream, record_length)) {
    fprintf(stderr, "ERROR: writing record_length_after_header %d\n", static_cast<int>(payload_size));
    return false;
  }
  // get_vlr_description builds its text in a 32-byte buffer, so at most 31 characters are copied;
  // the rest of the field stays zero.
  char description[32] = {};
  const std::string text = get_vlr_description();
  memcpy(description, text.data(), text.size());
  if (!stream.put_bytes(reinterpret_cast<const uint8_t*>(description), sizeof(description))) {
    fprintf(stderr, "ERROR: writing description %s\n", description);
    return false;
  }
  return write_payload(stream);
}
