// The cells that control points mark, kept for the one question the first
// pass asks of every LiDAR point: is its cell marked? Grid A answers it in
// general; this answers it with one bit test in a flat bitmap over the
// bounding box of the marked cells, and says where the bitmap would be too
// large, so that the caller asks the grid instead.
#ifndef TIECHECK_DRIVER_MARKEDCELLS_H
#define TIECHECK_DRIVER_MARKEDCELLS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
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

  // The box of the cells added, in signed column and row numbers, both
  // ends included. False when no cell was added or the list is not
  // complete.
  bool box(int64_t* col_lo, int64_t* row_lo, int64_t* col_hi, int64_t* row_hi) const;

 private:
  std::vector<GridCell> cells;
  bool complete = true;
  std::vector<uint64_t> bits;
  uint32_t min_col = 0;
  uint32_t min_row = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// How records are stored along one axis and where the run counts cells
// from: a coordinate is integer * scale + offset - origin (see
// relative_coordinate), its cell floor of that over the step.
struct AxisQuantization {
  double scale = 1.0;
  double offset = 0.0;
  double origin = 0.0;
};

// A first, coarse test of a record straight from its stored integers X and
// Y, so that the records far from every marked cell (nearly all of them)
// cost no floating-point work. The integers are cut into blocks of 2^shift
// values along each axis; a block pair is flagged when some marked cell
// lies within the cells of its corner points. The cell of a point is a
// non-decreasing function of its integer for a positive scale factor and a
// non-increasing one for a negative one (every step of relative_coordinate
// and lidar_point_cell rounds monotonically), so the cells of a block lie
// between those of its first and last integer: a point of a marked cell is
// never turned away. Points that pass still take the exact test.
class CoarseCells {
 public:
  // Most bits of the block bitmap (2 MiB).
  static constexpr uint64_t max_bits = uint64_t(1) << 24;

  // Builds the test for records of this quantization, for the cells
  // marked so far (with or without their bitmap). False, leaving no test,
  // when the list of cells is empty or not complete, a scale, offset,
  // origin or the step is not finite (or the step not positive), or there
  // is no memory.
  [[nodiscard]] bool build(const MarkedCells& marked, const AxisQuantization& x, const AxisQuantization& y,
                           float step);
  bool is_built() const { return !bits.empty(); }

  // Where the integers of one axis fall: from first (two's complement) to
  // first + span, in blocks of 2^shift integers.
  struct Axis {
    uint32_t first = 0;  // the lowest integer that may fall into the box
    uint32_t span = 0;   // the last such integer minus the first
    unsigned shift = 0;
    uint32_t blocks = 0;
  };

  // The test as a few plain values, for a loop over many records to keep
  // in registers; valid while this lives and is not built again.
  struct Test {
    const uint64_t* bits;
    Axis x, y;

    // False only when no point with these stored integers can lie in a
    // marked cell.
    bool may_be_marked(int32_t X, int32_t Y) const {
      const uint32_t dx = static_cast<uint32_t>(X) - x.first;
      const uint32_t dy = static_cast<uint32_t>(Y) - y.first;
      if (dx > x.span || dy > y.span) return false;
      const uint64_t i = static_cast<uint64_t>(dy >> y.shift) * x.blocks + (dx >> x.shift);
      return (bits[i >> 6] >> (i & 63)) & 1u;
    }
    // The first of the records from record up to end (records of
    // record_length bytes, X and Y first) that may lie in a marked cell, or
    // end. A loop of its own: nearly every record ends here.
    const uint8_t* next(const uint8_t* record, const uint8_t* end, size_t record_length) const {
      for (; record != end; record += record_length) {
        int32_t xy[2];
        std::memcpy(xy, record, sizeof(xy));
        if (may_be_marked(xy[0], xy[1])) break;
      }
      return record;
    }
  };
  // Only once built.
  Test test() const { return {bits.data(), x_axis, y_axis}; }
  bool may_be_marked(int32_t X, int32_t Y) const { return test().may_be_marked(X, Y); }

  // The widths of the blocks, 2^shift integers, for tests and benchmarks.
  unsigned x_shift() const { return x_axis.shift; }
  unsigned y_shift() const { return y_axis.shift; }

 private:
  std::vector<uint64_t> bits;
  Axis x_axis;
  Axis y_axis;
};

#endif
