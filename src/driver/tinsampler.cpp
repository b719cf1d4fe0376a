/*
 * Decides for each control point whether the kept LiDAR points cover it and, if so, interpolates
 * the TIN there. sample() first counts occupied grid cells around the point, then converts it to
 * float coordinates relative to the run's origin, finds its triangle with locate() and
 * interpolates over it. The triangle found is kept as the start of the next search.
 */
#include "driver/tinsampler.h"

#include <cmath>
#include <cstdio>

#include "driver/gridcell.h"
#include "driver/lasraster.h"
#include "driver/tininterpolation.h"

TINsampler::TINsampler(LASraster* occupied, double origin_x, double origin_y, double x_scale_factor, float step,
                       bool verbose)
    : occupied(occupied),
      origin_x(origin_x),
      origin_y(origin_y),
      x_scale_factor(x_scale_factor),
      step(step),
      verbose(verbose) {}

// Example: with 4 of the 9 cells marked, sample() answers not_covered, since 4 is below
// min_covered_cells.
int TINsampler::count_covered_cells(const ControlPoint& cp) {
  GridCell cells[9];
  neighbourhood(control_point_cell(cp.x, cp.y, origin_x, origin_y, step), cells);
  int covered = 0;
  for (const GridCell& cell : cells) {
    if (occupied->read(cell.col, cell.row)) ++covered;
  }
  return covered;
}

TINtriangle* TINsampler::locate(float* px, float py) {
  // The first search starts at the previous hit; retries after moving off a vertex pass no hint.
  TINtriangle* triangle = tin_locate(*px, py, hint);
  while (triangle == nullptr) {
    // On a vertex: step right by growing multiples of the scale factor until
    // the float sum differs. m overflows to infinity within a few hundred
    // steps, so the loop ends even for a zero scale factor (with NaN).
    float m = 1.0f;
    float moved;
    do {
      moved = static_cast<float>(static_cast<double>(m) * x_scale_factor) + *px;
      m *= 1.5f;
    } while (moved == *px);
    if (!std::isfinite(moved)) return nullptr;
    *px = moved;
    triangle = tin_locate(*px, py, nullptr);
  }
  return triangle;
}

TINsampler::Result TINsampler::sample(const ControlPoint& cp, float* lidar_z, float* difference) {
  if (count_covered_cells(cp) < min_covered_cells) return Result::not_covered;
  float px = static_cast<float>(cp.x - origin_x);
  const float py = static_cast<float>(cp.y - origin_y);
  // A difference too large for a float becomes infinite and is answered as not covered rather than
  // searched.
  if (!std::isfinite(px) || !std::isfinite(py)) return Result::not_covered;
  TINtriangle* triangle = locate(&px, py);
  if (triangle == nullptr) return Result::not_covered;
  // Only a successful location updates the hint, so a miss keeps the previous start.
  hint = triangle;
  float z;
  // A null first vertex marks an infinite triangle; its interpolation still yields a value, with
  // only a warning.
  if (triangle->V[0] == nullptr) {
    z = interpolate_infinite_triangle(*triangle, px, py);
    if (verbose) std::fprintf(stderr, "WARNING: sampling infinite TIN triangle suggests insufficient LIDAR coverage.\n");
  } else if (!interpolate_finite_triangle(*triangle, px, py, &z)) {
    return Result::failed;
  }
  *lidar_z = z;
  *difference = static_cast<float>(static_cast<double>(z) - cp.z);
  return Result::sampled;
}
