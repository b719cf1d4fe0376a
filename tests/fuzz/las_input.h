// Untrusted bytes opened as a LAS file for the fuzz targets: every point
// read (up to a cap), and seeks back and forth whose points must be those
// read.
#ifndef TIECHECK_TESTS_FUZZ_LAS_INPUT_H
#define TIECHECK_TESTS_FUZZ_LAS_INPUT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "las/bytestreamin_array.h"
#include "io/lasreader_las.h"

namespace las_input {

// A few bytes can announce billions of points of one repeated value; the
// first ones tell as much as all of them.
constexpr int64_t max_points = 20000;

// Every point the reader delivers (up to max_points), as records; returns
// how many.
inline int64_t read_all(LASreaderLAS& reader, std::vector<uint8_t>& records) {
  const uint32_t record_size = reader.point.total_point_size;
  std::vector<uint8_t> record(record_size);
  int64_t delivered = 0;
  while (delivered < max_points && reader.read_point()) {
    reader.point.copy_to(record.data());
    records.insert(records.end(), record.begin(), record.end());
    delivered++;
  }
  return delivered;
}

// Seeks to points read before, in an order that goes back and forth, and to
// points beyond; aborts when a point reached by seeking is not the point
// reached by reading. A 64-bit count of 2^63 or more reads as negative
// (found by fuzzing).
inline void check_seeks(LASreaderLAS& reader, const std::vector<uint8_t>& records, int64_t delivered) {
  const uint32_t record_size = reader.point.total_point_size;
  std::vector<uint8_t> record(record_size);
  const int64_t last = reader.npoints > 0 ? reader.npoints - 1 : -1;
  const int64_t targets[] = {delivered / 2, 0, delivered - 1, delivered / 3, delivered, last, delivered / 2 + 1};
  for (int64_t t : targets) {
    if (t < 0) continue;
    if (!reader.seek(t)) continue;
    if (t >= delivered) {
      (void)reader.read_point();
      continue;
    }
    if (!reader.read_point()) abort();
    reader.point.copy_to(record.data());
    if (memcmp(record.data(), records.data() + t * record_size, record_size) != 0) abort();
  }
}

// The bytes opened with a reader that decodes everything; when they open,
// every point read (read_all) and then the seeks checked (check_seeks).
// What reading delivered stays for further checks.
struct ReadAndSeek {
  ReadAndSeek(const uint8_t* data, size_t size) : in(data, static_cast<int64_t>(size)) {
    reader.set_delete_stream(false);
    opened = reader.open(&in);
    if (opened) {
      delivered = read_all(reader, records);
      check_seeks(reader, records, delivered);
    }
  }
  ReadAndSeek(const ReadAndSeek&) = delete;
  ReadAndSeek& operator=(const ReadAndSeek&) = delete;

  ByteStreamInArrayLE in;
  LASreaderLAS reader;
  bool opened = false;
  std::vector<uint8_t> records;
  int64_t delivered = 0;
};

// Reads the bytes again after asking whether the file holds every point it
// announces (which reads a chunk table early); aborts unless reading then
// delivers what `file` delivered.
inline void check_holds_changes_nothing(const uint8_t* data, size_t size, const ReadAndSeek& file) {
  ByteStreamInArrayLE in(data, static_cast<int64_t>(size));
  LASreaderLAS reader;
  reader.set_delete_stream(false);
  if (!reader.open(&in)) return;
  (void)reader.holds_announced_points();
  std::vector<uint8_t> records;
  const int64_t delivered = read_all(reader, records);
  if (delivered != file.delivered || records != file.records) abort();
}

}  // namespace las_input

#endif
