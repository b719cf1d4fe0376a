// Whole runs with layer files: "-adjust_z -olay" records the shift beside
// the point file without touching it, "-ilay" reads through it (in the
// measuring pass and in the adjustment pass), "-ilay -olay" appends, the
// layer count chooses how many layers apply, and a damaged layer file is
// skipped with a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/plane_fixture.h"
#include "driver/program_runner.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "layers/lasapply.h"
#include "layers/laslayer_options.h"
#include "layers/laslayer_raw.h"
#include "layers/lasmodify.h"
#include "support/lastestfiles.h"

namespace {

using planetest::origin_x;
using planetest::origin_y;
using planetest::plane;

constexpr double z_scale = 0.125;

// FNV-1a of the whole file: a point file must keep every byte.
uint64_t checksum(const std::string& path) {
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : lastest::read_file(path)) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

std::string cp_line(const char* name, double x, double y, double z) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s,%.10g,%.10g,%.10g\n", name, origin_x + x, origin_y + y, z);
  return text;
}

// The average of "avgabs/rms/stddev/avg of elevation errors are a/b/c/d";
// NaN when the line is missing.
double average(const std::string& err) {
  const std::string key = "avgabs/rms/stddev/avg of elevation errors are ";
  const size_t at = err.find(key);
  double v[4];
  if (at == std::string::npos ||
      std::sscanf(err.c_str() + at + key.size(), "%lf/%lf/%lf/%lf", &v[0], &v[1], &v[2], &v[3]) != 4) {
    return std::nan("");
  }
  return v[3];
}

// The value of a "-translate_z <shift>" text; NaN for another text.
double shift_of(const std::string& text) {
  const std::string key = "-translate_z ";
  if (text.compare(0, key.size(), key) != 0) return std::nan("");
  return std::strtod(text.c_str() + key.size(), nullptr);
}

std::string sampled_line(const std::string& err) {
  const size_t at = err.find("sampled TIN at ");
  return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

class LayersEndToEnd : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    points = std::string("plane") + GetParam();
    lay = dir.file("plane.lay");
    ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), planetest::plane_points(), planetest::exact_quantization()));
    // Control points 0.3, 0.2 and 0.4 below the surface: an average error
    // of 0.3, which no z step of 0.125 meets.
    dir.write("cp.csv", cp_line("A", 5.5, 5.5, plane(5.5, 5.5) - 0.3) + cp_line("B", 20.25, 12.75, plane(20.25, 12.75) - 0.2) +
                            cp_line("C", 30.5, 20.5, plane(30.5, 20.5) - 0.4));
    if (points != "plane.las") {
      // The compressed copy, written by the program with a shift of 0.
      dir.write("cp0.csv", cp_line("A", 5.5, 5.5, plane(5.5, 5.5)));
      const ProgramResult r = run_program({"-i", "plane.las", "-cp", "cp0.csv", "-parse", "sxyz", "-adjust_z", "-o",
                                           points, "-quiet"},
                                          "", dir.get_path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
  }

  ProgramResult run(std::vector<std::string> args) {
    std::vector<std::string> all = {"-i", points, "-cp", "cp.csv", "-parse", "sxyz"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(all, "", dir.get_path());
  }

  lastest::TempDir dir;
  std::string points;
  std::string lay;
};

TEST_P(LayersEndToEnd, ShiftRecordedThenApplied) {
  const ProgramResult plain = run({});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const double before = average(plain.err);
  ASSERT_NEAR(before, 0.3, z_scale);
  const uint64_t sum = checksum(dir.file(points));

  const ProgramResult olay = run({"-adjust_z", "-olay"});
  ASSERT_EQ(olay.exit_code, 0) << olay.err;
  EXPECT_NE(olay.err.find("WARNING: written 0 points but expected 1271 points\n"), std::string::npos) << olay.err;
  EXPECT_EQ(checksum(dir.file(points)), sum);
  const std::string layer_file = lastest::read_file(lay);
  ASSERT_GT(layer_file.size(), 276u);
  EXPECT_EQ(layer_file[16], 1);

  const ProgramResult ilay = run({"-ilay"});
  ASSERT_EQ(ilay.exit_code, 0) << ilay.err;
  EXPECT_LE(std::fabs(average(ilay.err)), z_scale) << ilay.err;
  EXPECT_EQ(sampled_line(ilay.err), sampled_line(plain.err));
  EXPECT_EQ(checksum(dir.file(points)), sum);

  // The layer: the translation with the command line as description, the
  // z bounds shifted, the system identifier and software of this program.
  {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(dir.file(points).c_str()));
    const double max_z = reader.header.max_z;
    LASapply apply;
    ASSERT_TRUE(apply.open(dir.file(points).c_str(), &reader, 0));
    ASSERT_TRUE(apply.load());
    const auto* layer = dynamic_cast<const LASlayerTransform*>(apply.get_layer(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_NEAR(shift_of(layer->get_text()), -before, 1e-6);
    EXPECT_EQ(layer->get_modification_mask(), 0x400030u | 0x702000u);
    EXPECT_NE(layer->get_description().find("-adjust_z -olay"), std::string::npos);
    EXPECT_NEAR(apply.header.max_z, max_z - before, z_scale / 2 + 1e-9);
    EXPECT_EQ(std::string(apply.header.generating_software), "tiecheck64 (221128) z adjusted");
  }

  // A second round appends the residual shift after the first layer.
  const ProgramResult again = run({"-ilay", "-adjust_z", "-olay", "-quiet"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(lastest::read_file(lay)[16], 2);
  {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(dir.file(points).c_str()));
    LASapply apply;
    ASSERT_TRUE(apply.open(dir.file(points).c_str(), &reader, 0));
    ASSERT_TRUE(apply.load());
    ASSERT_EQ(apply.get_num_layers_loaded(), 2u);
    EXPECT_NEAR(shift_of(dynamic_cast<const LASlayerTransform*>(apply.get_layer(0))->get_text()), -before, 1e-6);
    EXPECT_NEAR(shift_of(dynamic_cast<const LASlayerTransform*>(apply.get_layer(1))->get_text()),
                -average(ilay.err), 1e-6);
  }
  // "-ilay -1" applies all but the last: the first layer alone; 0 none.
  EXPECT_EQ(average(run({"-ilay", "-1"}).err), average(ilay.err));
  EXPECT_EQ(average(run({"-ilay", "0"}).err), before);
  EXPECT_EQ(checksum(dir.file(points)), sum);
}

// The adjusted point file of a run that reads through the layer: the
// layer's shift and the new one.
TEST_P(LayersEndToEnd, AdjustedFileReadThroughTheLayer) {
  ASSERT_EQ(run({"-adjust_z", "-olay", "-quiet"}).exit_code, 0);
  const ProgramResult adjusted = run({"-ilay", "-adjust_z", "-o", "adjusted.las", "-quiet"});
  ASSERT_EQ(adjusted.exit_code, 0) << adjusted.err;
  const ProgramResult check = run_program({"-i", "adjusted.las", "-cp", "cp.csv", "-parse", "sxyz"}, "", dir.get_path());
  ASSERT_EQ(check.exit_code, 0) << check.err;
  EXPECT_LE(std::fabs(average(check.err)), z_scale) << check.err;
}

// A transform on the command line becomes a layer in front of the shift, so
// that reading through the layers alone sees what the run measured.
TEST_P(LayersEndToEnd, CommandLineTransformBecomesALayer) {
  const ProgramResult r = run({"-translate_z", "1", "-adjust_z", "-olay", "-quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(dir.file(points).c_str()));
  LASapply apply;
  ASSERT_TRUE(apply.open(dir.file(points).c_str(), &reader, 0));
  ASSERT_TRUE(apply.load());
  ASSERT_EQ(apply.get_num_layers_loaded(), 2u);
  const auto* first = dynamic_cast<const LASlayerTransform*>(apply.get_layer(0));
  const auto* second = dynamic_cast<const LASlayerTransform*>(apply.get_layer(1));
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(shift_of(first->get_text()), 1.0);
  EXPECT_EQ(first->get_modification_mask(), 0x702000u);
  EXPECT_NEAR(shift_of(second->get_text()), -1.3, z_scale);
  const ProgramResult ilay = run({"-ilay"});
  ASSERT_EQ(ilay.exit_code, 0) << ilay.err;
  EXPECT_LE(std::fabs(average(ilay.err)), z_scale) << ilay.err;
}

TEST_P(LayersEndToEnd, DamagedLayerFileIsSkipped) {
  const double before = average(run({}).err);
  dir.write("plane.lay", "junk that is no layer file");
  const ProgramResult r = run({"-ilay", "-quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "ERROR: wrong file signature 'junk'\nERROR: reading and checking LAY header\n"
            "WARNING: could not open LAY file ... skipping\n" +
                sampled_line(run({}).err) + "\n");
  EXPECT_EQ(average(run({"-ilay"}).err), before);
  // A damaged file is not appended to, nor replaced: the run ends.
  const ProgramResult append = run({"-ilay", "-adjust_z", "-olay", "-quiet"});
  EXPECT_EQ(append.exit_code, 1);
  EXPECT_NE(append.err.find("ERROR: checking LAY header(s)\nERROR: opening lasmodify file for '" + points + "'\n"),
            std::string::npos)
      << append.err;
  EXPECT_EQ(lastest::read_file(lay), "junk that is no layer file");
}

// A layer that skips the points of a class needs the classes of every
// point, also where the measuring pass decodes only x, y and z of a
// compressed LAS 1.4 file: the layer sets the z of the class-1 points, 5
// above the surface, back onto it and leaves the ground alone.
TEST(LayersEndToEndSelective, IgnoredClassesAreDecoded) {
  lastest::TempDir dir;
  const std::string path = dir.file("canopy.qpk");
  LASheader header;
  header.version_minor = 4;
  header.header_size = 375;
  header.offset_to_point_data = 375;
  header.point_data_format = 6;
  header.point_data_record_length = 30;
  header.x_scale_factor = header.y_scale_factor = 0.25;
  header.z_scale_factor = z_scale;
  header.x_offset = origin_x;
  header.y_offset = origin_y;
  {
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 6, 30));
    LASwriterLAS writer;
    ASSERT_TRUE(writer.open(path.c_str(), &header, 3));
    for (const lastest::Point& p : planetest::plane_points()) {
      for (int lifted = 0; lifted < 2; lifted++) {
        point.set_x(p.x + 0.5 * lifted);
        point.set_y(p.y);
        point.set_z(p.z + 5.0 * lifted);
        point.set_classification(lifted ? 1 : 2);
        point.extended_return_number = 1;
        point.extended_number_of_returns = 1;
        writer.update_inventory(&point);
        ASSERT_TRUE(writer.write_point(&point));
      }
    }
    ASSERT_TRUE(writer.update_header(&header, true));
    ASSERT_GT(writer.close(), 0);
  }
  {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    LASmodify modify(&reader.header);
    auto layer = std::make_unique<LASlayerReplaceZRaw>(32);
    const uint32_t ground[8] = {1u << 2};
    layer->set_ignore(0x1, ground);
    ASSERT_TRUE(modify.add_layer(std::move(layer)));
    ASSERT_TRUE(modify.open(path.c_str(), &reader, false, 0, 0));
    while (reader.read_point()) {
      LASpoint& p = reader.point;
      p.set_z(plane(p.get_x() - origin_x, p.get_y() - origin_y));
      ASSERT_TRUE(modify.write_point(&p));
    }
    ASSERT_GT(modify.close(), 0);
  }
  dir.write("cp.csv", cp_line("A", 5.75, 5.5, plane(5.75, 5.5) - 0.25) +
                          cp_line("B", 20.25, 12.5, plane(20.25, 12.5) - 0.25));
  const ProgramResult r =
      run_program({"-i", "canopy.qpk", "-cp", "cp.csv", "-parse", "sxyz", "-ilay"}, "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(average(r.err), 0.25) << r.err;
}

// Writes a layer file holding one transform layer beside the point file.
void write_transform_layer(const std::string& path, const char* transform) {
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  LASmodify modify(&reader.header);
  ASSERT_TRUE(modify.transform_points(transform, 0, ""));
  ASSERT_TRUE(modify.open(path.c_str(), &reader, false, 0, 0));
  testing::internal::CaptureStderr();
  EXPECT_GT(modify.close(), 0);
  testing::internal::GetCapturedStderr();
}

// Merged inputs: every file is read through its own layer file (the one
// of the west half lifts it by 1, the east half's lowers it by 1), not all
// of them through the first file's.
TEST(LayersEndToEndMerged, EachFileThroughItsOwnLayers) {
  lastest::TempDir dir;
  std::vector<lastest::Point> west, east;
  for (const lastest::Point& p : planetest::plane_points()) (p.x - origin_x <= 20 ? west : east).push_back(p);
  ASSERT_TRUE(lastest::write_las(dir.file("west.las"), west, planetest::exact_quantization()));
  ASSERT_TRUE(lastest::write_las(dir.file("east.las"), east, planetest::exact_quantization()));
  for (const char* name : {"west.las", "east.las"}) {
    write_transform_layer(dir.file(name), name[0] == 'w' ? "-translate_z 1" : "-translate_z -1");
  }
  dir.write("cp.csv", cp_line("W", 5.5, 5.5, plane(5.5, 5.5)) + cp_line("E", 30.5, 20.5, plane(30.5, 20.5)));
  const ProgramResult r =
      run_program({"-i", "west.las", "east.las", "-cp", "cp.csv", "-parse", "sxyz", "-ilay"}, "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("avgabs/rms/stddev/avg of elevation errors are 1/1/1.41421/0 meter."), std::string::npos)
      << r.err;
}

// A file whose own box lies far from every control point is still read
// when its layers may move its points: here the west half is stored 1000 m
// east and its layer moves it back onto control point W.
TEST(LayersEndToEndMerged, FarFileMovedByItsLayersIsRead) {
  lastest::TempDir dir;
  std::vector<lastest::Point> west, east;
  for (lastest::Point p : planetest::plane_points()) {
    if (p.x - origin_x <= 20) {
      p.x += 1000;
      west.push_back(p);
    } else {
      east.push_back(p);
    }
  }
  ASSERT_TRUE(lastest::write_las(dir.file("far.las"), west, planetest::exact_quantization()));
  ASSERT_TRUE(lastest::write_las(dir.file("east.las"), east, planetest::exact_quantization()));
  write_transform_layer(dir.file("far.las"), "-translate_x -1000");
  dir.write("cp.csv", cp_line("W", 5.5, 5.5, plane(5.5, 5.5)) + cp_line("E", 30.5, 20.5, plane(30.5, 20.5)));
  const ProgramResult r =
      run_program({"-i", "east.las", "far.las", "-cp", "cp.csv", "-parse", "sxyz", "-ilay"}, "", dir.get_path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("sampled TIN at 2 of 2 control points."), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(PointFiles, LayersEndToEnd, testing::Values(".las", ".qpk"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param + 1);
                         });

}  // namespace
