// Buffered reading: a central file, then exactly the neighbour points within
// the buffer around it, chosen with and without the boxes of a file list.
#include "io/lasreader_buffered.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/lasreader_las.h"
#include "io/lasreadopener.h"
#include "support/argvector.h"
#include "support/lastestfiles.h"
#include "support/realdata.h"

namespace {

// What a point is, for comparing: its integers and the fields that tell
// two points of a survey apart.
struct Record {
  int32_t X, Y, Z;
  uint16_t intensity;
  double gps_time;
  uint8_t return_number;
  bool operator==(const Record& o) const {
    return X == o.X && Y == o.Y && Z == o.Z && intensity == o.intensity && gps_time == o.gps_time &&
           return_number == o.return_number;
  }
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << r.X << " " << r.Y << " " << r.Z << " i" << r.intensity << " t" << r.gps_time;
}

Record record_of(const LASpoint& p) { return {p.X, p.Y, p.Z, p.intensity, p.gps_time, p.return_number}; }

std::vector<Record> read_all(LASreader& reader) {
  std::vector<Record> records;
  while (reader.read_point()) records.push_back(record_of(reader.point));
  return records;
}

std::vector<Record> read_file(const std::string& name) {
  LASreaderLAS reader;
  EXPECT_TRUE(reader.open(name.c_str())) << name;
  return read_all(reader);
}

struct Box {
  double min_x, min_y, max_x, max_y;
};

Box header_box(const std::string& name) {
  LASreaderLAS reader;
  EXPECT_TRUE(reader.open(name.c_str(), 512, true)) << name;
  return {reader.header.min_x, reader.header.min_y, reader.header.max_x, reader.header.max_y};
}

// The buffer points the plain way: every point of every neighbour, in list
// order, inside the central box grown by the buffer (half-open, as area
// queries are). All files share one quantization, so integers compare.
std::vector<Record> brute_force(const Box& central, const std::vector<std::string>& neighbors, double buffer) {
  std::vector<Record> selected;
  for (const std::string& name : neighbors) {
    LASreaderLAS reader;
    EXPECT_TRUE(reader.open(name.c_str()));
    while (reader.read_point()) {
      const double x = reader.point.get_x();
      const double y = reader.point.get_y();
      if (x >= central.min_x - buffer && x < central.max_x + buffer && y >= central.min_y - buffer &&
          y < central.max_y + buffer) {
        selected.push_back(record_of(reader.point));
      }
    }
  }
  return selected;
}

// Opens the next reader of the opener with stderr captured into err.
std::unique_ptr<LASreader> open_next(LASreadOpener& opener, std::string& err) {
  testing::internal::CaptureStderr();
  std::unique_ptr<LASreader> reader(opener.open());
  err = testing::internal::GetCapturedStderr();
  return reader;
}

class RealGridTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_REAL_DATA();
    // Columns 77050, 77055, 77060 (x) and rows 627755, 627760 (y): 50 m
    // tiles, listed row by row.
    for (const char* row : {"627755", "627760"}) {
      for (const char* col : {"77050", "77055", "77060"}) {
        tiles.push_back(lastest::real_file(std::string("ign_ground_tiles/test_data_") + col + "_" + row +
                                           "_LA93_IGN69_ground.las"));
      }
    }
  }
  // A file list of the tiles, with their boxes or names alone.
  std::string file_list(bool with_boxes) const {
    std::string text;
    for (size_t i = 0; i < tiles.size(); i++) {
      if (with_boxes) {
        const Box b = header_box(tiles[i]);
        char line[512];
        std::snprintf(line, sizeof(line), "%zu,0,%.2f,%.2f,%.2f,%.2f,%s\n", i, b.min_x, b.min_y, b.max_x, b.max_y,
                      tiles[i].c_str());
        text += line;
      } else {
        text += tiles[i] + "\n";
      }
    }
    return dir.write(with_boxes ? "boxes.txt" : "names.txt", text);
  }

  // Checks one buffered reader of tile `central` against the tiles: the
  // central points first and in order, then the brute-force selection from
  // the other tiles, and a header that says so.
  void expect_buffered(LASreader& reader, size_t central, double buffer) {
    SCOPED_TRACE(tiles[central]);
    const std::vector<Record> own = read_file(tiles[central]);
    const Box box = header_box(tiles[central]);
    std::vector<std::string> others;
    for (size_t i = 0; i < tiles.size(); i++) {
      if (i != central) others.push_back(tiles[i]);
    }
    const std::vector<Record> expected = brute_force(box, others, buffer);
    ASSERT_FALSE(expected.empty());

    const LASheader& h = reader.header;
    ASSERT_TRUE(h.vlr_lasoriginal);
    EXPECT_EQ(h.vlr_lasoriginal->number_of_point_records, own.size());
    EXPECT_EQ(h.vlr_lasoriginal->min_x, box.min_x);
    EXPECT_EQ(h.vlr_lasoriginal->max_y, box.max_y);
    EXPECT_EQ(reader.npoints, static_cast<int64_t>(own.size() + expected.size()));
    EXPECT_EQ(h.number_of_point_records, own.size() + expected.size());
    EXPECT_LT(h.min_x, box.min_x + 0.5 * (box.max_x - box.min_x));
    EXPECT_GE(h.min_x, box.min_x - buffer);
    EXPECT_LT(h.max_x, box.max_x + buffer);

    const std::vector<Record> all = read_all(reader);
    ASSERT_EQ(all.size(), own.size() + expected.size());
    EXPECT_EQ(std::vector<Record>(all.begin(), all.begin() + own.size()), own);
    EXPECT_EQ(std::vector<Record>(all.begin() + own.size(), all.end()), expected);
  }

  lastest::TempDir dir;
  std::vector<std::string> tiles;
};

// The bottom middle tile with "-neighbors": its five neighbours are all
// opened and only their points within 10 m are added.
TEST_F(RealGridTest, NeighborsWithinTheBuffer) {
  std::vector<std::string> args = {"-i", tiles[1], "-buffered", "10", "-neighbors"};
  for (size_t i = 0; i < tiles.size(); i++) {
    if (i != 1) args.push_back(tiles[i]);
  }
  LASreadOpener opener;
  const lastest::Parsed parsed = lastest::parse(opener, args);
  ASSERT_TRUE(parsed.ok) << parsed.err;
  std::string err;
  std::unique_ptr<LASreader> reader = open_next(opener, err);
  ASSERT_TRUE(reader) << err;
  auto* buffered = dynamic_cast<LASreaderBuffered*>(reader.get());
  ASSERT_NE(buffered, nullptr);
  EXPECT_EQ(buffered->get_neighbor_file_name_number(), 5u);
  const std::string added = "LASreaderBuffered: adding " + std::to_string(buffered->get_number_buffered_points()) +
                            " buffer points.\n";
  EXPECT_EQ(err, added);
  expect_buffered(*reader, 1, 10.0);
}

// Every tile of a "-lof" list in turn: with the boxes in the list only the
// tiles that touch the grown box are neighbours (three for a corner, five
// for a middle tile), and the points are the same as without boxes.
TEST_F(RealGridTest, FileListWithAndWithoutBoxes) {
  const size_t expected_neighbors[6] = {3, 5, 3, 3, 5, 3};
  for (const bool with_boxes : {true, false}) {
    SCOPED_TRACE(with_boxes ? "with boxes" : "names only");
    LASreadOpener opener;
    const lastest::Parsed parsed = lastest::parse(opener, {"-lof", file_list(with_boxes), "-buffered", "5"});
    ASSERT_TRUE(parsed.ok) << parsed.err;
    for (size_t t = 0; t < tiles.size(); t++) {
      ASSERT_TRUE(opener.active());
      std::string err;
      std::unique_ptr<LASreader> reader = open_next(opener, err);
      ASSERT_TRUE(reader) << err;
      auto* buffered = dynamic_cast<LASreaderBuffered*>(reader.get());
      ASSERT_NE(buffered, nullptr);
      EXPECT_EQ(buffered->get_neighbor_file_name_number(), with_boxes ? expected_neighbors[t] : 5u) << t;
      expect_buffered(*reader, t, 5.0);
    }
    EXPECT_FALSE(opener.active());
  }
}

class BufferedTest : public testing::Test {
 protected:
  std::string las(const std::string& name, const std::vector<lastest::Point>& points,
                  const lastest::Quantization& q = {}) {
    return lastest::las_in(dir, name, points, q);
  }
  // Real coordinates of every point the opener's first reader delivers.
  std::vector<lastest::Point> read_opened(const std::vector<std::string>& args, std::string& err) {
    LASreadOpener opener;
    const lastest::Parsed parsed = lastest::parse(opener, args);
    EXPECT_TRUE(parsed.ok) << parsed.err;
    std::unique_ptr<LASreader> reader = open_next(opener, err);
    std::vector<lastest::Point> points;
    if (!reader) return points;
    testing::internal::CaptureStderr();
    while (reader->read_point()) points.push_back({reader->point.get_x(), reader->point.get_y(), reader->point.get_z()});
    reader.reset();
    err += testing::internal::GetCapturedStderr();
    return points;
  }
  static std::vector<double> xs(const std::vector<lastest::Point>& points) {
    std::vector<double> list;
    for (const lastest::Point& p : points) list.push_back(p.x);
    return list;
  }
  lastest::TempDir dir;
};

// The options that act on points act once on each point delivered: the
// filter and the transform (by the readers of the files, before points are
// buffered) and the area query (on central and buffer points alike).
TEST_F(BufferedTest, FilterTransformAndAreaActOncePerPoint) {
  const std::string center = las("center.las", {{10, 10, 1}, {15, 15, 2, 6}, {19, 19, 3}});
  const std::string east = las("east.las", {{21, 10, 4}, {22, 12, 5, 6}, {35, 10, 6}});
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<double> x;
    std::vector<double> z;
  };
  const Case cases[] = {
      {"plain", {}, {10, 15, 19, 21, 22}, {1, 2, 3, 4, 5}},
      {"filter", {"-keep_class", "2"}, {10, 19, 21}, {1, 3, 4}},
      {"transform", {"-translate_z", "100"}, {10, 15, 19, 21, 22}, {101, 102, 103, 104, 105}},
      {"area", {"-inside", "12", "0", "21.5", "100"}, {15, 19, 21}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-i", center, "-neighbors", east, "-buffered", "5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string err;
    const std::vector<lastest::Point> points = read_opened(args, err);
    EXPECT_EQ(xs(points), c.x) << err;
    std::vector<double> z;
    for (const lastest::Point& p : points) z.push_back(p.z);
    EXPECT_EQ(z, c.z);
  }
}

// A central file near the end of the 32-bit range at its scale (the
// neighbour, with another offset, lies beyond it): the buffer reaches out, so the quantization changes (with the warnings) and
// every point, central and buffered, keeps its true coordinates instead of
// being clamped at the integer limit.
TEST_F(BufferedTest, GrownBoxBeyondIntegersChangesQuantization) {
  lastest::Quantization fine;
  fine.scale[0] = fine.scale[1] = fine.scale[2] = 0.001;
  const double edge = 2147483.0;  // 2147483647 units of 0.001 end at 2147483.647
  const std::string center = las("center.las", {{edge - 40, 100, 1}, {edge, 110, 2}}, fine);
  lastest::Quantization shifted = fine;
  shifted.offset[0] = 2000000.0;
  const std::string east = las("east.las", {{edge + 5.125, 100, 3}, {edge + 30, 100, 4}}, shifted);
  std::string err;
  const std::vector<lastest::Point> points =
      read_opened({"-i", center, "-neighbors", east, "-buffered", "10"}, err);
  // The box spans little: moving the offset to its centre suffices.
  EXPECT_NE(err.find("WARNING: i changed x_offset from 0 to 2.14747e+06 to accommodate enlarged bounding box\n"),
            std::string::npos)
      << err;
  ASSERT_EQ(points.size(), 3u) << err;
  EXPECT_DOUBLE_EQ(points[0].x, edge - 40);
  EXPECT_DOUBLE_EQ(points[1].x, edge);
  EXPECT_DOUBLE_EQ(points[2].x, edge + 5.125);
  EXPECT_DOUBLE_EQ(points[2].z, 3);
}

TEST_F(BufferedTest, Failures) {
  const std::string center = las("center.las", {{10, 10, 1}});
  const std::string missing = dir.file("missing.las");
  const std::string east = las("east.las", {{16, 10, 4}});
  struct Case {
    const char* name;
    std::string central;
    std::vector<std::string> neighbors;
    bool opens;
    std::string err;  // the end of what open() prints
    size_t points;
  };
  const Case cases[] = {
      {"no central file", "", {east}, false, "ERROR: no input name\n", 0},
      {"missing central file", missing, {east}, false, "ERROR: opening '" + missing + "'\n", 0},
      // A neighbour that cannot be read is named and left out; the central
      // file is read all the same.
      {"missing neighbour", center, {missing, east}, true,
       "ERROR: file '" + missing + "' cannot be opened\nLASreaderBuffered: adding 1 buffer points.\n", 2},
      {"only neighbour missing", center, {missing}, true, "ERROR: file '" + missing + "' cannot be opened\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASreaderBuffered reader;
    reader.set_buffer_size(10);
    reader.set_file_name(c.central.c_str());
    for (const std::string& n : c.neighbors) reader.add_neighbor_file_name(n.c_str());
    testing::internal::CaptureStderr();
    const bool opened = reader.open();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.opens);
    ASSERT_GE(err.size(), c.err.size()) << err;
    EXPECT_EQ(err.substr(err.size() - c.err.size()), c.err);
    if (opened) {
      EXPECT_EQ(read_all(reader).size(), c.points);
    }
  }
}

}  // namespace
