// The readers that pass points on: "-stored" (a compressed copy in memory)
// and "-pipe_on" (a LAS stream on standard output) deliver what a plain read
// delivers, and their copies read back equal.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/lasfile_fixture.h"
#include "io/lasreader_pipeon.h"
#include "io/lasreader_stored.h"
#include "io/lasreadopener.h"
#include "las/bytestreamin_array.h"
#include "support/argvector.h"
#include "support/realdata.h"
#include "support/tempdir.h"

namespace {

// Every point of a reader, kept as points of the reader's own layout.
std::vector<std::unique_ptr<LASpoint>> read_points(LASreader& reader) {
  std::vector<std::unique_ptr<LASpoint>> points;
  while (reader.read_point()) {
    auto copy = std::make_unique<LASpoint>();
    EXPECT_TRUE(copy->init(&reader.header, reader.point.num_items, reader.point.items, &reader.header));
    *copy = reader.point;
    points.push_back(std::move(copy));
  }
  return points;
}

void expect_same_points(const std::vector<std::unique_ptr<LASpoint>>& a,
                        const std::vector<std::unique_ptr<LASpoint>>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    lasfile::expect_same_point(*a[i], *b[i], static_cast<uint32_t>(i));
    if (testing::Test::HasFailure()) return;
  }
}

// A reader with the opener that owns its filter (and outlives it).
struct Opened {
  std::unique_ptr<LASreadOpener> opener = std::make_unique<LASreadOpener>();
  std::unique_ptr<LASreader> reader;
  explicit operator bool() const { return reader != nullptr; }
  LASreader& operator*() const { return *reader; }
  LASreader* get() const { return reader.get(); }
  LASreader* release() { return reader.release(); }
};

Opened open_with(const std::vector<std::string>& args, std::string& err) {
  Opened opened;
  const lastest::Parsed parsed = lastest::parse(*opened.opener, args);
  EXPECT_TRUE(parsed.ok) << parsed.err;
  testing::internal::CaptureStderr();
  opened.reader.reset(opened.opener->open());
  err = testing::internal::GetCapturedStderr();
  return opened;
}

// Files of the layouts that compress differently: legacy items, LAS 1.4
// items (which only the layered compressor takes) and extra bytes.
struct Layout {
  const char* name;
  uint8_t minor;
  uint8_t format;
  uint16_t extra_bytes;
};
const Layout layouts[] = {
    {"LAS 1.2 point type 1", 2, 1, 0},
    {"LAS 1.3 point type 3 with extra bytes", 3, 3, 5},
    {"LAS 1.4 point type 6", 4, 6, 0},
    {"LAS 1.4 point type 8 with extra bytes", 4, 8, 4},
};

std::string write_layout(const lastest::TempDir& dir, const Layout& l, uint32_t count) {
  LASheader header;
  lasfile::make_header(header, l.minor, l.format, l.extra_bytes, count, false);
  const std::vector<uint8_t> bytes = lasfile::write_file(header, count);
  EXPECT_FALSE(bytes.empty());
  return dir.write(std::string("layout") + std::to_string(l.format) + ".las",
                   std::string(bytes.begin(), bytes.end()));
}

// "-stored" delivers the points of a plain read, and its copy, a whole
// compressed file, decodes to the same points.
TEST(StoredReader, SamePointsAndACopyThatReadsBack) {
  lastest::TempDir dir;
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::string name = write_layout(dir, l, 1500);
    std::string err;
    Opened plain = open_with({"-i", name}, err);
    ASSERT_TRUE(plain) << err;
    const std::vector<std::unique_ptr<LASpoint>> expected = read_points(*plain);
    ASSERT_EQ(expected.size(), 1500u);

    Opened reader = open_with({"-i", name, "-stored"}, err);
    ASSERT_TRUE(reader) << err;
    EXPECT_EQ(err, "");
    auto* stored = dynamic_cast<LASreaderStored*>(reader.get());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->npoints, 1500);
    expect_same_points(read_points(*stored), expected);
    ASSERT_TRUE(stored->is_stored_complete());

    LASreaderLAS copy;
    ASSERT_TRUE(copy.open(new ByteStreamInArrayLE(stored->get_stored_data(), stored->get_stored_size())));
    EXPECT_EQ(copy.get_format(), LASreader::format_qpk);
    expect_same_points(read_points(copy), expected);
  }
}

// With a filter, the copy holds the points delivered and says so in its
// count.
TEST(StoredReader, CopyHoldsTheFilteredPoints) {
  lastest::TempDir dir;
  const std::string name = write_layout(dir, layouts[0], 640);
  std::string err;
  Opened reader = open_with({"-i", name, "-stored", "-keep_class", "3"}, err);
  ASSERT_TRUE(reader) << err;
  auto* stored = dynamic_cast<LASreaderStored*>(reader.get());
  ASSERT_NE(stored, nullptr);
  const std::vector<std::unique_ptr<LASpoint>> kept = read_points(*stored);
  EXPECT_EQ(kept.size(), 20u);  // classification i % 32 == 3
  LASreaderLAS copy;
  ASSERT_TRUE(copy.open(new ByteStreamInArrayLE(stored->get_stored_data(), stored->get_stored_size())));
  EXPECT_EQ(copy.npoints, 20);
  expect_same_points(read_points(copy), kept);
}

// On real survey points the copy is a fraction of the raw records.
TEST(StoredReader, RealTileCopyIsWellUnderRawSize) {
  SKIP_WITHOUT_REAL_DATA();
  for (const char* file : {"autzen_trim.las", "autzen_trim_7.las"}) {
    SCOPED_TRACE(file);
    std::string err;
    Opened reader = open_with({"-i", lastest::real_file(file), "-stored"}, err);
    ASSERT_TRUE(reader) << err;
    auto* stored = dynamic_cast<LASreaderStored*>(reader.get());
    ASSERT_NE(stored, nullptr);
    const int64_t raw = stored->npoints * stored->header.point_data_record_length;
    int64_t count = 0;
    while (stored->read_point()) count++;
    ASSERT_EQ(count, stored->npoints);
    ASSERT_TRUE(stored->is_stored_complete());
    EXPECT_LT(stored->get_stored_size(), raw / 2) << "raw " << raw << " stored " << stored->get_stored_size();
  }
}

// "-pipe_on" writes a LAS stream that reads back as the points delivered;
// a filter's shorter count is corrected where the output can seek.
TEST(PipeOnReader, StreamReadsBackEqual) {
  lastest::TempDir dir;
  for (const bool filtered : {false, true}) {
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::string(l.name) + (filtered ? " filtered" : ""));
      const std::string name = write_layout(dir, l, 700);
      std::vector<std::string> args = {"-i", name};
      if (filtered) args.insert(args.end(), {"-keep_return", "1", "2"});
      std::string err;
      Opened plain = open_with(args, err);
      ASSERT_TRUE(plain) << err;
      const std::vector<std::unique_ptr<LASpoint>> expected = read_points(*plain);
      Opened inner = open_with(args, err);
      ASSERT_TRUE(inner) << err;
      const std::string piped = dir.file("piped.las");
      FILE* out = std::fopen(piped.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::vector<std::unique_ptr<LASpoint>> delivered;
      {
        LASreaderPipeOn reader;
        ASSERT_TRUE(reader.open(inner.release(), out));
        delivered = read_points(reader);
      }
      ASSERT_EQ(std::fclose(out), 0);
      if (filtered) {
        EXPECT_LT(expected.size(), 700u / 2);
      }
      expect_same_points(delivered, expected);
      LASreaderLAS back;
      ASSERT_TRUE(back.open(piped.c_str()));
      EXPECT_EQ(back.npoints, static_cast<int64_t>(delivered.size()));
      expect_same_points(read_points(back), delivered);
    }
  }
}

TEST(WrappedReaders, NoInnerReader) {
  LASreaderStored stored;
  LASreaderPipeOn piped;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(stored.open(nullptr));
  EXPECT_FALSE(piped.open(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no lasreader\nERROR: no lasreader\n");
  EXPECT_FALSE(stored.read_point());
  EXPECT_FALSE(piped.read_point());
}

}  // namespace
