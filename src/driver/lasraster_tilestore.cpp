#include "driver/lasraster_tilestore.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

constexpr uint32_t initial_pointer_array_size = 64;

bool is_near(int32_t dx, int32_t dy) { return dx >= -32768 && dx <= 32767 && dy >= -32768 && dy <= 32767; }

uint32_t near_key(int32_t dx, int32_t dy) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(dx)) << 16) | static_cast<uint16_t>(dy);
}

uint64_t far_key(int32_t dx, int32_t dy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(dx)) << 32) | static_cast<uint32_t>(dy);
}

// The folder of the temporary tile files: $TMPDIR when set, else the
// system's. Never the working directory, which may be read-only or the
// folder of the data.
std::string temp_directory() {
  const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
  if (dir == nullptr || dir[0] == '\0') dir = std::getenv("TEMP");
  if (dir == nullptr || dir[0] == '\0') dir = ".";
#else
  if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
#endif
  std::string path = dir;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}

// The temporary files of every store alive. A run that ends through exit()
// (the TIN ends the program that way on an impossible state) skips the
// destructors; the files are then removed when the program ends.
std::set<std::string>& live_temp_files() {
  static std::set<std::string> names;
  return names;
}

void remove_live_temp_files() {
  for (const std::string& name : live_temp_files()) std::remove(name.c_str());
  live_temp_files().clear();
}

void register_temp_file(const std::string& name) {
  // The set exists before the handler is registered, so that it is
  // destroyed only after the handler has run.
  std::set<std::string>& names = live_temp_files();
  static const bool registered = std::atexit(remove_live_temp_files) == 0;
  (void)registered;
  try {
    names.insert(name);
  } catch (const std::bad_alloc&) {
    // Only the removal at exit() is lost; the destructor still removes it.
  }
}

bool seek(FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

LASrasterTileStore::LASrasterTileStore(uint64_t budget)
    : memory_budget(budget), default_temp_file_prefix(temp_directory() + "taemp") {
#ifdef _WIN32
  process_id = _getpid();
#else
  process_id = static_cast<int>(getpid());
#endif
}

LASrasterTileStore::~LASrasterTileStore() {
  for (auto& entry : near_tiles) delete entry.second;
  for (auto& entry : far_tiles) delete entry.second;
  for (uint32_t i = 0; i < data_count; i++) std::free(data[i]);
  std::free(data);
  for (TempFile& f : temp_files) {
    if (f.file) {
      std::fclose(f.file);
      std::remove(f.name.c_str());
      live_temp_files().erase(f.name);
    }
  }
}

void LASrasterTileStore::set_temp_file_prefix(const char* prefix) {
  have_temp_file_prefix = prefix != nullptr;
  temp_file_prefix = prefix ? prefix : "";
}

void LASrasterTileStore::set_memory_budget(uint64_t bytes) { memory_budget = bytes; }

bool LASrasterTileStore::start(uint32_t bytes, uint32_t col, uint32_t row) {
  tile_bytes = bytes;
  uint64_t max_tiles = memory_budget / tile_bytes;
  if (max_tiles < 1) max_tiles = 1;
  if (max_tiles > UINT32_MAX / 2) max_tiles = UINT32_MAX / 2;
  max_tiles_in_memory = static_cast<uint32_t>(max_tiles);

  data_alloc = initial_pointer_array_size < max_tiles_in_memory ? initial_pointer_array_size : max_tiles_in_memory;
  data = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * data_alloc));
  if (data == nullptr) {
    fprintf(stderr, "ERROR: cannot alloc pointer array 'data' to size %u\n", data_alloc);
    data_alloc = 0;
    return false;
  }
  data_count = 0;
  slots_per_file = max_temp_file_bytes / tile_bytes;
  next_slot = 0;
  origin_x = col / tile_side;
  origin_y = row / tile_side;
  started = true;
  return true;
}

void LASrasterTileStore::tile_coordinates(uint32_t col, uint32_t row, int32_t* dx, int32_t* dy) const {
  // Unsigned division and 32-bit wrap-around: indices a caller computed as
  // negative numbers land in tiles far from the origin, the same way every time.
  *dx = static_cast<int32_t>(col / tile_side - origin_x);
  *dy = static_cast<int32_t>(row / tile_side - origin_y);
}

LASrasterTile* LASrasterTileStore::lookup(int32_t dx, int32_t dy) const {
  if (is_near(dx, dy)) {
    auto it = near_tiles.find(near_key(dx, dy));
    return it == near_tiles.end() ? nullptr : it->second;
  }
  auto it = far_tiles.find(far_key(dx, dy));
  return it == far_tiles.end() ? nullptr : it->second;
}

const LASrasterTile* LASrasterTileStore::find_tile(uint32_t col, uint32_t row) const {
  if (tile_count == 0) return nullptr;
  int32_t dx, dy;
  tile_coordinates(col, row, &dx, &dy);
  return lookup(dx, dy);
}

uint32_t LASrasterTileStore::get_tiles_in_memory() const { return data_count - (spare_buffer ? 1 : 0); }

std::vector<std::string> LASrasterTileStore::get_temp_file_names() const {
  std::vector<std::string> names;
  for (const TempFile& f : temp_files) {
    if (f.file) names.push_back(f.name);
  }
  return names;
}

void LASrasterTileStore::link_head(LASrasterTile* tile) {
  tile->newer = nullptr;
  tile->older = mru_head;
  if (mru_head) mru_head->newer = tile;
  mru_head = tile;
  if (mru_tail == nullptr) mru_tail = tile;
}

void LASrasterTileStore::unlink(LASrasterTile* tile) {
  if (tile->newer) {
    tile->newer->older = tile->older;
  } else {
    mru_head = tile->older;
  }
  if (tile->older) {
    tile->older->newer = tile->newer;
  } else {
    mru_tail = tile->newer;
  }
  tile->newer = nullptr;
  tile->older = nullptr;
}

LASrasterTile* LASrasterTileStore::get_tile(uint32_t col, uint32_t row, bool create) {
  if (tile_count == 0 && !create) return nullptr;
  assert(started);
  int32_t dx, dy;
  tile_coordinates(col, row, &dx, &dy);
  const bool same = dx == current_dx && dy == current_dy;
  if (current == Current::present && same) return current_tile;
  if (!create && current == Current::absent && same) return nullptr;

  LASrasterTile* tile = lookup(dx, dy);
  if (tile == nullptr) {
    if (!create) {
      current = Current::absent;
      current_dx = dx;
      current_dy = dy;
      current_tile = nullptr;
      return nullptr;
    }
    tile = make_tile(dx, dy);
    if (tile == nullptr) {
      fprintf(stderr, "ERROR: cannot alloc tile\n");
      current = Current::none;
      return nullptr;
    }
  } else if (tile->buffer == nullptr) {
    uint8_t* buffer = obtain_buffer();
    if (buffer == nullptr) {
      current = Current::none;
      return nullptr;
    }
    if (!load_tile(tile, buffer)) {
      spare_buffer = buffer;
      current = Current::none;
      return nullptr;
    }
    tile->buffer = buffer;
    link_head(tile);
  } else if (tile != mru_head) {
    unlink(tile);
    link_head(tile);
  }
  current = Current::present;
  current_dx = dx;
  current_dy = dy;
  current_tile = tile;
  return tile;
}

LASrasterTile* LASrasterTileStore::make_tile(int32_t dx, int32_t dy) {
  // Reserve the index entry first so that no later failure leaves a tile
  // without an entry or an entry without a tile.
  const bool near = is_near(dx, dy);
  try {
    if (near) {
      near_tiles.emplace(near_key(dx, dy), nullptr);
    } else {
      far_tiles.emplace(far_key(dx, dy), nullptr);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto drop_entry = [&]() {
    if (near) {
      near_tiles.erase(near_key(dx, dy));
    } else {
      far_tiles.erase(far_key(dx, dy));
    }
  };
  LASrasterTile* tile = new (std::nothrow) LASrasterTile();
  if (tile == nullptr) {
    fprintf(stderr, "ERROR: cannot alloc LASrasterTile\n");
    drop_entry();
    return nullptr;
  }
  tile->buffer = obtain_buffer();
  if (tile->buffer == nullptr) {
    delete tile;
    drop_entry();
    return nullptr;
  }
  if (near) {
    near_tiles[near_key(dx, dy)] = tile;
  } else {
    far_tiles[far_key(dx, dy)] = tile;
  }
  tile_count++;
  link_head(tile);
  return tile;
}

uint8_t* LASrasterTileStore::obtain_buffer() {
  uint8_t* buffer = nullptr;
  if (spare_buffer) {
    buffer = spare_buffer;
    spare_buffer = nullptr;
  } else if (data_count < max_tiles_in_memory) {
    if (data_count == data_alloc) {
      uint32_t size = data_alloc * 2;
      if (size > max_tiles_in_memory) size = max_tiles_in_memory;
      uint8_t** grown = static_cast<uint8_t**>(std::realloc(data, sizeof(uint8_t*) * size));
      if (grown == nullptr) {
        fprintf(stderr, "ERROR: cannot realloc pointer array 'data' to size %u\n", size);
        return nullptr;
      }
      data = grown;
      data_alloc = size;
    }
    buffer = static_cast<uint8_t*>(std::calloc(1, tile_bytes));
    if (buffer == nullptr) {
      fprintf(stderr, "ERROR: cannot alloc data[%u] with size %u\n", data_count, tile_bytes);
      return nullptr;
    }
    data[data_count++] = buffer;
    return buffer;
  } else {
    // Every buffer is in use: swap out the least recently used tile. If it
    // cannot be saved it keeps its buffer, so no marked cell is lost.
    LASrasterTile* victim = mru_tail;
    if (victim == nullptr || !save_tile(victim)) return nullptr;
    buffer = victim->buffer;
    victim->buffer = nullptr;
    unlink(victim);
    if (victim == current_tile) current = Current::none;
  }
  std::memset(buffer, 0, tile_bytes);
  return buffer;
}

FILE* LASrasterTileStore::temp_file(uint32_t file_number, const char** name) {
  if (temp_files.size() <= file_number) temp_files.resize(file_number + 1);
  TempFile& f = temp_files[file_number];
  if (f.file == nullptr) {
    char number[64];
    snprintf(number, sizeof number, "%d.%u.tmp", process_id, file_number);
    f.name = (have_temp_file_prefix ? temp_file_prefix : default_temp_file_prefix) + number;
    // Created, never opened: in a shared temporary folder the name may be
    // taken by another process's file, or be a link planted to have us
    // overwrite its target.
    f.file = std::fopen(f.name.c_str(), "w+bx");
    if (f.file == nullptr) {
      fprintf(stderr, "ERROR: cannot create temporary file '%s'\n", f.name.c_str());
      return nullptr;
    }
    register_temp_file(f.name);
    // Whole tiles are read and written at random places: a stream buffer
    // would only copy them once more.
    std::setvbuf(f.file, nullptr, _IONBF, 0);
  }
  *name = f.name.c_str();
  return f.file;
}

bool LASrasterTileStore::save_tile(LASrasterTile* tile) {
  if (tile->state & LASrasterTile::file_copy_current) return true;
  if ((tile->state & LASrasterTile::has_slot) == 0) {
    if (next_slot > LASrasterTile::slot_mask) {
      fprintf(stderr, "ERROR: no free slot left in the temporary tile files\n");
      return false;
    }
    tile->state = LASrasterTile::has_slot | next_slot++;
  }
  const uint32_t slot = tile->state & LASrasterTile::slot_mask;
  const char* name = nullptr;
  FILE* file = temp_file(slot / slots_per_file, &name);
  if (file == nullptr) return false;
  // The file is unbuffered, so a full disk shows up here and not in a later swap.
  const uint64_t offset = static_cast<uint64_t>(slot % slots_per_file) * tile_bytes;
  if (!seek(file, offset) || std::fwrite(tile->buffer, 1, tile_bytes, file) != tile_bytes) {
    fprintf(stderr, "ERROR: cannot write tile to temporary file '%s'\n", name);
    return false;
  }
  tile->state |= LASrasterTile::file_copy_current;
  tile->write_count++;
  return true;
}

bool LASrasterTileStore::load_tile(LASrasterTile* tile, uint8_t* buffer) {
  const uint32_t slot = tile->state & LASrasterTile::slot_mask;
  const char* name = nullptr;
  FILE* file = temp_file(slot / slots_per_file, &name);
  if (file == nullptr) return false;
  const uint64_t offset = static_cast<uint64_t>(slot % slots_per_file) * tile_bytes;
  if (!seek(file, offset) || std::fread(buffer, 1, tile_bytes, file) != tile_bytes) {
    fprintf(stderr, "ERROR: cannot read tile from temporary file '%s'\n", name);
    return false;
  }
  tile->state |= LASrasterTile::file_copy_current;
  tile->read_count++;
  return true;
}
