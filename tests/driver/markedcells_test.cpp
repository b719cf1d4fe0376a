#include "driver/markedcells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "driver/gridcell.h"
#include "driver/lasraster.h"

namespace {

GridCell cell(int64_t col, int64_t row) {
  return {static_cast<uint32_t>(static_cast<int32_t>(col)), static_cast<uint32_t>(static_cast<int32_t>(row))};
}

// The bitmap answers exactly what grid A answers, for the marked cells, the
// cells around them and cells far away (also across the wrap-around of the
// grid's unsigned indices).
TEST(MarkedCells, BitmapAgreesWithTheGrid) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> centres;
  };
  const Case cases[] = {
      {"one control point at the origin", {{0, 0}}},
      {"control points on both sides of zero", {{-3, 2}, {4, -7}, {0, 0}}},
      {"a row of neighbours sharing cells", {{10, 10}, {11, 10}, {12, 10}, {12, 11}}},
      {"a wide and flat box", {{-5000, 3}, {5000, 3}}},
      {"near the lowest signed index", {{INT32_MIN + 1, 0}, {INT32_MIN + 5, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASraster grid;
    ASSERT_TRUE(grid.set_cell_type("occupancy"));
    MarkedCells marked;
    for (const auto& centre : c.centres) {
      GridCell cells[9];
      neighbourhood(cell(centre.first, centre.second), cells);
      for (const GridCell& m : cells) {
        ASSERT_TRUE(grid.add(m.col, m.row));
        marked.add(m);
      }
    }
    ASSERT_TRUE(marked.build());
    for (const auto& centre : c.centres) {
      for (int64_t dr = -3; dr <= 3; ++dr) {
        for (int64_t dc = -3; dc <= 3; ++dc) {
          const GridCell q = cell(centre.first + dc, centre.second + dr);
          EXPECT_EQ(marked.contains(q), grid.read(q.col, q.row)) << q.col << " " << q.row;
        }
      }
    }
    for (const GridCell far : {cell(INT32_MAX, 0), cell(0, INT32_MAX), cell(INT32_MIN, INT32_MIN), cell(-1, -1000000)}) {
      EXPECT_EQ(marked.contains(far), grid.read(far.col, far.row)) << far.col << " " << far.row;
    }
  }
}

// Boxes the bitmap does not take: the caller then asks the grid.
TEST(MarkedCells, NoBitmapWhereItWouldBeTooLarge) {
  struct Case {
    const char* name;
    std::vector<GridCell> cells;
  };
  const Case cases[] = {
      {"no cell", {}},
      {"cells at both ends of the signed range", {cell(INT32_MIN, 0), cell(INT32_MAX, 0)}},
      // The neighbourhood of the highest column wraps to the lowest one.
      {"a neighbourhood across the wrap-around", {cell(INT32_MAX, 5), cell(INT32_MIN, 5)}},
      {"both sides just over the limit together", {cell(0, 0), cell(20000, 20000)}},
      {"both sides of 2^32 cells (their product overflows 64 bits)",
       {cell(INT32_MIN, INT32_MIN), cell(INT32_MAX, INT32_MAX)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedCells marked;
    for (const GridCell& m : c.cells) marked.add(m);
    EXPECT_FALSE(marked.build());
    EXPECT_FALSE(marked.has_bitmap());
  }
  MarkedCells at_limit;
  at_limit.add(cell(0, 0));
  at_limit.add(cell((1 << 14) - 1, (1 << 13) - 1));  // 2^27 cells
  EXPECT_TRUE(at_limit.build());
  EXPECT_TRUE(at_limit.contains(cell((1 << 14) - 1, (1 << 13) - 1)));
  EXPECT_FALSE(at_limit.contains(cell(1, 0)));
}

TEST(MarkedCells, AnyInRectangle) {
  MarkedCells marked;
  marked.add(cell(-2, 3));
  marked.add(cell(10, -4));
  struct Case {
    const char* name;
    int64_t col_lo, row_lo, col_hi, row_hi;
    bool expected;
  };
  const Case cases[] = {
      {"holds the negative column", -2, 3, -2, 3, true},
      {"edges included", -5, -4, 10, 0, true},
      {"between the cells", -1, -3, 9, 2, false},
      {"one row short", -10, 4, 20, 10, false},
      {"one column short", 11, -10, 20, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(marked.any_in(c.col_lo, c.row_lo, c.col_hi, c.row_hi), c.expected);
  }
}

}  // namespace
