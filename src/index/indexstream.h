// Little-endian fields of the index, read and written through the byte
// streams: reads answer false at the end of the data instead of throwing.
#ifndef TIECHECK_INDEX_INDEXSTREAM_H
#define TIECHECK_INDEX_INDEXSTREAM_H

#include <cstdint>
#include <cstring>

#include "las/bytestreamin.h"
#include "las/bytestreamout.h"

namespace indexstream {

[[nodiscard]] inline bool read_bytes(ByteStreamIn& in, void* bytes, uint32_t size) {
  try {
    in.get_bytes(static_cast<uint8_t*>(bytes), size);
  } catch (int) {
    return false;
  }
  return true;
}

// u32, i32 and f32 alike: four little-endian bytes.
template <typename T>
[[nodiscard]] bool read_32(ByteStreamIn& in, T& value) {
  static_assert(sizeof(T) == 4, "32-bit field");
  uint8_t bytes[4];
  try {
    in.get_32bits_le(bytes);
  } catch (int) {
    return false;
  }
  memcpy(&value, bytes, 4);
  return true;
}

template <typename T>
[[nodiscard]] bool write_32(ByteStreamOut& out, T value) {
  static_assert(sizeof(T) == 4, "32-bit field");
  uint8_t bytes[4];
  memcpy(bytes, &value, 4);
  return out.put_32bits_le(bytes);
}

[[nodiscard]] inline bool write_signature(ByteStreamOut& out, const char* signature) {
  return out.put_bytes(reinterpret_cast<const uint8_t*>(signature), 4);
}

}  // namespace indexstream

#endif
