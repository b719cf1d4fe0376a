// Untrusted spatial indexes: reading must end cleanly (no crash, hang or
// over-read) whatever the bytes; an index that reads writes back to bytes
// that read to the same index; and an index that fits a file offers, for
// any area, each point index at most once, in ascending order, inside the
// file. Many rectangles in one query select the points of every rectangle
// queried alone, as ascending intervals inside the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "index/lasindex.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"

namespace {

// Stands in for a reader: seek moves, each read moves one point on.
struct Cursor {
  int64_t p_count = 0;
  int64_t npoints = 0;
  bool seek(int64_t index) {
    if (index < 0 || index >= npoints) abort();
    p_count = index;
    return true;
  }
};

void check_candidates(LASindex& index, int64_t npoints) {
  Cursor cursor;
  cursor.npoints = npoints;
  int64_t last = -1;
  int64_t offered = 0;
  while (index.seek_next(cursor)) {
    if (cursor.p_count <= last || cursor.p_count >= npoints) abort();
    last = cursor.p_count;
    cursor.p_count++;
    if (++offered > npoints) abort();
  }
  if (static_cast<uint64_t>(offered) != index.get_total()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const QuietStderr quiet;
  ByteStreamInArrayLE in(data, static_cast<int64_t>(size));
  LASindex index;
  if (!index.read(in)) {
    // A refused index says why.
    if (!quiet.printed()) abort();
    return 0;
  }

  ByteStreamOutArrayLE out;
  if (!index.write(out)) abort();
  ByteStreamInArrayLE again(out.get_data(), out.get_size());
  LASindex back;
  if (!back.read(again)) abort();
  ByteStreamOutArrayLE out_again;
  if (!back.write(out_again)) abort();
  if (out_again.get_size() != out.get_size() || memcmp(out_again.get_data(), out.get_data(), out.get_size()) != 0) {
    abort();
  }

  // The file the index would fit: as many points as its intervals reach.
  int64_t npoints = 0;
  for (const auto& [cell, content] : index.get_interval()->get_cells()) {
    for (const LASinterval::Interval& i : content.intervals) npoints = std::max<int64_t>(npoints, int64_t{i.end} + 1);
  }
  const LASquadtree& q = *index.get_spatial();
  if (npoints > (1 << 22) ||
      !index.matches(npoints, q.min_x, q.min_y, q.max_x, q.max_y, "fuzz")) {
    return 0;
  }
  // Areas from the last bytes, in units of the bounds.
  const double w = static_cast<double>(q.max_x) - q.min_x;
  const double h = static_cast<double>(q.max_y) - q.min_y;
  for (size_t k = 0; k + 4 <= std::min<size_t>(size, 64); k += 4) {
    const double fx = data[size - 1 - k] / 200.0 - 0.1;
    const double fy = data[size - 2 - k] / 200.0 - 0.1;
    const double fs = data[size - 3 - k] / 100.0;
    const double cx = q.min_x + fx * w;
    const double cy = q.min_y + fy * h;
    switch (data[size - 4 - k] % 3) {
      case 0:
        index.intersect_rectangle(cx, cy, cx + fs * w, cy + fs * h);
        break;
      case 1:
        index.intersect_tile(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(fs * w));
        break;
      default:
        index.intersect_circle(cx, cy, fs * w);
        break;
    }
    check_candidates(index, npoints);
  }

  // The rectangles of the loop above in one query.
  std::vector<LASindex::Rectangle> rectangles;
  for (size_t k = 0; k + 4 <= std::min<size_t>(size, 64); k += 4) {
    const double cx = q.min_x + (data[size - 1 - k] / 200.0 - 0.1) * w;
    const double cy = q.min_y + (data[size - 2 - k] / 200.0 - 0.1) * h;
    const double fs = data[size - 3 - k] / 100.0;
    rectangles.push_back({cx, cy, cx + fs * w, cy + fs * h});
  }
  const bool any = index.intersect_rectangles(rectangles);
  const std::vector<std::pair<uint32_t, uint32_t>> together = index.selected_intervals();
  if (any == together.empty()) abort();
  for (size_t i = 0; i < together.size(); i++) {
    if (together[i].first > together[i].second || together[i].second >= npoints) abort();
    if (i > 0 && together[i].first <= together[i - 1].second) abort();
  }
  check_candidates(index, npoints);
  // Each rectangle alone, its cells' intervals joined as the many-rectangle
  // query joins them (a larger gap closed would add points of other cells).
  index.get_interval()->threshold = LASindex::rectangles_threshold;
  for (const LASindex::Rectangle& r : rectangles) {
    if (!index.intersect_rectangle(r.min_x, r.min_y, r.max_x, r.max_y)) continue;
    for (const auto& alone : index.selected_intervals()) {
      for (uint32_t p = alone.first; p <= alone.second && p - alone.first < 64; p++) {
        const auto after = std::upper_bound(together.begin(), together.end(), std::make_pair(p, UINT32_MAX));
        if (after == together.begin() || std::prev(after)->second < p) abort();
      }
    }
  }
  return 0;
}
