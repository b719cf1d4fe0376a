// Whole runs with transform options: the passes see transformed points
// (a translation moves the reported average), options apply in
// command-line order, "-filtered_transform" transforms only what the
// filter keeps and delivers every point, the filter sees the original
// values, "-faf" stamps point source IDs into the adjusted files, and
// overflows are reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/program_runner.h"
#include "io/lasreader_las.h"
#include "support/lastestfiles.h"

namespace {

using lastest::Point;
using lastest::Quantization;

constexpr double origin_x = 500000.0;
constexpr double origin_y = 4000000.0;

double plane(double x, double y) { return 120.0 + 0.5 * x - 0.25 * y; }

std::vector<Point> plane_points() {
  std::vector<Point> points;
  for (int y = 0; y <= 30; y++) {
    for (int x = 0; x <= 40; x++) points.push_back({origin_x + x, origin_y + y, plane(x, y)});
  }
  return points;
}

// The plane with canopy points (class 5) 10 above it between the ground
// points.
std::vector<Point> canopy_points() {
  std::vector<Point> points = plane_points();
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 40; x++) {
      points.push_back({origin_x + x + 0.5, origin_y + y + 0.5, plane(x + 0.5, y + 0.5) + 10.0, 5});
    }
  }
  return points;
}

Quantization quantization(double z_scale) {
  Quantization q;
  q.scale[0] = q.scale[1] = 0.25;
  q.scale[2] = z_scale;
  q.offset[0] = origin_x;
  q.offset[1] = origin_y;
  return q;
}

std::string cp_line(const char* name, double x, double y, double z) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s,%.10g,%.10g,%.10g\n", name, origin_x + x, origin_y + y, z);
  return text;
}

// The four statistics of "avgabs/rms/stddev/avg of elevation errors are
// a/b/c/d meter."; false when the line is missing.
bool statistics(const std::string& err, double values[4]) {
  const std::string key = "avgabs/rms/stddev/avg of elevation errors are ";
  const size_t at = err.find(key);
  if (at == std::string::npos) return false;
  return std::sscanf(err.c_str() + at + key.size(), "%lf/%lf/%lf/%lf", &values[0], &values[1], &values[2],
                     &values[3]) == 4;
}

// The number in "collected %u relevant LIDAR points."
long collected(const std::string& err) {
  const std::string key = "collected ";
  const size_t at = err.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(err.c_str() + at + key.size(), nullptr, 10);
}

class TransformEndToEnd : public testing::Test {
 protected:
  ProgramResult run(const std::vector<std::string>& args) { return run_program(args, "", dir.get_path()); }

  // Control points below the plane by 0.5, 0 and 0.25: the average error
  // is 0.25, which prints exactly.
  void write_control_points() {
    dir.write("cp.csv", cp_line("A", 5.5, 5.5, plane(5.5, 5.5) - 0.5) + cp_line("B", 20.25, 12.75, plane(20.25, 12.75)) +
                            cp_line("C", 30.5, 20.5, plane(30.5, 20.5) - 0.25));
  }

  lastest::TempDir dir;
};

TEST_F(TransformEndToEnd, TranslateZMovesTheReportedAverage) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), quantization(0.125)));
  write_control_points();
  const ProgramResult plain = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-v"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const ProgramResult moved = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-v", "-translate_z", "0.25"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  double a[4], b[4];
  ASSERT_TRUE(statistics(plain.err, a)) << plain.err;
  ASSERT_TRUE(statistics(moved.err, b)) << moved.err;
  // 0.25 is two z steps of 0.125: the average moves by exactly 0.25.
  EXPECT_EQ(a[3], 0.25);
  EXPECT_EQ(b[3], 0.5);
  // Each control point's difference moves by the same.
  double da = 0, db = 0;
  ASSERT_EQ(std::sscanf(plain.out.c_str(), "%lf", &da), 1);
  ASSERT_EQ(std::sscanf(moved.out.c_str(), "%lf", &db), 1);
  EXPECT_EQ(da, 0.5);
  EXPECT_EQ(db, 0.75);
  // The transform is not an unknown option, and nothing overflowed.
  EXPECT_EQ(moved.err.find("WARNING: total of"), std::string::npos);
}

TEST_F(TransformEndToEnd, ScaleThenTranslateInCommandLineOrder) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), quantization(0.0001)));
  // Control points 0.5 below the surface scaled by 0.3048 and then lifted by 10.
  dir.write("cp.csv", cp_line("A", 10.5, 10.5, 0.3048 * plane(10.5, 10.5) + 10 - 0.5) +
                          cp_line("B", 30.25, 20.75, 0.3048 * plane(30.25, 20.75) + 10 - 0.5));
  const ProgramResult forward =
      run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-scale_z", "0.3048", "-translate_z", "10"});
  ASSERT_EQ(forward.exit_code, 0) << forward.err;
  double f[4];
  ASSERT_TRUE(statistics(forward.err, f)) << forward.err;
  EXPECT_NEAR(f[3], 0.5, 1e-3);
  // The other order lifts first: (z + 10) · 0.3048 is 3.048 - 10 lower.
  const ProgramResult reverse =
      run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-translate_z", "10", "-scale_z", "0.3048"});
  ASSERT_EQ(reverse.exit_code, 0) << reverse.err;
  double r[4];
  ASSERT_TRUE(statistics(reverse.err, r)) << reverse.err;
  EXPECT_NEAR(r[3], 0.5 + 3.048 - 10, 1e-3);
}

TEST_F(TransformEndToEnd, FilterSeesTheOriginalClass) {
  ASSERT_TRUE(lastest::write_las(dir.file("canopy.las"), canopy_points(), quantization(0.125)));
  ASSERT_TRUE(lastest::write_las(dir.file("ground.las"), plane_points(), quantization(0.125)));
  write_control_points();
  // Every point becomes class 2 after the filter kept the original class 2.
  const ProgramResult both = run({"-i", "canopy.las", "-cp", "cp.csv", "-parse", "sxyz", "-set_classification", "2",
                                  "-keep_class", "2", "-v"});
  ASSERT_EQ(both.exit_code, 0) << both.err;
  const ProgramResult ground = run({"-i", "ground.las", "-cp", "cp.csv", "-parse", "sxyz", "-v"});
  ASSERT_EQ(ground.exit_code, 0) << ground.err;
  EXPECT_EQ(both.out, ground.out);
  EXPECT_EQ(without_lines(both.err, "took "), without_lines(ground.err, "took "));
}

TEST_F(TransformEndToEnd, FilteredTransformChangesOnlyGroundAndDeliversEveryPoint) {
  ASSERT_TRUE(lastest::write_las(dir.file("canopy.las"), canopy_points(), quantization(0.125)));
  write_control_points();
  const ProgramResult all = run({"-i", "canopy.las", "-cp", "cp.csv", "-parse", "sxyz", "-v"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  const ProgramResult filtered =
      run({"-i", "canopy.las", "-cp", "cp.csv", "-parse", "sxyz", "-v", "-keep_class", "2", "-translate_z", "1",
           "-filtered_transform", "-adjust_z", "-o", "out.las"});
  ASSERT_EQ(filtered.exit_code, 0) << filtered.err;
  // The filter no longer thins the stream: as many points as without it.
  EXPECT_EQ(collected(filtered.err), collected(all.err));
  EXPECT_GT(collected(all.err), 0);

  // The adjusted file holds every point; ground points moved by 1 more
  // than the canopy points (both by -avg).
  LASreaderLAS in;
  LASreaderLAS out;
  ASSERT_TRUE(in.open(dir.file("canopy.las").c_str()));
  ASSERT_TRUE(out.open(dir.file("out.las").c_str()));
  long count = 0;
  long ground_shift = 0, canopy_shift = 0;
  bool have_ground = false, have_canopy = false;
  while (in.read_point()) {
    ASSERT_TRUE(out.read_point()) << count;
    const long shift = static_cast<long>(out.point.Z) - in.point.Z;
    EXPECT_EQ(out.point.classification, in.point.classification);
    if (in.point.classification == 2) {
      if (!have_ground) ground_shift = shift;
      have_ground = true;
      EXPECT_EQ(shift, ground_shift) << count;
    } else {
      if (!have_canopy) canopy_shift = shift;
      have_canopy = true;
      EXPECT_EQ(shift, canopy_shift) << count;
    }
    count++;
  }
  EXPECT_FALSE(out.read_point());
  EXPECT_EQ(count, static_cast<long>(canopy_points().size()));
  ASSERT_TRUE(have_ground && have_canopy);
  EXPECT_EQ(ground_shift - canopy_shift, 8);  // 1 meter in steps of 0.125
}

TEST_F(TransformEndToEnd, FilteredTransformWithoutTransformWarnsAndFilters) {
  ASSERT_TRUE(lastest::write_las(dir.file("canopy.las"), canopy_points(), quantization(0.125)));
  write_control_points();
  const ProgramResult plain = run({"-i", "canopy.las", "-cp", "cp.csv", "-parse", "sxyz", "-keep_class", "2"});
  const ProgramResult flagged =
      run({"-i", "canopy.las", "-cp", "cp.csv", "-parse", "sxyz", "-keep_class", "2", "-filtered_transform"});
  ASSERT_EQ(flagged.exit_code, 0) << flagged.err;
  EXPECT_EQ(flagged.out, plain.out);
  EXPECT_EQ(flagged.err.rfind("WARNING: no LAStransform specified. '-filtered_transform' has no effect.\n", 0), 0u)
      << flagged.err;
}

TEST_F(TransformEndToEnd, FilesAreFlightlinesStampsTheAdjustedFiles) {
  std::vector<Point> left, right;
  for (const Point& p : plane_points()) (p.x - origin_x < 20 ? left : right).push_back(p);
  ASSERT_TRUE(lastest::write_las(dir.file("a.las"), left, quantization(0.125)));
  ASSERT_TRUE(lastest::write_las(dir.file("b.las"), right, quantization(0.125)));
  write_control_points();
  const ProgramResult r =
      run({"-i", "a.las", "b.las", "-cp", "cp.csv", "-parse", "sxyz", "-faf", "5", "-adjust_z", "-odix", "_adjusted"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const char* names[2] = {"a_adjusted.las", "b_adjusted.las"};
  for (int f = 0; f < 2; f++) {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(dir.file(names[f]).c_str())) << names[f];
    long count = 0;
    while (reader.read_point()) {
      EXPECT_EQ(reader.point.point_source_ID, 5 + f) << names[f] << " point " << count;
      count++;
      if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(count, 0);
  }
}

TEST_F(TransformEndToEnd, OverflowsAreReportedWhenTheReaderEnds) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), quantization(0.125)));
  write_control_points();
  const ProgramResult r =
      run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-translate_z", "300000000", "-quiet"});
  EXPECT_NE(r.err.find("WARNING: total of 1271 overflows caused by '-translate_z 300000000.000000 '\n"),
            std::string::npos)
      << r.err;
}

TEST_F(TransformEndToEnd, IgnoreOptionsAreRefused) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), quantization(0.125)));
  write_control_points();
  const ProgramResult r = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-ignore_class", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ERROR: this tool does not process '-ignore_xxxx' options\n"), std::string::npos) << r.err;
}

}  // namespace
