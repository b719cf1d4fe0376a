/*
 * Maps coordinates to grid cells with wrapping 32-bit indices. Control points are floored in
 * double precision and clamped by cell_index(), and neighbourhood() lists the 3 by 3 block of
 * cells around a cell.
 */
#include "driver/gridcell.h"

#include <cmath>

uint32_t cell_index(double floored) {
  if (!(floored >= -2147483648.0)) return 0x80000000u;  // also NaN
  if (floored > 2147483647.0) return 0x7FFFFFFFu;
  // Example: a floored value of -1.0 becomes int32 -1 and is passed on as 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<int32_t>(floored));
}

GridCell control_point_cell(double x, double y, double origin_x, double origin_y, float step) {
  const double cell_size = step;
  GridCell cell;
  cell.col = cell_index(std::floor((x - origin_x) / cell_size));
  cell.row = cell_index(std::floor((y - origin_y) / cell_size));
  return cell;
}

void neighbourhood(GridCell centre, GridCell cells[9]) {
  // Offsets -1, 0, 1 as unsigned additions, which wrap like the grid's indices.
  static const uint32_t offsets[3] = {0xFFFFFFFFu, 0u, 1u};
  int i = 0;
  for (uint32_t dj : offsets) {
    for (uint32_t di : offsets) {
      cells[i].col = centre.col + di;
      cells[i].row = centre.row + dj;
      ++i;
    }
  }
}
