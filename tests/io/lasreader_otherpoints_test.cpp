// The point readers of other systems (BIN, QFIT, PLY, shapefiles) and the
// BIN, QFIT and VRML writers: files written by our writers and from the
// formats' layouts read back to their points, shapefiles made by OGR read
// to theirs, the merged reader over each kind, and damaged inputs of every
// reader end with a message.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/lasreader_bin.h"
#include "io/lasreader_kinds.h"
#include "io/lasreader_merged.h"
#include "io/lasreader_ply.h"
#include "io/lasreader_qfit.h"
#include "io/lasreader_shp.h"
#include "io/laswriter_bin.h"
#include "io/laswriter_qfit.h"
#include "io/laswriter_wrl.h"
#include "io/otherformats_files.h"
#include "support/lastestfiles.h"
#include "support/tempdir.h"

namespace {

using lastest::TempDir;
using otherformats::append;
using otherformats::append_big;
using otherformats::read_all;
using otherformats::XYZ;

// A header of point format `format`.
void make_header(LASheader& h, int format, double scale_xy, double scale_z, double offset_x = 0.0) {
  // Record lengths are the standard LAS sizes: 20 for format 0, 28 for format 1 (plus an 8-byte
  // GPS time), 26 for format 2 (plus 6 bytes of RGB) and 34 for format 3 (both). Any other format
  // also gets 20.
  h.point_data_format = static_cast<uint8_t>(format);
  h.point_data_record_length = format == 3 ? 34 : format == 2 ? 26 : format == 1 ? 28 : 20;
  // y always shares the x scale. Only the x offset is set; the y and z offsets are not touched
  // here.
  h.x_scale_factor = h.y_scale_factor = scale_xy;
  h.z_scale_factor = scale_z;
  h.x_offset = offset_x;
}

// One point's values as the tests give them. Fields are wider than the LAS fields, so write_points
// masks them to fit.
struct Written {
  double x, y, z;
  int return_number, number_of_returns;
  uint16_t intensity;
  uint8_t classification;
  double gps_time;
  uint16_t red;
};

// The return pairs (1,1), (1,2), (2,3) and (2,2) give two first and two second returns.
// Coordinates are multiples of 0.25 and z values multiples of 0.125, so with offset 100 they land
// exactly on the grid: for example (102.5 - 100) / 0.25 = 10. Every red value has a zero low byte.
const Written written_points[] = {
    {100.25, 200.5, 10.125, 1, 1, 700, 2, 1.5, 0x1200},  {101.0, 201.75, 11.0, 1, 2, 16000, 6, 2.0, 0x3400},
    {102.5, 202.0, -3.5, 2, 3, 5, 9, 3.25, 0xFF00},      {103.75, 203.25, 0.0, 2, 2, 1, 31, 4.0, 0x0100},
};

// Initializes one LASpoint for the header's format and record length, writes every point in
// written_points, then closes the writer. A failing ASSERT only leaves this helper; the calling
// test goes on.
template <class Writer, class... Args>
void write_points(Writer& writer, const LASheader& header) {
  LASpoint point;
  ASSERT_TRUE(point.init(&header, header.point_data_format, header.point_data_record_length));
  for (const Written& w : written_points) {
    point.set_x(w.x);
    point.set_y(w.y);
    point.set_z(w.z);
    // Masks to the 3-bit return fields and the 5-bit classification. The sample values already
    // fit, so the masks change nothing here.
    point.return_number = w.return_number & 7;
    point.number_of_returns = w.number_of_returns & 7;
    point.intensity = w.intensity;
    point.classification = w.classification & 31;
    point.gps_time = w.gps_time;
    // All three colour channels get the same red value, so one channel can stand for all of them
    // when the file is read back.
    point.rgb[0] = point.rgb[1] = point.rgb[2] = w.red;
    ASSERT_TRUE(writer.write_point(&point));
  }
  // The writer is closed here, so callers can read the file straight after this returns. close
  // must report a positive result.
  EXPECT_GT(writer.close(), 0);
}

TEST(LASwriterBIN, WrittenFilesReadBackInBothRecordLayouts) {
  TempDir dir;
  for (const char* version : {"ts8", "ts16"}) {
    for (int format : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(version) + " format " + std::to_string(format));
      LASheader header;
      // The xy scale is 0.25 and the z scale 0.125. The reader's header reports the smaller one,
      // as checked below.
      make_header(header, format, 0.25, 0.125, 100.0);
      LASwriterBIN writer;
      ASSERT_TRUE(writer.open(dir.file("p.bin").c_str(), &header, version));
      write_points(writer, header);
      LASreaderBIN reader;
      ASSERT_TRUE(reader.open(dir.file("p.bin").c_str()));
      EXPECT_EQ(reader.header.point_data_format, format);
      EXPECT_EQ(reader.npoints, 4);
      EXPECT_EQ(reader.header.x_scale_factor, 0.125);  // units: the smallest scale
      EXPECT_EQ(reader.header.min_x, 100.25);
      EXPECT_EQ(reader.header.max_y, 203.25);
      EXPECT_EQ(reader.header.min_z, -3.5);
      // Points 1 and 2 have return number 1, and points 3 and 4 have return number 2.
      EXPECT_EQ(reader.header.number_of_points_by_return[0], 2u);
      EXPECT_EQ(reader.header.number_of_points_by_return[1], 2u);
      for (const Written& w : written_points) {
        ASSERT_TRUE(reader.read_point());
        EXPECT_EQ(reader.point.get_x(), w.x);
        EXPECT_EQ(reader.point.get_y(), w.y);
        EXPECT_EQ(reader.point.get_z(), w.z);
        // Echo codes keep first/intermediate/last: 1 of 2 stays, 2 of 2 is
        // last, 2 of 3 intermediate.
        EXPECT_EQ(reader.point.return_number, w.return_number);
        EXPECT_EQ(reader.point.number_of_returns, w.number_of_returns);
        EXPECT_EQ(reader.point.classification, w.classification);
        // ts8 is expected to keep only the low 14 bits of intensity, while ts16 keeps all 16. The
        // largest sample, 16000, is below 0x3FFF (16383), so both layouts should return the
        // written values.
        EXPECT_EQ(reader.point.intensity, std::string(version) == "ts16" ? w.intensity : (w.intensity & 0x3FFF));
        // GPS time is checked only for formats 1 and 3, and colour only for formats 2 and 3: the
        // formats that carry those fields.
        if (format == 1 || format == 3) {
          EXPECT_EQ(reader.point.gps_time, w.gps_time);
        }
        if (format >= 2) {
          // Only the high byte of red is expected to survive. Because every sample has a zero low
          // byte, for example 0x1200 & 0xFF00 = 0x1200, the written value comes back whole.
          EXPECT_EQ(reader.point.rgb[0], w.red & 0xFF00);
        }
      }
      // After the four points, read_point fails. seek(2) then yields the third point, so seek
      // positions are zero-based.
      EXPECT_FALSE(reader.read_point());
      ASSERT_TRUE(reader.seek(2));
      ASSERT_TRUE(reader.read_point());
      EXPECT_EQ(reader.point.get_x(), written_points[2].x);
    }
  }
}

// The header asks for an xy scale of 0.01 and a z scale of 0.001. The file's units come out as
// 1000, which is 1 / 0.001, so x is stored in thousandths.
TEST(LASwriterBIN, UnitsComeFromTheSmallestScaleAndPointsThatDoNotFitAreRefused) {
  TempDir dir;
  LASheader header;
      make_header(header, 0, 0.01, 0.001);
  LASwriterBIN writer;
  ASSERT_TRUE(writer.open(dir.file("u.bin").c_str(), &header, "ts8"));
  LASpoint point;
  ASSERT_TRUE(point.init(&header, 0, 20));
  point.set_x(1.23);
  point.set_y(4.56);
  point.set_z(7.891);
  // Stored at 1000 units, x = 1.23 becomes 1230, as read back from the raw bytes below.
  ASSERT_TRUE(writer.write_point(&point));
  // At 1000 units this x would need about 2.1e10, beyond the int32 range. The writer must refuse
  // the point and print "does not fit".
  point.X = 2147483647;  // 21474836.47 m: 2.1e10 millimetres
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writer.write_point(&point));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("does not fit"), std::string::npos);
  EXPECT_GT(writer.close(), 0);
  const std::string bytes = lastest::read_file(dir.file("u.bin"));
  // 56 header bytes plus one 16-byte record. The refused point added nothing to the file.
  ASSERT_EQ(bytes.size(), 56u + 16u);
  int32_t units = 0;
  int32_t count = 0;
  int32_t X = 0;
  // Raw layout read back in host byte order: the point count at byte 16, the units at byte 20, and
  // X 4 bytes into the first record, which starts at byte 56.
  std::memcpy(&count, bytes.data() + 16, 4);
  std::memcpy(&units, bytes.data() + 20, 4);
  std::memcpy(&X, bytes.data() + 56 + 4, 4);
  EXPECT_EQ(units, 1000);
  EXPECT_EQ(count, 1);  // the header's 0 updated at close
  EXPECT_EQ(X, 1230);   // x requantized by a factor ten
}

// Both record lengths and both byte orders must give the same points. The reader is expected to
// scale the raw integers: latitude 70500000 becomes 70.5, elevation 1234 becomes 1.234, time 1500
// becomes 1.5, and azimuth 190000 becomes attribute 190.0.
TEST(LASreaderQFIT, BothByteOrdersAndRecordLengthsReadTheSamePoints) {
  TempDir dir;
  // time, lat, lon, elevation, start, reflected, azimuth, pitch, roll,
  // tenth, pulse width: a longitude of 350 degrees is -10.
  const std::vector<std::vector<int32_t>> records = {
      {1500, 70500000, 350000000, 1234, 0, 77, 190000, -2000, 3000, 0, 12},
      {2500, 70600000, 10000000, -500, 0, 65535 + 65536, 0, 0, 0, 0, 200}};
  // A 40-byte record yields three extra attributes and a 48-byte record yields four. Only the
  // longer one carries the pulse width, read as attribute 3 (12 here).
  for (int length : {40, 48}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (big ? " big" : " little"));
      LASreaderQFIT reader;
      ASSERT_TRUE(reader.open(dir.write("a.qi", otherformats::qfit_file(length, big, records)).c_str()));
      EXPECT_EQ(reader.npoints, 2);
      EXPECT_EQ(reader.header.number_attributes, length == 48 ? 4 : 3);
      // The box spans both records: the first longitude (350 degrees) becomes -10 and the second
      // (10000000 raw) becomes 10.
      EXPECT_EQ(reader.header.min_x, -10.0);
      EXPECT_EQ(reader.header.max_x, 10.0);
      ASSERT_TRUE(reader.read_point());
      EXPECT_DOUBLE_EQ(reader.point.get_x(), -10.0);
      EXPECT_DOUBLE_EQ(reader.point.get_y(), 70.5);
      EXPECT_DOUBLE_EQ(reader.point.get_z(), 1.234);
      EXPECT_DOUBLE_EQ(reader.point.gps_time, 1.5);
      EXPECT_EQ(reader.point.intensity, 77);
      EXPECT_EQ(reader.point.scan_angle_rank, 10);
      EXPECT_DOUBLE_EQ(reader.point.get_attribute_as_float(0), 190.0);
      EXPECT_DOUBLE_EQ(reader.point.get_attribute_as_float(1), -2.0);
      if (length == 48) {
        EXPECT_EQ(reader.point.get_attribute_as_float(3), 12.0);
      }
      ASSERT_TRUE(reader.read_point());
      EXPECT_EQ(reader.point.intensity, 65535);  // the low 16 bits
      EXPECT_FALSE(reader.read_point());
      // seek(1) goes back to the second record, whose longitude reads as 10.
      ASSERT_TRUE(reader.seek(1));
      ASSERT_TRUE(reader.read_point());
      EXPECT_DOUBLE_EQ(reader.point.get_x(), 10.0);
    }
  }
}

// Two points inside a degree box are written, then read back within 1e-9 of the values given.
// After that, a box that is not longitude/latitude must be refused at open.
TEST(LASwriterQFIT, RequantizedPointsReadBackAndProjectedBoxesAreRefused) {
  TempDir dir;
  LASheader header;
  make_header(header, 1, 0.01, 0.01);
  header.min_x = -10.5, header.max_x = 10.5, header.min_y = 70.0, header.max_y = 71.0;
  LASwriterQFIT writer;
  ASSERT_TRUE(writer.open(dir.file("w.qi").c_str(), &header));
  LASpoint point;
  ASSERT_TRUE(point.init(&header, 1, 28));
  const double coordinates[2][3] = {{-10.25, 70.5, 1.25}, {10.5, 70.75, -2.0}};
  for (const auto& xyz : coordinates) {
    point.set_x(xyz[0]);
    point.set_y(xyz[1]);
    point.set_z(xyz[2]);
    point.gps_time = 2.5;
    point.intensity = 99;
    ASSERT_TRUE(writer.write_point(&point));
  }
  EXPECT_GT(writer.close(), 0);
  LASreaderQFIT reader;
  ASSERT_TRUE(reader.open(dir.file("w.qi").c_str()));
  const std::vector<XYZ> expected = {{-10.25, 70.5, 1.25}, {10.5, 70.75, -2.0}};
  std::vector<XYZ> got;
  while (reader.read_point()) got.push_back({reader.point.get_x(), reader.point.get_y(), reader.point.get_z()});
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-9);
    EXPECT_NEAR(got[i].z, expected[i].z, 1e-9);
  }
  // A max_x of 500000 is no longitude. Open must fail with the "exceeds longitude / latitude"
  // message and leave no r.qi behind, which the fopen returning null below confirms.
  header.max_x = 500000.0;
  LASwriterQFIT refused;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(refused.open(dir.file("r.qi").c_str(), &header));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("exceeds longitude / latitude"), std::string::npos);
  EXPECT_EQ(std::fopen(dir.file("r.qi").c_str(), "rb"), nullptr);
}

// The VRML nodes balance and hold one coordinate line per point.
void check_vrml(const std::string& text, size_t points, bool colors) {
  // rfind from position 0 succeeds only when the text starts with the VRML header.
  ASSERT_EQ(text.rfind("#VRML V2.0 utf8\n", 0), 0u);
  int braces = 0;
  int brackets = 0;
  for (char c : text) {
    braces += c == '{' ? 1 : c == '}' ? -1 : 0;
    brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
    // The running counts may never go negative, so no closing brace or bracket comes before its
    // opener. Both counts must end at zero.
    ASSERT_GE(braces, 0);
    ASSERT_GE(brackets, 0);
  }
  EXPECT_EQ(braces, 0);
  EXPECT_EQ(brackets, 0);
  // The 8 skips the length of "point [\n". Lines up to the tab-indented closing bracket are then
  // counted, one newline per coordinate.
  const size_t begin = text.find("point [\n") + 8;
  const size_t end = text.find("\t\t\t]", begin);
  size_t lines = 0;
  for (size_t i = begin; i < end; i++) lines += text[i] == '\n' ? 1 : 0;
  EXPECT_EQ(lines, points);
  // The colour node must appear exactly when colours are expected.
  EXPECT_EQ(text.find("color Color") != std::string::npos, colors);
}

TEST(LASwriterWRL, PointSetWithDecimalsOfTheScaleAndColours) {
  TempDir dir;
  struct Case {
    int format;
    double scale;
    const char* parse;
    const char* first_line;
    bool colors;
  };
  // Scale 0.25 prints y as "200.5" and scale 0.01 prints "200.50", so the printed decimals depend
  // on the xy scale. Format 2 adds colours unless the parse string is "xyz", which has no colour
  // letters.
  const Case cases[] = {{0, 0.25, nullptr, "100.25 200.5 10.125\n", false},
                        {0, 0.01, nullptr, "100.25 200.50 10.125\n", false},
                        {2, 0.25, nullptr, "100.25 200.5 10.125\n", true},
                        {2, 0.25, "xyz", "100.25 200.5 10.125\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    LASheader header;
      make_header(header, c.format, c.scale, 0.001);
    LASwriterWRL writer;
    ASSERT_TRUE(writer.open(dir.file("p.wrl").c_str(), &header, c.parse));
    write_points(writer, header);
    const std::string text = lastest::read_file(dir.file("p.wrl"));
    check_vrml(text, 4, c.colors);
    EXPECT_NE(text.find(c.first_line), std::string::npos) << text;
    if (c.colors) {
      // The first point's red of 0x1200 appears as 0.07 on all three channels, because
      // write_points sets r, g and b to the same value.
      EXPECT_NE(text.find("0.07 0.07 0.07\n"), std::string::npos) << text;
    }
  }
}

// Builds a PLY header with a vertex element of count vertices and the given property lines. It
// always adds an empty face element with a list property, which the reader must get past.
std::string ply_header(const char* format, int count, const char* properties) {
  return std::string("ply\nformat ") + format + " 1.0\ncomment made by hand\nelement vertex " +
         std::to_string(count) + "\n" + properties + "element face 0\nproperty list uchar int vertex_indices\n" +
         "end_header\n";
}

TEST(LASreaderPLY, AsciiAndBinaryOfBothByteOrdersReadTheSameVertices) {
  TempDir dir;
  const char* properties =
      "property double x\nproperty double y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
      "property uchar blue\nproperty uchar quality\nproperty float nx\n";
  // Each row holds x, y, z, red, green, blue, quality and nx in property order. The same rows are
  // written once as text and twice as binary.
  const double v[2][8] = {{1000.5, 2000.25, 10.5, 255, 128, 0, 7, 0.5}, {1001.0, 2001.0, -1.25, 1, 2, 3, 250, -1}};
  std::string ascii = ply_header("ascii", 2, properties);
  std::string little = ply_header("binary_little_endian", 2, properties);
  std::string big = ply_header("binary_big_endian", 2, properties);
  for (const auto& r : v) {
    char line[200];
    // %g keeps six significant digits, which is enough for every value here: for example 2000.25
    // prints exactly.
    std::snprintf(line, sizeof(line), "%g %g %g %d %d %d %d %g\n", r[0], r[1], r[2], static_cast<int>(r[3]),
                  static_cast<int>(r[4]), static_cast<int>(r[5]), static_cast<int>(r[6]), r[7]);
    ascii += line;
    append<double>(little, r[0]);
    append<double>(little, r[1]);
    append<float>(little, static_cast<float>(r[2]));
    append_big<double>(big, r[0]);
    append_big<double>(big, r[1]);
    append_big<float>(big, static_cast<float>(r[2]));
    // red, green, blue and quality are one byte each, so both binary orders push the same bytes.
    for (int i = 3; i < 7; i++) {
      little.push_back(static_cast<char>(r[i]));
      big.push_back(static_cast<char>(r[i]));
    }
    append<float>(little, static_cast<float>(r[7]));
    append_big<float>(big, static_cast<float>(r[7]));
  }
  for (const std::string& file : {ascii, little, big}) {
    LASreaderPLY reader;
    ASSERT_TRUE(reader.open(dir.write("v.ply", file).c_str()));
    EXPECT_EQ(reader.npoints, 2);
    // Colour properties are expected to give point format 2. quality and nx, which are not
    // standard fields, become extra attributes: quality as U8 and the float nx as I16.
    EXPECT_EQ(reader.header.point_data_format, 2);
    ASSERT_EQ(reader.header.number_attributes, 2);
    EXPECT_STREQ(reader.header.attributes[0].name, "quality");
    EXPECT_EQ(reader.header.attributes[0].data_type, LASattribute::U8);
    EXPECT_STREQ(reader.header.attributes[1].name, "nx");
    EXPECT_EQ(reader.header.attributes[1].data_type, LASattribute::I16);
    for (const auto& r : v) {
      ASSERT_TRUE(reader.read_point());
      EXPECT_NEAR(reader.point.get_x(), r[0], 1e-9);
      EXPECT_NEAR(reader.point.get_y(), r[1], 1e-9);
      EXPECT_NEAR(reader.point.get_z(), r[2], 1e-9);
      // Colours are expected unchanged as 8-bit values, for example 255 for the first red, not
      // scaled to 16 bits.
      EXPECT_EQ(reader.point.rgb[0], r[3]);
      EXPECT_EQ(reader.point.rgb[2], r[5]);
      EXPECT_EQ(reader.point.get_attribute_as_float(0), r[6]);
      // nx comes back through the I16 attribute, so it is compared within 1e-4 rather than
      // exactly.
      EXPECT_NEAR(reader.point.get_attribute_as_float(1), r[7], 1e-4);
    }
    EXPECT_FALSE(reader.read_point());
  }
}

// The file's shape type is 11. Its records are a PointZ with M, a null record, a PointZ without M,
// and a type-18 multipoint that does not match the file type.
TEST(LASreaderSHP, PointAndMultipointShapesWithAndWithoutZAndM) {
  TempDir dir;
  auto xy = [](std::string& b, double x, double y) {
    append<double>(b, x);
    append<double>(b, y);
  };
  std::string point_z_m;  // x y z m
  xy(point_z_m, 10.5, 20.5);
  append<double>(point_z_m, 3.5);
  append<double>(point_z_m, 99.0);
  std::string point_z;  // x y z (no M part)
  xy(point_z, 11.5, 21.5);
  append<double>(point_z, 4.5);
  std::string multi_z;  // box, 2 points, xy xy, z range, z z, m range, m m
  // The box, z range and m range are left zero; the expected points show that coordinates come
  // from the per-point values.
  multi_z.append(32, '\0');
  append<int32_t>(multi_z, 2);
  xy(multi_z, 12.5, 22.5);
  xy(multi_z, 13.5, 23.5);
  multi_z.append(16, '\0');
  append<double>(multi_z, 5.5);
  append<double>(multi_z, 6.5);
  multi_z.append(32, '\0');
  // The null record (type 0, no content) gives no point. The multipoint still gives its two
  // points, after a warning.
  const std::string file = otherformats::shp_file(11, {{11, point_z_m}, {0, ""}, {11, point_z}, {18, multi_z}});
  LASreaderSHP reader;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(reader.open(dir.write("p.shp", file).c_str()));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reader.npoints, 4);
  EXPECT_EQ(reader.header.x_scale_factor, 1e-7);  // geographic box
  const std::vector<XYZ> expected = {{10.5, 20.5, 3.5}, {11.5, 21.5, 4.5}, {12.5, 22.5, 5.5}, {13.5, 23.5, 6.5}};
  const std::vector<XYZ> got = read_all(reader);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-9);
    EXPECT_NEAR(got[i].z, expected[i].z, 1e-9);
  }
  EXPECT_NE(messages.find("WARNING: wrong shape type 18 != 11 in record"), std::string::npos);
}

// Shapefiles written by OGR from a CSV: 2D points and 3D points (which OGR
// writes with their M part).
TEST(LASreaderSHP, OgrWrittenShapefilesReadToTheirPoints) {
  // This test runs only where ogr2ogr is on the path; otherwise it is skipped, not failed.
  if (!otherformats::have_tool("ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  TempDir dir;
  dir.write("p.csv", "x,y,z\n500000.25,4000000.5,120.25\n500001.5,4000002.75,-3.5\n500010,4000020,0\n");
  // Commands run through the shell inside the temporary directory, whose path is single-quoted.
  const std::string cd = "cd '" + dir.get_path() + "' && ";
  const std::string open = " -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -oo Z_POSSIBLE_NAMES=z";
  ASSERT_EQ(std::system((cd + "ogr2ogr -q -f 'ESRI Shapefile' p3.shp p.csv" + open + " -dim XYZ").c_str()), 0);
  ASSERT_EQ(std::system((cd + "ogr2ogr -q -f 'ESRI Shapefile' p2.shp p.csv" + open + " -dim XY").c_str()), 0);
  for (bool three_d : {true, false}) {
    SCOPED_TRACE(three_d ? "PointZ" : "Point");
    LASreaderSHP reader;
    ASSERT_TRUE(reader.open(dir.file(three_d ? "p3.shp" : "p2.shp").c_str()));
    EXPECT_EQ(reader.npoints, 3);
    // The 2D shapefile carries no z, so every z reads back as 0.
    const std::vector<XYZ> expected = {{500000.25, 4000000.5, three_d ? 120.25 : 0.0},
                                       {500001.5, 4000002.75, three_d ? -3.5 : 0.0},
                                       {500010, 4000020, 0.0}};
    EXPECT_EQ(read_all(reader), expected);
  }
}

// Every reader given damaged input: a message, no crash, and no more points
// than the file holds.
TEST(OtherPointReaders, DamagedInputsEndWithAMessage) {
  TempDir dir;
  const double origin[3] = {0, 0, 0};
  // Builds a header announcing 2 points followed by two 16-byte zero records. Cutting it to 30
  // bytes ends inside the 56-byte header.
  std::string bin_two = otherformats::bin_header(20010712, 2, 100, origin, false, false);
  bin_two.append(16, '\0');
  bin_two.append(16, '\0');
  std::string bad_recog = otherformats::bin_header(20010712, 0, 100, origin, false, false);
  // Changing byte 8 makes the recog_val check fail.
  bad_recog[8] = 1;
  std::string bad_size = otherformats::bin_header(20010712, 0, 100, origin, false, false);
  // Setting the first byte to 55 makes the header size read no longer 56.
  bad_size[0] = 55;
  std::string bad_units = otherformats::bin_header(20010712, 0, 0, origin, false, false);
  std::string qfit = otherformats::qfit_file(40, false, {{1, 2, 3, 4}});
  std::string qfit_bad_offset = qfit;
  qfit_bad_offset[44] = 0x7F;
  std::string shp_polygon = otherformats::shp_file(5, {});
  // A multipoint record whose point count follows 32 zero bytes of box. It must open but give no
  // points.
  std::string shp_count = otherformats::shp_file(8, {{8, std::string(32, '\0') + std::string("\xFF\xFF\xFF\x7F", 4)}});
  std::string shp_cut = otherformats::shp_file(1, {{1, std::string(16, '\0')}, {1, std::string(16, '\0')}});
  // Dropping the last 5 bytes cuts into the second record, so only the first point is expected.
  shp_cut.resize(shp_cut.size() - 5);
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool opens;
    int64_t points;
    const char* message;
  };
  const Case cases[] = {
      {"BIN count beyond the file", "a.bin", otherformats::bin_header(20010712, 1000000000, 100, origin, false, false) +
                                                 std::string(40, '\0'),
       true, 2, "holds 2"},
      {"BIN cut in its header", "a.bin", bin_two.substr(0, 30), false, 0, "ERROR: reading terrasolid header"},
      {"BIN of another size", "a.bin", bad_size, false, 0, "size != 56"},
      {"BIN with a wrong recog_val", "a.bin", bad_recog, false, 0, "recog_val != 979401"},
      {"BIN with zero units", "a.bin", bad_units, false, 0, "ERROR: corrupt terrasolid header. units 0"},
      {"QFIT of an unknown record length", "a.qi", std::string("\x07\0\0\0", 4) + std::string(80, 'x'), false, 0,
       "ERROR: corrupt QFIT header."},
      {"QFIT offset beyond the file", "a.qi", qfit_bad_offset, false, 0, "point start offset"},
      {"QFIT cut in its header", "a.qi", qfit.substr(0, 20), false, 0, "point start offset"},
      {"QFIT record cut short", "a.qi", qfit.substr(0, qfit.size() - 3), true, 0, ""},
      {"PLY without end_header", "a.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", false, 0,
       "has no 'end_header'"},
      {"PLY of an unknown format", "a.ply", "ply\nformat binary_middle_endian 1.0\nend_header\n", false, 0,
       "not supported"},
      {"PLY of an unknown property type", "a.ply",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n1\n", false, 0,
       "unknown PLY property type"},
      {"PLY vertex list property", "a.ply",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar int x\nend_header\n1\n", false, 0,
       "is not supported"},
      {"PLY without z", "a.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                                 "end_header\n1 2\n", false, 0, "need x, y and z"},
      {"PLY not a PLY", "a.ply", "obj\n", false, 0, "is not a PLY file"},
      {"PLY with more vertices announced", "a.ply",
       "ply\nformat ascii 1.0\nelement vertex 99999999999\nproperty float x\nproperty float y\nproperty float z\n"
       "end_header\n1 2 3\n4 5\n", true, 1, "announces 99999999999 vertices but 1 read"},
      {"SHP of polygons", "a.shp", shp_polygon, false, 0, "ERROR: wrong shape type 5 != 1,11,21,8,18,28"},
      {"SHP of another file code", "a.shp", std::string(100, '\0'), false, 0, "wrong shapefile code 0 != 9994"},
      {"SHP multipoint of two billion points", "a.shp", shp_count, true, 0, ""},
      {"SHP record cut short", "a.shp", shp_cut, true, 1, ""},
  };
  // Each case picks its reader the way real input does: the kind is matched from the file name,
  // then make_built_reader builds that kind. expect_damaged checks whether it opens, how many
  // points it gives, and its message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.file, c.bytes);
    std::unique_ptr<LASreaderBuilt> reader = make_built_reader(input_kind_of(c.file).kind, LASbuiltSettings());
    ASSERT_NE(reader, nullptr);
    otherformats::expect_damaged(*reader, path, c.opens, c.points, c.message);
  }
}

// The merged reader takes its kind from the first file added and refuses files of any other kind.
// The error names the refused kind first, then the kind already held.
TEST(LASreaderMerged, OtherKindsMergeAndRefuseMixing) {
  TempDir dir;
  LASheader header;
      make_header(header, 0, 0.25, 0.125);
  for (const char* name : {"a.bin", "b.bin"}) {
    LASwriterBIN writer;
    ASSERT_TRUE(writer.open(dir.file(name).c_str(), &header, "ts8"));
    write_points(writer, header);
  }
  ASSERT_TRUE(lastest::write_las(dir.file("c.las"), {{1, 2, 3}}));
  LASreaderMerged merged;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(merged.add_file_name(dir.file("a.bin").c_str()));
  EXPECT_FALSE(merged.add_file_name(dir.file("c.las").c_str()));
  EXPECT_TRUE(merged.add_file_name(dir.file("b.bin").c_str()));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("ERROR: cannot mix LAS with BIN. skipping '"), std::string::npos) << messages;
  ASSERT_TRUE(merged.open());
  // Two BIN files of four points each give 8. The refused LAS file adds nothing.
  EXPECT_EQ(merged.npoints, 8);
  EXPECT_EQ(merged.header.number_of_point_records, 8u);
  EXPECT_EQ(merged.get_format(), LASreaderBIN::format_bin);
  const std::vector<XYZ> got = read_all(merged);
  ASSERT_EQ(got.size(), 8u);
  // Index 4 is the first point of b.bin, so the files are read in the order they were added.
  EXPECT_EQ(got[4].x, written_points[0].x);
  EXPECT_EQ(got[7].z, written_points[3].z);

  LASreaderMerged las_first;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(las_first.add_file_name(dir.file("c.las").c_str()));
  EXPECT_FALSE(las_first.add_file_name(dir.file("a.bin").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: cannot mix BIN with LAS. skipping '"),
            std::string::npos);
}

// The file name's ending decides the kind, and letter case does not matter. "tiles.bin/a.las" is
// LAS because only the ending counts, "a.shp.gz" is still SHP, and "a.bin.qi" is BIN because the
// table is matched in order.
TEST(LASinputKinds, NamesAreMatchedInTableOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.las", "LAS"},         {"a.QPK", "LAS"},    {"tiles.bin/a.las", "LAS"}, {"a.bin", "BIN"},
      {"a.shp.gz", "SHP"},      {"a.asc", "ASC"},    {"a.BIL", "BIL"},           {"a.dtm", "DTM"},
      {"a.ply", "PLY"},         {"a.qi", "QFIT"},    {"a.bin.qi", "BIN"},        {"a.txt", "TXT"},
      {"a.xyz", "TXT"}};
  for (const auto& c : cases) EXPECT_STREQ(input_kind_of(c.first).name, c.second) << c.first;
}

}  // namespace
