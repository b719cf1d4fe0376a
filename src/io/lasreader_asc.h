// Reader of ESRI ASCII grids (".asc"): one point per cell that holds data,
// at the cell's centre.
#ifndef TIECHECK_IO_LASREADER_ASC_H
#define TIECHECK_IO_LASREADER_ASC_H

#include <cstdio>
#include <string>

#include "io/lasreader_raster.h"

// Header keys (lower or upper case): ncols, nrows, xllcorner, yllcorner,
// xllcenter, yllcenter, cellsize, nodata_value. The values follow in rows
// from north to south, separated by white space across line ends; with
// comma_not_point a ',' in them is a decimal point. A compressed file is
// read through its decompressor.
class LASreaderASC : public LASreaderRaster {
 public:
  static constexpr int32_t format_asc = 7;

  LASreaderASC() = default;

  void set_comma_not_point(bool on) { comma_not_point = on; }
  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_asc; }

 protected:
  int next_value(double* value) override;
  bool rewind_data() override;
  void cell_xy(uint64_t at, double* x, double* y) const override;

 private:
  // Reads the header lines up to the first value; false at the end of the
  // file before the header was complete.
  bool read_header();

  bool comma_not_point = false;
  double cellsize = 0.0;
  double xllcenter = 0.0;
  double yllcenter = 0.0;
};

using LASreaderASCrescale = LASreaderRescaled<LASreaderASC>;
using LASreaderASCreoffset = LASreaderReoffset<LASreaderASC>;
using LASreaderASCrescalereoffset = LASreaderRescaledReoffset<LASreaderASC>;

#endif
