// Builds the spatial index of a point file from its points, given in file
// order. The finest cells are squares of at most tile_size (or, without
// one, small enough that they hold about minimum_points / 4 points each
// where the points lie evenly); four sibling cells that together hold fewer
// than minimum_points points become their parent cell, level by level up;
// and a cell's intervals absorb gaps of at most threshold points of other
// cells (trading a few extra reads for fewer seeks).
#ifndef TIECHECK_INDEX_LASINDEXBUILDER_H
#define TIECHECK_INDEX_LASINDEXBUILDER_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "index/lasindex.h"

// The defaults suit small area queries on files read exactly after a seek
// (the cells around control points): cells of some hundreds of points. On
// airborne strips, whose scan lines cross a cell every thousand points or
// so, cells of ten thousand points join their pieces into stretches that
// span most of the strip. The index then takes about 0.75% of a file of
// 20-byte records. A cell's intervals absorb gaps of up to 1000 points of
// other cells, as the query's merging does.
struct LASindexSettings {
  double tile_size = 0.0;  // finest cell size in the file's units; 0: chosen from the point count
  uint32_t threshold = 1000;
  uint32_t minimum_points = 1000;
};

class LASindexBuilder {
 public:
  // More points than a u32 interval index can name.
  static constexpr int64_t max_points = int64_t(1) << 32;

  explicit LASindexBuilder(const LASindexSettings& settings);

  // Starts an index for `npoints` points that all lie in the box (the box of
  // the points, or a larger one such as the header's): the quadtree's bounds
  // are this box made square about its centre and rounded outwards to f32.
  // False (with "ERROR (LASindex): ...\n") for a box that is not finite or
  // too many points.
  [[nodiscard]] bool begin(int64_t npoints, double min_x, double min_y, double max_x, double max_y);
  // The next point of the file.
  void add(double x, double y);
  // The index of the points added; null (with "ERROR (LASindex): ...\n")
  // when their number is not the one announced.
  std::unique_ptr<LASindex> finish();

  uint32_t get_levels() const { return quadtree.levels; }

 private:
  LASindexSettings settings;
  LASquadtree quadtree;
  int64_t npoints = 0;
  std::vector<uint32_t> finest_cells;  // per point, the finest cell holding it
};

#endif
