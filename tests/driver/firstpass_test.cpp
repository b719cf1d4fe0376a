// The lean first pass (cells tested straight from the raw records) against
// the plain one (every point through the reader, TIECHECK_PLAIN_FIRST_PASS
// set): whole runs of the program over the same inputs must give the same
// exit code, standard output, standard error (but for the timing line) and
// files, byte for byte, also with filters, transforms, area queries,
// converted quantizations, compressed and damaged inputs, and on the real
// tiles.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/plane_fixture.h"
#include "driver/program_runner.h"
#include "driver/real_control_points.h"
#include "index/lasindex.h"
#include "io/lasfile_fixture.h"
#include "io/lasindexing.h"
#include "compression/qopack.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "support/lastestfiles.h"
#include "support/realdata.h"

namespace {

using planetest::origin_x;
using planetest::origin_y;
using planetest::plane;

// Everything a run leaves: exit code, outputs and every file of its folder.
struct RunOutcome {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

RunOutcome run_in(const lastest::TempDir& dir, const std::vector<std::string>& args, bool plain) {
  if (plain) {
    setenv("TIECHECK_PLAIN_FIRST_PASS", "1", 1);
  } else {
    unsetenv("TIECHECK_PLAIN_FIRST_PASS");
  }
  const ProgramResult r = run_program(args, "", dir.get_path());
  unsetenv("TIECHECK_PLAIN_FIRST_PASS");
  RunOutcome outcome;
  outcome.exit_code = r.exit_code;
  outcome.out = r.out;
  outcome.err = without_lines(r.err, "took ");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.get_path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    outcome.files[path.substr(dir.get_path().size())] = lastest::read_file(path);
  }
  return outcome;
}

// Runs the program twice over inputs made afresh, lean and plain, and
// compares everything; answers the lean run.
RunOutcome expect_same_runs(const std::function<void(lastest::TempDir&)>& make, const std::vector<std::string>& args) {
  RunOutcome outcomes[2];
  for (int plain = 0; plain < 2; ++plain) {
    lastest::TempDir dir;
    make(dir);
    if (testing::Test::HasFatalFailure()) return {};
    outcomes[plain] = run_in(dir, args, plain == 1);
  }
  EXPECT_EQ(outcomes[0].exit_code, outcomes[1].exit_code);
  EXPECT_EQ(outcomes[0].out, outcomes[1].out);
  EXPECT_EQ(outcomes[0].err, outcomes[1].err);
  EXPECT_EQ(outcomes[0].files.size(), outcomes[1].files.size());
  for (const auto& file : outcomes[1].files) {
    const auto lean = outcomes[0].files.find(file.first);
    if (lean == outcomes[0].files.end()) {
      ADD_FAILURE() << "the lean run did not write " << file.first;
    } else {
      EXPECT_TRUE(lean->second == file.second) << file.first << " differs";
    }
  }
  return outcomes[0];
}

// The plane with every third point of class 6, cut into tiles along x.
std::vector<lastest::Point> plane_part(int x_from, int x_to) {
  std::vector<lastest::Point> points;
  for (int y = 0; y <= 30; y++) {
    for (int x = x_from; x <= x_to; x++) {
      lastest::Point p{origin_x + x, origin_y + y, plane(x, y)};
      if ((x + y) % 3 == 0) p.classification = 6;
      points.push_back(p);
    }
  }
  return points;
}

std::string control_points() {
  std::string text = "name,x,y,z\n";
  const double spots[][2] = {{5.5, 5.5}, {12.25, 20.75}, {20.5, 10.5}, {30.75, 25.25}, {35.5, 4.5}, {400, 400}};
  int i = 0;
  for (const auto& s : spots) {
    char line[160];
    std::snprintf(line, sizeof(line), "CP%d,%.10g,%.10g,%.10g\n", i, origin_x + s[0], origin_y + s[1],
                  plane(s[0], s[1]) - 0.25 * (i % 3));
    text += line;
    ++i;
  }
  return text;
}

void write_plane(lastest::TempDir& dir, const std::string& name = "plane.las") {
  dir.write("cp.csv", control_points());
  ASSERT_TRUE(lastest::write_las(dir.file(name), plane_part(0, 40), planetest::exact_quantization()));
}

void write_tiles(lastest::TempDir& dir, bool mixed_quantization) {
  dir.write("cp.csv", control_points());
  lastest::Quantization fine = planetest::exact_quantization();
  fine.scale[0] = fine.scale[1] = 0.125;
  ASSERT_TRUE(lastest::write_las(dir.file("tile_1.las"), plane_part(0, 13), planetest::exact_quantization()));
  ASSERT_TRUE(lastest::write_las(dir.file("tile_2.las"), plane_part(14, 27),
                                 mixed_quantization ? fine : planetest::exact_quantization()));
  ASSERT_TRUE(lastest::write_las(dir.file("tile_3.las"), plane_part(28, 40), planetest::exact_quantization()));
}

// A LAS 1.4 file of point type 6 over the plane.
void write_plane14(lastest::TempDir& dir) {
  dir.write("cp.csv", control_points());
  const std::vector<lastest::Point> points = plane_part(0, 40);
  LASheader h;
  lasfile::make_header(h, 4, 6, 0, points.size());
  h.x_scale_factor = h.y_scale_factor = 0.25;
  h.z_scale_factor = 0.125;
  h.x_offset = origin_x;
  h.y_offset = origin_y;
  LASpoint p;
  ASSERT_TRUE(p.init(&h, 6, h.point_data_record_length, &h));
  LASwriterLAS writer;
  ASSERT_TRUE(writer.open(dir.file("plane14.las").c_str(), &h));
  uint32_t i = 0;
  for (const lastest::Point& q : points) {
    lasfile::fill_point(p, i++);
    p.set_x(q.x);
    p.set_y(q.y);
    p.set_z(q.z);
    writer.update_inventory(&p);
    ASSERT_TRUE(writer.write_point(&p));
  }
  ASSERT_TRUE(writer.update_header(&h, true));
  ASSERT_GT(writer.close(), 0);
}

// Changes the plane file's bytes at `offset` (the legacy point count lies at
// 107) or cuts it to `offset` bytes from its end.
void patch_count(lastest::TempDir& dir, uint32_t count) {
  write_plane(dir);
  FILE* f = std::fopen(dir.file("plane.las").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 107, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(&count, 4, 1, f), 1u);
  std::fclose(f);
}

void cut_plane(lastest::TempDir& dir, off_t bytes_off_the_end) {
  write_plane(dir);
  const std::string path = dir.file("plane.las");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  ASSERT_EQ(truncate(path.c_str(), info.st_size - bytes_off_the_end), 0);
}

// The plane compressed by a run of the program itself.
void write_plane_qpk(lastest::TempDir& dir) {
  write_plane(dir);
  const ProgramResult r = run_program({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-adjust_z", "-odix", "_q",
                                       "-oqpk", "-quiet"},
                                      "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::remove(dir.file("plane.las").c_str());
}

TEST(FirstPass, LeanAndPlainRunsAreIdentical) {
  const std::vector<std::string> cp = {"-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "out.csv"};
  const auto with = [&cp](std::vector<std::string> args) {
    args.insert(args.end(), cp.begin(), cp.end());
    return args;
  };
  const auto plane_file = [](lastest::TempDir& d) { write_plane(d); };
  struct Case {
    const char* name;
    std::function<void(lastest::TempDir&)> make;
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {"one file, adjusted", plane_file, with({"-i", "plane.las", "-adjust_z", "-odix", "_adj", "-olas"}), 0},
      {"one file, to standard output", plane_file, {"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz"}, 0},
      {"merged tiles, adjusted", [](lastest::TempDir& d) { write_tiles(d, false); },
       with({"-i", "tile_1.las", "tile_2.las", "tile_3.las", "-adjust_z", "-odix", "_adj", "-oqpk"}), 0},
      {"merged tiles of different scale factors", [](lastest::TempDir& d) { write_tiles(d, true); },
       with({"-i", "tile_1.las", "tile_2.las", "tile_3.las"}), 0},
      {"a filter", plane_file, with({"-i", "plane.las", "-keep_class", "2"}), 0},
      {"a filter on merged tiles", [](lastest::TempDir& d) { write_tiles(d, false); },
       with({"-i", "tile_1.las", "tile_2.las", "tile_3.las", "-drop_class", "2", "-adjust_z", "-odix", "_adj"}), 0},
      {"a transform", plane_file, with({"-i", "plane.las", "-translate_xyz", "2.5", "-1.25", "0.5"}), 0},
      {"an area query", plane_file, with({"-i", "plane.las", "-inside", "500003", "4000002", "500025", "4000027"}), 0},
      {"new scale factors", plane_file, with({"-i", "plane.las", "-rescale", "0.5", "0.5", "0.5"}), 0},
      {"LAS 1.4 point type 6", [](lastest::TempDir& d) { write_plane14(d); }, with({"-i", "plane14.las"}), 0},
      {"compressed", [](lastest::TempDir& d) { write_plane_qpk(d); }, with({"-i", "plane_q.qpk"}), 0},
      {"fewer points announced than held", [](lastest::TempDir& d) { patch_count(d, 700); },
       with({"-i", "plane.las"}), 0},
      {"no point announced", [](lastest::TempDir& d) { patch_count(d, 0); }, with({"-i", "plane.las"}), 0},
      // Grid A answers instead of the bitmap; the coarse test still runs.
      {"control points too far apart for a bitmap of their cells",
       [](lastest::TempDir& d) {
         write_plane(d);
         d.write("cp.csv", control_points() + "CP9,600000.5,4100000.5,100\n");
       },
       with({"-i", "plane.las", "-step", "0.5"}), 0},
      {"a file cut inside a record", [](lastest::TempDir& d) { cut_plane(d, 7); }, with({"-i", "plane.las"}), 1},
      {"a file cut between records", [](lastest::TempDir& d) { cut_plane(d, 400); },
       with({"-i", "plane.las", "-adjust_z", "-odix", "_adj"}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome lean = expect_same_runs(c.make, c.args);
    EXPECT_EQ(lean.exit_code, c.exit_code) << lean.err;
  }
}

// A tile of the point type 0, raw or compressed in chunks of 100 points.
void write_tile(const std::string& path, const std::vector<lastest::Point>& points, bool compressed) {
  ASSERT_TRUE(lastest::write_las(path, points, planetest::exact_quantization(), {},
                                 compressed ? Qopack::COMPRESSOR_POINTWISE_CHUNKED : 0, 100));
}

// Writes `bytes` over the file at `offset`.
void overwrite(const std::string& path, long offset, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, offset, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// Cuts a file short: a raw one inside its last record, a compressed one in
// the middle of its chunks (and so without its chunk table at the end).
void cut_short(const std::string& path, bool compressed) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  ASSERT_EQ(truncate(path.c_str(), compressed ? info.st_size / 2 : info.st_size - 7), 0);
}

// Where the chunk table of a compressed file lies (the 64-bit pointer at
// the start of its point data).
long chunk_table_at(const std::string& path) {
  const std::string bytes = lastest::read_file(path);
  uint32_t point_data = 0;
  int64_t pointer = 0;
  std::memcpy(&point_data, bytes.data() + 96, 4);
  std::memcpy(&pointer, bytes.data() + point_data, 8);
  return static_cast<long>(pointer);
}

// Ways to damage a tile (tile 3, far from every control point).
enum class Damage { none, cut, count_beyond_file, table_version, table_entries };

// Tiles of the plane spread far apart, control points in two of them.
void write_spread_tiles(lastest::TempDir& dir, bool compressed = false, Damage damage = Damage::none) {
  std::string cps = "name,x,y,z\n";
  for (int t = 0; t < 6; ++t) {
    std::vector<lastest::Point> points = plane_part(0, 12);
    for (lastest::Point& p : points) p.x += 1000.0 * t;
    const std::string name = dir.file("tile_" + std::to_string(t) + ".las");
    write_tile(name, points, compressed);
    if (testing::Test::HasFatalFailure()) return;
    if (t == 1 || t == 4) {
      for (const double at : {3.5, 8.25}) {
        char line[160];
        std::snprintf(line, sizeof(line), "T%d,%.10g,%.10g,%.10g\n", t, origin_x + 1000.0 * t + at,
                      origin_y + at, plane(at, at) - 0.125 * t);
        cps += line;
      }
    }
    if (t != 3) continue;
    switch (damage) {
      case Damage::none:
        break;
      case Damage::cut:
        cut_short(name, compressed);
        break;
      case Damage::count_beyond_file: {
        // More than the chunks of 100 points hold too.
        const uint32_t count = static_cast<uint32_t>(points.size()) + 150;
        overwrite(name, 107, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0});
        break;
      }
      case Damage::table_version:
        overwrite(name, chunk_table_at(name), {7});
        break;
      case Damage::table_entries:
        overwrite(name, chunk_table_at(name) + 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        break;
    }
  }
  dir.write("cp.csv", cps);
}

// Tiles whose box reaches no marked cell are not read: the outputs stay
// those of reading every tile.
TEST(FirstPass, TilesFarFromEveryControlPointGiveTheSameRun) {
  const std::vector<std::string> args = {"-i",      "tile_0.las", "tile_1.las", "tile_2.las", "tile_3.las",
                                         "tile_4.las", "tile_5.las", "-cp",        "cp.csv",     "-parse",
                                         "sxyz",    "-cp_out",    "out.csv",    "-adjust_z",  "-odix", "_adj"};
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    const RunOutcome merged =
        expect_same_runs([compressed](lastest::TempDir& d) { write_spread_tiles(d, compressed); }, args);
    EXPECT_EQ(merged.exit_code, 0) << merged.err;
  }
  // A transform moves the points of the tile before each marked one onto
  // it: every tile is read.
  std::vector<std::string> moved = args;
  moved.insert(moved.end(), {"-translate_xyz", "1000", "0", "0"});
  const RunOutcome translated = expect_same_runs([](lastest::TempDir& d) { write_spread_tiles(d); }, moved);
  EXPECT_EQ(translated.exit_code, 0) << translated.err;
  // One file alone, away from every control point: the no-coverage end.
  const RunOutcome alone = expect_same_runs([](lastest::TempDir& d) { write_spread_tiles(d); },
                                            {"-i", "tile_2.las", "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "o.csv"});
  EXPECT_EQ(alone.exit_code, 0) << alone.err;
  EXPECT_NE(alone.err.find("none of 403 points cover any control point"), std::string::npos) << alone.err;
}

// A damaged tile far from every control point is not passed over: it is
// read as when every tile is read, and tells its damage the same way.
TEST(FirstPass, DamageInAFarTileIsToldAsWhenEveryTileIsRead) {
  const std::vector<std::string> args = {"-i",         "tile_0.las", "tile_1.las", "tile_2.las", "tile_3.las",
                                         "tile_4.las", "tile_5.las", "-cp",        "cp.csv",     "-parse",
                                         "sxyz",       "-cp_out",    "out.csv"};
  struct Case {
    const char* name;
    bool compressed;
    Damage damage;
    int exit_code;
    const char* told;  // in the messages
  };
  const Case cases[] = {
      {"raw, cut short", false, Damage::cut, 1, "could not be read completely: 402 of 403"},
      {"raw, a count beyond the file", false, Damage::count_beyond_file, 1, "403 of 553 points read"},
      {"compressed, cut short", true, Damage::cut, 1, "input 'tile_3.las' could not be read completely"},
      {"compressed, a count beyond its chunks", true, Damage::count_beyond_file, 1, "403 of 553 points read"},
      // The chunks of one size are still read without their table.
      {"compressed, a chunk table of an unknown version", true, Damage::table_version, 0, "corrupt chunk table"},
      {"compressed, damaged chunk table entries", true, Damage::table_entries, 0, "corrupt chunk table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome lean =
        expect_same_runs([&c](lastest::TempDir& d) { write_spread_tiles(d, c.compressed, c.damage); }, args);
    EXPECT_EQ(lean.exit_code, c.exit_code) << lean.err;
    EXPECT_NE(lean.err.find(c.told), std::string::npos) << lean.err;
  }
}

// A file-list line "ID,npoints,min_x,min_y,max_x,max_y,name" for tile
// `id` of the folder, with the box of its header; `shift` moves min x in.
std::string list_line(const lastest::TempDir& dir, int id, double shift = 0.0) {
  const std::string name = "tile_" + std::to_string(id) + ".las";
  LASreaderLAS reader;
  EXPECT_TRUE(reader.open(dir.file(name).c_str(), 512, true));
  const LASheader& h = reader.header;
  char line[512];
  std::snprintf(line, sizeof(line), "%d,%" PRId64 ",%.17g,%.17g,%.17g,%.17g,%s\n", id, reader.npoints,
                h.min_x + shift, h.min_y, h.max_x, h.max_y, name.c_str());
  return line;
}

// A file list that gives each tile's bounds vouches for the tiles far from
// every control point: they are passed over without being opened again, so
// that damage inside one is not told. A listed file that is not there is
// told and left out, as without bounds. Bounds that do not hold a tile's
// header box are not trusted: the tile is checked, and read when damaged,
// as without the list.
TEST(FirstPass, FarTilesListedWithTheirBoundsArePassedOverUnread) {
  const std::vector<std::string> args = {"-lof", "tiles.lof", "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "out.csv"};
  const auto make = [](Damage damage, double shift) {
    return [damage, shift](lastest::TempDir& d) {
      write_spread_tiles(d, true, damage);
      std::string list;
      for (int t = 0; t < 6; ++t) list += list_line(d, t, t == 3 ? shift : 0.0);
      // A listed tile that is not there: told, and left out.
      list += "9,403,609000,5000000,609012,5000040,tile_9.las\n";
      d.write("tiles.lof", list);
    };
  };
  const RunOutcome intact = expect_same_runs(make(Damage::none, 0.0), args);
  EXPECT_EQ(intact.exit_code, 0) << intact.err;
  EXPECT_NE(intact.err.find("ERROR: file 'tile_9.las' cannot be opened\n"), std::string::npos) << intact.err;
  lastest::TempDir dir;
  make(Damage::cut, 0.0)(dir);
  RunOutcome vouched = run_in(dir, args, false);
  EXPECT_EQ(vouched.exit_code, 0) << vouched.err;
  EXPECT_EQ(vouched.out, intact.out);
  EXPECT_EQ(vouched.err, intact.err);
  EXPECT_EQ(vouched.files["/out.csv"], intact.files.at("/out.csv"));
  const RunOutcome distrusted = expect_same_runs(make(Damage::cut, 0.5), args);
  EXPECT_EQ(distrusted.exit_code, 1);
  EXPECT_NE(distrusted.err.find("input 'tile_3.las' could not be read completely"), std::string::npos)
      << distrusted.err;
}

// A field of 120 by 120 points in scan lines along x, control points near
// two corners, and a spatial index beside it whose cells are 10 units wide,
// so that most of the field lies in cells no control point needs.
constexpr int field_side = 120;

std::vector<lastest::Point> field_points() {
  std::vector<lastest::Point> points;
  for (int y = 0; y < field_side; y++) {
    for (int x = 0; x < field_side; x++) points.push_back({origin_x + x, origin_y + y, plane(x, y)});
  }
  return points;
}

void write_indexed_field(lastest::TempDir& dir, bool compressed) {
  std::string cps = "name,x,y,z\n";
  const double spots[][2] = {{5.5, 6.5}, {12.25, 3.75}, {110.5, 112.5}, {60.0, 200.0}};
  for (const auto& s : spots) {
    char line[160];
    std::snprintf(line, sizeof(line), "C,%.10g,%.10g,%.10g\n", origin_x + s[0], origin_y + s[1],
                  plane(s[0], s[1]) - 0.125);
    cps += line;
  }
  dir.write("cp.csv", cps);
  ASSERT_TRUE(lastest::write_las(dir.file("field.las"), field_points(), planetest::exact_quantization()));
  std::string name = "field.las";
  if (compressed) {
    const ProgramResult r = run_program({"-i", "field.las", "-cp", "cp.csv", "-parse", "sxyz", "-adjust_z", "-odix",
                                         "_q", "-oqpk", "-quiet"},
                                        "", dir.get_path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::remove(dir.file("field.las").c_str());
    name = "field_q.qpk";
  }
  LASindexSettings settings;
  settings.tile_size = 10.0;
  settings.threshold = 0;
  settings.minimum_points = 1;
  const std::unique_ptr<LASindex> index = build_index(dir.file(name).c_str(), settings);
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(index->write(LASindex::get_index_name(dir.file(name).c_str()).c_str()));
}

// Read through the index (only the stretches of the file near the control
// points) or without it, raw or compressed: the same run.
TEST(FirstPass, SpatialIndexGivesTheSameRun) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    const std::string name = compressed ? "field_q.qpk" : "field.las";
    const RunOutcome lean = expect_same_runs([compressed](lastest::TempDir& d) { write_indexed_field(d, compressed); },
                                             {"-i", name, "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "out.csv"});
    EXPECT_EQ(lean.exit_code, 0) << lean.err;
  }
}

// The index is used: points the index places far from every control point
// are not read, so points moved there after indexing go unseen.
TEST(FirstPass, PointsOutsideTheSelectedCellsAreNotRead) {
  lastest::TempDir dir;
  write_indexed_field(dir, false);
  const std::vector<std::string> args = {"-i", "field.las", "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "out.csv"};
  const RunOutcome intact = run_in(dir, args, false);
  ASSERT_EQ(intact.exit_code, 0) << intact.err;
  // The point at (60, 60), in the middle of the field, moved onto the first
  // control point and raised by 50.
  FILE* f = std::fopen(dir.file("field.las").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  uint32_t offset = 0;
  ASSERT_EQ(std::fseek(f, 96, SEEK_SET), 0);
  ASSERT_EQ(std::fread(&offset, 4, 1, f), 1u);
  const int32_t moved[3] = {22, 26, static_cast<int32_t>((plane(5.5, 6.5) + 50.0) * 8)};
  ASSERT_EQ(std::fseek(f, static_cast<long>(offset + 20 * (60 * field_side + 60)), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(moved, 4, 3, f), 3u);
  std::fclose(f);
  const RunOutcome lean = run_in(dir, args, false);
  const RunOutcome plain = run_in(dir, args, true);
  ASSERT_EQ(lean.exit_code, 0) << lean.err;
  EXPECT_EQ(lean.files.at("/out.csv"), intact.files.at("/out.csv"));
  EXPECT_NE(plain.files.at("/out.csv"), intact.files.at("/out.csv"));
}

// Four fields side by side, 200 units apart, raw or compressed, control
// points near two corners of fields 0, 2 and 3; an index beside every
// field but field 2. `cut` cuts field 3 short after it was indexed.
void write_indexed_fields(lastest::TempDir& dir, bool compressed, bool cut = false) {
  std::string cps = "name,x,y,z\n";
  for (int t = 0; t < 4; ++t) {
    std::vector<lastest::Point> points = field_points();
    for (lastest::Point& p : points) p.x += 200.0 * t;
    const std::string name = dir.file("field_" + std::to_string(t) + ".las");
    write_tile(name, points, compressed);
    if (testing::Test::HasFatalFailure()) return;
    if (t != 1) {
      for (const auto& s : {std::make_pair(5.5, 6.5), std::make_pair(110.5, 112.5)}) {
        char line[160];
        std::snprintf(line, sizeof(line), "F%d,%.10g,%.10g,%.10g\n", t, origin_x + 200.0 * t + s.first,
                      origin_y + s.second, plane(s.first, s.second) - 0.125 * t);
        cps += line;
      }
    }
    if (t == 2) continue;
    LASindexSettings settings;
    settings.tile_size = 10.0;
    settings.threshold = 0;
    settings.minimum_points = 1;
    const std::unique_ptr<LASindex> index = build_index(name.c_str(), settings);
    ASSERT_NE(index, nullptr);
    ASSERT_TRUE(index->write(LASindex::get_index_name(name.c_str()).c_str()));
    if (cut && t == 3) cut_short(name, compressed);
  }
  dir.write("cp.csv", cps);
}

const std::vector<std::string> fields_args = {"-i",     "field_0.las", "field_1.las", "field_2.las", "field_3.las",
                                              "-cp",    "cp.csv",      "-parse",      "sxyz",        "-cp_out",
                                              "out.csv"};

// Merged files, each read through its own index where it has one: the
// same run as reading every point, also when an indexed file is damaged.
TEST(FirstPass, MergedFilesWithTheirOwnIndexGiveTheSameRun) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    std::vector<std::string> adjusted = fields_args;
    adjusted.insert(adjusted.end(), {"-adjust_z", "-odix", "_adj"});
    const RunOutcome lean =
        expect_same_runs([compressed](lastest::TempDir& d) { write_indexed_fields(d, compressed); }, adjusted);
    EXPECT_EQ(lean.exit_code, 0) << lean.err;
    const RunOutcome damaged =
        expect_same_runs([compressed](lastest::TempDir& d) { write_indexed_fields(d, compressed, true); }, fields_args);
    EXPECT_EQ(damaged.exit_code, 1) << damaged.err;
    EXPECT_NE(damaged.err.find("field_3.las"), std::string::npos) << damaged.err;
  }
}

// The indexes of merged files are used: a point moved, after indexing, from
// the middle of field 0 or 3 onto a control point goes unseen; moved in
// field 2, which has no index, it is seen.
TEST(FirstPass, MergedFilesAreReadOnlyInTheSelectedCells) {
  for (const int field : {0, 2, 3}) {
    SCOPED_TRACE(field);
    lastest::TempDir dir;
    write_indexed_fields(dir, false);
    const RunOutcome intact = run_in(dir, fields_args, false);
    ASSERT_EQ(intact.exit_code, 0) << intact.err;
    const std::string name = dir.file("field_" + std::to_string(field) + ".las");
    const std::string bytes = lastest::read_file(name);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 96, 4);
    // X and Y in units of 0.25 from the field's own offset (the quantization
    // of every field), Z of the control point raised by 50.
    int32_t corner[3];
    std::memcpy(corner, bytes.data() + offset, 12);
    const int32_t moved[3] = {corner[0] + 22, corner[1] + 26, static_cast<int32_t>((plane(5.5, 6.5) + 50.0) * 8)};
    overwrite(name, static_cast<long>(offset + 20 * (60 * field_side + 60)),
              {reinterpret_cast<const uint8_t*>(moved), reinterpret_cast<const uint8_t*>(moved) + 12});
    const RunOutcome lean = run_in(dir, fields_args, false);
    const RunOutcome plain = run_in(dir, fields_args, true);
    ASSERT_EQ(lean.exit_code, 0) << lean.err;
    EXPECT_NE(plain.files.at("/out.csv"), intact.files.at("/out.csv"));
    if (field == 2) {
      EXPECT_EQ(lean.files.at("/out.csv"), plain.files.at("/out.csv"));
    } else {
      EXPECT_EQ(lean.files.at("/out.csv"), intact.files.at("/out.csv"));
    }
  }
}

TEST(FirstPass, LeanAndPlainRunsAreIdenticalOnRealTiles) {
  SKIP_WITHOUT_REAL_DATA();
  const std::string dir = lastest::real_data_dir();
  const char* tiles[] = {"4_6_crop.las",       "792000_6272000-50mx100m-left.las", "autzen_trim.las",
                         "autzen_trim_7.las",  "gib_las_col.las",                  "hexbin-crop.las",
                         "mvk-thin.las",       "test1_4.las",                      "edge_cases/simple1_3.las",
                         "LASexample2.las"};
  for (const char* tile : tiles) {
    SCOPED_TRACE(tile);
    const std::string path = lastest::real_file(tile);
    const std::string cps = lastest::control_points_of(path, 40);
    ASSERT_FALSE(cps.empty());
    for (const bool ground : {false, true}) {
      std::vector<std::string> args = {"-i", path, "-cp", "cp.txt", "-step", "2", "-cp_out", "out.txt"};
      if (ground) args.insert(args.end(), {"-keep_class", "2"});
      expect_same_runs([&cps](lastest::TempDir& d) { d.write("cp.txt", cps); }, args);
    }
  }
  // The ground tiles merged, control points from two of them.
  std::vector<std::string> args = {"-i"};
  std::string cps;
  for (const char* name : {"77050_627755", "77050_627760", "77055_627755", "77055_627760", "77060_627755",
                           "77060_627760"}) {
    args.push_back(lastest::real_file(std::string("ign_ground_tiles/test_data_") + name + "_LA93_IGN69_ground.las"));
    if (name[4] == '5') cps += lastest::control_points_of(args.back(), 30);
  }
  args.insert(args.end(), {"-cp", "cp.txt", "-cp_out", "out.txt"});
  const RunOutcome lean = expect_same_runs([&cps](lastest::TempDir& d) { d.write("cp.txt", cps); }, args);
  EXPECT_EQ(lean.exit_code, 0) << lean.err;
}

}  // namespace
