// Whole runs over inputs that cannot be read completely: a compressed file
// with a corrupt chunk, a file cut inside its points, a file among others.
// The report of what was read is still printed, but the run ends with exit
// code 1 and a last line naming the input and the points read from it. A
// header whose point count no file could hold is read to its last record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "driver/program_runner.h"
#include "io/lasfile_fixture.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "io/qpk_damage.h"
#include "support/lastestfiles.h"

namespace {

constexpr double origin_x = 500000.0;
constexpr double origin_y = 4000000.0;
constexpr int columns = 40;
constexpr int rows = 30;
constexpr int64_t count = (columns + 1) * (rows + 1);

double plane(double x, double y) { return 120.0 + 0.5 * x - 0.25 * y; }

// The unit grid 0..40 by 0..30 on the plane, row by row; compressed in
// chunks of 200 points.
void write_tile(const std::string& path, uint8_t minor, uint8_t format, uint32_t compressor) {
  LASheader h;
  lasfile::make_header(h, minor, format, 0, count, false);
  h.x_scale_factor = h.y_scale_factor = 0.25;
  h.z_scale_factor = 0.125;
  h.x_offset = origin_x;
  h.y_offset = origin_y;
  h.z_offset = 0.0;
  LASpoint p;
  ASSERT_TRUE(p.init(&h, format, h.point_data_record_length, &h));
  LASwriterLAS writer;
  ASSERT_TRUE(writer.open(path.c_str(), &h, compressor, 0, 200));
  uint32_t i = 0;
  for (int y = 0; y <= rows; y++) {
    for (int x = 0; x <= columns; x++) {
      lasfile::fill_point(p, i++);
      p.set_x(origin_x + x);
      p.set_y(origin_y + y);
      p.set_z(plane(x, y));
      writer.update_inventory(&p);
      ASSERT_TRUE(writer.write_point(&p));
    }
  }
  ASSERT_TRUE(writer.update_header(&h, true));
  ASSERT_GT(writer.close(), 0);
}

// Control points in the first rows, in the middle and at the end of the
// tile, each 0.25 below the plane.
std::string control_points() {
  std::string text;
  const double at[][2] = {{10.5, 2.5}, {20.5, 15.5}, {30.5, 27.5}};
  for (const auto& p : at) {
    char line[160];
    std::snprintf(line, sizeof(line), "%.10g %.10g %.10g\n", origin_x + p[0], origin_y + p[1], plane(p[0], p[1]) - 0.25);
    text += line;
  }
  return text;
}

// The points a reader of our own delivers from the file before it stops.
int64_t points_before_the_end(const std::string& path) {
  LASreaderLAS reader;
  testing::internal::CaptureStderr();
  int64_t points = 0;
  if (reader.open(path.c_str())) {
    while (reader.read_point()) points++;
  }
  testing::internal::GetCapturedStderr();
  return points;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class IncompleteInput : public testing::Test {
 protected:
  void SetUp() override {
    write_tile(dir_.file("a.las"), 2, 1, Qopack::COMPRESSOR_NONE);
    write_tile(dir_.file("a.qpk"), 2, 1, Qopack::COMPRESSOR_POINTWISE_CHUNKED);
    write_tile(dir_.file("a14.las"), 4, 6, Qopack::COMPRESSOR_NONE);
    if (HasFatalFailure()) return;
    dir_.write("cp.txt", control_points());
    dir_.write("far.txt", "0 0 0\n");

    // Bytes scrambled inside the second chunk.
    std::vector<uint8_t> qpk = bytes_of("a.qpk");
    const qpk::Layout l = qpk::layout_of(qpk);
    ASSERT_GE(l.chunks.size(), 3u);
    for (const qpk::Patch& p : qpk::scramble(qpk, l.chunks[1] + 40, l.chunks[2] - 10)) qpk[p.offset] = p.bytes[0];
    write_bytes("corrupt.qpk", qpk);
    // Cut inside the 700th point record.
    std::vector<uint8_t> las = bytes_of("a.las");
    las.resize(lasfile::peek<uint32_t>(las, 96) + 699 * 28 + 11);
    write_bytes("cut.las", las);
    // The 64-bit count of LAS 1.4 point format 6 (the legacy count is 0).
    std::vector<uint8_t> huge = bytes_of("a14.las");
    ASSERT_EQ(lasfile::peek<uint32_t>(huge, 107), 0u);
    lasfile::poke<uint64_t>(huge, 247, uint64_t(1) << 63);
    write_bytes("huge.las", huge);
  }
  std::vector<uint8_t> bytes_of(const std::string& name) const {
    const std::string text = lastest::read_file(dir_.file(name));
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    dir_.write(name, std::string(bytes.begin(), bytes.end()));
  }
  ProgramResult run(const std::vector<std::string>& args) { return run_program(args, "", dir_.path()); }

  lastest::TempDir dir_;
};

// The runs: a corrupt chunk and a cut file were reported over the
// points before the damage and ended with exit code 0.
TEST_F(IncompleteInput, RunEndsWithExitCodeOneAndNamesTheInput) {
  const int64_t corrupt_read = points_before_the_end(dir_.file("corrupt.qpk"));
  ASSERT_GT(corrupt_read, 200);
  ASSERT_LT(corrupt_read, 400);
  const std::string corrupt = "ERROR: input 'corrupt.qpk' could not be read completely: " +
                              std::to_string(corrupt_read) + " of 1271 points read\n";
  const std::string cut = "WARNING: end-of-file after 699 of 1271 points for 'cut.las'\n";
  const std::string cut_end = "ERROR: input 'cut.las' could not be read completely: 699 of 1271 points read\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err_tail;
  };
  const std::string one_short = "WARNING: there were 1 control points without sufficient LIDAR coverage.\n"
                                "sampled TIN at 2 of 3 control points.\n";
  const Case cases[] = {
      {"intact", {"-i", "a.las"}, 0, "sampled TIN at 3 of 3 control points.\n"},
      {"corrupt chunk", {"-i", "corrupt.qpk"}, 1,
       "WARNING: there were 3 control points without sufficient LIDAR coverage.\n"
       "sampled TIN at 0 of 3 control points.\n" + corrupt},
      {"cut inside the points", {"-i", "cut.las"}, 1, cut + one_short + cut_end},
      // The files after a damaged one are still read.
      {"cut file among others", {"-i", "cut.las", "a.qpk"}, 1, cut + "sampled TIN at 3 of 3 control points.\n" + cut_end},
      {"both damaged", {"-i", "corrupt.qpk", "cut.las"}, 1, cut + one_short + corrupt + cut_end},
      // Nothing measured, nothing adjusted: the average would be of part of
      // the points.
      {"adjusting z", {"-i", "cut.las", "-adjust_z", "-odix", "_adjusted"}, 1,
       cut + one_short + "ERROR: no input adjusted in z: not every input could be read completely\n" + cut_end},
      {"no coverage", {"-i", "cut.las", "-cp", "far.txt"}, 1,
       cut + "WARNING: none of 1271 points cover any control point. all filtered or too far.\n" + cut_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-cp", "cp.txt", "-quiet", "-cp_out", "cp_out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(ends_with(r.err, c.err_tail)) << r.err;
    // The control-point output of what was read is written.
    EXPECT_NE(lastest::read_file(dir_.file("cp_out.txt")), "");
    std::remove(dir_.file("cp_out.txt").c_str());
    EXPECT_EQ(lastest::read_file(dir_.file("cut_adjusted.las")), "");
  }
}

// 2^63 points announced read none of the points there and ended with exit
// code 0: now every record is read, after a warning, and the run is that
// of the intact file.
TEST_F(IncompleteInput, CountNoFileCouldHoldReadsEveryRecord) {
  const ProgramResult intact = run({"-i", "a14.las", "-cp", "cp.txt", "-quiet"});
  ASSERT_EQ(intact.exit_code, 0) << intact.err;
  const ProgramResult r = run({"-i", "huge.las", "-cp", "cp.txt", "-quiet"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            "WARNING: header of 'huge.las' announces 9223372036854775808 points, more than any file can hold. "
            "reading the 1271 points it holds\n" + intact.err);
  EXPECT_EQ(r.out, intact.out);
}

}  // namespace
