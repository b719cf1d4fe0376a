// The cells that control points mark, kept for the one question the first
// pass asks of every LiDAR point: is its cell marked? Grid A answers it in
// general; this answers it with one bit test in a flat bitmap over the
// bounding box of the marked cells, and says where the bitmap would be too
// large, so that the caller asks the grid instead.
#ifndef TIECHECK_DRIVER_MARKEDCELLS_H
#define TIECHECK_DRIVER_MARKEDCELLS_H

#include <cstdint>
#include <vector>

#include "driver/gridcell.h"

class MarkedCells {
 public:
  // Most bits of the bitmap (16 MiB); a larger box of marked cells has
  // none.
  static constexpr uint64_t max_bitmap_bits = uint64_t(1) << 27;

  // Marks a cell (also one marked before). When there is no memory to keep
  // it the list is given up: is_complete() turns false.
  void add(GridCell cell);
  bool is_complete() const { return complete; }
  // The cells added (a cell added twice is there twice).
  const std::vector<GridCell>& get_cells() const { return cells; }

  // Builds the bitmap of the cells added so far. False, leaving no bitmap,
  // when no cell was added, the list is not complete, the box of the cells (taken over signed column
  // and row numbers) holds more than max_bitmap_bits cells, or there is no
  // memory for it.
  [[nodiscard]] bool build();
  bool has_bitmap() const { return !bits.empty(); }

  // Whether the cell was marked; only with a bitmap.
  bool contains(GridCell cell) const {
    const uint32_t dc = cell.col - min_col;  // wraps for cells left of the box
    const uint32_t dr = cell.row - min_row;
    if (dc >= width || dr >= height) return false;
    const uint64_t i = static_cast<uint64_t>(dr) * width + dc;
    return (bits[i >> 6] >> (i & 63)) & 1u;
  }

  // Whether any marked cell lies in the rectangle of cells from (col_lo,
  // row_lo) to (col_hi, row_hi), both included, in signed numbers; true
  // when the list is not complete.
  bool any_in(int64_t col_lo, int64_t row_lo, int64_t col_hi, int64_t row_hi) const;

 private:
  std::vector<GridCell> cells;
  bool complete = true;
  std::vector<uint64_t> bits;
  uint32_t min_col = 0;
  uint32_t min_row = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

#endif
