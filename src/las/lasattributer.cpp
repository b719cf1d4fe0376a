/*
 * Describes extra per-point attributes and converts their raw bytes to doubles and back. A
 * descriptor's data_type 1..30 encodes a base type and a dimension of 1 to 3, while 0 marks an
 * opaque run whose byte count sits in options. LASattributer keeps a table of descriptors, with
 * each one's byte start and size, the attributes packed back to back. attributes_linked marks the
 * three malloc'd arrays as owned, and only owned arrays are freed.
 */
#include "las/lasattributer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "extra bytes are read and written in host order, which must be little-endian"
#endif

namespace {

// Bytes per base type, indexed by the 1..10 that get_base_type() yields; entry 0 is for the
// undocumented type.
const int base_type_bytes[11] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

bool is_unsigned(LASattribute::BaseType type) {
  return type == LASattribute::U8 || type == LASattribute::U16 || type == LASattribute::U32 ||
         type == LASattribute::U64;
}

bool is_signed(LASattribute::BaseType type) {
  return type == LASattribute::I8 || type == LASattribute::I16 || type == LASattribute::I32 ||
         type == LASattribute::I64;
}

// The low 64 bits of the two's complement of an integral double t. A plain
// cast is undefined outside the target range; fmod is exact for doubles.
uint64_t low_bits(double t) {
  // NaN and the infinities give 0.
  if (!std::isfinite(t)) return 0;
  // Inside the int64 range, the signed cast already holds the two's complement: -1.0 gives all
  // bits set.
  if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) {
    return static_cast<uint64_t>(static_cast<int64_t>(t));
  }
  // From 2^63 up, the value is reduced modulo 2^64: 2^63 itself gives only the top bit set.
  const uint64_t magnitude = static_cast<uint64_t>(std::fmod(std::fabs(t), 18446744073709551616.0));
  return t < 0 ? 0 - magnitude : magnitude;
}

// Half away from zero into i64, saturating (descriptor values are stored in
// full 64 bits, so saturation only meets values no integer type can hold).
int64_t round_i64(double v) {
  const double r = v >= 0.0 ? v + 0.5 : v - 0.5;
  // The negated test also catches NaN, which maps to 0.
  if (!(r > -9223372036854775808.0)) return std::isnan(r) ? 0 : INT64_MIN;
  if (r >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(r);
}

uint64_t round_u64(double v) {
  if (!(v > 0.0)) return 0;
  const double r = v + 0.5;
  if (r >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(r);
}

void copy_text(char* to, const char* from) {
  // All 32 bytes are cleared first, so a text of exactly 32 characters is stored without a
  // terminating null and a null text leaves an empty field.
  memset(to, 0, 32);
  if (from) memcpy(to, from, strnlen(from, 32));
}

}  // namespace

LASattribute::LASattribute() { memset(this, 0, sizeof(LASattribute)); }

LASattribute::LASattribute(uint8_t type, const char* text, const char* about) : LASattribute() {
  data_type = type;
  copy_text(name, text);
  copy_text(description, about);
}

LASattribute::BaseType LASattribute::get_base_type() const {
  // Types run in tens: 13 gives base type (12 % 10) + 1 = 3, and get_dim() gives 12 / 10 + 1 = 2.
  if (data_type == 0 || data_type > 30) return UNDOCUMENTED;
  return static_cast<BaseType>((data_type - 1) % 10 + 1);
}

int LASattribute::get_dim() const {
  if (data_type == 0 || data_type > 30) return 1;
  return (data_type - 1) / 10 + 1;
}

int LASattribute::get_size() const {
  // Type 0 takes its size from options, and types beyond 30 have size 0, which add_attribute()
  // refuses.
  if (data_type == 0) return options;
  if (data_type > 30) return 0;
  // For type 13 this is 2 elements of the 2-byte base type 3, so 4 bytes.
  return get_dim() * base_type_bytes[get_base_type()];
}

// For data_type 0 the options byte is the byte count, so the setters leave
// such a descriptor alone.
void LASattribute::set_value(LASattributeValue* values, double value, int element, uint8_t option) {
  // Only elements 0 to 2 exist; the option bit is OR'd in and never cleared.
  if (element < 0 || element > 2 || data_type == 0) return;
  const BaseType type = get_base_type();
  // The value goes into the union member that get_value_as_float() reads for this base type.
  // Unsigned values are rounded, with negatives giving 0; signed values are rounded half away from
  // zero and saturate; float types are stored as given.
  if (is_unsigned(type)) {
    values[element].u64 = round_u64(value);
  } else if (is_signed(type)) {
    values[element].i64 = round_i64(value);
  } else {
    values[element].f64 = value;
  }
  options |= option;
}

void LASattribute::set_scale(double value, int element) {
  if (element < 0 || element > 2 || data_type == 0) return;
  scale[element] = value;
  options |= option_scale;
}

void LASattribute::set_offset(double value, int element) {
  if (element < 0 || element > 2 || data_type == 0) return;
  offset[element] = value;
  options |= option_offset;
}

double LASattribute::get_value_as_float(const LASattributeValue& value) const {
  const BaseType type = get_base_type();
  if (is_unsigned(type)) return static_cast<double>(value.u64);
  if (is_signed(type)) return static_cast<double>(value.i64);
  return value.f64;
}

// Reads element 0 only, in host order, then applies scale[0] and offset[0]: an I16 of 250 with
// scale 0.01 and offset 100 gives 102.5.
double LASattribute::get_float(const uint8_t* bytes) const {
  double value;
  switch (get_base_type()) {
    case U8: value = bytes[0]; break;
    case I8: value = static_cast<int8_t>(bytes[0]); break;
    case U16: { uint16_t v; memcpy(&v, bytes, 2); value = v; break; }
    case I16: { int16_t v; memcpy(&v, bytes, 2); value = v; break; }
    case U32: { uint32_t v; memcpy(&v, bytes, 4); value = v; break; }
    case I32: { int32_t v; memcpy(&v, bytes, 4); value = v; break; }
    case U64: { uint64_t v; memcpy(&v, bytes, 8); value = static_cast<double>(v); break; }
    case I64: { int64_t v; memcpy(&v, bytes, 8); value = static_cast<double>(v); break; }
    case F32: { float v; memcpy(&v, bytes, 4); value = v; break; }
    case F64: memcpy(&value, bytes, 8); break;
    default: return 0.0;
  }
  if (has_scale()) value *= scale[0];
  if (has_offset()) value += offset[0];
  return value;
}

void LASattribute::set_float(uint8_t* bytes, double value) const {
  const BaseType type = get_base_type();
  if (type == UNDOCUMENTED) return;
  // This is the inverse of get_float(): 102.5 with offset 100 and scale 0.01 becomes 2.5 / 0.01 =
  // 250 before rounding.
  if (has_offset()) value -= offset[0];
  if (has_scale()) value /= scale[0];
  if (type == F32) {
    const float v = static_cast<float>(value);
    memcpy(bytes, &v, 4);
    return;
  }
  if (type == F64) {
    memcpy(bytes, &value, 8);
    return;
  }
  uint64_t bits;
  if (is_unsigned(type)) {
    // Negatives become 0, and too-large values keep only their low bytes once written, so 300 into
    // a U8 stores 44.
    bits = value < 0.0 ? 0 : low_bits(std::trunc(value + 0.5));
  } else {
    // Rounded half away from zero: -1.4 gives -1, which an I16 stores as 0xFFFF.
    bits = low_bits(std::trunc(value >= 0.0 ? value + 0.5 : value - 0.5));
  }
  // Little-endian host: the low bytes of the 64-bit image are the value.
  memcpy(bytes, &bits, base_type_bytes[type]);
}

LASattributer::LASattributer(const LASattributer& other) {
  if (!copy_from(other)) fprintf(stderr, "ERROR: cannot copy %d attributes\n", other.number_attributes);
}

LASattributer& LASattributer::operator=(const LASattributer& other) {
  if (this != &other) {
    if (!copy_from(other)) fprintf(stderr, "ERROR: cannot copy %d attributes\n", other.number_attributes);
  }
  return *this;
}

LASattributer::~LASattributer() { clean_attributes(); }

bool LASattributer::copy_from(const LASattributer& other) {
  // An empty source, or one with no descriptors, gives an empty table that still counts as owned.
  if (other.number_attributes <= 0 || other.attributes == nullptr) return init_attributes(0, nullptr);
  return init_attributes(other.number_attributes, other.attributes);
}

bool LASattributer::init_attributes(int32_t count, const LASattribute* descriptors) {
  // On bad input the current table goes through clean_attributes() before false is returned.
  if (count < 0 || count > max_attributes || (count > 0 && descriptors == nullptr)) {
    fprintf(stderr, "ERROR: cannot hold %d attributes (at most %d)\n", count, max_attributes);
    clean_attributes();
    return false;
  }
  // The new arrays are filled before the old ones are freed, so the
  // descriptors may come from this very table.
  LASattribute* new_attributes = nullptr;
  int32_t* new_starts = nullptr;
  int32_t* new_sizes = nullptr;
  if (count > 0) {
    new_attributes = static_cast<LASattribute*>(malloc(sizeof(LASattribute) * count));
    new_starts = static_cast<int32_t*>(malloc(sizeof(int32_t) * count));
    new_sizes = static_cast<int32_t*>(malloc(sizeof(int32_t) * count));
    if (new_attributes == nullptr || new_starts == nullptr || new_sizes == nullptr) {
      fprintf(stderr, "ERROR: cannot allocate %d attributes\n", count);
      free(new_attributes);
      free(new_starts);
      free(new_sizes);
      clean_attributes();
      return false;
    }
    memcpy(static_cast<void*>(new_attributes), descriptors, sizeof(LASattribute) * count);
    // The starts accumulate the sizes: sizes 4, 1 and 8 give starts 0, 4 and 5.
    int32_t start = 0;
    for (int32_t i = 0; i < count; i++) {
      new_starts[i] = start;
      new_sizes[i] = new_attributes[i].get_size();
      start += new_sizes[i];
    }
  }
  clean_attributes();
  // From here the table owns its arrays, so clean_attributes() and add_attribute() may free and
  // grow them.
  attributes_linked = true;
  attributes = new_attributes;
  attribute_starts = new_starts;
  attribute_sizes = new_sizes;
  number_attributes = count;
  return true;
}

bool LASattributer::own_arrays() {
  // Arrays that are not owned are first copied into owned ones, since add_attribute() reallocs
  // them.
  if (attributes_linked) return true;
  return init_attributes(number_attributes, attributes);
}

int32_t LASattributer::add_attribute(const LASattribute& descriptor) {
  const int32_t size = descriptor.get_size();
  // A size of 0 or less rejects types over 30, and type 0 when options is 0.
  if (size <= 0 || number_attributes >= max_attributes || !own_arrays()) return -1;
  const int32_t n = number_attributes + 1;
  // A failing realloc returns -1 with number_attributes unchanged; arrays already grown keep their
  // larger blocks, which are only read up to number_attributes.
  LASattribute* grown_attributes = static_cast<LASattribute*>(realloc(static_cast<void*>(attributes), sizeof(LASattribute) * n));
  if (grown_attributes == nullptr) return -1;
  attributes = grown_attributes;
  int32_t* grown_starts = static_cast<int32_t*>(realloc(attribute_starts, sizeof(int32_t) * n));
  if (grown_starts == nullptr) return -1;
  attribute_starts = grown_starts;
  int32_t* grown_sizes = static_cast<int32_t*>(realloc(attribute_sizes, sizeof(int32_t) * n));
  if (grown_sizes == nullptr) return -1;
  attribute_sizes = grown_sizes;
  const int32_t index = number_attributes;
  memcpy(static_cast<void*>(&attributes[index]), &descriptor, sizeof(LASattribute));
  attribute_starts[index] = index == 0 ? 0 : attribute_starts[index - 1] + attribute_sizes[index - 1];
  attribute_sizes[index] = size;
  number_attributes = n;
  return index;
}

int32_t LASattributer::get_attribute_index(const char* name) const {
  // A name longer than 32 can never match, as stored names hold at most 32 characters; comparing
  // 32 characters also matches a stored name with no terminating null.
  if (name == nullptr || strlen(name) > 32) return -1;
  for (int32_t i = 0; i < number_attributes; i++) {
    if (strncmp(attributes[i].name, name, 32) == 0) return i;
  }
  return -1;
}

int32_t LASattributer::get_attribute_start(const char* name) const {
  const int32_t index = get_attribute_index(name);
  return index < 0 ? -1 : attribute_starts[index];
}

int32_t LASattributer::get_attributes_size() const {
  if (number_attributes <= 0) return 0;
  // The table is packed, so the last start plus the last size is the total: starts 0, 4, 5 with a
  // last size of 8 give 13.
  return attribute_starts[number_attributes - 1] + attribute_sizes[number_attributes - 1];
}

void LASattributer::clean_attributes() {
  // Borrowed arrays are neither freed nor detached, and the count stays as it was.
  if (!attributes_linked) return;
  free(attributes);
  free(attribute_starts);
  free(attribute_sizes);
  attributes = nullptr;
  attribute_starts = nullptr;
  attribute_sizes = nullptr;
  number_attributes = 0;
}
