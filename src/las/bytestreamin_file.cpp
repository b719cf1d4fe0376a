/*
 * Reads a caller's FILE* with stdio. Short reads throw byte_stream_end_of_data, and positions go
 * through ftello and fseeko. The LE and BE classes differ only in which of the "_le" and "_be"
 * reads copy the bytes and which reverse them.
 */
#include "las/bytestreamin_file.h"

#include <sys/types.h>

// A 32-bit off_t would cut the positions passed to fseeko at 2 GiB.
static_assert(sizeof(off_t) == 8, "files beyond 2 GiB need a 64-bit off_t");

uint32_t ByteStreamInFile::get_byte() {
  int byte = getc(file);
  // getc gives EOF for end of file and for a read error alike; both throw.
  if (byte == EOF) throw byte_stream_end_of_data;
  return static_cast<uint32_t>(byte);
}

void ByteStreamInFile::get_bytes(uint8_t* bytes, uint32_t num_bytes) {
  if (num_bytes == 0) return;
  // A short fread may already have stored some of the bytes before the throw.
  if (fread(bytes, 1, num_bytes, file) != num_bytes) throw byte_stream_end_of_data;
}

bool ByteStreamInFile::is_seekable() const {
  return file != stdin;
}

int64_t ByteStreamInFile::tell() const {
  return static_cast<int64_t>(ftello(file));
}

bool ByteStreamInFile::seek(int64_t position) {
  // skip_bytes(0) ends here, since it asks for tell() itself.
  if (tell() == position) return true;
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool ByteStreamInFile::seek_end(int64_t distance) {
  // This is a negative offset from SEEK_END: a distance of 16 lands 16 bytes before the end.
  return fseeko(file, static_cast<off_t>(-distance), SEEK_END) == 0;
}

void ByteStreamInFileLE::get_16bits_le(uint8_t* bytes) { get_bytes(bytes, 2); }
void ByteStreamInFileLE::get_32bits_le(uint8_t* bytes) { get_bytes(bytes, 4); }
void ByteStreamInFileLE::get_64bits_le(uint8_t* bytes) { get_bytes(bytes, 8); }
void ByteStreamInFileLE::get_16bits_be(uint8_t* bytes) { get_reversed(bytes, 2); }
void ByteStreamInFileLE::get_32bits_be(uint8_t* bytes) { get_reversed(bytes, 4); }
void ByteStreamInFileLE::get_64bits_be(uint8_t* bytes) { get_reversed(bytes, 8); }

void ByteStreamInFileBE::get_16bits_le(uint8_t* bytes) { get_reversed(bytes, 2); }
void ByteStreamInFileBE::get_32bits_le(uint8_t* bytes) { get_reversed(bytes, 4); }
void ByteStreamInFileBE::get_64bits_le(uint8_t* bytes) { get_reversed(bytes, 8); }
void ByteStreamInFileBE::get_16bits_be(uint8_t* bytes) { get_bytes(bytes, 2); }
void ByteStreamInFileBE::get_32bits_be(uint8_t* bytes) { get_bytes(bytes, 4); }
void ByteStreamInFileBE::get_64bits_be(uint8_t* bytes) { get_bytes(bytes, 8); }
