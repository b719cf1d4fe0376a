/*
 * Implements the two reading rules on top of strtod, strtof, strtoll and strtoull. A prefix form
 * accepts when the conversion consumed at least one character. A whole form accepts only when the
 * conversion stopped at the terminating nul. The range-checked integer forms clear errno before
 * converting and fail on ERANGE or on a value outside 32 bits. Every scan_* form writes *value
 * only on success.
 */
#include "las/numberscan.h"

#include <cerrno>
#include <cstdlib>

namespace {

// These are the characters isspace accepts in the C locale (space and codes 9 to 13), so this skip
// matches what strtoull itself would skip.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The wrappers give strtod and strtof one signature, so a single template serves double and float.
double to_double(const char* text, char** end) { return std::strtod(text, end); }
float to_float(const char* text, char** end) { return std::strtof(text, end); }

template <typename T>
bool scan_prefix_real(const char* text, T* value, T (*convert)(const char*, char**)) {
  char* end;
  const T v = convert(text, &end);
  // The end pointer stays at text when nothing converts, as with "abc" or "".
  if (end == text) return false;
  *value = v;
  return true;
}

template <typename T>
bool scan_whole_real(const char* text, T* value, T (*convert)(const char*, char**)) {
  // strtod on "" leaves end at the nul, which the test below would accept, so the empty text is
  // refused here first.
  if (text[0] == '\0') return false;
  char* end;
  const T v = convert(text, &end);
  // "1.5 " stops at the blank and is refused.
  if (*end != '\0') return false;
  *value = v;
  return true;
}

}  // namespace

bool scan_prefix_double(const char* text, double* value) { return scan_prefix_real(text, value, to_double); }

bool scan_prefix_float(const char* text, float* value) { return scan_prefix_real(text, value, to_float); }

bool scan_prefix_int32(const char* text, int32_t* value) {
  char* end;
  // strtoll sets errno only on overflow, so a stale ERANGE left over from an earlier call would
  // otherwise look like a failure.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // "3000000000" fits in long long but exceeds INT32_MAX, so it is refused.
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool scan_prefix_uint32(const char* text, uint32_t* value) {
  // strtoull would negate "-5" into a huge number instead of failing.
  const char* p = text;
  while (is_space(*p)) p++;
  // The minus sign is checked after the blanks are skipped, so "  -5" is refused while "+5" still
  // converts.
  if (*p == '-') return false;
  char* end;
  errno = 0;
  const unsigned long long v = std::strtoull(p, &end, 10);
  if (end == p || errno == ERANGE || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

double prefix_double_or_zero(const char* text) { return std::strtod(text, nullptr); }

int32_t prefix_int32_wrapped(const char* text) {
  // Cutting to 32 bits is defined for the unsigned type; the step back to
  // signed is two's complement on every compiler we build with (and in C++20).
  return static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(text, nullptr, 10)));
}

// strtoll saturates at the long long limits, which also lie outside 32 bits and are clamped the
// same way.
int32_t prefix_int32_clamped(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool scan_whole_double(const char* text, double* value) { return scan_whole_real(text, value, to_double); }

bool scan_whole_float(const char* text, float* value) { return scan_whole_real(text, value, to_float); }

bool scan_whole_uint32(const char* text, uint32_t* value) {
  // Requiring a digit first refuses blanks, either sign and the empty text before any conversion
  // happens.
  if (text[0] < '0' || text[0] > '9') return false;
  char* end;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // ERANGE covers numbers beyond 64 bits, and the bound covers those between 32 and 64 bits.
  if (*end != '\0' || errno == ERANGE || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}
