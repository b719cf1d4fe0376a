/*
 * Locates and reads the comma-separated EPSG tables. open_epsg_table finds a table beside the
 * executable or in an installed share folder. find_csv_line scans an open file for the first line
 * whose first field is a given code, split_csv_fields cuts that line into fields, and the field
 * scanners read them by 1-based position. The two converters turn a registry value into degrees or
 * meters according to its unit code, and report an unknown unit by returning false with a result
 * of 0.0.
 */
#include "geo/epsgtables.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "las/numberscan.h"

// Returns the folder with a trailing slash. A name containing a slash is resolved with realpath,
// falling back to the name itself when that fails; a bare name uses /proc/self/exe, whose link
// text readlink does not NUL-terminate, hence the assign with the length. An empty path gives
// "./".
std::string executable_folder(const std::string& program_name) {
  std::string path;
  if (program_name.find('/') != std::string::npos) {
    char* real = realpath(program_name.c_str(), nullptr);
    path = real != nullptr ? real : program_name;
    std::free(real);
  } else {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length > 0) path.assign(buffer, static_cast<size_t>(length));
  }
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

FILE* open_epsg_table(const std::string& program_name, const char* file_name, std::string* expected_path) {
  const std::string folder = executable_folder(program_name);
  const std::string beside = folder + "serf/geo/" + file_name;
  // The first location is reported even when the fallback then opens, so a caller can name it in
  // its error message.
  if (expected_path != nullptr) *expected_path = beside;
  FILE* file = std::fopen(beside.c_str(), "r");
  if (file != nullptr) return file;
  const std::string installed = folder + "../share/tiecheck/serf/geo/" + file_name;
  return std::fopen(installed.c_str(), "r");
}

// Inside quotes, a doubled quote gives one quote; any other quote only toggles quoting, so a"b,c"d
// gives the single field ab,cd. An empty line gives one empty field.
std::vector<std::string> split_csv_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  if (end > 0 && line[end - 1] == '\r') --end;
  for (size_t i = 0; i < end; i++) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < end && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

namespace {

// Whether the line starts with the decimal number code followed by a comma.
bool starts_with_code(const std::string& line, int32_t code) {
  char digits[16];
  // The trailing comma keeps code 123 from matching a line that starts with 1234.
  const int length = std::snprintf(digits, sizeof(digits), "%d,", code);
  return line.compare(0, static_cast<size_t>(length), digits) == 0;
}

}  // namespace

// Scans from the file's current position and stops at the first match, so a second call on the
// same file continues after it. Line endings are stripped from the stored line.
bool find_csv_line(FILE* file, int32_t code, std::string* line) {
  // getline reads lines of any length, NUL bytes included.
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  bool found = false;
  while (!found && (length = getline(&buffer, &capacity, file)) > 0) {
    std::string current(buffer, static_cast<size_t>(length));
    if (!starts_with_code(current, code)) continue;
    while (!current.empty() && (current.back() == '\n' || current.back() == '\r')) current.pop_back();
    *line = current;
    found = true;
  }
  std::free(buffer);
  return found;
}

bool csv_int_field(const std::vector<std::string>& fields, size_t position, int32_t* value) {
  if (position < 1 || position > fields.size()) return false;
  const char* text = fields[position - 1].c_str();
  const bool negative = text[0] == '-';
  uint32_t magnitude = 0;
  if (!scan_whole_uint32(text + (negative ? 1 : 0), &magnitude)) return false;
  // The bound lets -2147483648 through, and the 64-bit negation turns it into INT32_MIN without
  // overflow.
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return true;
}

bool csv_double_field(const std::vector<std::string>& fields, size_t position, double* value) {
  if (position < 1 || position > fields.size()) return false;
  return scan_whole_double(fields[position - 1].c_str(), value);
}

bool epsg_angle_to_degrees(double value, int32_t unit, double* degrees) {
  switch (unit) {
    case 9102:
      *degrees = value;
      return true;
    case 9105:
      *degrees = value * 0.9;
      return true;
    case 9110: {
      // DDD.MMSSsss: the minutes field holds the minutes and, after them,
      // the seconds. It is rounded to the registry's finest stored digit
      // (1e-8 of the field, ten decimals of the value), which undoes the
      // binary error of the decimal value (36.3 gives 29.99999... minutes)
      // and keeps the seconds' decimals the registry gives.
      const double magnitude = std::fabs(value);
      const double whole = std::floor(magnitude);
      // Example: 12.453 gives whole 12 and field 45.3, so 45 minutes and 30 seconds, which is
      // 12.758333 degrees; the sign is put back afterwards.
      const double minute_field = std::round((magnitude - whole) * 100.0 * 1e8) / 1e8;
      const double minutes = std::floor(minute_field);
      const double seconds = (minute_field - minutes) * 100.0;
      const double result = whole + minutes / 60.0 + seconds / 3600.0;
      *degrees = value < 0 ? -result : result;
      return true;
    }
    default:
      *degrees = 0.0;
      return false;
  }
}

bool epsg_length_to_meters(double value, int32_t unit, double* meters) {
  switch (unit) {
    case 9001:
      *meters = value;
      return true;
    case 9002:
      *meters = value * 0.3048;
      return true;
    case 9003:
      *meters = value * 0.3048006096012;
      return true;
    default:
      *meters = 0.0;
      return false;
  }
}
