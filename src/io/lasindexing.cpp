#include "io/lasindexing.h"

#include <algorithm>
#include <cstdio>

#include "index/lasindex.h"
#include "io/lasreader_las.h"

namespace {

// Every point of the file through `visit`; false when the file cannot be
// opened or ends before its points do.
template <class Visit>
bool read_points(const char* file_name, LASreaderLAS& reader, Visit visit) {
  constexpr uint32_t decompress_coordinates = 1;  // only the coordinates are needed
  if (!reader.open(file_name, LASreaderLAS::default_io_buffer_size, false, decompress_coordinates)) return false;
  while (reader.read_point()) visit(reader.point.get_x(), reader.point.get_y());
  const bool complete = reader.get_incomplete_inputs().empty() && reader.p_count == reader.npoints;
  reader.close();
  return complete;
}

}  // namespace

std::unique_ptr<LASindex> build_index(const char* file_name, const LASindexSettings& settings) {
  LASreaderLAS reader;
  double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
  bool first = true;
  auto grow = [&](double x, double y) {
    if (first) {
      min_x = max_x = x;
      min_y = max_y = y;
      first = false;
      return;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  };
  bool ok = read_points(file_name, reader, grow);
  if (ok) {
    // The header's box too, so that a reader that checks the index against
    // it finds it inside.
    grow(reader.header.min_x, reader.header.min_y);
    grow(reader.header.max_x, reader.header.max_y);
  }
  LASindexBuilder builder(settings);
  ok = ok && builder.begin(reader.npoints, min_x, min_y, max_x, max_y);
  ok = ok && read_points(file_name, reader, [&](double x, double y) { builder.add(x, y); });
  std::unique_ptr<LASindex> index = ok ? builder.finish() : nullptr;
  if (!index) fprintf(stderr, "ERROR: cannot index '%s'\n", file_name);
  return index;
}
