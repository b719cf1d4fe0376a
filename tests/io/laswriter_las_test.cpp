// LAS files written by LASwriterLAS and read back by LASreaderLAS: every
// version with every point format it allows, the counts and bounds the writer
// patches, the suite records it adds, and the outputs it refuses.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "las/bytestreamout_array.h"
#include "las/bytestreamout_nil.h"
#include "lasfile_fixture.h"
#include "support/filesizelimit.h"
#include "support/realdata.h"
#include "support/tempdir.h"

namespace {

using lasfile::expect_same_header;
using lasfile::expect_same_point;
using lasfile::fill_point;
using lasfile::make_header;
using lasfile::open_memory;
using lasfile::peek;
using lasfile::write_file;

using lastest::list_dir;

// Reads every point of `bytes` and compares it with what fill_point() made.
void expect_points(LASreaderLAS& reader, const LASheader& written, uint32_t count) {
  // The expected point is laid out from the written header, not from the header read back, so a
  // header the reader got wrong also shows up as point mismatches.
  LASpoint expected;
  ASSERT_TRUE(expected.init(&written, written.point_data_format, written.point_data_record_length, &written));
  for (uint32_t i = 0; i < count; i++) {
    // The index goes into the failure message, so a short file reports the first point that is
    // missing.
    ASSERT_TRUE(reader.read_point()) << "point " << i;
    fill_point(expected, i);
    expect_same_point(expected, reader.point, i);
  }
  // After `count` points the reader must report the end; a file holding more points than announced
  // fails here.
  EXPECT_FALSE(reader.read_point());
  // p_count must match the number of points handed out, not the count the header announces.
  EXPECT_EQ(reader.p_count, static_cast<int64_t>(count));
}

// Pairs a LAS minor version with the highest point format that version allows.
struct Version {
  uint8_t minor;
  uint8_t max_format;
};

// LAS 1.0 and 1.1 know formats 0 and 1, 1.2 adds colour, 1.3 wave packets,
// 1.4 the formats 6 to 10.
const Version versions[] = {{0, 1}, {1, 1}, {2, 3}, {3, 5}, {4, 10}};

TEST(LASwriterLAS, RoundTripEveryVersionAndFormat) {
  // 257 points ensure that every round trip spans more than one full byte of point indices.
  const uint32_t count = 257;
  // For each LAS minor version, the loops try every point format from 0 up to that version's
  // highest, each with and without extra bytes.
  for (const Version& v : versions) {
    for (uint8_t format = 0; format <= v.max_format; format++) {
      // Seven extra bytes per point give a record length that is not that of the bare format, and
      // call for an extra-bytes descriptor in the header.
      for (uint16_t extra_bytes : {0, 7}) {
        SCOPED_TRACE(::testing::Message() << "LAS 1." << int(v.minor) << " format " << int(format) << " extra bytes "
                                          << extra_bytes);
        LASheader header;
        make_header(header, v.minor, format, extra_bytes, count);
        const std::vector<uint8_t> bytes = write_file(header, count);
        ASSERT_FALSE(bytes.empty());

        LASreaderLAS reader;
        ::testing::internal::CaptureStderr();
        const bool opened = open_memory(reader, bytes);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << messages;
        EXPECT_EQ(messages, "");
        // The writer puts the extended records right after the points.
        if (v.minor >= 4) {
          // The start is set on the written header so that expect_same_header below also compares
          // it. For format 1 without extra bytes this is offset_to_point_data + 257 × 28 =
          // offset_to_point_data + 7196.
          header.start_of_first_extended_variable_length_record =
              header.offset_to_point_data + uint64_t(count) * header.point_data_record_length;
          EXPECT_EQ(reader.header.start_of_first_extended_variable_length_record,
                    header.start_of_first_extended_variable_length_record);
        }
        expect_same_header(header, reader.header);
        EXPECT_EQ(reader.npoints, count);
        EXPECT_EQ(reader.get_format(), LASreader::format_las);
        // The points are compared last, after the header, so a header mismatch is reported before
        // any point mismatches it causes.
        expect_points(reader, header, count);
      }
    }
  }
}

// A header whose item list is not that of a point format travels in a
// compression record with the "none" compressor, and the points stay raw.
TEST(LASwriterLAS, NonStandardItemListRoundTripsThroughItsDescriptor) {
  // Four items of 20 + 6 + 8 + 3 = 37 bytes. RGB comes before GPS time, the reverse of format 3's
  // order, so no standard point format matches this list.
  const LASitem items[] = {{LASitem::POINT10, 20}, {LASitem::RGB12, 6}, {LASitem::GPSTIME11, 8}, {LASitem::BYTE, 3}};
  LASheader header;
  make_header(header, 2, 3, 3, 40, false);
  header.qopack = std::make_shared<Qopack>();
  // Sets up the descriptor for the four items with the "none" compressor, so the points are
  // written raw but the item list still has to be recorded.
  ASSERT_TRUE(header.qopack->setup(4, items, Qopack::COMPRESSOR_NONE));
  ASSERT_TRUE(header.qopack->request_version(0));

  ByteStreamOutArrayLE out;
  LASwriterLAS writer;
  // The stream lives on the stack, so the writer is told not to delete it; every test that writes
  // into a local stream does the same.
  writer.set_delete_stream(false);
  ASSERT_TRUE(writer.open(&out, &header));
  LASpoint point;
  // The point is bound to the custom item list, so write_point accepts it for this file.
  ASSERT_TRUE(point.init(&header, 4, items, &header));
  for (uint32_t i = 0; i < 40; i++) {
    fill_point(point, i);
    ASSERT_TRUE(writer.write_point(&point));
  }
  ASSERT_GT(writer.close(), 0);
  const std::vector<uint8_t> bytes(out.get_data(), out.get_data() + out.get_size());
  // Format 127 (no standard format) with bit 6 set demands the descriptor.
  EXPECT_EQ(bytes[104], 127);
  // Offset 100 holds the record count: the single record is the descriptor, because the header
  // carries no other records.
  EXPECT_EQ(peek<uint32_t>(bytes, 100), 1u);
  // Offset 96 holds offset_to_point_data: 227 for the LAS 1.2 header, plus 54 for a record header,
  // plus 34 + 4 × 6 = 58 for the descriptor body, giving 339.
  EXPECT_EQ(peek<uint32_t>(bytes, 96), 227u + 54 + 34 + 4 * 6);

  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, bytes));
  ASSERT_TRUE(reader.header.qopack);
  EXPECT_EQ(reader.header.qopack->compressor, Qopack::COMPRESSOR_NONE);
  // The reader takes the descriptor into qopack and removes it from both the record count and the
  // offset. That leaves 0 records and 339 − 54 − 58 = 227.
  EXPECT_EQ(reader.header.number_of_variable_length_records, 0u);
  EXPECT_EQ(reader.header.offset_to_point_data, 227u);
  // All four items come back, including the trailing BYTE item, in the order they were written.
  ASSERT_EQ(reader.point.num_items, 4);
  LASpoint expected;
  ASSERT_TRUE(expected.init(&header, 4, items, &header));
  for (uint32_t i = 0; i < 40; i++) {
    ASSERT_TRUE(reader.read_point());
    fill_point(expected, i);
    expect_same_point(expected, reader.point, i);
  }
}

TEST(LASwriterLAS, SuiteRecordsFollowTheHeaderRecords) {
  LASheader header;
  make_header(header, 2, 1, 0, 3);
  // Only some tiling fields are set. `reversible` stays at its default, and the reader must give
  // back false for it.
  header.vlr_lastiling = std::make_unique<LASvlr_lastiling>();
  header.vlr_lastiling->level = 3;
  header.vlr_lastiling->level_index = 42;
  header.vlr_lastiling->buffer = true;
  header.vlr_lastiling->min_x = 1.5f;
  header.vlr_lastiling->max_y = 9.5f;
  header.vlr_lasoriginal = std::make_unique<LASvlr_lasoriginal>();
  // This count needs more than 32 bits, so it checks that the original-counts record keeps a
  // 64-bit value intact.
  header.vlr_lasoriginal->number_of_point_records = 123456789012ULL;
  header.vlr_lasoriginal->max_z = 77.0;

  const std::vector<uint8_t> bytes = write_file(header, 3);
  ASSERT_FALSE(bytes.empty());
  // 82 bytes for the tiling record and 230 for the original counts.
  EXPECT_EQ(peek<uint32_t>(bytes, 96), header.offset_to_point_data + 82 + 230);
  // The writer adds the two suite records itself, on top of whatever records the header already
  // lists.
  EXPECT_EQ(peek<uint32_t>(bytes, 100), header.number_of_variable_length_records + 2);

  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, bytes));
  // This passes although `header` knows nothing of the two suite records. That shows the reader
  // takes them back out of the count and the offset, and into the dedicated fields.
  expect_same_header(header, reader.header);
  ASSERT_TRUE(reader.header.vlr_lastiling);
  EXPECT_EQ(reader.header.vlr_lastiling->level, 3u);
  EXPECT_EQ(reader.header.vlr_lastiling->level_index, 42u);
  EXPECT_TRUE(reader.header.vlr_lastiling->buffer);
  EXPECT_FALSE(reader.header.vlr_lastiling->reversible);
  EXPECT_EQ(reader.header.vlr_lastiling->min_x, 1.5f);
  EXPECT_EQ(reader.header.vlr_lastiling->max_y, 9.5f);
  ASSERT_TRUE(reader.header.vlr_lasoriginal);
  EXPECT_EQ(reader.header.vlr_lasoriginal->number_of_point_records, 123456789012ULL);
  EXPECT_EQ(reader.header.vlr_lasoriginal->max_z, 77.0);
  expect_points(reader, header, 3);
}

// Counts and bounds come from the inventory when the header's are wrong.
TEST(LASwriterLAS, UpdateHeaderWritesTheInventory) {
  for (uint8_t minor : {2, 4}) {
    for (uint8_t format : {1, 6}) {
      // Formats 6 and up exist only in LAS 1.4.
      if (format > 5 && minor < 4) continue;
      SCOPED_TRACE(::testing::Message() << "LAS 1." << int(minor) << " format " << int(format));
      LASheader header;
      make_header(header, minor, format, 0, 1000, false);
      // The bounds are wrong on purpose. The min_x/max_x checks below can only pass if
      // update_header wrote the values from the inventory.
      header.min_x = header.max_x = 0.0;

      ByteStreamOutArrayLE out;
      LASwriterLAS writer;
      writer.set_delete_stream(false);
      ASSERT_TRUE(writer.open(&out, &header));
      LASpoint point;
      ASSERT_TRUE(point.init(&header, format, header.point_data_record_length, &header));
      int64_t by_return[16] = {};
      int32_t min_X = INT32_MAX, max_X = INT32_MIN;
      for (uint32_t i = 0; i < 20; i++) {
        fill_point(point, i);
        // X runs from −5000 to 14000 in steps of 1000, so the true bounds differ from the 0 placed
        // in the header.
        point.X = static_cast<int32_t>(i * 1000) - 5000;
        // Extended point types keep their return number in the extended field, so the expected
        // tally uses whichever field the point's type fills.
        by_return[point.extended_point_type ? point.extended_return_number : point.return_number]++;
        min_X = std::min(min_X, point.X);
        max_X = std::max(max_X, point.X);
        // The inventory is fed each point before it is written, so it holds exactly what the file
        // holds.
        ASSERT_TRUE(writer.update_inventory(&point));
        ASSERT_TRUE(writer.write_point(&point));
      }
      // With true, the counts and bounds checked below must come from the inventory, not from the
      // 1000 points and zero bounds in `header`.
      ASSERT_TRUE(writer.update_header(&header, true));
      ::testing::internal::CaptureStderr();
      ASSERT_GT(writer.close(), 0);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

      LASreaderLAS reader;
      ASSERT_TRUE(open_memory(reader, std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size())));
      const LASheader& h = reader.header;
      // For formats 6 and up the legacy count and legacy per-return counts are written as 0, even
      // when the inventory holds points.
      EXPECT_EQ(h.number_of_point_records, format > 5 ? 0u : 20u);
      for (int r = 1; r <= 5; r++) EXPECT_EQ(h.number_of_points_by_return[r - 1], format > 5 ? 0 : by_return[r]) << r;
      if (minor >= 4) {
        EXPECT_EQ(h.extended_number_of_point_records, 20u);
        // LAS 1.4 files carry 15 per-return counters in 64-bit fields, and all 15 must match the
        // tally.
        for (int r = 1; r <= 15; r++) EXPECT_EQ(h.extended_number_of_points_by_return[r - 1], by_return[r]) << r;
      }
      // The bounds are stored as coordinates: for min_X = −5000 that is −5000 × x_scale_factor +
      // x_offset.
      EXPECT_DOUBLE_EQ(h.min_x, min_X * header.x_scale_factor + header.x_offset);
      EXPECT_DOUBLE_EQ(h.max_x, max_X * header.x_scale_factor + header.x_offset);
      EXPECT_EQ(reader.npoints, 20);
    }
  }
}

// A legacy count cannot hold 2^32 points: LAS 1.2 saturates with a warning,
// LAS 1.4 writes 0 and the true count in the 64-bit field.
TEST(LASwriterLAS, TooManyPointsForTheLegacyCount) {
  struct Case {
    uint8_t minor;
    uint32_t legacy;
    const char* message;
  } cases[] = {
      {2, 0xFFFFFFFFu, "WARNING: too many points in LAS 1.2 file. limit is 4294967295.\n"},
      {4, 0u, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.minor));
    LASheader header;
    make_header(header, c.minor, 1, 0, 0, false);
    ByteStreamOutArrayLE out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    ASSERT_TRUE(writer.open(&out, &header));
    // Sets 2^32 + 5 = 4294967301 points, one more than four billion beyond what a 32-bit count can
    // hold.
    writer.inventory.extended_number_of_point_records = (int64_t(1) << 32) + 5;
    // Marks the inventory as holding points, so that update_header takes its count from it.
    writer.inventory.first = false;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(writer.update_header(&header, true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    std::vector<uint8_t> bytes(out.get_data(), out.get_data() + out.get_size());
    // Offset 107 holds the legacy 32-bit count: saturated for LAS 1.2, 0 for LAS 1.4.
    EXPECT_EQ(peek<uint32_t>(bytes, 107), c.legacy);
    if (c.minor >= 4) {
      // Offset 247 holds the LAS 1.4 64-bit count, which keeps the full value.
      EXPECT_EQ(peek<uint64_t>(bytes, 247), (uint64_t(1) << 32) + 5);
    }
    writer.npoints = 0;  // nothing to patch at close
    ::testing::internal::CaptureStderr();
    writer.close(false);
    ::testing::internal::GetCapturedStderr();
  }
}

// A stream that refuses to seek, like standard output.
class ByteStreamOutPipe : public ByteStreamOutArrayLE {
 public:
  // Reports itself unseekable and refuses every seek, so nothing already written can be patched.
  bool is_seekable() const override { return false; }
  bool seek(int64_t) override { return false; }
};

// The header announces 10 points, but both streams receive only 4.
TEST(LASwriterLAS, FewerPointsThanAnnouncedArePatchedWhenTheStreamSeeks) {
  LASheader header;
  make_header(header, 4, 1, 0, 10, false);
  {
    ByteStreamOutArrayLE out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    ASSERT_TRUE(writer.open(&out, &header));
    LASpoint point;
    // A format-1 point is 28 bytes.
    ASSERT_TRUE(point.init(&header, 1, 28, &header));
    for (uint32_t i = 0; i < 4; i++) ASSERT_TRUE(writer.write_point(&point));
    ::testing::internal::CaptureStderr();
    // The seekable stream yields a LAS 1.4 header of 375 bytes plus 4 × 28 = 112 bytes of points,
    // 487 in all, and the warning still appears.
    EXPECT_EQ(writer.close(), 375 + 4 * 28);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: written 4 points but expected 10 points\n");
    std::vector<uint8_t> bytes(out.get_data(), out.get_data() + out.get_size());
    // Both the legacy count at 107 and the 64-bit count at 247 are patched down to 4.
    EXPECT_EQ(peek<uint32_t>(bytes, 107), 4u);
    EXPECT_EQ(peek<uint64_t>(bytes, 247), 4u);
  }
  {
    ByteStreamOutPipe out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    ASSERT_TRUE(writer.open(&out, &header));
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 1, 28, &header));
    for (uint32_t i = 0; i < 4; i++) ASSERT_TRUE(writer.write_point(&point));
    ::testing::internal::CaptureStderr();
    // An explicit update_header fails on the pipe rather than writing at the wrong place.
    EXPECT_FALSE(writer.update_header(&header));
    EXPECT_EQ(writer.close(), 375 + 4 * 28);
    // Three warnings appear in order: the failed update, then at close the shortfall, then the
    // patch close could not make.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING: stream not seekable. cannot update header.\n"
              "WARNING: written 4 points but expected 10 points\n"
              "WARNING: stream not seekable. cannot update header from 10 to 4 points.\n");
    std::vector<uint8_t> bytes(out.get_data(), out.get_data() + out.get_size());
    // The announced 10 stays in the file, because nothing could be patched.
    EXPECT_EQ(peek<uint32_t>(bytes, 107), 10u);
  }
}

// The counting sink runs the whole write and reports the size the file
// would have, extended records and count patches included.
TEST(LASwriterLAS, CountingSinkReportsTheFileSize) {
  // 50 announced matches the points written; 20 announced forces the count patch on close.
  for (uint32_t announced : {50u, 20u}) {
    LASheader header;
    make_header(header, 4, 7, 7, announced);
    LASwriterLAS sized;
    // This open takes no stream; close reports a size, and the test compares it with the size of a
    // real file.
    ASSERT_TRUE(sized.open(&header));
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 7, header.point_data_record_length, &header));
    // 50 points are written whatever was announced.
    for (uint32_t i = 0; i < 50; i++) ASSERT_TRUE(sized.write_point(&point));
    ::testing::internal::CaptureStderr();
    const int64_t size = sized.close();
    ::testing::internal::GetCapturedStderr();
    // The reference file announces exactly 50, in the 64-bit count only (format 7 keeps the legacy
    // count at 0), so its size is the one the patched file would have.
    header.number_of_point_records = 0;
    header.extended_number_of_point_records = 50;
    EXPECT_EQ(size, static_cast<int64_t>(write_file(header, 50).size())) << announced;
  }
}

// Messages of the outputs the writer refuses.
TEST(LASwriterLAS, RefusedOutputs) {
  // Each case names a header and the compressor and chunk size passed to open, together with the
  // exact error expected.
  struct Case {
    const char* name;
    uint8_t minor;
    uint8_t format;
    uint32_t compressor;
    int32_t chunk_size;
    const char* message;
  } cases[] = {
      {"LAS 1.4 point types need the layered compressor", 4, 6, 2, 50000,
       "ERROR: point type 6 requires using \"native LAS 1.4 extension\" of Qopack\n"},
      {"adaptive chunking of legacy points", 2, 1, 2, 0,
       "ERROR: adaptive chunking is depricated for point type 1.\n       only available for new LAS 1.4 point types 6 "
       "or higher.\n"},
      {"unknown point format", 2, 11, 0, 50000, "ERROR: unknown point type 11 with point size 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASheader header;
    make_header(header, c.minor, c.format, 0, 1, false);
    LASwriterLAS writer;
    ::testing::internal::CaptureStderr();
    // A fresh stream is made for each case, because the writer is not told to keep it.
    EXPECT_FALSE(writer.open(new ByteStreamOutNil(), &header, c.compressor, 0, c.chunk_size));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
  LASwriterLAS writer;
  ::testing::internal::CaptureStderr();
  // The cast picks the stream overload of open; with a null stream the header is never looked at.
  EXPECT_FALSE(writer.open(static_cast<ByteStreamOut*>(nullptr), nullptr));
  EXPECT_FALSE(writer.open(new ByteStreamOutNil(), nullptr));
  // The folder does not exist, so the file cannot be created, and the error names the path.
  EXPECT_FALSE(writer.open("/nonexistent-folder/x.las", nullptr));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: ByteStreamOut pointer is zero\n"
            "ERROR: LASheader pointer is zero\n"
            "ERROR: cannot open file '/nonexistent-folder/x.las' for write\n");
}

// A version beyond 1.4 is written as 1.4, with a header of the LAS 1.4 size
// whatever the given header said, so that the file reads back.
TEST(LASwriterLAS, UnknownMinorVersionIsWrittenAsLas14) {
  LASheader header;
  make_header(header, 2, 1, 0, 5);
  // Minor version 5 is set on a header built as LAS 1.2.
  header.version_minor = 5;
  ::testing::internal::CaptureStderr();
  const std::vector<uint8_t> bytes = write_file(header, 5);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  // Other messages may accompany the version warning; only this one is required.
  EXPECT_NE(messages.find("WARNING: header->version_minor is 5. writing 4 instead.\n"), std::string::npos) << messages;
  ASSERT_FALSE(bytes.empty());
  // Byte 25 is version_minor.
  EXPECT_EQ(bytes[25], 4);
  // Offset 94 holds header_size, which is expected at the LAS 1.4 size of 375 plus 3.
  EXPECT_EQ(peek<uint16_t>(bytes, 94), 375 + 3);
  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, bytes));
  EXPECT_EQ(reader.header.version_minor, 4);
  // The LAS 1.4 64-bit count is filled even though the header was built as LAS 1.2.
  EXPECT_EQ(reader.header.extended_number_of_point_records, 5u);
  // The minor version is set back to 2 so the expected points are laid out from the header as
  // first made.
  header.version_minor = 2;
  expect_points(reader, header, 5);
}

// A point bound to another item list would be read beyond its fields.
TEST(LASwriterLAS, PointWithOtherItemsIsRefused) {
  LASheader header;
  // The file is written in format 3, 34 bytes per point.
  make_header(header, 2, 3, 0, 1, false);
  LASwriterLAS writer;
  ASSERT_TRUE(writer.open(&header));
  LASpoint other;
  // A format-1 point has 28 bytes and a different item list from the file's.
  ASSERT_TRUE(other.init(&header, 1, 28, &header));
  ::testing::internal::CaptureStderr();
  // The rejection happens at write_point, not at open, and nothing marks the writer as failed.
  EXPECT_FALSE(writer.write_point(&other));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: point items do not match the items of the file being written\n");
  LASpoint same;
  // A point bound to the file's own format is still accepted after the rejection.
  ASSERT_TRUE(same.init(&header, 3, 34, &header));
  EXPECT_TRUE(writer.write_point(&same));
  ::testing::internal::CaptureStderr();
  writer.close();
  ::testing::internal::GetCapturedStderr();
}

// The extra-bytes descriptors can be rewritten in place once the points
// showed their ranges.
TEST(LASwriterLAS, UpdateHeaderRewritesTheExtraBytesDescriptors) {
  LASheader header;
  // Seven extra bytes on format 6 turn into two attribute descriptors, as the reader's count of 2
  // below shows.
  make_header(header, 4, 6, 7, 2);
  ByteStreamOutArrayLE out;
  LASwriterLAS writer;
  writer.set_delete_stream(false);
  ASSERT_TRUE(writer.open(&out, &header));
  LASpoint point;
  ASSERT_TRUE(point.init(&header, 6, header.point_data_record_length, &header));
  ASSERT_TRUE(writer.write_point(&point));
  ASSERT_TRUE(writer.write_point(&point));
  // The range is set after the points have gone out, which is why the descriptors have to be
  // rewritten in place.
  header.attributes[0].set_min(-3.0);
  header.attributes[0].set_max(12.0);
  // The header's extra-bytes record is rebuilt from the changed attributes before the writer is
  // asked to copy it into the file.
  ASSERT_TRUE(header.update_extra_bytes_vlr(true));
  // Here only the descriptors are rewritten; the counts are not taken from the inventory.
  ASSERT_TRUE(writer.update_header(&header, false, true));
  ASSERT_GT(writer.close(), 0);
  LASreaderLAS reader;
  ASSERT_TRUE(open_memory(reader, std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size())));
  ASSERT_EQ(reader.header.number_attributes, 2);
  EXPECT_TRUE(reader.header.attributes[0].has_min());
  // The max is stored in the descriptor's raw form and converted back for the comparison with 12.
  EXPECT_EQ(reader.header.attributes[0].get_value_as_float(reader.header.attributes[0].max[0]), 12.0);
}

TEST(LASwriterLAS, NamedFileRoundTrip) {
  const lastest::TempDir dir;
  const std::string name = dir.file("named.las");
  LASheader header;
  // LAS 1.3 with format 5 and 2 extra bytes.
  make_header(header, 3, 5, 2, 100);
  {
    LASwriterLAS writer;
    ASSERT_TRUE(writer.open(name.c_str(), &header));
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 5, header.point_data_record_length, &header));
    for (uint32_t i = 0; i < 100; i++) {
      fill_point(point, i);
      ASSERT_TRUE(writer.write_point(&point));
    }
    // Nothing follows the points, so the file size is exactly the point data offset plus 100
    // records.
    EXPECT_EQ(writer.close(), header.offset_to_point_data + 100 * header.point_data_record_length);
  }
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(name.c_str()));
  expect_same_header(header, reader.header);
  expect_points(reader, header, 100);
  // The reader is closed explicitly before the temporary folder goes away.
  reader.close();
}

// A named file appears under its name when the writer closes it; until then
// a file of that name keeps what it held, and a writer that gives up, or is
// destroyed before close(), leaves it so.
TEST(LASwriterLAS, NamedFileAppearsWhenClosed) {
  LASheader header;
  make_header(header, 2, 1, 0, 100);
  LASpoint point;
  ASSERT_TRUE(point.init(&header, 1, header.point_data_record_length, &header));
  // The three ways a writer can end: close it, discard it, or let it go out of scope.
  enum class End { close, discard, destroy };
  for (const End end : {End::close, End::discard, End::destroy}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "end " << static_cast<int>(end) << (existing ? ", existing" : ", new"));
      const lastest::TempDir dir;
      const std::string name = dir.file("named.las");
      // An older file is written first only in the "existing" case.
      const std::string old_text = existing ? "an older file" : "";
      if (existing) dir.write("named.las", old_text);
      {
        LASwriterLAS writer;
        ASSERT_TRUE(writer.open(name.c_str(), &header));
        for (uint32_t i = 0; i < 100; i++) {
          fill_point(point, i);
          ASSERT_TRUE(writer.write_point(&point));
        }
        // While the writer is still writing, the name shows only the older content, or nothing.
        EXPECT_EQ(lastest::read_file(name), old_text);
        if (end == End::close) {
          EXPECT_GT(writer.close(), 0);
        } else if (end == End::discard) {
          writer.discard();
        }
      }
      // After discard or destruction the older content must be untouched, and no file may appear
      // where none existed.
      if (end != End::close) {
        EXPECT_EQ(lastest::read_file(name), old_text);
        // The file exists afterwards exactly when it existed before.
        EXPECT_EQ(access(name.c_str(), F_OK) == 0, existing);
        continue;
      }
      LASreaderLAS reader;
      ASSERT_TRUE(reader.open(name.c_str()));
      expect_points(reader, header, 100);
    }
  }
}

// Writes that do not reach the file fail the close, whether they failed
// while points were written or only when the last buffer went out: into a
// file the caller opened, a device, or a named file on a full disk (which
// is then not left behind).
TEST(LASwriterLAS, WritesThatFailFailTheClose) {
  // Enough points to fill the stdio buffer, and few enough to stay in it.
  for (const uint32_t count : {20000u, 10u}) {
    SCOPED_TRACE(count);
    LASheader header;
    make_header(header, 2, 1, 0, count);
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 1, header.point_data_record_length, &header));
    // Write results are ignored so that the whole run reaches close, which alone has to report the
    // failure.
    auto write = [&](LASwriterLAS& writer) {
      for (uint32_t i = 0; i < count; i++) {
        fill_point(point, i);
        writer.update_inventory(&point);
        (void)writer.write_point(&point);
      }
      return writer.close();
    };
    // Writes to /dev/full fail with "no space left", so the failure shows up either at once or
    // only when the buffer flushes.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    LASwriterLAS caller;
    // The writer is handed a FILE it did not open, and its messages then name the output 'stream'.
    ASSERT_TRUE(caller.open(full, &header));
    testing::internal::CaptureStderr();
    EXPECT_EQ(write(caller), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: output 'stream' could not be written completely\n"),
              std::string::npos);
    // The test opened the FILE, so the test closes it.
    std::fclose(full);

    LASwriterLAS device;
    // Opened by name, the device gets the same failure, and the message names the path.
    ASSERT_TRUE(device.open("/dev/full", &header));
    testing::internal::CaptureStderr();
    EXPECT_EQ(write(device), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("ERROR: output '/dev/full' could not be written completely\n"),
        std::string::npos);

    const lastest::TempDir dir;
    const std::string name = dir.file("full.las");
    // The file size limit is 4096 bytes, so 20000 points (560227 bytes) cannot fit, but 10 points
    // (227 + 280 = 507 bytes) can.
    const int code = lastest::run_with_file_size_limit(4096, [&]() {
      LASwriterLAS writer;
      if (!writer.open(name.c_str(), &header)) return 1;
      if (write(writer) != 0) return 2;
      // After a failed close, neither the named file nor any temporary file may be left in the
      // folder.
      return access(name.c_str(), F_OK) != 0 && list_dir(dir.get_path()).empty() ? 0 : 3;
    });
    // The cutoff is 200 points: 227 + 200 × 28 = 5827 bytes is already above 4096. With 10 points
    // everything fits, close succeeds and the lambda returns 2.
    EXPECT_EQ(code, count > 200 ? 0 : 2);
  }
}

// After a failed open the writer adds nothing to the stream, and a writer
// opened again finishes the file it was writing first.
TEST(LASwriterLAS, FailedOpenWritesNothingMoreAndReopenFinishesTheFirstFile) {
  LASheader broken;
  make_header(broken, 4, 6, 0, 1);
  // The data of the third record is freed while its length stays 300, so open must refuse the
  // header.
  free(broken.vlrs[2].data);
  broken.vlrs[2].data = nullptr;
  {
    ByteStreamOutArrayLE out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writer.open(&out, &broken));
    // Whatever open wrote before it failed is recorded here; close must add nothing to it.
    const int64_t size = out.get_size();
    // Closing a writer whose open failed returns 0.
    EXPECT_EQ(writer.close(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: there should be 300 bytes of data in header->vlrs[2].data\n");
    EXPECT_EQ(out.get_size(), size);
  }

  LASheader header;
  make_header(header, 2, 1, 0, 5, false);
  ByteStreamOutArrayLE first;
  ByteStreamOutArrayLE second;
  LASwriterLAS writer;
  writer.set_delete_stream(false);
  // The first stream is opened with 5 points announced, but only 3 are written before the reopen.
  ASSERT_TRUE(writer.open(&first, &header));
  LASpoint point;
  ASSERT_TRUE(point.init(&header, 1, 28, &header));
  for (int i = 0; i < 3; i++) ASSERT_TRUE(writer.write_point(&point));
  ::testing::internal::CaptureStderr();
  // Opening again closes the first file, which prints the shortfall and patches its count.
  ASSERT_TRUE(writer.open(&second, &header));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: written 3 points but expected 5 points\n");
  // The first stream is complete: the 227-byte header plus 3 × 28 bytes is 311, with the count at
  // offset 107 patched to 3.
  EXPECT_EQ(first.get_size(), 227 + 3 * 28);
  EXPECT_EQ(peek<uint32_t>(std::vector<uint8_t>(first.get_data(), first.get_data() + first.get_size()), 107), 3u);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(writer.write_point(&point));
  // The second file receives exactly the 5 points it announced: 227 + 140 = 367 bytes.
  EXPECT_EQ(writer.close(), 227 + 5 * 28);
}

}  // namespace

// Waveform data stored inside the file are never dropped without a word: a
// LAS 1.4 header keeps them as its waveform extended record, written again
// with the start of the waveform data pointing at it; a LAS 1.3 header, whose
// waveform data the header does not hold, is refused.
TEST(LASwriterLAS, InternalWaveformDataAreKeptOrRefused) {
  const uint32_t count = 20;
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    LASheader header;
    make_header(header, 4, 4, 0, count, false);
    header.global_encoding |= 2;  // waveform data packets internal
    header.start_of_waveform_data_packet_record = 123456;  // where the source file had them
    // The waveform data go in a 160-byte extended record of the LASF_Spec user with record ID
    // 65535.
    ASSERT_TRUE(header.add_evlr("LASF_Spec", 65535, 160, lasfile::payload(160, 3), "WF Data"));
    ByteStreamOutArrayLE out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    ::testing::internal::CaptureStderr();
    // Both raw output (0) and compressor 2 must keep the record, and neither may print anything.
    ASSERT_TRUE(writer.open(&out, &header, compressed ? 2 : 0));
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 4, header.point_data_record_length, &header));
    for (uint32_t i = 0; i < count; i++) {
      fill_point(point, i);
      ASSERT_TRUE(writer.write_point(&point));
    }
    ASSERT_GT(writer.close(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<uint8_t> bytes(out.get_data(), out.get_data() + out.get_size());
    // Offset 235 holds the start of the first extended record. The waveform start at 227 must
    // point to that same place, not to the 123456 given.
    const uint64_t evlr_start = peek<uint64_t>(bytes, 235);
    EXPECT_EQ(peek<uint64_t>(bytes, 227), evlr_start);

    LASreaderLAS reader;
    ASSERT_TRUE(open_memory(reader, bytes));
    // The reader sees the rewritten waveform start.
    EXPECT_EQ(reader.header.start_of_waveform_data_packet_record, evlr_start);
    const LASevlr* waveforms = reader.header.get_evlr("LASF_Spec", 65535);
    ASSERT_NE(waveforms, nullptr);
    ASSERT_EQ(waveforms->record_length_after_header, 160u);
    // The 160 bytes come back unchanged.
    EXPECT_EQ(lasfile::bytes_of(waveforms->data, 160), lasfile::bytes_of(header.evlrs[0].data, 160));
    expect_points(reader, header, count);
  }

  LASheader las13;
  // A LAS 1.3 header has no extended records, so there is nowhere to keep internal waveform data.
  make_header(las13, 3, 4, 0, count, false);
  las13.global_encoding |= 2;
  las13.start_of_waveform_data_packet_record = 62728;
  for (uint32_t compressor : {0u, 2u}) {
    ByteStreamOutArrayLE out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    ::testing::internal::CaptureStderr();
    // Refused whether or not the output is compressed.
    EXPECT_FALSE(writer.open(&out, &las13, compressor));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: cannot keep the waveform data stored inside the file "
              "(header->start_of_waveform_data_packet_record is 62728)\n");
    // The refusal comes before a single byte reaches the stream.
    EXPECT_EQ(out.get_size(), 0);
  }
  // Without the internal flag the field only points elsewhere: written as 0.
  las13.global_encoding &= ~2;
  ByteStreamOutArrayLE out;
  LASwriterLAS writer;
  writer.set_delete_stream(false);
  ::testing::internal::CaptureStderr();
  // Without the internal flag the open succeeds, printing only a warning about the value.
  EXPECT_TRUE(writer.open(&out, &las13));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING: header->start_of_waveform_data_packet_record is 62728. writing 0 instead.\n");
  ::testing::internal::CaptureStderr();
  writer.close();
  ::testing::internal::GetCapturedStderr();

  // The real LAS 1.3 file with 160 bytes of waveform data after its points.
  SKIP_WITHOUT_REAL_DATA();
  // A real file of that kind, read here only for its header.
  LASreaderLAS real;
  ASSERT_TRUE(real.open(lastest::real_file("edge_cases/simple1_3.las").c_str()));
  LASwriterLAS nil;
  ::testing::internal::CaptureStderr();
  // The header-only open is refused just as the stream opens above.
  EXPECT_FALSE(nil.open(&real.header, 2));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: cannot keep the waveform data stored inside the file "
            "(header->start_of_waveform_data_packet_record is 62728)\n");
}

// A pipe cannot seek and may not even tell its position: the writer counts
// the bytes itself, so the compressed file's chunk table is found.
TEST(LASwriterLAS, PipeThatCannotTellItsPosition) {
  class ByteStreamOutBlindPipe : public ByteStreamOutArrayLE {
   public:
    bool is_seekable() const override { return false; }
    // tell() reports −1, so the writer cannot learn its position from the stream.
    int64_t tell() const override { return -1; }
    bool seek(int64_t) override { return false; }
    bool seek_end() override { return false; }
  };
  // 3000 points in chunks of 1000 make three chunks for the compressed case.
  const uint32_t count = 3000;
  for (uint32_t compressor : {0u, 2u}) {
    SCOPED_TRACE(compressor);
    LASheader header;
    make_header(header, 2, 3, 0, count);
    ByteStreamOutBlindPipe pipe;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    // The chunk size of 1000 is passed to open for both the raw and the compressed case.
    ASSERT_TRUE(writer.open(&pipe, &header, compressor, 2, 1000));
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 3, header.point_data_record_length, &header));
    for (uint32_t i = 0; i < count; i++) {
      fill_point(point, i);
      ASSERT_TRUE(writer.write_point(&point));
    }
    const int64_t written = writer.close();
    // The size close returns equals the bytes the pipe holds, so the writer's own byte count is
    // exact.
    EXPECT_EQ(written, pipe.get_size());
    const std::vector<uint8_t> bytes(pipe.get_data(), pipe.get_data() + pipe.get_size());
    LASreaderLAS reader;
    ASSERT_TRUE(open_memory(reader, bytes));
    // Point 2500 lies in the third chunk; for the compressed file the seek only lands there if the
    // chunk table was written at a position the reader can find.
    ASSERT_TRUE(reader.seek(2500));
    LASpoint expected;
    ASSERT_TRUE(expected.init(&header, 3, header.point_data_record_length, &header));
    ASSERT_TRUE(reader.read_point());
    fill_point(expected, 2500);
    expect_same_point(expected, reader.point, 2500);
  }
}

// Output that refuses the bytes of any public header field, from its first
// byte or only its last, fails the open naming that field and adds nothing.
TEST(LASwriterLAS, OutputRefusedInsideAHeaderFieldNamesIt) {
  class ByteStreamOutFull : public ByteStreamOutArrayLE {
   public:
    // The stream accepts at most `capacity` bytes.
    explicit ByteStreamOutFull(int64_t capacity) : capacity(capacity) {}
    // Each put override first checks whether the whole value fits, so a put that would cross the
    // capacity writes none of its bytes.
    bool put_byte(uint8_t byte) override { return fits(1) && ByteStreamOutArrayLE::put_byte(byte); }
    bool put_bytes(const uint8_t* bytes, uint32_t n) override {
      return fits(n) && ByteStreamOutArrayLE::put_bytes(bytes, n);
    }
    bool put_16bits_le(const uint8_t* bytes) override { return fits(2) && ByteStreamOutArrayLE::put_16bits_le(bytes); }
    bool put_32bits_le(const uint8_t* bytes) override { return fits(4) && ByteStreamOutArrayLE::put_32bits_le(bytes); }
    bool put_64bits_le(const uint8_t* bytes) override { return fits(8) && ByteStreamOutArrayLE::put_64bits_le(bytes); }

   private:
    // Accepts n more bytes only while curr + n stays within capacity.
    bool fits(int64_t n) const { return curr + n <= capacity; }
    int64_t capacity;
  };
  LASheader header;
  make_header(header, 4, 1, 0, 10, false);
  // Runs once for every public header field of a LAS 1.4 header.
  for (const lasfile::HeaderFieldAt& f : lasfile::header_fields_at()) {
    // The two capacities end the output at the field's first byte, or just before its last byte.
    for (const size_t capacity : {f.offset, f.offset + f.width - 1}) {
      SCOPED_TRACE(::testing::Message() << "output full after " << capacity << " bytes");
      ByteStreamOutFull out(static_cast<int64_t>(capacity));
      LASwriterLAS writer;
      writer.set_delete_stream(false);
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(writer.open(&out, &header));
      EXPECT_EQ(writer.close(), 0);
      // The expected message names the field that could not be written.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), f.writing);
      // A refused open never pushes output past the capacity.
      EXPECT_LE(out.get_size(), static_cast<int64_t>(capacity));
    }
  }
}

// A LAS 1.4 header with a value of its own in every field: each field stands
// at its offset in the standard and reads back. Where the writer decides a
// field itself (the waveform start, the start of the extended records, the
// 64-bit counts of returns 1 to 5) the file holds its value.
TEST(LASwriterLAS, EveryHeaderFieldStandsAtItsOffsetAndReadsBack) {
  // Builds the header twice: once to write and once as the expectation, so the expected values do
  // not depend on anything writing does to the first header.
  auto fill = [](LASheader& h) {
    make_header(h, 4, 1, 0, 3, false);
    h.file_source_ID = 0x0102;
    h.global_encoding = 0x0011;
    h.project_ID_GUID_data_1 = 0x0A0B0C0D;
    h.project_ID_GUID_data_2 = 0x0E0F;
    h.project_ID_GUID_data_3 = 0x1011;
    // Eight distinct bytes, so a field shifted or reordered by even one byte would show.
    memcpy(h.project_ID_GUID_data_4, "\x12\x13\x14\x15\x16\x17\x18\x19", 8);
    memcpy(h.system_identifier, "system identifier fills 32 bytes", 32);
    memcpy(h.generating_software, "generating software of 32 bytes!", 32);
    h.file_creation_day = 123;
    h.file_creation_year = 2031;
    // 0x01000001 × (i + 1) has non-zero high and low bytes, so a byte-order mistake changes the
    // value.
    for (uint32_t i = 0; i < 5; i++) h.number_of_points_by_return[i] = 0x01000001u * (i + 1);
    h.x_scale_factor = 0.001;
    h.y_scale_factor = 0.002;
    h.z_scale_factor = 0.004;
    h.x_offset = 100.5;
    h.y_offset = -200.25;
    h.z_offset = 300.125;
    h.max_x = 1001.5;
    h.min_x = 1000.25;
    h.max_y = 2001.5;
    h.min_y = 2000.25;
    h.max_z = 301.5;
    h.min_z = 300.25;
    // All eight bytes differ, yet the writer replaces this value with 0, as the warning below
    // shows.
    h.start_of_waveform_data_packet_record = 0x0807060504030201;
    h.start_of_first_extended_variable_length_record = 0x1112131415161718;
    // 0x1F00000000 needs more than 32 bits.
    h.extended_number_of_point_records = 0x1F00000000;
    for (uint64_t i = 0; i < 15; i++) h.extended_number_of_points_by_return[i] = 0x2000000000 + i;
    // Records and user data, so that the sizes and the record count are not
    // those of a bare header.
    EXPECT_TRUE(h.add_vlr("tiecheck", 1, 10, lasfile::payload(10, 1)));
    EXPECT_TRUE(h.add_vlr("tiecheck", 2, 20, lasfile::payload(20, 2)));
    // Two bytes of user data inside the header raise header_size from 375 to 377 and shift the
    // points by 2.
    h.user_data_in_header_size = 2;
    h.user_data_in_header = lasfile::payload(2, 3);
    h.header_size += 2;
    h.offset_to_point_data += 2;
    // Three bytes after the header shift the points by 3 more.
    h.user_data_after_header_size = 3;
    h.user_data_after_header = lasfile::payload(3, 4);
    h.offset_to_point_data += 3;
    EXPECT_TRUE(h.add_evlr("tiecheck", 3, 40, lasfile::payload(40, 5)));
  };
  LASheader header;
  fill(header);
  ::testing::internal::CaptureStderr();
  const std::vector<uint8_t> bytes = write_file(header, 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING: header->start_of_waveform_data_packet_record is 578437695752307201. writing 0 instead.\n");
  ASSERT_GE(bytes.size(), 375u);

  LASheader expected;
  fill(expected);
  // 375 plus the 2 bytes of user data inside the header.
  ASSERT_EQ(expected.header_size, 377);
  // 377 + (54 + 10) + (54 + 20) + 3 = 518.
  ASSERT_EQ(expected.offset_to_point_data, 377u + 54 + 10 + 54 + 20 + 3);
  expected.start_of_waveform_data_packet_record = 0;
  // The extended record follows the three 28-byte points: 518 + 84 = 602.
  expected.start_of_first_extended_variable_length_record = expected.offset_to_point_data + 3 * 28;
  // The 64-bit count holds the 3 points actually written, not the 0x1F00000000 given.
  expected.extended_number_of_point_records = 3;
  // The writer copies the legacy counts of returns 1 to 5 into the 64-bit fields; returns 6 to 15
  // keep the values given.
  for (int i = 0; i < 5; i++) expected.extended_number_of_points_by_return[i] = expected.number_of_points_by_return[i];

  // Copies a value's bytes as they lie in memory, to compare them directly with the bytes in the
  // file.
  auto bytes_of = [](const auto& value) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(at, at + sizeof(value));
  };
  const LASheader& e = expected;
  const struct {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
  } fields[] = {
      {"file_signature", 0, bytes_of(e.file_signature)},
      {"file_source_ID", 4, bytes_of(e.file_source_ID)},
      {"global_encoding", 6, bytes_of(e.global_encoding)},
      {"project_ID_GUID_data_1", 8, bytes_of(e.project_ID_GUID_data_1)},
      {"project_ID_GUID_data_2", 12, bytes_of(e.project_ID_GUID_data_2)},
      {"project_ID_GUID_data_3", 14, bytes_of(e.project_ID_GUID_data_3)},
      {"project_ID_GUID_data_4", 16, bytes_of(e.project_ID_GUID_data_4)},
      {"version_major", 24, bytes_of(e.version_major)},
      {"version_minor", 25, bytes_of(e.version_minor)},
      {"system_identifier", 26, bytes_of(e.system_identifier)},
      {"generating_software", 58, bytes_of(e.generating_software)},
      {"file_creation_day", 90, bytes_of(e.file_creation_day)},
      {"file_creation_year", 92, bytes_of(e.file_creation_year)},
      {"header_size", 94, bytes_of(e.header_size)},
      {"offset_to_point_data", 96, bytes_of(e.offset_to_point_data)},
      {"number_of_variable_length_records", 100, bytes_of(e.number_of_variable_length_records)},
      {"point_data_format", 104, bytes_of(e.point_data_format)},
      {"point_data_record_length", 105, bytes_of(e.point_data_record_length)},
      {"number_of_point_records", 107, bytes_of(e.number_of_point_records)},
      {"number_of_points_by_return", 111, bytes_of(e.number_of_points_by_return)},
      {"x_scale_factor", 131, bytes_of(e.x_scale_factor)},
      {"y_scale_factor", 139, bytes_of(e.y_scale_factor)},
      {"z_scale_factor", 147, bytes_of(e.z_scale_factor)},
      {"x_offset", 155, bytes_of(e.x_offset)},
      {"y_offset", 163, bytes_of(e.y_offset)},
      {"z_offset", 171, bytes_of(e.z_offset)},
      {"max_x", 179, bytes_of(e.max_x)},
      {"min_x", 187, bytes_of(e.min_x)},
      {"max_y", 195, bytes_of(e.max_y)},
      {"min_y", 203, bytes_of(e.min_y)},
      {"max_z", 211, bytes_of(e.max_z)},
      {"min_z", 219, bytes_of(e.min_z)},
      {"start_of_waveform_data_packet_record", 227, bytes_of(e.start_of_waveform_data_packet_record)},
      {"start_of_first_extended_variable_length_record", 235,
       bytes_of(e.start_of_first_extended_variable_length_record)},
      {"number_of_extended_variable_length_records", 243, bytes_of(e.number_of_extended_variable_length_records)},
      {"extended_number_of_point_records", 247, bytes_of(e.extended_number_of_point_records)},
      {"extended_number_of_points_by_return", 255, bytes_of(e.extended_number_of_points_by_return)},
  };
  // Each row must begin where the previous one ended, so the table covers the header without gaps.
  size_t next = 0;
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.offset, next) << "the rows leave a gap";
    next = f.offset + f.bytes.size();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + f.offset, bytes.begin() + next), f.bytes);
  }
  // The rows add up to exactly the 375-byte LAS 1.4 header.
  EXPECT_EQ(next, 375u);

  LASreaderLAS reader;
  ::testing::internal::CaptureStderr();
  // The messages are captured before the assertion, so a failed open still restores stderr.
  const bool opened = open_memory(reader, bytes);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(opened);
  expect_same_header(expected, reader.header);
  // The start of the extended records is checked again after the header comparison, against the
  // 602 computed above.
  EXPECT_EQ(reader.header.start_of_first_extended_variable_length_record,
            expected.start_of_first_extended_variable_length_record);
  expect_points(reader, expected, 3);
}
