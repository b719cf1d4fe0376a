#include "driver/markedcells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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

// The marked cells, column and row.
using CellSet = std::set<std::pair<uint32_t, uint32_t>>;

// What the first pass keeps of a record: a finite point in a marked cell.
bool exactly_marked(const CellSet& marked, int32_t X, int32_t Y, const AxisQuantization& qx,
                    const AxisQuantization& qy, float step) {
  const float x = relative_coordinate(X, qx.scale, qx.offset, qx.origin);
  const float y = relative_coordinate(Y, qy.scale, qy.offset, qy.origin);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const GridCell cell = lidar_point_cell(x, y, step);
  return marked.count({cell.col, cell.row}) != 0;
}

// The stored integers around where cell edges near a coordinate fall: the
// edge of every cell from two before to two after, give or take 80
// integers (more than the float rounding of the relative coordinates moves
// an edge in these cases), clamped to 32 bits.
std::vector<int32_t> integers_near_edges(double coordinate, const AxisQuantization& q, float step) {
  std::vector<int32_t> integers;
  const double cell = std::floor((coordinate - q.origin) / step);
  for (int k = -2; k <= 3; ++k) {
    const double edge = (q.origin + (cell + k) * step - q.offset) / q.scale;
    for (int d = -80; d <= 80; ++d) {
      const double i = std::round(edge) + d;
      if (i >= INT32_MIN && i <= INT32_MAX) integers.push_back(static_cast<int32_t>(i));
    }
  }
  return integers;
}

struct Quantized {
  const char* name;
  AxisQuantization x, y;
  float step;
  std::vector<std::pair<double, double>> control_points;
  // Whether the blocks are no wider than a cell: then few records that the
  // exact test turns away pass the coarse one.
  bool fine_blocks = true;
};

// Quantizations, origins and steps the coarse test must stay conservative
// for.
const std::vector<Quantized>& quantizations() {
  static const std::vector<Quantized> cases = {
      {"centimetres, origin at the first control point", {0.01, 0.0, 431141.03}, {0.01, 0.0, 5163792.55}, 5.0f,
       {{431141.03, 5163792.55}, {434207.72, 5162543.53}, {431160.0, 5163800.0}}},
      {"millimetres, offsets far from the data", {0.001, 400000.0, 431141.03}, {0.001, 5000000.0, 5163792.55}, 2.0f,
       {{431141.03, 5163792.55}, {431999.99, 5163000.01}}},
      {"relative coordinates far from the origin: the float rounding moves an edge by up to 62 integers",
       {0.001, 0.0, -1000000.0}, {0.001, 0.0, 0.0}, 1.0f, {{1000.5, 2000000.25}, {1001.0, 1999990.0}}},
      {"negative coordinates and offsets", {0.01, -500000.0, -499990.0}, {0.01, -20.0, 0.0}, 3.0f,
       {{-500001.0, -7.5}, {-499950.0, -19.99}}},
      {"negative scale factors", {-0.01, 1000.0, 0.0}, {-0.25, 0.0, 3.0}, 1.5f, {{980.0, -4.0}, {1000.0, 3.0}}},
      {"scale factors wider than the step: cells no integer reaches", {10.0, 0.0, 0.0}, {7.0, 3.0, 1.0}, 1.0f,
       {{0.0, 0.0}, {55.0, 41.0}, {-1000.0, 200.0}}},
      {"a step of a few millimetres", {0.001, 0.0, 0.0}, {0.0001, 0.0, 0.0}, 0.003f, {{12.3456, 0.04}}},
      {"a huge scale factor: relative coordinates beyond single precision", {1e35, 0.0, 0.0}, {1e35, 0.0, 0.0},
       1.0f, {{0.0, 0.0}}},
      {"control points far beyond every stored integer", {0.001, 0.0, 0.0}, {0.001, 0.0, 0.0}, 5.0f,
       {{5e8, 5e8}}},
      // Blocks of many cells each.
      {"control points too far apart for a bitmap of their cells", {0.01, 0.0, 0.0}, {0.01, 0.0, 0.0}, 0.5f,
       {{0.0, 0.0}, {20000.25, 20000.75}, {-3000.0, 15.0}},
       false},
  };
  return cases;
}

// The cells around the control points of a case, and the coarse test for
// them (which needs no bitmap of the cells).
void build_both(const Quantized& c, CellSet* marked, CoarseCells* coarse) {
  MarkedCells cells;
  for (const auto& cp : c.control_points) {
    GridCell around[9];
    neighbourhood(control_point_cell(cp.first, cp.second, c.x.origin, c.y.origin, c.step), around);
    for (const GridCell& m : around) {
      cells.add(m);
      marked->insert({m.col, m.row});
    }
  }
  ASSERT_TRUE(coarse->build(cells, c.x, c.y, c.step));
}

// Every record at or next to a cell edge that the exact test keeps, the
// coarse test lets through; far away it turns records away.
TEST(CoarseCells, LetsThroughEveryPointOfAMarkedCellAtTheEdges) {
  for (const Quantized& c : quantizations()) {
    SCOPED_TRACE(c.name);
    CellSet marked;
    CoarseCells coarse;
    ASSERT_NO_FATAL_FAILURE(build_both(c, &marked, &coarse));
    int kept = 0;
    for (const auto& cp : c.control_points) {
      const std::vector<int32_t> xs = integers_near_edges(cp.first, c.x, c.step);
      const std::vector<int32_t> ys = integers_near_edges(cp.second, c.y, c.step);
      for (const int32_t X : xs) {
        for (const int32_t Y : ys) {
          if (!exactly_marked(marked, X, Y, c.x, c.y, c.step)) continue;
          ++kept;
          ASSERT_TRUE(coarse.may_be_marked(X, Y)) << X << " " << Y;
        }
      }
    }
    if (c.control_points[0].first < 1e8) {
      EXPECT_GT(kept, 0);  // the fixture reaches the cells
    }
    for (const int32_t far : {INT32_MIN, INT32_MAX}) {
      EXPECT_FALSE(coarse.may_be_marked(far, far) && !exactly_marked(marked, far, far, c.x, c.y, c.step));
    }
  }
}

// Random records over the blocks around the marked cells and over the whole
// 32-bit range: none that the exact test keeps is turned away, and where
// its blocks are fine the coarse test lets few more through than the exact
// one.
TEST(CoarseCells, AgreesWithTheExactTestOnRandomRecords) {
  std::mt19937_64 random(25);
  for (const Quantized& c : quantizations()) {
    SCOPED_TRACE(c.name);
    CellSet marked;
    CoarseCells coarse;
    ASSERT_NO_FATAL_FAILURE(build_both(c, &marked, &coarse));
    const auto near = [&](double coordinate, const AxisQuantization& q) {
      const double centre = std::round((coordinate - q.offset) / q.scale);
      const double reach = std::fabs(8.0 * c.step / q.scale) + 8.0;
      const double i = centre + std::uniform_real_distribution<double>(-reach, reach)(random);
      return static_cast<int32_t>(std::min(std::max(i, double(INT32_MIN)), double(INT32_MAX)));
    };
    int64_t exact = 0, passed = 0;
    for (int n = 0; n < 200000; ++n) {
      const auto& cp = c.control_points[n % c.control_points.size()];
      int32_t X, Y;
      if (n % 4 == 0) {
        X = static_cast<int32_t>(static_cast<uint32_t>(random()));
        Y = static_cast<int32_t>(static_cast<uint32_t>(random()));
      } else {
        X = near(cp.first, c.x);
        Y = near(cp.second, c.y);
      }
      const bool keep = exactly_marked(marked, X, Y, c.x, c.y, c.step);
      const bool may = coarse.may_be_marked(X, Y);
      if (keep) {
        ASSERT_TRUE(may) << X << " " << Y;
      }
      exact += keep;
      passed += may;
    }
    if (c.fine_blocks) {
      EXPECT_LE(passed, 3 * exact + 2000) << exact;
    }
  }
}

// Without marked cells, or with a quantization the cells cannot be
// computed from, there is no coarse test.
TEST(CoarseCells, NoTestWhereTheCellsCannotBeBounded) {
  MarkedCells none;
  CoarseCells coarse;
  const AxisQuantization plain{0.01, 0.0, 0.0};
  EXPECT_FALSE(coarse.build(none, plain, plain, 5.0f));
  MarkedCells marked;
  marked.add(cell(0, 0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const AxisQuantization broken[] = {{nan, 0.0, 0.0}, {0.01, inf, 0.0}, {0.01, 0.0, -inf}};
  for (const AxisQuantization& q : broken) {
    EXPECT_FALSE(coarse.build(marked, q, plain, 5.0f));
    EXPECT_FALSE(coarse.build(marked, plain, q, 5.0f));
    EXPECT_FALSE(coarse.is_built());
  }
  EXPECT_FALSE(coarse.build(marked, plain, plain, 0.0f));
  EXPECT_FALSE(coarse.build(marked, plain, plain, std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(coarse.build(marked, plain, plain, 5.0f));
}

}  // namespace
