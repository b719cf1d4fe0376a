// The tiles of a LASraster: 100 x 100 cells each, created where cells are
// written and found by their place relative to the first tile written. When
// the tile buffers outgrow the memory budget the least recently used tiles
// are swapped to temporary files. The store knows a tile's size, not what its
// bytes mean.
#ifndef TIECHECK_DRIVER_LASRASTER_TILESTORE_H
#define TIECHECK_DRIVER_LASRASTER_TILESTORE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// One tile of the grid. The buffer holds the cell layers one after the other;
// it is null while the tile lives only in its temporary-file slot.
class LASrasterTile {
public:
  static constexpr uint32_t file_copy_current = 0x80000000u;  // bit 31
  static constexpr uint32_t has_slot = 0x40000000u;           // bit 30
  static constexpr uint32_t slot_mask = 0x3FFFFFFFu;          // bits 0..29

  // After a change to the buffer: the next swap writes the tile again.
  void mark_changed() { state &= ~file_copy_current; }

  uint8_t* buffer = nullptr;
  uint32_t state = 0;
  uint32_t read_count = 0;   // times read back from the temporary file
  uint32_t write_count = 0;  // times written to the temporary file
  LASrasterTile* newer = nullptr;  // neighbours in the most-recently-used list
  LASrasterTile* older = nullptr;
};

// A temporary file holds whole tiles, each at its slot number (modulo the
// slots a file holds) times the tile size, exactly as the buffer was in
// memory. Slots are handed out in the order tiles are first swapped out, and
// a tile keeps its slot.
class LASrasterTileStore {
public:
  static constexpr uint32_t tile_side = 100;
  static constexpr uint32_t tile_cells = tile_side * tile_side;
  static constexpr uint64_t default_memory_budget = 536870912;  // bytes
  static constexpr uint32_t max_temp_file_bytes = 2147483647;

  // Budget in bytes for the tile buffers (at least one tile is always kept
  // in memory, whatever the budget).
  explicit LASrasterTileStore(uint64_t memory_budget);
  // Frees every tile and buffer, closes and deletes every temporary file.
  // A program that ends through exit() deletes them as well.
  ~LASrasterTileStore();

  LASrasterTileStore(const LASrasterTileStore&) = delete;
  LASrasterTileStore& operator=(const LASrasterTileStore&) = delete;

  // Both only before start(): see LASraster.
  void set_temp_file_prefix(const char* prefix);
  void set_memory_budget(uint64_t bytes);

  // Fixes the size of a tile's buffer and puts the origin at the tile of
  // the cell, which is written first. False after "ERROR: cannot alloc
  // pointer array 'data' to size %u\n".
  [[nodiscard]] bool start(uint32_t tile_bytes, uint32_t col, uint32_t row);
  bool is_started() const { return started; }

  // The tile holding the cell with its buffer in memory, now the most
  // recently used; with create, a missing tile is made with a zeroed buffer
  // (only after start()). Null without a message for a missing tile when not
  // creating; null after the message when the tile cannot be made present
  // (no memory, no temporary file, a failed write or read), with every tile's
  // cells kept.
  LASrasterTile* get_tile(uint32_t col, uint32_t row, bool create);

  // Inspection (does not load tiles or change the recency order).
  uint32_t get_tile_count() const { return tile_count; }
  uint32_t get_tiles_in_memory() const;
  uint32_t get_max_tiles_in_memory() const { return max_tiles_in_memory; }
  uint32_t get_tile_bytes() const { return tile_bytes; }
  // The tile holding the cell, or null when it does not exist.
  const LASrasterTile* find_tile(uint32_t col, uint32_t row) const;
  // Names of the temporary files created so far (deleted on destruction).
  std::vector<std::string> get_temp_file_names() const;

private:
  struct TempFile {
    std::string name;
    FILE* file = nullptr;
  };

  void tile_coordinates(uint32_t col, uint32_t row, int32_t* dx, int32_t* dy) const;
  LASrasterTile* lookup(int32_t dx, int32_t dy) const;
  LASrasterTile* make_tile(int32_t dx, int32_t dy);
  uint8_t* obtain_buffer();
  bool save_tile(LASrasterTile* tile);
  bool load_tile(LASrasterTile* tile, uint8_t* buffer);
  FILE* temp_file(uint32_t file_number, const char** name);
  void link_head(LASrasterTile* tile);
  void unlink(LASrasterTile* tile);

  // Grid
  bool started = false;
  uint32_t origin_x = 0, origin_y = 0;
  enum class Current : uint8_t { none, present, absent };
  Current current = Current::none;
  int32_t current_dx = 0, current_dy = 0;
  LASrasterTile* current_tile = nullptr;
  std::unordered_map<uint32_t, LASrasterTile*> near_tiles;
  std::map<uint64_t, LASrasterTile*> far_tiles;
  uint32_t tile_count = 0;
  LASrasterTile* mru_head = nullptr;  // most recently used tile with a buffer
  LASrasterTile* mru_tail = nullptr;  // least recently used tile with a buffer

  // Buffer pool
  uint64_t memory_budget = default_memory_budget;
  uint8_t** data = nullptr;
  uint32_t data_alloc = 0;
  uint32_t data_count = 0;
  uint8_t* spare_buffer = nullptr;  // a pool buffer no tile holds at the moment
  uint32_t max_tiles_in_memory = 0;
  uint32_t tile_bytes = 0;

  // Temporary files
  std::vector<TempFile> temp_files;
  uint32_t next_slot = 0;
  uint32_t slots_per_file = 0;
  std::string temp_file_prefix;
  bool have_temp_file_prefix = false;
  // "taemp" in the temporary folder, fixed when the store is made.
  std::string default_temp_file_prefix;
  int process_id = 0;
};

#endif  // TIECHECK_DRIVER_LASRASTER_TILESTORE_H
