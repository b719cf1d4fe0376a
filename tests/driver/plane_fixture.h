// The plane the whole-run tests measure against: LiDAR points on the unit
// grid of z = 120 + 0.5 x - 0.25 y near a projected origin, and a
// quantization that stores them exactly. Points on multiples of 0.25 and the
// coefficients keep every value, and the TIN interpolation inside the unit
// grid, exact in single precision, so expected answers need no tolerance.
#ifndef TIECHECK_TESTS_DRIVER_PLANE_FIXTURE_H
#define TIECHECK_TESTS_DRIVER_PLANE_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include "support/lastestfiles.h"

namespace planetest {

constexpr double origin_x = 500000.0;
constexpr double origin_y = 4000000.0;

// z of the LiDAR surface at coordinates relative to the origin.
inline double plane(double x, double y) { return 120.0 + 0.5 * x - 0.25 * y; }

// The unit grid 0..40 by 0..30 on the plane.
inline std::vector<lastest::Point> plane_points() {
  std::vector<lastest::Point> points;
  for (int y = 0; y <= 30; y++) {
    for (int x = 0; x <= 40; x++) points.push_back({origin_x + x, origin_y + y, plane(x, y)});
  }
  return points;
}

inline lastest::Quantization exact_quantization() {
  lastest::Quantization q;
  q.scale[0] = q.scale[1] = 0.25;
  q.scale[2] = 0.125;
  q.offset[0] = origin_x;
  q.offset[1] = origin_y;
  return q;
}

inline std::string format(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), fmt, value);
  return text;
}

}  // namespace planetest

#endif
