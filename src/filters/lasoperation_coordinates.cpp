/*
 * Builds the coordinate operations whose constructors or bodies are too long for the header.
 * Constructors turn degrees and arc seconds into radians and cache cosines and sines. Each
 * write_command emits the option name and then the original arguments. Each transform reads the
 * scaled x, y and z and passes the results to store_x, store_y or store_z. The random raw
 * translation changes the raw X and Y directly and carries its seed from one point to the next.
 */
#include "filters/lasoperation_coordinates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr double degrees_to_radians = 0.017453292519943295;
constexpr double arc_seconds_to_radians = 4.84813681109536e-6;
}  // namespace

void LASoperationTranslateXYZ::write_command(LAScommand& c) const {
  c.option(name());
  for (double o : offset) c.add_double(o);
}

void LASoperationScaleXYZ::write_command(LAScommand& c) const {
  c.option(name());
  for (double s : scale) c.add_double(s);
}

// Cosine and sine are computed once here, so each transform only multiplies; angle and the centre
// keep the units given so write_command reproduces them.
LASoperationRotate::LASoperationRotate(double angle, double center_a, double center_b)
    : angle(angle),
      center_a(center_a),
      center_b(center_b),
      cos_angle(std::cos(angle * degrees_to_radians)),
      sin_angle(std::sin(angle * degrees_to_radians)) {}

void LASoperationRotate::write_command(LAScommand& c) const {
  c.option(name());
  c.add_double(angle);
  c.add_double(center_a);
  c.add_double(center_b);
}

// parameters keeps the inputs for write_command; the rotations go to radians, and ppm becomes a
// factor, so ppm 2 gives s = 1.000002.
LASoperationTransformHelmert::LASoperationTransformHelmert(double tx, double ty, double tz, double rx, double ry,
                                                           double rz, double ppm)
    : parameters{tx, ty, tz, rx, ry, rz, ppm},
      rx(rx * arc_seconds_to_radians),
      ry(ry * arc_seconds_to_radians),
      rz(rz * arc_seconds_to_radians),
      s(1.0 + ppm * 0.000001) {}

// One argument of comma-separated values: "%lf,%lf,...". Each value is
// printed so that it reads back exactly; the blank that add_double appends
// becomes the comma (or stays after the last).
namespace {
void add_comma_list(LAScommand& c, const double* values, int count) {
  for (int k = 0; k < count; k++) {
    char text[400];
    int n = snprintf(text, sizeof(text), "%lf", values[k]);
    // Six decimals can lose a value: 1e-7 prints as 0.000000 and reads back as 0, so it is printed
    // again with 17 significant digits. NaN is skipped because it never equals itself.
    if (!std::isnan(values[k]) && strtod(text, nullptr) != values[k]) {
      n = snprintf(text, sizeof(text), "%.17g", values[k]);
    }
    (void)n;
    c.add_text(text);
    c.add_text(k + 1 < count ? "," : " ");
  }
}
}  // namespace

void LASoperationTransformHelmert::write_command(LAScommand& c) const {
  c.option(name());
  add_comma_list(c, parameters, 7);
}

// Rotation matrix in small-angle form, identity plus the rx, ry and rz skew terms, then scaled by
// s and shifted by tx, ty and tz; x, y and z are all read before any store.
void LASoperationTransformHelmert::transform(LASpoint* point) {
  const double x = point->get_x();
  const double y = point->get_y();
  const double z = point->get_z();
  store_x(point, (x - rz * y + ry * z) * s + parameters[0]);
  store_y(point, (rz * x + y - rx * z) * s + parameters[1]);
  store_z(point, (-ry * x + rx * y + z) * s + parameters[2]);
}

LASoperationTransformAffine::LASoperationTransformAffine(double k, double w, double tx, double ty)
    : k(k),
      w(w),
      tx(tx),
      ty(ty),
      cos_w(std::cos(w * arc_seconds_to_radians)),
      sin_w(std::sin(w * arc_seconds_to_radians)) {}

void LASoperationTransformAffine::write_command(LAScommand& c) const {
  c.option(name());
  const double values[4] = {k, w, tx, ty};
  add_comma_list(c, values, 4);
}

// With w = 324000 arc seconds (90 degrees), cos_w is about 0 and sin_w about 1, so x becomes k*y +
// tx and y becomes -k*x + ty.
void LASoperationTransformAffine::transform(LASpoint* point) {
  const double x = point->get_x();
  const double y = point->get_y();
  store_x(point, (x * cos_w + y * sin_w) * k + tx);
  store_y(point, (y * cos_w - x * sin_w) * k + ty);
}

LASoperationTransformMatrix::LASoperationTransformMatrix(const double values[12]) {
  for (int k = 0; k < 12; k++) m[k] = values[k];
}

void LASoperationTransformMatrix::write_command(LAScommand& c) const {
  c.option(name());
  // Four arguments of three values each: the three rotation rows, then the translation.
  for (int row = 0; row < 4; row++) add_comma_list(c, m + 3 * row, 3);
}

void LASoperationTransformMatrix::transform(LASpoint* point) {
  const double x = point->get_x();
  const double y = point->get_y();
  const double z = point->get_z();
  store_x(point, m[0] * x + m[1] * y + m[2] * z + m[9]);
  store_y(point, m[3] * x + m[4] * y + m[5] * z + m[10]);
  store_z(point, m[6] * x + m[7] * y + m[8] * z + m[11]);
}

void LASoperationTranslateRawXYatRandom::transform(LASpoint* point) {
  const uint32_t r = draw(seed);
  seed = r;
  // With max_x = 2 the span is 5 and the offset lies in -2 to +2. From seed 0 the draw is 38, 38
  // >> 3 = 4, 4 % 5 = 4, and 4 - 2 gives +2.
  const uint32_t span_x = 2u * static_cast<uint32_t>(max_x) + 1u;
  const uint32_t span_y = 2u * static_cast<uint32_t>(max_y) + 1u;
  // A span of 0 (max = -2^31 + ... wrapping) would divide by zero; the
  // offset is then -max.
  const uint32_t dx = (span_x ? (r >> 3) % span_x : 0u) - static_cast<uint32_t>(max_x);
  const uint32_t dy = (span_y ? (r >> 6) % span_y : 0u) - static_cast<uint32_t>(max_y);
  // Adding in uint32_t wraps at 32 bits, so a dx of 0xFFFFFFFE subtracts 2.
  point->X = static_cast<int32_t>(static_cast<uint32_t>(point->X) + dx);
  point->Y = static_cast<int32_t>(static_cast<uint32_t>(point->Y) + dy);
}
