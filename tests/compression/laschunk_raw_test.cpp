// Raw point records through LASchunkWriter and LASchunkReader: the bytes of
// every item kind, block boundaries, cut data, seeking, and the item lists
// and streams they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "compression/laschunkreader.h"
#include "compression/laschunkwriter.h"
#include "compression/lasreaditemraw.h"
#include "compression/laswriteitemraw.h"
#include "compression/qopack.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "las/laspoint.h"
#include "support/memory_streams.h"

namespace {

using lastest::ByteStreamInPipe;

// Output that takes `capacity` bytes and then refuses more.
class ByteStreamOutFull : public ByteStreamOutArrayLE {
 public:
  // The limit counts every byte the stream has accepted so far, read back through get_size().
  explicit ByteStreamOutFull(int64_t capacity) : capacity(capacity) {}
  // A request that would pass the limit is refused whole, and nothing of it is appended. With
  // capacity 100 and 84 bytes held, a 28-byte record gives 112 > 100, so it fails and the stream
  // stays at 84 bytes.
  bool put_bytes(const uint8_t* bytes, uint32_t n) override {
    if (get_size() + n > capacity) return false;
    return ByteStreamOutArrayLE::put_bytes(bytes, n);
  }

 private:
  int64_t capacity;
};

// Distinct values in every byte a record carries.
void vary(LASpoint& p, uint32_t i) {
  // Multiplying by i + 1 spreads the value over all four bytes and keeps point 0 from getting X =
  // 0, so a byte dropped or moved would show up in the record comparison.
  p.X = static_cast<int32_t>(0x9E3779B9u * (i + 1));
  // Negating makes Y negative for every i above 0, so the sign bits of the field are covered too.
  p.Y = -static_cast<int32_t>(i * 77777);
  p.Z = static_cast<int32_t>(i ^ 0x55AA55AAu);
  p.intensity = static_cast<uint16_t>(i * 31);
  // Each value is bounded by its modulo: return counts 0 to 7 and classification 0 to 31.
  p.return_number = i % 8;
  p.number_of_returns = (i + 3) % 8;
  p.classification = i % 32;
  p.scan_angle_rank = static_cast<int8_t>(i);
  p.user_data = static_cast<uint8_t>(i * 3);
  p.point_source_ID = static_cast<uint16_t>(i * 5);
  // Only extended point types get these fields. The legacy update runs last, so it reads the
  // extended values of this i rather than the ones set above.
  if (p.extended_point_type) {
    p.extended_return_number = i % 16;
    p.extended_number_of_returns = (i / 2) % 16;
    p.extended_classification = static_cast<uint8_t>(i * 11);
    p.extended_classification_flags = i % 16;
    p.extended_scanner_channel = i % 4;
    p.extended_scan_angle = static_cast<int16_t>(i * 101);
    p.update_legacy_from_extended();
  }
  // Multiples of 0.125 are exact in binary, so the time bytes are the same on every run. The value
  // is negative for i below 24; at i = 0 it is -3.0.
  p.gps_time = i * 0.125 - 3.0;
  // All four rgb slots are filled, the fourth as well, so formats that store only three colours
  // and formats that also store NIR are both covered.
  for (int c = 0; c < 4; c++) p.rgb[c] = static_cast<uint16_t>(i * 7 + c);
  // The wave packet is filled byte by byte over its full size, so each of its bytes has its own
  // value.
  uint8_t* w = reinterpret_cast<uint8_t*>(&p.wavepacket);
  for (size_t b = 0; b < sizeof(LASwavepacket); b++) w[b] = static_cast<uint8_t>(i + b);
  // The point's extra_bytes_number can be 0, and then this loop does nothing.
  for (int32_t b = 0; b < p.extra_bytes_number; b++) p.extra_bytes[b] = static_cast<uint8_t>(i * 13 + b);
}

// The record is copy_to over total_point_size bytes. Comparing these vectors therefore checks
// every item of the point, extra bytes included.
std::vector<uint8_t> record_of(const LASpoint& p) {
  std::vector<uint8_t> r(p.total_point_size);
  p.copy_to(r.data());
  return r;
}

struct Format {
  uint8_t type;
  uint16_t length;  // with extra bytes
};

// Every point format, with extra bytes where they change the item list.
const Format formats[] = {{0, 20}, {1, 28}, {2, 26}, {3, 34}, {4, 57}, {5, 66}, {6, 30},
                          {7, 36}, {8, 38}, {9, 59}, {10, 70}, {1, 29}, {6, 45}};

// The writer stores each point as its record bytes, and the reader fills a
// point whose record bytes are the same, from a seekable stream (records
// read in blocks) and from a pipe (item by item).
TEST(LASchunkRaw, EveryFormatRoundTripsAcrossBlocks) {
  // The same checks run for each entry, including the two lengths that add extra bytes to formats
  // 1 and 6.
  for (const Format& f : formats) {
    SCOPED_TRACE(::testing::Message() << "format " << int(f.type) << " length " << f.length);
    LASquantizer quantizer;
    LASpoint out;
    ASSERT_TRUE(out.init(&quantizer, f.type, f.length));
    // More than a block of records, so that the reader refills.
    const uint32_t count = LASchunkReader::block_bytes / f.length + 17;

    ByteStreamOutArrayLE stream;
    LASchunkWriter writer;
    // Setup without a descriptor, so the writer stores plain records. The stream must then hold
    // exactly the concatenated record bytes.
    ASSERT_TRUE(writer.setup(out.num_items, out.items));
    ASSERT_TRUE(writer.init(&stream));
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < count; i++) {
      vary(out, i);
      ASSERT_TRUE(writer.write(out.point));
      const std::vector<uint8_t> r = record_of(out);
      expected.insert(expected.end(), r.begin(), r.end());
    }
    // done() comes before the size check because records can still be held back in a block until
    // then.
    ASSERT_TRUE(writer.done());
    ASSERT_EQ(stream.get_size(), static_cast<int64_t>(expected.size()));
    ASSERT_EQ(0, memcmp(stream.get_data(), expected.data(), expected.size()));

    // Both readers get the same bytes. Only the stream kind changes, which switches between
    // reading in blocks and reading item by item.
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(pipe ? "pipe" : "memory");
      std::unique_ptr<ByteStreamIn> in;
      if (pipe) {
        in = std::make_unique<ByteStreamInPipe>(stream.get_data(), stream.get_size());
      } else {
        in = std::make_unique<ByteStreamInArrayLE>(stream.get_data(), stream.get_size());
      }
      LASpoint back;
      ASSERT_TRUE(back.init(&quantizer, f.type, f.length));
      LASchunkReader reader;
      ASSERT_TRUE(reader.setup(back.num_items, back.items));
      ASSERT_TRUE(reader.init(in.get()));
      for (uint32_t i = 0; i < count; i++) {
        ASSERT_TRUE(reader.read(back.point)) << i;
        ASSERT_EQ(record_of(back), std::vector<uint8_t>(expected.begin() + size_t(i) * f.length,
                                                        expected.begin() + size_t(i + 1) * f.length))
            << i;
      }
      // Running out after the last record is not an error: read fails, last_error stays null, and
      // check_end and done both succeed.
      EXPECT_FALSE(reader.read(back.point));
      EXPECT_EQ(reader.get_last_error(), nullptr);
      EXPECT_TRUE(reader.check_end());
      EXPECT_TRUE(reader.done());
    }
  }
}

// The raw item readers and writers move the same bytes as the records.
TEST(LASchunkRaw, ItemReadersAndWritersMatchTheRecordBytes) {
  for (const Format& f : formats) {
    SCOPED_TRACE(::testing::Message() << "format " << int(f.type) << " length " << f.length);
    LASquantizer quantizer;
    LASpoint out;
    ASSERT_TRUE(out.init(&quantizer, f.type, f.length));
    vary(out, 12345);
    ByteStreamOutArrayLE stream;
    // One context value is passed to every item, both when writing and when reading. The raw items
    // leave it at 0, as checked at the end.
    uint32_t context = 0;
    for (uint16_t i = 0; i < out.num_items; i++) {
      // Each item writes its own slice of the point, in list order. Their concatenation must
      // therefore equal the whole record.
      std::unique_ptr<LASwriteItemRaw> item = make_raw_item_writer(out.items[i]);
      ASSERT_TRUE(item);
      item->init(&stream);
      ASSERT_TRUE(item->write(out.point[i], context));
    }
    EXPECT_EQ(std::vector<uint8_t>(stream.get_data(), stream.get_data() + stream.get_size()), record_of(out));

    LASpoint back;
    ASSERT_TRUE(back.init(&quantizer, f.type, f.length));
    ByteStreamInArrayLE in(stream.get_data(), stream.get_size());
    for (uint16_t i = 0; i < back.num_items; i++) {
      std::unique_ptr<LASreadItemRaw> item = make_raw_item_reader(back.items[i]);
      ASSERT_TRUE(item);
      item->init(&in);
      // The read result is not checked here; the record comparison below is what decides the test.
      item->read(back.point[i], context);
    }
    EXPECT_EQ(record_of(back), record_of(out));
    EXPECT_EQ(context, 0u);
  }
}

// A cut record ends the reading after the last complete one, without an
// error, from a seekable stream and from a pipe.
TEST(LASchunkRaw, CutDataEndsAfterTheLastCompleteRecord) {
  LASquantizer quantizer;
  LASpoint p;
  ASSERT_TRUE(p.init(&quantizer, 3, 34));
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 10; i++) {
    vary(p, i);
    const std::vector<uint8_t> r = record_of(p);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  // The cut points are: nothing at all; one byte short of the first record; exactly seven records;
  // and two cuts inside the eighth record. 34 * 7 + 20 = 258 and 258 / 34 = 7, so seven records
  // come back.
  for (size_t cut : {size_t(0), size_t(33), size_t(34 * 7), size_t(34 * 7 + 20), size_t(34 * 7 + 30)}) {
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "cut at " << cut << (pipe ? " pipe" : " memory"));
      std::unique_ptr<ByteStreamIn> in;
      if (pipe) {
        in = std::make_unique<ByteStreamInPipe>(bytes.data(), static_cast<int64_t>(cut));
      } else {
        in = std::make_unique<ByteStreamInArrayLE>(bytes.data(), static_cast<int64_t>(cut));
      }
      LASchunkReader reader;
      ASSERT_TRUE(reader.setup(p.num_items, p.items));
      ASSERT_TRUE(reader.init(in.get()));
      size_t complete = 0;
      while (reader.read(p.point)) {
        ASSERT_EQ(record_of(p), std::vector<uint8_t>(bytes.begin() + complete * 34, bytes.begin() + complete * 34 + 34));
        complete++;
      }
      EXPECT_EQ(complete, cut / 34);
      EXPECT_EQ(reader.get_last_error(), nullptr);
      // Once the data has ended, another read still fails and sets no error.
      EXPECT_FALSE(reader.read(p.point));
    }
  }
}

// Records start where the stream stood at init(); seeking counts from there.
TEST(LASchunkRaw, SeekCountsFromTheFirstRecord) {
  LASquantizer quantizer;
  LASpoint p;
  ASSERT_TRUE(p.init(&quantizer, 6, 30));
  // The 100 header bytes lie before the records, so reading them as a record would give a wrong
  // comparison.
  const size_t header = 100;
  const uint32_t count = 20000;
  std::vector<uint8_t> bytes(header, 0xEE);
  for (uint32_t i = 0; i < count; i++) {
    vary(p, i);
    const std::vector<uint8_t> r = record_of(p);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  ByteStreamInArrayLE in(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The stream is positioned before init(). Record 0 is then byte 100, and seek targets count from
  // there.
  ASSERT_TRUE(in.seek(header));
  LASchunkReader reader;
  ASSERT_TRUE(reader.setup(p.num_items, p.items));
  ASSERT_TRUE(reader.init(&in));
  LASpoint expected;
  ASSERT_TRUE(expected.init(&quantizer, 6, 30));
  // current holds the index the reader would return next. It is the first argument to each seek.
  int64_t current = 0;
  // The targets cover a seek to the start, a long jump forwards, a step back by one (9000 after
  // reading 9000), jumps backwards and the last record.
  for (int64_t target : {int64_t(0), int64_t(9000), int64_t(9000), int64_t(2), int64_t(19999), int64_t(10)}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(reader.seek(current, target));
    ASSERT_TRUE(reader.read(p.point));
    vary(expected, static_cast<uint32_t>(target));
    EXPECT_EQ(record_of(p), record_of(expected));
    // Each read moves the reader on by one record, so the next seek starts from target + 1.
    current = target + 1;
  }
  // Inside the block in memory (8738 records from the last seek target, 10),
  // forwards and backwards, then reading on across the block's end.
  for (int64_t target : {int64_t(11), int64_t(500), int64_t(20), int64_t(8746), int64_t(8747), int64_t(30)}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(reader.seek(current, target));
    ASSERT_TRUE(reader.read(p.point));
    vary(expected, static_cast<uint32_t>(target));
    EXPECT_EQ(record_of(p), record_of(expected));
    current = target + 1;
  }
  // Records 8745 to 8751 are read from here. Index 8748 is the first past the block loaded at 10
  // (10 + 8738), so these reads cross a refill.
  ASSERT_TRUE(reader.seek(current, 8745));
  for (uint32_t next = 8745; next < 8752; next++) {
    SCOPED_TRACE(next);
    ASSERT_TRUE(reader.read(p.point));
    vary(expected, next);
    EXPECT_EQ(record_of(p), record_of(expected));
  }
  // Seven reads from 8745 leave the reader at 8752.
  current = 8752;
  // Seeking beyond the records succeeds and then finds no record.
  ASSERT_TRUE(reader.seek(current, count));
  // The seek to count lies past the last record (19999), so there is nothing to read.
  EXPECT_FALSE(reader.read(p.point));

  // A pipe cannot seek, and its reader refuses even a forward target such as 5 from 0.
  ByteStreamInPipe pipe(bytes.data(), static_cast<int64_t>(bytes.size()));
  LASchunkReader piped;
  ASSERT_TRUE(piped.setup(p.num_items, p.items));
  ASSERT_TRUE(piped.init(&pipe));
  EXPECT_FALSE(piped.seek(0, 5));
}

TEST(LASchunkRaw, SetupRefusesListsItCannotMove) {
  // POINT10 plus GPSTIME11 gives 20 + 8 = 28 bytes, the point size expected for the accepted
  // cases.
  const LASitem point10[] = {{LASitem::POINT10, 20}, {LASitem::GPSTIME11, 8}};
  const LASitem unknown[] = {{LASitem::POINT10, 20}, {static_cast<LASitem::Type>(3), 4}};
  const LASitem empty_bytes[] = {{LASitem::POINT10, 20}, {LASitem::BYTE, 0}};
  Qopack raw;
  ASSERT_TRUE(raw.setup(2, point10, Qopack::COMPRESSOR_NONE));
  Qopack compressed;
  // No version is requested, so the items of this descriptor carry no codec version.
  ASSERT_TRUE(compressed.setup(2, point10, Qopack::COMPRESSOR_POINTWISE_CHUNKED));

  struct Case {
    const char* name;
    uint32_t num_items;
    const LASitem* items;
    const Qopack* qopack;
    bool accepted;
  } cases[] = {
      {"plain list", 2, point10, nullptr, true},
      {"descriptor without compression", raw.num_items, raw.items, &raw, true},
      {"no items", 0, point10, nullptr, false},
      {"null items", 2, nullptr, nullptr, false},
      {"reserved item type", 2, unknown, nullptr, false},
      {"empty extra bytes", 2, empty_bytes, nullptr, false},
      {"list that is not the descriptor's", 2, point10, &raw, false},
      {"compressed items without a codec version", compressed.num_items, compressed.items, &compressed, false},
  };
  // The reader and the writer get the same list and descriptor, and they must agree on accepting
  // or refusing it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASchunkReader reader;
    EXPECT_EQ(reader.setup(c.num_items, c.items, c.qopack), c.accepted);
    LASchunkWriter writer;
    EXPECT_EQ(writer.setup(c.num_items, c.items, c.qopack), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(reader.get_point_size(), 28u);
      EXPECT_EQ(writer.get_point_size(), 28u);
    }
  }
  LASchunkReader reader;
  ASSERT_TRUE(reader.setup(2, point10));
  // Both sides refuse a null stream. chunk() then still fails on a writer that holds no stream.
  EXPECT_FALSE(reader.init(nullptr));
  LASchunkWriter writer;
  ASSERT_TRUE(writer.setup(2, point10));
  EXPECT_FALSE(writer.init(nullptr));
  EXPECT_FALSE(writer.chunk());
}

// Records held back in a block still reach done(), and a stream that
// refuses them makes write() or done() fail rather than lose them quietly.
TEST(LASchunkRaw, RefusedBytesFailTheWriter) {
  LASquantizer quantizer;
  LASpoint p;
  ASSERT_TRUE(p.init(&quantizer, 1, 28));
  // Records per block; the capacities below are measured in these.
  const uint32_t per_block = LASchunkWriter::block_bytes / 28;
  struct Case {
    const char* name;
    uint32_t points;
    int64_t capacity;
    bool writes_ok;
    bool done_ok;
  } cases[] = {
      {"everything fits", per_block + 5, int64_t(per_block + 5) * 28, true, true},
      {"last partial block refused", per_block + 5, int64_t(per_block) * 28, true, false},
      {"first block refused", per_block + 5, 100, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStreamOutFull stream(c.capacity);
    LASchunkWriter writer;
    ASSERT_TRUE(writer.setup(p.num_items, p.items));
    ASSERT_TRUE(writer.init(&stream));
    bool writes_ok = true;
    // write() is evaluated first, so every point is still offered after a failure and the writer's
    // later handling is exercised. With capacity 100, the write that fills the first block fails.
    // With per_block * 28, only the five held-back records fail, and they fail in done().
    for (uint32_t i = 0; i < c.points; i++) writes_ok = writer.write(p.point) && writes_ok;
    EXPECT_EQ(writes_ok, c.writes_ok);
    EXPECT_EQ(writer.done(), c.done_ok);
  }
}

}  // namespace
