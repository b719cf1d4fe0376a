// Cells of the run's occupancy grids: the step-sized squares, counted from
// the run's origin, that control points and LiDAR points fall into.
#ifndef TIECHECK_DRIVER_GRIDCELL_H
#define TIECHECK_DRIVER_GRIDCELL_H

#include <cmath>
#include <cstdint>

// Column and row as the grids take them: a negative index is passed as its
// two's-complement value.
struct GridCell {
  uint32_t col = 0;
  uint32_t row = 0;
};

// The grid index of an already floored value. Values outside the signed
// 32-bit range saturate to its ends and NaN maps to its lowest value, so that
// absurd coordinates still address some cell instead of overflowing.
uint32_t cell_index(double floored);

// The cell of a control point: floor((x - origin) / step) in double precision
// with the step widened to double.
GridCell control_point_cell(double x, double y, double origin_x, double origin_y, float step);

// cell_index(floor(q)) without a call into the maths library: this runs for
// every LiDAR point of the first pass. Inside the signed 32-bit range the
// truncation toward zero is stepped down for negative fractions; everything
// else (also NaN) takes the general path.
inline uint32_t floor_index(float q) {
  if (q >= -2147483648.0f && q < 2147483648.0f) {
    int64_t i = static_cast<int64_t>(q);
    if (static_cast<float>(i) > q) --i;  // stays at or above -2^31
    return static_cast<uint32_t>(static_cast<int32_t>(i));
  }
  return cell_index(std::floor(static_cast<double>(q)));
}

// The cell along one axis of a LiDAR coordinate already relative to the
// origin: floor(v / step) in single precision.
inline uint32_t lidar_axis_cell(float v, float step) { return floor_index(v / step); }

// The cell of a LiDAR point whose x and y are already relative to the origin.
inline GridCell lidar_point_cell(float x, float y, float step) {
  GridCell cell;
  cell.col = lidar_axis_cell(x, step);
  cell.row = lidar_axis_cell(y, step);
  return cell;
}

// A LiDAR coordinate as the run keeps it: integer * scale + offset - origin
// in double precision, stored as a 32-bit float. Every path of the first
// pass computes it here, so that they agree to the bit.
inline float relative_coordinate(int32_t integer, double scale, double offset, double origin) {
  return static_cast<float>(integer * scale + offset - origin);
}

// A LiDAR z as the run keeps it: integer * scale + offset in double
// precision, stored as a 32-bit float.
inline float absolute_coordinate(int32_t integer, double scale, double offset) {
  return static_cast<float>(integer * scale + offset);
}

// The 3 by 3 neighbourhood of a cell, row by row from row - 1 to row + 1 and
// within a row from col - 1 to col + 1 (indices wrap around like the grid's).
void neighbourhood(GridCell centre, GridCell cells[9]);

#endif
