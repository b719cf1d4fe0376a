// Little-endian fields of layer files on the byte streams. put() answers
// whether the bytes went out; get() throws at the end of the data as the
// input streams do.
#ifndef TIECHECK_LAYERS_LAYERIO_H
#define TIECHECK_LAYERS_LAYERIO_H

#include <cstdint>
#include <cstring>

#include "las/bytestreamin.h"
#include "las/bytestreamout.h"

namespace layerio {

// An element of `size` bytes (1, 2, 4 or 8) at `data`.
[[nodiscard]] bool put_element(ByteStreamOut& out, const void* data, uint32_t size);
void get_element(ByteStreamIn& in, void* data, uint32_t size);

template <typename T>
[[nodiscard]] bool put(ByteStreamOut& out, T value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "field size");
  return put_element(out, &value, sizeof(T));
}

template <typename T>
T get(ByteStreamIn& in) {
  T value;
  get_element(in, &value, sizeof(T));
  return value;
}

// Bit fields, least significant bit first, in 32-bit little-endian words.
class BitWriter {
 public:
  explicit BitWriter(ByteStreamOut& out) : out(out) {}
  // At most 32 bits.
  [[nodiscard]] bool put_bits(uint32_t value, uint32_t num_bits);
  // Writes a partly filled word padded with zero bits.
  [[nodiscard]] bool flush();

 private:
  ByteStreamOut& out;
  uint64_t buffer = 0;
  uint32_t count = 0;
};

class BitReader {
 public:
  explicit BitReader(ByteStreamIn& in) : in(in) {}
  // At most 32 bits; throws at the end of the data.
  uint32_t get_bits(uint32_t num_bits);

 private:
  ByteStreamIn& in;
  uint64_t buffer = 0;
  uint32_t count = 0;
};

}  // namespace layerio

#endif
