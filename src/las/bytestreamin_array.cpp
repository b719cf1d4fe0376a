/*
 * Reads a caller's memory block through a cursor curr that stays in 0..size. Reads past the end
 * throw byte_stream_end_of_data, while seeks outside the block return false and leave the cursor
 * where it is.
 */
#include "las/bytestreamin_array.h"

#include <cstring>

bool ByteStreamInArray::init(const uint8_t* data, int64_t size) {
  if (size < 0) return false;
  this->data = data;
  this->size = data ? size : 0;
  curr = 0;
  return true;
}

uint32_t ByteStreamInArray::get_byte() {
  if (curr >= size) throw byte_stream_end_of_data;
  return data[curr++];
}

void ByteStreamInArray::get_bytes(uint8_t* bytes, uint32_t num_bytes) {
  // Compared in 64 bits as size - curr, so no sum can overflow; zero bytes pass even at position
  // == size.
  if (num_bytes > size - curr) throw byte_stream_end_of_data;
  if (num_bytes == 0) return;
  memcpy(bytes, data + curr, num_bytes);
  curr += num_bytes;
}

bool ByteStreamInArray::seek(int64_t position) {
  if (position < 0 || position > size) return false;
  curr = position;
  return true;
}

bool ByteStreamInArray::seek_end(int64_t distance) {
  if (distance < 0 || distance > size) return false;
  // A distance of 0 puts the cursor at size, where the next read throws.
  curr = size - distance;
  return true;
}

void ByteStreamInArrayLE::get_16bits_le(uint8_t* bytes) { get_bytes(bytes, 2); }
void ByteStreamInArrayLE::get_32bits_le(uint8_t* bytes) { get_bytes(bytes, 4); }
void ByteStreamInArrayLE::get_64bits_le(uint8_t* bytes) { get_bytes(bytes, 8); }

void ByteStreamInArrayLE::get_16bits_be(uint8_t* bytes) { get_reversed(bytes, 2); }
void ByteStreamInArrayLE::get_32bits_be(uint8_t* bytes) { get_reversed(bytes, 4); }
void ByteStreamInArrayLE::get_64bits_be(uint8_t* bytes) { get_reversed(bytes, 8); }
