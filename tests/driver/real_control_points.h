// Control points drawn from a tile's own points, for runs over real tiles.
#ifndef TIECHECK_TESTS_DRIVER_REAL_CONTROL_POINTS_H
#define TIECHECK_TESTS_DRIVER_REAL_CONTROL_POINTS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/lasreader_las.h"

namespace lastest {

// About `count` lines "x y z", on points spread over the file, each a
// little above or below its point (-0.1 to 0.1 in steps of 0.05); empty
// when the file does not open.
inline std::string control_points_of(const std::string& path, int count) {
  LASreaderLAS reader;
  if (!reader.open(path.c_str())) return "";
  const int64_t every = reader.npoints / count + 1;
  std::string text;
  for (int64_t i = 0; reader.read_point(); ++i) {
    if (i % every != every / 2) continue;
    char line[160];
    std::snprintf(line, sizeof(line), "%.3f %.3f %.3f\n", reader.point.get_x(), reader.point.get_y(),
                  reader.point.get_z() + 0.05 * static_cast<double>(i % 5 - 2));
    text += line;
  }
  reader.close();
  return text;
}

}  // namespace lastest

#endif
