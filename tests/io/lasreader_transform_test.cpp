// The transform on the read path: the reader base applies it to every
// point after the filter (also behind an area query), reports overflows
// when it is destroyed, the read opener resets it for each file and joins
// its mask, and the merged reader stamps per-file point source IDs through
// it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/lasfilter.h"
#include "filters/lastransform.h"
#include "io/lasreader.h"
#include "io/lasreader_merged.h"
#include "io/lasreadopener.h"
#include "support/argvector.h"
#include "support/lastestfiles.h"

namespace {

// Delivers `npoints` points whose X is their index and class index % 3.
class LASreaderCounting : public LASreader {
 public:
  explicit LASreaderCounting(int64_t n) {
    npoints = n;
    header.x_scale_factor = 1.0;
    EXPECT_TRUE(point.init(&header, 0, 20, &header));
  }
  int32_t get_format() const override { return 0; }
  bool seek(int64_t index) override {
    p_count = index;
    return true;
  }
  ByteStreamIn* get_stream() const override { return nullptr; }
  void close(bool) override {}

 protected:
  bool read_point_default() override {
    if (p_count >= npoints) return false;
    point.X = static_cast<int32_t>(p_count);
    point.classification = static_cast<uint8_t>(p_count % 3);
    p_count++;
    return true;
  }
};

TEST(ReaderTransform, EveryDeliveredPointIsTransformed) {
  LAStransform transform;
  ASSERT_TRUE(transform.parse(std::string("-translate_x 100 -set_user_data 9")));
  LASreaderCounting reader(4);
  reader.set_transform(&transform);
  std::vector<int32_t> xs;
  while (reader.read_point()) {
    xs.push_back(reader.point.X);
    EXPECT_EQ(reader.point.user_data, 9);
  }
  EXPECT_EQ(xs, (std::vector<int32_t>{100, 101, 102, 103}));
}

TEST(ReaderTransform, FilterFirstThenTransform) {
  // The filter sees the original class: "-set_classification 2 -keep_class 2".
  LAStransform transform;
  ASSERT_TRUE(transform.parse(std::string("-set_classification 2")));
  LASfilter filter;
  ASSERT_TRUE(filter.parse(std::string("-keep_class 2")));
  LASreaderCounting reader(9);
  reader.set_transform(&transform);
  reader.set_filter(&filter);
  std::vector<int32_t> xs;
  while (reader.read_point()) {
    xs.push_back(reader.point.X);
    EXPECT_EQ(reader.point.classification, 2);
  }
  EXPECT_EQ(xs, (std::vector<int32_t>{2, 5, 8}));
  EXPECT_EQ(reader.p_count, 9);
}

TEST(ReaderTransform, AreaQueriesStayInForce) {
  LAStransform transform;
  ASSERT_TRUE(transform.parse(std::string("-translate_x 0.5")));
  LASreaderCounting reader(10);
  reader.header.min_x = 0;
  reader.header.max_x = 9;
  reader.header.max_y = 1;
  ASSERT_TRUE(reader.inside_rectangle(2, -1, 5, 1));  // before the transform
  reader.set_transform(&transform);
  std::vector<int32_t> xs;
  while (reader.read_point()) xs.push_back(reader.point.X);
  // The area sees the raw points; the transform what the area keeps (x + 0.5
  // rounds half away from zero).
  EXPECT_EQ(xs, (std::vector<int32_t>{3, 4, 5}));
}

TEST(ReaderTransform, OverflowsAreReportedWhenTheReaderGoes) {
  LAStransform transform;
  ASSERT_TRUE(transform.parse(std::string("-translate_raw_x 1 -translate_x 2147483646")));
  testing::internal::CaptureStderr();
  {
    LASreaderCounting reader(3);
    reader.set_transform(&transform);
    while (reader.read_point()) {
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: total of 2 overflows caused by '-translate_x 2147483646.000000 '\n");
}

class OpenerTransform : public testing::Test {
 protected:
  // Two files: a.las with 3 points and b.las with 2, both class 2 except
  // the last point of a.las.
  void SetUp() override {
    std::vector<lastest::Point> a = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3, 5}};
    std::vector<lastest::Point> b = {{4, 4, 4}, {5, 5, 5}};
    ASSERT_TRUE(lastest::write_las(dir.file("a.las"), a));
    ASSERT_TRUE(lastest::write_las(dir.file("b.las"), b));
  }

  // Parses `options` (after "-i a.las b.las") into the opener.
  bool parse(LASreadOpener& opener, std::vector<std::string> options) {
    std::vector<std::string> args = {"-i", dir.file("a.las"), dir.file("b.las")};
    args.insert(args.end(), options.begin(), options.end());
    lastest::ArgVector v(args);
    return opener.parse(v.argc(), v.argv());
  }

  lastest::TempDir dir;
};

TEST_F(OpenerTransform, MergedReaderStampsFlightlines) {
  LASreadOpener opener;
  ASSERT_TRUE(parse(opener, {"-faf", "7"}));
  opener.set_merged(true);
  std::unique_ptr<LASreader> reader(opener.open());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->header.file_source_ID, 0);
  std::vector<int> ids;
  while (reader->read_point()) ids.push_back(reader->point.point_source_ID);
  EXPECT_EQ(ids, (std::vector<int>{7, 7, 7, 8, 8}));
}

TEST_F(OpenerTransform, SingleFilesAreStampedByTheirPosition) {
  LASreadOpener opener;
  ASSERT_TRUE(parse(opener, {"-faf", "7", "-translate_z", "1"}));
  std::vector<int> ids;
  std::vector<int32_t> zs;
  while (opener.active()) {
    std::unique_ptr<LASreader> reader(opener.open());
    ASSERT_NE(reader, nullptr);
    while (reader->read_point()) {
      ids.push_back(reader->point.point_source_ID);
      zs.push_back(reader->point.Z);
    }
  }
  EXPECT_EQ(ids, (std::vector<int>{7, 7, 7, 8, 8}));
  EXPECT_EQ(zs, (std::vector<int32_t>{200, 300, 400, 500, 600}));
}

TEST_F(OpenerTransform, MergedReaderAppliesTheTransformAfterTheFilter) {
  LASreadOpener opener;
  ASSERT_TRUE(parse(opener, {"-keep_class", "2", "-set_classification", "6", "-scale_z", "2"}));
  opener.set_merged(true);
  opener.set_decompress_selective(1);
  EXPECT_EQ(opener.get_decompress_selective(), 0x3u);
  std::unique_ptr<LASreader> reader(opener.open());
  ASSERT_NE(reader, nullptr);
  std::vector<int32_t> zs;
  while (reader->read_point()) {
    EXPECT_EQ(reader->point.classification, 6);
    zs.push_back(reader->point.Z);
  }
  EXPECT_EQ(zs, (std::vector<int32_t>{200, 400, 800, 1000}));
}

TEST_F(OpenerTransform, FilteredTransformDeliversEveryPoint) {
  LASreadOpener opener;
  ASSERT_TRUE(parse(opener, {"-keep_class", "2", "-translate_z", "1", "-filtered_transform"}));
  opener.set_merged(true);
  std::unique_ptr<LASreader> reader(opener.open());
  ASSERT_NE(reader, nullptr);
  std::vector<int32_t> zs;
  while (reader->read_point()) zs.push_back(reader->point.Z);
  EXPECT_EQ(zs, (std::vector<int32_t>{200, 300, 300, 500, 600}));
}

TEST_F(OpenerTransform, ApplyFileSourceIdStampsTheHeaderId) {
  // write_las leaves file_source_ID 0; the stamp is that ID.
  LASreadOpener opener;
  ASSERT_TRUE(parse(opener, {"-apply_file_source_ID", "-set_point_source", "9"}));
  std::unique_ptr<LASreader> reader(opener.open());
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->read_point());
  // "-set_point_source 9" came first; the stamp replaced it.
  EXPECT_EQ(reader->point.point_source_ID, 0);
  EXPECT_EQ(opener.get_transform()->format_commands(), "-set_point_source 0 ");
}

}  // namespace
