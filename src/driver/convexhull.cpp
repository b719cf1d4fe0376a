#include "driver/convexhull.h"

#include <algorithm>

namespace {

// Twice the signed area of o, a, b: positive when they turn left. Rounding
// may keep or drop a point that is nearly collinear with its neighbours,
// which only changes the drawing, never a figure.
double cross(const HullPoint& o, const HullPoint& a, const HullPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

std::vector<HullPoint> convex_hull(const float* xyz, uint32_t count) {
  std::vector<HullPoint> points;
  points.reserve(count);
  for (size_t i = 0; i < count; ++i) points.push_back({xyz[3 * i], xyz[3 * i + 1]});
  std::sort(points.begin(), points.end(),
            [](const HullPoint& a, const HullPoint& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const HullPoint& a, const HullPoint& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  // Andrew's monotone chain over points ordered by y, then x.
  std::vector<HullPoint> hull(2 * points.size());
  size_t k = 0;
  for (const HullPoint& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  const size_t lower = k + 1;
  for (size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}
