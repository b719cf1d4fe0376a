/*
 * Builds an index in three steps that must come in order. begin fixes the square, f32-rounded
 * quadtree bounds and the depth; add records each point's finest cell in file order; finish turns
 * those cells into leaves and intervals. finish counts points per finest cell and merges sparse
 * sibling quartets upwards, level by level. It then maps each finest cell to the leaf it ended in
 * and walks the points in file order to build each leaf's intervals, before copying bounds and
 * cells into a fresh LASindex.
 */
#include "index/lasindexbuilder.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace {

float down_to_float(double value) {
  float f = static_cast<float>(value);
  if (static_cast<double>(f) > value) f = std::nextafter(f, -INFINITY);
  return f;
}

// The smallest float not below value, the mirror of down_to_float for the maxima.
float up_to_float(double value) {
  float f = static_cast<float>(value);
  if (static_cast<double>(f) < value) f = std::nextafter(f, INFINITY);
  return f;
}

}  // namespace

LASindexBuilder::LASindexBuilder(const LASindexSettings& settings) : settings(settings) {}

bool LASindexBuilder::begin(int64_t point_count, double min_x, double min_y, double max_x, double max_y) {
  // Coordinates beyond 1e37 are refused: the square's centre plus half its side then stays below
  // 2e37, well inside float range, so rounding to f32 stays finite.
  if (!(std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y)) ||
      min_x > max_x || min_y > max_y || std::fabs(min_x) > 1e37 || std::fabs(max_x) > 1e37 ||
      std::fabs(min_y) > 1e37 || std::fabs(max_y) > 1e37) {
    fprintf(stderr, "ERROR (LASindex): cannot index points in the bounding box %g %g %g %g\n", min_x, min_y, max_x,
            max_y);
    return false;
  }
  // max_points is 2^32, the number of indices 0 to 2^32 - 1 a u32 can name.
  if (point_count < 0 || point_count > max_points) {
    fprintf(stderr, "ERROR (LASindex): cannot index %" PRId64 " points (at most %" PRId64 ")\n", point_count,
            max_points);
    return false;
  }
  npoints = point_count;
  finest_cells.clear();
  // One cell index per point is kept until finish, four bytes a point.
  finest_cells.reserve(static_cast<size_t>(point_count));

  const double center_x = (min_x + max_x) / 2;
  const double center_y = (min_y + max_y) / 2;
  // Making the box square about its centre: x 0 to 100 and y 0 to 40 give half 50, so y widens to
  // -30 to 70 while x stays.
  const double half = std::max(max_x - min_x, max_y - min_y) / 2;
  quadtree.min_x = down_to_float(std::min(min_x, center_x - half));
  quadtree.max_x = up_to_float(std::max(max_x, center_x + half));
  quadtree.min_y = down_to_float(std::min(min_y, center_y - half));
  quadtree.max_y = up_to_float(std::max(max_y, center_y + half));

  const double side = std::max(static_cast<double>(quadtree.max_x) - quadtree.min_x,
                               static_cast<double>(quadtree.max_y) - quadtree.min_y);
  uint32_t levels = 0;
  // With a tile size the tree deepens until the cell side is at most tile_size: side 100 and tile
  // 30 give 100, 50, then 25, so 2 levels.
  if (settings.tile_size > 0.0) {
    while (levels < LASquadtree::max_levels && side / std::ldexp(1.0, static_cast<int>(levels)) > settings.tile_size) {
      levels++;
    }
  } else {
    // Otherwise the tree deepens until the points per finest cell, if spread evenly, drop to
    // minimum_points / 4. For example, 100000 points with minimum_points 1000 give 250 a cell and
    // stop at 5 levels (97.7 a cell); the tree never goes past 10 levels.
    const double per_cell = std::max(1.0, settings.minimum_points / 4.0);
    while (levels < 10 && static_cast<double>(point_count) / std::ldexp(1.0, 2 * static_cast<int>(levels)) > per_cell) {
      levels++;
    }
  }
  // Cells that small would not hold points apart.
  if (side == 0.0) levels = 0;
  quadtree.levels = levels;
  return true;
}

// The position in finest_cells is the point's index in the intervals, so points must come in file
// order.
void LASindexBuilder::add(double x, double y) { finest_cells.push_back(quadtree.get_cell_index(x, y, quadtree.levels)); }

std::unique_ptr<LASindex> LASindexBuilder::finish() {
  // A count other than begin's would not match the point indices the intervals name, so the build
  // fails.
  if (static_cast<int64_t>(finest_cells.size()) != npoints) {
    fprintf(stderr, "ERROR (LASindex): %zu points were given to index instead of %" PRId64 "\n",
            finest_cells.size(), npoints);
    return nullptr;
  }
  const uint32_t levels = quadtree.levels;

  // Points per finest cell.
  std::unordered_map<uint32_t, uint64_t> counts;
  for (uint32_t cell : finest_cells) counts[cell]++;

  // Coarsening, level by level from the finest: four siblings that are all
  // leaves (or absent) and hold fewer than minimum_points points together
  // become their parent. A cell that kept a subdivided child stays
  // subdivided, and so do its ancestors.
  std::unordered_map<uint32_t, uint32_t> parent_of;  // merged cell -> the cell it went into
  std::unordered_map<uint32_t, uint64_t> leaves = counts;
  std::unordered_set<uint32_t> subdivided;  // cells at the level being looked at that cannot merge
  for (uint32_t level = levels; level > 0; level--) {
    std::unordered_map<uint32_t, uint64_t> sums;  // parent -> points of its leaf children at this level
    std::unordered_set<uint32_t> blocked;         // parents with a subdivided child
    for (const auto& [cell, count] : leaves) {
      if (quadtree.get_level(cell) != level) continue;
      // Four siblings are consecutive indices within a level, so the parent is the offset of the
      // level above plus the position within this level divided by four: with level_offset 5 here
      // and 1 above, cells 5 to 8 share parent 1.
      const uint32_t parent = quadtree.level_offset[level - 1] + ((cell - quadtree.level_offset[level]) >> 2);
      sums[parent] += count;
    }
    for (uint32_t cell : subdivided) {
      blocked.insert(quadtree.level_offset[level - 1] + ((cell - quadtree.level_offset[level]) >> 2));
    }
    std::unordered_set<uint32_t> next_subdivided;
    for (const auto& [parent, sum] : sums) {
      // A parent stays subdivided when a child was itself subdivided or its leaf children hold at
      // least minimum_points. With 1000, children of 200, 300 and 100 points merge into one leaf
      // of 600, while children of 900 and 200 do not.
      if (blocked.count(parent) == 0 && sum < settings.minimum_points) continue;
      next_subdivided.insert(parent);
    }
    // Blocked parents stay subdivided even without leaf children at this level, so the block
    // passes on to every ancestor.
    for (uint32_t parent : blocked) next_subdivided.insert(parent);
    // Merge the children of every parent that may merge.
    std::vector<uint32_t> merged_children;
    for (const auto& [cell, count] : leaves) {
      if (quadtree.get_level(cell) != level) continue;
      const uint32_t parent = quadtree.level_offset[level - 1] + ((cell - quadtree.level_offset[level]) >> 2);
      if (next_subdivided.count(parent) == 0) merged_children.push_back(cell);
    }
    // Merging waits until the scan of leaves is done, as inserting into and erasing from the map
    // while iterating it would invalidate the loop; the parent then appears as a leaf to the next
    // level.
    for (uint32_t cell : merged_children) {
      const uint32_t parent = quadtree.level_offset[level - 1] + ((cell - quadtree.level_offset[level]) >> 2);
      parent_of[cell] = parent;
      leaves[parent] += leaves[cell];
      leaves.erase(cell);
    }
    subdivided = std::move(next_subdivided);
  }

  // The leaf of every finest cell.
  std::unordered_map<uint32_t, uint32_t> leaf_of;
  for (const auto& [cell, count] : counts) {
    uint32_t leaf = cell;
    // Each finest cell follows parent_of through every merge up to the leaf it ended in; an
    // unmerged cell is its own leaf.
    for (auto up = parent_of.find(leaf); up != parent_of.end(); up = parent_of.find(leaf)) leaf = up->second;
    leaf_of[cell] = leaf;
  }

  // Intervals in file order, per leaf.
  struct Runs {
    uint32_t full = 0;
    std::vector<LASinterval::Interval> intervals;
  };
  std::unordered_map<uint32_t, Runs> runs;
  // Points are walked in file order, so each leaf's indices ascend and a new index either extends
  // its last interval or follows it.
  for (size_t i = 0; i < finest_cells.size(); i++) {
    const uint32_t index = static_cast<uint32_t>(i);
    Runs& r = runs[leaf_of[finest_cells[i]]];
    r.full++;
    // A gap of up to threshold stretches the last interval over other cells' points: with 1000,
    // points 10 and then 900 of one leaf give [10, 900], while full counts only the leaf's own
    // points.
    if (!r.intervals.empty() && static_cast<uint64_t>(index) - r.intervals.back().end <= settings.threshold) {
      r.intervals.back().end = index;
    } else {
      r.intervals.push_back({index, index});
    }
  }

  auto index = std::make_unique<LASindex>();
  LASquadtree& spatial = *index->get_spatial();
  // The index's quadtree takes the bounds and depth fixed in begin; each leaf's intervals and
  // point count go into the interval section, and the leaf is passed to manage_cell.
  spatial.levels = quadtree.levels;
  spatial.min_x = quadtree.min_x;
  spatial.max_x = quadtree.max_x;
  spatial.min_y = quadtree.min_y;
  spatial.max_y = quadtree.max_y;
  for (const auto& [cell, r] : runs) {
    index->get_interval()->add_cell(static_cast<int32_t>(cell), r.full, r.intervals);
    spatial.manage_cell(cell);
  }
  return index;
}
