// Whole runs over inputs that cannot be read completely: a compressed file
// with a corrupt chunk, a file cut inside its points, a file among others.
// The report of what was read is still printed, but the run ends with exit
// code 1 and a last line naming the input and the points read from it. A
// header whose point count no file could hold is read to its last record.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// The points a reader of our own delivers from the file (every field
// decoded) before it stops, and what it says then.
int64_t points_before_the_end(const std::string& path, std::string* messages = nullptr) {
  LASreaderLAS reader;
  testing::internal::CaptureStderr();
  int64_t points = 0;
  if (reader.open(path.c_str())) {
    while (reader.read_point()) points++;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  if (messages != nullptr) *messages = said;
  return points;
}

using lastest::list_dir;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class IncompleteInput : public testing::Test {
 protected:
  void SetUp() override {
    write_tile(dir.file("a.las"), 2, 1, Qopack::COMPRESSOR_NONE);
    write_tile(dir.file("a.qpk"), 2, 1, Qopack::COMPRESSOR_POINTWISE_CHUNKED);
    write_tile(dir.file("a14.las"), 4, 6, Qopack::COMPRESSOR_NONE);
    write_tile(dir.file("a14.qpk"), 4, 6, Qopack::COMPRESSOR_LAYERED_CHUNKED);
    if (HasFatalFailure()) return;
    dir.write("cp.txt", control_points());
    dir.write("far.txt", "0 0 0\n");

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
    // In the second layered chunk the intensity layer (the fifth of the
    // nine of a point of format 6) keeps one of its bytes and the next layer
    // takes the others: the layer sizes still add up, and only a reader that
    // decodes intensities finds the damage.
    std::vector<uint8_t> layered = bytes_of("a14.qpk");
    const qpk::Layout l14 = qpk::layout_of(layered);
    ASSERT_GE(l14.chunks.size(), 3u);
    const size_t sizes = l14.chunks[1] + 30 + 4;
    const uint32_t intensity = lasfile::peek<uint32_t>(layered, sizes + 4 * 4);
    ASSERT_GT(intensity, 8u);
    lasfile::poke<uint32_t>(layered, sizes + 4 * 4, 1);
    lasfile::poke<uint32_t>(layered, sizes + 5 * 4, lasfile::peek<uint32_t>(layered, sizes + 5 * 4) + intensity - 1);
    write_bytes("intensity.qpk", layered);
  }
  std::vector<uint8_t> bytes_of(const std::string& name) const {
    const std::string text = lastest::read_file(dir.file(name));
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    dir.write(name, std::string(bytes.begin(), bytes.end()));
  }
  ProgramResult run(const std::vector<std::string>& args) { return run_program(args, "", dir.get_path()); }

  lastest::TempDir dir;
};

// The runs: a corrupt chunk and a cut file were reported over the
// points before the damage and ended with exit code 0.
TEST_F(IncompleteInput, RunEndsWithExitCodeOneAndNamesTheInput) {
  const int64_t corrupt_read = points_before_the_end(dir.file("corrupt.qpk"));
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
    EXPECT_NE(lastest::read_file(dir.file("cp_out.txt")), "");
    std::remove(dir.file("cp_out.txt").c_str());
    EXPECT_EQ(lastest::read_file(dir.file("cut_adjusted.las")), "");
  }
}

// The file written while its input could not be read completely is not
// left, and the run's last line says why. The damage here is seen only when
// every field is decoded, as in the adjusting pass, so the report before it
// is of every point.
TEST_F(IncompleteInput, AdjustedFileOfAnIncompleteInputIsNotLeft) {
  const ProgramResult intact = run({"-i", "a14.qpk", "-cp", "cp.txt", "-quiet"});
  ASSERT_EQ(intact.exit_code, 0) << intact.err;
  std::string chunk_error;
  const int64_t decoded = points_before_the_end(dir.file("intensity.qpk"), &chunk_error);
  ASSERT_LT(decoded, count);
  // The program names the file as it was given.
  const std::string path = dir.file("intensity.qpk");
  chunk_error.replace(chunk_error.find(path), path.size(), "intensity.qpk");
  const std::string incomplete = "input 'intensity.qpk' could not be read completely: " + std::to_string(decoded) +
                                 " of 1271 points read\n";
  const ProgramResult r = run({"-i", "intensity.qpk", "-cp", "cp.txt", "-quiet", "-adjust_z", "-odix", "_adjusted",
                               "-olas", "-cp_out", "cp_out.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, intact.err + chunk_error + "ERROR: 'intensity_adjusted.las' not written: " + incomplete);
  // Nor is anything left under another name.
  EXPECT_EQ(list_dir(dir.get_path()), (std::vector<std::string>{"a.las", "a.qpk", "a14.las", "a14.qpk", "corrupt.qpk",
                                                             "cp.txt", "cp_out.txt", "cut.las", "far.txt", "huge.las",
                                                             "intensity.qpk"}));

  // Standard output cannot take back what went into it: it is incomplete.
  const ProgramResult piped =
      run({"-i", "intensity.qpk", "-cp", "cp.txt", "-quiet", "-adjust_z", "-stdout", "-cp_out", "cp_out.txt"});
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.err, intact.err + chunk_error + "ERROR: 'stdout' is incomplete: " + incomplete);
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
