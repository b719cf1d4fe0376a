// check_delaunay: verifies the current TIN against the points it was built
// from, with exact integer arithmetic independent of the predicates under
// test. It checks
//  - counterclockwise finite triangles and non-degenerate hull edges,
//  - mutual neighbour links that name the same (reversed) edge,
//  - the empty-circle property on every edge against the opposite vertex,
//    and optionally against every point near each circumcircle,
//  - a convex hull holding every point,
//  - 2m - 2 triangles in use for m vertices, and (optionally) that the
//    vertices are exactly the distinct x, y of the finite input points.
#ifndef TIECHECK_TESTS_TIN_CHECK_DELAUNAY_H
#define TIECHECK_TESTS_TIN_CHECK_DELAUNAY_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <set>
#include <sstream>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tin/exact_arith.h"
#include "tin/tin.h"

struct DelaunayOptions {
  // Every distinct finite input point must be a vertex (false under the
  // hull-only flag, which leaves interior points out).
  bool all_points_are_vertices = true;
  // Also test every circumcircle against all nearby points.
  bool global_check = false;
};

namespace check_delaunay_detail {

// A plain double evaluation is trusted only far from zero: its error is
// below 12 epsilon times the permanent, the margin here is 1e-9.
constexpr double trust = 1e-9;

// Returns 1 or -1 only when the double determinant clears a margin proportional to the sum of its
// two products' magnitudes. Otherwise it returns 0, which here means "undecided", not "collinear".
// Example: a=(1,0), b=(0,1), c=(0,0) gives l=1, r=0, d=1, which is above 1e-9, so the answer is 1
// (counterclockwise).
inline int quick_orient(const float* a, const float* b, const float* c) {
  double l = (static_cast<double>(a[0]) - c[0]) * (static_cast<double>(b[1]) - c[1]);
  double r = (static_cast<double>(a[1]) - c[1]) * (static_cast<double>(b[0]) - c[0]);
  double d = l - r;
  double m = trust * (std::fabs(l) + std::fabs(r));
  return d > m ? 1 : (d < -m ? -1 : 0);
}

// Same scheme as quick_orient for the in-circle determinant, taken relative to p: a nonzero answer
// is certain, and 0 sends the caller to exact arithmetic.
inline int quick_incircle(const float* a, const float* b, const float* c, const float* p) {
  double adx = static_cast<double>(a[0]) - p[0], ady = static_cast<double>(a[1]) - p[1];
  double bdx = static_cast<double>(b[0]) - p[0], bdy = static_cast<double>(b[1]) - p[1];
  double cdx = static_cast<double>(c[0]) - p[0], cdy = static_cast<double>(c[1]) - p[1];
  double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
  double d = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) +
             cl * (adx * bdy - bdx * ady);
  // The margin replaces each signed 2x2 product with the sum of its magnitudes, so heavy
  // cancellation near a cocircular p always falls through to the exact test.
  double m = trust * (al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                      bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                      cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady)));
  return d > m ? 1 : (d < -m ? -1 : 0);
}

// Signs of the two predicates for float points, with T either __int128 or exact::BigInt. The
// double filter answers first, and only undecided cases convert the points to integers scaled by
// 2^integer_scale and evaluate the determinant exactly.
template <class T>
class Checker {
 public:
  Checker(int scale, bool small) : integer_scale(scale), fits_int128(small) {}

  int orient(const float* a, const float* b, const float* c) {
    int q = quick_orient(a, b, c);
    // A decided filter result is returned as is, so most calls never touch the cache.
    if (q != 0) return q;
    // References from at stay valid across the later at calls because std::unordered_map does not
    // move its elements on rehash.
    const auto& A = at(a);
    const auto& B = at(b);
    const auto& C = at(c);
    return exact::sign_of(exact::orient_det(A.first, A.second, B.first, B.second, C.first, C.second));
  }

  // Positive when p lies strictly inside the circumcircle of the counterclockwise a, b, c; 0 when
  // cocircular.
  int incircle(const float* a, const float* b, const float* c, const float* p) {
    int q = quick_incircle(a, b, c, p);
    if (q != 0) return q;
    const auto& A = at(a);
    const auto& B = at(b);
    const auto& C = at(c);
    const auto& P = at(p);
    return exact::sign_of(exact::incircle_det(A.first, A.second, B.first, B.second, C.first,
                                              C.second, P.first, P.second));
  }

 private:
  // Keyed by the point's address, not its coordinates, so two input points with equal coordinates
  // are converted and cached separately.
  const std::pair<T, T>& at(const float* p) {
    auto it = cache.find(p);
    if (it != cache.end()) return it->second;
    return cache.emplace(p, std::make_pair(convert(p[0]), convert(p[1]))).first->second;
  }

  // The if constexpr branches pick the conversion that matches T. check_delaunay builds the
  // __int128 checker with small set to true and the BigInt checker with it false.
  T convert(float v) const {
    if (fits_int128) {
      if constexpr (std::is_same<T, __int128>::value) {
        return static_cast<__int128>(std::ldexp(static_cast<double>(v), integer_scale));
      }
    }
    if constexpr (std::is_same<T, exact::BigInt>::value) {
      return exact::to_big(v, integer_scale);
    }
    return T();
  }

  // Coordinates times 2^integer_scale are integers; fits_int128 when they
  // stay small enough for the determinants in __int128.
  int integer_scale;
  bool fits_int128;
  // Converted (x, y) of each point pointer seen by an undecided predicate; it grows for the
  // checker's lifetime.
  std::unordered_map<const float*, std::pair<T, T>> cache;
};

// A null (infinite) vertex never matches, so only finite points compare by coordinates.
inline bool same_xy(const float* a, const float* b) {
  return a != nullptr && b != nullptr && a[0] == b[0] && a[1] == b[1];
}

// Each check adds to one failure count instead of stopping, so a single report lists many
// violations. The checks run in order: pool scan and counts, vertex set, per-triangle orientation
// and neighbour links, hull, then the optional grid search.
template <class T>
::testing::AssertionResult run(const std::vector<const float*>& points, DelaunayOptions options,
                               Checker<T>& exact) {
  TINtriangle* pool = tin_triangles();
  const int high = tin_high_water();
  std::ostringstream err;
  int failures = 0;
  // Only the first ten messages are kept, but every failure is counted in the final header.
  auto fail = [&](const std::string& what) {
    if (failures++ < 10) err << what << "\n";
  };

  std::vector<int> used;
  std::set<std::pair<float, float>> vertices;
  std::vector<const float*> vertex_refs;
  // Only slots below the high-water mark whose next equals tin_in_use count. Vertices are
  // collected by coordinates, so vertex_refs keeps the first pointer seen for each distinct (x,
  // y).
  for (int i = 0; i < high; i++) {
    if (pool[i].next != tin_in_use) continue;
    used.push_back(i);
    for (int c = 0; c < 3; c++) {
      const float* v = pool[i].V[c];
      if (v != nullptr && vertices.insert({v[0], v[1]}).second) vertex_refs.push_back(v);
    }
  }
  if (static_cast<int>(used.size()) != tin_triangles_in_use()) {
    fail("pool scan finds " + std::to_string(used.size()) + " triangles in use, module counts " +
         std::to_string(tin_triangles_in_use()));
  }
  const int m = static_cast<int>(vertices.size());
  // With the vertex at infinity the mesh is a closed surface, so m vertices give 2(m + 1) - 4 = 2m
  // - 2 faces. Example: a lone triangle has m=3 and needs 4 triangles, one finite and three
  // infinite.
  if (static_cast<int>(used.size()) != 2 * m - 2) {
    fail(std::to_string(used.size()) + " triangles for " + std::to_string(m) +
         " vertices, expected 2m - 2");
  }

  std::set<std::pair<float, float>> distinct;
  // Non-finite input points are dropped, and duplicates collapse in the set, before the comparison
  // with the vertex set.
  for (const float* p : points) {
    if (std::isfinite(p[0]) && std::isfinite(p[1])) distinct.insert({p[0], p[1]});
  }
  if (options.all_points_are_vertices && distinct != vertices) {
    fail("vertex set differs from the distinct input points: " + std::to_string(m) +
         " vertices, " + std::to_string(distinct.size()) + " distinct points");
  }

  // Each infinite triangle contributes its hull edge V[1] to V[2]. The hull interior lies to its
  // right, since orient > 0 below marks a point outside.
  std::vector<const float*> hull_a, hull_b;
  for (int i : used) {
    const TINtriangle& t = pool[i];
    std::string name = "triangle " + std::to_string(i);
    // V[0] may be null for the vertex at infinity, but V[1] and V[2] must always be finite.
    if (t.V[1] == nullptr || t.V[2] == nullptr) {
      fail(name + " lacks a finite corner");
      continue;
    }
    if (t.V[0] != nullptr) {
      // A zero orientation (a flat triangle) counts as a failure as well as a clockwise one.
      if (exact.orient(t.V[0], t.V[1], t.V[2]) <= 0) fail(name + " is not counterclockwise");
    } else {
      if (same_xy(t.V[1], t.V[2])) fail(name + " has a degenerate hull edge");
      hull_a.push_back(t.V[1]);
      hull_b.push_back(t.V[2]);
    }
    // N[e] packs 3 * j + k: neighbour slot j and its edge k. Edge e lies opposite V[e], between
    // V[e+1] and V[e+2]. The neighbour must hold the same two vertices in reverse, and its N[k]
    // must point back at 3 * i + e.
    for (int e = 0; e < 3; e++) {
      int32_t r = t.N[e];
      int j = r / 3;
      int k = r % 3;
      // r < 0 and j >= high are tested before pool[j] is read, so a bad link is reported without
      // indexing outside the scanned slots.
      if (r < 0 || j >= high || pool[j].next != tin_in_use) {
        fail(name + " edge " + std::to_string(e) + " links to a triangle not in use");
        continue;
      }
      const TINtriangle& u = pool[j];
      if (u.N[k] != 3 * i + e) fail(name + " edge " + std::to_string(e) + " link is not mutual");
      if (t.V[(e + 1) % 3] != u.V[(k + 2) % 3] || t.V[(e + 2) % 3] != u.V[(k + 1) % 3]) {
        fail(name + " edge " + std::to_string(e) + " does not match its neighbour's edge");
      }
      // q is the neighbour's vertex opposite the shared edge. Each interior edge is therefore
      // tested from both sides, and a cocircular q (result 0) is accepted.
      const float* q = u.V[k];
      if (t.V[0] != nullptr && q != nullptr && exact.incircle(t.V[0], t.V[1], t.V[2], q) > 0) {
        fail(name + " has the opposite vertex across edge " + std::to_string(e) +
             " inside its circumcircle");
      }
    }
  }

  // Convex hull: infinite triangles chain into one cycle of hull edges that
  // never turn outwards, and no point lies outside any of them.
  for (int i : used) {
    const TINtriangle& t = pool[i];
    if (t.V[0] != nullptr || t.V[1] == nullptr || t.V[2] == nullptr) continue;
    // Across edge 1 (V[2] to infinity) the neighbour must be infinite with k=2, so its V[1] is
    // this edge's V[2] and its V[2] is the next hull vertex. A positive orientation there is a
    // left, outward turn.
    const TINtriangle& next = pool[t.N[1] / 3];
    if (next.V[0] != nullptr) {
      fail("infinite triangle " + std::to_string(i) + " neighbours a finite one across edge 1");
    } else if (next.V[2] != nullptr && exact.orient(t.V[1], t.V[2], next.V[2]) > 0) {
      fail("hull turns outwards after triangle " + std::to_string(i));
    }
  }
  const std::vector<const float*>& hull_test = vertex_refs;
  // Every vertex is tested against every hull edge. The break keeps each edge to one report.
  for (size_t h = 0; h < hull_a.size(); h++) {
    for (const float* p : hull_test) {
      if (exact.orient(hull_a[h], hull_b[h], p) > 0) {
        fail("a vertex lies outside a hull edge");
        break;
      }
    }
  }
  // Hull-only builds leave interior input points out of the vertex set, so all finite input points
  // are also tested against the hull.
  if (!options.all_points_are_vertices) {
    for (size_t h = 0; h < hull_a.size(); h++) {
      for (const float* p : points) {
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && exact.orient(hull_a[h], hull_b[h], p) > 0) {
          fail("an input point lies outside a hull edge");
          break;
        }
      }
    }
  }

  // Vertices are bucketed into a cells x cells grid over their bounding box, about two per cell.
  // Example: m=20000 gives cells=100 and 10000 cells. Each finite triangle then tests only the
  // cells under its circumcircle's bounding square.
  if (options.global_check && m > 0) {
    float min_x = vertex_refs[0][0], max_x = min_x, min_y = vertex_refs[0][1], max_y = min_y;
    for (const float* v : vertex_refs) {
      min_x = std::min(min_x, v[0]);
      max_x = std::max(max_x, v[0]);
      min_y = std::min(min_y, v[1]);
      max_y = std::max(max_y, v[1]);
    }
    int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(m) / 2)));
    double w = (static_cast<double>(max_x) - min_x) / cells;
    double h = (static_cast<double>(max_y) - min_y) / cells;
    // A zero-width extent, such as all vertices sharing one x, would divide by zero in cell_of, so
    // 1 is used and every vertex lands in cell 0 on that axis.
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    std::vector<std::vector<const float*>> grid(static_cast<size_t>(cells) * cells);
    // Clamping sends circumcircle bounds beyond the vertices' box into the border cells, which
    // hold every vertex out there.
    auto cell_of = [&](double v, double lo, double size) {
      int c = static_cast<int>(std::floor((v - lo) / size));
      return std::clamp(c, 0, cells - 1);
    };
    for (const float* v : vertex_refs) {
      grid[static_cast<size_t>(cell_of(v[1], min_y, h)) * cells + cell_of(v[0], min_x, w)].push_back(v);
    }
    for (int i : used) {
      const TINtriangle& t = pool[i];
      if (t.V[0] == nullptr) continue;
      // The circumcentre is found approximately, relative to V[0], only to choose cells, and the
      // exact incircle decides. Example: (0,0), (2,0), (0,2) give d=8, ux=uy=1 and r=sqrt(2).
      long double ax = t.V[0][0], ay = t.V[0][1];
      long double bx = t.V[1][0] - ax, by = t.V[1][1] - ay;
      long double cx = t.V[2][0] - ax, cy = t.V[2][1] - ay;
      long double d = 2 * (bx * cy - by * cx);
      long double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
      long double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
      long double r = std::sqrt(ux * ux + uy * uy);
      // The radius grows by a relative and an absolute 1e-6 so that rounding in the centre cannot
      // leave out a cell holding a point near the circle.
      r = r * (1 + 1e-6L) + 1e-6L;
      double x0 = static_cast<double>(ax + ux - r), x1 = static_cast<double>(ax + ux + r);
      double y0 = static_cast<double>(ay + uy - r), y1 = static_cast<double>(ay + uy + r);
      int i0 = cell_of(x0, min_x, w), i1 = cell_of(x1, min_x, w);
      int j0 = cell_of(y0, min_y, h), j1 = cell_of(y1, min_y, h);
      for (int gj = j0; gj <= j1; gj++) {
        for (int gi = i0; gi <= i1; gi++) {
          for (const float* p : grid[static_cast<size_t>(gj) * cells + gi]) {
            // Corners are skipped by coordinates rather than pointers, since a duplicate point's
            // vertex pointer may differ from the one in vertex_refs.
            if (same_xy(p, t.V[0]) || same_xy(p, t.V[1]) || same_xy(p, t.V[2])) continue;
            if (exact.incircle(t.V[0], t.V[1], t.V[2], p) > 0) {
              fail("triangle " + std::to_string(i) + " has a vertex inside its circumcircle");
            }
          }
        }
      }
    }
  }

  if (failures == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failures << " violation(s):\n" << err.str();
}

}  // namespace check_delaunay_detail

// Checks the current TIN built from points (the references given to tin_add).
inline ::testing::AssertionResult check_delaunay(const std::vector<const float*>& points,
                                                 DelaunayOptions options = {}) {
  // scale is the largest power of two that makes every nonzero finite coordinate an integer; it
  // never drops below 0. top bounds the magnitudes by 2^top. Example: coordinates 0.5 and 3 give
  // scale=1 and top=2, so the scaled integers stay below 2^3. With no nonzero finite coordinate,
  // top stays -1000 and __int128 is chosen.
  int scale = 0;
  int top = -1000;
  for (const float* p : points) {
    for (int c = 0; c < 2; c++) {
      float v = p[c];
      if (!std::isfinite(v) || v == 0.0f) continue;
      scale = std::max(scale, -exact::lowest_exponent(v));
      int e;
      std::frexp(v, &e);
      top = std::max(top, e);
    }
  }
  // Integers below 2^25 keep the in-circle determinant within 108 bits.
  if (top + scale <= 25) {
    check_delaunay_detail::Checker<__int128> exact(scale, true);
    return check_delaunay_detail::run(points, options, exact);
  }
  // Larger scaled coordinates use BigInt, with one scale shared by every point.
  check_delaunay_detail::Checker<exact::BigInt> exact(scale, false);
  return check_delaunay_detail::run(points, options, exact);
}

#endif
