#include "driver/markedcells.h"

#include <algorithm>
#include <new>

namespace {

int64_t as_signed(uint32_t index) { return static_cast<int32_t>(index); }

}  // namespace

void MarkedCells::add(GridCell cell) {
  if (!complete) return;
  try {
    cells.push_back(cell);
  } catch (const std::bad_alloc&) {
    // Grid A still has the cell: without the full list the caller asks it.
    complete = false;
    cells.clear();
    cells.shrink_to_fit();
  }
}

bool MarkedCells::build() {
  bits.clear();
  width = height = 0;
  if (!complete || cells.empty()) return false;
  int64_t col_lo = as_signed(cells[0].col), col_hi = col_lo;
  int64_t row_lo = as_signed(cells[0].row), row_hi = row_lo;
  for (const GridCell& c : cells) {
    col_lo = std::min(col_lo, as_signed(c.col));
    col_hi = std::max(col_hi, as_signed(c.col));
    row_lo = std::min(row_lo, as_signed(c.row));
    row_hi = std::max(row_hi, as_signed(c.row));
  }
  const uint64_t w = static_cast<uint64_t>(col_hi - col_lo + 1);
  const uint64_t h = static_cast<uint64_t>(row_hi - row_lo + 1);
  // Each side alone first: two sides of 2^32 would overflow the product.
  if (w > max_bitmap_bits || h > max_bitmap_bits || w * h > max_bitmap_bits) return false;
  try {
    bits.assign(static_cast<size_t>((w * h + 63) / 64), 0);
  } catch (const std::bad_alloc&) {
    bits.clear();
    return false;
  }
  min_col = static_cast<uint32_t>(col_lo);
  min_row = static_cast<uint32_t>(row_lo);
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  for (const GridCell& c : cells) {
    const uint64_t i = static_cast<uint64_t>(c.row - min_row) * width + (c.col - min_col);
    bits[i >> 6] |= uint64_t(1) << (i & 63);
  }
  return true;
}

bool MarkedCells::any_in(int64_t col_lo, int64_t row_lo, int64_t col_hi, int64_t row_hi) const {
  if (!complete) return true;
  for (const GridCell& c : cells) {
    const int64_t col = as_signed(c.col);
    const int64_t row = as_signed(c.row);
    if (col_lo <= col && col <= col_hi && row_lo <= row && row <= row_hi) return true;
  }
  return false;
}
