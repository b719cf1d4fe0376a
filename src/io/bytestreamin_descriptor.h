// Input from a regular file through its descriptor, for reading point
// records with the least copying and the fewest system calls.
#ifndef TIECHECK_IO_BYTESTREAMIN_DESCRIPTOR_H
#define TIECHECK_IO_BYTESTREAMIN_DESCRIPTOR_H

#include <cstdint>
#include <memory>

#include "las/bytestreamin.h"

// Small reads (header fields, records of variable length, the bytes of a
// compressed chunk read one by one) come from a buffer of the stream's own,
// filled `buffer_bytes` at a time. A read of at least `direct_bytes` that
// the buffer cannot serve goes from the file straight into the caller's
// memory, exactly the bytes asked for: a block of raw records is copied once,
// and a few records read after a seek cost a few records, not a buffer. A
// seek costs no system call (every read says where it reads), and one inside
// the buffer keeps it. Little-endian reads copy the bytes as stored (a
// little-endian host).
//
// At the end of the data a read delivers what there is, moves past it and
// throws byte_stream_end_of_data, as a read from a stdio file does.
class ByteStreamInDescriptor : public ByteStreamIn {
 public:
  static constexpr uint32_t buffer_bytes = 4096;
  static constexpr uint32_t direct_bytes = 1024;

  // Reads through `descriptor` (not owned, not closed) from position 0.
  explicit ByteStreamInDescriptor(int descriptor);

  uint32_t get_byte() override;
  void get_bytes(uint8_t* bytes, uint32_t num_bytes) override;
  void get_16bits_le(uint8_t* bytes) override { get_bytes(bytes, 2); }
  void get_32bits_le(uint8_t* bytes) override { get_bytes(bytes, 4); }
  void get_64bits_le(uint8_t* bytes) override { get_bytes(bytes, 8); }
  void get_16bits_be(uint8_t* bytes) override { get_reversed(bytes, 2); }
  void get_32bits_be(uint8_t* bytes) override { get_reversed(bytes, 4); }
  void get_64bits_be(uint8_t* bytes) override { get_reversed(bytes, 8); }
  bool is_seekable() const override { return true; }
  int64_t tell() const override { return position; }
  // False for a negative position; a position past the end is allowed (reads
  // there end at once).
  bool seek(int64_t target) override;
  // False when the file's size cannot be had or the position would be negative.
  bool seek_end(int64_t distance = 0) override;

 private:
  // Reads up to n bytes at `at`, retrying short reads; the bytes read (fewer
  // only at the end of the file or on an error).
  uint32_t read_at(int64_t at, uint8_t* bytes, uint32_t n) const;
  // Fills the buffer from `position`; false when nothing is left there.
  bool fill();

  int descriptor;
  int64_t position = 0;
  std::unique_ptr<uint8_t[]> buffer;  // made at the first fill
  int64_t buffer_start = 0;  // file position of buffer[0]
  uint32_t buffer_size = 0;  // valid bytes in the buffer
};

#endif
