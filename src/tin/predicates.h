// Exact orientation and in-circle predicates on double coordinates.
//
// Each predicate first evaluates its determinant in plain floating point and
// accepts the sign when the result exceeds a proven error bound. Otherwise it
// recomputes the determinant exactly with floating-point expansions (sums of
// non-overlapping doubles), so the sign is exact for all finite inputs whose
// intermediate products neither overflow nor underflow. Coordinates widened
// from floats always satisfy that: float differences and their fourth powers
// stay far inside the double exponent range.
#ifndef TIECHECK_TIN_PREDICATES_H
#define TIECHECK_TIN_PREDICATES_H

#include <cmath>

// The machine constants and error bounds of the predicates.
struct PredicateConstants {
  double epsilon;           // largest power of two with 1 + epsilon == 1
  double splitter;          // 2^ceil(p/2) + 1 for p-bit significands
  double orient_bound;      // (3 + 16 epsilon) epsilon
  double incircle_bound;    // (10 + 96 epsilon) epsilon
};

// Recomputes the constants by probing the floating-point unit. They are also
// computed once at start-up, so the predicates work before any call.
void predicates_init();

// The constants in use (set by predicates_init), read by the inline
// filters below.
extern PredicateConstants predicate_constants_in_use;
inline const PredicateConstants& predicate_constants() { return predicate_constants_in_use; }

// The same determinants always evaluated exactly (no floating-point filter);
// the answer is the most significant component of the exact expansion.
double orient_exact(double ax, double ay, double bx, double by, double cx,
                    double cy);
double incircle_exact(double ax, double ay, double bx, double by, double cx,
                      double cy, double dx, double dy);

// The filters below are inline: the TIN calls them for every step of every
// walk and cavity. Their error bounds (derived in predicates.cpp) assume each
// operation rounded on its own, so every file that includes this header is
// compiled with -ffp-contract=off (the tin library passes it on to its users).

// Twice the signed area of triangle a, b, c:
// (ax - cx)(by - cy) - (ay - cy)(bx - cx). Positive when a, b, c run
// counterclockwise, negative when clockwise, zero exactly when collinear.
// The value approximates the determinant; its sign is exact.
inline double orient(double ax, double ay, double bx, double by, double cx,
                     double cy) {
  double left = (ax - cx) * (by - cy);
  double right = (ay - cy) * (bx - cx);
  double det = left - right;
  // Where the products differ in sign (or one is zero) the difference cannot
  // change sign through rounding; there |det| = fl(|left| + |right|), which
  // passes the test below, so one test without branches on the signs covers
  // both cases.
  double detsum = std::fabs(left) + std::fabs(right);
  double errbound = predicate_constants_in_use.orient_bound * detsum;
  if (std::fabs(det) >= errbound) return det;
  return orient_exact(ax, ay, bx, by, cx, cy);
}

// The lifted 3 by 3 determinant of a, b, c relative to d (rows dx, dy,
// dx^2 + dy^2). For counterclockwise a, b, c it is positive when d lies
// strictly inside their circumcircle, negative outside, zero exactly when the
// four points are cocircular. The sign is exact.
inline double incircle(double ax, double ay, double bx, double by, double cx,
                       double cy, double dx, double dy) {
  double adx = ax - dx;
  double bdx = bx - dx;
  double cdx = cx - dx;
  double ady = ay - dy;
  double bdy = by - dy;
  double cdy = cy - dy;

  double bdxcdy = bdx * cdy;
  double cdxbdy = cdx * bdy;
  double alift = adx * adx + ady * ady;

  double cdxady = cdx * ady;
  double adxcdy = adx * cdy;
  double blift = bdx * bdx + bdy * bdy;

  double adxbdy = adx * bdy;
  double bdxady = bdx * ady;
  double clift = cdx * cdx + cdy * cdy;

  double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) +
               clift * (adxbdy - bdxady);
  double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                     (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                     (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  double errbound = predicate_constants_in_use.incircle_bound * permanent;
  if (std::fabs(det) > errbound) return det;
  return incircle_exact(ax, ay, bx, by, cx, cy, dx, dy);
}

#endif
