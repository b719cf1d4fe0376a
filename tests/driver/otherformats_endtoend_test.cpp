// Whole runs over the other input formats: the report over each format
// (BIN, ASC, BIL, DTM, PLY, shapefile) equals the report over the same
// points in LAS, and "-adjust_z" with "-obin", "-oqi" and "-owrl" writes
// files that read back to the shifted points.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/plane_fixture.h"
#include "driver/program_runner.h"
#include "io/lasreader_bin.h"
#include "io/lasreader_qfit.h"
#include "io/laswriter_bin.h"
#include "io/otherformats_files.h"
#include "support/lastestfiles.h"

namespace {

using lastest::Point;
using planetest::control_points;
using planetest::origin_x;
using planetest::origin_y;
using planetest::plane;

// The plane's grid in raster order: rows from north to south.
std::vector<Point> raster_order_points() {
  // Rows run from y = 30 down to 0, each with x = 0 to 40, giving 31 rows of 41 points; this is
  // the order in which the ASC, BIL and GDAL-written ASC inputs deliver their cells.
  std::vector<Point> points;
  for (int y = 30; y >= 0; y--) {
    for (int x = 0; x <= 40; x++) points.push_back({origin_x + x, origin_y + y, plane(x, y)});
  }
  return points;
}

// The same grid column by column from south to north (DTM order).
std::vector<Point> column_order_points() {
  // The outer loop is over x, so each of the 41 columns lists its 31 heights from south to north;
  // the DTM file is filled in this order.
  std::vector<Point> points;
  for (int x = 0; x <= 40; x++) {
    for (int y = 0; y <= 30; y++) points.push_back({origin_x + x, origin_y + y, plane(x, y)});
  }
  return points;
}

// The report from its first line on.
std::string report_from_collecting(const std::string& err) {
  // Both reports are cut at "collecting" so they are compared only from that line on; a report
  // without that word is compared whole.
  const std::string kept = planetest::report(err);
  const size_t from = kept.find("collecting");
  return from == std::string::npos ? kept : kept.substr(from);
}

std::string asc_of_plane() {
  // With cellsize 1 and lower-left corners ending in .5, each ASC cell centre lands on a whole
  // coordinate, half a cell in from the corner.
  std::string text = "ncols 41\nnrows 31\nxllcorner 499999.5\nyllcorner 3999999.5\ncellsize 1\nNODATA_value -9999\n";
  char value[32];
  for (const Point& p : raster_order_points()) {
    // A newline follows the value at column 40 and a space follows every other value, so each of
    // the 31 grid rows becomes one text line of 41 heights with four decimals.
    std::snprintf(value, sizeof(value), "%.4f%c", p.z, p.x == origin_x + 40 ? '\n' : ' ');
    text += value;
  }
  return text;
}

bool write_bin(const std::string& path, const std::vector<Point>& points) {
  // The BIN file gets the x, y and z scale factors and the x and y offsets of the exact
  // quantization used for the reference LAS file; the z offset stays at the header's default.
  LASheader header;
  const lastest::Quantization q = planetest::exact_quantization();
  header.x_scale_factor = q.scale[0];
  header.y_scale_factor = q.scale[1];
  header.z_scale_factor = q.scale[2];
  header.x_offset = q.offset[0];
  header.y_offset = q.offset[1];
  LASpoint point;
  LASwriterBIN writer;
  // Any failure while setting up the point, opening the writer, writing a point or closing makes
  // the function return false; a close that returns zero or less also counts as failure.
  if (!point.init(&header, 0, 20) || !writer.open(path.c_str(), &header, "ts16")) return false;
  for (const Point& p : points) {
    point.set_x(p.x);
    point.set_y(p.y);
    point.set_z(p.z);
    point.classification = p.classification;
    if (!writer.write_point(&point)) return false;
  }
  return writer.close() > 0;
}

class OtherFormatInput : public testing::Test {
 protected:
  // Every test in this fixture starts with cp.csv holding the plane's control points in its
  // temporary directory.
  void SetUp() override { dir.write("cp.csv", control_points()); }
  ProgramResult run(const std::vector<std::string>& args) { return run_program(args, "", dir.get_path()); }
  // The report and control-point output over `input`, and over the same
  // points in LAS, in the same order.
  void expect_same_report(const std::vector<std::string>& input, const std::vector<Point>& points) {
    // The reference is the same points, in the same order, written as LAS with the exact
    // quantization; its report is what the other format must reproduce.
    ASSERT_TRUE(lastest::write_las(dir.file("same.las"), points, planetest::exact_quantization()));
    const std::vector<std::string> common = {"-cp", "cp.csv", "-parse", "sxyz", "-cp_out", "out.csv", "-v"};
    std::vector<std::string> las_args = {"-i", "same.las"};
    las_args.insert(las_args.end(), common.begin(), common.end());
    const ProgramResult las = run(las_args);
    ASSERT_EQ(las.exit_code, 0) << las.err;
    const std::string las_output = lastest::read_file(dir.file("out.csv"));
    // This check ensures the reference run really produced the elevation error summary, so the
    // later equality compares two real reports.
    ASSERT_NE(planetest::report(las.err).find("avgabs/rms/stddev/avg of elevation errors are"), std::string::npos);
    std::vector<std::string> args = input;
    args.insert(args.end(), common.begin(), common.end());
    // Only the other-format run is given these options, which set scale factors of 0.25, 0.25 and
    // 0.125 and offsets of 500000, 4000000 and 0.
    for (const char* a : {"-rescale", "0.25", "0.25", "0.125", "-reoffset", "500000", "4000000", "0"}) {
      args.push_back(a);
    }
    const ProgramResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(report_from_collecting(r.err), report_from_collecting(las.err));
    // The second run overwrites out.csv, so the reference output was read into las_output before
    // that run.
    EXPECT_EQ(lastest::read_file(dir.file("out.csv")), las_output);
  }
  lastest::TempDir dir;
};

TEST_F(OtherFormatInput, BinAscDtmAndPlyReportsEqualTheReportOverLAS) {
  {
    SCOPED_TRACE("BIN");
    ASSERT_TRUE(write_bin(dir.file("plane.bin"), planetest::plane_points()));
    expect_same_report({"-i", "plane.bin"}, planetest::plane_points());
  }
  {
    SCOPED_TRACE("BIN, two files merged");
    const std::vector<Point> all = planetest::plane_points();
    // The split point is size / 2, rounded down, so an odd count leaves the extra point in b; read
    // together, a.bin and then b.bin must give the same report as all the points in one file.
    const std::vector<Point> a(all.begin(), all.begin() + all.size() / 2);
    const std::vector<Point> b(all.begin() + all.size() / 2, all.end());
    ASSERT_TRUE(write_bin(dir.file("a.bin"), a));
    ASSERT_TRUE(write_bin(dir.file("b.bin"), b));
    expect_same_report({"-i", "a.bin", "b.bin"}, all);
  }
  {
    SCOPED_TRACE("ASC");
    dir.write("plane.asc", asc_of_plane());
    expect_same_report({"-i", "plane.asc"}, raster_order_points());
  }
  {
    SCOPED_TRACE("DTM");
    std::vector<double> values;
    for (const Point& p : column_order_points()) values.push_back(p.z);
    // The DTM corner is half a cell below and to the left of the first point, and the 41 by 31
    // heights are passed in column order, matching the reference points built with
    // column_order_points.
    dir.write("plane.dtm", otherformats::dtm_file(41, 31, origin_x - 0.5, origin_y - 0.5, 1.0, 2, values));
    expect_same_report({"-i", "plane.dtm"}, column_order_points());
  }
  {
    SCOPED_TRACE("PLY");
    // The ASCII PLY header declares one vertex per plane point, each with double x, y and z; lines
    // are written with three decimals for x and y and four for z.
    std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(planetest::plane_points().size()) +
                      "\nproperty double x\nproperty double y\nproperty double z\nend_header\n";
    char line[128];
    for (const Point& p : planetest::plane_points()) {
      std::snprintf(line, sizeof(line), "%.3f %.3f %.4f\n", p.x, p.y, p.z);
      ply += line;
    }
    dir.write("plane.ply", ply);
    expect_same_report({"-i", "plane.ply"}, planetest::plane_points());
  }
}

TEST_F(OtherFormatInput, GdalAndOgrWrittenInputsReportAsLAS) {
  // This test needs the GDAL command-line tools, so it is skipped rather than failed when they
  // cannot be found.
  if (!otherformats::have_tool("gdal_translate") || !otherformats::have_tool("ogr2ogr")) {
    GTEST_SKIP() << "gdal_translate or ogr2ogr (gdal-bin) is not installed";
  }
  dir.write("plane.asc", asc_of_plane());
  std::string csv = "x,y,z\n";
  char line[128];
  for (const Point& p : planetest::plane_points()) {
    std::snprintf(line, sizeof(line), "%.3f,%.3f,%.4f\n", p.x, p.y, p.z);
    csv += line;
  }
  dir.write("plane.csv", csv);
  const std::string cd = "cd '" + dir.get_path() + "' && ";
  // The ASC grid is first converted to a Float32 GeoTIFF, and from that to an EHdr BIL file and to
  // a GDAL-written ASC file; both keep raster order, while the shapefile keeps the order of the
  // CSV rows.
  ASSERT_EQ(std::system((cd + "gdal_translate -q -ot Float32 plane.asc plane.tif").c_str()), 0);
  ASSERT_EQ(std::system((cd + "gdal_translate -q -of EHdr plane.tif plane.bil").c_str()), 0);
  ASSERT_EQ(std::system((cd + "gdal_translate -q -of AAIGrid plane.tif gdal.asc").c_str()), 0);
  ASSERT_EQ(std::system((cd + "ogr2ogr -q -f 'ESRI Shapefile' plane.shp plane.csv -oo X_POSSIBLE_NAMES=x "
                              "-oo Y_POSSIBLE_NAMES=y -oo Z_POSSIBLE_NAMES=z -dim XYZ")
                             .c_str()),
            0);
  {
    SCOPED_TRACE("BIL");
    expect_same_report({"-i", "plane.bil"}, raster_order_points());
  }
  {
    SCOPED_TRACE("ASC by GDAL");
    expect_same_report({"-i", "gdal.asc"}, raster_order_points());
  }
  {
    SCOPED_TRACE("SHP");
    expect_same_report({"-i", "plane.shp"}, planetest::plane_points());
  }
}

// Every control point 0.5 below the surface: z moves down by 0.5.
std::string half_below(double step, double x0, double y0) {
  std::string cps = "name,x,y,z\n";
  char line[160];
  // The positions are fractions of grid steps, scaled by step and added to x0 and y0; each z is
  // the plane's height at that position minus 0.5.
  const double at[][2] = {{5.5, 5.5}, {12.25, 20.75}, {30.5, 10.5}};
  for (const auto& c : at) {
    std::snprintf(line, sizeof(line), "P,%.10f,%.10f,%.10g\n", x0 + c[0] * step, y0 + c[1] * step,
                  plane(c[0], c[1]) - 0.5);
    cps += line;
  }
  return cps;
}

TEST_F(OtherFormatInput, AdjustZWritesBinAndVrmlThatReadBack) {
  const std::vector<Point> points = planetest::plane_points();
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), points, planetest::exact_quantization()));
  dir.write("half.csv", half_below(1.0, origin_x, origin_y));
  const ProgramResult bin = run({"-i", "plane.las", "-cp", "half.csv", "-parse", "sxyz", "-adjust_z", "-obin"});
  ASSERT_EQ(bin.exit_code, 0) << bin.err;
  LASreaderBIN reader;
  // The run writes its adjusted output next to the input, named with the suffix "_1" and the
  // format's own extension.
  ASSERT_TRUE(reader.open(dir.file("plane_1.bin").c_str()));
  ASSERT_EQ(reader.npoints, static_cast<int64_t>(points.size()));
  for (const Point& p : points) {
    ASSERT_TRUE(reader.read_point());
    // x and the shifted z are compared for exact equality, so the adjusted heights must come back
    // from BIN exactly at p.z - 0.5.
    EXPECT_EQ(reader.point.get_x(), p.x);
    EXPECT_EQ(reader.point.get_z(), p.z - 0.5);
  }

  const ProgramResult wrl = run({"-i", "plane.las", "-cp", "half.csv", "-parse", "sxyz", "-adjust_z", "-owrl"});
  ASSERT_EQ(wrl.exit_code, 0) << wrl.err;
  // Outputs of formats after QFIT are named with the extension "txt".
  const std::string text = lastest::read_file(dir.file("plane_1.txt"));
  // rfind with a starting position of 0 can only match at offset 0, so this checks that the text
  // starts with the VRML header.
  ASSERT_EQ(text.rfind("#VRML V2.0 utf8\n", 0), 0u) << text.substr(0, 100);
  // Each opening brace or bracket adds one and each closing one subtracts one; the depth must
  // never go below zero and must end at zero.
  int depth = 0;
  for (char c : text) {
    depth += (c == '{' || c == '[') ? 1 : (c == '}' || c == ']') ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  // The + 8 skips the "point [\n" that was found; every newline before the next "]" ends one
  // coordinate line, so the count must equal the number of points.
  const size_t begin = text.find("point [\n") + 8;
  const size_t end = text.find("]", begin);
  size_t lines = 0;
  for (size_t i = begin; i < end; i++) lines += text[i] == '\n' ? 1 : 0;
  EXPECT_EQ(lines, points.size());
  // Scale 0.25 has no decimal count of its own: shortest exact decimals.
  EXPECT_NE(text.find("\n500001 4000000 120\n500002 4000000 120.5\n"), std::string::npos) << text.substr(0, 400);
}

TEST_F(OtherFormatInput, AdjustZWritesQfitForGeographicPointsOnly) {
  // The plane on a grid of 1e-4 degrees near (10 E, 50 N).
  const double step = 1e-4;
  std::vector<Point> points;
  for (int y = 0; y <= 30; y++) {
    for (int x = 0; x <= 40; x++) points.push_back({10.0 + x * step, 50.0 + y * step, plane(x, y)});
  }
  lastest::Quantization q;
  // Here 1e-7 degrees is far finer than the 1e-4 grid step, and the tolerances below allow for
  // that quantization in x and y and for millimetre rounding in z.
  q.scale[0] = q.scale[1] = 1e-7;
  q.scale[2] = 0.001;
  ASSERT_TRUE(lastest::write_las(dir.file("geo.las"), points, q));
  dir.write("half.csv", half_below(step, 10.0, 50.0));
  // "-step 0.0002" sets the cell size to two grid steps, because the default cell size would be
  // far too coarse for coordinates in degrees.
  const ProgramResult r = run({"-i", "geo.las", "-cp", "half.csv", "-parse", "sxyz", "-step", "0.0002", "-adjust_z",
                               "-oqi"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  LASreaderQFIT reader;
  ASSERT_TRUE(reader.open(dir.file("geo_1.qi").c_str()));
  ASSERT_EQ(reader.npoints, static_cast<int64_t>(points.size()));
  for (const Point& p : points) {
    ASSERT_TRUE(reader.read_point());
    EXPECT_NEAR(reader.point.get_x(), p.x, 1e-6);
    EXPECT_NEAR(reader.point.get_y(), p.y, 1e-6);
    EXPECT_NEAR(reader.point.get_z(), p.z - 0.5, 1e-3);
  }

  // Projected points cannot be QFIT: refused, and no file is left.
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), planetest::plane_points(), planetest::exact_quantization()));
  dir.write("cp.csv", half_below(1.0, origin_x, origin_y));
  const ProgramResult refused = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-adjust_z", "-oqi"});
  // The refused run must exit with code 1, give the longitude / latitude message, and leave
  // plane_1.qi absent or empty, since it is read back as an empty string.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("exceeds longitude / latitude"), std::string::npos) << refused.err;
  EXPECT_EQ(lastest::read_file(dir.file("plane_1.qi")), "");
}

}  // namespace
