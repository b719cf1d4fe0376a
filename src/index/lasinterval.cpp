/*
 * Keeps, per cell index, the cell's point count, its intervals and their summed length, and reads
 * and writes them as the LASV section. A query names cells with get_cell and
 * add_current_cell_to_merge_cell_set, then merge combines the collected cells into one list sorted
 * by start, closing gaps of at most threshold. has_intervals then hands out that list one interval
 * at a time through start and end. merge always empties the merge set, and clear_merged resets the
 * list and its counts.
 */
#include "index/lasinterval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "index/indexstream.h"

using indexstream::read_32;
using indexstream::read_bytes;
using indexstream::write_32;
using indexstream::write_signature;

namespace {

// is_ordered is cleared by an interval that starts at or before the previous end, or whose start
// exceeds its end; such a cell cannot be copied as it stands when merged. total grows by each
// interval's length, [10, 19] adding 10.
void append_intervals(LASinterval::Cell& cell, const LASinterval::Interval* intervals, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const LASinterval::Interval& interval = intervals[i];
    if (!cell.intervals.empty()) {
      const LASinterval::Interval& last = cell.intervals.back();
      if (interval.start <= last.end) cell.is_ordered = false;
    }
    if (interval.start > interval.end) cell.is_ordered = false;
    cell.total += static_cast<uint64_t>(interval.end) - interval.start + 1;
    cell.intervals.push_back(interval);
  }
}

}  // namespace

bool LASinterval::read(ByteStreamIn& stream) {
  char signature[5] = {0, 0, 0, 0, 0};
  if (!read_bytes(stream, signature, 4)) {
    fprintf(stderr, "ERROR (LASinterval): reading signature\n");
    return false;
  }
  if (memcmp(signature, "LASV", 4) != 0) {
    fprintf(stderr, "ERROR (LASinterval): wrong signature %4s instead of 'LASV'\n", signature);
    return false;
  }
  uint32_t version;
  if (!read_32(stream, version)) {
    fprintf(stderr, "ERROR (LASinterval): reading version\n");
    return false;
  }
  uint32_t number_cells;
  if (!read_32(stream, number_cells)) {
    fprintf(stderr, "ERROR (LASinterval): reading number of cells\n");
    return false;
  }
  // Earlier cells, the merge set and the merged list are dropped only once the header fields have
  // been read.
  cells.clear();
  merge_set.clear();
  clear_merged();
  current = nullptr;
  // Counts are not trusted for allocation: cells and intervals are added as
  // their bytes arrive, so a count larger than the data ends at the data.
  for (uint32_t c = 0; c < number_cells; c++) {
    int32_t cell_index;
    if (!read_32(stream, cell_index)) {
      fprintf(stderr, "ERROR (LASinterval): reading cell index\n");
      return false;
    }
    uint32_t number_intervals;
    if (!read_32(stream, number_intervals)) {
      fprintf(stderr, "ERROR (LASinterval): reading number of intervals in cell\n");
      return false;
    }
    uint32_t number_points;
    if (!read_32(stream, number_points)) {
      fprintf(stderr, "ERROR (LASinterval): reading number of points in cell\n");
      return false;
    }
    // Writers list the cells in ascending order: then each goes in at the end.
    Cell& cell = cells.emplace_hint(cells.end(), cell_index, Cell())->second;
    cell.full += number_points;
    for (uint32_t i = 0; i < number_intervals; i++) {
      Interval interval;
      if (!read_32(stream, interval.start)) {
        fprintf(stderr, "ERROR (LASinterval): reading start %d of interval\n", static_cast<int>(i));
        return false;
      }
      if (!read_32(stream, interval.end)) {
        fprintf(stderr, "ERROR (LASinterval): reading end %d of interval\n", static_cast<int>(i));
        return false;
      }
      append_intervals(cell, &interval, 1);
    }
  }
  return true;
}

bool LASinterval::write(ByteStreamOut& stream) const {
  if (!write_signature(stream, "LASV") || !write_32(stream, uint32_t{0}) ||
      !write_32(stream, static_cast<uint32_t>(cells.size()))) {
    return false;
  }
  // Cells go out in the map's iteration order, each with its interval count and full ahead of its
  // intervals, the layout read expects.
  for (const auto& [index, cell] : cells) {
    if (!write_32(stream, index) || !write_32(stream, static_cast<uint32_t>(cell.intervals.size())) ||
        !write_32(stream, cell.full)) {
      return false;
    }
    for (const Interval& interval : cell.intervals) {
      if (!write_32(stream, interval.start) || !write_32(stream, interval.end)) return false;
    }
  }
  return true;
}

void LASinterval::add_cell(int32_t cell_index, uint32_t cell_full, const std::vector<Interval>& intervals) {
  // An existing cell is extended, not replaced: full adds up and the intervals append, updating
  // total and is_ordered as read does.
  Cell& cell = cells[cell_index];
  cell.full += cell_full;
  append_intervals(cell, intervals.data(), intervals.size());
}

bool LASinterval::get_cell(int32_t cell_index) {
  const auto found = cells.find(cell_index);
  // A missing cell leaves current null, so the next add_current_cell_to_merge_cell_set does
  // nothing.
  current = found == cells.end() ? nullptr : &found->second;
  return current != nullptr;
}

void LASinterval::add_current_cell_to_merge_cell_set() {
  if (current != nullptr) merge_set.push_back(current);
}

void LASinterval::clear_merged() {
  merged.clear();
  next_merged = 0;
  full = 0;
  total = 0;
}

bool LASinterval::merge() {
  // The merge set is emptied whatever the outcome, so the next query starts its own.
  const bool merged_some = merge_set_into_list();
  merge_set.clear();
  return merged_some;
}

bool LASinterval::merge_set_into_list() {
  clear_merged();
  if (merge_set.empty()) return false;
  // A single ordered cell is copied as it is, with no sorting or joining; an empty interval list
  // still gives false.
  if (merge_set.size() == 1 && merge_set[0]->is_ordered) {
    merged = merge_set[0]->intervals;
    full = merge_set[0]->full;
    total = merge_set[0]->total;
    return !merged.empty();
  }
  // Several cells, or one whose intervals overlap or come out of order:
  // merged, so that no point is delivered twice and the reader only moves
  // forward.
  std::vector<Interval> all;
  for (const Cell* cell : merge_set) {
    full += cell->full;
    for (const Interval& interval : cell->intervals) {
      // Inverted intervals are dropped, while full still counts each cell's points.
      if (interval.start <= interval.end) all.push_back(interval);
    }
  }
  if (all.empty()) return false;
  std::stable_sort(all.begin(), all.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
  Interval current_interval = all[0];
  total = static_cast<uint64_t>(current_interval.end) - current_interval.start + 1;
  for (size_t i = 1; i < all.size(); i++) {
    const Interval& next = all[i];
    // In 64 bits: a gap of more than 2^31 points stays a gap.
    const int64_t gap = static_cast<int64_t>(next.start) - static_cast<int64_t>(current_interval.end);
    // With threshold 1000, [0, 99] and [1050, 1100] (gap 951) join into [0, 1100] with total 1101,
    // gap included. [0, 99] and [2000, 2099] (gap 1901) stay apart with total 200. An interval
    // inside the current one adds nothing.
    if (gap > static_cast<int64_t>(threshold)) {
      merged.push_back(current_interval);
      current_interval = next;
      total += static_cast<uint64_t>(next.end) - next.start + 1;
    } else if (next.end > current_interval.end) {
      total += next.end - current_interval.end;
      current_interval.end = next.end;
    }
  }
  merged.push_back(current_interval);
  return true;
}

bool LASinterval::has_intervals() {
  // Each call moves the cursor on by one; once past the end it keeps answering false until
  // clear_merged resets next_merged.
  if (next_merged >= merged.size()) return false;
  start = merged[next_merged].start;
  end = merged[next_merged].end;
  next_merged++;
  return true;
}
