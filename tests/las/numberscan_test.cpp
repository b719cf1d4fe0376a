/*
 * Tests the text-to-number scanners against the C library. A prefix scan accepts a number at the
 * start and ignores what follows. A whole scan also refuses anything after it. A refused scan
 * returns false and leaves the output unchanged. The "or zero", wrapped and clamped forms always
 * yield a value, and are checked to equal atof and atoi on every case.
 */
#include "las/numberscan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Shared expectations: overflow reads as infinity, "nan" as NaN, and refused means the scan must
// fail.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::nullopt_t refused = std::nullopt;

// NaN never equals itself, so an expected NaN is checked with isnan instead of EXPECT_EQ.
template <typename T>
void expect_same(T value, T expected) {
  if (std::isnan(static_cast<double>(expected))) {
    EXPECT_TRUE(std::isnan(static_cast<double>(value))) << value;
  } else {
    EXPECT_EQ(value, expected);
  }
}

// Runs a scan from `before` and checks its result against the expected
// reading (nullopt: refused, and the value left as it was).
template <typename T, typename Scan>
void expect_scan(const char* rule, Scan scan, const char* text, T before, const std::optional<T>& expected) {
  // The rule name labels failures, because each text is scanned by several functions in one loop.
  SCOPED_TRACE(rule);
  // Starting from a sentinel such as -7 makes any write on a refused scan visible.
  T value = before;
  const bool ok = scan(text, &value);
  if (!expected) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, before);
    return;
  }
  EXPECT_TRUE(ok);
  expect_same(value, *expected);
}

// Expected readings of one text: by a prefix scan, by a whole scan, and by the form that yields 0
// on refusal.
struct DoubleCase {
  const char* name;
  const char* text;
  std::optional<double> prefix;
  std::optional<double> whole;
  double or_zero;
};

// Notable rules: "0x" alone reads the 0 and stops at x, so only the whole scan refuses it. A
// trailing blank is refused by the whole scan. A decimal comma stops at the comma and reads 2.
// Overflow gives infinity, not a refusal.
const DoubleCase double_cases[] = {
    {"empty", "", refused, refused, 0.0},
    {"blanks only", " \t", refused, refused, 0.0},
    {"plain", "2.5", 2.5, 2.5, 2.5},
    {"leading blanks", " \t2.5", 2.5, 2.5, 2.5},
    {"trailing blank", "2.5 ", 2.5, refused, 2.5},
    {"minus sign", "-2.5", -2.5, -2.5, -2.5},
    {"plus sign", "+2.5", 2.5, 2.5, 2.5},
    {"sign alone", "-", refused, refused, 0.0},
    {"exponent", "-1.5e3", -1500.0, -1500.0, -1500.0},
    {"hexadecimal", "0x10", 16.0, 16.0, 16.0},
    {"hex prefix alone", "0x", 0.0, refused, 0.0},
    {"trailing garbage", "12abc", 12.0, refused, 12.0},
    {"decimal comma", "2,5", 2.0, refused, 2.0},
    {"no number", "abc", refused, refused, 0.0},
    {"overflow", "1e999", inf, inf, inf},
    {"negative overflow", "-1e999", -inf, -inf, -inf},
    {"not a number", "nan", nan, nan, nan},
};

// The or_zero column doubles as atof's result, so the refusal cases read as 0.0.
TEST(NumberScan, Doubles) {
  for (const DoubleCase& c : double_cases) {
    SCOPED_TRACE(c.name);
    expect_scan("prefix", scan_prefix_double, c.text, -7.0, c.prefix);
    expect_scan("whole", scan_whole_double, c.text, -7.0, c.whole);
    expect_same(prefix_double_or_zero(c.text), c.or_zero);
    // The call it stands for.
    expect_same(std::atof(c.text), c.or_zero);
  }
}

// Floats follow the same rules; only their range differs from doubles.
struct FloatCase {
  // Only prefix and whole readings are checked for floats.
  const char* name;
  const char* text;
  std::optional<float> prefix;
  std::optional<float> whole;
};

// A value beyond float range but within double range reads as float infinity, not a refusal. A
// value below the smallest float reads as 0.
const FloatCase float_cases[] = {
    {"empty", "", refused, refused},
    {"plain", "0.25", 0.25f, 0.25f},
    {"leading blank and sign", " -0.25", -0.25f, -0.25f},
    {"trailing garbage", "0.25m", 0.25f, refused},
    {"beyond float, within double", "1e39", std::numeric_limits<float>::infinity(),
     std::numeric_limits<float>::infinity()},
    {"below the smallest float", "1e-50", 0.0f, 0.0f},
    {"no number", "x", refused, refused},
};

// The -7.0f sentinel lets a refused float scan prove it left the value unchanged.
TEST(NumberScan, Floats) {
  for (const FloatCase& c : float_cases) {
    SCOPED_TRACE(c.name);
    expect_scan("prefix", scan_prefix_float, c.text, -7.0f, c.prefix);
    expect_scan("whole", scan_whole_float, c.text, -7.0f, c.whole);
  }
}

// Expected readings of one text as signed and unsigned 32-bit prefixes and an unsigned whole scan,
// and the two always-valued forms. Wrapped keeps the low 32 bits; clamped saturates at the int32
// bounds.
struct IntegerCase {
  const char* name;
  const char* text;
  std::optional<int32_t> prefix_int32;
  std::optional<uint32_t> prefix_uint32;
  std::optional<uint32_t> whole_uint32;
  int32_t wrapped;
  int32_t clamped;
};

// Leading zeros stay decimal, and "0x1F" reads only the 0. The whole unsigned scan refuses blanks
// and a plus sign. Any minus, even "-0", is refused unsigned. Wrapping: 4294967295 becomes -1 and
// 4294967297 becomes 1. Beyond 64 bits the value first saturates at the int64 bound, whose low 32
// bits give -1, or 0 when negative.
const IntegerCase integer_cases[] = {
    {"empty", "", refused, refused, refused, 0, 0},
    {"blanks only", "  ", refused, refused, refused, 0, 0},
    {"plain", "42", 42, 42u, 42u, 42, 42},
    {"leading zero is not octal", "010", 10, 10u, 10u, 10, 10},
    {"leading blanks", " \t42", 42, 42u, refused, 42, 42},
    {"trailing blank", "42 ", 42, 42u, refused, 42, 42},
    {"plus sign", "+42", 42, 42u, refused, 42, 42},
    {"minus sign", "-42", -42, refused, refused, -42, -42},
    {"minus zero", "-0", 0, refused, refused, 0, 0},
    {"blank then minus", " -42", -42, refused, refused, -42, -42},
    {"hex-like", "0x1F", 0, 0u, refused, 0, 0},
    {"trailing garbage", "12abc", 12, 12u, refused, 12, 12},
    {"fraction", "2.5", 2, 2u, refused, 2, 2},
    {"no number", "abc", refused, refused, refused, 0, 0},
    {"largest int32", "2147483647", INT32_MAX, 2147483647u, 2147483647u, INT32_MAX, INT32_MAX},
    {"above int32", "2147483648", refused, 2147483648u, 2147483648u, INT32_MIN, INT32_MAX},
    {"smallest int32", "-2147483648", INT32_MIN, refused, refused, INT32_MIN, INT32_MIN},
    {"below int32", "-2147483649", refused, refused, refused, INT32_MAX, INT32_MIN},
    {"largest uint32", "4294967295", refused, UINT32_MAX, UINT32_MAX, -1, INT32_MAX},
    {"above uint32", "4294967297", refused, refused, refused, 1, INT32_MAX},
    {"beyond 64 bits", "99999999999999999999", refused, refused, refused, -1, INT32_MAX},
    {"beyond 64 bits, negative", "-99999999999999999999", refused, refused, refused, 0, INT32_MIN},
};

// Unsigned scans start from 7u, because -7 is not representable in uint32.
TEST(NumberScan, Integers) {
  for (const IntegerCase& c : integer_cases) {
    SCOPED_TRACE(c.name);
    expect_scan("prefix int32", scan_prefix_int32, c.text, -7, c.prefix_int32);
    expect_scan("prefix uint32", scan_prefix_uint32, c.text, 7u, c.prefix_uint32);
    expect_scan("whole uint32", scan_whole_uint32, c.text, 7u, c.whole_uint32);
    EXPECT_EQ(prefix_int32_wrapped(c.text), c.wrapped);
    EXPECT_EQ(prefix_int32_clamped(c.text), c.clamped);
    // The wrapped form is what atoi gives here, beyond 32 bits included.
    EXPECT_EQ(std::atoi(c.text), c.wrapped);
  }
}

}  // namespace
