// Reader of PLANS-PC binary DTM rasters (".dtm"): one point per cell that
// holds data, at the cell's centre, with geokeys from the header's
// coordinate system.
#ifndef TIECHECK_IO_LASREADER_DTM_H
#define TIECHECK_IO_LASREADER_DTM_H

#include <cstdio>
#include <string>

#include "io/lasreader_raster.h"

// The 200-byte little-endian header: signature "PLANS-PC BINARY .DTM"
// (21 bytes), name (61), version f32, origin x and y, min z, max z,
// rotation, column and row spacing (f64 each), columns and rows (u32),
// then i16: xy units (0 feet, 1 metres), z units, data type (0 i16, 1 i32,
// 2 f32, 3 f64), coordinate system (2 UTM, 3 state plane), zone,
// horizontal datum (1 NAD27, 2 NAD83, 3 WGS84), vertical datum (1 NGVD29,
// 2 NAVD88, 3 GRS80), and 36 reserved bytes. The values follow column by
// column, each from south to north; -9999 holds no data.
class LASreaderDTM : public LASreaderRaster {
 public:
  static constexpr int32_t format_dtm = 9;
  static constexpr size_t header_bytes = 200;

  LASreaderDTM() = default;

  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_dtm; }

  // The EPSG code of a projected system (0 when it is not known, after a
  // message for a zone out of range).
  static int epsg_code(int coordinate_system, int zone, int horizontal_datum);

 protected:
  int next_value(double* value) override;
  bool rewind_data() override;
  void cell_xy(uint64_t at, double* x, double* y) const override;
  void cell_col_row(uint64_t at, uint64_t* col, uint64_t* row) const override;

 private:
  void add_geo_keys(int xy_units, int z_units, int coordinate_system, int zone, int horizontal_datum,
                    int vertical_datum);

  int data_type = 0;
  double origin_x = 0.0;
  double origin_y = 0.0;
  double xdim = 1.0;
  double ydim = 1.0;
};

using LASreaderDTMrescale = LASreaderRescaled<LASreaderDTM>;
using LASreaderDTMreoffset = LASreaderReoffset<LASreaderDTM>;
using LASreaderDTMrescalereoffset = LASreaderRescaledReoffset<LASreaderDTM>;

#endif
