// Byte streams in memory that behave like other inputs and outputs: pipes,
// which cannot seek or skip, and an input that records what a reader asked
// of it.
#ifndef TIECHECK_TESTS_SUPPORT_MEMORY_STREAMS_H
#define TIECHECK_TESTS_SUPPORT_MEMORY_STREAMS_H

#include <cstdint>
#include <vector>

#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"

namespace lastest {

// Memory read like a pipe: no seeking, and bytes are skipped only by reading
// them.
class ByteStreamInPipe : public ByteStreamInArrayLE {
 public:
  ByteStreamInPipe(const uint8_t* data, int64_t size) : ByteStreamInArrayLE(data, size) {}
  bool is_seekable() const override { return false; }
  bool seek(int64_t) override { return false; }
  bool seek_end(int64_t) override { return false; }
  bool skip_bytes(uint32_t) override { return false; }
};

// Memory written like a pipe: no going back to fill in a position.
class ByteStreamOutPipe : public ByteStreamOutArrayLE {
 public:
  bool is_seekable() const override { return false; }
  bool seek(int64_t) override { return false; }
  bool seek_end() override { return false; }
};

// Memory that remembers where it was sent and how many bytes were taken.
class ByteStreamInWatched : public ByteStreamInArrayLE {
 public:
  ByteStreamInWatched(const uint8_t* data, int64_t size) : ByteStreamInArrayLE(data, size) {}
  uint32_t get_byte() override {
    taken++;
    return ByteStreamInArrayLE::get_byte();
  }
  void get_bytes(uint8_t* bytes, uint32_t n) override {
    taken += n;
    ByteStreamInArrayLE::get_bytes(bytes, n);
  }
  bool seek(int64_t position) override {
    seeks.push_back(position);
    return ByteStreamInArrayLE::seek(position);
  }
  int64_t taken = 0;
  std::vector<int64_t> seeks;
};

}  // namespace lastest

#endif
