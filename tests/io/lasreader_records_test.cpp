// Raw records straight from the read buffer (peek_records, skip_records)
// mixed with read_point(): together they deliver every point once, in file
// order, with the coordinates read_point() alone gives, and stop where
// read_point() would; readers that change points offer none.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filters/lasfilter.h"
#include "io/lasreader_las.h"
#include "io/lasreader_merged.h"
#include "support/lastestfiles.h"

namespace {

// read_all fills this by copying the first sizeof(Xyz) bytes of each raw record, so the record
// must begin with X, Y and Z as 32-bit integers in host order, with no padding between the fields.
struct Xyz {
  int32_t X, Y, Z;
  bool operator==(const Xyz& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
};

// Every point of the reader through read_point() alone (mixed = false) or
// through records wherever the reader offers them, skipping them in
// batches of changing sizes.
std::vector<Xyz> read_all(LASreader& reader, bool mixed, uint32_t* offered = nullptr) {
  std::vector<Xyz> points;
  // Counts record batches, so each batch can take a different size.
  uint32_t round = 0;
  while (true) {
    const uint8_t* records = nullptr;
    uint32_t length = 0;
    // With mixed false, peek_records is never called, so every point comes through read_point().
    const uint32_t count = mixed ? reader.peek_records(&records, &length) : 0;
    if (count > 0) {
      // The batch size cycles through 1 to 50. For example, round 0 takes 1, round 1 takes 8,
      // round 7 takes 50 and round 8 takes 7. A batch never takes more than the records offered.
      const uint32_t take = std::min<uint32_t>(count, 1 + (round++ * 7) % 50);
      for (uint32_t i = 0; i < take; ++i) {
        Xyz p;
        // Records lie length bytes apart. The size_t cast keeps i * length from being computed in
        // 32 bits.
        std::memcpy(&p, records + static_cast<size_t>(i) * length, sizeof(p));
        points.push_back(p);
      }
      // Consumes exactly the copied records, so the next peek or read_point() continues right
      // after them.
      reader.skip_records(take);
      if (offered != nullptr) *offered += take;
      // Asks for records again before falling back to a single read_point().
      continue;
    }
    // In both modes only read_point() ends the loop, so the mixed pass stops where the plain one
    // does.
    if (!reader.read_point()) break;
    points.push_back({reader.point.X, reader.point.Y, reader.point.Z});
  }
  return points;
}

std::vector<lastest::Point> line_points(int count, double x0) {
  std::vector<lastest::Point> points;
  // x steps by 0.5 from x0, y cycles through 100 to 116 and z through 10 to 14. For example, i =
  // 20 gives (x0 + 10, 103, 10).
  for (int i = 0; i < count; ++i) points.push_back({x0 + i * 0.5, 100.0 + (i % 17), 10.0 + (i % 5)});
  return points;
}

void set_count(const std::string& path, uint32_t count) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  // Writes count's 4 bytes in host byte order at byte 107 of the file.
  ASSERT_EQ(std::fseek(f, 107, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(&count, 4, 1, f), 1u);
  std::fclose(f);
}

void cut(const std::string& path, off_t bytes) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Shrinks the file by bytes from its end and leaves the header untouched.
  ASSERT_EQ(truncate(path.c_str(), info.st_size - bytes), 0);
}

TEST(ReaderRecords, RecordsAndReadPointDeliverTheSamePoints) {
  struct Case {
    const char* name;
    int points;
    int64_t announced;  // -1: as written
    off_t cut_bytes;
    size_t expected;
    bool incomplete;
  };
  // 30,000 points of 20 bytes fill more than two read blocks.
  const Case cases[] = {
      {"points over several blocks", 30000, -1, 0, 30000, false},
      {"fewer announced than held", 30000, 20000, 0, 20000, false},
      {"announced none", 500, 0, 0, 0, false},
      {"cut inside the last record", 30000, -1, 7, 29999, true},
      {"cut at a block's end", 30000, -1, 20 * (30000 - 13107), 13107, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lastest::TempDir dir;
    const std::string path = dir.file("a.las");
    ASSERT_TRUE(lastest::write_las(path, line_points(c.points, 1000.0)));
    if (c.announced >= 0) set_count(path, static_cast<uint32_t>(c.announced));
    // The cut follows write_las, so the header still holds the written count. Cutting 7 bytes
    // leaves 29999 whole records; cutting 20 * (30000 - 13107) bytes leaves exactly 13107.
    if (c.cut_bytes > 0) cut(path, c.cut_bytes);
    std::vector<Xyz> got[2];
    // Shared by both passes, but only the mixed pass adds to it.
    uint32_t offered = 0;
    for (int mixed = 0; mixed < 2; ++mixed) {
      LASreaderLAS reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      // Output on stderr is captured and discarded during the read.
      testing::internal::CaptureStderr();
      got[mixed] = read_all(reader, mixed == 1, &offered);
      testing::internal::GetCapturedStderr();
      // skip_records must advance p_count just as read_point() does.
      EXPECT_EQ(reader.p_count, static_cast<int64_t>(got[mixed].size()));
      EXPECT_EQ(reader.get_incomplete_inputs().size(), c.incomplete ? 1u : 0u);
    }
    EXPECT_EQ(got[0].size(), c.expected);
    EXPECT_TRUE(got[0] == got[1]);
    if (c.expected > 1000) {
      // With 30000 expected, more than 15000 points must arrive as records, so falling back mostly
      // to read_point() fails here.
      EXPECT_GT(offered, c.expected / 2);
    }
  }
}

TEST(ReaderRecords, MergedFilesOfOneQuantizationOfferRecords) {
  lastest::TempDir dir;
  ASSERT_TRUE(lastest::write_las(dir.file("a.las"), line_points(20000, 1000.0)));
  ASSERT_TRUE(lastest::write_las(dir.file("b.las"), line_points(5, 20000.0)));
  ASSERT_TRUE(lastest::write_las(dir.file("c.las"), line_points(15000, 30000.0)));
  lastest::Quantization coarse;
  coarse.scale[0] = 0.5;
  // d.las differs from c.las only in its x scale factor of 0.5.
  ASSERT_TRUE(lastest::write_las(dir.file("d.las"), line_points(15000, 30000.0), coarse));
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool offers;
  };
  const Case cases[] = {
      {"one quantization", {"a.las", "b.las", "c.las"}, true},
      {"converted into the merged quantization", {"a.las", "d.las"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Xyz> got[2];
    uint32_t offered = 0;
    for (int mixed = 0; mixed < 2; ++mixed) {
      LASreaderMerged reader;
      for (const std::string& f : c.files) ASSERT_TRUE(reader.add_file_name(dir.file(f).c_str()));
      testing::internal::CaptureStderr();
      ASSERT_TRUE(reader.open());
      got[mixed] = read_all(reader, mixed == 1, &offered);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(reader.p_count, static_cast<int64_t>(got[mixed].size()));
    }
    EXPECT_TRUE(got[0] == got[1]);
    // The mixed pass alone adds to offered, so this checks whether the merged reader offered
    // records at all.
    EXPECT_EQ(offered > 0, c.offers);
  }
}

TEST(ReaderRecords, PlausibleBoxes) {
  struct Case {
    const char* name;
    double min_x, max_x, scale, offset;
    bool expected;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"a box of real coordinates", 500000.0, 500040.0, 0.01, 500000.0, true},
      {"up to the last integer", -21474836.48, 21474836.47, 0.01, 0.0, true},
      // A writer that stored the bounds in integer units.
      {"bounds in integer units", -235434519.0, -234935841.0, 0.001, 0.0, false},
      {"inverted", 10.0, 5.0, 0.01, 0.0, false},
      {"not a number", nan, 5.0, 0.01, 0.0, false},
      {"scale factor zero", 0.0, 5.0, 0.0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASheader h;
    // A fixed valid y box leaves the x fields to decide each case.
    h.min_y = 0.0;
    h.max_y = 1.0;
    h.y_scale_factor = 0.01;
    h.min_x = c.min_x;
    h.max_x = c.max_x;
    h.x_scale_factor = c.scale;
    h.x_offset = c.offset;
    // At scale 0.01, -21474836.48 and 21474836.47 give the integers -2147483648 and 2147483647,
    // the ends of int32. At scale 0.001, -235434519 gives about -2.35e11, beyond that range.
    EXPECT_EQ(is_plausible_xy_box(h), c.expected);
  }
}

TEST(ReaderRecords, FilteredReadersOfferNone) {
  lastest::TempDir dir;
  const std::string path = dir.file("a.las");
  ASSERT_TRUE(lastest::write_las(path, line_points(1000, 1000.0)));
  LASfilter filter;
  // z in line_points cycles through 10 to 14, so the expectations below require some but not all
  // points to pass.
  ASSERT_TRUE(filter.parse(std::string("-keep_z 11 13")));
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  reader.set_filter(&filter);
  uint32_t offered = 0;
  const std::vector<Xyz> got = read_all(reader, true, &offered);
  // A reader with a filter offers no records, so every point comes through read_point().
  EXPECT_EQ(offered, 0u);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), 1000u);
}

}  // namespace
