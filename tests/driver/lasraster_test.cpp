/*
 * Tests of LASraster, a grid of cells kept in tiles of 100 by 100 cells, whose tiles go out to a
 * temporary file and come back when more of them exist than the memory budget holds. The first
 * group checks occupancy cells, finding tiles for cell indices that wrap around as unsigned
 * values, and swapping: which tile leaves, where it is written, when it is rewritten, how failures
 * are reported and that no file is left behind. The second group selects each cell type by name,
 * checks its tile size and what add, set, clear and read give on known points. Every fixture test
 * runs in its own working directory with TMPDIR pointing to a second folder.
 */
#include "driver/lasraster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "las/laspoint.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// One bit for each of the 10000 cells of a tile: ceil(10000 / 32) = 313 words of 4 bytes, 1252
// bytes; a budget of n * 1252 bytes holds exactly n occupancy tiles.
constexpr uint32_t occupancy_tile_bytes = 1252;

// Every test runs in a fresh working directory, with TMPDIR naming another
// fresh folder, where the grids put their temporary files by default; both
// must be empty again when the test ends.
class LASrasterTest : public ::testing::Test {
protected:
  // Both temporary folders must exist before the test runs; the old working directory and TMPDIR
  // are saved so TearDown can restore them.
  void SetUp() override {
    old_dir = fs::current_path();
    ASSERT_FALSE(temp.get_path().empty());
    ASSERT_FALSE(swap.get_path().empty());
    dir = temp.get_path();
    // With the first folder as working directory, any file the grid creates by a relative name
    // shows up in files_here().
    fs::current_path(dir);
    const char* tmpdir = std::getenv("TMPDIR");
    had_tmpdir = tmpdir != nullptr;
    if (had_tmpdir) old_tmpdir = tmpdir;
    // The third argument 1 replaces any TMPDIR already set, so default tile files land in the swap
    // folder.
    setenv("TMPDIR", swap.get_path().c_str(), 1);
  }
  // Working directory and TMPDIR are restored first, then both folders are searched.
  void TearDown() override {
    fs::current_path(old_dir);
    if (had_tmpdir) {
      setenv("TMPDIR", old_tmpdir.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // Only regular files count as left behind: a subfolder such as the "swap" folder made by one
    // test does not fail it.
    std::vector<std::string> left;
    for (const fs::path& folder : {dir, fs::path(swap.get_path())}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) left.push_back(entry.path().string());
      }
    }
    // Only the first file left behind is named in the message.
    EXPECT_TRUE(left.empty()) << "left behind: " << (left.empty() ? "" : left[0]);
  }
  // Lists names only, one level deep, unlike the recursive search in TearDown.
  static std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }
  std::vector<std::string> files_here() const { return files_in(dir); }
  std::vector<std::string> files_in_swap() const { return files_in(swap.get_path()); }
  // The name the grid uses when no prefix was set: for process 4321 and file number 0 it is
  // "<swap>/taemp4321.0.tmp".
  std::string default_temp_name(uint32_t file_number) const {
    return swap.get_path() + "/taemp" + std::to_string(getpid()) + "." + std::to_string(file_number) + ".tmp";
  }

  // temp becomes the working directory and swap the TMPDIR folder; they are distinct folders.
  lastest::TempDir temp;
  lastest::TempDir swap;
  fs::path old_dir;
  fs::path dir;
  // Kept apart from old_tmpdir so an unset TMPDIR is unset again rather than set to an empty
  // string.
  bool had_tmpdir = false;
  std::string old_tmpdir;
};

// The two's-complement bit pattern of a signed index: -1 gives 4294967295 and -150 gives
// 4294967146.
uint32_t neg(int32_t i) { return static_cast<uint32_t>(i); }

// A cell pattern that differs from tile to tile and includes the corners.
bool marked(uint32_t col, uint32_t row) {
  // c and r are the position inside a tile; col / 100 and row / 100 are the tile's indices.
  const uint32_t c = col % 100, r = row % 100;
  // The four corner cells of every tile are marked, so every tile of the area is created.
  if ((c == 0 || c == 99) && (r == 0 || r == 99)) return true;
  // The tile indices shift the pattern from tile to tile; in tile (0, 0), for example, cell (11,
  // 0) gives 77 % 11 = 0 and is marked, while (7, 0) gives 49 % 11 = 5 and is not.
  return (c * 7 + r * 13 + col / 100 * 3 + row / 100 * 5) % 11 == 0;
}

// ---------------------------------------------------------------------------
// Occupancy, tile index and swapping

TEST_F(LASrasterTest, NeverWrittenGridAnswersFalseAndCreatesNothing) {
  // Default budget; no cell type has been written yet, so no tile exists.
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  int32_t value = 7;
  // A failed read still writes 0 to the value, overwriting the 7.
  EXPECT_FALSE(grid.read(0, 0, &value));
  EXPECT_EQ(value, 0);
  // The value pointer may be omitted; cell (-1, -1) is in a tile that does not exist.
  EXPECT_FALSE(grid.read(neg(-1), neg(-1)));
  // Clearing a cell of a missing tile answers true and creates no tile, as the count of 0 below
  // shows.
  EXPECT_TRUE(grid.clear(5, 5));
  EXPECT_EQ(grid.get_tile_count(), 0u);
  int32_t a, b, c, d;
  // With no tiles there is no bounding box.
  EXPECT_FALSE(grid.get_bounding_box(&a, &b, &c, &d));

  // After writing, cells of missing tiles still answer false without creating.
  ASSERT_TRUE(grid.add(250, 250));
  EXPECT_EQ(grid.get_tile_count(), 1u);
  EXPECT_FALSE(grid.read(350, 250, &value));
  EXPECT_FALSE(grid.read(350, 250, &value));  // the failed-lookup shortcut
  EXPECT_FALSE(grid.read(150, 150));
  EXPECT_TRUE(grid.clear(150, 150));
  // find_tile gives null for a tile never created, and asking does not create it.
  EXPECT_EQ(grid.find_tile(350, 250), nullptr);
  EXPECT_EQ(grid.get_tile_count(), 1u);
  // The tile a read failed on can still be created and read afterwards.
  EXPECT_FALSE(grid.read(351, 251));
  ASSERT_TRUE(grid.add(351, 251));
  EXPECT_TRUE(grid.read(351, 251, &value));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(grid.get_tile_count(), 2u);
}

// Occupancy is one bit a cell: adding twice leaves 1, and clearing returns the cell to 0.
TEST_F(LASrasterTest, OccupancyAddReadClear) {
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  ASSERT_TRUE(grid.add(1234, 5678));
  // Adding a cell that is already set still succeeds.
  ASSERT_TRUE(grid.add(1234, 5678));
  int32_t value = 0;
  EXPECT_TRUE(grid.read(1234, 5678, &value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(grid.read(1235, 5678, &value));
  EXPECT_EQ(value, 0);
  // Occupancy has only layer 0, so asking for layer 1 answers false.
  EXPECT_FALSE(grid.read(1234, 5678, &value, 1));
  EXPECT_TRUE(grid.clear(1234, 5678));
  EXPECT_FALSE(grid.read(1234, 5678, &value));
  EXPECT_EQ(grid.get_tile_bytes(), occupancy_tile_bytes);
  // 536870912 / 1252 is 428810.2, rounded down to whole tiles.
  EXPECT_EQ(grid.get_max_tiles_in_memory(), 428810u);  // whole tiles in 512 MiB
  EXPECT_EQ(grid.get_value_min(), 0);
  // The value range of occupancy is 0 to 1 without range tracking being switched on.
  EXPECT_EQ(grid.get_value_max(), 1);
}

// Column and row are unsigned, so -1 and 4294967295 name the same cell, while -2 is a different,
// unset cell.
TEST_F(LASrasterTest, NegativeIndicesAreTwosComplementCells) {
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  ASSERT_TRUE(grid.add(0, 0));
  ASSERT_TRUE(grid.add(neg(-1), 0));
  EXPECT_TRUE(grid.read(4294967295u, 0));
  EXPECT_TRUE(grid.read(neg(-1), 0));
  EXPECT_FALSE(grid.read(neg(-2), 0));
  // -1 and 0 are in different tiles.
  EXPECT_EQ(grid.get_tile_count(), 2u);
  // Tile of column -1 is the last tile of the unsigned range, far from tile 0.
  EXPECT_NE(grid.find_tile(neg(-1), 0), grid.find_tile(0, 0));
  ASSERT_TRUE(grid.clear(0, 0));
  // Clearing (0, 0) leaves the cell at -1 in the other tile untouched.
  EXPECT_TRUE(grid.read(neg(-1), 0));

  ASSERT_TRUE(grid.add(neg(-150), neg(-7)));
  EXPECT_TRUE(grid.read(4294967146u, 4294967289u));
  int32_t min_col, min_row, max_col, max_row;
  // The box comes back as signed values; its maximum column is still 0 although (0, 0) was
  // cleared, so clearing does not shrink it.
  ASSERT_TRUE(grid.get_bounding_box(&min_col, &min_row, &max_col, &max_row));
  EXPECT_EQ(min_col, -150);
  EXPECT_EQ(min_row, -7);
  EXPECT_EQ(max_col, 0);
  EXPECT_EQ(max_row, 0);
}

// Tiles up to 32768 away on both sides of tile 32769 in both directions are created and found
// again.
TEST_F(LASrasterTest, TilesAroundTheOriginAndAcrossTheNearFarBoundary) {
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  // 3276900 is 32769 * 100, the first cell of tile 32769.
  const uint32_t origin = 3276900;  // tile 32769: cells below it are near
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (int64_t d : {-32769LL, -32768LL, -1LL, 0LL, 1LL, 32767LL, 32768LL}) {
    for (int64_t e : {-32769LL, -1LL, 0LL, 32767LL, 32768LL}) {
      // Each cell is at offset 42 / 17 in its tile; d = -32769 lands in tile 0, at column 3276900
      // - 3276900 + 42 = 42.
      cells.emplace_back(static_cast<uint32_t>(origin + d * 100 + 42), static_cast<uint32_t>(origin + e * 100 + 17));
    }
  }
  // (origin, origin) lies in the tile of d = 0, e = 0, so it adds no tile and the count equals the
  // 35 cells.
  ASSERT_TRUE(grid.add(origin, origin));
  for (auto [c, r] : cells) ASSERT_TRUE(grid.add(c, r));
  EXPECT_EQ(grid.get_tile_count(), cells.size());
  for (auto [c, r] : cells) {
    EXPECT_TRUE(grid.read(c, r)) << c << "/" << r;
    // The neighbour at offset 43 is in the same tile but was never set.
    EXPECT_FALSE(grid.read(c + 1, r)) << c << "/" << r;
  }
}

// 300 tiles scattered over the whole unsigned range, kept at the default budget and at a budget of
// three tiles.
TEST_F(LASrasterTest, ManyFarApartTilesKeepTheirCells) {
  // Far tiles live in the ordered map; with a budget of 3 tiles they are
  // swapped as well.
  for (uint64_t budget : {LASraster::default_memory_budget, uint64_t{3} * occupancy_tile_bytes}) {
    SCOPED_TRACE(budget);
    LASraster grid(budget);
    ASSERT_TRUE(grid.set_cell_type("occupancy"));
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    for (uint32_t k = 0; k < 300; k++) {
      // k * 14000017 exceeds 2^32 from k = 307 on; the multiplications wrap modulo 2^32.
      const uint32_t col = k * 14000017u;  // wraps around, so some land "below" the origin
      // Rows take seven widely spaced bands plus k, so the cells differ in row as well as column.
      const uint32_t row = (k % 7) * 600000011u + k;
      cells.emplace_back(col, row);
    }
    for (auto [c, r] : cells) ASSERT_TRUE(grid.add(c, r));
    // One tile for each cell: no two cells share a tile.
    EXPECT_EQ(grid.get_tile_count(), cells.size());
    // Reading in the reverse order of writing means that with three tiles in memory nearly every
    // read must load a tile back.
    for (size_t i = cells.size(); i-- > 0;) {
      auto [c, r] = cells[i];
      EXPECT_TRUE(grid.read(c, r)) << c << "/" << r;
      // The cell below and the cell one tile to the right were never set; the second may lie in a
      // tile that does not exist.
      EXPECT_FALSE(grid.read(c, r + 1)) << c << "/" << r;
      EXPECT_FALSE(grid.read(c + 100, r)) << c << "/" << r;
    }
    EXPECT_EQ(grid.get_tile_count(), cells.size());
    // However many reads loaded tiles, the resident count stays within the budget.
    EXPECT_LE(grid.get_tiles_in_memory(), grid.get_max_tiles_in_memory());
  }
}

// 54 tiles of the marked pattern with room for four in memory; the grid is in its own scope so the
// check of the swap folder at the end runs after the grid is destroyed.
TEST_F(LASrasterTest, SwappingKeepsEveryMarkedCell) {
  const uint32_t tiles_x = 9, tiles_y = 6;
  {
    LASraster grid(4 * occupancy_tile_bytes);
    ASSERT_TRUE(grid.set_cell_type("occupancy"));
    // Mark the pattern row by row, as a run in spatial order does.
    for (uint32_t row = 0; row < tiles_y * 100; row++) {
      for (uint32_t col = 0; col < tiles_x * 100; col++) {
        if (marked(col, row)) {
          ASSERT_TRUE(grid.add(col, row));
        }
      }
    }
    EXPECT_EQ(grid.get_tile_count(), tiles_x * tiles_y);
    // Exactly four tiles are resident once the 54 were written.
    EXPECT_EQ(grid.get_tiles_in_memory(), 4u);
    const std::vector<std::string> names = grid.get_temp_file_names();
    // Every swapped tile goes into one file, named with file number 0 and placed in the TMPDIR
    // folder.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], default_temp_name(0));
    EXPECT_EQ(files_in_swap(), std::vector<std::string>{fs::path(names[0]).filename().string()});
    EXPECT_TRUE(files_here().empty());

    // Sums the per-tile counters of loads from and writes to the temporary file over all 54 tiles;
    // an assertion failure inside leaves only the lambda.
    const auto counts = [&](uint32_t* reads, uint32_t* writes) {
      *reads = *writes = 0;
      for (uint32_t ty = 0; ty < tiles_y; ty++) {
        for (uint32_t tx = 0; tx < tiles_x; tx++) {
          const LASrasterTile* tile = grid.find_tile(tx * 100, ty * 100);
          ASSERT_NE(tile, nullptr);
          *reads += tile->read_count;
          *writes += tile->write_count;
        }
      }
    };
    uint32_t reads_before, writes_before;
    counts(&reads_before, &writes_before);
    // Read back column by column, so nearly every access brings a tile back.
    for (uint32_t col = 0; col < tiles_x * 100; col++) {
      for (uint32_t row = 0; row < tiles_y * 100; row++) {
        int32_t value = -1;
        const bool set = grid.read(col, row, &value);
        ASSERT_EQ(set, marked(col, row)) << col << "/" << row;
        ASSERT_EQ(value, set ? 1 : 0);
      }
    }
    uint32_t reads_after, writes_after;
    counts(&reads_after, &writes_after);
    // More loads than tiles shows tiles coming back repeatedly.
    EXPECT_GT(reads_after - reads_before, tiles_x * tiles_y);
    // Reading changes no tile: only the 4 tiles marked last are written, once.
    EXPECT_EQ(writes_after - writes_before, 4u);

    // Changes made to tiles that came back are kept through later swaps.
    for (uint32_t t = 0; t < tiles_x * tiles_y; t++) {
      // Cell (50, 51) of each tile is flipped: cleared when the pattern marks it, added when it
      // does not.
      const uint32_t col = (t % tiles_x) * 100 + 50, row = (t / tiles_x) * 100 + 51;
      if (marked(col, row)) {
        ASSERT_TRUE(grid.clear(col, row));
      } else {
        ASSERT_TRUE(grid.add(col, row));
      }
    }
    for (uint32_t t = 0; t < tiles_x * tiles_y; t++) {
      const uint32_t col = (t % tiles_x) * 100 + 50, row = (t / tiles_x) * 100 + 51;
      // The flipped cell reads the opposite of the pattern, and cell (50, 52) below it still reads
      // as the pattern.
      EXPECT_NE(grid.read(col, row), marked(col, row)) << col << "/" << row;
      EXPECT_EQ(grid.read(col, row + 1), marked(col, row + 1)) << col << "/" << row + 1;
    }
  }
  // Destroying the grid removed its temporary file.
  EXPECT_TRUE(files_in_swap().empty());
}

// The tile files go to $TMPDIR, else to /tmp, never to the working directory,
// which may be read-only (a run there used to fail once it swapped) or hold
// the data. Running as root, where a read-only folder takes files anyway,
// the folder staying empty shows the same.
TEST_F(LASrasterTest, TemporaryFilesGoToTheTemporaryFolderNotTheWorkingDirectory) {
  // The working directory loses write permission, so a tile file created there would fail;
  // permission is restored at the end for TearDown.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* name;
    bool set;
    std::string tmpdir;
    std::string folder;
  };
  // A trailing slash in TMPDIR gives no doubled slash, and an empty or unset TMPDIR falls back to
  // /tmp.
  const Case cases[] = {
      {"TMPDIR", true, swap.get_path(), swap.get_path()},
      {"TMPDIR with a trailing slash", true, swap.get_path() + "/", swap.get_path()},
      {"TMPDIR empty", true, "", "/tmp"},
      {"TMPDIR unset", false, "", "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.set) {
      setenv("TMPDIR", c.tmpdir.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // For example with TMPDIR unset and process 4321 the file is "/tmp/taemp4321.0.tmp".
    const std::string expected = c.folder + "/taemp" + std::to_string(getpid()) + ".0.tmp";
    {
      // Room for one tile: the add in tile (1, 0) sends tile (0, 0) to the file, and the read
      // brings it back.
      LASraster grid(occupancy_tile_bytes);
      ASSERT_TRUE(grid.set_cell_type("occupancy"));
      ASSERT_TRUE(grid.add(3, 4));
      ASSERT_TRUE(grid.add(103, 4));
      ASSERT_TRUE(grid.read(3, 4));
      EXPECT_EQ(grid.get_temp_file_names(), std::vector<std::string>{expected});
      EXPECT_TRUE(fs::exists(expected));
      EXPECT_TRUE(files_here().empty());
    }
    // The file is removed when the grid is destroyed.
    EXPECT_FALSE(fs::exists(expected));
  }
  fs::permissions(dir, fs::perms::owner_all);
}

// A file of the temporary name that exists already (another process's, or
// a link planted in a shared folder) is neither overwritten nor used: the
// swap fails, and the grid keeps its cells.
TEST_F(LASrasterTest, ExistingFileOfTheTemporaryNameIsNotOverwritten) {
  // The name the grid will try first, created before the grid exists.
  const std::string name = default_temp_name(0);
  const std::string target = (dir / "target").string();
  std::FILE* f = std::fopen(target.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("someone else's data\n", f);
  std::fclose(f);
  struct Case {
    const char* name;
    bool link;
  };
  // Once as a copy of the target file and once as a symbolic link to it; either must make the swap
  // fail.
  for (const Case& c : {Case{"regular file", false}, Case{"link to another file", true}}) {
    SCOPED_TRACE(c.name);
    if (c.link) {
      // The link is created by a relative name in the working directory: the fixture's swap folder
      // is not the folder the name points to.
      fs::create_symlink(target, name);
    } else {
      fs::copy_file(target, name);
    }
    {
      LASraster grid(occupancy_tile_bytes);
      ASSERT_TRUE(grid.set_cell_type("occupancy"));
      ASSERT_TRUE(grid.add(7, 8));
      testing::internal::CaptureStderr();
      // The second tile needs the first swapped out; the swap fails, and the errors name the file,
      // the allocation and the cell in that order.
      EXPECT_FALSE(grid.add(107, 8));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot create temporary file '" + name +
                                                            "'\n"
                                                            "ERROR: cannot alloc tile\n"
                                                            "ERROR: cannot get tile (107/8)\n");
      // The first tile's cell is still readable: the failed swap lost nothing.
      EXPECT_TRUE(grid.read(7, 8));
    }
    // Neither the existing file nor the link's target was written.
    EXPECT_EQ(lastest::read_file(name), "someone else's data\n");
    EXPECT_EQ(lastest::read_file(target), "someone else's data\n");
    // Removed so the next case can create a link of the same name.
    fs::remove(name);
  }
  fs::remove(target);
}

// A program that ends through exit() while a grid has swapped (the TIN
// does so on an impossible state) leaves no tile file behind.
TEST_F(LASrasterTest, TemporaryFilesAreRemovedWhenTheProgramExits) {
  // The block runs in a child process; getpid() there gives the child's number, the same the grid
  // uses in its file name.
  EXPECT_EXIT(
      {
        LASraster grid(occupancy_tile_bytes);
        if (!grid.set_cell_type("occupancy") || !grid.add(1, 1) || !grid.add(101, 1)) std::_Exit(2);
        if (!fs::exists(default_temp_name(0))) std::_Exit(3);
        std::exit(4);
      },
      testing::ExitedWithCode(4), "");
  // Checked in the parent after the child ended.
  EXPECT_TRUE(files_in_swap().empty());
}

// The prefix holds the folder and the start of the name; the process number, file number and
// ".tmp" are added to it.
TEST_F(LASrasterTest, TemporaryFilePrefixNamesTheFiles) {
  fs::create_directory(dir / "swap");
  const std::string prefix = (dir / "swap" / "grid_").string();
  {
    LASraster grid(occupancy_tile_bytes);
    ASSERT_TRUE(grid.set_cell_type("occupancy"));
    // Set before the first add, when a prefix is still accepted.
    ASSERT_TRUE(grid.set_temp_file_prefix(prefix.c_str()));
    ASSERT_TRUE(grid.add(0, 0));
    ASSERT_TRUE(grid.add(100, 0));
    const std::string expected = prefix + std::to_string(getpid()) + ".0.tmp";
    ASSERT_EQ(grid.get_temp_file_names(), std::vector<std::string>{expected});
    EXPECT_TRUE(fs::exists(expected));
    testing::internal::CaptureStderr();
    // Once cells were written the prefix is refused, with an error message.
    EXPECT_FALSE(grid.set_temp_file_prefix("late"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: cannot change the temporary file prefix after cells were written\n");
  }
  // The grid's destructor emptied the folder its prefix pointed into.
  EXPECT_TRUE(fs::is_empty(dir / "swap"));
}

// Room for two tiles: the tile used least recently leaves when a third is needed.
TEST_F(LASrasterTest, LeastRecentlyUsedTileIsSwappedOut) {
  LASraster grid(2 * occupancy_tile_bytes);
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  ASSERT_TRUE(grid.add(0, 0));    // tile A
  ASSERT_TRUE(grid.add(100, 0));  // tile B
  // Reading A makes B the least recently used tile.
  EXPECT_TRUE(grid.read(0, 0));   // A is now the most recently used
  ASSERT_TRUE(grid.add(200, 0));  // tile C takes B's buffer
  EXPECT_NE(grid.find_tile(0, 0)->buffer, nullptr);
  EXPECT_EQ(grid.find_tile(100, 0)->buffer, nullptr);
  EXPECT_NE(grid.find_tile(200, 0)->buffer, nullptr);
  // The state holds flags together with the slot number in its low bits: B's copy in the file is
  // current and sits in slot 0.
  EXPECT_EQ(grid.find_tile(100, 0)->state,
            LASrasterTile::file_copy_current | LASrasterTile::has_slot | 0u);
  // Now C was used after B's return began, so A is the least recently used and leaves, taking slot
  // 1.
  EXPECT_TRUE(grid.read(100, 0));  // B comes back in place of A
  EXPECT_EQ(grid.find_tile(0, 0)->buffer, nullptr);
  EXPECT_EQ(grid.find_tile(0, 0)->state, LASrasterTile::file_copy_current | LASrasterTile::has_slot | 1u);
  // read_count counts loads from the file: B came back once.
  EXPECT_EQ(grid.find_tile(100, 0)->read_count, 1u);
}

// Room for one tile, so each add in the other tile sends the resident one out.
TEST_F(LASrasterTest, SettingASetCellKeepsTheFileCopyCurrent) {
  LASraster grid(occupancy_tile_bytes);  // one tile in memory
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  ASSERT_TRUE(grid.add(5, 5));    // tile A
  ASSERT_TRUE(grid.add(105, 5));  // tile B: A is written to its slot
  // Tile records stay where they are while only their buffers come and go, so the pointer remains
  // usable below.
  const LASrasterTile* a = grid.find_tile(5, 5);
  ASSERT_EQ(a->write_count, 1u);
  // B goes to its slot and A is loaded; setting a bit that is already set does not mark A changed.
  ASSERT_TRUE(grid.add(5, 5));  // A comes back; its bit is set already
  EXPECT_EQ(a->read_count, 1u);
  EXPECT_NE(a->state & LASrasterTile::file_copy_current, 0u);
  // A leaves with its file copy still current, so write_count stays 1.
  ASSERT_TRUE(grid.add(105, 5));  // A leaves again without being rewritten
  EXPECT_EQ(a->write_count, 1u);
  EXPECT_EQ(a->buffer, nullptr);

  // A real change makes the copy stale, so the next swap writes it.
  ASSERT_TRUE(grid.add(6, 5));
  EXPECT_EQ(a->state & LASrasterTile::file_copy_current, 0u);
  // Sending A out again writes it a second time.
  ASSERT_TRUE(grid.add(105, 5));
  EXPECT_EQ(a->write_count, 2u);
  EXPECT_TRUE(grid.read(5, 5));
  EXPECT_TRUE(grid.read(6, 5));
  EXPECT_FALSE(grid.read(7, 5));
}

// The prefix points into a folder that does not exist, so the temporary file cannot be created.
TEST_F(LASrasterTest, TemporaryFileThatCannotBeCreatedLosesNothing) {
  LASraster grid(occupancy_tile_bytes);
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  // The prefix is accepted although its folder is missing; the failure comes only at the first
  // swap.
  ASSERT_TRUE(grid.set_temp_file_prefix((dir / "missing" / "t").string().c_str()));
  ASSERT_TRUE(grid.add(7, 8));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(grid.add(107, 8));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string name = (dir / "missing" / "t").string() + std::to_string(getpid()) + ".0.tmp";
  EXPECT_EQ(err, "ERROR: cannot create temporary file '" + name +
                     "'\n"
                     "ERROR: cannot alloc tile\n"
                     "ERROR: cannot get tile (107/8)\n");
  // The tile that could not be swapped out keeps its cells; no tile was made.
  EXPECT_EQ(grid.get_tile_count(), 1u);
  EXPECT_TRUE(grid.read(7, 8));
  EXPECT_FALSE(grid.read(107, 8));
  // Tile A is still resident, so further adds to it need no swap.
  ASSERT_TRUE(grid.add(9, 8));
  EXPECT_TRUE(grid.read(9, 8));
}

// Both tiles get a slot, then the file is emptied so neither can be loaded again.
TEST_F(LASrasterTest, TileThatCannotBeReadBackFailsCleanly) {
  LASraster grid(occupancy_tile_bytes);
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  ASSERT_TRUE(grid.add(1, 1));      // tile A
  ASSERT_TRUE(grid.add(101, 1));    // tile B; A goes to slot 0
  ASSERT_TRUE(grid.read(1, 1));     // B goes to slot 1
  // B leaves for the second time; A is already out with a current copy.
  ASSERT_TRUE(grid.read(101, 1));   // A's copy is current: nothing is written
  const std::vector<std::string> names = grid.get_temp_file_names();
  ASSERT_EQ(names.size(), 1u);
  // Truncating to 0 bytes removes the copies in slot 0 and slot 1.
  fs::resize_file(names[0], 0);  // both copies are gone

  testing::internal::CaptureStderr();
  int32_t value = 5;
  // The failed load is reported, and the value is set to 0 as for a missing cell.
  EXPECT_FALSE(grid.read(1, 1, &value));
  EXPECT_EQ(value, 0);
  // An add to tile A fails in the same way and adds the "cannot get tile" line, so the two reads
  // print the same message twice.
  EXPECT_FALSE(grid.add(2, 1));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string message = "ERROR: cannot read tile from temporary file '" + names[0] + "'\n";
  EXPECT_EQ(err, message + message + "ERROR: cannot get tile (2/1)\n");
  // The grid stays usable: a new tile takes the buffer left over.
  ASSERT_TRUE(grid.add(1001, 1001));
  EXPECT_TRUE(grid.read(1001, 1001));
  // A, B and the new tile exist; only the new tile is resident.
  EXPECT_EQ(grid.get_tile_count(), 3u);
  EXPECT_EQ(grid.get_tiles_in_memory(), 1u);
}

// A swapped tile is its buffer as it is in memory, written at slot number
// times the tile size; slots are handed out in the order tiles first leave.
TEST_F(LASrasterTest, TemporaryFileHoldsEachSwappedTileInItsSlot) {
  // Room for one tile: A goes to slot 0 when B is created and B to slot 1 when C is created; C
  // stays in memory.
  LASraster grid(occupancy_tile_bytes);
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  // Cell 505 of the tile is 5 * 100 + 5; 505 / 32 = 15 remainder 25.
  ASSERT_TRUE(grid.add(5, 5));      // tile A, cell 505: word 15, bit 25
  // Cell 705 is 7 * 100 + 5; 705 / 32 = 22 remainder 1.
  ASSERT_TRUE(grid.add(105, 7));    // tile B, cell 705: word 22, bit 1; A goes to slot 0
  ASSERT_TRUE(grid.add(233, 99));   // tile C; B goes to slot 1
  const std::vector<std::string> names = grid.get_temp_file_names();
  ASSERT_EQ(names.size(), 1u);
  // The buffers' words as they are in memory, in the host's byte order.
  std::vector<uint32_t> words(2 * occupancy_tile_bytes / 4, 0);
  words[15] = 1u << 25;
  // B's slot starts one tile later: 1252 / 4 = 313 words, so its word is 313 + 22.
  words[occupancy_tile_bytes / 4 + 22] = 1u << 1;
  std::vector<uint8_t> expected(2 * occupancy_tile_bytes);
  std::memcpy(expected.data(), words.data(), expected.size());
  FILE* f = std::fopen(names[0].c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // One byte more than expected is requested, so a file longer than two tiles would show up as a
  // difference.
  std::vector<uint8_t> stored(expected.size() + 1);
  stored.resize(std::fread(stored.data(), 1, stored.size(), f));
  std::fclose(f);
  EXPECT_EQ(stored, expected);
}

// With room for one tile, every add below swaps: each cell type's layers go
// out and come back whole, and the cells read as in a grid that never swaps.
TEST_F(LASrasterTest, SwappedTilesKeepTheValuesOfEveryLayer) {
  // Twelve cell types with several layers, each swapped through a one-byte budget and compared
  // with a grid at the default budget.
  const char* const types[] = {"elevation_range", "elevation_index", "intensity_stddev", "gps_time_range",
                               "scan_angle_lowest", "counter_4bit", "counter_quotient_16bit", "return_type",
                               "rgb", "classification_variety", "value", "mean_xyz"};
  // The six cells visit tiles (0, 0), (1, 0), (0, 1), the tile of column -3, then (0, 0) and (1,
  // 0) again, so consecutive adds never share a tile.
  const uint32_t cells[][2] = {{5, 5}, {105, 5}, {5, 105}, {neg(-3), 7}, {99, 99}, {105, 6}};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    // A budget smaller than one tile still keeps one tile in memory, as the check below shows.
    LASraster swapped(1);
    LASraster kept;
    for (LASraster* grid : {&swapped, &kept}) ASSERT_TRUE(grid->set_cell_type(type));
    for (int32_t i = 0; i < 60; i++) {
      LASpoint point;
      point.X = 1000 - 37 * i;
      point.Y = 13 * i;
      // Z spans -1000 to 1000 with little order, so minima, maxima and ranges all change over the
      // 60 points.
      point.Z = (i * 7919) % 2001 - 1000;
      point.intensity = static_cast<uint16_t>(i * 1031);
      point.return_number = static_cast<uint8_t>(1 + i % 3);
      point.number_of_returns = 3;
      point.scan_angle_rank = static_cast<int8_t>(i * 5 - 90);
      point.gps_time = 1e6 + i * 0.125;
      point.rgb[0] = static_cast<uint16_t>(i * 4);
      point.rgb[1] = static_cast<uint16_t>(255 - i);
      point.rgb[2] = static_cast<uint16_t>(i);
      point.classification = static_cast<uint8_t>(i % 19);
      const uint32_t* cell = cells[i % 6];
      for (LASraster* grid : {&swapped, &kept}) {
        // The current value is carried into cells by types such as elevation_index and value.
        grid->set_current_value(i * 3);
        ASSERT_TRUE(grid->add(cell[0], cell[1], &point));
      }
    }
    EXPECT_EQ(swapped.get_tiles_in_memory(), 1u);
    EXPECT_EQ(swapped.get_temp_file_names().size(), 1u);
    // Tile (0, 0) receives 20 of the 60 adds and must be loaded again for most of them.
    EXPECT_GE(swapped.find_tile(5, 5)->read_count, 9u);
    EXPECT_TRUE(kept.get_temp_file_names().empty());
    for (const auto& cell : cells) {
      for (uint32_t extra = 0; extra < 4; extra++) {
        double from_swapped = 0.0, from_kept = 0.0;
        // Layers that a type lacks must fail in both grids, and existing ones must read the same
        // double.
        const bool found = kept.read_double(cell[0], cell[1], &from_kept, extra);
        EXPECT_EQ(swapped.read_double(cell[0], cell[1], &from_swapped, extra), found) << cell[0] << "/" << extra;
        EXPECT_EQ(from_swapped, from_kept) << cell[0] << "/" << cell[1] << " extra " << extra;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Cell types

TEST(LASrasterCellType, NamesSelectTypesByKeywordPrecedence) {
  // Each name is accepted or refused; an accepted one sets the size of a tile.
  struct Case {
    const char* name;
    uint32_t tile_bytes;  // 0: refused
  };
  // A layer of b bits a cell takes ceil(b * 10000 / 32) * 4 bytes.
  const Case cases[] = {
      {"counter_quotient_16bit", 40000},
      {"counter_quotient", 20000},
      {"counter_16bit", 20000},
      {"counter_32bit", 40000},
      {"counter_2bit", 2500},
      {"counter_4bit", 5000},
      {"counter", 10000},
      {"counter_elevation_intensity", 10000},
      {"elevation_highest", 41252},
      {"elevation_avg", 60000},
      {"elevation_std", 100000},
      {"elevation_range", 81252},
      {"elevation_index", 81252},
      {"elevation", 41252},
      {"elevation_rgb_occupancy", 41252},
      {"intensity", 21252},
      {"intensity_mean", 60000},
      {"intensity_stddev", 100000},
      {"intensity_range", 41252},
      {"xyz_random", 140000},
      {"scan_angle", 11252},
      {"scan_angle_abs_average", 60000},
      {"scan_angle_range", 21252},
      {"user_data_stddev", 100000},
      {"user_data_range", 21252},
      {"point_source_min", 21252},
      {"point_source_range", 41252},
      {"gps_time", 81252},
      {"gps_time_range", 161252},
      {"number_returns_lowest", 6252},
      {"number_returns", 60000},
      {"number_returns_std", 100000},
      {"return_type", 43752},
      {"return_type_lowest", 43752},
      {"return_type_max", 43752},
      {"return_type_of_first", 0},
      {"rgb", 31252},
      {"occupancy", 1252},
      {"classification_variety", 40000},
      {"extended_classification_variety", 320000},
      {"classification_quotient_3_16bit", 40000},
      {"classification_quotient_8_", 20000},
      {"classification_quotient", 0},
      {"classification_quotient_9_", 0},
      {"classification_majority", 10000},
      {"classification_majority_16bit", 20000},
      {"classification_majority_32bit", 40000},
      {"classification", 0},
      {"classification_lowest", 0},
      {"value", 41252},
      {"mean_xyz", 160000},
      {"point_count", 0},
      {"", 0},
  };
  LASpoint point;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASraster grid;
    testing::internal::CaptureStderr();
    const bool accepted = grid.set_cell_type(c.name);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(accepted, c.tile_bytes != 0);
    if (!accepted) {
      EXPECT_EQ(err, std::string("ERROR: unknown cell type '") + c.name + "'\n");
      continue;
    }
    // The tile size is checked after one add with a default point, so the type's tile has been
    // created.
    ASSERT_TRUE(grid.add(0, 0, &point));
    EXPECT_EQ(grid.get_tile_bytes(), c.tile_bytes);
    // 536870912 bytes is the default budget of 512 MiB, divided into whole tiles.
    EXPECT_EQ(grid.get_max_tiles_in_memory(), 536870912u / c.tile_bytes);
  }
}

// The type and the budget may change until the first write and are refused after it.
TEST(LASrasterCellType, ChosenOnlyBeforeTheFirstWrite) {
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("counter"));
  ASSERT_TRUE(grid.set_cell_type("occupancy"));
  ASSERT_TRUE(grid.add(0, 0));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(grid.set_cell_type("counter"));
  EXPECT_FALSE(grid.set_memory_budget(1000));
  // The error text is discarded; only the results are checked here.
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(grid.get_cell_type(), "occupancy");
  EXPECT_TRUE(grid.read(0, 0));
  // A refused name leaves the chosen type in place.
  LASraster other;
  testing::internal::CaptureStderr();
  ASSERT_FALSE(other.set_cell_type("classification"));
  testing::internal::GetCapturedStderr();
  LASpoint point;
  point.Z = 12;
  ASSERT_TRUE(other.add(0, 0, &point));
  EXPECT_EQ(other.get_tile_bytes(), 41252u);
}

// Three points with distinct fields, added to cell (5, 7) in this order.
struct ThreePoints {
  LASpoint p[3];
  ThreePoints() {
    const int32_t X[] = {10, 30, 50}, Y[] = {20, 40, 60}, Z[] = {5, -3, 9};
    const uint16_t intensity[] = {300, 100, 200};
    const uint8_t ret[] = {1, 2, 3}, nret[] = {1, 3, 3};
    const int8_t scan[] = {-20, 10, -5};
    const uint8_t user[] = {7, 3, 5};
    const uint16_t source[] = {11, 4, 20};
    const double gps[] = {100.5, 50.25, 75.0};
    const uint8_t cls[] = {2, 6, 2};
    for (int i = 0; i < 3; i++) {
      p[i].X = X[i];
      p[i].Y = Y[i];
      p[i].Z = Z[i];
      p[i].intensity = intensity[i];
      p[i].return_number = ret[i];
      p[i].number_of_returns = nret[i];
      p[i].scan_angle_rank = scan[i];
      p[i].user_data = user[i];
      p[i].point_source_ID = source[i];
      p[i].gps_time = gps[i];
      // The low bytes are 0x34, 0x56 and 0x78 for the first point, the values the "rgb" case below
      // expects.
      p[i].rgb[0] = static_cast<uint16_t>(0x1200 + 0x34 + i);
      p[i].rgb[1] = static_cast<uint16_t>(0x1256 + 0x100 * i);
      p[i].rgb[2] = static_cast<uint16_t>(0xFF78 + i);
      p[i].classification = cls[i];
    }
  }
};

// Each type receives the three points in one cell, with current values 100, 200 and 300; each
// layer is read as double and as rounded integer.
TEST(LASrasterCellType, AddOperationsOnThreePoints) {
  // A sentinel no layer yields, marking that the read of that layer must answer false.
  constexpr double none = -1e300;  // the read answers false
  struct Case {
    const char* name;  // null: the default type
    double extra0, extra1, extra2;
  };
  // (5 - 3 + 9) / 3 = 11 / 3.
  const double mean_z = 11.0 / 3.0;
  const double stddev_z = std::sqrt(((5 - mean_z) * (5 - mean_z) + (-3 - mean_z) * (-3 - mean_z) +
                                     (9 - mean_z) * (9 - mean_z)) / 3.0);
  const Case cases[] = {
      {nullptr, -3, none, none},
      {"counter", 3, none, none},
      {"counter_2bit", 3, none, none},
      {"counter_32bit", 3, none, none},
      {"counter_quotient", 1, 1, none},  // single returns; first returns
      {"elevation_lowest", -3, none, none},
      {"elevation_highest", 9, none, none},
      {"elevation_mean", mean_z, 3, none},
      {"elevation_stddev", stddev_z, mean_z, 3},
      {"elevation_range", -3, 9, none},
      {"elevation_index", -3, 200, none},  // the value current when -3 came
      {"intensity", 300, none, none},
      {"intensity_lowest", 100, none, none},
      {"intensity_average", 200, 3, none},
      {"intensity_range", 100, 300, none},
      {"scan_angle", -20, none, none},
      {"scan_angle_max", 10, none, none},
      {"scan_angle_abs", 5, none, none},
      {"scan_angle_abs_max", 20, none, none},
      {"scan_angle_avg_abs", 35.0 / 3.0, 3, none},
      {"scan_angle_range", -20, 10, none},
      {"user_data", 7, none, none},
      {"user_data_min", 3, none, none},
      {"user_data_mean", 5, 3, none},
      {"point_source", 20, none, none},
      {"point_source_range", 4, 20, none},
      {"gps_time", 100.5, none, none},
      {"gps_time_lowest", 50.25, none, none},
      {"gps_time_range", 50.25, 100.5, none},
      {"number_returns", 7.0 / 3.0, 3, none},
      {"number_returns_max", 3, none, none},
      {"return_type", 9, 2, none},         // third point: last, not first
      {"return_type_lowest", -3, 0, none},  // second of three
      {"rgb", 0x34, 0x56, 0x78},            // of the first point
      {"occupancy", 1, none, none},
      {"classification_variety", (1 << 2) | (1 << 6), none, none},
      {"extended_classification_variety", (1 << 2) | (1 << 6), 0, 0},
      {"classification_quotient_2_", 2, 1, none},
      {"classification_quotient_6_16bit", 1, 2, none},
      {"classification_majority", 3, none, none},
      {"value", 300, none, none},
      {"mean_xyz", 3, 24.5, 32.5},  // offsets from the centre (5.5, 7.5)
  };
  ThreePoints points;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(default)");
    LASraster grid;
    if (c.name) {
      ASSERT_TRUE(grid.set_cell_type(c.name));
    }
    for (int i = 0; i < 3; i++) {
      // The current value is set before each add, so a type that keeps it stores the value of a
      // chosen point.
      grid.set_current_value(100 * (i + 1));
      ASSERT_TRUE(grid.add(5, 7, &points.p[i]));
    }
    const double expected[] = {c.extra0, c.extra1, c.extra2};
    for (uint32_t extra = 0; extra < 3; extra++) {
      SCOPED_TRACE(extra);
      double value = 0;
      const bool found = grid.read_double(5, 7, &value, extra);
      ASSERT_EQ(found, expected[extra] != none);
      if (!found) continue;
      EXPECT_NEAR(value, expected[extra], 1e-4);
      int32_t rounded = 0;
      EXPECT_TRUE(grid.read(5, 7, &rounded, extra));
      // The integer read gives the double value rounded to the nearest integer.
      EXPECT_EQ(rounded, static_cast<int32_t>(std::lround(expected[extra])));
    }
    // Only cell (5, 7) was written.
    EXPECT_FALSE(grid.read(6, 7));
    EXPECT_EQ(grid.get_overflow(), 0u);
  }
}

// Each counter stops at its largest value, and every add beyond it is counted as an overflow.
TEST(LASrasterCellType, SaturatingCountersCountOverflows) {
  struct Case {
    const char* name;
    uint32_t full;
  };
  const Case cases[] = {
      {"counter_2bit", 3},
      {"counter_4bit", 15},
      {"counter", 255},
      {"classification_majority", 255},
      {"counter_16bit", 65535},
  };
  LASpoint point;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASraster grid;
    ASSERT_TRUE(grid.set_cell_type(c.name));
    // full + 5 adds: the last five find the counter full.
    for (uint32_t i = 0; i < c.full + 5; i++) ASSERT_TRUE(grid.add(99, 99, &point));
    int32_t value = 0;
    EXPECT_TRUE(grid.read(99, 99, &value));
    EXPECT_EQ(static_cast<uint32_t>(value), c.full);
    EXPECT_EQ(grid.get_overflow(), 5u);
    // Neighbouring cells sharing the word are untouched.
    EXPECT_FALSE(grid.read(98, 99));
    EXPECT_FALSE(grid.read(0, 0));
  }
}

// set writes a value directly, clamped to what the counter holds; a stored 0 is an empty cell for
// counters but not for "value".
TEST(LASrasterCellType, SetStoresClampedCounterValues) {
  struct Case {
    const char* name;
    int32_t stored;
    bool found;
    int32_t expected;
  };
  const Case cases[] = {
      {"counter", 300, true, 255},
      {"counter", -5, false, 0},
      {"counter", 17, true, 17},
      {"counter_16bit", 70000, true, 65535},
      {"counter_16bit", 65534, true, 65534},
      {"counter_32bit", -1, true, -1},  // 4294967295 as a bit pattern
      {"counter_32bit", 2147483647, true, 2147483647},
      {"value", -123456, true, -123456},
      {"value", 0, true, 0},  // a stored 0 is a value
  };
  LASpoint point;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    LASraster grid;
    ASSERT_TRUE(grid.set_cell_type(c.name));
    ASSERT_TRUE(grid.set(neg(-1), 3, c.stored));
    int32_t value = 99;
    EXPECT_EQ(grid.read(neg(-1), 3, &value), c.found);
    EXPECT_EQ(value, c.expected);
  }
  // A full 32-bit counter stays full.
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("counter_32bit"));
  // -1 fills all 32 bits; the add then finds the counter full.
  ASSERT_TRUE(grid.set(0, 0, -1));
  ASSERT_TRUE(grid.add(0, 0, &point));
  double value = 0;
  EXPECT_TRUE(grid.read_double(0, 0, &value));
  // Read as a double the full counter is unsigned, 4294967295.
  EXPECT_EQ(value, 4294967295.0);
  EXPECT_EQ(grid.get_overflow(), 1u);
}

// Clear works only for occupancy and set only for the counters that take whole values; every
// refusal prints its own error.
TEST(LASrasterCellType, OperationsATypeLacksAnswerFalse) {
  struct Case {
    const char* name;
    bool can_clear, can_set;
  };
  const Case cases[] = {
      {"occupancy", true, false},        {"counter", false, true},          {"counter_2bit", false, false},
      {"counter_quotient", false, false}, {"elevation_lowest", false, false}, {"value", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASraster grid;
    ASSERT_TRUE(grid.set_cell_type(c.name));
    testing::internal::CaptureStderr();
    EXPECT_EQ(grid.clear(1, 1), c.can_clear);
    EXPECT_EQ(grid.set(1, 1, 1), c.can_set);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string expected;
    if (!c.can_clear) expected += std::string("ERROR: cell type '") + c.name + "' cannot clear a cell\n";
    if (!c.can_set) expected += std::string("ERROR: cell type '") + c.name + "' cannot set a cell\n";
    EXPECT_EQ(err, expected);
    // A refused operation creates no tile; a successful set creates one.
    EXPECT_EQ(grid.get_tile_count(), c.can_set ? 1u : 0u);
  }
  // Every type but occupancy needs a point; without one nothing is created.
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("elevation_lowest"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(grid.add(1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cell type 'elevation_lowest' needs a point to add\n");
  EXPECT_EQ(grid.get_tile_count(), 0u);
}

// The first layer counts single returns and the second first returns; when one reaches its largest
// value both are halved.
TEST(LASrasterCellType, QuotientCountersHalveWhenFull) {
  struct Case {
    const char* name;
    uint32_t full;
  };
  const Case cases[] = {{"counter_quotient", 255}, {"counter_quotient_16bit", 65535}};
  // both is a single return and a first return; single_only has number_of_returns 1 but return
  // number 2, first_only return 1 of 2.
  LASpoint both, single_only, first_only;
  both.number_of_returns = 1;
  both.return_number = 1;
  single_only.number_of_returns = 1;
  single_only.return_number = 2;
  first_only.number_of_returns = 2;
  first_only.return_number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASraster grid;
    ASSERT_TRUE(grid.set_cell_type(c.name));
    for (uint32_t i = 0; i < 100; i++) ASSERT_TRUE(grid.add(3, 4, &both));
    // The first layer reaches full while the second stays at 100.
    for (uint32_t i = 100; i < c.full; i++) ASSERT_TRUE(grid.add(3, 4, &single_only));
    int32_t first = 0, second = 0;
    ASSERT_TRUE(grid.read(3, 4, &first, 0));
    ASSERT_TRUE(grid.read(3, 4, &second, 1));
    ASSERT_EQ(static_cast<uint32_t>(first), c.full);
    ASSERT_EQ(second, 100);
    // The full counter drops to half, the other is halved, then the count.
    ASSERT_TRUE(grid.add(3, 4, &single_only));
    ASSERT_TRUE(grid.read(3, 4, &first, 0));
    ASSERT_TRUE(grid.read(3, 4, &second, 1));
    // For 8 bits: 255 / 2 = 127, plus the new point, 128; the second layer falls from 100 to 50.
    EXPECT_EQ(static_cast<uint32_t>(first), c.full / 2 + 1);
    EXPECT_EQ(second, 50);
    EXPECT_EQ(grid.get_overflow(), 1u);
    ASSERT_TRUE(grid.add(3, 4, &first_only));
    ASSERT_TRUE(grid.read(3, 4, &second, 1));
    // After halving, counting continues from 50.
    EXPECT_EQ(second, 51);
  }
}

// The count of an average stops at 65535 but later points still move the mean.
TEST(LASrasterCellType, RunningMeanKeepsMovingOnceTheCountIsFull) {
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("elevation_average"));
  LASpoint point;
  point.Z = 0;
  for (int i = 0; i < 65535; i++) ASSERT_TRUE(grid.add(0, 0, &point));
  // 196608 / 65536 = 3: with the count full, the new point is weighted 1 / 65536 and the mean
  // moves from 0 to 3.
  point.Z = 65536 * 3;
  ASSERT_TRUE(grid.add(0, 0, &point));
  double mean = 0, count = 0;
  ASSERT_TRUE(grid.read_double(0, 0, &mean, 0));
  ASSERT_TRUE(grid.read_double(0, 0, &count, 1));
  EXPECT_EQ(count, 65535);
  EXPECT_DOUBLE_EQ(mean, 3.0);  // weight 1/65536 for the point past the full count
  EXPECT_EQ(grid.get_overflow(), 1u);
}

TEST(LASrasterCellType, RandomPointIsOneWholePointAndCountStops) {
  ThreePoints points;
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("xyz_random"));
  // A fixed seed makes the random choice repeat from run to run.
  std::srand(7);
  int kept[3] = {0, 0, 0};
  for (uint32_t cell = 0; cell < 300; cell++) {
    // Each of 300 cells gets the three points, and x, y and z must all come from one of them.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(grid.add(cell, 0, &points.p[i]));
    int32_t x = 0, y = 0, z = 0, n = 0;
    ASSERT_TRUE(grid.read(cell, 0, &x, 0));
    ASSERT_TRUE(grid.read(cell, 0, &y, 1));
    ASSERT_TRUE(grid.read(cell, 0, &z, 2));
    ASSERT_TRUE(grid.read(cell, 0, &n, 3));
    EXPECT_EQ(n, 3);
    int which = -1;
    for (int i = 0; i < 3; i++) {
      if (x == points.p[i].X && y == points.p[i].Y && z == points.p[i].Z) which = i;
    }
    ASSERT_NE(which, -1) << x << " " << y << " " << z;
    kept[which]++;
  }
  // Each point is kept about a third of the time.
  for (int i = 0; i < 3; i++) EXPECT_GT(kept[i], 60) << i;

  // 32767 adds fill the count; the next one only counts as an overflow.
  for (int i = 0; i < 32767; i++) ASSERT_TRUE(grid.add(0, 1, &points.p[i % 3]));
  ASSERT_TRUE(grid.add(0, 1, &points.p[0]));
  int32_t n = 0;
  ASSERT_TRUE(grid.read(0, 1, &n, 3));
  EXPECT_EQ(n, 32767);
  EXPECT_EQ(grid.get_overflow(), 1u);
}

// Without tracking, the minimum and maximum keep their initial extremes; with it they are the
// lowest and highest Z added.
TEST(LASrasterCellType, ValueRangeIsTrackedOnlyWhenSwitchedOn) {
  ThreePoints points;
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    LASraster grid;
    ASSERT_TRUE(grid.set_cell_type("elevation_highest"));
    grid.set_range_tracking(on);
    // Points go to cells 0, 1000 and 2000, three different tiles.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(grid.add(i * 1000, 0, &points.p[i]));
    EXPECT_EQ(grid.get_value_min(), on ? -3 : 2147483647);
    EXPECT_EQ(grid.get_value_max(), on ? 9 : -2147483648LL);
  }
  // A counter type has its fixed range 0 to 65535 without tracking.
  LASraster counter;
  ASSERT_TRUE(counter.set_cell_type("counter_quotient_16bit"));
  EXPECT_EQ(counter.get_value_min(), 0);
  EXPECT_EQ(counter.get_value_max(), 65535);
}

// With extended_point_type set, the extended classification and number of returns are used instead
// of the plain fields.
TEST(LASrasterCellType, ExtendedPointsUseTheirExtendedFields) {
  LASpoint point;
  point.extended_point_type = 1;
  point.extended_classification = 200;
  point.classification = 0;
  point.extended_number_of_returns = 12;
  point.number_of_returns = 7;
  LASraster variety;
  ASSERT_TRUE(variety.set_cell_type("extended_classification_variety"));
  ASSERT_TRUE(variety.add(0, 0, &point));
  int32_t mask = 0;
  // Class 200 is 6 * 32 + 8, so it is bit 8 of layer 6.
  ASSERT_TRUE(variety.read(0, 0, &mask, 6));
  EXPECT_EQ(mask, 1 << 8);
  LASraster returns;
  ASSERT_TRUE(returns.set_cell_type("number_returns_highest"));
  ASSERT_TRUE(returns.add(0, 0, &point));
  int32_t n = 0;
  ASSERT_TRUE(returns.read(0, 0, &n));
  EXPECT_EQ(n, 12);
}

// With cell sizes 10, 20 and 4, offsets are taken from the centre of the point's own cell and z
// bin, including negative cells.
TEST(LASrasterCellType, MeanXyzOffsetsUseSignedCellsAndZBins) {
  LASraster grid;
  ASSERT_TRUE(grid.set_cell_type("mean_xyz"));
  grid.set_cell_sizes(10.0, 20.0, 4.0);
  LASpoint point;
  // Offset -13 - (-15) = 2.
  point.X = -13;  // cell -2 of size 10: centre -15
  // Offset 45 - 50 = -5.
  point.Y = 45;   // cell 2 of size 20: centre 50
  // Offset 9 - 10 = -1; layer 0 holds the count, 1.
  point.Z = 9;    // z bin 2 of size 4: centre 10
  ASSERT_TRUE(grid.add(neg(-2), 2, &point));
  double v[4];
  for (uint32_t extra = 0; extra < 4; extra++) ASSERT_TRUE(grid.read_double(neg(-2), 2, &v[extra], extra));
  EXPECT_EQ(v[0], 1);
  EXPECT_DOUBLE_EQ(v[1], 2.0);
  EXPECT_DOUBLE_EQ(v[2], -5.0);
  EXPECT_DOUBLE_EQ(v[3], -1.0);

  LASraster plain;
  ASSERT_TRUE(plain.set_cell_type("mean_xyz"));
  // With a z size this large, the z offset is Z itself, 9.
  plain.set_cell_sizes(1.0, 1.0, 2e307);
  ASSERT_TRUE(plain.add(0, 0, &point));
  ASSERT_TRUE(plain.read_double(0, 0, &v[3], 3));
  EXPECT_DOUBLE_EQ(v[3], 9.0);
}

}  // namespace
