// The spatial index on its own: names, the quadtree's cells, the merging of
// intervals, our writer's files read back, candidate sets that hold every
// point of an area, and damaged indexes refused with their message.
#include "index/lasindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "index/lasindexbuilder.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"

namespace {

// A point's position in the plane; its place in a vector is its point index in the built index.
struct XY {
  double x;
  double y;
};

// Writes the index into a little-endian memory stream and copies the bytes out, so tests can
// compare, cut or patch them.
std::vector<uint8_t> to_bytes(const LASindex& index) {
  ByteStreamOutArrayLE out;
  EXPECT_TRUE(index.write(out));
  return std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size());
}

// The bounding box starts from infinities so that the first point sets it. Points are added in
// vector order, so each point's index is its position. finish may return null, which callers
// check.
std::unique_ptr<LASindex> build(const std::vector<XY>& points, const LASindexSettings& settings) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const XY& p : points) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  LASindexBuilder builder(settings);
  EXPECT_TRUE(builder.begin(static_cast<int64_t>(points.size()), min_x, min_y, max_x, max_y));
  for (const XY& p : points) builder.add(p.x, p.y);
  return builder.finish();
}

// The point indices an index offers after a query, in reading order.
struct Recorder {
  // p_count is the reader's current point; seek_next moves it through seek and reads it to know
  // where reading stands.
  int64_t p_count = 0;
  std::vector<int64_t> offered;
  bool seek(int64_t index) {
    p_count = index;
    return true;
  }
};

// Each true return of seek_next leaves the next candidate at p_count. The loop records it and
// steps past it, as a reader reading one point would, until the query has nothing more to offer.
std::vector<int64_t> candidates(LASindex& index) {
  Recorder r;
  while (index.seek_next(r)) {
    r.offered.push_back(r.p_count);
    r.p_count++;
  }
  return r.offered;
}

// Scattered points with some exactly on the mid lines of the cells (a grid
// of whole numbers over a power-of-two square) and duplicates.
std::vector<XY> sample_points(uint32_t seed) {
  // A fixed seed makes each test's points the same on every run.
  std::mt19937 random(seed);
  // Whole numbers from 0 to 256 inclusive fall on the mid lines of any power-of-two split of the
  // 256 square and on its upper edge; 257 values for about 2000 such points give duplicates.
  std::uniform_int_distribution<int> coordinate(0, 256);
  std::vector<XY> points;
  for (int i = 0; i < 6000; i++) {
    if (i % 3 == 0) {
      points.push_back({static_cast<double>(coordinate(random)), static_cast<double>(coordinate(random))});
    } else {
      std::uniform_real_distribution<double> real(0.0, 256.0);
      points.push_back({real(random), real(random)});
    }
  }
  // Runs in file order, as flight lines give them.
  std::sort(points.begin() + 3000, points.end(), [](const XY& a, const XY& b) { return a.y < b.y; });
  return points;
}

// The last extension is replaced with "lax" in that extension's case, so "mixed.LAS.las" gets a
// lower-case ".lax" and "POINTS.LAS" an upper-case one.
TEST(LASindexName, DerivedFromThePointFileName) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"points.las", "points.lax"},   {"points.qpk", "points.lax"}, {"POINTS.LAS", "POINTS.LAX"},
      {"POINTS.QPK", "POINTS.LAX"},   {"points.bin", "points.lax"}, {"dir/a.b.las", "dir/a.b.lax"},
      {"mixed.LAS.las", "mixed.LAS.lax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LASindex::get_index_name(c.name), c.expected);
  }
}

// With threshold 1000, ends 99 and 1100 differ by 1001 and stay apart, while 99 and 1099 differ by
// 1000 and merge. total counts the points of the merged list, including any closed gap: 1200 for
// {0, 1199}. full sums the counts given to add_cell.
TEST(LASinterval, MergeClosesGapsUpToTheThreshold) {
  struct Case {
    const char* name;
    std::vector<LASinterval::Interval> a;
    std::vector<LASinterval::Interval> b;
    std::vector<LASinterval::Interval> expected;
    uint64_t total;
  } cases[] = {
      {"gap 1001 stays", {{0, 99}}, {{1100, 1199}}, {{0, 99}, {1100, 1199}}, 200},
      {"gap 1000 merges", {{0, 99}}, {{1099, 1199}}, {{0, 1199}}, 1200},
      {"overlap absorbed", {{0, 500}}, {{100, 200}, {400, 900}}, {{0, 900}}, 901},
      {"equal starts both kept", {{10, 20}}, {{10, 30}}, {{10, 30}}, 21},
      {"order by start", {{5000, 5010}, {0, 9}}, {{2000, 2000}}, {{0, 9}, {2000, 2000}, {5000, 5010}}, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor's argument is the threshold of the merge.
    LASinterval interval(1000);
    interval.add_cell(1, static_cast<uint32_t>(c.a.size()), c.a);
    interval.add_cell(2, static_cast<uint32_t>(c.b.size()), c.b);
    // The calls must come in this order: select a cell with get_cell, add it to the merge set,
    // merge, then get_merged_cell before has_intervals walks the result into start and end.
    ASSERT_TRUE(interval.get_cell(1));
    interval.add_current_cell_to_merge_cell_set();
    ASSERT_TRUE(interval.get_cell(2));
    interval.add_current_cell_to_merge_cell_set();
    ASSERT_TRUE(interval.merge());
    std::vector<LASinterval::Interval> got;
    interval.get_merged_cell();
    while (interval.has_intervals()) got.push_back({interval.start, interval.end});
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].start, c.expected[i].start);
      EXPECT_EQ(got[i].end, c.expected[i].end);
    }
    EXPECT_EQ(interval.total, c.total);
    EXPECT_EQ(interval.full, c.a.size() + c.b.size());
  }
}

TEST(LASinterval, OneCellKeepsItsOwnListUnlessItOverlaps) {
  LASinterval interval(1000);
  // One cell's gaps of 10 are below the threshold, yet its three intervals come back unchanged
  // with total 30; a single cell's list is not joined.
  interval.add_cell(7, 30, {{0, 9}, {20, 29}, {40, 49}});
  ASSERT_TRUE(interval.get_cell(7));
  interval.add_current_cell_to_merge_cell_set();
  ASSERT_TRUE(interval.merge());
  EXPECT_EQ(interval.total, 30u);
  int n = 0;
  while (interval.has_intervals()) n++;
  EXPECT_EQ(n, 3);

  // Overlapping intervals of one cell would deliver points twice.
  interval.add_cell(8, 20, {{0, 9}, {5, 14}});
  ASSERT_TRUE(interval.get_cell(8));
  interval.add_current_cell_to_merge_cell_set();
  ASSERT_TRUE(interval.merge());
  ASSERT_TRUE(interval.has_intervals());
  EXPECT_EQ(interval.start, 0u);
  EXPECT_EQ(interval.end, 14u);
  EXPECT_FALSE(interval.has_intervals());
}

TEST(LASquadtree, CellsFollowTheMidLines) {
  // Two levels over [0, 8]. The root is cell 0, level 1 starts at 1 and level 2 at 5. At level 1,
  // x at or above 4 adds 1 and y at or above 4 adds 2, so (4, 4) gives 1+3 and (3.999, 4) gives
  // 1+2.
  LASquadtree q;
  q.levels = 2;
  q.min_x = 0.0f;
  q.max_x = 8.0f;
  q.min_y = 0.0f;
  q.max_y = 8.0f;
  EXPECT_EQ(q.level_offset[16], 1431655765u);
  // A point on a mid line belongs to the upper child.
  EXPECT_EQ(q.get_cell_index(4.0, 4.0, 1), 1u + 3u);
  EXPECT_EQ(q.get_cell_index(3.999, 4.0, 1), 1u + 2u);
  EXPECT_EQ(q.get_cell_index(2.0, 0.0, 2), 5u + 1u);
  EXPECT_EQ(q.get_cell_index(6.0, 6.0, 2), 5u + 15u);

  // Without cells the root is the only leaf.
  EXPECT_EQ(q.intersect_rectangle(1, 1, 2, 2), 1u);
  // Managing cells 5 and 20 subdivides level-1 cells 1 and 4. Cell 2 only becomes a leaf, so the
  // leaves are cells 5 to 8, 2, 3 and 17 to 20.
  q.manage_cell(5 + 0);
  q.manage_cell(5 + 15);
  q.manage_cell(1 + 1);
  EXPECT_TRUE(q.is_subdivided(0));
  EXPECT_TRUE(q.is_subdivided(1));
  EXPECT_FALSE(q.is_subdivided(2));

  // The rectangle is half-open: a maximum equal to the quadtree's minimum, or a range ending on a
  // mid line, leaves out the cells beyond it. "one column" crosses cells 6 and 8 under cell 1 and
  // leaf 3 above them.
  struct Case {
    const char* name;
    double min_x, min_y, max_x, max_y;
    std::vector<uint32_t> cells;
  } cases[] = {
      {"max x equals min_x selects nothing", -5, 0, 0, 8, {}},
      {"min x beyond max_x", 8.5, 0, 9, 8, {}},
      {"lower left quarter, ends on the mid lines", 0, 0, 4, 4, {5, 6, 7, 8}},
      {"starts on the mid lines", 4, 4, 8, 8, {17, 18, 19, 20}},
      {"one column of the finest cells", 2, 0, 3, 8, {6, 8, 3}},
      {"everything", 0, 0, 8, 8, {5, 6, 7, 8, 2, 3, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q.intersect_rectangle(c.min_x, c.min_y, c.max_x, c.max_y);
    std::vector<uint32_t> got;
    // get_intersected_cells is false when the query hit no cell; otherwise has_more_cells steps
    // current_cell through the hits in the order listed.
    if (q.get_intersected_cells()) {
      while (q.has_more_cells()) got.push_back(q.current_cell);
    }
    EXPECT_EQ(got, c.cells);
  }
}

TEST(LASquadtree, CircleLeavesOutCornerCellsItMisses) {
  LASquadtree q;
  q.levels = 1;
  q.min_x = 0.0f;
  q.max_x = 2.0f;
  q.min_y = 0.0f;
  q.max_y = 2.0f;
  // All four level-1 cells are managed, so each is a leaf the circle can include or leave out.
  for (uint32_t c = 1; c <= 4; c++) q.manage_cell(c);
  // Centre inside the lower-left cell: its box reaches all four cells, the
  // circle misses the upper-right one (0.354 from the centre).
  q.intersect_circle(0.75, 0.75, 0.3);
  std::vector<uint32_t> got;
  if (q.get_intersected_cells()) {
    while (q.has_more_cells()) got.push_back(q.current_cell);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3}));
  // A circle that reaches the corner cell; a negative radius keeps the same
  // points as its magnitude.
  q.intersect_circle(0.75, 0.75, -0.36);
  got.clear();
  if (q.get_intersected_cells()) {
    while (q.has_more_cells()) got.push_back(q.current_cell);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 4}));
}

// Each row varies the builder settings. The index must match its points, be read back to the last
// byte, keep levels, bounds and every cell's contents, and write the same bytes again.
TEST(LASindexBuilder, WrittenIndexReadsBackEqual) {
  struct Case {
    const char* name;
    LASindexSettings settings;
  } cases[] = {
      {"automatic levels", {0.0, 1000, 1000}},
      {"fine tiles, few points per cell", {2.0, 0, 10}},
      {"coarse tiles", {100.0, 50, 1}},
  };
  const std::vector<XY> points = sample_points(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = build(points, c.settings);
    ASSERT_NE(index, nullptr);
    // matches checks the index against the point count and bounding box of its file, which here
    // are 0 to 256 in both axes.
    ASSERT_TRUE(index->matches(static_cast<int64_t>(points.size()), 0, 0, 256, 256, "sample"));
    const std::vector<uint8_t> bytes = to_bytes(*index);
    ByteStreamInArrayLE in(bytes.data(), static_cast<int64_t>(bytes.size()));
    LASindex back;
    ASSERT_TRUE(back.read(in));
    // tell equal to the size shows that read consumes exactly what write produced.
    EXPECT_EQ(in.tell(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(back.get_spatial()->levels, index->get_spatial()->levels);
    EXPECT_EQ(back.get_spatial()->min_x, index->get_spatial()->min_x);
    EXPECT_EQ(back.get_spatial()->max_y, index->get_spatial()->max_y);
    ASSERT_EQ(back.get_interval()->get_number_cells(), index->get_interval()->get_number_cells());
    // Both cell maps are walked in step, which relies on the two iterating their cells in the same
    // order.
    auto a = index->get_interval()->get_cells().begin();
    for (const auto& [cell, content] : back.get_interval()->get_cells()) {
      EXPECT_EQ(cell, a->first);
      EXPECT_EQ(content.full, a->second.full);
      EXPECT_EQ(content.total, a->second.total);
      ASSERT_EQ(content.intervals.size(), a->second.intervals.size());
      ++a;
    }
    EXPECT_EQ(to_bytes(back), bytes);
  }
}

// Every point inside an area is among the candidates, each candidate comes
// once, in ascending order: the exact test on the candidates then gives the
// answer of a full read.
TEST(LASindexBuilder, CandidatesHoldEveryPointOfTheArea) {
  const std::vector<XY> points = sample_points(2);
  const LASindexSettings settings[] = {{0.0, 1000, 1000}, {1.0, 0, 4}, {16.0, 20, 50}};
  std::mt19937 random(3);
  // Query corners from -10 to 266 reach beyond the data on both sides, and sizes run from 1 to 64.
  std::uniform_int_distribution<int> whole(-10, 266);
  for (const LASindexSettings& s : settings) {
    const auto index = build(points, s);
    ASSERT_NE(index, nullptr);
    for (int q = 0; q < 150; q++) {
      SCOPED_TRACE(q);
      // Whole numbers: the areas' edges fall on mid lines and on points.
      const double x0 = whole(random), y0 = whole(random);
      const double size = 1 + whole(random) % 64;
      std::set<int64_t> inside;
      std::vector<int64_t> offered;
      // Queries rotate between a rectangle half as tall as it is wide, a float tile and a circle.
      // Each reference set uses the same bounds as its query: half-open for boxes, strictly inside
      // for circles.
      const int kind = q % 3;
      if (kind == 0) {
        index->intersect_rectangle(x0, y0, x0 + size, y0 + size / 2);
        for (size_t i = 0; i < points.size(); i++) {
          if (x0 <= points[i].x && points[i].x < x0 + size && y0 <= points[i].y && points[i].y < y0 + size / 2) {
            inside.insert(static_cast<int64_t>(i));
          }
        }
      } else if (kind == 1) {
        // The tile takes floats, so its reference test uses the same float corners; double edges
        // could differ at whole-number points.
        const float ll_x = static_cast<float>(x0), ll_y = static_cast<float>(y0), sz = static_cast<float>(size);
        index->intersect_tile(ll_x, ll_y, sz);
        const float ur_x = ll_x + sz, ur_y = ll_y + sz;
        for (size_t i = 0; i < points.size(); i++) {
          if (ll_x <= points[i].x && points[i].x < ur_x && ll_y <= points[i].y && points[i].y < ur_y) {
            inside.insert(static_cast<int64_t>(i));
          }
        }
      } else {
        index->intersect_circle(x0, y0, size);
        for (size_t i = 0; i < points.size(); i++) {
          const double dx = x0 - points[i].x, dy = y0 - points[i].y;
          if (dx * dx + dy * dy < size * size) inside.insert(static_cast<int64_t>(i));
        }
      }
      offered = candidates(*index);
      // Strictly ascending means each candidate is offered once and in file order.
      for (size_t i = 1; i < offered.size(); i++) ASSERT_LT(offered[i - 1], offered[i]);
      const std::set<int64_t> offered_set(offered.begin(), offered.end());
      // Extra candidates are allowed; only a point that is inside but not offered fails.
      for (int64_t i : inside) {
        ASSERT_TRUE(offered_set.count(i)) << "point " << i << " missed " << points[i].x << " " << points[i].y << " kind "
                                          << kind << " " << x0 << " " << y0 << " " << size;
      }
    }
  }
}

// The many-rectangle query joins only intervals that overlap or touch: a
// gap of a single point stays a gap, and points that two cells' intervals
// both cover come once. Points go to three cells of a two-by-two quadtree
// over [0, 2) in the order of a pattern (A lower left, B lower right: both
// queried; C upper left: not), the writer closing gaps of up to `threshold`
// points.
TEST(LASindex, ManyRectanglesJoinOnlyTouchingIntervals) {
  struct Case {
    const char* name;
    const char* pattern;
    uint32_t threshold;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
  } cases[] = {
      {"touching cells joined, a gap of one point kept", "AAABBBCAAACB", 0, {{0, 5}, {7, 9}, {11, 11}}},
      {"each cell's interval over the other's points", "AABABBCCCAB", 2, {{0, 5}, {9, 10}}},
      {"overlapping intervals, then touching ones", "ABABABCCBAAAC", 2, {{0, 5}, {8, 11}}},
      {"the first and the last point", "BCCCCCCCCCA", 0, {{0, 0}, {10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASindexBuilder builder({1.0, c.threshold, 1});
    const int64_t n = static_cast<int64_t>(strlen(c.pattern));
    ASSERT_TRUE(builder.begin(n, 0.0, 0.0, 2.0, 2.0));
    for (const char* p = c.pattern; *p != '\0'; p++) {
      // A goes to (0.5, 0.5), B to (1.5, 0.5) and C to (0.5, 1.5), one letter per level-1 cell.
      builder.add(*p == 'C' ? 0.5 : *p == 'A' ? 0.5 : 1.5, *p == 'C' ? 1.5 : 0.5);
    }
    const auto index = builder.finish();
    ASSERT_NE(index, nullptr);
    // Only with a single level do A, B and C land in three distinct cells as the patterns assume.
    ASSERT_EQ(index->get_spatial()->levels, 1u);
    // Each rectangle lies wholly inside one queried cell: A's lower-left and B's lower-right.
    ASSERT_TRUE(index->intersect_rectangles({{0.2, 0.2, 0.8, 0.8}, {1.2, 0.2, 1.8, 0.8}}));
    EXPECT_EQ(index->selected_intervals(), c.expected);
  }
}

TEST(LASindex, OlderLayoutWithoutQuadtreeSignature) {
  const auto index = build(sample_points(4), {8.0, 1000, 100});
  std::vector<uint8_t> bytes = to_bytes(*index);
  // Drop "LASQ" and the quadtree version (bytes 16 to 23).
  bytes.erase(bytes.begin() + 16, bytes.begin() + 24);
  ByteStreamInArrayLE in(bytes.data(), static_cast<int64_t>(bytes.size()));
  LASindex back;
  // The shorter layout still reads and gives the same levels and cells.
  ASSERT_TRUE(back.read(in));
  EXPECT_EQ(back.get_spatial()->levels, index->get_spatial()->levels);
  EXPECT_EQ(back.get_interval()->get_number_cells(), index->get_interval()->get_number_cells());
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, 4); }

TEST(LASindex, DamagedIndexesAreRefusedWithTheirMessage) {
  // One cell at level 1 with two intervals over 10 points.
  auto index = std::make_unique<LASindex>();
  LASquadtree& q = *index->get_spatial();
  q.levels = 1;
  q.min_x = 0.0f;
  q.max_x = 10.0f;
  q.min_y = 0.0f;
  q.max_y = 10.0f;
  index->get_interval()->add_cell(1, 10, {{0, 4}, {5, 9}});
  const std::vector<uint8_t> good = to_bytes(*index);
  // 92 bytes: the intervals count at 68, the point count at 72, and two 8-byte intervals from 76.
  ASSERT_EQ(good.size(), 92u);
  // Offsets: 0 LASX, 4 version, 8 LASS, 12 type, 16 LASQ, 20 version, 24
  // levels, 28 level index, 32 implicit levels, 36 bounds, 52 LASV, 56
  // version, 60 cells, 64 cell index, 68 intervals, 72 points, 76 and 84
  // intervals.
  struct Case {
    const char* name;
    size_t cut;            // keep this many bytes (0: all)
    size_t at;             // then put `value` here (when `patch`)
    bool patch;
    uint32_t value;
    std::vector<std::string> messages;
  } cases[] = {
      {"empty", 1, 0, false, 0, {"ERROR (LASindex): reading signature\n"}},
      {"wrong signature", 0, 0, true, 0x5841534Cu, {"ERROR (LASindex): wrong signature LSAX instead of 'LASX'\n"}},
      {"cut in the version", 6, 0, false, 0, {"ERROR (LASindex): reading version\n"}},
      {"wrong spatial signature",
       0,
       8,
       true,
       0x53534C41u,
       {"ERROR (LASquadtree): wrong LASspatial signature ALSS instead of 'LASS'\n",
        "ERROR (LASindex): cannot read LASspatial (LASquadtree)\n"}},
      {"unknown spatial type",
       0,
       12,
       true,
       1,
       {"ERROR (LASquadtree): unknown LASspatial type 1\n", "ERROR (LASindex): cannot read LASspatial (LASquadtree)\n"}},
      {"cut in the levels",
       26,
       0,
       false,
       0,
       {"ERROR (LASquadtree): reading levels\n", "ERROR (LASindex): cannot read LASspatial (LASquadtree)\n"}},
      {"cut in max_y",
       50,
       0,
       false,
       0,
       {"ERROR (LASquadtree): reading max_y\n", "ERROR (LASindex): cannot read LASspatial (LASquadtree)\n"}},
      {"too many levels",
       0,
       24,
       true,
       16,
       {"ERROR (LASquadtree): 16 levels are more than 15\n",
        "ERROR (LASindex): cannot read LASspatial (LASquadtree)\n"}},
      {"wrong interval signature",
       0,
       52,
       true,
       0,
       {"ERROR (LASinterval): wrong signature      instead of 'LASV'\n", "ERROR (LASindex): reading LASinterval\n"}},
      {"more cells than the data hold",
       0,
       60,
       true,
       0x7FFFFFFFu,
       {"ERROR (LASinterval): reading cell index\n", "ERROR (LASindex): reading LASinterval\n"}},
      {"more intervals than the data hold",
       0,
       68,
       true,
       0xFFFFFFFFu,
       {"ERROR (LASinterval): reading start 2 of interval\n", "ERROR (LASindex): reading LASinterval\n"}},
      {"cut in an interval's end",
       90,
       0,
       false,
       0,
       {"ERROR (LASinterval): reading end 1 of interval\n", "ERROR (LASindex): reading LASinterval\n"}},
      {"cell below the deepest level",
       0,
       64,
       true,
       5,
       {"ERROR (LASindex): cell 5 lies outside the 1 levels of the quadtree\n"}},
      {"negative cell", 0, 64, true, 0xFFFFFFFFu, {"ERROR (LASindex): cell -1 lies outside the 1 levels of the quadtree\n"}},
  };
  // Each row starts from the good bytes, cuts them first and then patches, so a patch offset
  // always refers to the untouched layout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.cut == 1 ? 0 : c.cut);
    if (c.patch) put32(bytes, c.at, c.value);
    ByteStreamInArrayLE in(bytes.data(), static_cast<int64_t>(bytes.size()));
    LASindex back;
    testing::internal::CaptureStderr();
    const bool read = back.read(in);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(read);
    std::string expected;
    for (const std::string& m : c.messages) expected += m;
    // Errors from the quadtree or the interval reader come first and are followed by the LASindex
    // line that reports the failed part.
    EXPECT_EQ(printed, expected);
  }
}

TEST(LASindex, IndexThatDoesNotFitItsFileIsRefused) {
  // Two level-1 cells, 1 and 4, each given one list, over the bounds 0 to 10 in both axes.
  auto make = [](std::vector<LASinterval::Interval> a, std::vector<LASinterval::Interval> b) {
    auto index = std::make_unique<LASindex>();
    LASquadtree& q = *index->get_spatial();
    q.levels = 1;
    q.min_x = 0.0f;
    q.max_x = 10.0f;
    q.min_y = 0.0f;
    q.max_y = 10.0f;
    index->get_interval()->add_cell(1, 1, a);
    index->get_interval()->add_cell(4, 1, b);
    return index;
  };
  struct Case {
    const char* name;
    std::vector<LASinterval::Interval> a, b;
    int64_t npoints;
    double max_x;
    const char* message;  // null: accepted
  } cases[] = {
      {"fits", {{0, 4}}, {{5, 9}}, 10, 10, nullptr},
      {"overlapping cells fit", {{0, 7}}, {{3, 9}}, 10, 10, nullptr},
      {"interval beyond the points",
       {{0, 4}},
       {{5, 10}},
       10,
       10,
       "ERROR (LASindex): interval 5 to 10 of cell 4 lies outside the 10 points of 'f.las'\n"},
      {"interval ends before it starts",
       {{4, 0}},
       {{5, 9}},
       10,
       10,
       "ERROR (LASindex): interval 4 to 0 of cell 1 lies outside the 10 points of 'f.las'\n"},
      {"points left out", {{0, 3}}, {{5, 9}}, 10, 10,
       "ERROR (LASindex): the intervals cover 9 of the 10 points of 'f.las'\n"},
      {"file grew", {{0, 4}}, {{5, 9}}, 12, 10, "ERROR (LASindex): the intervals cover 10 of the 12 points of 'f.las'\n"},
      {"box beyond the bounds",
       {{0, 4}},
       {{5, 9}},
       10,
       10.5,
       "ERROR (LASindex): the quadtree's bounds 0 0 10 10 do not contain the bounding box 0 0 10.5 10 of 'f.las'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = make(c.a, c.b);
    testing::internal::CaptureStderr();
    // matches prints its reason and returns false, so an accepted row must print nothing.
    const bool fits = index->matches(c.npoints, 0, 0, c.max_x, 10, "f.las");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fits, c.message == nullptr);
    EXPECT_EQ(printed, c.message ? c.message : "");
  }
}

}  // namespace
