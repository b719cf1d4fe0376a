/*
 * Default no-op hooks of PointSource, and an in-memory source that hands out its vector's points
 * in order through a cursor; close() moves the cursor to the end.
 */
#include "driver/pointsource.h"

#include <cassert>
#include <utility>

uint32_t PointSource::peek_records(const uint8_t**, uint32_t*) { return 0; }

void PointSource::select_inputs(InputSelector) {}

void PointSource::select_rectangles(const std::vector<Rectangle>&) {}

// The default peek_records offers 0 records, so 0 is the only count a caller may skip.
void PointSource::skip_records([[maybe_unused]] uint32_t n) { assert(n == 0); }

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
