// Reading a raw LAS file in stretches, as a spatial index has it read: a
// seek to each stretch's first point, then its points one by one or as raw
// records. After a seek the reader reads only a few records and then ever
// larger blocks, so stretches that begin, end or meet at the edges of those
// blocks must still deliver every point once, in order, and a file cut
// short inside a stretch must end as a plain read of it ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compression/laschunkreader.h"
#include "io/lasreader_las.h"
#include "support/lastestfiles.h"

namespace {

constexpr int32_t point_count = 3000;
constexpr uint32_t record_bytes = 20;
// Records the first block after a seek holds.
constexpr int32_t first_block = static_cast<int32_t>(LASchunkReader::first_block_bytes / record_bytes);

// Point i has X = i.
std::string write_numbered(const lastest::TempDir& dir) {
  std::vector<lastest::Point> points;
  for (int32_t i = 0; i < point_count; i++) points.push_back({i * 0.01, 5.0, 1.0});
  return lastest::las_in(dir, "numbered.las", points);
}

struct Read {
  std::vector<int32_t> xs;
  std::vector<LASincompleteInput> incomplete;
  std::string messages;
};

using Intervals = std::vector<std::pair<int32_t, int32_t>>;

// The points of the intervals (first and last point index), each reached by
// a seek unless the reader stands at it; with `records` taken from the raw
// records wherever the reader offers them.
Read read_intervals(const std::string& path, const Intervals& intervals, bool records) {
  Read read;
  testing::internal::CaptureStderr();
  LASreaderLAS reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  bool ended = false;
  for (const auto& [first, last] : intervals) {
    if (ended) break;
    if (reader.p_count != first && !reader.seek(first)) {
      ADD_FAILURE() << "cannot seek to " << first;
      break;
    }
    while (reader.p_count <= last) {
      const uint8_t* bytes = nullptr;
      uint32_t length = 0;
      const uint32_t offered = records ? reader.peek_records(&bytes, &length) : 0;
      if (offered > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(offered, last + 1 - reader.p_count));
        for (uint32_t i = 0; i < n; i++) {
          int32_t x;
          memcpy(&x, bytes + static_cast<size_t>(i) * length, sizeof(x));
          read.xs.push_back(x);
        }
        reader.skip_records(n);
        continue;
      }
      if (!reader.read_point()) {
        ended = true;
        break;
      }
      read.xs.push_back(reader.point.X);
    }
  }
  read.incomplete = reader.get_incomplete_inputs();
  reader.close();
  read.messages = testing::internal::GetCapturedStderr();
  return read;
}

std::vector<int32_t> numbers_of(const Intervals& intervals, int32_t below = point_count) {
  std::vector<int32_t> xs;
  for (const auto& [first, last] : intervals) {
    for (int32_t i = first; i <= last && i < below; i++) xs.push_back(i);
  }
  return xs;
}

TEST(LASreaderIntervals, EveryStretchDeliversItsPointsOnce) {
  lastest::TempDir dir;
  const std::string path = write_numbered(dir);
  const int32_t b = first_block;
  struct Case {
    const char* name;
    Intervals intervals;
  } cases[] = {
      {"adjacent stretches", {{0, 9}, {10, 19}, {20, 20}}},
      {"ending at the first block's last record, the next beginning after it",
       {{500, 500 + b - 1}, {500 + b, 500 + b}, {500 + b + 1, 500 + 3 * b + 1}}},
      {"gaps inside the block in memory and beyond it",
       {{1000, 1004}, {1050, 1060}, {1000 + b, 1000 + b}, {1000 + 3 * b, 1000 + 3 * b + 2}, {2000, 2001}}},
      {"one stretch across blocks that double", {{10, point_count - 1}}},
      {"the last record", {{5, 6}, {point_count - 1, point_count - 1}}},
      {"the last records after a short stretch", {{point_count - 20, point_count - 18}, {point_count - 3, point_count - 1}}},
      {"a stretch of one record before each block edge",
       {{b - 1, b - 1}, {2 * b - 1, 2 * b - 1}, {4 * b - 1, 4 * b - 1}}},
      {"back to an earlier stretch", {{2500, 2510}, {100, 105}, {2505, 2506}}},
  };
  for (const Case& c : cases) {
    for (const bool records : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (records ? ", raw records" : ", points"));
      const Read read = read_intervals(path, c.intervals, records);
      EXPECT_EQ(read.xs, numbers_of(c.intervals));
      EXPECT_TRUE(read.incomplete.empty());
      EXPECT_EQ(read.messages, "");
    }
  }
}

TEST(LASreaderIntervals, FileCutInsideAStretchEndsAsAPlainRead) {
  lastest::TempDir dir;
  const std::string path = write_numbered(dir);
  // Cut inside record 2500: 2500 whole records remain.
  LASreaderLAS peek;
  ASSERT_TRUE(peek.open(path.c_str(), LASreaderLAS::default_io_buffer_size, true));
  const int64_t cut = peek.header.offset_to_point_data + 2500 * int64_t{record_bytes} + 7;
  peek.close();
  ASSERT_EQ(truncate(path.c_str(), cut), 0);

  const Read plain = read_intervals(path, {{0, point_count - 1}}, false);
  ASSERT_EQ(plain.xs, numbers_of({{0, 2499}}));
  ASSERT_EQ(plain.incomplete.size(), 1u);
  EXPECT_EQ(plain.incomplete[0].points_read, 2500);
  EXPECT_EQ(plain.incomplete[0].points_announced, point_count);
  EXPECT_NE(plain.messages.find("end-of-file after 2500 of 3000 points"), std::string::npos) << plain.messages;

  const Intervals cases[] = {
      {{100, 120}, {2400, 2600}},
      {{2490, 2499}, {2500, 2510}},
      {{2499 - first_block, 2499 - first_block}, {2499, 2700}},
  };
  for (const Intervals& intervals : cases) {
    for (const bool records : {false, true}) {
      SCOPED_TRACE(std::to_string(intervals[0].first) + (records ? ", raw records" : ", points"));
      const Read read = read_intervals(path, intervals, records);
      EXPECT_EQ(read.xs, numbers_of(intervals, 2500));
      ASSERT_EQ(read.incomplete.size(), 1u);
      EXPECT_EQ(read.incomplete[0].points_read, plain.incomplete[0].points_read);
      EXPECT_EQ(read.incomplete[0].points_announced, plain.incomplete[0].points_announced);
      EXPECT_EQ(read.messages, plain.messages);
    }
  }
}

}  // namespace
