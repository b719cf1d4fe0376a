/*
 * Implements the grid. Each cell address goes to a tile through the tile store and to a place
 * inside that tile through place_of. The cells object then reads or updates the tile's buffer. The
 * cell type, temporary file prefix and budget can be changed only until the store is started,
 * which happens when the first tile is created. add and set go through tile_to_write, which
 * creates the tile and widens the bounding box; read and clear never create a tile.
 */
#include "driver/lasraster.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t tile_side = LASraster::tile_side;

// Row-major index inside a tile: col 250, row 130 gives 50 + 30 * 100 = 3050.
uint32_t place_of(uint32_t col, uint32_t row) { return col % tile_side + (row % tile_side) * tile_side; }

// Values from 2^31 up to 2^32 keep their 32-bit pattern, so 3000000000 gives -1294967296. Below
// the int32 range, and NaN, gives INT32_MIN. Values from 2147483647 up, including 2^32 and above,
// give INT32_MAX. The rest round half away from zero: -2.5 gives -3.
int32_t to_int32(double v) {
  if (v >= 2147483648.0 && v < 4294967296.0) return static_cast<int32_t>(static_cast<uint32_t>(v));
  if (!(v > -2147483648.5)) return INT32_MIN;  // also NaN
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

}  // namespace

LASraster::LASraster() : LASraster(default_memory_budget) {}

LASraster::LASraster(uint64_t budget) : tiles(budget) {}

bool LASraster::set_cell_type(const char* name) {
  if (tiles.is_started()) {
    fprintf(stderr, "ERROR: cannot change the cell type after cells were written\n");
    return false;
  }
  if (name == nullptr || !cells.set_type(name)) {
    fprintf(stderr, "ERROR: unknown cell type '%s'\n", name ? name : "");
    return false;
  }
  cell_type_name = name;
  return true;
}

bool LASraster::set_temp_file_prefix(const char* prefix) {
  if (tiles.is_started()) {
    fprintf(stderr, "ERROR: cannot change the temporary file prefix after cells were written\n");
    return false;
  }
  tiles.set_temp_file_prefix(prefix);
  return true;
}

bool LASraster::set_memory_budget(uint64_t bytes) {
  if (tiles.is_started()) {
    fprintf(stderr, "ERROR: cannot change the memory budget after cells were written\n");
    return false;
  }
  tiles.set_memory_budget(bytes);
  return true;
}

LASrasterTile* LASraster::get_tile(uint32_t col, uint32_t row, bool create) {
  // The store is started with the tile byte size of the current cell type, which is why the
  // settings are refused afterwards. A read never starts it.
  if (create && !tiles.is_started() && !tiles.start(cells.get_tile_bytes(), col, row)) return nullptr;
  return tiles.get_tile(col, row, create);
}

LASrasterTile* LASraster::tile_to_write(uint32_t col, uint32_t row) {
  LASrasterTile* tile = get_tile(col, row, true);
  if (tile == nullptr) {
    fprintf(stderr, "ERROR: cannot get tile (%d/%d)\n", static_cast<int>(col), static_cast<int>(row));
    return nullptr;
  }
  widen_bounding_box(col, row);
  return tile;
}

void LASraster::widen_bounding_box(uint32_t col, uint32_t row) {
  // Indices at or above 2^31 become negative, so col 4294967295 counts as -1 in the box.
  const int32_t c = static_cast<int32_t>(col);
  const int32_t r = static_cast<int32_t>(row);
  if (!have_bbox) {
    bbox_min_col = bbox_max_col = c;
    bbox_min_row = bbox_max_row = r;
    have_bbox = true;
    return;
  }
  if (c < bbox_min_col) bbox_min_col = c;
  if (c > bbox_max_col) bbox_max_col = c;
  if (r < bbox_min_row) bbox_min_row = r;
  if (r > bbox_max_row) bbox_max_row = r;
}

bool LASraster::get_bounding_box(int32_t* min_col, int32_t* min_row, int32_t* max_col, int32_t* max_row) const {
  if (!have_bbox) return false;
  *min_col = bbox_min_col;
  *min_row = bbox_min_row;
  *max_col = bbox_max_col;
  *max_row = bbox_max_row;
  return true;
}

bool LASraster::add(uint32_t col, uint32_t row, const LASpoint* point) {
  // This check comes before any tile is made, so a refused add leaves the grid unchanged.
  if (cells.needs_point() && point == nullptr) {
    fprintf(stderr, "ERROR: cell type '%s' needs a point to add\n", cell_type_name.c_str());
    return false;
  }
  LASrasterTile* tile = tile_to_write(col, row);
  if (tile == nullptr) return false;
  // The tile is marked changed only when the cells report that the add changed its bytes.
  if (cells.add(tile->buffer, col, row, place_of(col, row), point)) tile->mark_changed();
  return true;
}

bool LASraster::read(uint32_t col, uint32_t row, int32_t* value, uint32_t extra) {
  double v = 0.0;
  const bool found = read_cell(col, row, extra, &v);
  // A cell that was not found gives 0, and the pointer may be null when only the answer is wanted.
  if (value) *value = found ? to_int32(v) : 0;
  return found;
}

bool LASraster::read_double(uint32_t col, uint32_t row, double* value, uint32_t extra) {
  double v = 0.0;
  const bool found = read_cell(col, row, extra, &v);
  if (value) *value = found ? v : 0.0;
  return found;
}

bool LASraster::read_cell(uint32_t col, uint32_t row, uint32_t extra, double* value) {
  const LASrasterTile* tile = get_tile(col, row, false);
  if (tile == nullptr) return false;
  return cells.read(tile->buffer, place_of(col, row), extra, value);
}

bool LASraster::clear(uint32_t col, uint32_t row) {
  if (!cells.can_clear()) {
    fprintf(stderr, "ERROR: cell type '%s' cannot clear a cell\n", cell_type_name.c_str());
    return false;
  }
  LASrasterTile* tile = get_tile(col, row, false);
  if (tile == nullptr) return true;  // the cell of a missing tile is clear already
  // As with add, only a clear that changed the bytes marks the tile.
  if (cells.clear(tile->buffer, place_of(col, row))) tile->mark_changed();
  return true;
}

bool LASraster::set(uint32_t col, uint32_t row, int32_t value) {
  if (!cells.can_set()) {
    fprintf(stderr, "ERROR: cell type '%s' cannot set a cell\n", cell_type_name.c_str());
    return false;
  }
  LASrasterTile* tile = tile_to_write(col, row);
  if (tile == nullptr) return false;
  cells.set(tile->buffer, place_of(col, row), value);
  // A set always marks the tile changed, even when the stored value was already there.
  tile->mark_changed();
  return true;
}
