// Damage made to a compressed LAS file our writer wrote: where its parts
// lie, byte patches and cuts, and what LASreaderLAS makes of the result.
#ifndef TIECHECK_TESTS_IO_QPK_DAMAGE_H
#define TIECHECK_TESTS_IO_QPK_DAMAGE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compression/arithdecoder.h"
#include "compression/integercoder.h"
#include "las/bytestreamin_array.h"
#include "qpk_fixture.h"

namespace qpk {

template <typename T>
std::vector<uint8_t> le(T v) {
  std::vector<uint8_t> b(sizeof(T));
  memcpy(b.data(), &v, sizeof(T));
  return b;
}

// Where the parts of the compressed file lie.
struct Layout {
  size_t descriptor = 0;  // payload of the compression record
  size_t points = 0;      // the chunk table pointer
  size_t table = 0;
  std::vector<size_t> chunks;
};

// The layout from the header and the chunk table, whose byte lengths are
// decoded independently of the reader.
inline Layout layout_of(const std::vector<uint8_t>& bytes) {
  Layout l;
  l.descriptor = get<uint16_t>(&bytes[94]) + 54;
  l.points = get<uint32_t>(&bytes[96]);
  l.table = static_cast<size_t>(get<int64_t>(&bytes[l.points]));
  ByteStreamInArrayLE in(bytes.data(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(in.seek(static_cast<int64_t>(l.table + 8)));
  ArithDecoder dec;
  EXPECT_TRUE(dec.init(&in));
  IntegerCoder ic(&dec, 32, 2, 8, 0);
  ic.init_decoding();
  size_t start = l.points + 8;
  int32_t length = 0;
  for (uint32_t i = 0; i < get<uint32_t>(&bytes[l.table + 4]); i++) {
    l.chunks.push_back(start);
    length = ic.decompress(length, 1);
    start += static_cast<size_t>(length);
  }
  EXPECT_EQ(start, l.table);
  return l;
}

struct Patch {
  size_t offset;
  std::vector<uint8_t> bytes;
};

// Bytes scrambled every 7th byte over [from, to).
inline std::vector<Patch> scramble(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::vector<Patch> patches;
  for (size_t i = from; i < to; i += 7) patches.push_back({i, {static_cast<uint8_t>(bytes[i] ^ 0x5A)}});
  return patches;
}

// A damage and what reading the damaged file gives.
struct Damage {
  const char* name;
  std::vector<Patch> patches;
  int64_t truncate_to;  // -1: keep the length
  int64_t points;       // -1: the open fails
  std::string messages;
};

// Damages to what a compressed file has around its chunks, whatever they
// hold: the compression record, the chunk table pointer and the chunk
// table, and cuts at them. `l` is the layout of the file of `size` bytes
// and `count` points.
inline std::vector<Damage> frame_damages(const Layout& l, size_t size, uint32_t count) {
  const int64_t own = static_cast<int64_t>(l.points);  // a pointer at itself
  const std::string none_read = " after 0 of " + std::to_string(count) + " points for 'stream'\n";
  return {
      {"missing compression record", {{l.descriptor - 52, {'x'}}}, -1, -1,
       "ERROR: this file was compressed with an experimental version of qopack\n"},
      {"another coder", {{l.descriptor + 2, le<uint16_t>(1)}}, -1, -1,
       "ERROR: coder 1 not supported (Qopack v3.4r3)\n"},
      {"truncated inside the chunk table", {}, static_cast<int64_t>(l.table + 10), count,
       "WARNING: 'corrupt chunk table'\n"},
      {"truncated before the chunk table", {}, static_cast<int64_t>(l.table), count,
       "WARNING: 'chunk table is missing. improper use of QPK compressor?'\n"},
      {"truncated at the point data", {}, static_cast<int64_t>(l.points), 0,
       "ERROR: 'end-of-file during chunk with index 0'" + none_read},
      {"chunk table pointer zeroed", {{l.points, le<int64_t>(0)}}, -1, count, "WARNING: 'corrupt chunk table'\n"},
      {"chunk table pointer beyond the file", {{l.points, le<int64_t>(int64_t(1) << 40)}}, -1, count,
       "WARNING: 'chunk table and " + std::to_string((int64_t(1) << 40) - int64_t(size)) +
           " bytes are missing. QPK file truncated during copy or transfer?'\n"},
      {"chunk table version 1", {{l.table, le<uint32_t>(1)}}, -1, count, "WARNING: 'corrupt chunk table'\n"},
      {"chunk table of four billion chunks", {{l.table + 4, le<uint32_t>(0xFFFFFFFF)}}, -1, count,
       "WARNING: 'corrupt chunk table'\n"},
      {"interrupted writer", {{l.points, le<int64_t>(own)}}, static_cast<int64_t>(l.table), count,
       "WARNING: 'compressor was interrupted before writing chunk table of QPK file'\n"},
      {"interrupted writer of chunks of varying size",
       {{l.points, le<int64_t>(own)}, {l.descriptor + 12, le<uint32_t>(0)}}, static_cast<int64_t>(l.table), 0,
       "ERROR: 'compressor was interrupted before writing adaptive chunk table of QPK file'" + none_read},
  };
}

// Reads the file with the damage made (the patches, then the cut) and
// expects the open to succeed or fail as the damage says, its points, and
// every line printed. The first `intact` points delivered must be the
// records written, compared by `same`; the others may be garbled. A damage
// that stops the points with an error makes the file an incomplete input;
// one that the reader survives with a warning does not.
template <typename Same>
void expect_damage(const std::vector<uint8_t>& file, const Records& r, const Damage& d, size_t intact, Same same) {
  std::vector<uint8_t> bytes = file;
  for (const Patch& p : d.patches) {
    ASSERT_LE(p.offset + p.bytes.size(), bytes.size());
    memcpy(bytes.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
  if (d.truncate_to >= 0) bytes.resize(static_cast<size_t>(d.truncate_to));
  std::string messages;
  std::vector<LASincompleteInput> incomplete;
  const Records got = read_all(bytes, 0xFFFFFFFF, &messages, &incomplete);
  EXPECT_EQ(got.size != 0, d.points >= 0);
  const bool stopped_by_error = d.points >= 0 && d.messages.find("ERROR: '") != std::string::npos;
  EXPECT_EQ(incomplete.size(), stopped_by_error ? 1u : 0u);
  if (!incomplete.empty()) {
    // The end check takes back the last point delivered: its code ran on.
    EXPECT_LE(incomplete[0].points_read, static_cast<int64_t>(got.count()));
    EXPECT_GE(incomplete[0].points_read + 1, static_cast<int64_t>(got.count()));
  }
  EXPECT_EQ(static_cast<int64_t>(got.count()), std::max<int64_t>(d.points, 0));
  for (size_t i = 0; i < std::min({intact, got.count(), r.count()}); i++) {
    if (!same(got.at(i), r.at(i), r.size)) {
      ADD_FAILURE() << "point " << i << " is not the record written";
      break;
    }
  }
  EXPECT_EQ(messages, d.messages);
}

}  // namespace qpk

#endif
