/*
 * Tests how LASquantizer turns real coordinates into integers and back. The integer is the
 * distance from the offset divided by the scale, with exact halves rounded away from the offset.
 * Each axis keeps its own scale and offset, and the default is 0.01 at zero. An integer converted
 * to real and back returns unchanged. Values whose rounded quotient leaves the int32 range are
 * reported as not fitting, and get_X clamps them to the int32 bounds instead of wrapping.
 */
#include "las/lasquantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// One quantization input and its integer, shared by both static quantizers.
struct QuantizeCase {
  const char* name;
  double value;
  double scale;
  double offset;
  int64_t expected;
};

// Scales and offsets are powers of two where the quotient must land exactly
// on a half, so that the rounding rule (not floating-point noise) decides.
const QuantizeCase quantize_cases[] = {
    {"half above zero offset rounds up", 0.005, 0.01, 0.0, 1},
    {"half below zero offset rounds down", -0.005, 0.01, 0.0, -1},
    {"exactly the offset", 10.0, 0.5, 10.0, 0},
    {"half above offset", 10.25, 0.5, 10.0, 1},
    {"half below offset", 9.75, 0.5, 10.0, -1},
    {"one and a half above offset", 10.75, 0.5, 10.0, 2},
    {"one and a half below offset", 9.25, 0.5, 10.0, -2},
    {"below half above offset", 10.2, 0.5, 10.0, 0},
    {"below half below offset", 9.8, 0.5, 10.0, 0},
    {"negative offset, value above it", -99.75, 0.5, -100.0, 1},
    {"negative offset, value below it", -100.25, 0.5, -100.0, -1},
    // With a negative scale the quotient's sign and the side of the offset
    // disagree; the side of the offset decides.
    {"negative scale, value above offset", 0.25, -0.5, 0.0, 0},
    {"negative scale, value below offset", -0.25, -0.5, 0.0, 0},
    {"negative scale, far above offset", 0.75, -0.5, 0.0, -1},
    {"typical survey coordinate", 501234.565, 0.001, 500000.0, 1234565},
};

// Both the 64-bit and the plain quantizer must give the same integer. For example, 10.75 with
// scale 0.5 and offset 10 gives 1.5, which becomes 2. With scale -0.5, 0.75 gives -1.5; the value
// lies above the offset, so it rounds up to -1.
TEST(LASquantizer, QuantizeRoundsHalfAwayFromOffset) {
  for (const QuantizeCase& c : quantize_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LASquantizer::quantize64(c.value, c.scale, c.offset), c.expected);
    EXPECT_EQ(LASquantizer::quantize(c.value, c.scale, c.offset), c.expected);
  }
}

// Worked quotients: X (100.75-100)/0.5 = 1.5 becomes 2, Y (-199.375+200)/0.25 = 2.5 becomes 3, and
// Z -0.0625/0.125 = -0.5 becomes -1. Backwards, get_x(-3) = 100 + -3×0.5 = 98.5. The INT32_MIN
// case checks that the integer-to-real step does not overflow.
TEST(LASquantizer, AxesUseTheirOwnScaleAndOffset) {
  LASquantizer q;
  q.x_scale_factor = 0.5;
  q.y_scale_factor = 0.25;
  q.z_scale_factor = 0.125;
  q.x_offset = 100.0;
  q.y_offset = -200.0;
  q.z_offset = 0.0;
  EXPECT_EQ(q.get_X(100.75), 2);
  EXPECT_EQ(q.get_Y(-199.375), 3);
  EXPECT_EQ(q.get_Z(-0.0625), -1);
  EXPECT_EQ(q.get_X64(99.25), -2);
  EXPECT_EQ(q.get_Y64(-200.125), -1);
  EXPECT_EQ(q.get_Z64(0.0625), 1);
  EXPECT_DOUBLE_EQ(q.get_x(-3), 98.5);
  EXPECT_DOUBLE_EQ(q.get_y(8), -198.0);
  EXPECT_DOUBLE_EQ(q.get_z(INT32_MIN), INT32_MIN * 0.125);
}

// Compared with EXPECT_EQ, not a tolerance, so the defaults must be exactly the double 0.01.
TEST(LASquantizer, DefaultsAreCentimetresAtZero) {
  const LASquantizer q;
  EXPECT_EQ(q.x_scale_factor, 0.01);
  EXPECT_EQ(q.y_scale_factor, 0.01);
  EXPECT_EQ(q.z_scale_factor, 0.01);
  EXPECT_EQ(q.x_offset, 0.0);
  EXPECT_EQ(q.y_offset, 0.0);
  EXPECT_EQ(q.z_offset, 0.0);
}

// Covers 6 scales × 4 offsets × 8 integers, including both int32 extremes, the tiny 1e-7 scale and
// the offset 0.3 that is not exactly representable.
TEST(LASquantizer, IntegerRealIntegerRoundTripsAtCommonScales) {
  const double scales[] = {0.01, 0.001, 0.0001, 0.5, 1.0, 1e-7};
  const double offsets[] = {0.0, 500000.0, -4100000.0, 0.3};
  const int32_t values[] = {0, 1, -1, 12345678, -12345678, INT32_MAX, INT32_MIN, 99999999};
  for (double scale : scales) {
    for (double offset : offsets) {
      LASquantizer q;
      q.x_scale_factor = scale;
      q.x_offset = offset;
      for (int32_t X : values) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << " offset " << offset << " X " << X);
        EXPECT_EQ(q.get_X(q.get_x(X)), X);
      }
    }
  }
}

// The value is an already-scaled quotient, so only the rounding and range check are exercised.
struct FitsCase {
  const char* name;
  double value;  // already scaled
  bool fits;
  int64_t rounded;
};

const FitsCase fits_cases[] = {
    {"largest", 2147483647.4, true, 2147483647},
    {"rounds past largest", 2147483647.5, false, 2147483648},
    {"smallest", -2147483648.4, true, -2147483648LL},
    {"rounds past smallest", -2147483648.5, false, -2147483649LL},
    {"zero", 0.0, true, 0},
    {"far beyond 64 bits", 1e300, false, INT64_MAX},
    {"far below 64 bits", -1e300, false, INT64_MIN},
    {"infinity", std::numeric_limits<double>::infinity(), false, INT64_MAX},
};

// The int32 check rounds in 64 bits first, so 2147483647.5 fails because it rounds to 2147483648.
// Values beyond int64, and infinity, come back saturated at INT64_MAX or INT64_MIN. NaN never
// fits.
TEST(LASquantizer, FitsTestUsesSixtyFourBitRounding) {
  for (const FitsCase& c : fits_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LASquantizer::rounds_into_int32(c.value), c.fits);
    EXPECT_EQ(LASquantizer::round64(c.value), c.rounded);
  }
  EXPECT_FALSE(LASquantizer::rounds_into_int32(std::nan("")));
}

// The scale is 0.01 and the offset 1000, so 21475836.48 gives 2147483648, one past INT32_MAX.
// fits_Z(1e8) uses the default 0.01 scale, which gives 1e10, beyond int32.
TEST(LASquantizer, CoordinateFitsAndSaturates) {
  LASquantizer q;
  q.x_scale_factor = 0.01;
  q.x_offset = 1000.0;
  // 1000 + 0.01 * INT32_MAX = 21475836.47
  EXPECT_TRUE(q.fits_X(21475836.47));
  EXPECT_EQ(q.get_X(21475836.47), INT32_MAX);
  EXPECT_FALSE(q.fits_X(21475836.48));
  EXPECT_EQ(q.get_X64(21475836.48), 2147483648LL);
  EXPECT_EQ(q.get_X(21475836.48), INT32_MAX);  // saturates rather than wraps
  EXPECT_FALSE(q.fits_X(-1e12));
  EXPECT_EQ(q.get_X(-1e12), INT32_MIN);
  EXPECT_FALSE(q.fits_X(std::nan("")));
  EXPECT_TRUE(q.fits_Y(0.0));
  EXPECT_FALSE(q.fits_Z(1e8));
}

}  // namespace
