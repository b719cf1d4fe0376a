// The quadtree of a spatial index: square-ish cells over the bounding box of
// the points, numbered level by level, and the cells an area touches.
#ifndef TIECHECK_INDEX_LASQUADTREE_H
#define TIECHECK_INDEX_LASQUADTREE_H

#include <cstdint>
#include <cstddef>
#include <unordered_set>
#include <vector>

class ByteStreamIn;
class ByteStreamOut;

class LASquadtree {
 public:
  // Deepest tree we read or write: the cells of level 16 would need global
  // indices beyond the signed 32-bit cell index of the interval records.
  static constexpr uint32_t max_levels = 15;

  uint32_t levels = 0;
  float min_x = 0.0f;
  float max_x = 0.0f;
  float min_y = 0.0f;
  float max_y = 0.0f;
  // The first global cell index of each level: (4^l - 1) / 3.
  uint32_t level_offset[17];

  LASquadtree();

  // Reads the spatial part of an index ("LASS", type 0, then the quadtree
  // with or without its "LASQ" signature); prints "ERROR (LASquadtree):
  // ...\n" and fails at the first field it cannot read, for an unknown
  // spatial type, and for more than max_levels levels.
  [[nodiscard]] bool read(ByteStreamIn& stream);
  // Writes the same part, always with the "LASQ" signature.
  [[nodiscard]] bool write(ByteStreamOut& stream) const;

  // Marks an indexed cell: it becomes a leaf and all its ancestors are
  // subdivided.
  void manage_cell(uint32_t cell_index);
  bool is_subdivided(uint32_t cell_index) const { return subdivided.count(cell_index) != 0; }
  // The level of a global cell index (the largest l with level_offset[l] <=
  // cell_index).
  uint32_t get_level(uint32_t cell_index) const;

  // The cells an area touches, in depth-first order; the number found. The
  // descent stops at leaves (cells not subdivided). The tile is [ll_x, ll_x +
  // size] x [ll_y, ll_y + size] in f32; the circle's cells are those its
  // bounding box reaches that lie closer to the centre than the radius.
  uint32_t intersect_rectangle(double r_min_x, double r_min_y, double r_max_x, double r_max_y);
  uint32_t intersect_tile(float ll_x, float ll_y, float size);
  uint32_t intersect_circle(double center_x, double center_y, double radius);

  // Iteration over the cells found: get_intersected_cells() starts it and
  // tells whether there are any; each has_more_cells() moves to the next
  // one (false at the end), whose global index is then current_cell.
  bool get_intersected_cells();
  bool has_more_cells();
  uint32_t current_cell = 0;

  // Global index of the cell of the given level that holds (x, y): at every
  // halving, a coordinate at or above the mid line goes to the upper child.
  // Coordinates outside the bounds go to the nearest border cell.
  uint32_t get_cell_index(double x, double y, uint32_t level) const;
  // The bounds of a global cell index, halved in f32 as the descent does.
  void get_cell_bounds(uint32_t cell_index, float& cell_min_x, float& cell_min_y, float& cell_max_x,
                       float& cell_max_y) const;

 private:
  void intersect_rectangle_with_cells(double r_min_x, double r_min_y, double r_max_x, double r_max_y, float cell_min_x,
                                      float cell_max_x, float cell_min_y, float cell_max_y, uint32_t level,
                                      uint32_t local);
  void intersect_circle_with_cells(double r_min_x, double r_min_y, double r_max_x, double r_max_y, float cell_min_x,
                                   float cell_max_x, float cell_min_y, float cell_max_y, uint32_t level,
                                   uint32_t local);
  bool intersect_circle_with_rectangle(float cell_min_x, float cell_max_x, float cell_min_y, float cell_max_y) const;

  // The subdivided cells (set bits of the subdivision bitmap). A set rather
  // than a bitmap: an index with one deep cell would otherwise allocate a bit
  // for every cell of every level above it.
  std::unordered_set<uint32_t> subdivided;
  std::vector<uint32_t> cells_found;
  size_t next_cell = 0;
  double circle_center_x = 0.0;
  double circle_center_y = 0.0;
  double circle_radius = 0.0;
};

#endif
