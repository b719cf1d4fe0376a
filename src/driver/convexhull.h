// The convex hull of the kept LiDAR points, drawn behind the control points
// in the visual report.
#ifndef TIECHECK_DRIVER_CONVEXHULL_H
#define TIECHECK_DRIVER_CONVEXHULL_H

#include <cstdint>
#include <vector>

struct HullPoint {
  double x = 0.0;
  double y = 0.0;
};

// The hull of count points stored as x, y, z floats (z unused), counter-
// clockwise from the lowest-leftmost point, without collinear points; fewer
// than three points give the distinct points themselves. Works on a copy of
// x and y (16 bytes a point).
std::vector<HullPoint> convex_hull(const float* xyz, uint32_t count);

#endif
