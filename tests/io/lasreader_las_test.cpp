// LASreaderLAS on files built by our writer and then damaged, on the real
// airborne tiles, from named files, pipes and memory, and with new scales and
// offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "lasfile_fixture.h"
#include "support/memory_streams.h"
#include "support/realdata.h"
#include "support/tempdir.h"

namespace {

using lasfile::expect_same_point;
using lasfile::fill_point;
using lasfile::make_header;
using lasfile::open_memory;
using lasfile::peek;
using lasfile::poke;
using lasfile::write_file;

using lastest::ByteStreamInPipe;

// Where the parts of a file written by the fixture begin.
struct Layout {
  // Start offsets of the first three variable length record headers; layout_of always fills
  // exactly three, walking on from the end of the public header.
  size_t vlr[3] = {};           // record headers
  size_t point_data = 0;
  // Stays 0 unless the version minor byte reads 4.
  size_t evlr = 0;              // first extended record (LAS 1.4)
};

// Reads the header size (uint16 at byte 94) as the start of the first record, then steps over each
// record: a 54-byte record header plus the payload length stored 20 bytes into that header. For
// the LAS 1.2 file the header is 230 bytes (the "smaller than header size 230" message), so vlr[0]
// is 230, and with its 16-byte geo key payload vlr[1] is 230 + 54 + 16 = 300.
Layout layout_of(const std::vector<uint8_t>& bytes) {
  Layout l;
  size_t at = peek<uint16_t>(bytes, 94);
  for (size_t& v : l.vlr) {
    v = at;
    at += 54 + peek<uint16_t>(bytes, at + 20);
  }
  // The offset to point data is the uint32 at byte 96, read from the file rather than derived from
  // the records, so the 5 bytes of user data before the points are included.
  l.point_data = peek<uint32_t>(bytes, 96);
  // Byte 25 is the version minor; only LAS 1.4 carries the 64-bit start of the first extended
  // record at byte 235.
  if (bytes[25] == 4) l.evlr = static_cast<size_t>(peek<uint64_t>(bytes, 235));
  return l;
}

// Little-endian encoders for the patches, so the bytes land the same way on any host.
std::vector<uint8_t> le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> le64(uint64_t v) {
  std::vector<uint8_t> b = le32(uint32_t(v));
  const std::vector<uint8_t> high = le32(uint32_t(v >> 32));
  b.insert(b.end(), high.begin(), high.end());
  return b;
}
// A 16-byte zero-padded text field, the width of a record's user id at offset 2 of its header;
// strnlen stops at 16, so a 16-character text fills it with no terminator.
std::vector<uint8_t> text16(const char* s) {
  std::vector<uint8_t> b(16, 0);
  memcpy(b.data(), s, strnlen(s, 16));
  return b;
}

// The payload of a compression record for format 1 with the given compressor.
std::vector<uint8_t> descriptor(uint16_t compressor) {
  // 20 bytes of POINT10 plus 8 of GPSTIME11 give the 28-byte record of point format 1, so the
  // payload describes the points the fixture wrote.
  const LASitem items[] = {{LASitem::POINT10, 20, 2}, {LASitem::GPSTIME11, 8, 2}};
  Qopack q;
  EXPECT_TRUE(q.setup(2, items, 2));
  // Set after setup so the payload carries the requested compressor value; 7 yields the "not
  // supported" case and 2 the one that gets past open.
  q.compressor = compressor;
  ByteStreamOutArrayLE out;
  EXPECT_TRUE(q.write_payload(out));
  return std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size());
}

// Bytes copied over a base file at a given offset; DamagedInputs asserts each patch stays inside
// the file before copying.
struct Patch {
  size_t offset;
  std::vector<uint8_t> bytes;
};

// Opens the bytes, reads every point and returns what was printed.
struct Outcome {
  // False when open failed; the case table then expects points of -1.
  bool opened = false;
  // Points delivered by read_point until it first returned false.
  int64_t points = 0;
  std::string messages;
  // Taken after the stderr capture ends, so it reflects the reader's state after the second,
  // refused read.
  std::vector<LASincompleteInput> incomplete;
};

// Stderr is captured around both the open and the reads, so open errors and end-of-file warnings
// arrive together in the order printed and each case can compare one exact string.
Outcome read_all(const std::vector<uint8_t>& bytes) {
  Outcome o;
  LASreaderLAS reader;
  ::testing::internal::CaptureStderr();
  o.opened = open_memory(reader, bytes);
  // A reader that failed to open delivers nothing and says nothing more.
  while (reader.read_point()) o.points++;
  // p_count must track the points handed out, including 0 when open failed.
  EXPECT_EQ(reader.p_count, o.points);
  // Asking again after the end neither reads on nor prints again.
  EXPECT_FALSE(reader.read_point());
  o.messages = ::testing::internal::GetCapturedStderr();
  o.incomplete = reader.get_incomplete_inputs();
  return o;
}

// Files of 10 format-1 points damaged in one way each. A negative `points`
// means the open fails.
TEST(LASreaderLAS, DamagedInputs) {
  const uint32_t count = 10;
  LASheader h12;
  // Minor version 2, point format 1, ten points; format 1 records are 28 bytes, which the
  // truncation offsets below rely on.
  make_header(h12, 2, 1, 0, count);
  const std::vector<uint8_t> las12 = write_file(h12, count);
  LASheader h14;
  // The LAS 1.4 twin, with its 375-byte header and extended records after the points.
  make_header(h14, 4, 1, 0, count);
  const std::vector<uint8_t> las14 = write_file(h14, count);
  ASSERT_FALSE(las12.empty());
  ASSERT_FALSE(las14.empty());
  const Layout a = layout_of(las12);
  const Layout b = layout_of(las14);
  // The records leave 5 bytes of user data before the points.
  ASSERT_EQ(a.point_data - (a.vlr[2] + 54 + 300), 5u);

  struct Case {
    const char* name;
    const std::vector<uint8_t>* base;
    std::vector<Patch> patches;
    int64_t truncate_to;  // -1: keep the length
    int64_t points;       // -1: the open fails
    std::string message;
  };
  // With the offset to point data patched to 0x7FFFFFFF, the reader tries to read everything
  // between the end of the third record (its 54-byte header plus 300-byte payload) and that offset
  // as user data, and reports that count.
  const std::string user_data_size = std::to_string(0x7FFFFFFF - (a.vlr[2] + 54 + 300));
  // Patched offsets, as the expected messages show: 94 header size, 96 offset to point data, 100
  // record count, 104 point format (0x81 adds the compressed flag to format 1), 105 record length,
  // 107 legacy point count, 235 start of the extended records. Cases with a points count of -1
  // must fail to open; the others open and must deliver exactly that many points, so a damaged
  // record never stops a readable file.
  const Case cases[] = {
      {"wrong signature", &las12, {{0, {'L', 'A', 'S', 'X'}}}, -1, -1, "ERROR: wrong file signature 'LASX'\n"},
      {"header size below 227", &las12, {{94, le16(200)}}, -1, -1,
       "ERROR: header size is 200 but should be at least 227\n"},
      {"offset to point data inside the header", &las12, {{96, le32(100)}}, -1, -1,
       "ERROR: offset to point data 100 is smaller than header size 230\n"},
      {"LAS 1.4 header of 235 bytes", &las14, {{94, le16(235)}}, -1, -1,
       "ERROR: for LAS 1.4 header_size should at least be 375 but it is only 235\n"},
      {"LAS 1.3 header without the waveform field", &las12, {{25, {3}}}, -1, count,
       "WARNING: for LAS 1.3 header_size should at least be 235 but it is only 230\n"},
      {"more records than fit before the points", &las12, {{100, le32(5)}}, -1, count,
       "WARNING: only 5 bytes until point block after reading 3 of 5 vlrs. skipping remaining vlrs ...\n"},
      {"four billion records announced", &las12, {{100, le32(0xFFFFFFFF)}}, -1, count,
       "WARNING: only 5 bytes until point block after reading 3 of -1 vlrs. skipping remaining vlrs ...\n"},
      {"record payload running into the points", &las12, {{a.vlr[2] + 20, le16(400)}}, -1, count,
       "WARNING: only 305 bytes until point block when trying to read 400 bytes into header.vlrs[2].data\n"},
      {"offset to point data beyond the file", &las12, {{96, le32(0x7FFFFFFF)}}, -1, -1,
       "ERROR: reading " + user_data_size + " bytes of data into header.user_data_after_header\n"},
      {"record length beyond the file", &las12, {{105, le16(60000)}}, -1, 0,
       "WARNING: end-of-file after 0 of 10 points for 'stream'\n"},
      {"truncated point area", &las12, {}, static_cast<int64_t>(a.point_data + 5 * 28 + 13), 5,
       "WARNING: end-of-file after 5 of 10 points for 'stream'\n"},
      {"more points announced than stored", &las12, {{107, le32(1000000)}}, -1, count,
       "WARNING: end-of-file after 10 of 1000000 points for 'stream'\n"},
      {"empty file", &las12, {}, 0, -1, "ERROR: reading header.file_signature\n"},
      {"header cut short", &las12, {}, 100, -1, "ERROR: reading header.number_of_variable_length_records\n"},
      {"record header cut short", &las12, {}, static_cast<int64_t>(a.vlr[1] + 20), -1,
       "ERROR: reading header.vlrs[1].record_length_after_header\n"},
      {"unknown point format", &las12, {{104, {11}}}, -1, -1, "ERROR: unknown point type 11 with point size 28\n"},
      {"compressed without a compression record", &las12, {{104, {0x81}}}, -1, -1,
       "ERROR: this file was compressed with an experimental version of qopack\n"},
      {"compression record lost with skipped records", &las12, {{104, {0x81}}, {100, le32(5)}}, -1, -1,
       "WARNING: only 5 bytes until point block after reading 3 of 5 vlrs. skipping remaining vlrs ...\n"
       "ERROR: your QPK file has corruptions in the LAS header resulting in\n"
       "ERROR: the qopack VLR being lost. maybe your download failed?\n"},
      // The first point is raw in any case; the next one finds no code.
      {"raw points announced as compressed", &las12,
       {{104, {0x81}}, {a.vlr[2] + 2, text16("qopack encoded")}, {a.vlr[2] + 18, le16(22204)},
        {a.vlr[2] + 54, descriptor(2)}},
       -1, 1,
       "WARNING: 'corrupt chunk table' for 'stream'\n"
       "ERROR: 'chunk with index 0 of 1 is corrupt' after 1 of 10 points for 'stream'\n"},
      {"compression record of an unknown compressor", &las12,
       {{104, {0x81}}, {a.vlr[2] + 2, text16("qopack encoded")}, {a.vlr[2] + 54, descriptor(7)}}, -1, -1,
       "ERROR: compressor 7 not supported (Qopack v3.4r3)\n"},
      {"original-counts record of the wrong size", &las12,
       {{a.vlr[2] + 2, text16("Quillbox")}, {a.vlr[2] + 18, le16(20)}}, -1, -1,
       "ERROR: record_length_after_header of VLR Quillbox (20) is 300 instead of 176\n"},
      {"tiling record of the wrong size", &las12, {{a.vlr[2] + 2, text16("quillbox tile")}}, -1, -1,
       "ERROR: record_length_after_header of VLR quillbox tile (8) is 300 instead of 28\n"},
      {"geo key directory longer than its record", &las12, {{a.vlr[0] + 54 + 6, le16(100)}}, -1, count,
       "WARNING: GeoKeyDirectoryTag of 16 bytes is too short for its 100 keys. ignoring it.\n"},
      {"wave packet descriptor too short", &las12,
       {{a.vlr[0] + 2, text16("LASF_Spec")}, {a.vlr[0] + 18, le16(100)}}, -1, count,
       "WARNING: variable length record payload for wave packet descr 1 is 16 instead of 26 bytes\n"},
      {"extended records beyond the file", &las14, {{235, le64(las14.size() + 1000)}}, -1, -1,
       "ERROR: reading header.evlrs[0].reserved\n"},
      {"extended record running past the file", &las14, {{b.evlr + 20, le64(uint64_t(1) << 40)}}, -1, -1,
       "ERROR: reading 1099511627776 bytes of data into header.evlrs[0].data\n"},
      {"LAS 1.4 truncated inside the points", &las14, {{235, le64(0)}, {243, le32(0)}},
       static_cast<int64_t>(b.point_data + 3 * 28), 3, "WARNING: end-of-file after 3 of 10 points for 'stream'\n"},
  };
  // Each case starts from a fresh copy of its base file, so no patch leaks into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = *c.base;
    for (const Patch& p : c.patches) {
      // A patch past the end would write outside the vector; the assertion stops that case
      // instead.
      ASSERT_LE(p.offset + p.bytes.size(), bytes.size());
      memcpy(bytes.data() + p.offset, p.bytes.data(), p.bytes.size());
    }
    // Truncation runs after patching, so a patch may land in bytes that are then cut; a length of
    // 0 gives the empty-file case.
    if (c.truncate_to >= 0) bytes.resize(static_cast<size_t>(c.truncate_to));
    const Outcome o = read_all(bytes);
    // Open must succeed exactly when the case announces a point count.
    EXPECT_EQ(o.opened, c.points >= 0);
    // A failed open is not counted: read_all already checks that nothing was delivered.
    if (c.points >= 0) {
      EXPECT_EQ(o.points, c.points);
    }
    // Compared whole, so any extra or missing warning fails the case.
    EXPECT_EQ(o.messages, c.message);
  }
}

// Whether reading stopped at the end of the points or short of it. A file
// cut short, or one announcing more points than it holds before its
// extended records, is an incomplete input with the points delivered; a
// count that no file could hold (a damaged 64-bit count) reads the records
// the file holds after a warning, and is complete unless the last one is
// cut.
TEST(LASreaderLAS, EarlyEndMakesAnIncompleteInput) {
  const uint32_t count = 10;
  LASheader h14;
  make_header(h14, 4, 1, 0, count);
  const std::vector<uint8_t> las14 = write_file(h14, count);
  ASSERT_FALSE(las14.empty());
  const Layout b = layout_of(las14);
  // The extended records start right after the ten 28-byte points, so reading past the announced
  // points would run into them.
  ASSERT_EQ(b.evlr, b.point_data + count * 28);
  // LAS 1.4 point format 1 keeps the legacy count, which wins when set.
  const Patch no_legacy_count = {107, le32(0)};
  // Zeroing the extended record start (byte 235) and count (byte 243) keeps open from failing on
  // extended records cut off by the truncation, as "extended records beyond the file" does.
  const Patch no_evlrs[] = {{235, le64(0)}, {243, le32(0)}};
  const std::string beyond_any_file = "WARNING: header of 'stream' announces ";

  struct Case {
    const char* name;
    std::vector<Patch> patches;
    int64_t truncate_to;   // -1: keep the length
    int64_t points;
    // The announced count the incomplete input must report; -1 means the list must stay empty.
    int64_t incomplete_of;  // the announced count of the incomplete input; -1: complete
    std::string messages;
  };
  // 2^40 records of 28 bytes end near 3e13, an offset a file could reach, so the shortfall is an
  // incomplete input; 2^62 times 28 passes 2^63, so the reader caps to what the file holds and
  // stays complete. In the last case 89 bytes follow the point start (3 * 28 + 5), which the
  // reader counts as 4 points held, then ends after 3 of them.
  const Case cases[] = {
      {"intact", {}, -1, count, -1, ""},
      {"cut inside the points", {no_evlrs[0], no_evlrs[1]}, static_cast<int64_t>(b.point_data + 3 * 28 + 5), 3,
       count, "WARNING: end-of-file after 3 of 10 points for 'stream'\n"},
      // The records after the points are not read as points.
      {"more points announced than before the extended records", {no_legacy_count, {247, le64(1000)}}, -1, count,
       1000, "WARNING: end-of-file after 10 of 1000 points for 'stream'\n"},
      {"a count a file could hold", {no_legacy_count, {247, le64(uint64_t(1) << 40)}}, -1, count,
       int64_t(1) << 40, "WARNING: end-of-file after 10 of 1099511627776 points for 'stream'\n"},
      {"64-bit count of 2^63", {no_legacy_count, {247, le64(uint64_t(1) << 63)}}, -1, count, -1,
       beyond_any_file + "9223372036854775808 points, more than any file can hold. reading the 10 points it holds\n"},
      {"64-bit count of 2^64 - 1", {no_legacy_count, {247, le64(~uint64_t(0))}}, -1, count, -1,
       beyond_any_file +
           "18446744073709551615 points, more than any file can hold. reading the 10 points it holds\n"},
      // 2^62 records of 28 bytes end beyond the largest 64-bit offset.
      {"count whose records pass any file offset", {no_legacy_count, {247, le64(uint64_t(1) << 62)}}, -1, count, -1,
       beyond_any_file + "4611686018427387904 points, more than any file can hold. reading the 10 points it holds\n"},
      {"count of 2^63 in a file cut inside a point", {no_legacy_count, no_evlrs[0], no_evlrs[1],
       {247, le64(uint64_t(1) << 63)}}, static_cast<int64_t>(b.point_data + 3 * 28 + 5), 3, 4,
       beyond_any_file + "9223372036854775808 points, more than any file can hold. reading the 4 points it holds\n"
       "WARNING: end-of-file after 3 of 4 points for 'stream'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = las14;
    // These patches all lie inside the 375-byte header, well before any truncation point.
    for (const Patch& p : c.patches) memcpy(bytes.data() + p.offset, p.bytes.data(), p.bytes.size());
    if (c.truncate_to >= 0) bytes.resize(static_cast<size_t>(c.truncate_to));
    const Outcome o = read_all(bytes);
    // Every case here opens; only the point count, messages and incomplete list differ.
    ASSERT_TRUE(o.opened);
    EXPECT_EQ(o.points, c.points);
    EXPECT_EQ(o.messages, c.messages);
    if (c.incomplete_of < 0) {
      EXPECT_TRUE(o.incomplete.empty());
    } else {
      ASSERT_EQ(o.incomplete.size(), 1u);
      // Memory streams have no file name, so the reader names them "stream", as in the messages.
      EXPECT_EQ(o.incomplete[0].file_name, "stream");
      EXPECT_EQ(o.incomplete[0].points_read, c.points);
      EXPECT_EQ(o.incomplete[0].points_announced, c.incomplete_of);
    }
  }
}

// After an early end a seek reads the points before it again, up to the
// same end; the file stays one incomplete input.
TEST(LASreaderLAS, SeekAfterAnEarlyEndReadsAgain) {
  LASheader header;
  make_header(header, 2, 1, 0, 10);
  std::vector<uint8_t> bytes = write_file(header, 10);
  ASSERT_FALSE(bytes.empty());
  // Five whole 28-byte points plus 3 bytes of the sixth, so the read ends inside a record.
  bytes.resize(layout_of(bytes).point_data + 5 * 28 + 3);
  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, bytes));
  ::testing::internal::CaptureStderr();
  int64_t points = 0;
  while (reader.read_point()) points++;
  EXPECT_EQ(points, 5);
  // A seek after the end succeeds and puts the reader back inside the point data.
  ASSERT_TRUE(reader.seek(2));
  points = 0;
  while (reader.read_point()) points++;
  // From point 2 the same cut ends the read again: points 2, 3 and 4.
  EXPECT_EQ(points, 3);
  ::testing::internal::GetCapturedStderr();
  // Ending a second time neither adds an input nor lowers the count of points read from 5.
  ASSERT_EQ(reader.get_incomplete_inputs().size(), 1u);
  EXPECT_EQ(reader.get_incomplete_inputs()[0].points_read, 5);
}

// A LAS 1.4 file cut at the first or the last byte of any public header
// field fails naming that field, so each field is read with its own width.
TEST(LASreaderLAS, HeaderCutInsideAFieldNamesIt) {
  LASheader header;
  make_header(header, 4, 1, 0, 10);
  const std::vector<uint8_t> bytes = write_file(header, 10);
  ASSERT_FALSE(bytes.empty());
  // Each entry gives a field's offset, width and the message naming it.
  for (const lasfile::HeaderFieldAt& f : lasfile::header_fields_at()) {
    // A cut at the offset leaves none of the field and a cut at offset + width - 1 leaves all but
    // its last byte; both must fail on that field, which holds only if the reader asks for the
    // field's exact width.
    for (const size_t cut : {f.offset, f.offset + f.width - 1}) {
      SCOPED_TRACE(::testing::Message() << "cut at " << cut);
      const Outcome o = read_all(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
      EXPECT_FALSE(o.opened);
      EXPECT_EQ(o.messages, f.reading);
    }
  }
}

// A cut file delivers every complete point, from memory, from a pipe and
// from a named file.
TEST(LASreaderLAS, TruncatedFileDeliversEveryCompletePoint) {
  LASheader header;
  // Point format 3 with 34-byte records, 100 points.
  make_header(header, 2, 3, 0, 100);
  std::vector<uint8_t> bytes = write_file(header, 100);
  ASSERT_FALSE(bytes.empty());
  // 61 whole records plus 33 bytes, one byte short of the 62nd record.
  bytes.resize(header.offset_to_point_data + 61 * 34 + 33);
  const lastest::TempDir dir;
  const std::string name = dir.file("truncated.las");
  {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  struct Source {
    const char* name;
    std::function<bool(LASreaderLAS&)> open;
    const char* display_name;
  } sources[] = {
      {"memory", [&](LASreaderLAS& r) { return open_memory(r, bytes); }, "stream"},
      {"pipe",
       [&](LASreaderLAS& r) { return r.open(new ByteStreamInPipe(bytes.data(), static_cast<int64_t>(bytes.size()))); },
       "stream"},
      {"named file", [&](LASreaderLAS& r) { return r.open(name.c_str()); }, name.c_str()},
  };
  LASpoint expected;
  // The expected point is built with the same header and format, so fill_point yields exactly what
  // the writer stored for index i.
  ASSERT_TRUE(expected.init(&header, 3, 34, &header));
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    LASreaderLAS reader;
    ASSERT_TRUE(s.open(reader));
    for (uint32_t i = 0; i < 61; i++) {
      ASSERT_TRUE(reader.read_point()) << i;
      fill_point(expected, i);
      expect_same_point(expected, reader.point, i);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.read_point());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("WARNING: end-of-file after 61 of 100 points for '") + s.display_name + "'\n");
  }
}

TEST(LASreaderLAS, SeekMovesToAnyPoint) {
  LASheader header;
  // Point format 8; 20000 points spread over several blocks of records.
  make_header(header, 4, 8, 4, 20000);
  const std::vector<uint8_t> bytes = write_file(header, 20000);
  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, bytes));
  LASpoint expected;
  ASSERT_TRUE(expected.init(&header, 8, header.point_data_record_length, &header));
  // Forward, backward, into another block of records, to the last point.
  for (int64_t target : {int64_t(5), int64_t(3), int64_t(12345), int64_t(7000), int64_t(19999), int64_t(0)}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(reader.seek(target));
    EXPECT_EQ(reader.p_count, target);
    // Clipped at 20000, so after the seek to 19999 only one point is read.
    for (int64_t i = target; i < std::min<int64_t>(target + 3, 20000); i++) {
      ASSERT_TRUE(reader.read_point());
      fill_point(expected, static_cast<uint32_t>(i));
      expect_same_point(expected, reader.point, static_cast<uint32_t>(i));
    }
  }
  // Valid targets run from 0 to 19999; one past the end and a negative index are refused.
  EXPECT_FALSE(reader.seek(20000));
  EXPECT_FALSE(reader.seek(-1));

  LASreaderLAS piped;
  ::testing::internal::CaptureStderr();
  // A pipe cannot seek to the extended records behind the points, so open warns and drops them,
  // leaving a count of 0.
  ASSERT_TRUE(piped.open(new ByteStreamInPipe(bytes.data(), static_cast<int64_t>(bytes.size()))));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING: LAS 1.4 file has 2 EVLRs but stream is not seekable ...\n");
  EXPECT_EQ(piped.header.number_of_extended_variable_length_records, 0u);
  // The refused seek leaves the reader at point 0, which the next read still delivers.
  EXPECT_FALSE(piped.seek(10));
  ASSERT_TRUE(piped.read_point());
  fill_point(expected, 0);
  expect_same_point(expected, piped.point, 0);
}

TEST(LASreaderLAS, PeekOnlyReadsThePublicHeader) {
  LASheader header;
  make_header(header, 4, 6, 0, 12);
  const std::vector<uint8_t> bytes = write_file(header, 12);
  LASreaderLAS reader;
  // The third argument asks for a header-only open.
  ASSERT_TRUE(open_memory(reader, bytes, true));
  EXPECT_EQ(reader.header.point_data_format, 6);
  EXPECT_EQ(reader.header.extended_number_of_point_records, 12u);
  // npoints comes from the 64-bit count, as format 6 is read from LAS 1.4.
  EXPECT_EQ(reader.npoints, 12);
  // No records are read, so none are allocated and no points are delivered.
  EXPECT_EQ(reader.header.vlrs, nullptr);
  EXPECT_FALSE(reader.read_point());
}

TEST(LASreaderLAS, OpenFailuresNameTheirCause) {
  LASreaderLAS reader;
  ::testing::internal::CaptureStderr();
  // Each null source reports its own message before any read is tried.
  EXPECT_FALSE(reader.open(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(reader.open(static_cast<FILE*>(nullptr)));
  EXPECT_FALSE(reader.open(static_cast<ByteStreamIn*>(nullptr)));
  EXPECT_FALSE(reader.open("/nonexistent-folder/none.las"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: file name pointer is zero\n"
            "ERROR: file pointer is zero\n"
            "ERROR: ByteStreamIn* pointer is zero\n"
            "ERROR: cannot open file '/nonexistent-folder/none.las' for read\n");
  // After only failed opens the reader neither reads nor seeks.
  EXPECT_FALSE(reader.read_point());
  EXPECT_FALSE(reader.seek(0));
}

// The merged reader reopens one reader on one file after another.
TEST(LASreaderLAS, ReopensOnAnotherSource) {
  LASheader first;
  make_header(first, 2, 1, 0, 5);
  LASheader second;
  make_header(second, 4, 7, 0, 8);
  const std::vector<uint8_t> one = write_file(first, 5);
  // The second file's points are filled from index 100, so comparing each read point with
  // fill_point(100 + n) shows nothing from the first file carries over after close(false) and a
  // new open.
  const std::vector<uint8_t> two = write_file(second, 8, 100);
  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, one));
  ASSERT_TRUE(reader.read_point());
  reader.close(false);
  ASSERT_TRUE(open_memory(reader, two));
  EXPECT_EQ(reader.header.point_data_format, 7);
  LASpoint expected;
  ASSERT_TRUE(expected.init(&second, 7, 36, &second));
  int64_t n = 0;
  while (reader.read_point()) {
    fill_point(expected, static_cast<uint32_t>(100 + n));
    expect_same_point(expected, reader.point, static_cast<uint32_t>(n));
    n++;
  }
  EXPECT_EQ(n, 8);
  // /dev/null opens but holds no bytes, so the first header field already fails.
  FILE* file = fopen("/dev/null", "rb");
  ASSERT_NE(file, nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(reader.open(file));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: reading header.file_signature\n");
  // The reader is closed before the test closes the FILE it passed in.
  reader.close();
  fclose(file);
}

// Standard input cannot seek: the points arrive item by item, the extended
// records are left alone, and messages name "stdin".
TEST(LASreaderLAS, StandardInput) {
  LASheader header;
  make_header(header, 4, 7, 0, 30);
  std::vector<uint8_t> bytes = write_file(header, 30);
  ASSERT_FALSE(bytes.empty());
  // 20 whole 36-byte format 7 records plus 5 bytes of the 21st.
  bytes.resize(header.offset_to_point_data + 20 * 36 + 5);
  const lastest::TempDir dir;
  const std::string name = dir.file("stdin.las");
  {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Redirects stdin to the temporary file so open(stdin) reads it as standard input.
  ASSERT_NE(freopen(name.c_str(), "rb", stdin), nullptr);
  LASreaderLAS reader;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(reader.open(stdin));
  EXPECT_EQ(reader.get_display_name(), std::string("stdin"));
  EXPECT_FALSE(reader.seek(3));
  LASpoint expected;
  ASSERT_TRUE(expected.init(&header, 7, 36, &header));
  for (uint32_t i = 0; i < 20; i++) {
    ASSERT_TRUE(reader.read_point());
    fill_point(expected, i);
    expect_same_point(expected, reader.point, i);
  }
  EXPECT_FALSE(reader.read_point());
  // The extended-record warning comes from open and the end-of-file warning from the 21st read, in
  // that order.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING: LAS 1.4 file has 2 EVLRs but stream is not seekable ...\n"
            "WARNING: end-of-file after 20 of 30 points for 'stdin'\n");
  reader.close();
  // The caller's file stays open.
  EXPECT_EQ(fseek(stdin, 0, SEEK_SET), 0);
}

// A header whose x bounds are 300000 and 300100 with scale 0.01.
void make_reoffset_header(LASheader& h) {
  // Point format 0 with 20-byte records and three points.
  make_header(h, 2, 0, 0, 3, false);
  // With scale 0.01 and offsets 0, raw X 30000000 is x = 300000.0, the lower x bound.
  h.x_scale_factor = h.y_scale_factor = h.z_scale_factor = 0.01;
  h.x_offset = h.y_offset = h.z_offset = 0.0;
  h.min_x = 300000.0;
  h.max_x = 300100.0;
  h.min_y = -5000.0;
  h.max_y = 5000.0;
  h.min_z = 10.0;
  h.max_z = 20.0;
}

// Writes the given raw integers straight into X, Y and Z, so the file holds exactly those values
// whatever the scale.
std::vector<uint8_t> write_reoffset_file(const LASheader& h, const int32_t (*xyz)[3], int n) {
  ByteStreamOutArrayLE out;
  LASwriterLAS writer;
  // out lives on this stack frame and must outlive writer.close so its bytes can be copied.
  writer.set_delete_stream(false);
  EXPECT_TRUE(writer.open(&out, &h));
  LASpoint p;
  EXPECT_TRUE(p.init(&h, 0, 20, &h));
  for (int i = 0; i < n; i++) {
    p.X = xyz[i][0];
    p.Y = xyz[i][1];
    p.Z = xyz[i][2];
    EXPECT_TRUE(writer.write_point(&p));
  }
  writer.close();
  return std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size());
}

TEST(LASreaderLAS, RescaleAndReoffsetKeepTheCoordinates) {
  LASheader h;
  make_reoffset_header(h);
  // At scale 0.01 these give x 300000, 300100 and 300050.01, y -5000, 5000 and 0, z 10, 20 and
  // 15.55, inside the header bounds.
  const int32_t xyz[3][3] = {{30000000, -500000, 1000}, {30010000, 500000, 2000}, {30005001, 0, 1555}};
  const std::vector<uint8_t> bytes = write_reoffset_file(h, xyz, 3);

  struct Case {
    const char* name;
    std::function<LASreaderLAS*()> make;
    double scale[3];
    double offset[3];
  } cases[] = {
      {"automatic offsets", [] { return new LASreaderLASreoffset(); }, {0.01, 0.01, 0.01}, {300000.0, 0.0, 0.0}},
      {"given offsets", [] { return new LASreaderLASreoffset(300050.0, -100.0, 15.0); }, {0.01, 0.01, 0.01},
       {300050.0, -100.0, 15.0}},
      {"finer scales", [] { return new LASreaderLASrescale(0.001, 0.005, 0.0); }, {0.001, 0.005, 0.01},
       {0.0, 0.0, 0.0}},
      {"both", [] { return new LASreaderLASrescalereoffset(0.001, 0.001, 0.001, 300000.0, 0.0, 10.0); },
       {0.001, 0.001, 0.001}, {300000.0, 0.0, 10.0}},
      {"finer scales and automatic offsets", [] { return new LASreaderLASrescalereoffset(0.001, 0.001, 0.001); },
       {0.001, 0.001, 0.001}, {300000.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LASreaderLAS> reader(c.make());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(open_memory(*reader, bytes));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Exact equality: the reader must install the requested values, not approximations.
    EXPECT_EQ(reader->header.x_scale_factor, c.scale[0]);
    EXPECT_EQ(reader->header.y_scale_factor, c.scale[1]);
    EXPECT_EQ(reader->header.z_scale_factor, c.scale[2]);
    EXPECT_EQ(reader->header.x_offset, c.offset[0]);
    EXPECT_EQ(reader->header.y_offset, c.offset[1]);
    EXPECT_EQ(reader->header.z_offset, c.offset[2]);
    // For x 300050.01 at scale 0.001 and offset 300000 the stored integer becomes 50010, and 50010
    // * 0.001 + 300000 gives back 300050.01 within 1e-9.
    for (const auto& p : xyz) {
      ASSERT_TRUE(reader->read_point());
      // Every new scale divides the old one, so the coordinates are exact.
      EXPECT_NEAR(reader->point.get_x(), p[0] * 0.01, 1e-9);
      EXPECT_NEAR(reader->point.get_y(), p[1] * 0.01, 1e-9);
      EXPECT_NEAR(reader->point.get_z(), p[2] * 0.01, 1e-9);
    }
    // Exactly three points; a fourth read must fail.
    EXPECT_FALSE(reader->read_point());
  }
}

// Bounds that no longer fit into 32 bits warn, and the file still opens.
TEST(LASreaderLAS, OverflowingBoundsWarn) {
  LASheader h;
  make_reoffset_header(h);
  h.min_x = -20000000.0;
  h.max_x = 20000000.0;
  // Matches the single point written below.
  h.number_of_point_records = 1;
  const int32_t xyz[1][3] = {{0, 0, 1500}};
  const std::vector<uint8_t> bytes = write_reoffset_file(h, xyz, 1);
  struct Case {
    const char* name;
    std::function<LASreaderLAS*()> make;
    const char* message;
  } cases[] = {
      {"reoffset", [] { return new LASreaderLASreoffset(10000000.0, 0.0, 0.0); },
       "WARNING: reoffsetting from 0 to 1e+07 causes LAS integer overflow for min_x\n"},
      {"rescale", [] { return new LASreaderLASrescale(0.001, 0.0, 0.0); },
       "WARNING: rescaling from 0.01 to 0.001 causes LAS integer overflow for min_x\n"
       "WARNING: rescaling from 0.01 to 0.001 causes LAS integer overflow for max_x\n"},
      {"rescale without the check", [] { return new LASreaderLASrescale(0.001, 0.0, 0.0, false); }, ""},
      {"both", [] { return new LASreaderLASrescalereoffset(0.001, 0.0, 0.0, -1.0, 0.0, 0.0); },
       "WARNING: rescaling from 0.01 to 0.001 and reoffsetting from 0 to -1 causes LAS integer overflow for min_x\n"
       "WARNING: rescaling from 0.01 to 0.001 and reoffsetting from 0 to -1 causes LAS integer overflow for max_x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LASreaderLAS> reader(c.make());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(open_memory(*reader, bytes));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    // Each reader still delivers the point after warning.
    EXPECT_TRUE(reader->read_point());
  }
}

// The real airborne tiles: header values as their notes list them, and
// exactly the announced number of points, all inside the header bounds.
TEST(LASreaderLAS, RealTiles) {
  struct Tile {
    const char* file;
    uint8_t minor;
    uint8_t format;
    uint16_t record_length;
    int64_t points;
    uint32_t vlrs;
    double scale[3];
    double offset[3];
    // Plain coordinates unless raw_bounds is set.
    double bounds[6];  // min_x, max_x, min_y, max_y, min_z, max_z
    // The header bounds hold raw integer values instead of coordinates.
    bool raw_bounds;
  } tiles[] = {
    {"autzen-thin-srs.las", 2, 3, 34, 10653, 4, {0.01, 0.01, 0.01}, {-0.0, -0.0, -0.0},
     {635589.01, 638994.75, 848886.45, 853535.43, 406.59, 593.73}, false},
    {"autzen_trim.las", 2, 3, 34, 110000, 5, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {636001.76, 637179.22, 848935.2, 849497.9, 406.26, 520.51}, false},
    {"autzen_trim_7.las", 4, 7, 36, 110000, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {636001.76, 637179.22, 848935.2, 849497.9, 406.26, 520.51}, false},
    {"hexbin-crop.las", 2, 1, 28, 38367, 4, {0.0010000000000000002, 0.0010000000000000002, 1.0000000000000006e-05}, {393775.82306091185, 3689071.9431220554, 3107.8627},
     {393775.823, 394069.238, 3689071.943, 3689273.095, 3107.863, 3209.321}, false},
    {"mvk-thin.las", 2, 1, 28, 6280, 5, {0.01, 0.01, 0.01}, {-0.0, -0.0, -0.0},
     {2045001.76, 2049993.92, 1267501.19, 1272499.79, 95.79, 228.73}, false},
    {"4_6_crop.las", 2, 3, 34, 23875, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {1639600.0, 1639799.98, 1454500.02, 1454700.0, 7077.92, 7139.7}, false},
    {"LASexample2.las", 2, 1, 28, 55783, 0, {0.01, 0.01, 0.01}, {523978.99, 3377681.5, 0.0},
     {525264.67, 525324.5, 3378066.89, 3378126.73, -0.01, 11.89}, false},
    {"test_data_77050_627755_LA93_IGN69_classified.las", 4, 6, 30, 21172, 0, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770500.0, 770550.0, 6277500.0, 6277550.0, 20.25, 21.42}, false},
    {"792000_6272000-50mx100m-left.las", 4, 8, 38, 14938, 0, {0.01, 0.01, 0.01}, {792000.0, 6271170.0, 0.78},
     {792000.0, 792050.0, 6271171.67, 6271271.67, 0.78, 20.15}, false},
    {"gib_las_col.las", 4, 8, 38, 6236, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {484269.74, 484999.97, 6484000.41, 6484999.96, 83.09, 153.39}, false},
    {"prio4_bridge_with_probas.las", 4, 8, 78, 5313, 1, {0.001, 0.001, 0.001}, {794054.0, 6266250.0, 0.05},
     {794053.562, 794071.188, 6266250.125, 6266264.375, 0.05, 9.52}, false},
    {"wontcompress3.las", 4, 6, 30, 1000, 2, {0.001, 0.001, 1e-05}, {767126.0, 2026581.0, 102.15},
     {768321.06, 768376.937, 2028734.533, 2028768.078, 104.98, 113.03}, false},
    {"test1_4.las", 4, 6, 30, 1000, 2, {1.16451354e-06, 1.164510015e-06, 1.003143236e-06}, {1692500.352, 1817499.596, 7350.194653},
     {1694038.446, 1694539.677, 1816492.706, 1816497.976, 5592.75, 5599.07}, false},
    {"edge_cases/simple1_3.las", 3, 4, 57, 999, 5, {0.001, 0.001, 0.001}, {0.0, 5000000.0, 0.0},
     {-235434519.0, -234935841.0, 800843145.0, 800946249.0, 265094.0, 273811.0}, true},
    {"edge_cases/epsg_4326.las", 2, 0, 20, 5380, 3, {1e-07, 1e-07, 1e-07}, {0.0, 0.0, 0.0},
     {-94.683, -94.661, 31.037, 31.047, 39.081, 78.119}, false},
    {"ign_ground_tiles/test_data_77050_627755_LA93_IGN69_ground.las", 2, 3, 34, 21172, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770500.0, 770550.0, 6277500.0, 6277550.0, 20.25, 21.42}, false},
    {"ign_ground_tiles/test_data_77050_627760_LA93_IGN69_ground.las", 2, 3, 34, 33568, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770500.0, 770550.0, 6277550.0, 6277600.0, 20.64, 21.92}, false},
    {"ign_ground_tiles/test_data_77055_627755_LA93_IGN69_ground.las", 2, 3, 34, 39468, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770550.0, 770600.0, 6277500.0, 6277550.0, 20.41, 21.48}, false},
    {"ign_ground_tiles/test_data_77055_627760_LA93_IGN69_ground.las", 2, 3, 34, 22343, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770550.0, 770600.0, 6277550.0, 6277600.0, 20.72, 21.6}, false},
    {"ign_ground_tiles/test_data_77060_627755_LA93_IGN69_ground.las", 2, 3, 34, 32663, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770600.0, 770650.0, 6277500.0, 6277550.0, 20.21, 21.27}, false},
    {"ign_ground_tiles/test_data_77060_627760_LA93_IGN69_ground.las", 2, 3, 34, 21975, 2, {0.01, 0.01, 0.01}, {0.0, 0.0, 0.0},
     {770600.0, 770650.0, 6277550.0, 6277599.99, 20.39, 21.21}, false},
  };
  // Skips the test when the real tiles are not present.
  SKIP_WITHOUT_REAL_DATA();
  for (const Tile& t : tiles) {
    SCOPED_TRACE(t.file);
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(lastest::real_file(t.file).c_str()));
    const LASheader& h = reader.header;
    EXPECT_EQ(h.version_major, 1);
    EXPECT_EQ(h.version_minor, t.minor);
    EXPECT_EQ(h.point_data_format, t.format);
    EXPECT_EQ(h.point_data_record_length, t.record_length);
    EXPECT_EQ(reader.npoints, t.points);
    EXPECT_EQ(h.number_of_variable_length_records, t.vlrs);
    EXPECT_EQ(h.number_of_extended_variable_length_records, 0u);
    // Each tile is read as plain LAS, not a compressed format.
    EXPECT_EQ(reader.get_format(), LASreader::format_las);
    const double scale[3] = {h.x_scale_factor, h.y_scale_factor, h.z_scale_factor};
    const double offset[3] = {h.x_offset, h.y_offset, h.z_offset};
    const double bounds[6] = {h.min_x, h.max_x, h.min_y, h.max_y, h.min_z, h.max_z};
    for (int i = 0; i < 3; i++) {
      // EXPECT_DOUBLE_EQ allows a few units in the last place, so the listed decimal scales and
      // offsets match their stored binary values.
      EXPECT_DOUBLE_EQ(scale[i], t.scale[i]) << i;
      EXPECT_DOUBLE_EQ(offset[i], t.offset[i]) << i;
    }
    // The notes give the bounds rounded to three decimals.
    for (int i = 0; i < 6; i++) EXPECT_NEAR(bounds[i], t.bounds[i], 1e-3) << i;

    int64_t n = 0;
    int64_t outside = 0;
    // Every point must lie inside the header bounds on all three axes.
    while (reader.read_point()) {
      double v[3];
      for (int axis = 0; axis < 3; axis++) {
        const int32_t raw = axis == 0 ? reader.point.X : axis == 1 ? reader.point.Y : reader.point.Z;
        // Tiles with raw bounds compare raw integers directly, without applying scale or offset.
        v[axis] = t.raw_bounds ? raw : raw * scale[axis] + offset[axis];
        // Header bounds are stored rounded to the scale.
        const double slack = t.raw_bounds ? 0.0 : 0.5 * scale[axis] + 1e-9 * std::fabs(v[axis]);
        // Counted per axis, so a point off on two axes adds two.
        if (v[axis] < bounds[2 * axis] - slack || v[axis] > bounds[2 * axis + 1] + slack) outside++;
      }
      n++;
    }
    // Exactly the announced number of points, no fewer and no more.
    EXPECT_EQ(n, t.points);
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
