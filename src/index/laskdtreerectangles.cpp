/*
 * Keeps the added rectangles in insertion order, builds a kd-tree over those that are real boxes,
 * and answers closed overlap queries with a sorted list of rectangle indices that is then read one
 * at a time. add() grows the bounds that build() takes as the root range, and marks the tree
 * stale. overlap() walks the tree with an explicit stack, tests the misfits separately, and fills
 * the results that has_overlaps() and get_overlap() read. Calls must go add, build, overlap, then
 * iterate; an add after build makes overlap() find nothing until build runs again.
 */
#include "index/laskdtreerectangles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double empty_min = 2e307;
constexpr double empty_max = -2e307;

}  // namespace

LASkdtreeRectangles::LASkdtreeRectangles() { init(); }

bool LASkdtreeRectangles::init() {
  rectangles.clear();
  misfits.clear();
  nodes.clear();
  results.clear();
  cursor = 0;
  built = false;
  bounds[0] = bounds[1] = empty_min;
  bounds[2] = bounds[3] = empty_max;
  return true;
}

void LASkdtreeRectangles::add(double min_x, double min_y, double max_x, double max_y) {
  const uint32_t index = static_cast<uint32_t>(rectangles.size());
  rectangles.push_back({{min_x, min_y}, {max_x, max_y}});
  built = false;
  // Written so that a NaN bound counts as no box too.
  if (!(min_x <= max_x) || !(min_y <= max_y)) {
    misfits.push_back(index);
    return;
  }
  // Only real boxes widen the bounds, so the root range of build() is exactly their union.
  if (min_x < bounds[0]) bounds[0] = min_x;
  if (min_y < bounds[1]) bounds[1] = min_y;
  if (max_x > bounds[2]) bounds[2] = max_x;
  if (max_y > bounds[3]) bounds[3] = max_y;
}

bool LASkdtreeRectangles::build() {
  nodes.clear();
  results.clear();
  cursor = 0;
  Node root;
  // The misfits ascend, as they were added.
  size_t misfit = 0;
  for (uint32_t i = 0; i < rectangles.size(); i++) {
    if (misfit < misfits.size() && misfits[misfit] == i) {
      misfit++;
    } else {
      root.list.push_back(i);
    }
  }
  nodes.push_back(std::move(root));
  // Iterative, so that no input can make the recursion deep: a node waits
  // here with the range it covers and its count of stalled levels.
  struct Pending {
    int32_t node;
    double min[2];
    double max[2];
    uint8_t dimension;
    uint32_t stalled;
  };
  std::vector<Pending> pending;
  pending.push_back({0, {bounds[0], bounds[1]}, {bounds[2], bounds[3]}, 0, 0});
  while (!pending.empty()) {
    // Copied because pop_back destroys the element.
    const Pending p = pending.back();
    pending.pop_back();
    const size_t count = nodes[p.node].list.size();
    const uint8_t d = p.dimension;
    // Example: a node covering x in [0, 10] splits at 5. A node with few rectangles, too many
    // stalled levels or a non-finite middle is left as a leaf.
    const double split = (p.min[d] + p.max[d]) / 2;
    // A range reaching infinity has no middle: such a node stays a leaf.
    if (count <= max_leaf_rectangles || p.stalled >= max_stalled_levels || !std::isfinite(split)) continue;
    Node left;
    Node right;
    for (uint32_t i : nodes[p.node].list) {
      const Rectangle& r = rectangles[i];
      // A rectangle goes left when it starts below the split and right when it ends at or above
      // it. With split 5, [4, 6] and [2, 5] go to both sides, while [5, 7] goes only right.
      // overlap() picks children by the same two tests, so a query never skips a leaf that holds
      // an overlapping rectangle.
      if (split > r.min[d]) left.list.push_back(i);
      if (split <= r.max[d]) right.list.push_back(i);
    }
    // A child that kept every rectangle of its parent counts one more stalled level; a child that
    // lost any starts again at 0.
    const uint32_t left_stalled = left.list.size() < count ? 0 : p.stalled + 1;
    const uint32_t right_stalled = right.list.size() < count ? 0 : p.stalled + 1;
    const int32_t left_index = static_cast<int32_t>(nodes.size());
    nodes.push_back(std::move(left));
    nodes.push_back(std::move(right));
    // Taken only after both push_backs, because they may reallocate nodes and leave an earlier
    // reference dangling.
    Node& node = nodes[p.node];
    node.split = split;
    node.dimension = d;
    node.left = left_index;
    node.right = left_index + 1;
    // Inner nodes keep no list; their rectangles now live in the children.
    node.list.clear();
    node.list.shrink_to_fit();
    const uint8_t next = static_cast<uint8_t>(1 - d);
    Pending l = {left_index, {p.min[0], p.min[1]}, {p.max[0], p.max[1]}, next, left_stalled};
    l.max[d] = split;
    Pending r = {left_index + 1, {p.min[0], p.min[1]}, {p.max[0], p.max[1]}, next, right_stalled};
    r.min[d] = split;
    pending.push_back(l);
    pending.push_back(r);
  }
  built = true;
  return true;
}

// Any comparison with NaN is false, so a NaN bound never excludes a rectangle. Edges that are
// equal count as overlapping.
bool LASkdtreeRectangles::overlaps(const Rectangle& r, const double query_min[2], const double query_max[2]) {
  return !(query_max[0] < r.min[0]) && !(r.min[1] > query_max[1]) && !(query_min[0] > r.max[0]) &&
         !(query_min[1] > r.max[1]);
}

bool LASkdtreeRectangles::overlap(double min_x, double min_y, double max_x, double max_y) {
  results.clear();
  cursor = 0;
  // Without a built tree the results stay empty and the answer is false.
  if (!built) return false;
  const double query_min[2] = {min_x, min_y};
  const double query_max[2] = {max_x, max_y};
  std::vector<int32_t> stack = {0};
  while (!stack.empty()) {
    const Node& node = nodes[stack.back()];
    stack.pop_back();
    if (node.left < 0) {
      for (uint32_t i : node.list) {
        if (overlaps(rectangles[i], query_min, query_max)) results.push_back(i);
      }
      continue;
    }
    // The left child can hold a match only if the query begins below the split, and the right
    // child only if the query ends at or above it.
    if (node.split > query_min[node.dimension]) stack.push_back(node.left);
    if (node.split <= query_max[node.dimension]) stack.push_back(node.right);
  }
  for (uint32_t i : misfits) {
    if (overlaps(rectangles[i], query_min, query_max)) results.push_back(i);
  }
  // A rectangle spanning a split sits in several leaves.
  std::sort(results.begin(), results.end());
  // The sort also gives get_overlap() its ascending order.
  results.erase(std::unique(results.begin(), results.end()), results.end());
  return !results.empty();
}

bool LASkdtreeRectangles::has_overlaps() {
  // Rewinds only; the results of the last query stay as they are.
  cursor = 0;
  return !results.empty();
}

bool LASkdtreeRectangles::get_overlap(uint32_t& index) {
  if (cursor >= results.size()) return false;
  index = results[cursor++];
  return true;
}
