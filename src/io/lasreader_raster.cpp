/*
 * Produces points for grid readers that supply next_value, rewind_data and cell_xy. finish_open()
 * makes a first pass over every value to count the cells with data and find their xy box and z
 * range, then fills the header, adds the raster record and rewinds. read_point_default() walks the
 * same values again, turning each data cell into a point at its cell position.
 */
#include "io/lasreader_raster.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

// Row-major: with 100 columns, cell 250 is row 2, column 50.
void LASreaderRaster::cell_col_row(uint64_t at, uint64_t* col, uint64_t* row) const {
  *row = ncols > 0 ? at / ncols : 0;
  *col = ncols > 0 ? at % ncols : 0;
}

void LASreaderRaster::warn_end_of_file(uint64_t at, int64_t points) const {
  uint64_t col = 0;
  uint64_t row = 0;
  cell_col_row(at, &col, &row);
  std::fprintf(stderr, "WARNING: end-of-file after %d of %d rows and %d of %d cols. read %" PRId64 " points\n",
               static_cast<int>(row), static_cast<int>(nrows), static_cast<int>(col), static_cast<int>(ncols),
               points);
}

bool LASreaderRaster::finish_open(const char* kind, double stepx, double stepy, double llx, double lly) {
  // Widened to 64 bits so that the product of a large grid does not wrap around in 32.
  const uint64_t cells = uint64_t{ncols} * nrows;
  uint64_t count = 0;
  double min_z = 0.0;
  double max_z = 0.0;
  double value = 0.0;
  double box[4] = {0.0, 0.0, 0.0, 0.0};
  // The values end with the file: a damaged size costs no memory.
  for (cell = 0; cell < cells; cell++) {
    if (next_value(&value) != 1) {
      warn_end_of_file(cell, static_cast<int64_t>(count));
      break;
    }
    if (is_no_data(value)) continue;
    double x = 0.0;
    double y = 0.0;
    cell_xy(cell, &x, &y);
    if (count == 0) {
      box[0] = box[2] = x;
      box[1] = box[3] = y;
    }
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
    // The first data cell sets both ends of the z range.
    if (count == 0 || value < min_z) min_z = value;
    if (count == 0 || value > max_z) max_z = value;
    count++;
  }
  if (count == 0) {
    std::fprintf(stderr, "WARNING: %s raster contains only no data values\n", kind);
  } else {
    // The cells that hold data, which a grid cut short or mostly empty
    // leaves smaller than the grid.
    header.min_x = box[0];
    header.min_y = box[1];
    header.max_x = box[2];
    header.max_y = box[3];
  }
  // With no data cells, min and max z stay 0.
  header.min_z = min_z;
  header.max_z = max_z;
  set_point_count(count);
  choose_quantization();
  if (!point.init(&header, header.point_data_format, header.point_data_record_length)) return false;
  if (!add_raster_vlr(ncols, nrows, stepx, stepy, llx, lly)) return false;
  if (!rewind_data()) return false;
  cell = 0;
  ended = false;
  return true;
}

bool LASreaderRaster::read_point_default() {
  const uint64_t cells = uint64_t{ncols} * nrows;
  double value = 0.0;
  // ended stops later calls from reading a short file past its end; seek clears it.
  while (!ended && cell < cells) {
    if (next_value(&value) != 1) {
      warn_end_of_file(cell, p_count);
      ended = true;
      break;
    }
    // cell advances for no-data cells too, so cell_xy receives the position in file order.
    const uint64_t at = cell++;
    if (is_no_data(value)) continue;
    double x = 0.0;
    double y = 0.0;
    cell_xy(at, &x, &y);
    if (!quantize(x, y, value)) continue;
    p_count++;
    return true;
  }
  return false;
}

bool LASreaderRaster::seek(int64_t index) {
  ended = false;
  return LASreaderBuilt::seek(index);
}
