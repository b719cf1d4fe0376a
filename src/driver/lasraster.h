// Sparse, unbounded, tiled grid of cells addressed by two unsigned 32-bit
// indices. Each cell holds one small statistic whose kind (the cell type) is
// chosen by name before the first write. Tiles of 100 x 100 cells are created
// where cells are written; when their buffers outgrow the memory budget the
// least recently used tiles are swapped to temporary files.
#ifndef TIECHECK_DRIVER_LASRASTER_H
#define TIECHECK_DRIVER_LASRASTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver/lasraster_cells.h"
#include "driver/lasraster_tilestore.h"

class LASpoint;

// The grid joins the tile store (where a cell's tile is, in memory or
// swapped out) with the cells (what a tile's bytes mean).
class LASraster {
public:
  static constexpr uint32_t tile_side = LASrasterTileStore::tile_side;
  static constexpr uint32_t tile_cells = LASrasterTileStore::tile_cells;
  static constexpr uint64_t default_memory_budget = LASrasterTileStore::default_memory_budget;  // bytes
  static constexpr uint32_t max_temp_file_bytes = LASrasterTileStore::max_temp_file_bytes;

  // The default cell type is the 32-bit lowest elevation with a valid bit.
  LASraster();
  // Same, with a budget in bytes for the tile buffers (at least one tile is
  // always kept in memory, whatever the budget).
  explicit LASraster(uint64_t memory_budget);
  // Frees every tile and buffer, closes and deletes every temporary file.
  ~LASraster() = default;

  LASraster(const LASraster&) = delete;
  LASraster& operator=(const LASraster&) = delete;

  // Selects the cell type by the keywords found in name, the first group
  // keyword found deciding in this order: "counter", "elevation",
  // "intensity", "xyz_random", "scan_angle", "user_data", "point_source",
  // "gps_time", "number_returns", "return_type", "rgb", "occupancy",
  // "classification", "value", "mean_xyz"; sub-keywords of the group then
  // pick the statistic ("lowest"/"min", "highest"/"max", "average"/"avg"/
  // "mean", "stddev"/"std", "range", "16bit", "quotient", ...). Prints
  // "ERROR: unknown cell type '<name>'" and answers false when no type
  // matches; also refused once a cell has been written.
  [[nodiscard]] bool set_cell_type(const char* name);
  const char* get_cell_type() const { return cell_type_name.c_str(); }

  // Prefix (may contain a directory) of the temporary file names; without
  // one they are "taemp<pid>.<n>.tmp" in $TMPDIR, or in /tmp when TMPDIR is
  // unset or empty (read when the grid is made). A file of that name that
  // exists already is never overwritten: the swap fails instead. Only
  // before the first write.
  [[nodiscard]] bool set_temp_file_prefix(const char* prefix);
  // Budget in bytes for the tile buffers: as many whole tiles as it holds
  // stay in memory. Only before the first write.
  [[nodiscard]] bool set_memory_budget(uint64_t bytes);

  // Value stored by the type "value" and by the elevation type "index".
  void set_current_value(int32_t value) { cells.set_current_value(value); }
  int32_t get_current_value() const { return cells.get_current_value(); }

  // Cell sizes for "mean_xyz", in the units of the integer coordinates
  // (default 1). It averages X - (col + 0.5) * x size, the same for Y with
  // the row (col and row taken as signed), and Z - (floor(Z / z size) + 0.5)
  // * z size; a z size of 2e307 or more switches the z binning off and the
  // plain Z is averaged.
  void set_cell_sizes(double x_size, double y_size, double z_size) { cells.set_cell_sizes(x_size, y_size, z_size); }

  // Updates the cell with the point (occupancy ignores the point, every other
  // type needs one). Prints "ERROR: cannot get tile (%d/%d)\n" and answers
  // false when the tile cannot be made present.
  [[nodiscard]] bool add(uint32_t col, uint32_t row, const LASpoint* point = nullptr);

  // Reads the cell. False (value 0) when its tile does not exist (nothing is
  // created), when the cell holds nothing, or when "extra" names no
  // component of the type. What each type answers:
  //   counters                    0: count (32-bit counts above 2^31 - 1 as
  //                               their bit pattern); false when 0
  //   quotient counters           0: first counter, 1: second; false when both 0
  //   lowest / highest            0: value
  //   range                       0: lowest, 1: highest
  //   elevation index             0: lowest Z, 1: value stored with it
  //   average                     0: mean, 1: count
  //   stddev                      0: standard deviation (of the population),
  //                               1: mean, 2: count
  //   xyz_random                  0, 1, 2: X, Y, Z, 3: count
  //   return_type                 0: Z, 1: return type (bit 0 first, bit 1 last)
  //   rgb                         0, 1, 2: red, green, blue
  //   occupancy                   0: 1 when set
  //   classification variety      0: classes 0-31 as a bit mask; over 256
  //                               classes, extra k answers classes 32k to 32k+31
  //   value                       0: the stored value
  //   mean_xyz                    0: count, 1, 2, 3: mean x, y, z offset
  // Floating-point values are rounded half away from zero by read(); use
  // read_double() to get them exactly.
  [[nodiscard]] bool read(uint32_t col, uint32_t row, int32_t* value = nullptr, uint32_t extra = 0);
  // The same as a double, for the types that store floating-point values
  // (means, standard deviations, GPS times); integer values are converted.
  [[nodiscard]] bool read_double(uint32_t col, uint32_t row, double* value, uint32_t extra = 0);

  // Unsets the cell ("occupancy" only). A cell of a missing tile is already
  // clear: true and nothing is created.
  [[nodiscard]] bool clear(uint32_t col, uint32_t row);
  // Stores value in the cell, for the 8-, 16- and 32-bit counters (clamped
  // to 0..255 and 0..65535; the 32-bit counter takes the bit pattern) and
  // "value". Other types print a message and answer false.
  [[nodiscard]] bool set(uint32_t col, uint32_t row, int32_t value);

  // Value range: a starting pair set by the cell type, widened by the add
  // operations while range tracking is on.
  void set_range_tracking(bool on) { cells.set_range_tracking(on); }
  int64_t get_value_min() const { return cells.get_value_min(); }
  int64_t get_value_max() const { return cells.get_value_max(); }
  // Number of times a saturating counter was already full.
  uint64_t get_overflow() const { return cells.get_overflow(); }

  // Bounding box of the written cells as signed indices; false when empty.
  bool get_bounding_box(int32_t* min_col, int32_t* min_row, int32_t* max_col, int32_t* max_row) const;

  // Inspection (does not load tiles or change the recency order).
  uint32_t get_tile_count() const { return tiles.get_tile_count(); }
  uint32_t get_tiles_in_memory() const { return tiles.get_tiles_in_memory(); }
  uint32_t get_max_tiles_in_memory() const { return tiles.get_max_tiles_in_memory(); }
  uint32_t get_tile_bytes() const { return tiles.get_tile_bytes(); }
  // The tile holding the cell, or null when it does not exist.
  const LASrasterTile* find_tile(uint32_t col, uint32_t row) const { return tiles.find_tile(col, row); }
  // Names of the temporary files created so far (deleted on destruction).
  std::vector<std::string> get_temp_file_names() const { return tiles.get_temp_file_names(); }

private:
  // The cell's tile in memory; the first created tile starts the store.
  LASrasterTile* get_tile(uint32_t col, uint32_t row, bool create);
  // The cell's tile, created when missing, with the cell in the bounding
  // box. Null after "ERROR: cannot get tile (%d/%d)\n".
  LASrasterTile* tile_to_write(uint32_t col, uint32_t row);
  bool read_cell(uint32_t col, uint32_t row, uint32_t extra, double* value);
  void widen_bounding_box(uint32_t col, uint32_t row);

  LASrasterCells cells;
  std::string cell_type_name = "elevation_lowest";
  LASrasterTileStore tiles;

  bool have_bbox = false;
  int32_t bbox_min_col = 0, bbox_min_row = 0, bbox_max_col = 0, bbox_max_row = 0;
};

#endif  // TIECHECK_DRIVER_LASRASTER_H
