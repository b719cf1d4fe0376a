#include "io/lasreader_merged.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "support/lastestfiles.h"

namespace {

using lastest::Point;
using lastest::Quantization;

Quantization quantization(double scale, double offset_x = 0.0, double offset_y = 0.0, double offset_z = 0.0) {
  Quantization q;
  q.scale[0] = q.scale[1] = q.scale[2] = scale;
  q.offset[0] = offset_x;
  q.offset[1] = offset_y;
  q.offset[2] = offset_z;
  return q;
}

class MergedTest : public testing::Test {
 protected:
  std::string las(const std::string& name, const std::vector<Point>& points, const Quantization& q = {}) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(lastest::write_las(path, points, q));
    return path;
  }
  // Opens the files merged; stderr of the populate pass goes to err.
  bool open(LASreaderMerged& reader, const std::vector<std::string>& files) {
    for (const std::string& f : files) EXPECT_TRUE(reader.add_file_name(f.c_str()));
    testing::internal::CaptureStderr();
    const bool ok = reader.open();
    err = testing::internal::GetCapturedStderr();
    return ok;
  }
  // Every point as real coordinates through the reader's header.
  static std::vector<Point> read_all(LASreaderMerged& reader) {
    std::vector<Point> points;
    while (reader.read_point()) {
      points.push_back({reader.point.get_x(), reader.point.get_y(), reader.point.get_z()});
    }
    return points;
  }
  lastest::TempDir dir;
  std::string err;
};

// Counts add up, the box grows over all files, and points come file after
// file in list order.
TEST_F(MergedTest, HeaderAndPointsOverAllFiles) {
  const std::string a = las("a.las", {{10, 20, 1}, {11, 21, 2}});
  const std::string b = las("b.las", {{30, 5, 3}});
  const std::string c = las("c.las", {{-4, 40, 0.5}, {0, 0, 9}, {1, 1, 1}});
  LASreaderMerged reader;
  ASSERT_TRUE(open(reader, {a, b, c}));
  EXPECT_EQ(err, "");
  EXPECT_EQ(reader.npoints, 6);
  EXPECT_EQ(reader.header.number_of_point_records, 6u);
  EXPECT_EQ(reader.header.number_of_points_by_return[0], 6u);
  EXPECT_EQ(reader.header.min_x, -4);
  EXPECT_EQ(reader.header.max_x, 30);
  EXPECT_EQ(reader.header.min_y, 0);
  EXPECT_EQ(reader.header.max_y, 40);
  EXPECT_EQ(reader.header.min_z, 0.5);
  EXPECT_EQ(reader.header.max_z, 9);
  EXPECT_FALSE(reader.is_rescaled() || reader.is_reoffset());
  const std::vector<Point> points = read_all(reader);
  ASSERT_EQ(points.size(), 6u);
  const double xs[] = {10, 11, 30, -4, 0, 1};
  for (size_t i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(points[i].x, xs[i]);
  EXPECT_EQ(reader.p_count, 6);
  EXPECT_FALSE(reader.read_point());
}

// An empty first file gives way to the first file with points: its box,
// scale factors and offsets.
TEST_F(MergedTest, EmptyFirstFileTakesNextFilesQuantization) {
  const std::string empty = las("empty.las", {}, quantization(0.1, 7, 7, 7));
  const std::string full = las("full.las", {{100, 200, 50}, {101, 202, 51}}, quantization(0.001, 100, 200, 0));
  LASreaderMerged reader;
  ASSERT_TRUE(open(reader, {empty, full}));
  EXPECT_EQ(reader.header.x_scale_factor, 0.001);
  EXPECT_EQ(reader.header.x_offset, 100);
  EXPECT_EQ(reader.header.y_offset, 200);
  EXPECT_EQ(reader.header.min_x, 100);
  EXPECT_EQ(reader.header.max_y, 202);
  EXPECT_FALSE(reader.is_rescaled() || reader.is_reoffset());
  const std::vector<Point> points = read_all(reader);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[1].y, 202);
}

// Files of scale 0.01 and 0.001 (and other offsets) are read into the
// first file's quantization.
TEST_F(MergedTest, DifferentScalesAndOffsetsAreReadInFirstQuantization) {
  const std::string coarse = las("coarse.las", {{1000.25, 2000.5, 10.75}}, quantization(0.01, 1000, 2000, 0));
  const std::string fine = las("fine.las", {{1500.123, 2500.456, 12.789}}, quantization(0.001, 0, 0, 5));
  LASreaderMerged reader;
  ASSERT_TRUE(open(reader, {coarse, fine}));
  EXPECT_TRUE(reader.is_rescaled());
  EXPECT_TRUE(reader.is_reoffset());
  EXPECT_EQ(reader.header.x_scale_factor, 0.01);
  EXPECT_EQ(reader.header.x_offset, 1000);
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.X, 25);
  EXPECT_EQ(reader.point.Y, 50);
  EXPECT_EQ(reader.point.Z, 1075);
  ASSERT_TRUE(reader.read_point());
  // 1500.123 - 1000 = 500.123 -> 50012.3 -> 50012; 500.456 -> 50045.6 -> 50046.
  EXPECT_EQ(reader.point.X, 50012);
  EXPECT_EQ(reader.point.Y, 50046);
  EXPECT_EQ(reader.point.Z, 1279);
  EXPECT_FALSE(reader.read_point());
}

// Requested scale factors and offsets replace the merged header's.
TEST_F(MergedTest, RequestedQuantization) {
  const std::string a = las("a.las", {{1.234, 5.678, 9.1}}, quantization(0.001));
  const std::string b = las("b.las", {{2.5, 3.5, 4.5}}, quantization(0.001));
  LASreaderMerged reader;
  const double scale[3] = {0.1, 0.0, 0.1};
  const double offset[3] = {1.0, 0.0, 0.0};
  reader.set_scale_factor(scale);
  reader.set_offset(offset);
  ASSERT_TRUE(open(reader, {a, b}));
  EXPECT_EQ(reader.header.x_scale_factor, 0.1);
  EXPECT_EQ(reader.header.y_scale_factor, 0.001);  // 0 keeps the files' scale
  EXPECT_EQ(reader.header.x_offset, 1.0);
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.X, 2);  // (1.234 - 1) / 0.1 = 2.34
  EXPECT_EQ(reader.point.Y, 5678);
  EXPECT_EQ(reader.point.Z, 91);
}

// A joint box wider than 2^31 units of the scale raises the scale by
// powers of ten and moves the offset to the rounded centre.
TEST_F(MergedTest, WideBoxRaisesScaleAndMovesOffset) {
  const std::string west = las("west.las", {{0, 0, 0}}, quantization(0.001, 0, 0, 0));
  const std::string east = las("east.las", {{30000000, 10, 0}}, quantization(0.001, 29000000, 0, 0));
  LASreaderMerged reader;
  ASSERT_TRUE(open(reader, {west, east}));
  EXPECT_EQ(err,
            "WARNING: i changed x_scale_factor from 0.001 to 0.01 to accommodate enlarged bounding box\n"
            "WARNING: i changed x_offset from 0 to 1.5e+07 to accommodate enlarged bounding box\n");
  EXPECT_EQ(reader.header.x_scale_factor, 0.01);
  EXPECT_EQ(reader.header.x_offset, 15000000);
  EXPECT_EQ(reader.header.y_scale_factor, 0.001);
  const std::vector<Point> points = read_all(reader);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[0].x, 0);
  EXPECT_DOUBLE_EQ(points[1].x, 30000000);
}

// With an area query, each file gets the area and a file lying wholly
// outside it is never opened: here it is destroyed after the populate pass
// and reading still succeeds.
TEST_F(MergedTest, AreaQuerySkipsFilesOutsideIt) {
  const std::string west = las("west.las", {{0, 0, 1}, {5, 5, 2}, {9, 9, 3}});
  const std::string east = las("east.las", {{100, 0, 4}, {105, 5, 5}});
  const std::string mid = las("mid.las", {{8, 8, 6}, {20, 20, 7}});
  struct Case {
    const char* name;
    int kind;
    std::vector<double> zs;
  };
  const Case cases[] = {{"rectangle", 3, {2, 3, 6}}, {"tile", 1, {2, 3, 6}}, {"circle", 2, {2, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lastest::write_las(east, {{100, 0, 4}, {105, 5, 5}}));
    LASreaderMerged reader;
    ASSERT_TRUE(open(reader, {west, east, mid}));
    bool ok = false;
    if (c.kind == 3) ok = reader.inside_rectangle(4, 4, 12, 12);
    if (c.kind == 1) ok = reader.inside_tile(4.0f, 4.0f, 8.0f);
    if (c.kind == 2) ok = reader.inside_circle(6.5, 6.5, 2.2);
    ASSERT_TRUE(ok);
    EXPECT_EQ(reader.header.min_x, c.kind == 2 ? 4.3 : 4.0);
    dir.write("east.las", "overwritten");
    testing::internal::CaptureStderr();
    std::vector<double> zs;
    for (const Point& p : read_all(reader)) zs.push_back(p.z);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(zs, c.zs);
    ASSERT_TRUE(reader.inside_none());
    EXPECT_EQ(reader.header.min_x, 0.0);
    EXPECT_EQ(reader.header.max_x, 105.0);
  }
}

// A file cut short, and one that can no longer be opened when its turn
// comes, are incomplete inputs with the points read from them; the files
// after them are still read.
TEST_F(MergedTest, FilesThatEndEarlyAreIncompleteInputs) {
  const std::string a = las("a.las", {{1, 1, 1}, {2, 2, 2}});
  const std::string cut = las("cut.las", {{3, 3, 3}, {4, 4, 4}, {5, 5, 5}});
  const std::string gone = las("gone.las", {{6, 6, 6}, {7, 7, 7}});
  const std::string d = las("d.las", {{8, 8, 8}});
  // One whole record of 20 bytes and 5 bytes of the next.
  ASSERT_EQ(truncate(cut.c_str(), static_cast<off_t>(lastest::read_file(cut).size() - 35)), 0);
  LASreaderMerged reader;
  ASSERT_TRUE(open(reader, {a, cut, gone, d}));
  EXPECT_EQ(reader.npoints, 8);
  dir.write("gone.las", "overwritten");
  testing::internal::CaptureStderr();
  std::vector<double> xs;
  for (const Point& p : read_all(reader)) xs.push_back(p.x);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(xs, (std::vector<double>{1, 2, 3, 8}));
  EXPECT_NE(err.find("WARNING: end-of-file after 1 of 3 points for '" + cut + "'\n"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR: could not open lasreaderlas for file '" + gone + "'\n"), std::string::npos) << err;
  const std::vector<LASincompleteInput>& incomplete = reader.get_incomplete_inputs();
  ASSERT_EQ(incomplete.size(), 2u);
  EXPECT_EQ(incomplete[0].file_name, cut);
  EXPECT_EQ(incomplete[0].points_read, 1);
  EXPECT_EQ(incomplete[0].points_announced, 3);
  EXPECT_EQ(incomplete[1].file_name, gone);
  EXPECT_EQ(incomplete[1].points_read, 0);
  EXPECT_EQ(incomplete[1].points_announced, 2);
}

// A compressed file whose 64-bit count no file could hold is read until its
// points end, which cannot be told from a cut: its points come, and it is
// an incomplete input. The merged count stops at the largest one.
TEST_F(MergedTest, CountNoFileCouldHoldAmongOthers) {
  const std::string a = las("a.las", {{1, 1, 1}, {2, 2, 2}});
  const std::string huge = dir.file("huge.qpk");
  {
    LASheader h;
    h.version_minor = 4;
    h.header_size = h.offset_to_point_data = LASheader::header_size_14;
    h.point_data_format = 1;
    h.point_data_record_length = 28;
    LASpoint p;
    ASSERT_TRUE(p.init(&h, 1, 28, &h));
    LASwriterLAS writer;
    ASSERT_TRUE(writer.open(huge.c_str(), &h, 2));
    for (int i = 0; i < 3; i++) {
      p.set_x(10 + i);
      p.set_y(10 + i);
      p.set_z(10 + i);
      ASSERT_TRUE(writer.write_point(&p));
    }
    ASSERT_GT(writer.close(), 0);
  }
  std::string bytes = lastest::read_file(huge);
  const uint32_t no_legacy_count = 0;
  const uint64_t count = uint64_t(1) << 63;
  bytes.replace(107, 4, reinterpret_cast<const char*>(&no_legacy_count), 4);
  bytes.replace(247, 8, reinterpret_cast<const char*>(&count), 8);
  dir.write("huge.qpk", bytes);

  LASreaderMerged reader;
  ASSERT_TRUE(open(reader, {huge, a}));
  EXPECT_EQ(reader.npoints, INT64_MAX);
  testing::internal::CaptureStderr();
  std::vector<double> xs;
  for (const Point& p : read_all(reader)) xs.push_back(p.x);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(xs, (std::vector<double>{10, 11, 12, 1, 2}));
  EXPECT_NE(err.find("WARNING: header of '" + huge + "' announces 9223372036854775808 points, more than any file "
                     "can hold. reading the points until they end\n"),
            std::string::npos)
      << err;
  const std::vector<LASincompleteInput>& incomplete = reader.get_incomplete_inputs();
  ASSERT_EQ(incomplete.size(), 1u);
  EXPECT_EQ(incomplete[0].file_name, huge);
  EXPECT_EQ(incomplete[0].points_read, 3);
}

// Files that cannot be merged are refused when added and do not stop the
// others; a file that cannot be opened in the populate pass fails open.
TEST_F(MergedTest, RefusedAndBrokenFiles) {
  const std::string a = las("a.las", {{1, 1, 1}});
  const std::string bin = dir.write("b.bin", "bin");
  LASreaderMerged reader;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(reader.add_file_name(a.c_str()));
  EXPECT_FALSE(reader.add_file_name(bin.c_str()));
  EXPECT_FALSE(reader.add_file_name(dir.file("missing.las").c_str()));
  EXPECT_FALSE(reader.add_file_name(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: cannot mix BIN with LAS. skipping '" + bin + "' ...\n" + "ERROR: file '" +
                dir.file("missing.las") + "' cannot be opened\n" + "ERROR: file name pointer is NULL\n");
  EXPECT_EQ(reader.get_file_name_number(), 1u);

  LASreaderMerged none;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(none.open());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no valid file names\n");

  const std::string garbage = dir.write("garbage.las", "this is no LAS file at all, just text");
  LASreaderMerged broken;
  EXPECT_FALSE(open(broken, {a, garbage}));
  EXPECT_NE(err.find("ERROR: could not open lasreaderlas for file '" + garbage + "'\n"), std::string::npos);
}

// Text files merge: points of every file in the merged quantization, and
// without the populate pass the counts and box of each file are added when
// it ends.
TEST_F(MergedTest, TextFilesWithAndWithoutPopulate) {
  const std::string a = dir.write("a.txt", "1000.25 2000.5 10\n1001 2001 11\n");
  // Far from the first file's first point, whose offsets the merged header
  // has: read in the merged quantization all the same.
  const std::string b = dir.write("b.txt", "heading\n5000000.01 7000000.02 -3\n");
  for (bool populate : {false, true}) {
    SCOPED_TRACE(populate ? "populated" : "not populated");
    LASreaderMerged reader;
    reader.set_parse_string("xyz");
    reader.set_populate_header(populate);
    ASSERT_TRUE(open(reader, {a, b})) << err;
    EXPECT_EQ(reader.get_format(), 6);
    const std::vector<Point> points = read_all(reader);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0].x, 1000.25);
    EXPECT_DOUBLE_EQ(points[1].y, 2001);
    EXPECT_DOUBLE_EQ(points[2].x, 5000000.01);
    EXPECT_DOUBLE_EQ(points[2].y, 7000000.02);
    EXPECT_DOUBLE_EQ(points[2].z, -3);
    EXPECT_EQ(reader.npoints, 3);
    EXPECT_EQ(reader.header.number_of_point_records, 3u);
    EXPECT_EQ(reader.header.number_of_points_by_return[0], 3u);
    EXPECT_DOUBLE_EQ(reader.header.min_x, 1000.25);
    EXPECT_DOUBLE_EQ(reader.header.max_x, 5000000.01);
    EXPECT_DOUBLE_EQ(reader.header.min_z, -3);
    EXPECT_DOUBLE_EQ(reader.header.max_z, 11);
  }
}

TEST_F(MergedTest, TextAndLASDoNotMix) {
  const std::string a = las("a.las", {{1, 1, 1}});
  const std::string t = dir.write("t.txt", "1 2 3\n");
  LASreaderMerged reader;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(reader.add_file_name(a.c_str()));
  EXPECT_FALSE(reader.add_file_name(t.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot mix TXT with LAS. skipping '" + t + "' ...\n");
  LASreaderMerged text;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(text.add_file_name(t.c_str()));
  EXPECT_FALSE(text.add_file_name(a.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot mix LAS with TXT. skipping '" + a + "' ...\n");
  // A text file that no line of parses fails the open.
  const std::string empty = dir.write("empty.txt", "nothing here\n");
  LASreaderMerged broken;
  EXPECT_FALSE(open(broken, {t, empty}));
  EXPECT_NE(err.find("ERROR: could not open lasreadertxt for file '" + empty + "'\n"), std::string::npos);
}

}  // namespace

// A file the selector passes over is opened again for the damage check
// unless the populate pass saw that it is whole and that a complete open
// would read and say nothing more, or a file list vouches for it with
// bounds that hold its header box. The far file is removed after the
// populate pass: reopening it makes it an incomplete input.
TEST_F(MergedTest, FilesPassedOverAreOpenedAgainOnlyWhenTheirCheckNeedsIt) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    bool geo_keys;  // a variable-length record before the points
    bool compressed;
    double listed[4];  // bounds of a file list, NaN: none
    bool opened_again;
    bool zero_z_scale = false;  // a header warned about at every open
  };
  const Case cases[] = {
      {"bare and whole", false, false, {nan, nan, nan, nan}, false},
      {"with a record before the points", true, false, {nan, nan, nan, nan}, true},
      {"compressed", false, true, {nan, nan, nan, nan}, true},
      {"with a record, listed bounds hold its box", true, false, {1000, 0, 1002, 2}, false},
      {"compressed, listed bounds equal to its box", false, true, {1000.5, 0.5, 1001.5, 1.5}, false},
      {"compressed, listed bounds that miss part of its box", false, true, {1000.6, 0.5, 1001.5, 1.5}, true},
      {"compressed, listed bounds not numbers", false, true, {nan, 0, 1002, 2}, true},
      {"bare, but a header warned about", false, false, {nan, nan, nan, nan}, true, true},
  };
  const std::vector<LASvlr_key_entry> keys = {{1024, 0, 1, 1}, {3072, 0, 1, 32633}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lastest::TempDir folder;
    const std::string near = folder.file("near.las");
    const std::string far = folder.file(c.compressed ? "far.qpk" : "far.las");
    ASSERT_TRUE(lastest::write_las(near, {{1, 1, 1}, {2, 2, 2}}));
    ASSERT_TRUE(lastest::write_las(far, {{1000.5, 0.5, 3}, {1001.5, 1.5, 4}}, {}, c.geo_keys ? keys : std::vector<LASvlr_key_entry>{},
                                   c.compressed ? Qopack::COMPRESSOR_POINTWISE_CHUNKED : 0, 100));
    if (c.zero_z_scale) {
      FILE* f = std::fopen(far.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      const double zero = 0.0;
      ASSERT_EQ(std::fseek(f, 147, SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(&zero, 8, 1, f), 1u);
      std::fclose(f);
    }
    LASreaderMerged reader;
    ASSERT_TRUE(reader.add_file_name(near.c_str()));
    ASSERT_TRUE(reader.add_file_name(far.c_str()));
    reader.set_listed_bounds(c.listed[0], c.listed[1], c.listed[2], c.listed[3]);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.zero_z_scale ? "WARNING: z scale factor is zero.\n" : "");
    std::vector<double> asked;
    reader.set_file_selector([&asked](double min_x, double, double, double) {
      asked.push_back(min_x);
      return min_x < 100.0;
    });
    ASSERT_EQ(unlink(far.c_str()), 0);
    testing::internal::CaptureStderr();
    std::vector<double> xs;
    for (const Point& p : read_all(reader)) xs.push_back(p.x);
    const std::string read_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(xs, (std::vector<double>{1, 2}));
    EXPECT_EQ(asked, (std::vector<double>{1, 1000.5}));
    EXPECT_EQ(reader.get_incomplete_inputs().size(), c.opened_again ? 1u : 0u);
    EXPECT_EQ(read_err.find("ERROR: could not open lasreaderlas for file '" + far + "'") != std::string::npos,
              c.opened_again)
        << read_err;
  }
}

// A whole file passed over unopened is still one whose damage is told: a
// bare file cut short, or announcing more points than it holds, is read.
TEST_F(MergedTest, DamagedBareFilesPassedOverAreStillRead) {
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut short" : "count beyond the file");
    lastest::TempDir folder;
    const std::string near = folder.file("near.las");
    const std::string far = folder.file("far.las");
    ASSERT_TRUE(lastest::write_las(near, {{1, 1, 1}}));
    ASSERT_TRUE(lastest::write_las(far, {{1000.5, 0.5, 3}, {1001.5, 1.5, 4}, {1001, 1, 5}}));
    if (cut) {
      ASSERT_EQ(truncate(far.c_str(), static_cast<off_t>(lastest::read_file(far).size() - 7)), 0);
    } else {
      FILE* f = std::fopen(far.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      const uint8_t four[4] = {4, 0, 0, 0};
      ASSERT_EQ(std::fseek(f, 107, SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(four, 1, 4, f), 4u);
      std::fclose(f);
    }
    LASreaderMerged reader;
    ASSERT_TRUE(open(reader, {near, far}));
    reader.set_file_selector([](double min_x, double, double, double) { return min_x < 100.0; });
    testing::internal::CaptureStderr();
    const std::vector<Point> points = read_all(reader);
    const std::string read_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(points.size(), cut ? 3u : 4u);
    ASSERT_EQ(reader.get_incomplete_inputs().size(), 1u) << read_err;
    EXPECT_EQ(reader.get_incomplete_inputs()[0].file_name, far);
  }
}
