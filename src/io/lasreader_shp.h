// Reader of ESRI shapefiles of point shapes (".shp").
#ifndef TIECHECK_IO_LASREADER_SHP_H
#define TIECHECK_IO_LASREADER_SHP_H

#include <cstdio>
#include <string>
#include <vector>

#include "io/lasreader_built.h"

// Shape types 1 (point), 8 (multipoint), 11 (point Z), 18 (multipoint Z),
// 21 (point M) and 28 (multipoint M); points without Z get z = 0 and M
// values are dropped. Records are walked by their content length, so Z
// shapes with or without their optional M part read alike, and a null
// shape (type 0) is passed over. open() reads every record once, so that
// the header holds the exact point count and box. A compressed file is
// read through its decompressor.
class LASreaderSHP : public LASreaderBuilt {
 public:
  static constexpr int32_t format_shp = 10;

  LASreaderSHP() = default;

  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_shp; }

 protected:
  bool read_point_default() override;
  bool rewind() override;

 private:
  // Opens the file and checks the 100-byte header; quiet when reopening.
  bool open_stream(bool quiet);
  // Reads the next record with points into `points`; false at the end of
  // the data (also at a record cut short).
  bool read_record();
  bool read_bytes(void* data, size_t size);
  bool skip_bytes(uint64_t size);

  int32_t shape_type = 0;
  struct Point {
    double x, y, z;
  };
  std::vector<Point> points;  // of the current record
  size_t next = 0;
  bool ended = false;
  uint64_t consumed = 0;  // points taken, also those that did not fit
};

using LASreaderSHPrescale = LASreaderRescaled<LASreaderSHP>;
using LASreaderSHPreoffset = LASreaderReoffset<LASreaderSHP>;
using LASreaderSHPrescalereoffset = LASreaderRescaledReoffset<LASreaderSHP>;

#endif
