// Compressed chunks decoded on worker threads: the points, the messages and
// the end check must be those of the reader that decodes alone, for intact
// files, damaged chunks, cut files, readers that stop early or read past the
// points, and seeks in between.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compression/chunk_points.h"
#include "compression/qopack.h"
#include "las/bytestreamin_array.h"

namespace {

using namespace chunkpoints;

// Point type 1 (POINT10 and GPSTIME11, legacy codecs) or point type 6
// (POINT14, layered codecs) records with small steps between points.
Records scan(bool layered, uint32_t count) {
  std::mt19937 rng(7);
  const size_t size = layered ? 30 : 28;
  Records records(count, std::vector<uint8_t>(size));
  for (uint32_t i = 0; i < count; i++) {
    uint8_t* r = records[i].data();
    const int32_t x = static_cast<int32_t>(i * 13 + rng() % 50);
    const int32_t y = static_cast<int32_t>((i / 400) * 70 + rng() % 20);
    const int32_t z = static_cast<int32_t>(10000 + rng() % 300);
    memcpy(r, &x, 4);
    memcpy(r + 4, &y, 4);
    memcpy(r + 8, &z, 4);
    r[12] = static_cast<uint8_t>(rng());
    const double t = 1000.0 + i * 1e-5;
    if (layered) {
      r[14] = static_cast<uint8_t>(1 + rng() % 2) | 0x20;
      r[16] = 2;
      memcpy(r + 22, &t, 8);
    } else {
      r[14] = static_cast<uint8_t>(1 + rng() % 2) | 0x10;
      r[15] = 2;
      memcpy(r + 20, &t, 8);
    }
  }
  return records;
}

struct Kind {
  const char* name;
  bool layered;
  uint16_t version;
  bool varying;  // chunks of varying size, ended by the writer
};

const Kind kinds[] = {
    {"legacy_v2_fixed", false, 2, false},
    {"legacy_v2_varying", false, 2, true},
    {"layered_v3_fixed", true, 3, false},
    {"layered_v4_varying", true, 4, true},
};

constexpr uint32_t point_count = 5300;  // the last fixed chunk is not full
constexpr uint32_t fixed_chunk = 500;

Coded encode(const Kind& kind, const Records& records) {
  Coded c;
  const LASitem legacy[] = {{LASitem::POINT10, 20}, {LASitem::GPSTIME11, 8}};
  const LASitem layered[] = {{LASitem::POINT14, 30}};
  if (kind.layered) {
    EXPECT_TRUE(c.qopack.setup(1, layered, Qopack::COMPRESSOR_LAYERED_CHUNKED));
    c.qopack.items[0].version = kind.version;
  } else {
    EXPECT_TRUE(c.qopack.setup(2, legacy, Qopack::COMPRESSOR_POINTWISE_CHUNKED));
    EXPECT_TRUE(c.qopack.request_version(kind.version));
  }
  std::vector<uint32_t> ends;
  if (kind.varying) {
    c.qopack.chunk_size = Qopack::variable_chunk_size_alt;
    for (uint32_t end = 300, step = 300; end < records.size(); step += 97, end += step) ends.push_back(end);
  } else {
    c.qopack.chunk_size = fixed_chunk;
  }
  ByteStreamOutArrayLE out;
  chunkpoints::write(c, records, out, ends);
  return c;
}

// What a reader of `threads` delivers from `bytes` when asked for `count`
// points; `opened` counts the streams the workers asked for.
Decoded decode_with(const Qopack& q, const std::vector<uint8_t>& bytes, uint32_t count, uint32_t threads,
                    int* opened = nullptr, uint32_t selective = 0xFFFFFFFF) {
  Reading r(selective);
  EXPECT_TRUE(r.memory.init(bytes.data(), static_cast<int64_t>(bytes.size())));
  EXPECT_TRUE(r.open(q, r.memory));
  r.reader.set_threads(threads, [&bytes, opened]() -> std::unique_ptr<ByteStreamIn> {
    if (opened) ++*opened;
    auto stream = std::make_unique<ByteStreamInArrayLE>();
    if (!stream->init(bytes.data(), static_cast<int64_t>(bytes.size()))) return nullptr;
    return stream;
  });
  return decode(r, count);
}

void expect_same(const Decoded& alone, const Decoded& threaded) {
  EXPECT_EQ(alone.records.size(), threaded.records.size());
  EXPECT_TRUE(alone.records == threaded.records);
  EXPECT_EQ(alone.error, threaded.error);
  EXPECT_EQ(alone.warning, threaded.warning);
  EXPECT_EQ(alone.end_ok, threaded.end_ok);
}

TEST(LASchunkThreads, SamePointsAndMessagesForEveryThreadCount) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Records records = scan(kind.layered, point_count);
    const Coded c = encode(kind, records);
    const size_t middle = c.bytes.size() / 2;

    std::vector<uint8_t> damaged = c.bytes;
    for (size_t i = middle; i < middle + 6; i++) damaged[i] ^= 0x5A;
    std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(middle));

    struct Case {
      const char* name;
      const std::vector<uint8_t>* bytes;
      uint32_t count;
      uint32_t selective;
    };
    const Case cases[] = {
        {"intact", &c.bytes, point_count, 0xFFFFFFFF},
        {"intact, only x and y decoded", &c.bytes, point_count, 1},
        {"stopped inside a chunk", &c.bytes, 2 * fixed_chunk + 123, 0xFFFFFFFF},
        {"asked for more points than stored", &c.bytes, point_count + 50, 0xFFFFFFFF},
        {"damaged chunk in the middle", &damaged, point_count, 0xFFFFFFFF},
        {"cut in the middle", &cut, point_count, 0xFFFFFFFF},
    };
    for (const Case& test : cases) {
      SCOPED_TRACE(test.name);
      const Decoded alone = decode_with(c.qopack, *test.bytes, test.count, 1, nullptr, test.selective);
      for (uint32_t threads : {2u, 3u}) {
        SCOPED_TRACE(threads);
        expect_same(alone, decode_with(c.qopack, *test.bytes, test.count, threads, nullptr, test.selective));
      }
    }

    // The intact file is what was written; the damage shows.
    const Decoded intact = decode_with(c.qopack, c.bytes, point_count, 2);
    EXPECT_TRUE(intact.records == records);
    EXPECT_TRUE(intact.end_ok);
    EXPECT_TRUE(intact.error.empty());
    const Decoded broken = decode_with(c.qopack, damaged, point_count, 2);
    EXPECT_TRUE(broken.records != records);
    EXPECT_FALSE(broken.error.empty() && broken.end_ok);
    const Decoded short_file = decode_with(c.qopack, cut, point_count, 2);
    EXPECT_LT(short_file.records.size(), records.size());
  }
}

TEST(LASchunkThreads, WorkersOnlyWhereTheChunkTableIsComplete) {
  const Kind& kind = kinds[0];
  const Records records = scan(false, point_count);
  const Coded c = encode(kind, records);
  int opened = 0;
  expect_same(decode_with(c.qopack, c.bytes, point_count, 1), decode_with(c.qopack, c.bytes, point_count, 3, &opened));
  EXPECT_EQ(opened, 3);

  // Without the table the chunks are found one after the other.
  std::vector<uint8_t> no_table(c.bytes.begin(), c.bytes.end() - 20);
  opened = 0;
  const Decoded threaded = decode_with(c.qopack, no_table, point_count, 3, &opened);
  EXPECT_EQ(opened, 0);
  expect_same(decode_with(c.qopack, no_table, point_count, 1), threaded);
  EXPECT_FALSE(threaded.warning.empty());

  // One thread never asks for a stream.
  opened = 0;
  (void)decode_with(c.qopack, c.bytes, point_count, 1, &opened);
  EXPECT_EQ(opened, 0);
}

TEST(LASchunkThreads, SeekWhileWorkersDecodeAhead) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Records records = scan(kind.layered, point_count);
    const Coded c = encode(kind, records);
    Reading r;
    ASSERT_TRUE(r.open(c));
    r.reader.set_threads(2, [&c]() -> std::unique_ptr<ByteStreamIn> {
      auto stream = std::make_unique<ByteStreamInArrayLE>();
      if (!stream->init(c.bytes.data(), static_cast<int64_t>(c.bytes.size()))) return nullptr;
      return stream;
    });
    int64_t current = 0;
    for (uint32_t i = 0; i < 1700; i++, current++) ASSERT_TRUE(r.read());
    // Backwards into the chunk being served, forwards past several chunks,
    // then reading on to the end.
    for (int64_t target : {int64_t{1650}, int64_t{600}, int64_t{4100}}) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(r.reader.seek(current, target));
      ASSERT_TRUE(r.read());
      EXPECT_EQ(r.record, records[static_cast<size_t>(target)]);
      current = target + 1;
    }
    for (; current < point_count; current++) {
      ASSERT_TRUE(r.read());
      ASSERT_EQ(r.record, records[static_cast<size_t>(current)]);
    }
    EXPECT_TRUE(r.reader.check_end());
  }
}

}  // namespace
