// The tieindex program: indexes beside its inputs (names, wildcards, file
// lists), its options, and its refusals; point files stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program_runner.h"
#include "index/lasindex.h"
#include "io/lasreader_las.h"
#include "support/lastestfiles.h"
#include "support/tempdir.h"

namespace {

// Uses the same runner with the tieindex binary, the default 120-second alarm, captured standard
// output and no file-size limit.
ProgramResult run_tieindex(const std::vector<std::string>& args, const std::string& cwd = "") {
  return run_program(args, "", cwd, 120, "", RLIM_INFINITY, TIEINDEX_BINARY);
}

// Returns an n by n grid spaced 0.5 apart from (x0, y0), with z = 10 + (i ^ j) % 7 between 10 and
// 16. For example, i = 3 and j = 5 give 3 ^ 5 = 6, so z is 16.
std::vector<lastest::Point> grid(double x0, double y0, int n) {
  std::vector<lastest::Point> points;
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < n; i++) points.push_back({x0 + i * 0.5, y0 + j * 0.5, 10.0 + (i ^ j) % 7});
  }
  return points;
}

TEST(Tieindex, RefusesWrongCommandLines) {
  lastest::TempDir dir;
  const std::string las = dir.file("a.las");
  ASSERT_TRUE(lastest::write_las(las, grid(0, 0, 10)));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no input", {}, "ERROR: no input specified\n"},
      {"tile size zero",
       {"-i", las, "-tile_size", "0"},
       "ERROR: '-tile_size' needs 1 argument: the finest cell size in the input's units (a positive number), not "
       "'0'\n"},
      {"threshold not a number",
       {"-i", las, "-threshold", "12x"},
       "ERROR: '-threshold' needs 1 argument: the largest gap of other points a cell's interval absorbs (default "
       "1000), not '12x'\n"},
      {"minimum points missing",
       {"-i", las, "-minimum_points"},
       "ERROR: '-minimum_points' needs 1 argument: four cells holding fewer points together become one (default "
       "1000)\n"},
      {"unknown option", {"-i", las, "-foo"}, "ERROR: cannot understand argument '-foo'\n"},
      {"area option",
       {"-i", las, "-inside", "0", "0", "1", "1"},
       "ERROR: tieindex indexes the points as they are: no filter, transform, area, scale or offset\n"},
  };
  // Each refusal must exit with code 1, print exactly its message, and leave no index beside
  // a.las.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = run_tieindex(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(lastest::list_dir(dir.get_path()), std::vector<std::string>{"a.las"});
  }
}

// Wildcards and file lists: one index beside each input, which reads back
// and fits its file; the point files keep their bytes.
TEST(Tieindex, WritesAnIndexBesideEveryInput) {
  lastest::TempDir dir;
  // The "*.las" wildcard and the file list together name the three inputs, with three.LAS in upper
  // case named by the list.
  const std::vector<std::string> names = {"one.las", "two.las", "three.LAS"};
  std::vector<std::string> before;
  for (size_t f = 0; f < names.size(); f++) {
    // The files are shifted 100 apart in x, each a 40 by 40 grid covering 20 by 20.
    ASSERT_TRUE(lastest::write_las(dir.file(names[f]), grid(100.0 * f, 50, 40)));
    before.push_back(lastest::read_file(dir.file(names[f])));
  }
  dir.write("list.txt", dir.file("three.LAS") + "\n");
  const ProgramResult r =
      run_tieindex({"-i", dir.file("*.las"), "-lof", dir.file("list.txt"), "-tile_size", "2", "-threshold", "10",
                    "-minimum_points", "50"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // A successful run prints nothing on standard error.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lastest::list_dir(dir.get_path()),
            (std::vector<std::string>{"list.txt", "one.las", "one.lax", "three.LAS", "three.LAX", "two.las", "two.lax"}));
  for (size_t f = 0; f < names.size(); f++) {
    SCOPED_TRACE(names[f]);
    // Indexing must not rewrite the point file.
    EXPECT_EQ(lastest::read_file(dir.file(names[f])), before[f]);
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(dir.file(names[f]).c_str()));
    ASSERT_TRUE(reader.read_index_beside(dir.file(names[f]).c_str()));
    // 20 m square of 0.5 m points at 2 m tiles: at least 3 levels.
    EXPECT_GE(reader.get_index()->get_spatial()->levels, 3u);
  }
}

// An input that cannot be read gets no index (nor a partial one); the other
// inputs are still indexed; an input whose index name is its own name is
// left alone.
TEST(Tieindex, BadInputsAreNamedAndLeftAlone) {
  lastest::TempDir dir;
  ASSERT_TRUE(lastest::write_las(dir.file("good.las"), grid(0, 0, 20)));
  ASSERT_TRUE(lastest::write_las(dir.file("cut.las"), grid(0, 0, 20)));
  std::string cut = lastest::read_file(dir.file("cut.las"));
  // Dropping the last 30 bytes leaves cut.las holding fewer points than its header states.
  cut.resize(cut.size() - 30);
  dir.write("cut.las", cut);
  // This is a LAS file named .lax, so its index would have its own name.
  ASSERT_TRUE(lastest::write_las(dir.file("points.lax"), grid(0, 0, 5)));
  const std::string lax_before = lastest::read_file(dir.file("points.lax"));

  // The unreadable input comes first and good.las last, which shows that a failure does not stop
  // the inputs after it.
  const ProgramResult r = run_tieindex({"-i", dir.file("cut.las"), dir.file("points.lax"), dir.file("good.las")});
  // Any failed input makes the exit code 1 even though good.las was indexed.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ERROR: cannot index '" + dir.file("cut.las") + "'\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ERROR: the index of '" + dir.file("points.lax") + "' would be written onto it\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(lastest::read_file(dir.file("points.lax")), lax_before);
  // No cut.lax appears, so a failed input leaves no partial index behind.
  EXPECT_EQ(lastest::list_dir(dir.get_path()), (std::vector<std::string>{"cut.las", "good.las", "good.lax", "points.lax"}));
}

// The whole program with an area option: the same report with the index
// beside the input as without it.
TEST(Tieindex, TiecheckReportsTheSameWithTheIndex) {
  lastest::TempDir dir;
  std::vector<lastest::Point> points;
  // 200 by 200 points spaced 0.5 apart cover a 100 by 100 square on a sloping plane.
  for (int j = 0; j < 200; j++) {
    for (int i = 0; i < 200; i++) {
      const int k = (j % 2) ? 199 - i : i;  // back and forth, as flown
      points.push_back({k * 0.5, j * 0.5, 20.0 + 0.01 * k + 0.02 * j});
    }
  }
  ASSERT_TRUE(lastest::write_las(dir.file("area.las"), points));
  // The first three control points lie inside the 25 to 50 area; the one at (80, 80) lies outside
  // it.
  dir.write("cp.txt", "30.2 30.3 20.9\n41.1 35.7 21.2\n45.0 44.9 21.4\n80.0 80.0 25.0\n");
  const std::vector<std::string> args = {"-i", "area.las", "-cp", "cp.txt", "-inside", "25", "25", "50", "50", "-quiet"};
  // This run comes before any index exists and gives the reference output.
  const ProgramResult plain = run_program(args, "", dir.get_path());
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const ProgramResult indexing = run_tieindex({"-i", "area.las", "-tile_size", "2", "-minimum_points", "100"},
                                              dir.get_path());
  ASSERT_EQ(indexing.exit_code, 0) << indexing.err;
  // The only new file is area.lax, so the second run differs from the first only by the index.
  ASSERT_EQ(lastest::list_dir(dir.get_path()), (std::vector<std::string>{"area.las", "area.lax", "cp.txt"}));
  const ProgramResult indexed = run_program(args, "", dir.get_path());
  EXPECT_EQ(indexed.exit_code, 0) << indexed.err;
  EXPECT_EQ(indexed.out, plain.out);
  // A nonempty reference keeps two empty outputs from passing as equal.
  EXPECT_NE(plain.out, "");
}

}  // namespace
