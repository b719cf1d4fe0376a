// Whole runs over text point files: the report over text equals the report
// over the same points in LAS with the same quantization (plain, populated,
// gzip-compressed, split into two merged files, from standard input), and
// "-adjust_z -otxt" writes the shifted points as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/plane_fixture.h"
#include "driver/program_runner.h"
#include "support/lastestfiles.h"

namespace {

using lastest::Point;
using lastest::Quantization;
using planetest::control_points;
using planetest::exact_quantization;
using planetest::format;
using planetest::origin_x;
using planetest::origin_y;
using planetest::plane;
using planetest::plane_points;
using planetest::report;

// Writes points from index `from` up to but not including `to` as "x y z classification" lines, in
// the column order that "-iparse xyzc" reads. The grid's x, y and z are all multiples of 0.25, so
// three and four decimals print them exactly; for example, x = 3 and y = 7 print z as 119.7500.
std::string text_of(const std::vector<Point>& points, size_t from, size_t to) {
  std::string text;
  char line[128];
  for (size_t i = from; i < to; i++) {
    const Point& p = points[i];
    std::snprintf(line, sizeof(line), "%.3f %.3f %.4f %d\n", p.x, p.y, p.z, p.classification);
    text += line;
  }
  return text;
}

// SetUp writes the plane once as LAS and once as text, together with the control points. It then
// runs the program over the LAS file, and that run's report and "-cp_out" file are the reference
// every text run must reproduce.
class TextInput : public testing::Test {
 protected:
  void SetUp() override {
    points = plane_points();
    ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), points, exact_quantization()));
    dir.write("plane.txt", text_of(points, 0, points.size()));
    dir.write("cp.csv", control_points());
    // "-v" puts the statistics lines on standard error, where report() collects them.
    const ProgramResult las = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "las.csv", "-v"});
    ASSERT_EQ(las.exit_code, 0) << las.err;
    // report() drops timing lines and the populate-pass count, so two runs compare equal however
    // long they took.
    las_report = report(las.err);
    las_output = lastest::read_file(dir.file("las.csv"));
    // Without this check, two runs that both printed no statistics would still compare equal
    // below.
    ASSERT_NE(las_report.find("avgabs/rms/stddev/avg of elevation errors are"), std::string::npos);
  }
  // Runs inside the temporary folder, so relative names such as "plane.las" and "cp.csv" are found
  // there.
  ProgramResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(args, input, dir.get_path());
  }
  lastest::TempDir dir;
  std::vector<Point> points;
  std::string las_report;
  std::string las_output;
};

// These match exact_quantization(): scale 0.25, 0.25 and 0.125, offset at the origin. Text points
// are then stored exactly as the LAS points are.
const std::vector<std::string> same_quantization = {"-rescale", "0.25", "0.25", "0.125",
                                                    "-reoffset", "500000", "4000000", "0"};

TEST_F(TextInput, ReportEqualsTheReportOverLAS) {
  // The 41 by 31 grid has 1271 points, so a.txt gets the first 635 and b.txt the remaining 636.
  const std::string half = text_of(points, 0, points.size() / 2);
  dir.write("a.txt", half);
  dir.write("b.txt", text_of(points, points.size() / 2, points.size()));
  // The whole file, populated or not (its first point is the box's lower
  // left corner either way), and split in two files read merged.
  const std::vector<std::vector<std::string>> inputs = {
      {"-i", "plane.txt"}, {"-i", "plane.txt", "-populate"}, {"-i", "a.txt", "b.txt"},
      {"-i", "a.txt", "b.txt", "-populate"}};
  for (const std::vector<std::string>& input : inputs) {
    std::vector<std::string> args = input;
    for (const char* a : {"-iparse", "xyzc", "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "txt.csv", "-v"}) {
      args.push_back(a);
    }
    args.insert(args.end(), same_quantization.begin(), same_quantization.end());
    // The joined arguments label any failure with the input set that caused it.
    std::string trace;
    for (const std::string& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    const ProgramResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Only the report from its first "collecting" line onward is compared with the LAS report.
    EXPECT_EQ(report(r.err).substr(report(r.err).find("collecting")), las_report);
    // The control-point output must match the LAS run byte for byte, not just the summary.
    EXPECT_EQ(lastest::read_file(dir.file("txt.csv")), las_output);
  }
}

TEST_F(TextInput, CompressedCopyAndStandardInputGiveTheSameReport) {
  std::vector<std::vector<std::string>> runs;
  // "-k" keeps plane.txt for the other runs and "-f" overwrites an existing .gz. A nonzero status,
  // such as when gzip is missing, leaves this run out.
  const std::string command = "gzip -k -f '" + dir.file("plane.txt") + "' 2>/dev/null";
  const bool have_gzip = std::system(command.c_str()) == 0;
  if (have_gzip) runs.push_back({"-i", "plane.txt.gz"});
  // A zip archive (made without the zip program, which the build does not
  // need) is read through unzip.
  const std::string zip = "cd '" + dir.get_path() + "' && python3 -m zipfile -c plane.txt.zip plane.txt 2>/dev/null";
  // The && makes the archive only when unzip exists, because the program needs unzip to read it.
  const bool have_unzip = std::system("unzip -v >/dev/null 2>&1") == 0 && std::system(zip.c_str()) == 0;
  if (have_unzip) runs.push_back({"-i", "plane.txt.zip"});
  // Standard input carries no file name, so "-itxt" gives the format; this run happens on every
  // machine.
  runs.push_back({"-stdin", "-itxt"});
  for (const std::vector<std::string>& input : runs) {
    std::vector<std::string> args = input;
    for (const char* a : {"-iparse", "xyzc", "-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "txt.csv", "-v"}) {
      args.push_back(a);
    }
    args.insert(args.end(), same_quantization.begin(), same_quantization.end());
    SCOPED_TRACE(input[0]);
    // Only the standard-input run is fed the text; the archive runs get empty input.
    const ProgramResult r = run(args, input[0] == "-stdin" ? lastest::read_file(dir.file("plane.txt")) : "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(report(r.err).substr(report(r.err).find("collecting")), las_report);
    EXPECT_EQ(lastest::read_file(dir.file("txt.csv")), las_output);
  }
  // The skips come after the loop, so whatever could run has already been compared. GTEST_SKIP
  // returns at once, so with both tools missing only the gzip message appears.
  if (!have_gzip) GTEST_SKIP() << "gzip is not installed: only standard input was compared";
  if (!have_unzip) GTEST_SKIP() << "unzip or python3 is not installed: the zip archive was not compared";
}

TEST_F(TextInput, AdjustZWritesShiftedText) {
  // Every control point 0.5 below the surface: LiDAR minus control is 0.5,
  // so z moves down by 0.5.
  std::string cps = "name,x,y,z\n";
  char line[160];
  // Three of the four positions used by control_points(), each now exactly 0.5 below the plane.
  const double at[][2] = {{5.5, 5.5}, {12.25, 20.75}, {30.5, 10.5}};
  for (const auto& c : at) {
    std::snprintf(line, sizeof(line), "P,%.10g,%.10g,%.10g\n", origin_x + c[0], origin_y + c[1],
                  plane(c[0], c[1]) - 0.5);
    cps += line;
  }
  dir.write("half.csv", cps);
  std::vector<std::string> args = {"-i", "plane.txt", "-iparse", "xyzc", "-cp", "half.csv", "-parse", "sxyz",
                                   "-adjust_z", "-otxt", "-oparse", "xyz", "-quiet"};
  args.insert(args.end(), same_quantization.begin(), same_quantization.end());
  const ProgramResult r = run(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The test expects the adjusted points in plane_1.txt inside the working folder.
  const std::string written = lastest::read_file(dir.file("plane_1.txt"));
  std::string expected;
  for (const Point& p : points) {
    // x and y with the decimals of 0.25 (the shortest exact form), z with
    // those of 0.125.
    std::snprintf(line, sizeof(line), "%.15g %.15g %.15g\n", p.x, p.y, p.z - 0.5);
    expected += line;
  }
  // Comparing with == instead of EXPECT_EQ keeps a failure from printing both 1271-line texts;
  // only the first written line is shown.
  EXPECT_TRUE(written == expected) << "the first line written: " << written.substr(0, written.find('\n'));
}

TEST_F(TextInput, BadTextInputsEndWithAMessage) {
  dir.write("heading.txt", "just a heading\n");
  // The explicit length of 4 keeps the leading NUL byte in the string.
  dir.write("binary.txt", std::string("\x00\x01\x02\xff", 4));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The first two cases give no "-iparse", so the message names the 'xyz' parse string; the third
  // asks for the unknown letter W.
  const Case cases[] = {
      {{"-i", "heading.txt"}, "ERROR: could not parse any lines with 'xyz'\n"},
      {{"-i", "binary.txt"}, "ERROR: could not parse any lines with 'xyz'\n"},
      {{"-i", "plane.txt", "-iparse", "xyzW"}, "ERROR: unknown symbol 'W' in parse string. valid are\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-cp", "cp.csv", "-parse", "sxyz"}) args.push_back(a);
    // The input file name tells the cases apart in a failure.
    SCOPED_TRACE(args[1]);
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    // The message may appear anywhere on standard error, so later lines do not matter.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// A damaged archive gives the report over the points before the damage
// and exit code 1; without its decompressor the run ends with a message.
TEST_F(TextInput, DamagedOrUndecompressableArchives) {
  const std::string command = "gzip -k -f '" + dir.file("plane.txt") + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "gzip is not installed";
  const std::string gz = lastest::read_file(dir.file("plane.txt.gz"));
  // Keeping two thirds of the compressed bytes cuts the stream partway through the points.
  dir.write("cut.txt.gz", gz.substr(0, gz.size() * 2 / 3));
  std::vector<std::string> args = {"-i", "cut.txt.gz", "-iparse", "xyzc", "-cp", "cp.csv", "-parse", "sxyz"};
  ProgramResult r = run(args);
  EXPECT_EQ(r.exit_code, 1);
  // Both the decompression failure and the incomplete read must be reported.
  EXPECT_NE(r.err.find("ERROR: decompressing 'cut.txt.gz' failed after"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ERROR: input 'cut.txt.gz' could not be read completely"), std::string::npos) << r.err;

  // PATH is copied into a string before setenv, which may invalidate the pointer that getenv
  // returned.
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  // The child inherits this PATH through fork; the temporary folder holds no gzip, so the program
  // cannot find one.
  setenv("PATH", dir.get_path().c_str(), 1);
  args[1] = "plane.txt.gz";
  r = run(args);
  // PATH is restored right after the run so nothing later in this process sees the empty folder.
  // An unset PATH comes back as an empty one.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ERROR: cannot run 'gzip' to decompress 'plane.txt.gz'"), std::string::npos) << r.err;
}

}  // namespace
