// Test harness for LASchunkWriter and LASchunkReader: point records coded
// into a point area with the items of a descriptor, and read back with the
// same descriptor, in order or by seeking.
#ifndef TIECHECK_TESTS_COMPRESSION_CHUNK_POINTS_H
#define TIECHECK_TESTS_COMPRESSION_CHUNK_POINTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "compression/laschunkreader.h"
#include "compression/laschunkwriter.h"
#include "compression/qopack.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "las/laspoint.h"

namespace chunkpoints {

// One record per point, in the layout of the descriptor's items.
using Records = std::vector<std::vector<uint8_t>>;

struct Coded {
  Qopack qopack;
  std::vector<uint8_t> bytes;
};

// The records through a chunk writer with the items of `c.qopack`, into
// `out` and then `c.bytes`. `chunk_ends` lists after how many points
// chunk() is called; `finish` false stops without done(), as an interrupted
// writer does.
inline void write(Coded& c, const Records& records, ByteStreamOutArrayLE& out,
                  const std::vector<uint32_t>& chunk_ends = {}, bool finish = true) {
  LASquantizer quantizer;
  LASpoint p;
  EXPECT_TRUE(p.init(&quantizer, c.qopack.num_items, c.qopack.items));
  LASchunkWriter writer;
  EXPECT_TRUE(writer.setup(c.qopack.num_items, c.qopack.items, &c.qopack));
  EXPECT_TRUE(writer.init(&out));
  size_t next_end = 0;
  for (uint32_t i = 0; i < records.size(); i++) {
    p.copy_from(records[i].data());
    EXPECT_TRUE(writer.write(p.point));
    if (next_end < chunk_ends.size() && chunk_ends[next_end] == i + 1) {
      EXPECT_TRUE(writer.chunk()) << i;
      next_end++;
    }
  }
  if (finish) {
    EXPECT_TRUE(writer.done());
  }
  c.bytes.assign(out.get_data(), out.get_data() + out.get_size());
}

// A chunk reader for the items of a descriptor and the point it reads into.
struct Reading {
  explicit Reading(uint32_t selective = 0xFFFFFFFF) : reader(selective) {}

  // Sets up the point and the reader for the items of `q` and starts on
  // `in`; false when any step fails.
  bool open(const Qopack& q, ByteStreamIn& in) {
    if (!point.init(&quantizer, q.num_items, q.items)) return false;
    record.resize(point.total_point_size);
    return reader.setup(q.num_items, q.items, &q) && reader.init(&in);
  }

  // The same for the coded bytes, read from memory.
  bool open(const Coded& c) {
    return memory.init(c.bytes.data(), static_cast<int64_t>(c.bytes.size())) && open(c.qopack, memory);
  }

  // The next point, copied to `record`; false when the reader fails.
  bool read() {
    if (!reader.read(point.point)) return false;
    point.copy_to(record.data());
    return true;
  }

  ByteStreamInArrayLE memory;  // outlives the reader that reads it
  LASquantizer quantizer;
  LASpoint point;
  LASchunkReader reader;
  std::vector<uint8_t> record;
};

// What a reader delivers: the records in order until read() fails, and the
// messages it leaves.
struct Decoded {
  Records records;
  std::string error;
  std::string warning;
  bool end_ok = false;
};

// Reads up to `count` points; check_end() only when all of them came.
inline Decoded decode(Reading& r, uint32_t count) {
  Decoded d;
  while (d.records.size() < count && r.read()) d.records.push_back(r.record);
  if (d.records.size() == count) d.end_ok = r.reader.check_end();
  if (r.reader.get_last_error()) d.error = r.reader.get_last_error();
  if (r.reader.get_last_warning()) d.warning = r.reader.get_last_warning();
  return d;
}

inline Decoded decode(const Qopack& q, ByteStreamIn& in, uint32_t count) {
  Reading r;
  EXPECT_TRUE(r.open(q, in));
  return decode(r, count);
}

inline Decoded decode(const Coded& c, uint32_t count) {
  Reading r;
  EXPECT_TRUE(r.open(c));
  return decode(r, count);
}

// Reads the coded bytes from memory, seeking from point 0 to each target in
// turn, each time from the point after the one read last, and expects the
// point read there to be its record; then expects a seek to `past_end` to
// fail, unless it is negative.
inline void expect_seeks_land(const Coded& c, const Records& records, std::initializer_list<int64_t> targets,
                              int64_t past_end) {
  Reading r;
  ASSERT_TRUE(r.open(c));
  int64_t current = 0;
  for (int64_t target : targets) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(r.reader.seek(current, target));
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.record, records[static_cast<size_t>(target)]);
    current = target + 1;
  }
  if (past_end >= 0) {
    EXPECT_FALSE(r.reader.seek(current, past_end));
  }
}

inline int64_t i64_at(const std::vector<uint8_t>& bytes, size_t at) {
  int64_t v;
  memcpy(&v, &bytes[at], 8);
  return v;
}

inline uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v;
  memcpy(&v, &bytes[at], 4);
  return v;
}

}  // namespace chunkpoints

#endif
