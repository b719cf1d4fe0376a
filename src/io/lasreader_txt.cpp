/*
 * Turns lines of delimited text (plain columns, PTS or PTX) into LAS points by following a parse
 * string of field letters. open_stream() compiles the parse string and picks the point type. It
 * can first run a populate pass that parses every line for the exact count, box and return
 * histogram, then rewinds or reopens the input. It then parses the first line, leaving it pending,
 * so the header can be completed. read_point_default() delivers the pending point, then one parsed
 * line per call, quantized through the header. fill_buffer(), next_line() and the
 * parse_plain_line() fast path share one growing read buffer, indexed by begin, end and at_eof.
 */
#include "io/lasreader_txt.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "io/lasidentity.h"
#include "io/open_compressed.h"
#include "las/lasitem.h"

namespace {

// Each fread asks for 1048576 bytes.
constexpr size_t read_block_bytes = size_t{1} << 20;

// Tab, space, comma and semicolon, by a table: the parser asks for every
// character of every field.
struct SeparatorTable {
  // One table lookup replaces four comparisons.
  bool is[256] = {};
  constexpr SeparatorTable() : is() {
    is[static_cast<unsigned char>(' ')] = true;
    is[static_cast<unsigned char>('\t')] = true;
    is[static_cast<unsigned char>(',')] = true;
    is[static_cast<unsigned char>(';')] = true;
  }
};
constexpr SeparatorTable separator_table;
// Casting to unsigned char keeps bytes above 127 from indexing below the table.
inline bool is_separator(char c) { return separator_table.is[static_cast<unsigned char>(c)]; }
// The end of a number of a line still in the read buffer: a separator or
// the line feed (within a line handed out by next_line() there is none).
inline bool is_plain_field_end(char c) { return is_separator(c) || c == '\n'; }
// The white space that the C library's number scanning skips.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Stops at the string's terminating zero, because '\0' is not C white space.
const char* skip_c_space(const char* p) {
  while (is_c_space(*p)) p++;
  return p;
}

// The fast paths below are inlined into the field loop: a call per field,
// with the number handed back through memory, costs as much as the digits.
#if defined(__GNUC__)
#define TXT_ALWAYS_INLINE inline __attribute__((always_inline))
#define TXT_NOINLINE __attribute__((noinline))
#else
#define TXT_ALWAYS_INLINE inline
#define TXT_NOINLINE
#endif

// A plain decimal ("-12.345", no exponent) split into its digits as an
// integer, the number of digits after the point, and its sign.
struct PlainDecimal {
  uint64_t mantissa;
  int fraction_digits;
  bool negative;
};

// A plain decimal of at most 19 digits directly followed by a separator or
// the line end: where it ends. Null for anything else.
TXT_ALWAYS_INLINE const char* split_plain_decimal(const char* p, PlainDecimal* d) {
  // Only '-' is taken here; a field with a leading '+' goes to the slow path.
  const bool negative = *p == '-';
  p += negative ? 1 : 0;
  const char* start = p;
  uint64_t m = 0;
  unsigned digit;
  // The unsigned subtraction wraps for characters below '0', so one comparison checks both ends of
  // the digit range.
  while ((digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
    m = m * 10 + digit;
    p++;
  }
  // The limit of 19 digits keeps the mantissa below 10^19, which fits in 64 bits. A longer run may
  // wrap m, but it is rejected below.
  ptrdiff_t digits = p - start;
  ptrdiff_t fraction = 0;
  if (*p == '.') {
    const char* point = ++p;
    while ((digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
      m = m * 10 + digit;
      p++;
    }
    fraction = p - point;
    digits += fraction;
  }
  // For example, "-12.345," gives mantissa 12345, 3 fraction digits and negative, and returns the
  // ',' position. "." has no digits and fails. "1e5" fails at 'e'.
  if (digits == 0 || digits > 19 || (*p != '\0' && !is_plain_field_end(*p))) return nullptr;
  d->mantissa = m;
  d->fraction_digits = static_cast<int>(fraction);
  d->negative = negative;
  return p;
}

// Powers of ten that doubles and floats hold exactly.
constexpr double exact_powers_double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// These are the powers of ten that are exact: 5^22 fits in 53 bits and 5^10 in 24 bits.
constexpr float exact_powers_float[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The decimals the fast paths leave: std::from_chars, also exact, for a
// whole field; whatever it does not take as a whole field (a '+' sign,
// hexadecimal, a number followed by text) goes to strtod, which is what
// "%lf" uses, so every path gives the same double.
TXT_NOINLINE bool scan_double_slow(const char* p, double* value) {
  // Leading white space is skipped, as "%lf" does.
  p = skip_c_space(p);
  const char* stop = p;
  while (*stop != '\0' && !is_separator(*stop)) stop++;
  // from_chars must consume the whole field up to the separator; otherwise strtod takes the
  // longest prefix it can, so "12abc" gives 12.
  const std::from_chars_result r = std::from_chars(p, stop, *value);
  if (r.ec == std::errc() && r.ptr == stop) return true;
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  // A field with no number at all fails, and parse_line() then skips the line.
  if (end == p) return false;
  *value = v;
  return true;
}

// The single-precision counterpart, falling back to strtof.
TXT_NOINLINE bool scan_float_slow(const char* p, float* value) {
  p = skip_c_space(p);
  const char* stop = p;
  while (*stop != '\0' && !is_separator(*stop)) stop++;
  const std::from_chars_result r = std::from_chars(p, stop, *value);
  if (r.ec == std::errc() && r.ptr == stop) return true;
  char* end = nullptr;
  const float v = std::strtof(p, &end);
  if (end == p) return false;
  *value = v;
  return true;
}

// A double as "%lf" reads it from the start of a field. Most fields are
// plain decimals whose digits fit into 53 bits: one correctly rounded
// division of two exact doubles gives the correctly rounded value (the
// fast path of Clinger's algorithm); the others go to scan_double_slow().
// *end: where the field ends, when the fast path knows it (else the start).
TXT_ALWAYS_INLINE bool scan_double(const char* p, double* value, const char** end_of_field) {
  PlainDecimal d;
  const char* after = split_plain_decimal(p, &d);
  // For example, "123.25" gives 12325 / 100 = 123.25. The 2^53 bound keeps the integer exact as a
  // double, and the limit of 22 keeps the divisor exact.
  if (after != nullptr && d.mantissa <= (uint64_t{1} << 53) && d.fraction_digits <= 22) {
    // Through int64_t: one instruction, and exact below 2^53.
    const double v = static_cast<double>(static_cast<int64_t>(d.mantissa)) / exact_powers_double[d.fraction_digits];
    *value = d.negative ? -v : v;
    *end_of_field = after;
    return true;
  }
  *end_of_field = p;
  // The end stays at the field start here, so parse_line() finds the end of the field with its own
  // scan to the next separator.
  return scan_double_slow(p, value);
}

// "%f": the same in single precision (digits within 24 bits, at most ten
// after the point, for the fast path).
TXT_ALWAYS_INLINE bool scan_float(const char* p, float* value, const char** end_of_field) {
  PlainDecimal d;
  const char* after = split_plain_decimal(p, &d);
  // For example, "7.5" gives 75 / 10 = 7.5f; more than ten fraction digits, or digits beyond 2^24,
  // take strtof.
  if (after != nullptr && d.mantissa <= (uint64_t{1} << 24) && d.fraction_digits <= 10) {
    const float v = static_cast<float>(static_cast<int32_t>(d.mantissa)) / exact_powers_float[d.fraction_digits];
    *value = d.negative ? -v : v;
    *end_of_field = after;
    return true;
  }
  *end_of_field = p;
  return scan_float_slow(p, value);
}

// "%d", saturating at the 32-bit limits where sscanf's result is undefined.
TXT_ALWAYS_INLINE bool scan_int(const char* p, int32_t* value) {
  // Leading white space and a sign are accepted as "%d" accepts them, but a field without digits
  // fails.
  p = skip_c_space(p);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    // Extra digits are consumed but stop adding once v passes the cap, which keeps v * 10 inside
    // int64 while staying above INT32_MAX. So "99999999999" gives INT32_MAX and "-99999999999"
    // gives INT32_MIN.
    if (v <= INT64_C(0xFFFFFFFFF)) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return true;
}

// Gives -1 for anything that is not a hex digit, which ends the scan.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%x" over at most `width` characters (0: unlimited), saturating at 32
// bits.
bool scan_hex(const char* p, size_t width, uint32_t* value) {
  // The width counts from the first character, leading space and sign included, as a scanf width
  // does.
  const char* limit = width > 0 ? p + width : nullptr;
  auto in_width = [&](const char* q) { return limit == nullptr || q < limit; };
  while (in_width(p) && is_c_space(*p)) p++;
  bool negative = false;
  if (in_width(p) && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // A "0x" prefix is skipped only when a hex digit follows it; otherwise the '0' itself is read as
  // the number.
  if (in_width(p + 1) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0 && in_width(p + 2)) {
    p += 2;
  }
  if (!in_width(p) || hex_digit(*p) < 0) return false;
  uint64_t v = 0;
  for (; in_width(p) && hex_digit(*p) >= 0; p++) {
    if (v <= 0xFFFFFFFFu) v = v * 16 + static_cast<uint64_t>(hex_digit(*p));
  }
  // Saturates, and a '-' then negates modulo 2^32 as strtoul does, so "-1" gives 0xFFFFFFFF.
  if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  *value = static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
  return true;
}

// What parse_plain_line() does with a field: the coordinates keep their
// index into coordinates[].
enum PlainField : uint8_t {
  // x, y and z equal their index, so parse_plain_line() can use a field's kind directly as its
  // coordinates[] index.
  plain_x = 0,
  plain_y = 1,
  plain_z = 2,
  plain_gps_time,
  plain_intensity,
  plain_classification,
  plain_skip,
};

// split_plain_decimal() for parse_plain_line(): the number ends at a
// separator or at the line feed (never at a zero, which may be the end of
// what was read so far).
TXT_ALWAYS_INLINE const char* split_plain_field(const char* p, PlainDecimal* d) {
  // A zero right after the number is the end of the bytes read so far, not the end of the line, so
  // null sends the line back to next_line().
  const char* after = split_plain_decimal(p, d);
  return after != nullptr && *after != '\0' ? after : nullptr;
}

// The double of a plain decimal as scan_double() takes it on its fast path;
// null where that path does not take the field.
TXT_ALWAYS_INLINE const char* plain_double(const char* p, double* value) {
  // Uses the same bounds and the same division as the fast path of scan_double(), so both paths
  // give the same double for any field.
  PlainDecimal d;
  const char* after = split_plain_field(p, &d);
  if (after == nullptr || d.mantissa > (uint64_t{1} << 53) || d.fraction_digits > 22) return nullptr;
  const double v = static_cast<double>(static_cast<int64_t>(d.mantissa)) / exact_powers_double[d.fraction_digits];
  *value = d.negative ? -v : v;
  return after;
}

// Rounding half away from zero into 64 bits, saturating.
int64_t round_to_int64(double v) { return LASquantizer::round64(v); }

// The low 16 bits of a value that is truncated toward zero first (values
// beyond 64 bits saturate before).
uint16_t low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu); }

// Printed line by line when compile_parse_string() meets an unknown symbol.
const char* const parse_help[] = {
    "       'x' : the <x> coordinate\n",
    "       'y' : the <y> coordinate\n",
    "       'z' : the <z> coordinate\n",
    "       't' : the gps <t>ime\n",
    "       'R' : the <R>ed channel of the RGB field\n",
    "       'G' : the <G>reen channel of the RGB field\n",
    "       'B' : the <B>lue channel of the RGB field\n",
    "       'I' : the N<I>R channel of LAS 1.4 point type 8\n",
    "       's' : <s>kip a string or a number that we don't care about\n",
    "       'i' : the <i>ntensity\n",
    "       'a' : the scan <a>ngle\n",
    "       'n' : the <n>umber of returns of that given pulse\n",
    "       'r' : the number of the <r>eturn\n",
    "       'h' : the with<h>eld flag\n",
    "       'k' : the <k>eypoint flag\n",
    "       'g' : the synthetic fla<g>\n",
    "       'o' : the <o>verlap flag of LAS 1.4 point types 6, 7, 8\n",
    "       'l' : the scanner channe<l> of LAS 1.4 point types 6, 7, 8\n",
    "       'E' : terrasolid <E>hco Encoding\n",
    "       'c' : the <c>lassification\n",
    "       'u' : the <u>ser data\n",
    "       'p' : the <p>oint source ID\n",
    "       'e' : the <e>dge of flight line flag\n",
    "       'd' : the <d>irection of scan flag\n",
    "   '0'-'9' : additional attributes described as extra bytes (0 through 9)\n",
    "    '(13)' : additional attributes described as extra bytes (10 and up)\n",
    "       'H' : a hexadecimal string encoding the RGB color\n",
    "       'J' : a hexadecimal string encoding the intensity\n",
};

// strchr would also match the string's own terminator, so '\0' is rejected first.
bool is_reader_letter(char c) { return c != '\0' && std::strchr("xyztRGBIsianrhkgolEcupedHJ", c) != nullptr; }

bool has_any(const std::string& s, const char* letters) { return s.find_first_of(letters) != std::string::npos; }

// Day of the year (1 for January 1) and year of a file's last
// modification, the closest to a creation time that POSIX keeps.
bool file_date(const char* name, uint16_t* day, uint16_t* year) {
  struct stat info;
  // A stream without a real path fails stat(), and the caller then uses its fixed fallback date.
  if (name == nullptr || stat(name, &info) != 0) return false;
  struct tm utc;
  const time_t t = info.st_mtime;
  // The time is taken in UTC; tm_yday counts from 0, hence the + 1 below.
  if (gmtime_r(&t, &utc) == nullptr) return false;
  *day = static_cast<uint16_t>(utc.tm_yday + 1);
  *year = static_cast<uint16_t>(utc.tm_year + 1900);
  return true;
}

// The header records of PTS and PTX input begin with the intensity
// settings and the parse string (at most 15 characters and a zero).
void put_common_payload(uint8_t* data, float translate, float scale, const std::string& parse) {
  // Translate is stored at 0 and scale at 4; bytes 8 to 15 are left as the caller zeroed them. The
  // parse string goes at 16, cut to 15 characters, so "xyzi" fills 16 to 19 with a zero at 20.
  std::memcpy(data, &translate, 4);
  std::memcpy(data + 4, &scale, 4);
  const size_t n = std::min<size_t>(parse.size(), 15);
  std::memcpy(data + 16, parse.data(), n);
  data[16 + n] = 0;
}

}  // namespace

LASreaderTXT::LASreaderTXT() = default;

LASreaderTXT::~LASreaderTXT() { close_file(); }

void LASreaderTXT::set_pts(bool on) {
  // PTS intensities become (v + 2048) * 1 in parse_line(), so -2048 to 2047 maps to 0 to 4095.
  pts = on;
  if (on) {
    translate_intensity = 2048.0f;
    scale_intensity = 1.0f;
  }
}

void LASreaderTXT::set_ptx(bool on) {
  // PTX intensities become v * 4095, so 0.5 becomes 2047.5, which rounds to 2048.
  ptx = on;
  if (on) {
    translate_intensity = 0.0f;
    scale_intensity = 4095.0f;
  }
}

void LASreaderTXT::set_ptx_transform(bool on) {
  // Uses the same intensity mapping as set_ptx(); open_stream() also copies the header's
  // transformation for this mode.
  ptx_keep_transform = on;
  if (on) {
    translate_intensity = 0.0f;
    scale_intensity = 4095.0f;
  }
}

void LASreaderTXT::set_scale_factor(const double* scale) {
  // A null pointer clears the request, and a zero component falls back to set_quantizer()'s own
  // choice for that axis.
  have_scale_factor = scale != nullptr;
  for (int i = 0; i < 3; i++) requested_scale[i] = scale != nullptr ? scale[i] : 0.0;
}

void LASreaderTXT::set_offset(const double* offset) {
  // Without requested offsets, set_quantizer() derives them from the box.
  have_offset = offset != nullptr;
  for (int i = 0; i < 3; i++) requested_offset[i] = offset != nullptr ? offset[i] : 0.0;
}

bool LASreaderTXT::add_attribute(int32_t data_type, const char* name, const char* description, double scale,
                                 double offset, double pre_scale, double pre_offset, double no_data) {
  // Attributes must be added before open(); parse string digits refer to them by the order they
  // were added.
  if (static_cast<int32_t>(attributes.size()) >= max_attributes) {
    std::fprintf(stderr, "ERROR: more than %d attributes for text input\n", max_attributes);
    return false;
  }
  // Only types 1 to 10 are accepted, which are the cases store_attribute() converts.
  if (data_type < 1 || data_type > 10) {
    std::fprintf(stderr, "ERROR: attribute data type %d not supported\n", data_type);
    return false;
  }
  attributes.push_back({data_type, name != nullptr ? name : "", description != nullptr ? description : "", scale,
                        offset, pre_scale, pre_offset, no_data});
  return true;
}

bool LASreaderTXT::open(const char* name, uint8_t point_type, const char* parse, uint32_t skip, bool populate) {
  if (name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  bool is_piped = false;
  // A compressed file is opened through its decompressor, which then counts as piped and cannot be
  // rewound.
  FILE* f = open_compressed(name, "r", &is_piped);
  if (f == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", name);
    return false;
  }
  return open_stream(f, is_piped, name, point_type, parse, skip, populate);
}

bool LASreaderTXT::open(FILE* f, const char* name, uint8_t point_type, const char* parse, uint32_t skip,
                        bool populate) {
  if (f == nullptr) {
    std::fprintf(stderr, "ERROR: file pointer is zero\n");
    return false;
  }
  // A caller's stream is taken as seekable, not piped; close_file() leaves stdin open.
  return open_stream(f, false, name, point_type, parse, skip, populate);
}

// A digit names attributes 0 to 9, "(n)" names any index, and a letter is kept as it is. Attribute
// fields get the letter '0' together with their index, so parse_line() needs only one case for
// them.
bool LASreaderTXT::compile_parse_string(const char* parse) {
  fields.clear();
  const std::string s = parse;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      const int32_t index = c - '0';
      if (index >= static_cast<int32_t>(attributes.size())) {
        std::fprintf(stderr, "ERROR: extra bytes attribute '%d' was not described.\n", index);
        return false;
      }
      fields.push_back({'0', index});
    } else if (c == '(') {
      size_t j = i + 1;
      if (j >= s.size() || s[j] < '0' || s[j] > '9') {
        std::fprintf(stderr, "ERROR: parse string opening bracket '(' misses extra bytes index.\n");
        return false;
      }
      int64_t index = 0;
      for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; j++) {
        // Stops growing the index at 10^9 so it cannot overflow; any index that large already
        // exceeds the attributes and is rejected.
        if (index < 1000000000) index = index * 10 + (s[j] - '0');
      }
      if (j >= s.size() || s[j] != ')') {
        std::fprintf(stderr, "ERROR: extra bytes attribute '%d' misses closing bracket.\n", static_cast<int>(index));
        return false;
      }
      if (index >= static_cast<int64_t>(attributes.size())) {
        std::fprintf(stderr, "ERROR: extra bytes attribute '%d' was not described.\n", static_cast<int>(index));
        return false;
      }
      fields.push_back({'0', static_cast<int32_t>(index)});
      // Setting i to the ')' lets the loop's increment step past it.
      i = j;
    } else if (is_reader_letter(c)) {
      fields.push_back({c, -1});
    } else {
      std::fprintf(stderr, "ERROR: unknown symbol '%c' in parse string. valid are\n", c);
      for (const char* line : parse_help) std::fputs(line, stderr);
      return false;
    }
  }
  // Builds the fast-path list. Any letter other than x, y, z, t, i, c or s empties it, which
  // leaves every line to parse_line().
  plain_fields.clear();
  for (const Field& f : fields) {
    switch (f.letter) {
      case 'x':
      case 'y':
      case 'z':
        // 'y' - 'x' is 1 and 'z' - 'x' is 2, which map to plain_y and plain_z.
        plain_fields.push_back(static_cast<uint8_t>(plain_x + (f.letter - 'x')));
        break;
      case 't':
        plain_fields.push_back(plain_gps_time);
        break;
      case 'i':
        plain_fields.push_back(plain_intensity);
        break;
      case 'c':
        plain_fields.push_back(plain_classification);
        break;
      case 's':
        plain_fields.push_back(plain_skip);
        break;
      default:
        plain_fields.clear();
        return true;
    }
  }
  return true;
}

bool LASreaderTXT::choose_point_type(uint8_t requested, const char* parse) {
  const std::string s = parse;
  uint8_t type = requested;
  // A request of 0 lets the letters decide. 'o', 'l' or 'I' need an extended type (8 with I, 7
  // with RGB, else 6), 't' gives 3 or 1, and otherwise 2 or 0. So "xyztRGB" gives 3 and "xyzl"
  // gives 6.
  if (type == 0) {
    const bool rgb = has_any(s, "RGBH");
    if (has_any(s, "olI")) {
      type = has_any(s, "I") ? 8 : rgb ? 7 : 6;
    } else if (has_any(s, "t")) {
      type = rgb ? 3 : 1;
    } else {
      type = rgb ? 2 : 0;
    }
  } else if (type != 1 && type != 2 && type != 3 && type != 6 && type != 7 && type != 8) {
    std::fprintf(stderr, "ERROR: point type %d not supported for text input\n", type);
    return false;
  }
  // The record length field is 16 bits, so the base size plus the attribute bytes must not exceed
  // 65535.
  const int32_t record = LASitem::base_size(type) + header.get_attributes_size();
  if (record > 65535) {
    std::fprintf(stderr, "ERROR: extra bytes make points of %d bytes\n", static_cast<int>(record));
    return false;
  }
  header.point_data_format = type;
  header.point_data_record_length = static_cast<uint16_t>(record);
  // point14 decides throughout parsing whether the extended or the legacy point fields are
  // written.
  point14 = type >= 6;
  return true;
}

void LASreaderTXT::set_version_by_count(uint64_t count) {
  const uint16_t old_size = header.header_size;
  // LAS 1.2 with the legacy count when the count fits in 32 bits and the type is legacy; otherwise
  // LAS 1.4 with the extended count.
  if (count <= 0xFFFFFFFFu && !point14) {
    header.version_minor = 2;
    header.header_size = LASheader::header_size_10;
    header.number_of_point_records = static_cast<uint32_t>(count);
    header.extended_number_of_point_records = 0;
  } else {
    header.version_minor = 4;
    header.header_size = LASheader::header_size_14;
    header.number_of_point_records = 0;
    header.extended_number_of_point_records = count;
  }
  // The offset to point data shifts by the change in header size, so the records after the header
  // keep their place.
  header.offset_to_point_data = header.offset_to_point_data - old_size + header.header_size;
}

void LASreaderTXT::set_quantizer(double min_x, double max_x, double min_y, double max_y, double min_z,
                                 double max_z) {
  // A box within ±360 in x and y is taken as degrees and gets a scale of 1e-7; z always gets 0.01.
  const bool geographic = min_x >= -360.0 && max_x <= 360.0 && min_y >= -360.0 && max_y <= 360.0;
  const double chosen[3] = {geographic ? 1e-7 : 0.01, geographic ? 1e-7 : 0.01, 0.01};
  double* scales[3] = {&header.x_scale_factor, &header.y_scale_factor, &header.z_scale_factor};
  double* offsets[3] = {&header.x_offset, &header.y_offset, &header.z_offset};
  const double mins[3] = {min_x, min_y, min_z};
  const double maxs[3] = {max_x, max_y, max_z};
  for (int a = 0; a < 3; a++) {
    *scales[a] = have_scale_factor && requested_scale[a] != 0.0 ? requested_scale[a] : chosen[a];
    // Requested offsets take precedence. Otherwise the centre is snapped: x from 300000 to 700000
    // at scale 0.01 gives 1000000 / 0.01 / 2e7 = 5, so the offset is 5 * 1e7 * 0.01 = 500000,
    // while a box from 0 to 1000 gives an offset of 0.
    if (have_offset) {
      *offsets[a] = requested_offset[a];
    } else if (mins[a] > -2e307 && maxs[a] < 2e307) {
      // The centre, snapped toward zero to a multiple of ten million units.
      *offsets[a] = std::trunc((mins[a] + maxs[a]) / *scales[a] / 2e7) * 10000000.0 * *scales[a];
    } else {
      *offsets[a] = 0.0;
    }
  }
}

// Passes each limit through the integer grid, so the box equals what the quantized points will
// hold; at scale 0.01 and offset 0, 12.3456 becomes 1235 and then 12.35.
void LASreaderTXT::snap_box() {
  header.min_x = header.get_x(header.get_X(header.min_x));
  header.max_x = header.get_x(header.get_X(header.max_x));
  header.min_y = header.get_y(header.get_Y(header.min_y));
  header.max_y = header.get_y(header.get_Y(header.max_y));
  header.min_z = header.get_z(header.get_Z(header.min_z));
  header.max_z = header.get_z(header.get_Z(header.max_z));
}

bool LASreaderTXT::fill_buffer() {
  if (at_eof) return false;
  // Moving the unread bytes to the front, and any resize, shifts or moves the buffer, so a line
  // pointer from an earlier next_line() is no longer valid after this call.
  if (begin > 0) {
    std::memmove(buffer.data(), buffer.data() + begin, end - begin);
    end -= begin;
    begin = 0;
  }
  // Room for a block and the zero after a last line without a line end.
  if (buffer.size() < end + read_block_bytes + 1) buffer.resize(end + read_block_bytes + 1);
  const size_t got = std::fread(buffer.data() + end, 1, read_block_bytes, file);
  end += got;
  // parse_plain_line() stops at this zero after the data.
  buffer[end] = '\0';
  // A short read is not taken as the end; only a read that returns nothing sets at_eof.
  if (got == 0) at_eof = true;
  return got > 0;
}

// Returns the next line ended in place by a zero written over its '\n' or past the data, with a
// trailing '\r' removed. Overlong lines are dropped with a warning. The line stays valid until the
// next fill_buffer().
char* LASreaderTXT::next_line(char** line_end) {
  if (file == nullptr) return nullptr;
  // The position where memchr resumes, so bytes already searched are not scanned again after a
  // refill.
  size_t searched = begin;
  bool too_long = false;
  while (true) {
    char* start = buffer.data() + begin;
    void* nl = end > searched ? std::memchr(buffer.data() + searched, '\n', end - searched) : nullptr;
    // At the end of the input, a last line without a line feed is returned too.
    if (nl != nullptr || (at_eof && end > begin)) {
      char* stop = nl != nullptr ? static_cast<char*>(nl) : buffer.data() + end;
      begin = static_cast<size_t>(stop - buffer.data()) + (nl != nullptr ? 1 : 0);
      line_number++;
      // An overlong line still counts in line_number, so later messages name the right line; the
      // search then goes on after it.
      if (too_long) {
        std::fprintf(stderr, "WARNING: line %" PRId64 " is longer than %zu bytes. skipping ...\n", line_number,
                     max_line_bytes);
        searched = begin;
        too_long = false;
        continue;
      }
      if (stop > start && stop[-1] == '\r') stop--;
      *stop = '\0';
      *line_end = stop;
      return start;
    }
    if (at_eof) return nullptr;
    // Once an unfinished line exceeds the limit, its bytes are dropped so the buffer cannot grow
    // without bound; too_long discards the rest up to its line feed.
    if (end - begin > max_line_bytes) {
      // Drop what was read of an overlong line and keep looking for its end.
      too_long = true;
      begin = end;
    }
    // searched is held relative to begin across fill_buffer()'s move to the front: with begin 100
    // and end 500 it is 400, and after the move, with begin 0, it is 400 again.
    searched = end - begin;
    fill_buffer();
    searched += begin;
  }
}

void LASreaderTXT::drop_lines(uint32_t count) {
  char* stop = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    // Stops quietly at the end of the input, leaving fewer lines dropped than asked.
    if (next_line(&stop) == nullptr) return;
  }
}

bool LASreaderTXT::rewind_stream() {
  // Only a seekable stream can rewind; the buffer is emptied so the next read starts again at byte
  // 0.
  if (file == nullptr || piped) return false;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  begin = end = 0;
  at_eof = false;
  line_number = 0;
  return true;
}

bool LASreaderTXT::close_file() {
  if (file == nullptr) return true;
  bool ok = true;
  // The result of close_compressed() is passed on, because read_point_default() uses it to detect
  // a failed decompressor.
  if (file != stdin) ok = close_compressed(file, piped);  // standard input is not ours to close
  file = nullptr;
  piped = false;
  // The indices are reset but the buffer memory is kept for the next file.
  begin = end = 0;
  at_eof = false;
  return ok;
}

bool LASreaderTXT::read_pts_count(int64_t* count) {
  char* stop = nullptr;
  char* line = next_line(&stop);
  if (line == nullptr) {
    std::fprintf(stderr, "ERROR: reading PTS header for '-itps'\n");
    return false;
  }
  // The first line after the skipped lines holds the point count in base 10; a value out of range
  // for long long is rejected.
  const char* p = skip_c_space(line);
  char* after = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &after, 10);
  if (after == p || errno == ERANGE) {
    std::fprintf(stderr, "ERROR: parsing number of points for '-itps'\n");
    return false;
  }
  *count = v;
  return true;
}

// Reads ten header lines: columns, rows, scanner position (3), rotation rows (3 by 3) and
// transformation rows (4 by 4). With quiet set, as populate_pass() calls it, it only reports the
// stated size, because that pass counts the lines itself.
bool LASreaderTXT::read_ptx_header(bool quiet) {
  struct Item {
    const char* name;
    int count;
    double* values;
  };
  double cols = 0.0;
  double rows = 0.0;
  const Item items[] = {
      {"number of cols", 1, &cols},           {"number of rows", 1, &rows},
      {"ptx_scan_pos", 3, ptx_scan_pos},      {"rotation row 0", 3, ptx_rotation},
      {"rotation row 1", 3, ptx_rotation + 3}, {"rotation row 2", 3, ptx_rotation + 6},
      {"transformation row 0", 4, ptx_matrix}, {"transformation row 1", 4, ptx_matrix + 4},
      {"transformation row 2", 4, ptx_matrix + 8}, {"transformation row 3", 4, ptx_matrix + 12},
  };
  for (const Item& item : items) {
    char* stop = nullptr;
    char* line = next_line(&stop);
    if (line == nullptr) {
      std::fprintf(stderr, "ERROR: reading line with %s\n", item.name);
      return false;
    }
    const char* p = line;
    for (int k = 0; k < item.count; k++) {
      bool ok;
      // Columns and rows go through scan_int() and saturate. The other values go through strtod,
      // each one continuing after the previous number on the same line.
      if (item.count == 1) {
        int32_t v = 0;
        ok = scan_int(p, &v);
        item.values[k] = v;
      } else {
        p = skip_c_space(p);
        char* after = nullptr;
        item.values[k] = std::strtod(p, &after);
        ok = after != p;
        p = after;
      }
      if (!ok) {
        std::fprintf(stderr, "ERROR: parsing %s\n", item.name);
        return false;
      }
    }
  }
  ptx_cols = static_cast<int32_t>(cols);
  ptx_rows = static_cast<int32_t>(rows);
  if (quiet) {
    std::fprintf(stderr, "PTX header states %d cols by %d rows aka %" PRId64 " points. ignoring ...\n", ptx_cols,
                 ptx_rows, static_cast<int64_t>(ptx_cols) * ptx_rows);
  }
  return true;
}

bool LASreaderTXT::store_attribute(int32_t index, double value, bool quiet) {
  const Attribute& a = attributes[index];
  // The value is pre-scaled and pre-offset, then turned into the stored number by removing the
  // offset and dividing by the scale: scale 0.01 turns 1.234 into 123.4, stored as U16 123.
  if (a.pre_scale != 1.0) value *= a.pre_scale;
  if (a.pre_offset != 0.0) value -= a.pre_offset;
  if (a.offset != 0.0) value -= a.offset;
  if (a.scale != 1.0) value /= a.scale;
  // attribute_values keeps the converted number, which update_attribute_range() uses for the
  // minimum and maximum.
  attribute_values[index] = value;
  uint8_t* bytes = point.extra_bytes + header.attribute_starts[index];
  struct Range {
    const char* name;
    int64_t min, max;
  };
  // Types 1 to 4 round and then clamp with a warning: an I8 value of 200 becomes 127.
  auto clamp_int = [&](const Range& r) {
    const int64_t v = round_to_int64(value);
    if (v < r.min || v > r.max) {
      if (!quiet) {
        const int64_t shown = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
        std::fprintf(stderr, "WARNING: attribute %d of type %s is %d. clamped to [%d %d] range.\n", index, r.name,
                     static_cast<int>(shown), static_cast<int>(r.min), static_cast<int>(r.max));
      }
      return v < r.min ? r.min : r.max;
    }
    return v;
  };
  switch (a.data_type) {
    case 1: {
      const uint8_t v = static_cast<uint8_t>(clamp_int({"U8", 0, 255}));
      std::memcpy(bytes, &v, 1);
      break;
    }
    case 2: {
      const int8_t v = static_cast<int8_t>(clamp_int({"I8", -128, 127}));
      std::memcpy(bytes, &v, 1);
      break;
    }
    case 3: {
      const uint16_t v = static_cast<uint16_t>(clamp_int({"U16", 0, 65535}));
      std::memcpy(bytes, &v, 2);
      break;
    }
    case 4: {
      const int16_t v = static_cast<int16_t>(clamp_int({"I16", -32768, 32767}));
      std::memcpy(bytes, &v, 2);
      break;
    }
    case 5: {
      // Not checked: the low 32 bits of value + 0.5 truncated.
      const uint32_t v = value < 0.0 ? 0u : static_cast<uint32_t>(static_cast<uint64_t>(round_to_int64(value)));
      std::memcpy(bytes, &v, 4);
      break;
    }
    case 6: {
      // Keeps only the low 32 bits, without clamping: 2^32 + 5 becomes 5.
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(round_to_int64(value))));
      std::memcpy(bytes, &v, 4);
      break;
    }
    case 7: {
      // Negative values become 0; others round into 64 bits.
      const uint64_t v = value < 0.0 ? 0u : static_cast<uint64_t>(round_to_int64(value));
      std::memcpy(bytes, &v, 8);
      break;
    }
    case 8: {
      const int64_t v = round_to_int64(value);
      std::memcpy(bytes, &v, 8);
      break;
    }
    case 9: {
      const float v = static_cast<float>(value);
      std::memcpy(bytes, &v, 4);
      break;
    }
    case 10:
      std::memcpy(bytes, &value, 8);
      break;
    default:
      if (!quiet) std::fprintf(stderr, "WARNING: attribute %d not (yet) implemented.\n", index);
      // Returning false makes parse_line() reject the whole line.
      return false;
  }
  return true;
}

// A line straight out of the read buffer, for parse strings of plain
// letters: takes only what the general loop below would store without a
// warning, the same way (decimals by the fast path of scan_double(), and of
// scan_float() for an intensity with digits after the point; an intensity
// or a classification of digits alone by their value). Every field must end
// at a separator or the line feed. Where the fields end; null leaves the
// line to next_line() and parse_line(), which then decide.
TXT_ALWAYS_INLINE const char* LASreaderTXT::parse_plain_line(const char* p) {
  // Any intensity mapping other than identity, a negative intensity, or a line ending in '\r'
  // (which is not a field end here) sends the line to parse_line().
  const bool scaled_intensity = translate_intensity != 0.0f || scale_intensity != 1.0f;
  // Classes may take 5 bits on legacy types and 8 bits on extended ones; a larger class takes the
  // slow path, where it is clamped with a warning.
  const uint32_t max_classification = point14 ? 255 : 31;
  for (const uint8_t kind : plain_fields) {
    while (is_separator(*p)) p++;
    switch (kind) {
      case plain_x:
      case plain_y:
      case plain_z:
        // The kind doubles as the index into coordinates[].
        p = plain_double(p, &coordinates[kind]);
        if (p == nullptr) return nullptr;
        break;
      case plain_gps_time:
        p = plain_double(p, &point.gps_time);
        if (p == nullptr) return nullptr;
        break;
      case plain_intensity: {
        PlainDecimal d;
        p = split_plain_field(p, &d);
        if (p == nullptr || scaled_intensity || d.negative) return nullptr;
        if (d.fraction_digits == 0) {
          // A whole number of at most 19 digits: as a float it is whole too,
          // and in range it is stored as it is.
          if (d.mantissa > 65535) return nullptr;
          point.intensity = static_cast<uint16_t>(d.mantissa);
        } else {
          // For example, "12.5" gives 12.5f, which rounds to 13. Anything above 65535.5 is
          // declined so that parse_line() can issue its warning.
          if (d.mantissa > (uint64_t{1} << 24) || d.fraction_digits > 10) return nullptr;
          const float v =
              static_cast<float>(static_cast<int32_t>(d.mantissa)) / exact_powers_float[d.fraction_digits];
          if (v > 65535.5f) return nullptr;
          point.intensity = low16(round_to_int64(v));
        }
        break;
      }
      case plain_classification: {
        uint32_t v = 0;
        unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        // The unsigned wrap lets one comparison reject any character that is not a digit.
        if (digit > 9) return nullptr;
        do {
          v = v * 10 + digit;
          // Stops as soon as the limit is passed, so long digit runs cannot overflow: "32" on a
          // legacy type fails at 32 > 31.
          if (v > max_classification) return nullptr;
          digit = static_cast<unsigned char>(*++p) - unsigned{'0'};
        } while (digit <= 9);
        if (!is_plain_field_end(*p)) return nullptr;
        if (point14) {
          point.set_classification(static_cast<uint8_t>(v));
        } else {
          point.classification = static_cast<uint8_t>(v);
        }
        break;
      }
      default:  // plain_skip
        // A skipped field must be non-empty, and its end must lie within the bytes read so far.
        if (is_plain_field_end(*p) || *p == '\0') return nullptr;
        while (!is_plain_field_end(*p) && *p != '\0') p++;
        if (*p == '\0') return nullptr;
        break;
    }
  }
  // Keeps the legacy copies of the extended fields in step.
  if (point14) point.update_legacy_from_extended();
  return p;
}

// The general path: for each field it skips separators (and quotes for hex fields), scans the
// value, then moves to the next separator. Out-of-range values warn unless quiet and are then
// clamped, masked or zeroed. false means the caller skips the line.
bool LASreaderTXT::parse_line(char* line, char* line_end, bool quiet) {
  (void)line_end;
  const char* p = line;
  for (const Field& f : fields) {
    const bool hex = f.letter == 'H' || f.letter == 'J';
    while (is_separator(*p) || (hex && *p == '"')) p++;
    // A line with fewer fields than the parse string has letters is rejected.
    if (*p == '\0') return false;
    switch (f.letter) {
      case 'x':
      case 'y':
      case 'z': {
        double v;
        // The fast path moves p to the end of the field; the slow path leaves it at the start, and
        // the loop after the switch finishes the scan.
        if (!scan_double(p, &v, &p) || !std::isfinite(v)) return false;
        coordinates[f.letter - 'x'] = v;
        break;
      }
      case 't': {
        double v;
        if (!scan_double(p, &v, &p) || !std::isfinite(v)) return false;
        point.gps_time = v;
        break;
      }
      case 'i': {
        float v;
        if (!scan_float(p, &v, &p) || !std::isfinite(v)) return false;
        // In PTS mode, -2048 becomes 0 after the translation.
        if (translate_intensity != 0.0f) v += translate_intensity;
        if (scale_intensity != 1.0f) v *= scale_intensity;
        if (!std::isfinite(v)) return false;
        if ((v < 0.0f || v > 65535.5f) && !quiet) {
          std::fprintf(stderr, "WARNING: intensity %g is out of range of unsigned short\n", v);
        }
        // Truncated after adding 0.5 and kept in 16 bits.
        point.intensity = v >= 0.0f ? low16(round_to_int64(v)) : 0;
        break;
      }
      case 'a': {
        float v;
        if (!scan_float(p, &v, &p) || !std::isfinite(v)) return false;
        if (translate_scan_angle != 0.0f) v += translate_scan_angle;
        if (scale_scan_angle != 1.0f) v *= scale_scan_angle;
        if (!std::isfinite(v)) return false;
        if ((v < -128.0f || v > 127.0f) && !quiet) {
          std::fprintf(stderr, "WARNING: scan angle %g is out of range of char\n", v);
        }
        if (point14) {
          // Extended scan angles are in units of 0.006 degrees, so 30 degrees becomes 5000.
          point.extended_scan_angle = static_cast<int16_t>(low16(round_to_int64(v / 0.006f)));
        } else {
          // The legacy rank keeps whole degrees in 8 bits: -3.4 becomes -3.
          point.scan_angle_rank = static_cast<int8_t>(static_cast<uint8_t>(round_to_int64(v) & 0xFF));
        }
        break;
      }
      case 'r':
      case 'n': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        const bool ret = f.letter == 'r';
        if (point14) {
          if (v > 15 && !quiet) {
            std::fprintf(stderr,
                         ret ? "WARNING: return number %d is out of range of four bits\n"
                             : "WARNING: number of returns of given pulse %d is out of range of four bits\n",
                         v);
          }
          if (ret) {
            // Masking keeps the low four bits, so a return number of 17 is stored as 1.
            point.extended_return_number = static_cast<uint8_t>(v & 15);
          } else {
            point.extended_number_of_returns = static_cast<uint8_t>(v & 15);
          }
        } else {
          if (v > 7 && !quiet) {
            std::fprintf(stderr,
                         ret ? "WARNING: return number %d is out of range of three bits\n"
                             : "WARNING: number of returns of given pulse %d is out of range of three bits\n",
                         v);
          }
          if (ret) {
            point.return_number = static_cast<uint8_t>(v & 7);
          } else {
            point.number_of_returns = static_cast<uint8_t>(v & 7);
          }
        }
        break;
      }
      case 'c': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        // A negative class becomes 0 with a warning, and then the per-type upper limit clamps.
        if (v < 0) {
          if (!quiet) std::fprintf(stderr, "WARNING: classification %d is negative. zeroing ...\n", v);
          v = 0;
        }
        if (point14) {
          if (v > 255) {
            if (!quiet) {
              std::fprintf(stderr, "WARNING: extended classification %d is larger than 255. clamping ...\n", v);
            }
            v = 255;
          }
          point.set_classification(static_cast<uint8_t>(v));
        } else {
          if (v > 31) {
            if (!quiet) std::fprintf(stderr, "WARNING: classification %d is larger than 31. clamping ...\n", v);
            v = 31;
          }
          point.classification = static_cast<uint8_t>(v);
        }
        break;
      }
      case 'u': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        if (v < 0 || v > 255) {
          if (!quiet) std::fprintf(stderr, "WARNING: user data %d is out of range of unsigned char\n", v);
          v = v < 0 ? 0 : 255;
        }
        point.user_data = static_cast<uint8_t>(v);
        break;
      }
      case 'p': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        if (v < 0 || v > 65535) {
          if (!quiet) std::fprintf(stderr, "WARNING: point source ID %d is out of range of unsigned short\n", v);
          v = v < 0 ? 0 : 65535;
        }
        point.point_source_ID = static_cast<uint16_t>(v);
        break;
      }
      case 'd':
      case 'e': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        if ((v < 0 || v > 1) && !quiet) {
          std::fprintf(stderr,
                       f.letter == 'd' ? "WARNING: direction of scan flag %d is out of range of boolean flag\n"
                                       : "WARNING: edge of flight line flag %d is out of range of boolean flag\n",
                       v);
        }
        if (f.letter == 'd') {
          point.scan_direction_flag = v != 0;
        } else {
          point.edge_of_flight_line = v != 0;
        }
        break;
      }
      case 'h':
      case 'k':
      case 'g':
      case 'o': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        // Any nonzero value sets the flag; negative values set it without a warning.
        if (v > 1 && !quiet) {
          if (f.letter == 'h') std::fprintf(stderr, "WARNING: withheld flag %d is out of range of single bit\n", v);
          if (f.letter == 'k') std::fprintf(stderr, "WARNING: keypoint flag %d is out of range of single bit\n", v);
          if (f.letter == 'o') std::fprintf(stderr, "WARNING: overlap flag %d is out of range of single bit\n", v);
        }
        if (f.letter == 'h') point.set_withheld_flag(v != 0);
        if (f.letter == 'k') point.set_keypoint_flag(v != 0);
        if (f.letter == 'g') point.set_synthetic_flag(v != 0);
        if (f.letter == 'o') point.set_extended_overlap_flag(v != 0);
        break;
      }
      case 'l': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        if (v >= 4 && !quiet) std::fprintf(stderr, "WARNING: scanner channel %d is out of range of two bits\n", v);
        // Only the low two bits are kept: 5 becomes 1.
        point.extended_scanner_channel = static_cast<uint8_t>(v & 3);
        break;
      }
      case 'E': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        if (v > 3 && !quiet) {
          std::fprintf(stderr, "WARNING: terrasolid echo encoding %d is out of range of 0 to 3\n", v);
        }
        // 0 means 1 return of 1, 1 means 1 of 2, 3 means 2 of 2, and 2 or any other value means 2
        // of 3; both the legacy and the extended fields are set.
        int ret = 2, num = 3;
        if (v == 0) {
          ret = 1;
          num = 1;
        } else if (v == 1) {
          ret = 1;
          num = 2;
        } else if (v == 3) {
          ret = 2;
          num = 2;
        }
        point.return_number = static_cast<uint8_t>(ret);
        point.number_of_returns = static_cast<uint8_t>(num);
        point.extended_return_number = static_cast<uint8_t>(ret);
        point.extended_number_of_returns = static_cast<uint8_t>(num);
        break;
      }
      case 'R':
      case 'G':
      case 'B':
      case 'I': {
        int32_t v;
        if (!scan_int(p, &v)) return false;
        const int channel = f.letter == 'R' ? 0 : f.letter == 'G' ? 1 : f.letter == 'B' ? 2 : 3;
        // Keeps the low 16 bits: 65536 becomes 0.
        point.rgb[channel] = static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu);
        break;
      }
      case 'H': {
        // Six hex digits, two per channel, stored as 8-bit values: "FF8000" gives 255, 128 and 0.
        for (int c = 0; c < 3; c++) {
          // Each channel needs two characters left in the line.
          if (std::strlen(p) < 2) return false;
          uint32_t v;
          if (!scan_hex(p, 2, &v)) return false;
          point.rgb[c] = static_cast<uint16_t>(v);
          p += 2;
        }
        break;
      }
      case 'J': {
        uint32_t v;
        if (!scan_hex(p, 0, &v)) return false;
        // A 24-bit hex value scaled to 0 to 255 and truncated: "FFFFFF" gives 255 and "800000"
        // gives 127.
        const double scaled = v / 16777215.0 * 255.0;
        point.intensity = static_cast<uint16_t>(scaled > 255.0 ? 255 : static_cast<int>(scaled));
        break;
      }
      case 's':
        break;
      case '0': {
        double v;
        if (!scan_double(p, &v, &p) || !std::isfinite(v)) return false;
        if (!store_attribute(f.attribute, v, quiet)) return false;
        break;
      }
      default:
        if (!quiet) std::fprintf(stderr, "ERROR: unknown symbol '%c' in parse string\n", f.letter);
        break;
    }
    while (*p != '\0' && !is_separator(*p)) p++;
  }
  // Keeps the legacy copies of the extended fields in step.
  if (point14) point.update_legacy_from_extended();
  return true;
}

bool LASreaderTXT::parse_next_line(bool quiet) {
  // The fast path works straight on the buffer. The zero that fill_buffer() writes after the data
  // stops it at the end of what has been read.
  if (!plain_fields.empty() && file != nullptr && begin < end) {
    // Whatever follows the last field up to the line feed is ignored, as
    // parse_line() does; a line whose end has not been read yet is left to
    // next_line().
    const char* fields_end = parse_plain_line(buffer.data() + begin);
    if (fields_end != nullptr) {
      const char* data_end = buffer.data() + end;
      // A line is taken only once its line feed is in the buffer; begin then moves past it, just
      // as next_line() would.
      const void* nl = *fields_end == '\n' ? fields_end : std::memchr(fields_end, '\n', data_end - fields_end);
      if (nl != nullptr) {
        begin = static_cast<size_t>(static_cast<const char*>(nl) - buffer.data()) + 1;
        line_number++;
        return true;
      }
    }
  }
  char* stop = nullptr;
  // Lines that fail to parse are warned about and skipped, so false comes only at the end of the
  // input.
  while (char* line = next_line(&stop)) {
    if (parse_line(line, stop, quiet)) return true;
    if (!quiet) {
      std::fprintf(stderr, "WARNING: cannot parse '%s' with '%s'. skipping ...\n", line, parse_string.c_str());
    }
  }
  return false;
}

bool LASreaderTXT::populate_pass(const char* name, uint32_t skip) {
  // Repeats the start of the second pass (skipped lines, then the PTS count or PTX header) so that
  // both passes parse the same lines.
  drop_lines(skip);
  if (pts) {
    int64_t count = 0;
    if (read_pts_count(&count)) {
      std::fprintf(stderr, "PTS header states %" PRId64 " points. ignoring ...\n", count);
    }
  } else if (ptx || ptx_keep_transform) {
    (void)read_ptx_header(true);
  }
  // Every line is parsed as the second pass will parse it, so that the
  // count and the box are those of the points delivered; value warnings
  // wait for the second pass.
  int64_t count = 0;
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
  bool high_return = false;
  // returns[] is indexed by the return number itself, so entry 0 collects points with return
  // number 0.
  std::fill(std::begin(returns), std::end(returns), 0);
  while (parse_next_line(true)) {
    for (int a = 0; a < 3; a++) {
      if (count == 0 || coordinates[a] < min[a]) min[a] = coordinates[a];
      if (count == 0 || coordinates[a] > max[a]) max[a] = coordinates[a];
    }
    const int r = point14 ? point.extended_return_number : point.return_number;
    returns[r]++;
    // A return number above 5 has no slot in the legacy histogram, so it forces LAS 1.4.
    if (r > 5) high_return = true;
    update_attribute_range(count == 0);
    count++;
  }
  if (count == 0) {
    std::fprintf(stderr, "ERROR: could not parse any lines with '%s'\n", parse_string.c_str());
    return false;
  }
  std::fprintf(stderr, "counted %" PRId64 " points in populate pass.\n", count);
  if (!point14 && count <= 0xFFFFFFFF && !high_return) {
    set_version_by_count(static_cast<uint64_t>(count));
    for (int r = 1; r <= 5; r++) header.number_of_points_by_return[r - 1] = static_cast<uint32_t>(returns[r]);
  } else {
    // A count just over 32 bits forces the 1.4 branch of set_version_by_count(); the true count is
    // set right after.
    set_version_by_count(UINT64_C(0x100000000));
    header.extended_number_of_point_records = static_cast<uint64_t>(count);
    for (int r = 1; r <= 15; r++) header.extended_number_of_points_by_return[r - 1] = returns[r];
  }
  npoints = count;
  header.min_x = min[0];
  header.min_y = min[1];
  header.min_z = min[2];
  header.max_x = max[0];
  header.max_y = max[1];
  header.max_z = max[2];
  // The quantizer is chosen from the full box, and the box is then snapped to its grid.
  set_quantizer(min[0], max[0], min[1], max[1], min[2], max[2]);
  snap_box();
  populated = true;
  // A pipe or standard input cannot be rewound, so the named file is opened again for the second
  // pass.
  if (piped || file == stdin) {
    close_file();
    bool is_piped = false;
    file = open_compressed(name, "r", &is_piped);
    piped = is_piped;
    if (file == nullptr) {
      std::fprintf(stderr, "ERROR: could not open '%s' for second pass\n", name);
      return false;
    }
    line_number = 0;
  } else if (!rewind_stream()) {
    std::fprintf(stderr, "ERROR: could not open '%s' for second pass\n", name);
    return false;
  }
  return true;
}

void LASreaderTXT::update_attribute_range(bool first) {
  for (size_t i = 0; i < attributes.size(); i++) {
    const double v = attribute_values[i];
    // first resets both limits to the current value.
    if (first || v < attribute_min[i]) attribute_min[i] = v;
    if (first || v > attribute_max[i]) attribute_max[i] = v;
  }
}

void LASreaderTXT::add_pts_ptx_records() {
  // The PTS record has 32 bytes with ID 2000. The PTX record has 272 bytes with ID 2001: the
  // common part, then columns and rows as int64 at 32 and 40, the scanner position at 48, the
  // rotation at 72 and the 4 by 4 matrix at 144, all as doubles.
  if (pts) {
    uint8_t* data = static_cast<uint8_t*>(std::calloc(32, 1));
    if (data == nullptr) return;
    put_common_payload(data, translate_intensity, scale_intensity, parse_string);
    if (!header.add_vlr("Quillbox", 2000, 32, data)) {
      std::fprintf(stderr, "WARNING: cannot add the PTS record\n");
    }
  } else if (ptx) {
    uint8_t* data = static_cast<uint8_t*>(std::calloc(272, 1));
    if (data == nullptr) return;
    put_common_payload(data, translate_intensity, scale_intensity, parse_string);
    const int64_t cols = ptx_cols;
    const int64_t rows = ptx_rows;
    std::memcpy(data + 32, &cols, 8);
    std::memcpy(data + 40, &rows, 8);
    std::memcpy(data + 48, ptx_scan_pos, 24);
    std::memcpy(data + 72, ptx_rotation, 72);
    std::memcpy(data + 144, ptx_matrix, 128);
    if (!header.add_vlr("Quillbox", 2001, 272, data)) {
      std::fprintf(stderr, "WARNING: cannot add the PTX record\n");
    }
  }
}

bool LASreaderTXT::open_stream(FILE* f, bool is_piped, const char* name, uint8_t point_type, const char* parse,
                               uint32_t skip, bool populate) {
  // The order of the steps below matters. Attributes must be in the header before the point type
  // is chosen, because the record length includes their bytes, and before point.init(). The
  // populate pass comes before the second pass reads its header lines. The first line is parsed
  // last, so the box and the attribute ranges can start from it.
  close_file();
  file = f;
  piped = is_piped;
  file_name = name != nullptr ? name : "";
  // The buffer keeps its size from an earlier file; fill_buffer() grows it.
  begin = end = 0;
  at_eof = false;
  line_number = 0;
  parse_string.clear();
  header.clean();
  point.clean();
  populated = false;
  have_header_count = false;
  have_ptx_transform = false;
  npoints = 0;
  p_count = 0;
  incomplete_inputs.clear();
  std::fill(std::begin(returns), std::end(returns), 0);

  auto fail = [&]() {
    close_file();
    return false;
  };

  for (const Attribute& a : attributes) {
    LASattribute descriptor(static_cast<uint8_t>(a.data_type), a.name.c_str(), a.description.c_str());
    if (a.scale != 1.0) descriptor.set_scale(a.scale);
    if (a.offset != 0.0) descriptor.set_offset(a.offset);
    // A no_data of exactly 2e307 leaves no-data unset in the descriptor.
    if (a.no_data != 2e307) descriptor.set_no_data(a.no_data);
    if (header.add_attribute(descriptor) < 0) {
      std::fprintf(stderr, "ERROR: initializing attribute %s\n", a.name.c_str());
      return fail();
    }
  }
  attribute_values.assign(attributes.size(), 0.0);
  attribute_min.assign(attributes.size(), 0.0);
  attribute_max.assign(attributes.size(), 0.0);

  // Without a parse string, lines are read as x, y and z.
  const char* used = parse != nullptr ? parse : "xyz";
  if (!compile_parse_string(used)) return fail();
  parse_string = used;

  std::snprintf(header.system_identifier, sizeof(header.system_identifier), "%s", suite_system_identifier);
  std::snprintf(header.generating_software, sizeof(header.generating_software), "via LASreaderTXT (%d)",
                build_number);
  if (!file_date(name, &header.file_creation_day, &header.file_creation_year)) {
    header.file_creation_day = 1;
    header.file_creation_year = 2019;
  }
  if (!choose_point_type(point_type, used)) return fail();
  if (!point.init(&header, header.point_data_format, header.point_data_record_length, &header)) return fail();
  skip_lines = skip;

  // The populate pass needs a name so it can reopen the input afterwards.
  if (populate && name != nullptr && !populate_pass(name, skip)) return fail();

  drop_lines(skip);
  if (pts) {
    if (!read_pts_count(&pts_count)) return fail();
    // Without a populate pass, the count stated in the file is taken as the header count;
    // read_point_default() warns if the lines disagree with it.
    if (!populated) {
      set_version_by_count(pts_count < 0 ? 0 : static_cast<uint64_t>(pts_count));
      npoints = pts_count;
      have_header_count = true;
    }
  } else if (ptx || ptx_keep_transform) {
    if (!read_ptx_header(false)) return fail();
    if (!populated) {
      // Columns times rows are multiplied in 64 bits, so large scans do not overflow.
      const int64_t count = static_cast<int64_t>(ptx_cols) * ptx_rows;
      set_version_by_count(count < 0 ? 0 : static_cast<uint64_t>(count));
      npoints = count;
      have_header_count = true;
    }
    if (ptx_keep_transform) {
      // Column-major upper 3x3 then the translation row.
      const double* m = ptx_matrix;
      // The translation comes from m[12], m[13] and m[14].
      const double values[12] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10], m[12], m[13], m[14]};
      std::copy(values, values + 12, ptx_transform);
      have_ptx_transform = true;
    }
  } else if (!populated) {
    // The count is unknown for now; read_point_default() sets it when the input ends.
    set_version_by_count(0);
  }
  add_pts_ptx_records();

  // The first point is parsed now and left pending: without a populate pass, the header box and
  // the quantizer start from it.
  if (!parse_next_line(false)) {
    std::fprintf(stderr, "ERROR: could not parse any lines with '%s'\n", parse_string.c_str());
    return fail();
  }
  if (populated) {
    for (size_t i = 0; i < attributes.size(); i++) {
      header.attributes[i].set_min(attribute_min[i]);
      header.attributes[i].set_max(attribute_max[i]);
    }
  } else {
    header.min_x = header.max_x = coordinates[0];
    header.min_y = header.max_y = coordinates[1];
    header.min_z = header.max_z = coordinates[2];
    update_attribute_range(true);
    for (size_t i = 0; i < attributes.size(); i++) {
      header.attributes[i].set_min(attribute_min[i]);
      header.attributes[i].set_max(attribute_max[i]);
    }
    // Without a populate pass, the offset is centred near the first point and the scale is fixed
    // now; the box grows later, but the scale and offset no longer change.
    set_quantizer(coordinates[0], coordinates[0], coordinates[1], coordinates[1], coordinates[2], coordinates[2]);
  }
  if (header.number_attributes > 0 && !header.update_extra_bytes_vlr()) return fail();
  // Tells read_point_default() to deliver the line already parsed before reading another.
  pending = true;
  return true;
}

TXT_ALWAYS_INLINE void LASreaderTXT::count_and_widen() {
  const int r = point14 ? point.extended_return_number : point.return_number;
  // The histogram goes to the extended or the legacy fields according to the header version;
  // return numbers outside 1 to 15 (or 1 to 5) are not counted.
  if (header.version_minor >= 4) {
    if (r >= 1 && r <= 15) header.extended_number_of_points_by_return[r - 1]++;
  } else if (r >= 1 && r <= 5) {
    header.number_of_points_by_return[r - 1]++;
  }
  if (coordinates[0] < header.min_x) header.min_x = coordinates[0];
  if (coordinates[0] > header.max_x) header.max_x = coordinates[0];
  if (coordinates[1] < header.min_y) header.min_y = coordinates[1];
  if (coordinates[1] > header.max_y) header.max_y = coordinates[1];
  if (coordinates[2] < header.min_z) header.min_z = coordinates[2];
  if (coordinates[2] > header.max_z) header.max_z = coordinates[2];
  if (!attributes.empty()) update_attribute_range(false);
}

bool LASreaderTXT::read_point_default() {
  while (true) {
    if (!pending && !parse_next_line(false)) {
      if (file == nullptr) return false;
      // The count the header states, from the populate pass or the PTS/PTX header.
      const int64_t announced = static_cast<int64_t>(header.get_number_of_point_records());
      if ((populated || have_header_count) && p_count != announced) {
        std::fprintf(stderr, "WARNING: end-of-file after %" PRId64 " of %" PRId64 " points\n", p_count, announced);
      }
      // Without a populate pass, the header is finished here: the count (moving to LAS 1.4 if it
      // exceeds 32 bits), the snapped box and the attribute ranges.
      if (!populated) {
        if (header.version_minor >= 4 || p_count > static_cast<int64_t>(0xFFFFFFFFu)) {
          if (header.version_minor < 4) set_version_by_count(static_cast<uint64_t>(p_count));
          header.number_of_point_records = 0;
          header.extended_number_of_point_records = static_cast<uint64_t>(p_count);
        } else {
          header.number_of_point_records = static_cast<uint32_t>(p_count);
        }
        npoints = p_count;
        snap_box();
        for (size_t i = 0; i < attributes.size(); i++) {
          header.attributes[i].set_min(attribute_min[i]);
          header.attributes[i].set_max(attribute_max[i]);
        }
        if (header.number_attributes > 0) (void)header.update_extra_bytes_vlr();
        populated = true;  // the header now describes every point
      }
      // A decompressor that failed gave what it could and then an end: the
      // points after that are missing, which must not pass for the end.
      const bool was_piped = piped;
      // A failed close on a piped stream means the decompressor failed. The input is then recorded
      // as incomplete, expecting at least one point more than was delivered.
      if (!close_file() && was_piped) {
        std::fprintf(stderr, "ERROR: decompressing '%s' failed after %" PRId64 " points\n", file_name.c_str(),
                     p_count);
        incomplete_inputs.push_back({file_name, p_count, std::max(npoints, p_count + 1)});
      }
      return false;
    }
    pending = false;
    // Quantizes in 64 bits so that values beyond int32 can be detected; such points are skipped
    // with a warning and are counted nowhere.
    const int64_t X = header.get_X64(coordinates[0]);
    const int64_t Y = header.get_Y64(coordinates[1]);
    const int64_t Z = header.get_Z64(coordinates[2]);
    if (!LASquantizer::fits_int32(X) || !LASquantizer::fits_int32(Y) || !LASquantizer::fits_int32(Z)) {
      std::fprintf(stderr,
                   "WARNING: coordinates %g %g %g of line %" PRId64 " do not fit into 32 bits with scale factors "
                   "%g %g %g and offsets %g %g %g. skipping ...\n",
                   coordinates[0], coordinates[1], coordinates[2], line_number, header.x_scale_factor,
                   header.y_scale_factor, header.z_scale_factor, header.x_offset, header.y_offset, header.z_offset);
      continue;
    }
    point.X = static_cast<int32_t>(X);
    point.Y = static_cast<int32_t>(Y);
    point.Z = static_cast<int32_t>(Z);
    // With a populate pass the header is already exact, so only the single-pass mode widens it
    // here.
    if (!populated) count_and_widen();
    p_count++;
    return true;
  }
}

bool LASreaderTXT::seek(int64_t index) {
  if (index < 0) return false;
  if (index == p_count) return true;
  // Moving forward just reads on: from p_count 10 to index 40 reads 30 points.
  if (index > p_count) {
    while (p_count < index) {
      if (!read_point_default()) return false;
    }
    return true;
  }
  // Moving back restarts from the beginning, which needs a seekable stream: from p_count 100 to
  // index 40 rewinds, repeats the header lines, parses the first point as pending and reads
  // forward to 40.
  if (!rewind_stream()) return false;
  drop_lines(skip_lines);
  if (pts) {
    int64_t ignored = 0;
    if (!read_pts_count(&ignored)) return false;
  } else if (ptx || ptx_keep_transform) {
    if (!read_ptx_header(false)) return false;
  }
  // Quiet, because these lines have already been warned about once.
  if (!parse_next_line(true)) {
    std::fprintf(stderr, "ERROR: could not parse any lines with '%s'\n", parse_string.c_str());
    close_file();
    return false;
  }
  pending = true;
  p_count = 0;
  while (p_count < index) {
    if (!read_point_default()) return false;
  }
  return true;
}

void LASreaderTXT::close(bool close_stream) {
  (void)close_stream;
  close_file();
  // Clears pending so a later read cannot deliver the stale parsed point.
  pending = false;
}

LASreaderTXTrescale::LASreaderTXTrescale(double x_scale_factor, double y_scale_factor, double z_scale_factor) {
  const double scale[3] = {x_scale_factor, y_scale_factor, z_scale_factor};
  // Only records the request; set_quantizer() applies it at open.
  set_scale_factor(scale);
}

LASreaderTXTreoffset::LASreaderTXTreoffset(double x_offset, double y_offset, double z_offset) {
  const double offset[3] = {x_offset, y_offset, z_offset};
  // Only records the request; set_quantizer() applies it at open.
  set_offset(offset);
}

LASreaderTXTrescalereoffset::LASreaderTXTrescalereoffset(double x_scale_factor, double y_scale_factor,
                                                         double z_scale_factor, double x_offset, double y_offset,
                                                         double z_offset) {
  const double scale[3] = {x_scale_factor, y_scale_factor, z_scale_factor};
  const double offset[3] = {x_offset, y_offset, z_offset};
  // Records both requests for set_quantizer() at open.
  set_scale_factor(scale);
  set_offset(offset);
}
