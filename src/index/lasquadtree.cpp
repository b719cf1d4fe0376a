/*
 * Reads and writes the quadtree header of a spatial index, records which cells are subdivided, and
 * finds the leaf cells that a rectangle, square tile or circle reaches. manage_cell() must run for
 * every indexed cell before the intersect calls, because the descent only enters cells in the
 * subdivided set and reports every cell where it stops. A cell's global index is
 * level_offset[level] plus a local index that holds two bits per level, x in the low bit and y in
 * the high bit, with the step nearest the root in the highest pair. All cell bounds are halved in
 * f32 by mid_of, so get_cell_index, get_cell_bounds and the descent agree on every mid line.
 */
#include "index/lasquadtree.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "index/indexstream.h"

using indexstream::read_32;
using indexstream::read_bytes;
using indexstream::write_32;
using indexstream::write_signature;

namespace {

// Halving is done in f32, as every reader and writer of the format does, so
// that all agree on which side of a mid line a coordinate lies.
float mid_of(float low, float high) {
  const float mid = (low + high) * 0.5f;
  return mid;
}

}  // namespace

LASquadtree::LASquadtree() {
  level_offset[0] = 0;
  // Each level has four times the cells of the one above. The offsets run 0, 1, 5, 21, 85, and
  // level_offset[16] is 1431655765, which still fits in uint32_t.
  for (int l = 0; l < 16; l++) level_offset[l + 1] = level_offset[l] * 4 + 1;
}

// On failure, the fields read so far, such as levels or min_x, already hold the new values, while
// the subdivided set and the found cells stay as they were.
bool LASquadtree::read(ByteStreamIn& stream) {
  char signature[5] = {0, 0, 0, 0, 0};
  if (!read_bytes(stream, signature, 4)) {
    fprintf(stderr, "ERROR (LASquadtree): reading LASspatial signature\n");
    return false;
  }
  if (memcmp(signature, "LASS", 4) != 0) {
    fprintf(stderr, "ERROR (LASquadtree): wrong LASspatial signature %4s instead of 'LASS'\n", signature);
    return false;
  }
  uint32_t type;
  if (!read_32(stream, type)) {
    fprintf(stderr, "ERROR (LASquadtree): reading LASspatial type\n");
    return false;
  }
  if (type != 0) {
    fprintf(stderr, "ERROR (LASquadtree): unknown LASspatial type %u\n", type);
    return false;
  }
  if (!read_bytes(stream, signature, 4)) {
    fprintf(stderr, "ERROR (LASquadtree): reading signature\n");
    return false;
  }
  if (memcmp(signature, "LASQ", 4) == 0) {
    uint32_t version;
    if (!read_32(stream, version)) {
      fprintf(stderr, "ERROR (LASquadtree): reading version\n");
      return false;
    }
    if (!read_32(stream, levels)) {
      fprintf(stderr, "ERROR (LASquadtree): reading levels\n");
      return false;
    }
  } else {
    // The older layout has no signature and no version: these four bytes
    // are the levels.
    memcpy(&levels, signature, 4);
  }
  // level_index and implicit_levels are read only to step past them.
  uint32_t level_index;
  if (!read_32(stream, level_index)) {
    fprintf(stderr, "ERROR (LASquadtree): reading level_index\n");
    return false;
  }
  uint32_t implicit_levels;
  if (!read_32(stream, implicit_levels)) {
    fprintf(stderr, "ERROR (LASquadtree): reading implicit_levels\n");
    return false;
  }
  // The bounds come in the order min_x, max_x, min_y, max_y.
  if (!read_32(stream, min_x)) {
    fprintf(stderr, "ERROR (LASquadtree): reading min_x\n");
    return false;
  }
  if (!read_32(stream, max_x)) {
    fprintf(stderr, "ERROR (LASquadtree): reading max_x\n");
    return false;
  }
  if (!read_32(stream, min_y)) {
    fprintf(stderr, "ERROR (LASquadtree): reading min_y\n");
    return false;
  }
  if (!read_32(stream, max_y)) {
    fprintf(stderr, "ERROR (LASquadtree): reading max_y\n");
    return false;
  }
  // Checked only after every field has been read, so a rejected header has still consumed its
  // bytes.
  if (levels > max_levels) {
    fprintf(stderr, "ERROR (LASquadtree): %u levels are more than %u\n", levels, max_levels);
    return false;
  }
  // A new header makes the old subdivision and results meaningless; manage_cell() must then run
  // again for the cells of this index.
  subdivided.clear();
  cells_found.clear();
  next_cell = 0;
  return true;
}

bool LASquadtree::write(ByteStreamOut& stream) const {
  // Always writes type 0, version 0, and zero for level_index and implicit_levels, whatever read()
  // found. The && chain stops at the first write that fails.
  return write_signature(stream, "LASS") && write_32(stream, uint32_t{0}) && write_signature(stream, "LASQ") &&
         write_32(stream, uint32_t{0}) && write_32(stream, levels) && write_32(stream, uint32_t{0}) &&
         write_32(stream, uint32_t{0}) && write_32(stream, min_x) && write_32(stream, max_x) &&
         write_32(stream, min_y) && write_32(stream, max_y);
}

uint32_t LASquadtree::get_level(uint32_t cell_index) const {
  uint32_t level = 0;
  while (level < 16 && level_offset[level + 1] <= cell_index) level++;
  return level;
}

void LASquadtree::manage_cell(uint32_t cell_index) {
  // An indexed cell is a leaf, even where another record subdivided it.
  subdivided.erase(cell_index);
  uint32_t level = get_level(cell_index);
  uint32_t local = cell_index - level_offset[level];
  // Walks up the tree: dropping the low two bits of local gives the parent's local index. The walk
  // stops at the first ancestor already marked, because the cells above it were marked with it,
  // and any of those since erased was itself managed as a leaf. Example: cell 7 is level 2, local
  // 2; it marks global 1, then global 0.
  while (level > 0) {
    level--;
    local >>= 2;
    if (!subdivided.insert(level_offset[level] + local).second) break;
  }
}

uint32_t LASquadtree::intersect_rectangle(double r_min_x, double r_min_y, double r_max_x, double r_max_y) {
  cells_found.clear();
  next_cell = 0;
  // The early test is not symmetric. With min_x 0 and max_x 100, a query ending at x 0 finds
  // nothing, while one starting at x 100 goes on to the descent. A NaN lower bound also finds
  // nothing.
  if (r_max_x <= min_x || !(r_min_x <= max_x) || r_max_y <= min_y || !(r_min_y <= max_y)) return 0;
  intersect_rectangle_with_cells(r_min_x, r_min_y, r_max_x, r_max_y, min_x, max_x, min_y, max_y, 0, 0);
  return static_cast<uint32_t>(cells_found.size());
}

uint32_t LASquadtree::intersect_tile(float ll_x, float ll_y, float size) {
  // The far corner is summed in f32, so the tile's extent may round before the bounds are compared
  // in double.
  const float ur_x = ll_x + size;
  const float ur_y = ll_y + size;
  return intersect_rectangle(ll_x, ll_y, ur_x, ur_y);
}

uint32_t LASquadtree::intersect_circle(double center_x, double center_y, double radius) {
  cells_found.clear();
  next_cell = 0;
  // Points are kept by their squared distance, so a negative radius keeps
  // the same points as its magnitude.
  radius = std::fabs(radius);
  const double r_min_x = center_x - radius;
  const double r_min_y = center_y - radius;
  const double r_max_x = center_x + radius;
  const double r_max_y = center_y + radius;
  if (r_max_x <= min_x || !(r_min_x <= max_x) || r_max_y <= min_y || !(r_min_y <= max_y)) return 0;
  // Kept in fields because the leaf test intersect_circle_with_rectangle reads them from there
  // rather than taking them as arguments.
  circle_center_x = center_x;
  circle_center_y = center_y;
  circle_radius = radius;
  // The descent picks children by the circle's bounding box; only the leaves are tested against
  // the circle itself.
  intersect_circle_with_cells(r_min_x, r_min_y, r_max_x, r_max_y, min_x, max_x, min_y, max_y, 0, 0);
  return static_cast<uint32_t>(cells_found.size());
}

// The children of a subdivided cell an area's box reaches, in the order of
// their local index: a box that ends at or before the mid line stays below
// it, one that starts at or after it stays above (a point on the line
// belongs to the upper child).
#define TIECHECK_VISIT_CHILDREN(visit)                                                 \
  do {                                                                                 \
    const float mid_x = mid_of(cell_min_x, cell_max_x);                                \
    const float mid_y = mid_of(cell_min_y, cell_max_y);                                \
    const bool lower_x = r_max_x <= mid_x || !(r_min_x >= mid_x);                      \
    const bool upper_x = !(r_max_x <= mid_x);                                          \
    const bool lower_y = r_max_y <= mid_y || !(r_min_y >= mid_y);                      \
    const bool upper_y = !(r_max_y <= mid_y);                                          \
    const uint32_t child = local << 2;                                                 \
    if (lower_y && lower_x) visit(cell_min_x, mid_x, cell_min_y, mid_y, child);        \
    if (lower_y && upper_x) visit(mid_x, cell_max_x, cell_min_y, mid_y, child + 1);    \
    if (upper_y && lower_x) visit(cell_min_x, mid_x, mid_y, cell_max_y, child + 2);    \
    if (upper_y && upper_x) visit(mid_x, cell_max_x, mid_y, cell_max_y, child + 3);    \
  } while (0)

void LASquadtree::intersect_rectangle_with_cells(double r_min_x, double r_min_y, double r_max_x, double r_max_y,
                                                 float cell_min_x, float cell_max_x, float cell_min_y,
                                                 float cell_max_y, uint32_t level, uint32_t local) {
  // Every cell this recursion reaches is reported without a further box test, because the child
  // choice in the macro already kept the box within reach. The recursion is at most levels deep.
  const uint32_t global = level_offset[level] + local;
  if (level == levels || !is_subdivided(global)) {
    cells_found.push_back(global);
    return;
  }
  // Captures by reference, so the query box, level and this object pass unchanged to each child
  // call.
  auto visit = [&](float x0, float x1, float y0, float y1, uint32_t k) {
    intersect_rectangle_with_cells(r_min_x, r_min_y, r_max_x, r_max_y, x0, x1, y0, y1, level + 1, k);
  };
  TIECHECK_VISIT_CHILDREN(visit);
}

void LASquadtree::intersect_circle_with_cells(double r_min_x, double r_min_y, double r_max_x, double r_max_y,
                                              float cell_min_x, float cell_max_x, float cell_min_y, float cell_max_y,
                                              uint32_t level, uint32_t local) {
  const uint32_t global = level_offset[level] + local;
  if (level == levels || !is_subdivided(global)) {
    if (intersect_circle_with_rectangle(cell_min_x, cell_max_x, cell_min_y, cell_max_y)) cells_found.push_back(global);
    return;
  }
  auto visit = [&](float x0, float x1, float y0, float y1, uint32_t k) {
    intersect_circle_with_cells(r_min_x, r_min_y, r_max_x, r_max_y, x0, x1, y0, y1, level + 1, k);
  };
  TIECHECK_VISIT_CHILDREN(visit);
}

#undef TIECHECK_VISIT_CHILDREN

bool LASquadtree::intersect_circle_with_rectangle(float cell_min_x, float cell_max_x, float cell_min_y,
                                                  float cell_max_y) const {
  // dx and dy are the gaps from the centre to the cell along each axis; a gap is zero when the
  // centre lies within the cell's span on that axis.
  double dx = 0.0;
  if (cell_max_x < circle_center_x) {
    dx = circle_center_x - cell_max_x;
  } else if (cell_min_x > circle_center_x) {
    dx = cell_min_x - circle_center_x;
  }
  double dy = 0.0;
  if (cell_max_y < circle_center_y) {
    dy = circle_center_y - cell_max_y;
  } else if (cell_min_y > circle_center_y) {
    dy = cell_min_y - circle_center_y;
  }
  // A cell that contains the centre is found even with radius 0. Otherwise every comparison is
  // strict: centre (0, 0), radius 5 and a cell at dx 3, dy 4 give 25 < 25, which is false, so a
  // cell exactly at the radius is not found.
  if (dx == 0.0 && dy == 0.0) return true;
  if (dx == 0.0) return dy < circle_radius;
  if (dy == 0.0) return dx < circle_radius;
  return dx * dx + dy * dy < circle_radius * circle_radius;
}

bool LASquadtree::get_intersected_cells() {
  // Rewinds only; the cells found stay as they are.
  next_cell = 0;
  return !cells_found.empty();
}

bool LASquadtree::has_more_cells() {
  // Once the list is exhausted, current_cell keeps the last cell.
  if (next_cell >= cells_found.size()) return false;
  current_cell = cells_found[next_cell++];
  return true;
}

// level must be at most 16, the last level_offset entry. Example: x and y bounds [0, 8], point (4,
// 1), level 1: both mid lines are at 4; x 4 >= 4 sets bit 1, and y 1 < 4 leaves bit 2 clear, so
// local is 1 and global is 1 + 1 = 2.
uint32_t LASquadtree::get_cell_index(double x, double y, uint32_t level) const {
  float cell_min_x = min_x;
  float cell_max_x = max_x;
  float cell_min_y = min_y;
  float cell_max_y = max_y;
  uint32_t local = 0;
  for (uint32_t l = 0; l < level; l++) {
    const float mid_x = mid_of(cell_min_x, cell_max_x);
    const float mid_y = mid_of(cell_min_y, cell_max_y);
    uint32_t child = 0;
    if (x >= mid_x) {
      child |= 1;
      cell_min_x = mid_x;
    } else {
      cell_max_x = mid_x;
    }
    if (y >= mid_y) {
      child |= 2;
      cell_min_y = mid_y;
    } else {
      cell_max_y = mid_y;
    }
    local = (local << 2) | child;
  }
  return level_offset[level] + local;
}

void LASquadtree::get_cell_bounds(uint32_t cell_index, float& cell_min_x, float& cell_min_y, float& cell_max_x,
                                  float& cell_max_y) const {
  const uint32_t level = get_level(cell_index);
  const uint32_t local = cell_index - level_offset[level];
  cell_min_x = min_x;
  cell_max_x = max_x;
  cell_min_y = min_y;
  cell_max_y = max_y;
  // Replays the descent from the root; the pair of bits for the step at level l sits at bit
  // 2(l-1). Example with bounds [0, 8]: cell 7 is level 2, local 2. The first step takes child 0,
  // giving [0, 4] in x and y; the second takes child 2, lower x and upper y, which ends at x [0,
  // 2], y [2, 4].
  for (uint32_t l = level; l > 0; l--) {
    const uint32_t child = (local >> (2 * (l - 1))) & 3;
    const float mid_x = mid_of(cell_min_x, cell_max_x);
    const float mid_y = mid_of(cell_min_y, cell_max_y);
    if (child & 1) {
      cell_min_x = mid_x;
    } else {
      cell_max_x = mid_x;
    }
    if (child & 2) {
      cell_min_y = mid_y;
    } else {
      cell_max_y = mid_y;
    }
  }
}
