// The common part of the raster readers (ASC, BIL, DTM): one point per cell
// that holds data, a first pass over the values for the point count and the
// z range, and the header built from the grid.
#ifndef TIECHECK_IO_LASREADER_RASTER_H
#define TIECHECK_IO_LASREADER_RASTER_H

#include <cmath>
#include <cstdint>

#include "io/lasreader_built.h"

class LASreaderRaster : public LASreaderBuilt {
 public:
  bool seek(int64_t index) override;

 protected:
  // The next value of the file in file order: 1 with a value, 0 at the end
  // of the data (or at something that is no value).
  virtual int next_value(double* value) = 0;
  // Positions the data at its first value again.
  virtual bool rewind_data() = 0;
  // The real x and y of the cell'th value in file order.
  virtual void cell_xy(uint64_t cell, double* x, double* y) const = 0;
  // Column and row (counted in file order) of the cell'th value, for the
  // end-of-file message.
  virtual void cell_col_row(uint64_t cell, uint64_t* col, uint64_t* row) const;

  // After the derived open set the grid (ncols, nrows, nodata, the x/y box
  // of the cell centres, the raster record's geometry): the first pass,
  // the quantization and the raster record. The header's box becomes that
  // of the cells with data. `kind` names the raster in
  // "WARNING: %s raster contains only no data values\n".
  [[nodiscard]] bool finish_open(const char* kind, double stepx, double stepy, double llx, double lly);

  bool read_point_default() override;
  bool rewind() override { return rewind_data() && (cell = 0, true); }

  uint32_t ncols = 0;
  uint32_t nrows = 0;
  float nodata = -9999.0f;
  uint64_t cell = 0;  // values taken so far

 private:
  // A value that is not finite holds no data either.
  bool is_no_data(double value) const { return !std::isfinite(value) || static_cast<float>(value) == nodata; }
  void warn_end_of_file(uint64_t at, int64_t points) const;
  bool ended = false;
};

#endif
