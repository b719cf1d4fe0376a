// The interval part of a spatial index: for every cell that holds points,
// the runs of point indices (intervals, both ends inclusive) of those points,
// and the merging of the intervals of the cells an area touches into one
// sorted list.
#ifndef TIECHECK_INDEX_LASINTERVAL_H
#define TIECHECK_INDEX_LASINTERVAL_H

#include <cstdint>
#include <cstddef>
#include <map>
#include <vector>

class ByteStreamIn;
class ByteStreamOut;

class LASinterval {
 public:
  struct Interval {
    uint32_t start;
    uint32_t end;  // inclusive
  };
  struct Cell {
    uint32_t full = 0;   // points stored for the cell
    uint64_t total = 0;  // point indices its intervals cover
    std::vector<Interval> intervals;
    // The intervals ascend and do not overlap: the list can be read as it
    // is.
    bool is_ordered = true;
  };

  // The largest gap between intervals that merge() closes.
  uint32_t threshold;

  explicit LASinterval(uint32_t threshold = 1000) : threshold(threshold) {}

  // Reads the interval part ("LASV", version, cells); prints "ERROR
  // (LASinterval): ...\n" and fails at the first field it cannot read. A
  // cell index that comes twice adds its intervals to the first.
  [[nodiscard]] bool read(ByteStreamIn& stream);
  // Writes the cells in the order of their index.
  [[nodiscard]] bool write(ByteStreamOut& stream) const;

  // Adds the intervals of a cell (the writer's way in). The intervals must
  // lie in file order.
  void add_cell(int32_t cell_index, uint32_t full, const std::vector<Interval>& intervals);

  const std::map<int32_t, Cell>& get_cells() const { return cells; }
  uint32_t get_number_cells() const { return static_cast<uint32_t>(cells.size()); }

  // Selects a cell by index; false when there is none. add_current_cell...
  // puts the selected cell into the merge set.
  bool get_cell(int32_t cell_index);
  void add_current_cell_to_merge_cell_set();
  void clear_merge_cell_set() { merge_set.clear(); }

  // Merges the intervals of the merge set into the merged list, which
  // replaces the previous one; false (and an empty list) when the set is
  // empty. With one cell whose list ascends without overlaps, that list is
  // the result; otherwise all intervals are ordered by start, and one that
  // begins at most `threshold` indices after the end of the one before (or
  // overlaps it) is absorbed. full and total describe the result. The merge
  // set is empty afterwards.
  bool merge();
  uint32_t full = 0;
  uint64_t total = 0;

  // Iteration over the merged list: get_merged_cell() rewinds; every
  // has_intervals() moves to the next interval (start, end); false at the
  // end.
  void get_merged_cell() { next_merged = 0; }
  bool has_intervals();
  uint32_t start = 0;
  uint32_t end = 0;
  // Forgets the merged list.
  void clear_merged();

 private:
  bool merge_set_into_list();

  std::map<int32_t, Cell> cells;
  const Cell* current = nullptr;
  std::vector<const Cell*> merge_set;
  std::vector<Interval> merged;
  size_t next_merged = 0;
};

#endif
