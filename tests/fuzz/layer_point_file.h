// The point file the layer-file fuzz target reads its inputs against: LAS
// 1.2, point format 1, 40 points with varied classes and returns. Its
// header (file source ID 4711, GUID zero) is what the seed layer files were
// written for.
#ifndef TIECHECK_TESTS_FUZZ_LAYER_POINT_FILE_H
#define TIECHECK_TESTS_FUZZ_LAYER_POINT_FILE_H

#include <string>

#include "io/laswriter_las.h"
#include "las/lasheader.h"
#include "las/laspoint.h"

namespace layer_point_file {

constexpr int number_of_points = 40;

inline bool write(const std::string& path) {
  LASheader header;
  header.point_data_format = 1;
  header.point_data_record_length = 28;
  header.file_source_ID = 4711;
  LASpoint point;
  if (!point.init(&header, 1, 28)) return false;
  LASwriterLAS writer;
  if (!writer.open(path.c_str(), &header)) return false;
  for (int i = 0; i < number_of_points; i++) {
    point.X = i * 100;
    point.Y = i * 37;
    point.Z = 500 + i * 3;
    point.intensity = static_cast<uint16_t>(i);
    point.number_of_returns = static_cast<uint8_t>(1 + i % 3);
    point.return_number = static_cast<uint8_t>(1 + (i / 3) % point.number_of_returns);
    point.classification = static_cast<uint8_t>(i % 7);
    point.user_data = static_cast<uint8_t>(i);
    point.gps_time = i * 0.25;
    writer.update_inventory(&point);
    if (!writer.write_point(&point)) return false;
  }
  if (!writer.update_header(&header, true)) return false;
  return writer.close() > 0;
}

}  // namespace layer_point_file

#endif
