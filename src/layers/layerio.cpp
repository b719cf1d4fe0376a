/*
 * Moves fixed-size little-endian fields and packed bit fields between layer data and the byte
 * streams. The element helpers copy through an 8-byte scratch array and pick the stream call by
 * size, treating any size other than 1, 2 or 4 as 8. BitWriter and BitReader keep a 64-bit buffer
 * of pending bits and exchange whole 32-bit words with the stream.
 */
#include "layers/layerio.h"

namespace layerio {

bool put_element(ByteStreamOut& out, const void* data, uint32_t size) {
  uint8_t bytes[8];
  std::memcpy(bytes, data, size);
  switch (size) {
    case 1:
      return out.put_byte(bytes[0]);
    case 2:
      return out.put_16bits_le(bytes);
    case 4:
      return out.put_32bits_le(bytes);
    default:
      return out.put_64bits_le(bytes);
  }
}

void get_element(ByteStreamIn& in, void* data, uint32_t size) {
  uint8_t bytes[8];
  switch (size) {
    case 1:
      bytes[0] = static_cast<uint8_t>(in.get_byte());
      break;
    case 2:
      in.get_16bits_le(bytes);
      break;
    case 4:
      in.get_32bits_le(bytes);
      break;
    default:
      in.get_64bits_le(bytes);
      break;
  }
  std::memcpy(data, bytes, size);
}

bool BitWriter::put_bits(uint32_t value, uint32_t num_bits) {
  // Masking drops stray high bits, and it is skipped for 32 because a shift by 32 is undefined.
  if (num_bits < 32) value &= (1u << num_bits) - 1;
  buffer |= static_cast<uint64_t>(value) << count;
  count += num_bits;
  // Example: with 30 bits pending, putting 5 gives 35, the low 32 go out as a word and 3 stay
  // buffered.
  if (count >= 32) {
    const uint32_t word = static_cast<uint32_t>(buffer);
    buffer >>= 32;
    count -= 32;
    return put(out, word);
  }
  return true;
}

bool BitWriter::flush() {
  if (count == 0) return true;
  const uint32_t word = static_cast<uint32_t>(buffer);
  buffer = 0;
  count = 0;
  return put(out, word);
}

uint32_t BitReader::get_bits(uint32_t num_bits) {
  if (num_bits == 0) return 0;
  // The buffer is refilled only when it holds too few bits, so it holds at most 63 bits and a
  // 32-bit read still fits.
  if (count < num_bits) {
    buffer |= static_cast<uint64_t>(get<uint32_t>(in)) << count;
    count += 32;
  }
  const uint32_t value = static_cast<uint32_t>(buffer & ((uint64_t{1} << num_bits) - 1));
  buffer >>= num_bits;
  count -= num_bits;
  return value;
}

}  // namespace layerio
