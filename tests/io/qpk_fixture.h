// Compressed LAS files built in memory with our writer: airborne-like
// surveys (scan lines, multiple returns, two interleaved flight lines, GPS
// time jumps, grey and coloured RGB, wave packets back to back) and records
// of random bytes, written through LASwriterLAS and read back through
// LASreaderLAS. The writing, reading, seeking, refused outputs and real tiles
// serve the LAS 1.4 files of qpk14_fixture.h too.
#ifndef TIECHECK_TESTS_IO_QPK_FIXTURE_H
#define TIECHECK_TESTS_IO_QPK_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "las/lasheader.h"
#include "las/laspoint.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "support/le_bytes.h"
#include "support/realdata.h"

namespace qpk {

// Point records laid out back to back.
struct Records {
  uint32_t size = 0;
  std::vector<uint8_t> bytes;

  size_t count() const { return size ? bytes.size() / size : 0; }
  const uint8_t* at(size_t i) const { return bytes.data() + i * size; }
  uint8_t* at(size_t i) { return bytes.data() + i * size; }
};

using lastest::get;
using lastest::put;

// Whether two records are the same byte for byte.
inline bool same_bytes(const uint8_t* a, const uint8_t* b, size_t size) { return memcmp(a, b, size) == 0; }

// An airborne survey flown in two lines whose pulses arrive interleaved in
// blocks, as when a file is cut from overlapping strips.
class Survey {
 public:
  explicit Survey(uint32_t seed) : rng(seed) {
    lines[0] = {300000.25, 101, 0.0, 0.0, true};
    lines[1] = {303600.75, 102, 40.0, -15.0, false};
  }

  void next(LASpoint& p) {
    if (returns_left == 0) next_pulse();
    Line& l = lines[line];
    const int r = returns - returns_left + 1;
    returns_left--;
    const double ground = 100.0 + 5.0 * std::sin(x / 50.0) + 3.0 * std::cos(y / 70.0);
    const double z = r == returns ? ground : ground + canopy * (returns - r) / returns;
    p.X = static_cast<int32_t>(std::lround(x * 100.0));
    p.Y = static_cast<int32_t>(std::lround(y * 100.0));
    p.Z = static_cast<int32_t>(std::lround(z * 100.0)) + static_cast<int32_t>(rng() % 3);
    p.intensity = static_cast<uint16_t>(400 - 60 * r + rng() % 40);
    p.return_number = static_cast<uint8_t>(r);
    p.number_of_returns = static_cast<uint8_t>(returns);
    p.scan_direction_flag = direction;
    p.edge_of_flight_line = edge;
    p.classification = r == returns ? 2 : (canopy > 8 ? 5 : 1);
    p.synthetic_flag = 0;
    p.keypoint_flag = 0;
    p.withheld_flag = (rng() % 1000) == 0;
    p.scan_angle_rank = static_cast<int8_t>(angle);
    p.user_data = 0;
    p.point_source_ID = l.source;
    p.gps_time = time;
    // Grey from a panchromatic camera over one part, colour elsewhere.
    const uint16_t shade = static_cast<uint16_t>((120 + 60 * std::sin(x / 9.0)) * 256);
    if (std::fmod(x, 200.0) < 90.0) {
      p.rgb[0] = p.rgb[1] = p.rgb[2] = shade;
    } else {
      p.rgb[0] = shade;
      p.rgb[1] = static_cast<uint16_t>(shade / 2 + (rng() % 4) * 256);
      p.rgb[2] = static_cast<uint16_t>(shade / 3 + 1000);
    }
    p.rgb[3] = 0;
    // Packets stored back to back, one per return, some longer.
    const uint32_t size = (rng() % 16) == 0 ? 512 : 256;
    LASwavepacket w{};
    w.index = 1;
    w.offset = packet_offset;
    w.size = size;
    w.location = static_cast<float>(1000 + 37 * r);
    w.x_t = static_cast<float>(angle * 1e-4);
    w.y_t = static_cast<float>(-angle * 2e-5);
    w.z_t = -1.0f;
    memcpy(&p.wavepacket, &w, sizeof(w));
    packet_offset += size;
    for (int32_t b = 0; b < p.extra_bytes_number; b++) {
      p.extra_bytes[b] = static_cast<uint8_t>(b == 0 ? (z - ground) * 10 : (b == 1 ? r : 7));
    }
  }

 private:
  struct Line {
    double time;
    uint16_t source;
    double x0;
    double y0;
    bool eastward;
  };

  void next_pulse() {
    if (pulses_left == 0) {
      line ^= 1;
      pulses_left = 500 + rng() % 2500;
    }
    pulses_left--;
    Line& l = lines[line];
    l.time += 1.0 / 200000.0;
    // Now and then the laser pauses, as on a turn.
    if (rng() % 20000 == 0) l.time += 1.7;
    time = l.time;
    const uint64_t pulse = pulse_counter[line]++;
    const int phase = static_cast<int>(pulse % 400);
    const bool up = (pulse / 400) % 2 == 0;
    direction = up;
    angle = up ? -20 + phase / 10 : 20 - phase / 10;
    edge = phase == 399;
    const double along = static_cast<double>(pulse) / 400.0 * 0.5;
    const double across = angle * 20.0 + (rng() % 100) * 0.001;
    x = l.eastward ? l.x0 + along : l.x0 + across;
    y = l.eastward ? l.y0 + across : l.y0 + along;
    returns = rng() % 10 < 7 ? 1 : 2 + static_cast<int>(rng() % 3);
    returns_left = returns;
    canopy = (rng() % 25);
  }

  std::mt19937 rng;
  Line lines[2];
  uint64_t pulse_counter[2] = {0, 0};
  int line = 1;
  uint32_t pulses_left = 0;
  int returns = 0;
  int returns_left = 0;
  int angle = 0;
  bool direction = false;
  bool edge = false;
  double x = 0.0;
  double y = 0.0;
  double canopy = 0.0;
  double time = 0.0;
  uint64_t packet_offset = 60;
};

// A LAS 1.3 header for `count` points of `format` with `extra_bytes` extra
// bytes, scale 0.01.
inline void make_header(LASheader& h, uint8_t format, uint16_t extra_bytes, uint32_t count) {
  h.clean();
  h.version_minor = 3;
  h.header_size = 235;
  h.offset_to_point_data = 235;
  h.point_data_format = format;
  h.point_data_record_length = static_cast<uint16_t>(LASitem::base_size(format) + extra_bytes);
  h.x_scale_factor = h.y_scale_factor = h.z_scale_factor = 0.01;
  h.number_of_point_records = count;
  h.max_x = h.max_y = h.max_z = 1e6;
  h.min_x = h.min_y = h.min_z = -1e6;
}

// `count` records of the header's format, all bytes zero.
inline Records zero_records(const LASheader& h, uint32_t count) {
  LASpoint layout;
  EXPECT_TRUE(layout.init(&h, h.point_data_format, h.point_data_record_length));
  Records r;
  r.size = layout.total_point_size;
  r.bytes.assign(static_cast<size_t>(count) * r.size, 0);
  return r;
}

// `count` records of the header's format: a survey, or random bytes in
// every field.
inline Records make_records(const LASheader& h, uint32_t count, bool survey, uint32_t seed) {
  LASpoint p;
  EXPECT_TRUE(p.init(&h, h.point_data_format, h.point_data_record_length));
  Records r = zero_records(h, count);
  Survey s(seed);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < count; i++) {
    uint8_t* record = r.bytes.data() + static_cast<size_t>(i) * r.size;
    if (survey) {
      s.next(p);
      p.copy_to(record);
    } else {
      for (uint32_t b = 0; b < r.size; b++) record[b] = static_cast<uint8_t>(rng());
    }
  }
  return r;
}

// The records through an open writer, with chunk() called after each point
// count listed in `chunk_ends`; false when the writer refused one.
inline bool write_records(LASwriterLAS& writer, const LASheader& h, const Records& r,
                          const std::vector<uint32_t>& chunk_ends = {}) {
  LASpoint p;
  if (!p.init(&h, h.point_data_format, h.point_data_record_length)) return false;
  size_t next_end = 0;
  for (size_t i = 0; i < r.count(); i++) {
    p.copy_from(r.at(i));
    if (!writer.write_point(&p)) return false;
    if (next_end < chunk_ends.size() && chunk_ends[next_end] == i + 1) {
      if (!writer.chunk()) return false;
      next_end++;
    }
  }
  return true;
}

// The records written through LASwriterLAS into memory; empty when the
// writer refused.
inline std::vector<uint8_t> write_qpk(const LASheader& h, const Records& r, uint32_t compressor, int32_t version,
                                      int32_t chunk_size, const std::vector<uint32_t>& chunk_ends = {}) {
  ByteStreamOutArrayLE out(static_cast<int64_t>(r.bytes.size() / 2 + 4096));
  LASwriterLAS writer;
  writer.set_delete_stream(false);
  if (!writer.open(&out, &h, compressor, version, chunk_size)) return {};
  if (!write_records(writer, h, r, chunk_ends)) return {};
  if (writer.close() <= 0) return {};
  return std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size());
}

// Reads every point of the bytes and compares it with the records; returns
// how many points matched before the first difference or the end.
inline size_t read_back(const std::vector<uint8_t>& bytes, const Records& r) {
  LASreaderLAS reader;
  if (!reader.open(new ByteStreamInArrayLE(bytes.data(), static_cast<int64_t>(bytes.size())))) return 0;
  std::vector<uint8_t> record(r.size);
  size_t i = 0;
  while (i < r.count() && reader.read_point()) {
    if (reader.point.total_point_size != r.size) return i;
    reader.point.copy_to(record.data());
    if (memcmp(record.data(), r.at(i), r.size) != 0) {
      // Name the fields that differ.
      LASpoint expected;
      EXPECT_TRUE(expected.init(&reader.header, reader.point.num_items, reader.point.items));
      expected.copy_from(r.at(i));
      SCOPED_TRACE(::testing::Message() << "point " << i);
      EXPECT_EQ(expected.X, reader.point.X);
      EXPECT_EQ(expected.Y, reader.point.Y);
      EXPECT_EQ(expected.Z, reader.point.Z);
      EXPECT_EQ(expected.intensity, reader.point.intensity);
      EXPECT_EQ(0, memcmp(&expected.gps_time, &reader.point.gps_time, 8));
      EXPECT_EQ(0, memcmp(expected.rgb, reader.point.rgb, 6));
      EXPECT_EQ(0, memcmp(&expected.wavepacket, &reader.point.wavepacket, sizeof(LASwavepacket)));
      ADD_FAILURE() << "record " << i << " differs";
      return i;
    }
    i++;
  }
  // Nothing beyond the records, and the encoding ends where it should.
  EXPECT_FALSE(reader.read_point());
  return i;
}

// Reads every point of the bytes with `selective` and returns the records
// delivered (none, and size 0, when the open fails); the messages printed go
// to `messages`, and what the reader says of an early end to `incomplete`,
// when given.
inline Records read_all(const std::vector<uint8_t>& bytes, uint32_t selective = 0xFFFFFFFF,
                        std::string* messages = nullptr, std::vector<LASincompleteInput>* incomplete = nullptr) {
  Records out;
  LASreaderLAS reader;
  if (messages) ::testing::internal::CaptureStderr();
  if (reader.open(new ByteStreamInArrayLE(bytes.data(), static_cast<int64_t>(bytes.size())), false, selective)) {
    out.size = reader.point.total_point_size;
    std::vector<uint8_t> record(out.size);
    while (reader.read_point()) {
      reader.point.copy_to(record.data());
      out.bytes.insert(out.bytes.end(), record.begin(), record.end());
    }
  }
  if (messages) *messages = ::testing::internal::GetCapturedStderr();
  if (incomplete) *incomplete = reader.get_incomplete_inputs();
  return out;
}

// Points to seek to among 10 * 1000 + 17 points in chunks of 1000.
inline const std::vector<int64_t> seek_targets = {
    5,      // first chunk, before anything was read
    999,    // last point of the first chunk
    5003,   // a middle chunk, forwards
    5004,   // the next point
    5001,   // backwards within the chunk
    10016,  // the last point of the file, in the short last chunk
    10000,  // the first point of the last chunk
    0,      // back to the start
    2000,   // the raw first point of a chunk
    1999,   // the point before it, backwards across a chunk
};

// Seeks the reader of the records' file to each target in turn and expects
// it to land there and to read on the records (compared by `same`) for up
// to three points; seeking past the last point fails.
template <typename Same>
void expect_seeks_land(LASreaderLAS& reader, const Records& r, const std::vector<int64_t>& targets, Same same) {
  const int64_t count = static_cast<int64_t>(r.count());
  std::vector<uint8_t> record(r.size);
  for (int64_t t : targets) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(reader.seek(t));
    EXPECT_EQ(reader.p_count, t);
    for (int64_t i = t; i < std::min<int64_t>(t + 3, count); i++) {
      ASSERT_TRUE(reader.read_point());
      reader.point.copy_to(record.data());
      EXPECT_TRUE(same(record.data(), r.at(static_cast<size_t>(i)), r.size)) << i;
    }
  }
  EXPECT_FALSE(reader.seek(count));
}

// Expects the writer to refuse the header with these settings, print the
// message and write nothing.
inline void expect_refused(const LASheader& h, uint32_t compressor, int32_t version, int32_t chunk_size,
                           const char* message) {
  ByteStreamOutArrayLE out;
  LASwriterLAS writer;
  writer.set_delete_stream(false);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(writer.open(&out, &h, compressor, version, chunk_size));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);
  EXPECT_EQ(out.get_size(), 0);
}

// Calls `check(source, records)` for each named tile of the real test data,
// with the tile open and all its points read as records; skips the test
// when the real tiles are not there.
template <typename Check>
void for_each_real_tile(std::initializer_list<const char*> names, Check check) {
  SKIP_WITHOUT_REAL_DATA();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    LASreaderLAS source;
    ASSERT_TRUE(source.open(lastest::real_file(name).c_str()));
    Records r;
    r.size = source.point.total_point_size;
    std::vector<uint8_t> record(r.size);
    while (source.read_point()) {
      source.point.copy_to(record.data());
      r.bytes.insert(r.bytes.end(), record.begin(), record.end());
    }
    ASSERT_EQ(static_cast<int64_t>(r.count()), source.npoints);
    check(source, r);
  }
}

}  // namespace qpk

#endif
