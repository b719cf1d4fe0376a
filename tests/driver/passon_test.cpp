// Whole runs whose readers pass the points on: "-pipe_on" writes the points
// the run reads as LAS to standard output, "-stored" keeps a copy, and
// "-buffered" adds neighbour points; the report says what it says without
// them, and standard output carries nothing but the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/plane_fixture.h"
#include "driver/program_runner.h"
#include "io/lasreader_las.h"
#include "support/lastestfiles.h"

namespace {

using planetest::origin_x;
using planetest::origin_y;
using planetest::plane;

class PassOnRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), planetest::plane_points(), planetest::exact_quantization()));
    std::string text;
    const double at[][2] = {{5.5, 5.5}, {12.25, 20.75}, {30.5, 10.5}, {20.75, 25.25}};
    for (int i = 0; i < 4; i++) {
      char line[128];
      std::snprintf(line, sizeof(line), "CP%d %.4f %.4f %.4f\n", i, origin_x + at[i][0], origin_y + at[i][1],
                    plane(at[i][0], at[i][1]) - 0.25 * i);
      text += line;
    }
    dir.write("cp.txt", text);
  }
  ProgramResult run(std::vector<std::string> args, const std::string& stdout_path = "") {
    const std::vector<std::string> common = {"-i", "plane.las", "-cp", "cp.txt", "-parse", "sxyz"};
    args.insert(args.begin(), common.begin(), common.end());
    return run_program(args, "", dir.get_path(), 120, stdout_path);
  }
  lastest::TempDir dir;
};

struct Xyz {
  int32_t X, Y, Z;
  uint8_t classification;
  bool operator==(const Xyz& o) const { return X == o.X && Y == o.Y && Z == o.Z && classification == o.classification; }
};

std::vector<Xyz> points_of(const std::string& name, int64_t* announced = nullptr) {
  LASreaderLAS reader;
  EXPECT_TRUE(reader.open(name.c_str())) << name;
  if (announced != nullptr) *announced = reader.npoints;
  std::vector<Xyz> points;
  while (reader.read_point()) {
    points.push_back({reader.point.X, reader.point.Y, reader.point.Z, reader.point.classification});
  }
  return points;
}

// The same control-point lines and messages with and without the options;
// the piped stream holds every point of the input, as our reader reads it.
TEST_F(PassOnRun, ReportUnchangedAndStreamReadsBack) {
  const ProgramResult plain = run({"-cp_out", "plain.txt"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const std::string expected_lines = lastest::read_file(dir.file("plain.txt"));
  ASSERT_NE(expected_lines.find("CP3"), std::string::npos);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool piped;
  };
  const Case cases[] = {
      {"pipe_on", {"-pipe_on"}, true},
      {"stored", {"-stored"}, false},
      {"stored and piped", {"-stored", "-pipe_on"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-cp_out", "lines.txt"});
    const std::string out = dir.file("stdout.las");
    const ProgramResult r = run(args, out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(without_lines(r.err, "took "), without_lines(plain.err, "took "));
    EXPECT_EQ(lastest::read_file(dir.file("lines.txt")), expected_lines);
    if (c.piped) {
      int64_t announced = 0;
      const std::vector<Xyz> piped = points_of(out, &announced);
      EXPECT_EQ(piped, points_of(dir.file("plane.las")));
      EXPECT_EQ(announced, static_cast<int64_t>(piped.size()));
    } else {
      EXPECT_EQ(lastest::read_file(out), "");
    }
  }
}

// Nothing else may share standard output with the piped points.
TEST_F(PassOnRun, OtherOutputOnStdoutIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {"control point lines", {"-pipe_on"},
       "ERROR: control point output and the points of '-pipe_on' would both be written to stdout\n"},
      {"adjusted points", {"-pipe_on", "-cp_out", "lines.txt", "-adjust_z", "-stdout"},
       "ERROR: adjusted points and the points of '-pipe_on' would both be written to stdout\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = run(c.options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// The plane split at x = 20 into a central file and its neighbour: a
// buffered run measures on the central file plus the neighbour points within
// the buffer, which cover the control points near the seam, so the report
// equals that of the whole plane; "-adjust_z" then writes the central file
// with its own points only.
TEST_F(PassOnRun, BufferedRunMeasuresAcrossTheSeamAndAdjustsOneFile) {
  std::vector<lastest::Point> west;
  std::vector<lastest::Point> east;
  for (const lastest::Point& p : planetest::plane_points()) (p.x < origin_x + 20 ? west : east).push_back(p);
  lastest::las_in(dir, "west.las", west, planetest::exact_quantization());
  lastest::las_in(dir, "east.las", east, planetest::exact_quantization());
  std::string text;
  // Within 5 m west of the seam: their 3 x 3 cells reach into the east.
  for (int i = 0; i < 3; i++) {
    char line[128];
    std::snprintf(line, sizeof(line), "S%d %.4f %.4f %.4f\n", i, origin_x + 17.5 + i, origin_y + 5.5 + 8 * i,
                  plane(17.5 + i, 5.5 + 8 * i) - 0.125);
    text += line;
  }
  dir.write("seam.txt", text);
  const std::vector<std::string> common = {"-cp", "seam.txt", "-parse", "sxyz", "-cp_out", "lines.txt"};
  std::vector<std::string> whole = {"-i", "plane.las"};
  whole.insert(whole.end(), common.begin(), common.end());
  const ProgramResult expected = run_program(whole, "", dir.get_path());
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  const std::string expected_lines = lastest::read_file(dir.file("lines.txt"));

  std::vector<std::string> buffered = {"-i", "west.las", "-neighbors", "east.las", "-buffered", "8", "-adjust_z",
                                       "-odix", "_adjusted"};
  buffered.insert(buffered.end(), common.begin(), common.end());
  const ProgramResult r = run_program(buffered, "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lastest::read_file(dir.file("lines.txt")), expected_lines);
  // The west file ends at x = 19: columns 20 to 26 of 31 rows; 27 lies on
  // the open upper edge of the buffer.
  EXPECT_NE(r.err.find("LASreaderBuffered: adding 217 buffer points.\n"), std::string::npos) << r.err;
  EXPECT_EQ(without_lines(without_lines(r.err, "took "), "LASreaderBuffered: "), without_lines(expected.err, "took "));
  int64_t announced = 0;
  const std::vector<Xyz> adjusted = points_of(dir.file("west_adjusted.las"), &announced);
  EXPECT_EQ(adjusted.size(), west.size());
  EXPECT_EQ(announced, static_cast<int64_t>(west.size()));
}

}  // namespace
