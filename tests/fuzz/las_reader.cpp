// Untrusted bytes opened as a LAS file: opening and reading every point must
// end cleanly. A file that opens is written again by our writer and read
// back, and must give the same points. Read again through the raw records
// of the read buffer (peek_records, skip_records) mixed with read_point(),
// it must give the same coordinates and stop at the same point. Written to a
// file and opened by name (read through the file's descriptor), it must give
// the same points, in full and in stretches reached by seeks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"

namespace {

// The record bytes of every point the reader delivers.
std::vector<uint8_t> read_records(LASreaderLAS& reader) {
  std::vector<uint8_t> records;
  std::vector<uint8_t> record(reader.point.total_point_size);
  while (reader.read_point()) {
    reader.point.copy_to(record.data());
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

// X, Y and Z of every point, taking raw records wherever the reader offers
// them, in batches of changing sizes.
std::vector<uint8_t> read_coordinates_mixed(LASreaderLAS& reader) {
  std::vector<uint8_t> coordinates;
  uint32_t round = 0;
  while (true) {
    const uint8_t* records = nullptr;
    uint32_t length = 0;
    const uint32_t count = reader.peek_records(&records, &length);
    if (count > 0) {
      if (length < 12) abort();
      const uint32_t take = count < 1 + round % 97 ? count : 1 + round % 97;
      ++round;
      for (uint32_t i = 0; i < take; i++) {
        const uint8_t* r = records + static_cast<size_t>(i) * length;
        coordinates.insert(coordinates.end(), r, r + 12);
      }
      reader.skip_records(take);
      continue;
    }
    if (!reader.read_point()) break;
    std::vector<uint8_t> record(reader.point.total_point_size);
    reader.point.copy_to(record.data());
    coordinates.insert(coordinates.end(), record.begin(), record.begin() + 12);
  }
  return coordinates;
}

// The bytes as a file, opened by name (read through its descriptor) and as
// a stdio file: the same records, the same failure, and the same
// coordinates in stretches reached by seeks (their starts and lengths taken
// from the input's size, across the reader's small blocks after a seek and
// its larger ones after that).
void check_named_file(const uint8_t* data, size_t size) {
  static const TempFolder folder;
  const std::string path = folder.file("input.las");
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  FILE* opened = fopen(path.c_str(), "rb");
  if (opened == nullptr) abort();
  LASreaderLAS stdio_reader;
  const bool stdio_open = stdio_reader.open(opened);
  std::vector<uint8_t> records;
  if (stdio_open) records = read_records(stdio_reader);
  const size_t failures = stdio_reader.get_incomplete_inputs().size();
  stdio_reader.close();
  fclose(opened);
  LASreaderLAS named;
  if (named.open(path.c_str()) != stdio_open) abort();
  if (!stdio_open) return;
  if (read_records(named) != records) abort();
  if (named.get_incomplete_inputs().size() != failures) abort();
  const int64_t delivered = static_cast<int64_t>(records.size() / named.point.total_point_size);
  if (delivered == 0) return;
  const uint32_t record_size = named.point.total_point_size;
  int64_t start = static_cast<int64_t>(size % 13);
  for (int stretch = 0; stretch < 6 && start < delivered; stretch++) {
    if (!named.seek(start)) abort();
    const int64_t end = std::min<int64_t>(delivered, start + 1 + static_cast<int64_t>((size >> stretch) % 300));
    while (named.p_count < end) {
      const uint8_t* bytes = nullptr;
      uint32_t length = 0;
      const uint32_t count = named.peek_records(&bytes, &length);
      if (count > 0) {
        const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(count, end - named.p_count));
        for (uint32_t i = 0; i < take; i++) {
          if (memcmp(bytes + static_cast<size_t>(i) * length, records.data() + (named.p_count + i) * record_size,
                     12) != 0) {
            abort();
          }
        }
        named.skip_records(take);
        continue;
      }
      const int64_t at = named.p_count;
      if (!named.read_point()) abort();
      std::vector<uint8_t> record(record_size);
      named.point.copy_to(record.data());
      if (memcmp(record.data(), records.data() + at * record_size, record_size) != 0) abort();
    }
    start = end + static_cast<int64_t>((size >> (stretch + 3)) % 700);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QuietStderr quiet;
  check_named_file(data, size);
  ByteStreamInArrayLE in(data, static_cast<int64_t>(size));
  LASreaderLAS reader;
  reader.set_delete_stream(false);
  if (reader.open(&in)) {
    const std::vector<uint8_t> records = read_records(reader);
    // Counted from the records, not from p_count: a reader whose check of the
    // end of the encoding fails takes one off p_count after the last point.
    const int64_t delivered = static_cast<int64_t>(records.size() / reader.point.total_point_size);
    // Records shorter than X, Y and Z (an item list without the
    // coordinates) have no first 12 bytes to compare.
    if (reader.point.total_point_size >= 12) {
      ByteStreamInArrayLE again(data, static_cast<int64_t>(size));
      LASreaderLAS mixed;
      mixed.set_delete_stream(false);
      if (!mixed.open(&again)) abort();
      const std::vector<uint8_t> coordinates = read_coordinates_mixed(mixed);
      const size_t record_size = reader.point.total_point_size;
      if (coordinates.size() != static_cast<size_t>(delivered) * 12) abort();
      for (int64_t i = 0; i < delivered; i++) {
        if (memcmp(coordinates.data() + i * 12, records.data() + i * record_size, 12) != 0) abort();
      }
      if (mixed.get_incomplete_inputs().size() != reader.get_incomplete_inputs().size()) abort();
    }
    if (reader.npoints > 0) {
      const int64_t middle = reader.npoints / 2;
      if (reader.seek(middle) && middle < delivered) {
        std::vector<uint8_t> record(reader.point.total_point_size);
        if (!reader.read_point()) abort();
        reader.point.copy_to(record.data());
        if (memcmp(record.data(), records.data() + middle * record.size(), record.size()) != 0) abort();
      }
    }

    // The header as read, with the count of points that were there.
    const bool legacy = reader.header.version_minor < 4 || reader.header.point_data_format <= 5;
    reader.header.number_of_point_records = legacy ? static_cast<uint32_t>(delivered) : 0;
    reader.header.extended_number_of_point_records = static_cast<uint64_t>(delivered);
    ByteStreamOutArrayLE out;
    LASwriterLAS writer;
    writer.set_delete_stream(false);
    if (writer.open(&out, &reader.header)) {
      bool written = true;
      reader.seek(0);
      for (int64_t i = 0; i < delivered && written; i++) written = reader.read_point() && writer.write_point(&reader.point);
      if (writer.close() > 0 && written) {
        ByteStreamInArrayLE again(out.get_data(), out.get_size());
        LASreaderLAS rereader;
        rereader.set_delete_stream(false);
        if (!rereader.open(&again)) abort();
        if (read_records(rereader) != records) abort();
      }
    }
  }
  return 0;
}
