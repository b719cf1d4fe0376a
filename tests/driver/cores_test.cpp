// "-cores N": compressed inputs decoded on N threads give the same run as
// on one, byte for byte: standard output, standard error (but the timing
// line), the control-point output and the adjusted files, for LAS 1.2 and
// LAS 1.4 point types, merged inputs, and damaged or cut files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "driver/program_runner.h"
#include "driver/real_control_points.h"
#include "io/lasfile_fixture.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "support/lastestfiles.h"
#include "support/realdata.h"

namespace {

constexpr double origin_x = 600000.0;
constexpr double origin_y = 5000000.0;
constexpr int side = 160;            // points per row and column
constexpr int32_t chunk_points = 1500;  // many chunks per tile

// A bumpy surface: the order in which points enter the TIN shows in the
// interpolated elevations wherever points share a location.
double surface(double x, double y) { return 100.0 + 0.3 * x - 0.2 * y + 0.05 * ((static_cast<int>(x * 7 + y * 3)) % 11); }

// A compressed tile of `format` (LAS 1.2 for legacy types, 1.4 for the
// others) at (dx, dy) from the origin, half a metre between points, every
// tenth point doubled with another elevation.
void write_tile(const std::string& path, uint8_t format, double dx, double dy) {
  const uint64_t count = static_cast<uint64_t>(side) * side + (side * side + 9) / 10;
  LASheader h;
  lasfile::make_header(h, format >= 6 ? 4 : 2, format, 0, count);
  h.x_scale_factor = h.y_scale_factor = h.z_scale_factor = 0.01;
  h.x_offset = origin_x;
  h.y_offset = origin_y;
  h.z_offset = 0.0;
  LASpoint p;
  ASSERT_TRUE(p.init(&h, format, h.point_data_record_length, &h));
  LASwriterLAS writer;
  const uint32_t compressor =
      format >= 6 ? Qopack::COMPRESSOR_LAYERED_CHUNKED : Qopack::COMPRESSOR_POINTWISE_CHUNKED;
  ASSERT_TRUE(writer.open(path.c_str(), &h, compressor, 0, chunk_points));
  uint32_t i = 0;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const double px = dx + 0.5 * x;
      const double py = dy + 0.5 * y;
      const int copies = (i % 10 == 0) ? 2 : 1;
      for (int c = 0; c < copies; c++) {
        lasfile::fill_point(p, i);
        p.set_x(origin_x + px);
        p.set_y(origin_y + py);
        p.set_z(surface(px, py) + 0.4 * c);
        p.classification = 2;
        writer.update_inventory(&p);
        ASSERT_TRUE(writer.write_point(&p));
      }
      i++;
    }
  }
  ASSERT_TRUE(writer.update_header(&h, true));
  ASSERT_GT(writer.close(), 0);
}

std::string control_points() {
  std::string text;
  for (int i = 0; i < 40; i++) {
    const double x = 1.3 + 9.7 * (i % 8) + 0.17 * (i / 8);
    const double y = 2.1 + 15.3 * (i / 8) + 0.11 * (i % 8);
    char line[160];
    std::snprintf(line, sizeof(line), "CP%d %.10g %.10g %.10g\n", i, origin_x + x, origin_y + y, surface(x, y) - 0.1);
    text += line;
  }
  return text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Standard error without the timing lines, which say elapsed time.
std::string without_timing(const std::string& err) {
  std::istringstream in(err);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    if (line.rfind("took ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
  std::string cp_out;
  std::vector<std::string> adjusted;
};

TEST(Cores, EveryOutputIsTheSameForEveryNumberOfCores) {
  lastest::TempDir dir;
  dir.write("cp.txt", control_points());
  write_tile(dir.file("t1.qpk"), 1, 0.0, 0.0);
  write_tile(dir.file("t1b.qpk"), 1, 80.0, 0.0);
  write_tile(dir.file("t6.qpk"), 6, 0.0, 0.0);
  write_tile(dir.file("t7.qpk"), 7, 0.0, 0.0);
  if (testing::Test::HasFatalFailure()) return;
  // A damaged chunk in the middle of the points, and files cut short.
  for (const char* name : {"t1", "t6"}) {
    const std::string bytes = read_file(dir.file(std::string(name) + ".qpk"));
    ASSERT_GT(bytes.size(), 20000u);
    std::string damaged = bytes;
    // Bytes here and there from the middle on: the layers that are decoded
    // are hit too, not only those a run skips.
    for (size_t i = bytes.size() / 2; i < bytes.size() * 9 / 10; i += 997) {
      damaged[i] = static_cast<char>(damaged[i] ^ 0x3C);
    }
    write_bytes(dir.file(std::string(name) + "_damaged.qpk"), damaged);
    write_bytes(dir.file(std::string(name) + "_cut.qpk"), bytes.substr(0, bytes.size() * 3 / 5));
  }

  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    bool adjust;
  };
  const Case cases[] = {
      {"format 1", {"t1.qpk"}, false},
      {"format 6", {"t6.qpk"}, false},
      {"format 7, adjusted", {"t7.qpk"}, true},
      {"merged", {"t1.qpk", "t1b.qpk"}, false},
      {"merged, adjusted", {"t1b.qpk", "t1.qpk"}, true},
      {"format 1, damaged chunk", {"t1_damaged.qpk"}, false},
      {"format 6, damaged chunk", {"t6_damaged.qpk"}, false},
      {"format 1, cut short", {"t1_cut.qpk"}, false},
      {"format 6, cut short, adjusted", {"t6_cut.qpk"}, true},
  };
  std::map<std::string, std::string> intact_cp_out;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<Outcome> outcomes;
    for (const char* cores : {"1", "2", "3"}) {
      const std::string out_dir = std::string("out") + cores + "_" + std::to_string(&test - cases);
      ASSERT_EQ(mkdir(dir.file(out_dir).c_str(), 0755), 0);
      std::vector<std::string> args;
      for (const std::string& input : test.inputs) args.insert(args.end(), {"-i", input});
      args.insert(args.end(), {"-cp", "cp.txt", "-parse", "sxyz", "-cores", cores, "-cp_out", out_dir + "/cp_out.txt"});
      if (test.adjust) args.insert(args.end(), {"-adjust_z", "-odir", out_dir, "-oqpk"});
      const ProgramResult r = run_program(args, "", dir.get_path());
      Outcome o{r.exit_code, r.out, without_timing(r.err), read_file(dir.file(out_dir + "/cp_out.txt")), {}};
      for (const std::string& input : test.inputs) o.adjusted.push_back(read_file(dir.file(out_dir + "/" + input)));
      outcomes.push_back(o);
    }
    const Outcome& one = outcomes[0];
    const std::string& first_input = test.inputs[0];
    const size_t mark = first_input.find('_');
    if (mark == std::string::npos) {
      EXPECT_EQ(one.exit_code, 0) << one.err;
      EXPECT_FALSE(one.cp_out.empty());
      if (test.inputs.size() == 1) intact_cp_out[first_input] = one.cp_out;
    } else {
      // The damage shows: a message, or other elevations where the damaged
      // layers were decoded without complaint.
      const std::string& intact = intact_cp_out[first_input.substr(0, mark) + ".qpk"];
      EXPECT_FALSE(intact.empty());
      EXPECT_TRUE(one.err.find("ERROR") != std::string::npos || one.cp_out != intact) << one.err;
    }
    if (test.adjust && one.exit_code == 0) {
      EXPECT_FALSE(one.adjusted[0].empty());
    }
    for (size_t n = 1; n < outcomes.size(); n++) {
      SCOPED_TRACE("-cores " + std::to_string(n + 1));
      EXPECT_EQ(outcomes[n].exit_code, one.exit_code);
      EXPECT_EQ(outcomes[n].out, one.out);
      EXPECT_EQ(outcomes[n].err, one.err);
      EXPECT_TRUE(outcomes[n].cp_out == one.cp_out);
      EXPECT_TRUE(outcomes[n].adjusted == one.adjusted);
    }
  }
}

// A real tile compressed in chunks of `chunk` points with every field
// (layered chunks for the LAS 1.4 point types).
void compress_tile(const std::string& from, const std::string& to, int32_t chunk) {
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(from.c_str())) << from;
  const uint8_t format = reader.header.point_data_format & 0x3F;
  const uint32_t compressor = format >= 6 ? Qopack::COMPRESSOR_LAYERED_CHUNKED : Qopack::COMPRESSOR_POINTWISE_CHUNKED;
  LASwriterLAS writer;
  ASSERT_TRUE(writer.open(to.c_str(), &reader.header, compressor, 0, chunk)) << to;
  while (reader.read_point()) {
    writer.update_inventory(&reader.point);
    ASSERT_TRUE(writer.write_point(&reader.point));
  }
  ASSERT_TRUE(writer.update_header(&reader.header, true));
  ASSERT_GT(writer.close(), 0);
}

// Real tiles compressed here (legacy and LAS 1.4 point types, and the
// merged ground tiles): -cores 2 gives the run of -cores 1, byte for byte.
TEST(Cores, RealTilesCompressedGiveTheSameRunOnEveryCore) {
  SKIP_WITHOUT_REAL_DATA();
  lastest::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> tiles;
  };
  std::vector<std::string> ground;
  for (const char* name : {"77050_627755", "77050_627760", "77055_627755", "77055_627760"}) {
    ground.push_back(std::string("ign_ground_tiles/test_data_") + name + "_LA93_IGN69_ground.las");
  }
  const Case cases[] = {
      {"autzen_trim", {"autzen_trim.las"}},
      {"autzen_trim_7 (point type 7)", {"autzen_trim_7.las"}},
      {"test1_4 (point type 6)", {"test1_4.las"}},
      {"792000_6272000 (point type 8)", {"792000_6272000-50mx100m-left.las"}},
      {"hexbin-crop", {"hexbin-crop.las"}},
      {"ground tiles merged", ground},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string sub = "case" + std::to_string(&test - cases);
    ASSERT_EQ(mkdir(dir.file(sub).c_str(), 0755), 0);
    std::vector<std::string> args;
    std::string cps;
    for (const std::string& tile : test.tiles) {
      const std::string name = sub + "/t" + std::to_string(args.size() / 2) + ".qpk";
      compress_tile(lastest::real_file(tile), dir.file(name), 2000);
      if (testing::Test::HasFatalFailure()) return;
      args.insert(args.end(), {"-i", name});
      cps += lastest::control_points_of(lastest::real_file(tile), 30);
    }
    ASSERT_FALSE(cps.empty());
    dir.write(sub + "/cp.txt", cps);
    std::vector<Outcome> outcomes;
    for (const char* cores : {"1", "2"}) {
      std::vector<std::string> run = args;
      const std::string out = sub + "/out" + cores + ".txt";
      run.insert(run.end(), {"-cp", sub + "/cp.txt", "-cores", cores, "-cp_out", out});
      const ProgramResult r = run_program(run, "", dir.get_path());
      outcomes.push_back({r.exit_code, r.out, without_timing(r.err), read_file(dir.file(out)), {}});
    }
    EXPECT_EQ(outcomes[0].exit_code, 0) << outcomes[0].err;
    // Control points were sampled: the statistics are there.
    EXPECT_NE(outcomes[0].err.find("avgabs/rms/stddev/avg"), std::string::npos) << outcomes[0].err;
    EXPECT_EQ(outcomes[1].exit_code, outcomes[0].exit_code);
    EXPECT_EQ(outcomes[1].out, outcomes[0].out);
    EXPECT_EQ(outcomes[1].err, outcomes[0].err);
    EXPECT_TRUE(outcomes[1].cp_out == outcomes[0].cp_out);
  }
}

}  // namespace
