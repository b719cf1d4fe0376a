#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/controlpointrun.h"
#include "driver/fifo_feeder.h"
#include "driver/pointsource.h"
#include "driver/runsettings.h"
#include "driver/stepresult_print.h"
#include "geo/projectionconverter.h"
#include "support/tempdir.h"

namespace {

// The LiDAR surface: z = 0.5 x + 0.25 y + 100 over coordinates relative to
// the origin (1000, 1000). With x and y on multiples of 0.25 and 0.5 every
// elevation is a multiple of 0.125, so points, TIN interpolation inside unit
// triangles at x = n + 0.5, and differences are all exact.
double plane(double x, double y) { return 0.5 * x + 0.25 * y + 100.0; }

constexpr double origin = 1000.0;

PointSourceHeader test_header(int64_t announced) {
  PointSourceHeader header;
  header.x_scale_factor = 0.25;
  header.y_scale_factor = 0.25;
  header.z_scale_factor = 0.125;
  header.x_offset = origin;
  header.y_offset = origin;
  header.z_offset = 0.0;
  header.min_x = origin;
  header.min_y = origin;
  header.number_of_point_records = announced;
  return header;
}

// A LiDAR point on the plane at relative (x, y).
PointSourcePoint on_plane(double x, double y) {
  PointSourcePoint p;
  p.X = static_cast<int32_t>(x * 4);
  p.Y = static_cast<int32_t>(y * 4);
  p.Z = static_cast<int32_t>(plane(x, y) * 8);
  return p;
}

// The unit grid 0..14 by 0..14 (cells 0 to 2 of step 5), and a small cluster
// at 100..102 far away.
std::vector<PointSourcePoint> grid_points(bool with_far_cluster = true) {
  std::vector<PointSourcePoint> points;
  for (int y = 0; y <= 14; ++y) {
    for (int x = 0; x <= 14; ++x) points.push_back(on_plane(x, y));
  }
  if (with_far_cluster) {
    for (int y = 100; y <= 102; ++y) {
      for (int x = 100; x <= 102; ++x) points.push_back(on_plane(x, y));
    }
  }
  return points;
}

std::string format_g(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), fmt, value);
  return text;
}

// A control-point line at relative (x, y) whose z lies `difference` below
// the plane, so that LiDAR minus control is `difference`.
std::string cp_line(const char* name, double x, double y, double difference, char sep = ',') {
  char text[128];
  std::snprintf(text, sizeof(text), "%s%c%.10g%c%.10g%c%.10g\n", name, sep, origin + x, sep, origin + y, sep,
                plane(x, y) - difference);
  return text;
}

// The output line of a sampled control point without status column.
std::string sampled(double difference, double lidar_z, const std::string& line, char sep = ',') {
  return format_g("%g", difference) + sep + format_g("%g", lidar_z) + sep + line;
}

// Points served as raw 20-byte records (X, Y, Z and eight bytes of other
// fields), in batches of changing sizes, with every fourth request
// answered by none so that single points come through read_point() in
// between, as a reader does at the end of its buffer.
class PointSourceRecords : public PointSource {
 public:
  PointSourceRecords(const PointSourceHeader& source_header, const std::vector<PointSourcePoint>& points) {
    header = source_header;
    for (const PointSourcePoint& p : points) {
      uint8_t record[record_length] = {};
      std::memcpy(record, &p.X, 4);
      std::memcpy(record + 4, &p.Y, 4);
      std::memcpy(record + 8, &p.Z, 4);
      std::memset(record + 12, 0xA5, record_length - 12);
      bytes.insert(bytes.end(), record, record + record_length);
    }
  }
  bool read_point() override {
    if (next * record_length >= bytes.size()) return false;
    std::memcpy(&point.X, &bytes[next * record_length], 4);
    std::memcpy(&point.Y, &bytes[next * record_length + 4], 4);
    std::memcpy(&point.Z, &bytes[next * record_length + 8], 4);
    ++next;
    return true;
  }
  bool close() override { return true; }
  const char* get_file_name() const override { return "records.las"; }
  uint32_t peek_records(const uint8_t** records, uint32_t* length) override {
    ++requests;
    const size_t left = bytes.size() / record_length - next;
    if (requests % 4 == 0 || left == 0) return 0;
    *records = &bytes[next * record_length];
    *length = record_length;
    offered = static_cast<uint32_t>(std::min<size_t>(left, 1 + requests % 13));
    return offered;
  }
  void skip_records(uint32_t n) override {
    EXPECT_LE(n, offered);
    next += n;
    skipped += n;
  }
  static constexpr size_t record_length = 20;
  size_t skipped = 0;

 private:
  std::vector<uint8_t> bytes;
  size_t next = 0;
  uint32_t requests = 0;
  uint32_t offered = 0;
};

class ControlPointRunTest : public testing::Test {
 protected:
  void SetUp() override {
    settings.cp_file_name = dir.file("cp.txt");
    settings.cp_out_name = dir.file("out.txt");
    settings.cp_parse_string = "sxyz";
  }

  void write_cp(const std::string& text) const {
    FILE* f = std::fopen(settings.cp_file_name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  std::vector<std::string> output_lines(const std::string& file_name) const {
    std::vector<std::string> lines;
    FILE* f = std::fopen(file_name.c_str(), "r");
    if (f == nullptr) return lines;
    char line[2048];
    while (std::fgets(line, sizeof(line), f)) lines.push_back(line);
    std::fclose(f);
    return lines;
  }

  // Runs every step over the points; stderr goes to err.
  int run(const std::vector<PointSourcePoint>& points, int64_t announced = -1, const char* output_directory = nullptr,
          int horizontal_unit_code = ProjectionConverter::unit_meter) {
    PointSourceHeader header = test_header(announced < 0 ? static_cast<int64_t>(points.size()) : announced);
    header.horizontal_unit_code = horizontal_unit_code;
    PointSourceMemory source(header, points, "lidar.las");
    ControlPointRun cp_run(settings, &source, output_directory);
    testing::internal::CaptureStderr();
    int code = cp_run.run();
    err = testing::internal::GetCapturedStderr();
    ended_without_coverage = cp_run.has_ended_without_coverage();
    waits = cp_run.waits_at_end(code);
    return code;
  }

  lastest::TempDir dir;
  RunSettings settings;
  std::string err;
  bool ended_without_coverage = false;
  bool waits = true;
};

// Four control points with known biases on the plane, one far away without
// coverage, a heading and a comment: every output line, the verbose messages
// and the statistics in closed form.
TEST_F(ControlPointRunTest, PlanarSurfaceWithKnownBiases) {
  const std::string p1 = cp_line("P1", 5.5, 5.25, -0.25);
  const std::string p2 = cp_line("P2", 7.5, 8.75, 0.5);
  const std::string p3 = cp_line("P3", 9.5, 2.5, 0.75);
  const std::string p4 = cp_line("P4", 2.5, 9.75, 1.0);
  const std::string far = cp_line("far", 100.5, 100.5, 0.0);
  write_cp("name,x,y,z\n" + p1 + "# surveyed 2024\n" + p2 + far + p3 + p4);
  settings.cp_parse_string = "sxyz";
  settings.verbose = true;
  ASSERT_EQ(run(grid_points()), 0);

  const std::vector<std::string> expected = {
      "diff,lidar_z,name,x,y,z\n",
      sampled(-0.25, plane(5.5, 5.25), p1),
      "# surveyed 2024\n",
      sampled(0.5, plane(7.5, 8.75), p2),
      "-,-," + far,
      sampled(0.75, plane(9.5, 2.5), p3),
      sampled(1.0, plane(2.5, 9.75), p4),
  };
  EXPECT_EQ(output_lines(settings.cp_out_name), expected);

  // Differences -0.25, 0.5, 0.75, 1: deviations from 0.5 are -0.75, 0, 0.25,
  // 0.5, so S2 = 0.875 and S3 = -0.28125.
  const double stddev = std::sqrt(0.875 / 3);
  const double skew = -0.28125 / (3 * stddev * stddev * stddev);
  char statistics[256];
  std::snprintf(statistics, sizeof(statistics),
                "avgabs/rms/stddev/avg of elevation errors are %g/%g/%g/%g meter. skew is %g.\n", 0.625,
                std::sqrt(1.875 / 4), stddev, 0.5, skew);
  EXPECT_EQ(err, std::string("collecting all points within 5 meters of control points.\n"
                              "found 5 control points with parse string 'sxyz'.\n"
                              "collected 234 relevant LIDAR points.\n"
                              "created TIN for control measurements.\n"
                              "WARNING: there were 1 control points without sufficient LIDAR coverage.\n"
                              "sampled TIN at 4 of 5 control points.\n") +
                      statistics);
  EXPECT_TRUE(waits == false);
}

// The lean first pass keeps the same points in the same order as the plain
// one, for points that come as raw records and points read one by one,
// also where a coordinate does not fit a float, where points lie on cell
// edges, and where the marked cells are too far apart for a bitmap.
TEST_F(ControlPointRunTest, LeanFirstPassKeepsWhatThePlainOneKeeps) {
  struct Case {
    const char* name;
    double x_scale, z_scale;
    std::vector<std::pair<double, double>> cps;
  };
  const Case cases[] = {
      {"the plane", 0.25, 0.125, {{5.5, 5.25}, {12.5, 2.5}}},
      {"x and z beyond single precision", 1e37, 1e38, {{0.5, 0.5}, {2.5, 7.5}}},
      {"cells on both sides of the origin", 0.25, 0.125, {{-0.5, -0.5}, {4.99, 10.0}}},
      {"marked cells too far apart for a bitmap", 0.25, 0.125, {{5.0, 5.0}, {1.0e6, 2.0e6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (const auto& cp : c.cps) text += cp_line("cp", cp.first, cp.second, 0.0);
    write_cp(text);
    PointSourceHeader header = test_header(0);
    header.x_scale_factor = c.x_scale;
    header.z_scale_factor = c.z_scale;
    std::vector<PointSourcePoint> points;
    for (int y = -12; y <= 60; ++y) {
      for (int x = -12; x <= 60; ++x) points.push_back({x, y, (x * 7 + y * 3) % 41 - 20});
    }
    points.push_back({INT32_MAX, INT32_MIN, INT32_MAX});
    std::vector<float> kept[2];
    for (int plain = 0; plain < 2; ++plain) {
      PointSourceRecords source(header, points);
      ControlPointRun cp_run(settings, &source);
      cp_run.set_plain_first_pass(plain == 1);
      cp_run.take_origin();
      ASSERT_TRUE(cp_run.read_control_points().goes_on());
      ASSERT_TRUE(cp_run.collect_points().goes_on());
      kept[plain].assign(cp_run.get_point_buffer(), cp_run.get_point_buffer() + 3 * size_t{cp_run.kept_points()});
      // The plain pass reads every point through read_point().
      EXPECT_EQ(source.skipped > 0, plain == 0);
    }
    EXPECT_GT(kept[1].size(), 0u);
    EXPECT_EQ(kept[0], kept[1]);
  }
}

// Cells are step-sized squares from the origin; the control point at
// (12.5, 12.5) lies in cell (2, 2) of step 5 and needs five of the nine
// cells around it to hold kept points.
TEST_F(ControlPointRunTest, FiveOfNineCellsAreCoverage) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;  // one point per cell
    bool sampled;
  };
  const Case cases[] = {
      {"four cells", {{6, 6}, {11, 7}, {17, 6}, {7, 11}}, false},
      {"five cells", {{6, 6}, {11, 7}, {17, 6}, {7, 11}, {11, 14}}, true},
      {"five cells, none in the middle row", {{6, 6}, {11, 7}, {17, 6}, {6, 17}, {11, 18}}, true},
  };
  const std::string line = cp_line("c", 12.5, 12.5, 0.0, ' ');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_cp(line);
    std::vector<PointSourcePoint> points;
    for (const auto& p : c.points) points.push_back(on_plane(p.first, p.second));
    ASSERT_EQ(run(points), 0);
    std::vector<std::string> lines = output_lines(settings.cp_out_name);
    ASSERT_EQ(lines.size(), 1u);
    if (c.sampled) {
      EXPECT_NE(lines[0].substr(0, 4), "- - ") << lines[0];
      EXPECT_NE(err.find("sampled TIN at 1 of 1 control points.\n"), std::string::npos);
    } else {
      EXPECT_EQ(lines[0], "- - " + line);
      EXPECT_NE(err.find("sampled TIN at 0 of 1 control points.\n"), std::string::npos);
    }
  }
}

// On a LiDAR point the control point moves right by one x scale factor
// (0.25 here): the elevation is the plane's at x + 0.25, not at x.
TEST_F(ControlPointRunTest, ControlPointOnLidarPointUsesShiftedX) {
  const std::string line = cp_line("on", 7, 7, 0.0, ' ');
  write_cp(line);
  ASSERT_EQ(run(grid_points(false)), 0);
  std::vector<std::string> lines = output_lines(settings.cp_out_name);
  const double lidar_z = plane(7.25, 7);
  const std::vector<std::string> expected = {sampled(lidar_z - plane(7, 7), lidar_z, line, ' ')};
  EXPECT_EQ(lines, expected);
}

// Outside the hull of the kept points the hull edge A (22.5, 11), B (22.5,
// 13) is the only one the control point (23.25, 12) sees; both corners are
// 1.25 away, so the elevation is their mean 114.25 (the plane would give
// 114.625).
TEST_F(ControlPointRunTest, OutsideTheHullUsesTheInfiniteTriangle) {
  const std::vector<PointSourcePoint> points = {
      on_plane(22.5, 11), on_plane(22.5, 13), on_plane(18.5, 7), on_plane(18.5, 17),
      on_plane(18, 12),   on_plane(20, 9),    on_plane(20, 15),
  };
  const std::string line = "out 1023.25 1012 114\n";
  write_cp(line);
  settings.verbose = true;
  ASSERT_EQ(run(points), 0);
  const std::vector<std::string> expected = {"0.25 114.25 " + line};
  EXPECT_EQ(output_lines(settings.cp_out_name), expected);
  EXPECT_NE(err.find("created TIN for control measurements.\n"
                      "WARNING: sampling infinite TIN triangle suggests insufficient LIDAR coverage.\n"
                      "sampled TIN at 1 of 1 control points.\n"),
            std::string::npos)
      << err;
}

TEST_F(ControlPointRunTest, StatisticsLineByNumberUsed) {
  struct Case {
    const char* name;
    double ignore_above, ignore_below;
    std::string cp_text;
    std::vector<std::string> output;
    std::string err_tail;
  };
  const std::string a = cp_line("a", 5.5, 5.5, -0.5, ' ');
  const std::string b = cp_line("b", 7.5, 7.5, 2.0, ' ');
  const std::string far = cp_line("far", 60.5, 60.5, 0.0, ' ');
  const Case cases[] = {
      {"single used point", 0.0, 0.0, a + far,
       {sampled(-0.5, plane(5.5, 5.5), a, ' '), "- - " + far},
       "WARNING: there were 1 control points without sufficient LIDAR coverage.\n"
       "sampled TIN at 1 of 2 control points.\n"
       "avgabs/rms/avg of elevation error is 0.5/0.5/-0.5 meter.\n"},
      {"none used: no statistics", 1.0, -0.25, a + b + far,
       {"ignored -0.5 " + format_g("%g", plane(5.5, 5.5)) + " " + a,
        "ignored 2 " + format_g("%g", plane(7.5, 7.5)) + " " + b, "skipped - - " + far},
       "WARNING: there were 1 control points without sufficient LIDAR coverage.\n"
       "WARNING: there were 2 ignored control points with diff above 1 or below -0.25.\n"
       "sampled TIN at 0 of 3 control points.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_cp(c.cp_text);
    settings.ignore_above = c.ignore_above;
    settings.ignore_below = c.ignore_below;
    ASSERT_EQ(run(grid_points(false)), 0);
    EXPECT_EQ(output_lines(settings.cp_out_name), c.output);
    EXPECT_EQ(err, c.err_tail);
  }
}

// No kept point: every control point is written as not covered (lines that
// do not parse are dropped, no heading), exit code 0 and no wait.
TEST_F(ControlPointRunTest, NoCoverageEnd) {
  const std::string a = cp_line("a", 500.5, 500.5, 0.0);
  const std::string b = cp_line("b", 600.5, 600.5, 0.0);
  write_cp("skipped heading\nname,x,y,z\n" + a + "# note\n" + b);
  settings.skip = 1;
  settings.ignore_above = 0.5;
  settings.cp_parse_string = "sxyz";
  settings.interactive = true;
  settings.cp_out_name = "elsewhere/out.txt";  // put into the output directory
  ASSERT_EQ(run(grid_points(), 5000000000LL, dir.get_path().c_str()), 0);
  EXPECT_TRUE(ended_without_coverage);
  EXPECT_FALSE(waits);
  EXPECT_EQ(err, "WARNING: none of 5000000000 points cover any control point. all filtered or too far.\n");
  const std::vector<std::string> expected = {"skipped,-,-," + a, "skipped,-,-," + b};
  EXPECT_EQ(output_lines(dir.file("out.txt")), expected);
}

TEST_F(ControlPointRunTest, OutputDirectoryAndStandardOutputFallback) {
  const std::string a = cp_line("a", 5.5, 5.5, 0.0, ' ');
  write_cp(a);
  settings.cp_out_name = "sub/out.txt";
  ASSERT_EQ(run(grid_points(false), -1, dir.get_path().c_str()), 0);
  EXPECT_EQ(output_lines(dir.file("out.txt")), std::vector<std::string>{sampled(0, plane(5.5, 5.5), a, ' ')});

  settings.cp_out_name = dir.file("missing/out.txt");
  testing::internal::CaptureStdout();
  ASSERT_EQ(run(grid_points(false)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), sampled(0, plane(5.5, 5.5), a, ' '));
  EXPECT_EQ(err.substr(0, err.find('\n') + 1),
            "ERROR: could not open '" + dir.file("missing/out.txt") + "'. using stdout ...\n");
}

// In feet the step is tripled: 5 collects within 15, so the control points
// at (20.5, 20.5) and (24.5, 22.5) keep every point of the 0..44 grid, and
// the statistics say "feet".
TEST_F(ControlPointRunTest, FeetTripleTheStep) {
  std::vector<PointSourcePoint> points;
  for (int y = 0; y <= 44; y += 2) {
    for (int x = 0; x <= 44; x += 2) points.push_back(on_plane(x, y));
  }
  write_cp(cp_line("a", 20.5, 20.5, 0.25) + cp_line("b", 24.5, 22.5, 0.75));
  settings.verbose = true;
  ASSERT_EQ(run(points, -1, nullptr, ProjectionConverter::unit_foot), 0);
  EXPECT_EQ(err.substr(0, err.find("created")),
            "collecting all points within 15 feet of control points.\n"
            "found 2 control points with parse string 'sxyz'.\n"
            "collected 529 relevant LIDAR points.\n");
  EXPECT_NE(err.find("sampled TIN at 2 of 2 control points.\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" feet. skew is "), std::string::npos) << err;
}

// Points are kept even when the source announces none or too few: the
// buffer grows as points arrive.
TEST_F(ControlPointRunTest, AnnouncedCountDoesNotLimitKeptPoints) {
  write_cp(cp_line("a", 7.5, 7.5, 0.0));
  for (int64_t announced : {0, 10, 225}) {
    SCOPED_TRACE(announced);
    PointSourceMemory source(test_header(announced), grid_points());
    ControlPointRun cp_run(settings, &source);
    cp_run.take_origin();
    ASSERT_EQ(cp_run.read_control_points(), StepResult::go_on());
    ASSERT_EQ(cp_run.collect_points(), StepResult::go_on());
    EXPECT_EQ(cp_run.kept_points(), 225u);
    EXPECT_EQ(cp_run.get_point_buffer()[3 * 224 + 0], 14.0f);
    EXPECT_EQ(cp_run.get_point_buffer()[3 * 224 + 1], 14.0f);
    EXPECT_EQ(cp_run.get_point_buffer()[3 * 224 + 2], static_cast<float>(plane(14, 14)));
  }
}

// A physical line longer than 511 characters is read in pieces, each one a
// line of its own: here two control points, each echoed with its piece.
TEST_F(ControlPointRunTest, LongLinesAreReadInPieces) {
  std::string first = cp_line("a", 5.5, 5.5, 0.0, ' ');
  first.pop_back();
  first.resize(511, ' ');
  const std::string second = cp_line("b", 7.5, 7.5, 0.5, ' ');
  write_cp(first + second);
  settings.cp_parse_string = "sxyz";
  ASSERT_EQ(run(grid_points(false)), 0);
  EXPECT_NE(err.find("sampled TIN at 2 of 2 control points.\n"), std::string::npos) << err;
  const std::vector<std::string> expected = {sampled(0, plane(5.5, 5.5), first, ' ') +
                                             sampled(0.5, plane(7.5, 7.5), second, ' ')};
  EXPECT_EQ(output_lines(settings.cp_out_name), expected);
}

// Control points from a named pipe, which gives its lines once: the
// sampling pass, and the no-coverage end alike, see the lines the first pass
// read, and the run writes what it writes for a regular file. (The second
// open of the pipe used to wait for ever for a writer.)
TEST_F(ControlPointRunTest, NamedPipeServesBothPasses) {
  const std::string text = "heading\nname,x,y,z\n" + cp_line("a", 5.5, 5.25, -0.25) + "# " +
                           std::string(600, 'n') + "\n" + cp_line("b", 7.5, 8.75, 0.5);
  struct Case {
    const char* name;
    std::vector<PointSourcePoint> points;
    const char* summary;
  };
  const Case cases[] = {
      {"sampled", grid_points(), "sampled TIN at 2 of 2 control points.\n"},
      {"no coverage", {on_plane(300, 300), on_plane(301, 300), on_plane(300, 301)}, "WARNING: none of 3 points"},
  };
  settings.skip = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.cp_file_name = dir.write("cp.txt", text);
    ASSERT_EQ(run(c.points), 0) << err;
    ASSERT_NE(err.find(c.summary), std::string::npos) << err;
    const std::string regular_err = err;
    const std::vector<std::string> regular_lines = output_lines(settings.cp_out_name);
    ASSERT_GE(regular_lines.size(), 2u);
    std::remove(settings.cp_out_name.c_str());

    settings.cp_file_name = dir.file(std::string(c.name) + ".fifo");
    FifoFeeder feeder(settings.cp_file_name, text);
    ASSERT_TRUE(feeder.is_made());
    EXPECT_EQ(run(c.points), 0) << err;
    EXPECT_EQ(err, regular_err);
    EXPECT_EQ(output_lines(settings.cp_out_name), regular_lines);
    EXPECT_TRUE(feeder.was_read());
  }
}

TEST_F(ControlPointRunTest, RunErrors) {
  struct Case {
    const char* name;
    const char* cp_text;  // null: no control-point file
    std::vector<PointSourcePoint> points;
    std::string message;  // "%s" stands for the control-point file name
  };
  const Case cases[] = {
      {"no control-point file", nullptr, grid_points(), "ERROR: could not open '%s'\n"},
      {"no control point in the file", "name x y z\n# nothing\n", grid_points(),
       "ERROR: did not find any control points in '%s'\n"},
      {"kept points on one line", "a 1005.5 1005.5 0\n", {on_plane(4, 4), on_plane(5, 5), on_plane(6, 6)},
       "ERROR: the 3 points of 'lidar.las' form degenerate TIN. maybe re-run with '-step 10'\n"},
      {"two kept points", "a 1005.5 1005.5 0\n", {on_plane(4, 4), on_plane(5, 6)},
       "ERROR: the 2 points of 'lidar.las' form degenerate TIN. maybe re-run with '-step 10'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(settings.cp_file_name.c_str());
    if (c.cp_text != nullptr) write_cp(c.cp_text);
    settings.interactive = false;
    ASSERT_EQ(run(c.points), 1);
    std::string message = c.message;
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, settings.cp_file_name);
    EXPECT_EQ(err, message);
  }
}

// A source that could not read an input completely: the report of what was
// read is written, then the run ends with exit code 1 and the input's line
// last, also after the no-coverage end (and then waits in console mode, as
// after any error).
TEST_F(ControlPointRunTest, IncompleteInputEndsTheRunAfterTheReport) {
  const std::string a = cp_line("a", 5.5, 5.5, 0.25);
  const std::string far = cp_line("far", 500.5, 500.5, 0.0);
  const std::string last_line = "ERROR: input 'lidar.las' could not be read completely: 234 of 1000 points read\n";
  struct Case {
    const char* name;
    std::string cp_text;
    std::string err;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"sampled", a, "sampled TIN at 1 of 1 control points.\n" + last_line, {sampled(0.25, plane(5.5, 5.5), a)}},
      {"no coverage", far,
       "WARNING: none of 1000 points cover any control point. all filtered or too far.\n" + last_line,
       {"-,-," + far}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_cp(c.cp_text);
    settings.quiet = true;
    settings.interactive = true;
    PointSourceMemory source(test_header(1000), grid_points(), "lidar.las");
    source.incomplete_inputs = {{"lidar.las", 234, 1000}};
    ControlPointRun cp_run(settings, &source);
    testing::internal::CaptureStderr();
    const int code = cp_run.run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(cp_run.waits_at_end(code));
    EXPECT_EQ(output_lines(settings.cp_out_name), c.out);
  }
}

// Steps one by one: the control-point file changes between the two passes.
TEST_F(ControlPointRunTest, FileChangedBetweenPasses) {
  const std::string a = cp_line("a", 5.5, 5.5, 0.0);
  const std::string b = cp_line("b", 7.5, 7.5, 0.0);
  struct Case {
    const char* name;
    const char* second_pass;  // null: the file is gone
    StepResult sample_code;
    std::string sample_err_tail;
    std::string consistency_err;
  };
  const std::string grown = a + b + a + b + a;
  const Case cases[] = {
      {"file removed", nullptr, 1, "ERROR: could not re-open '%s'\n", ""},
      {"more control points", grown.c_str(), StepResult::go_on(), "sampled TIN at 5 of 2 control points.\n",
       "ERROR: different number control points 5 != 2\n"},
      {"fewer control points", a.c_str(), StepResult::go_on(), "sampled TIN at 1 of 2 control points.\n",
       "ERROR: different number control points 1 != 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_cp(a + b);
    PointSourceMemory source(test_header(0), grid_points(false));
    settings.quiet = true;
    ControlPointRun cp_run(settings, &source);
    cp_run.take_origin();
    testing::internal::CaptureStderr();
    ASSERT_EQ(cp_run.read_control_points(), StepResult::go_on());
    ASSERT_EQ(cp_run.collect_points(), StepResult::go_on());
    ASSERT_EQ(cp_run.build_tin(), StepResult::go_on());
    std::remove(settings.cp_file_name.c_str());
    if (c.second_pass != nullptr) write_cp(c.second_pass);
    ASSERT_EQ(cp_run.sample_control_points(), c.sample_code);
    std::string sample_err = testing::internal::GetCapturedStderr();
    std::string tail = c.sample_err_tail;
    size_t at = tail.find("%s");
    if (at != std::string::npos) tail.replace(at, 2, settings.cp_file_name);
    EXPECT_EQ(sample_err, tail);
    if (c.sample_code != StepResult::go_on()) continue;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cp_run.check_consistency(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.consistency_err);
  }
}

TEST(ControlPointRunEnd, WaitsForEnter) {
  struct Case {
    const char* name;
    bool wait, interactive;
    int exit_code;
    bool waits;
  };
  const Case cases[] = {
      {"plain end", false, false, 0, false},     {"-wait", true, false, 0, true},
      {"console mode", false, true, 0, true},    {"error with -wait", true, false, 1, false},
      {"error in console mode", false, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSettings settings;
    settings.wait = c.wait;
    settings.interactive = c.interactive;
    PointSourceMemory source(PointSourceHeader(), {});
    ControlPointRun cp_run(settings, &source);
    EXPECT_EQ(cp_run.waits_at_end(c.exit_code), c.waits);
  }
}

}  // namespace
