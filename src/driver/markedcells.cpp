#include "driver/markedcells.h"

#include <algorithm>
#include <cmath>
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

bool MarkedCells::box(int64_t* col_lo, int64_t* row_lo, int64_t* col_hi, int64_t* row_hi) const {
  if (!complete || cells.empty()) return false;
  *col_lo = *col_hi = as_signed(cells[0].col);
  *row_lo = *row_hi = as_signed(cells[0].row);
  for (const GridCell& c : cells) {
    *col_lo = std::min(*col_lo, as_signed(c.col));
    *col_hi = std::max(*col_hi, as_signed(c.col));
    *row_lo = std::min(*row_lo, as_signed(c.row));
    *row_hi = std::max(*row_hi, as_signed(c.row));
  }
  return true;
}

bool MarkedCells::build() {
  bits.clear();
  width = height = 0;
  int64_t col_lo = 0, row_lo = 0, col_hi = 0, row_hi = 0;
  if (!box(&col_lo, &row_lo, &col_hi, &row_hi)) return false;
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

namespace {

// The cell of a point along one axis from its stored integer, as the first
// pass computes it, in signed numbers.
int64_t cell_of(int64_t integer, const AxisQuantization& q, float step) {
  const float relative = relative_coordinate(static_cast<int32_t>(integer), q.scale, q.offset, q.origin);
  return static_cast<int32_t>(lidar_axis_cell(relative, step));
}

// The lowest 32-bit integer for which the (monotonic) test holds, or 2^31
// when there is none.
template <typename Test>
int64_t first_where(const Test& test) {
  int64_t lo = INT32_MIN;
  int64_t hi = int64_t(INT32_MAX) + 1;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (test(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

bool finite(const AxisQuantization& q) {
  return std::isfinite(q.scale) && std::isfinite(q.offset) && std::isfinite(q.origin);
}

// Most blocks along one axis: each keeps the range of its cells while the
// bitmap is built.
constexpr uint64_t max_axis_blocks = uint64_t(1) << 20;

// One axis while the test is built: the integers that can fall into the
// cells from lo to hi (signed), and for each block the cells of its ends.
struct AxisPlan {
  AxisQuantization q;
  int64_t first = 0;
  int64_t last = -1;  // empty
  uint64_t cells = 0;
  unsigned shift = 0;
  // With a negative scale the cells fall as the integers rise: keys are the
  // cells times the sign, so that they rise with the block in both cases.
  int64_t sign = 1;
  std::vector<int64_t> key_lo;
  std::vector<int64_t> key_hi;

  AxisPlan(const AxisQuantization& quantization, int64_t lo, int64_t hi, float step)
      : q(quantization), cells(static_cast<uint64_t>(hi - lo + 1)) {
    const auto cell = [this, step](int64_t i) { return cell_of(i, q, step); };
    if (q.scale >= 0) {
      first = first_where([&](int64_t i) { return cell(i) >= lo; });
      last = first_where([&](int64_t i) { return cell(i) > hi; }) - 1;
    } else {
      sign = -1;
      first = first_where([&](int64_t i) { return cell(i) <= hi; });
      last = first_where([&](int64_t i) { return cell(i) < lo; }) - 1;
    }
  }
  bool empty() const { return first > last; }
  uint64_t span() const { return static_cast<uint64_t>(last - first); }
  uint64_t blocks() const { return (span() >> shift) + 1; }

  // The cell range of every block, as keys.
  void plan_blocks(float step) {
    const uint64_t n = blocks();
    key_lo.resize(n);
    key_hi.resize(n);
    for (uint64_t k = 0; k < n; ++k) {
      const int64_t start = first + static_cast<int64_t>(k << shift);
      const int64_t end = std::min(start + (int64_t(1) << shift) - 1, last);
      const int64_t a = sign * cell_of(start, q, step);
      const int64_t b = sign * cell_of(end, q, step);
      key_lo[k] = std::min(a, b);
      key_hi[k] = std::max(a, b);
    }
  }
  // The blocks that may hold a point of this cell: [*from, *to], empty when
  // *from > *to.
  void blocks_of(int64_t cell, uint64_t* from, uint64_t* to) const {
    const int64_t key = sign * cell;
    *from = static_cast<uint64_t>(std::lower_bound(key_hi.begin(), key_hi.end(), key) - key_hi.begin());
    const uint64_t past = static_cast<uint64_t>(std::upper_bound(key_lo.begin(), key_lo.end(), key) - key_lo.begin());
    *to = past - 1;  // wraps to the largest value when there is none: *from > *to
    if (past == 0) *from = 1, *to = 0;
  }
};

}  // namespace

bool CoarseCells::build(const MarkedCells& marked, const AxisQuantization& x, const AxisQuantization& y,
                        float step) {
  bits.clear();
  int64_t col_lo = 0, row_lo = 0, col_hi = 0, row_hi = 0;
  if (!finite(x) || !finite(y) || !std::isfinite(step) || !(step > 0.0f)) return false;
  if (!marked.box(&col_lo, &row_lo, &col_hi, &row_hi)) return false;
  try {
    AxisPlan px(x, col_lo, col_hi, step);
    AxisPlan py(y, row_lo, row_hi, step);
    if (px.empty() || py.empty()) {
      // No stored integer reaches the box: one block that is never flagged.
      x_axis = y_axis = Axis{0, 0, 0, 1};
      bits.assign(1, 0);
      return true;
    }
    // Blocks of about a quarter cell, then fewer where there would be too
    // many of them.
    for (AxisPlan* p : {&px, &py}) {
      while (p->shift < 31 && p->blocks() > 4 * p->cells) ++p->shift;
      while (p->shift < 31 && p->blocks() > max_axis_blocks) ++p->shift;
    }
    while (px.blocks() * py.blocks() > max_bits) {
      AxisPlan* p = (px.blocks() >= py.blocks() && px.shift < 31) ? &px : &py;
      ++p->shift;
    }
    px.plan_blocks(step);
    py.plan_blocks(step);
    const uint64_t columns = px.blocks();
    bits.assign(static_cast<size_t>((columns * py.blocks() + 63) / 64), 0);
    for (const GridCell& c : marked.get_cells()) {
      uint64_t col_from = 0, col_to = 0, row_from = 0, row_to = 0;
      px.blocks_of(static_cast<int32_t>(c.col), &col_from, &col_to);
      py.blocks_of(static_cast<int32_t>(c.row), &row_from, &row_to);
      for (uint64_t j = row_from; j <= row_to; ++j) {
        for (uint64_t i = col_from; i <= col_to; ++i) {
          const uint64_t b = j * columns + i;
          bits[b >> 6] |= uint64_t(1) << (b & 63);
        }
      }
    }
    x_axis = Axis{static_cast<uint32_t>(px.first), static_cast<uint32_t>(px.span()), px.shift,
                  static_cast<uint32_t>(columns)};
    y_axis = Axis{static_cast<uint32_t>(py.first), static_cast<uint32_t>(py.span()), py.shift,
                  static_cast<uint32_t>(py.blocks())};
  } catch (const std::bad_alloc&) {
    bits.clear();
    bits.shrink_to_fit();
    return false;
  }
  return true;
}
