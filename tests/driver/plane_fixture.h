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

// Four control points near the plane's grid, each off the surface by its
// own amount, as a "name,x,y,z" file.
inline std::string control_points() {
  const double cps[][3] = {{5.5, 5.5, 0.5}, {12.25, 20.75, -0.25}, {30.5, 10.5, 0.25}, {20.75, 25.25, 1.0}};
  std::string text = "name,x,y,z\n";
  char line[160];
  int n = 1;
  for (const auto& c : cps) {
    std::snprintf(line, sizeof(line), "CP%d,%.10g,%.10g,%.10g\n", n++, origin_x + c[0], origin_y + c[1],
                  plane(c[0], c[1]) - c[2]);
    text += line;
  }
  return text;
}

// The report lines of a run's messages, without timing and the count of
// the populate pass.
inline std::string report(const std::string& err) {
  std::string kept;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size() - 1;
    const std::string line = err.substr(start, end + 1 - start);
    if (line.find("took ") == std::string::npos && line.find("in populate pass") == std::string::npos) kept += line;
    start = end + 1;
  }
  return kept;
}

inline std::string format(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), fmt, value);
  return text;
}

}  // namespace planetest

#endif
