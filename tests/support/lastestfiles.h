// Small LAS files written with our writer for tests of readers and of the
// program: points given as real coordinates, any quantization, optional geo
// keys. (Temporary folders come with it, as most of its users want both.)
#ifndef TIECHECK_TESTS_SUPPORT_LASTESTFILES_H
#define TIECHECK_TESTS_SUPPORT_LASTESTFILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "las/lasheader.h"
#include "las/laspoint.h"
#include "io/laswriter_las.h"
#include "support/tempdir.h"

namespace lastest {

struct Point {
  double x;
  double y;
  double z;
  uint8_t classification = 2;
};

struct Quantization {
  double scale[3] = {0.01, 0.01, 0.01};
  double offset[3] = {0.0, 0.0, 0.0};
};

// A LAS 1.2 file of point format 0 with the points in order; true when it
// was written. The header's counts and bounds come from the points. A
// compressor other than 0 compresses the points in chunks of chunk_size.
inline bool write_las(const std::string& path, const std::vector<Point>& points, const Quantization& q = {},
                      const std::vector<LASvlr_key_entry>& geo_keys = {}, uint32_t compressor = 0,
                      int32_t chunk_size = 50000) {
  LASheader header;
  header.point_data_format = 0;
  header.point_data_record_length = 20;
  header.x_scale_factor = q.scale[0];
  header.y_scale_factor = q.scale[1];
  header.z_scale_factor = q.scale[2];
  header.x_offset = q.offset[0];
  header.y_offset = q.offset[1];
  header.z_offset = q.offset[2];
  if (!geo_keys.empty() && !header.set_geo_keys(static_cast<int32_t>(geo_keys.size()), geo_keys.data())) {
    return false;
  }
  LASpoint point;
  if (!point.init(&header, 0, 20)) return false;
  LASwriterLAS writer;
  if (!writer.open(path.c_str(), &header, compressor, 0, chunk_size)) return false;
  for (const Point& p : points) {
    point.set_x(p.x);
    point.set_y(p.y);
    point.set_z(p.z);
    point.classification = p.classification & 31;
    point.return_number = 1;
    point.number_of_returns = 1;
    writer.update_inventory(&point);
    if (!writer.write_point(&point)) return false;
  }
  if (!points.empty() && !writer.update_header(&header, true)) return false;
  return writer.close() > 0;
}

// write_las() into a file of a temporary folder; the file's path (a failed
// write fails the test).
inline std::string las_in(const TempDir& dir, const std::string& name, const std::vector<Point>& points,
                          const Quantization& q = {}) {
  const std::string path = dir.file(name);
  EXPECT_TRUE(write_las(path, points, q)) << path;
  return path;
}

}  // namespace lastest

#endif
