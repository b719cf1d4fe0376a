#include "las/bytestreamin.h"

// Every "copy" operation of the LE classes assumes that the host stores
// multi-byte values least significant byte first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte streams assume a little-endian host");

void ByteStreamIn::get_reversed(uint8_t* bytes, uint32_t n) {
  uint8_t scratch[8];
  get_bytes(scratch, n);
  for (uint32_t i = 0; i < n; i++) bytes[i] = scratch[n - 1 - i];
}

bool ByteStreamIn::skip_bytes(uint32_t num_bytes) {
  return seek(tell() + num_bytes);
}
