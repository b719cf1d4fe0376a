#include "driver/pointsource.h"

#include <utility>

PointSourceMemory::PointSourceMemory(const PointSourceHeader& source_header, std::vector<PointSourcePoint> points,
                                     const char* file_name)
    : points(std::move(points)), file_name(file_name) {
  header = source_header;
}

bool PointSourceMemory::read_point() {
  if (next >= points.size()) return false;
  point = points[next++];
  return true;
}

bool PointSourceMemory::close() {
  next = points.size();
  return true;
}
