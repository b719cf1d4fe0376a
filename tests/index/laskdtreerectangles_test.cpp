// The tile kd-tree against the plain answer: every rectangle whose closed
// box meets the query's, found without a tree.
#include "index/laskdtreerectangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Box {
  double min_x, min_y, max_x, max_y;
};

std::vector<uint32_t> brute_force(const std::vector<Box>& boxes, const Box& q) {
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < boxes.size(); i++) {
    const Box& r = boxes[i];
    if (!(q.max_x < r.min_x) && !(r.min_y > q.max_y) && !(q.min_x > r.max_x) && !(q.min_y > r.max_y)) {
      found.push_back(i);
    }
  }
  return found;
}

std::vector<uint32_t> query(LASkdtreeRectangles& tree, const Box& q) {
  const bool any = tree.overlap(q.min_x, q.min_y, q.max_x, q.max_y);
  std::vector<uint32_t> found;
  EXPECT_EQ(any, tree.has_overlaps());
  uint32_t index;
  while (tree.get_overlap(index)) found.push_back(index);
  EXPECT_EQ(any, !found.empty());
  return found;
}

void build(LASkdtreeRectangles& tree, const std::vector<Box>& boxes) {
  ASSERT_TRUE(tree.init());
  for (const Box& b : boxes) tree.add(b.min_x, b.min_y, b.max_x, b.max_y);
  ASSERT_TRUE(tree.build());
  ASSERT_TRUE(tree.was_built());
}

// A 4 x 4 grid of unit tiles: enough rectangles for the tree to split
// several times, on split values that fall on tile edges.
std::vector<Box> tile_grid() {
  std::vector<Box> tiles;
  for (int row = 0; row < 4; row++) {
    for (int col = 0; col < 4; col++) tiles.push_back({double(col), double(row), col + 1.0, row + 1.0});
  }
  return tiles;
}

TEST(KdtreeRectangles, EdgeCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    Box query;
    std::vector<uint32_t> expected;
  };
  std::vector<Box> identical(5, Box{10, 10, 20, 20});
  std::vector<Box> grid = tile_grid();
  std::vector<Box> with_misfits = grid;
  with_misfits.push_back({nan, 0, 1, 1});  // 16: a damaged bound
  with_misfits.push_back({3, 3, 1, 1});    // 17: min above max
  std::vector<Box> unbounded = grid;
  unbounded.push_back({-inf, 0.5, 0.25, 0.75});  // 16
  const Case cases[] = {
      // The tile right of tile 0 only touches its edge x = 1.
      {"touching along an edge", grid, {0, 0, 1, 0.5}, {0, 1}},
      {"touching at a corner", grid, {2, 2, 2, 2}, {5, 6, 9, 10}},
      {"query inside one tile", grid, {0.2, 0.2, 0.8, 0.8}, {0}},
      // The root splits at x = 2; a query from either side finds a tile
      // that spans it only when the tile reaches over.
      {"spanning the split from the left", {{1.5, 0, 2.5, 1}, {0, 0, 1, 1}, {0, 2, 1, 3}, {3, 0, 4, 1}, {3, 3, 4, 4},
                                             {0, 0, 4, 4}},
       {1.6, 0.5, 1.7, 0.6}, {0, 5}},
      {"spanning the split from the right", {{1.5, 0, 2.5, 1}, {0, 0, 1, 1}, {0, 2, 1, 3}, {3, 0, 4, 1}, {3, 3, 4, 4},
                                              {0, 0, 4, 4}},
       {2.4, 0.5, 2.45, 0.6}, {0, 5}},
      {"five identical rectangles", identical, {15, 15, 16, 16}, {0, 1, 2, 3, 4}},
      {"empty space", grid, {5, 5, 6, 6}, {}},
      {"between rows of tiles", {{0, 0, 1, 1}, {0, 3, 1, 4}, {2, 0, 3, 1}, {2, 3, 3, 4}, {4, 0, 5, 1}},
       {0, 1.5, 5, 2.5}, {}},
      {"rectangles that are no box", with_misfits, {0.5, 0.5, 0.6, 0.6}, brute_force(with_misfits, {0.5, 0.5, 0.6, 0.6})},
      {"an unbounded rectangle", unbounded, {-100, 0.6, -99, 0.7}, {16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASkdtreeRectangles tree;
    build(tree, c.boxes);
    EXPECT_EQ(query(tree, c.query), c.expected);
    EXPECT_EQ(brute_force(c.boxes, c.query), c.expected);
  }
}

TEST(KdtreeRectangles, BoundsAndLifecycle) {
  LASkdtreeRectangles tree;
  EXPECT_FALSE(tree.was_built());
  EXPECT_EQ(tree.get_min_x(), 2e307);
  EXPECT_EQ(tree.get_max_y(), -2e307);
  tree.add(5, -3, 7, 1);
  tree.add(-2, 0, 1, 9);
  EXPECT_EQ(tree.get_min_x(), -2);
  EXPECT_EQ(tree.get_min_y(), -3);
  EXPECT_EQ(tree.get_max_x(), 7);
  EXPECT_EQ(tree.get_max_y(), 9);
  // Unbuilt: no answers rather than stale ones.
  EXPECT_FALSE(tree.overlap(-10, -10, 10, 10));
  ASSERT_TRUE(tree.build());
  EXPECT_EQ(query(tree, {-10, -10, 10, 10}), (std::vector<uint32_t>{0, 1}));
  // Adding after a build asks for another build.
  tree.add(0, 0, 1, 1);
  EXPECT_FALSE(tree.was_built());
  ASSERT_TRUE(tree.build());
  EXPECT_EQ(query(tree, {0.5, 0.5, 0.5, 0.5}), (std::vector<uint32_t>{1, 2}));
  ASSERT_TRUE(tree.init());
  EXPECT_EQ(tree.get_number_rectangles(), 0u);
  EXPECT_EQ(tree.get_min_x(), 2e307);
}

// Thousands of rectangles and queries on a coarse lattice (so that boxes
// often touch and often equal a split value) and on free coordinates, each
// answer equal to the brute-force one.
TEST(KdtreeRectangles, RandomizedAgainstBruteForce) {
  std::mt19937 random(20261214);
  for (const bool lattice : {true, false}) {
    SCOPED_TRACE(lattice ? "lattice" : "free");
    std::uniform_real_distribution<double> position(-500.0, 1500.0);
    std::uniform_real_distribution<double> extent(0.0, 60.0);
    std::uniform_int_distribution<int> cell(-20, 60);
    std::uniform_int_distribution<int> cells(0, 3);
    auto make_box = [&](double scale) {
      if (lattice) {
        const double x = cell(random) * 25.0;
        const double y = cell(random) * 25.0;
        return Box{x, y, x + cells(random) * 25.0 * scale, y + cells(random) * 25.0 * scale};
      }
      const double x = position(random);
      const double y = position(random);
      return Box{x, y, x + extent(random) * scale, y + extent(random) * scale};
    };
    std::vector<Box> boxes;
    for (int i = 0; i < 3000; i++) boxes.push_back(make_box(1.0));
    LASkdtreeRectangles tree;
    build(tree, boxes);
    size_t found = 0;
    for (int k = 0; k < 3000; k++) {
      const Box q = make_box(k % 10 == 0 ? 20.0 : 1.0);
      const std::vector<uint32_t> expected = brute_force(boxes, q);
      found += expected.size();
      ASSERT_EQ(query(tree, q), expected) << "query " << k << ": " << q.min_x << " " << q.min_y << " " << q.max_x
                                          << " " << q.max_y;
    }
    // The queries did find rectangles, mostly a few, sometimes many.
    EXPECT_GT(found, 3000u);
  }
}

}  // namespace
