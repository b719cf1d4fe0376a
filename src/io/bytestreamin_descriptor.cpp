/*
 * Reads a file descriptor at absolute offsets with pread, keeping its own position and a lazily
 * allocated buffer of buffer_bytes that starts where the last refill began. seek() only moves the
 * position, and the next read refills the buffer if the position has left it. Reads of
 * direct_bytes or more go straight into the caller's memory. Running out of data throws
 * byte_stream_end_of_data.
 */
#include "io/bytestreamin_descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

static_assert(sizeof(off_t) == 8, "files beyond 2 GiB need a 64-bit off_t");

ByteStreamInDescriptor::ByteStreamInDescriptor(int descriptor) : descriptor(descriptor) {}

uint32_t ByteStreamInDescriptor::read_at(int64_t at, uint8_t* bytes, uint32_t n) const {
  uint32_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's own file offset unchanged. An interrupted call is retried,
    // while end of file or an error ends the loop, so a short count means no more data.
    const ssize_t got = pread(descriptor, bytes + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

bool ByteStreamInDescriptor::fill() {
  if (!buffer) buffer.reset(new uint8_t[buffer_bytes]);
  buffer_start = position;
  buffer_size = read_at(position, buffer.get(), buffer_bytes);
  return buffer_size > 0;
}

uint32_t ByteStreamInDescriptor::get_byte() {
  // The test also catches positions before the buffer, as after a backward seek.
  if (position < buffer_start || position >= buffer_start + buffer_size) {
    if (!fill()) throw byte_stream_end_of_data;
  }
  return buffer[static_cast<size_t>(position++ - buffer_start)];
}

void ByteStreamInDescriptor::get_bytes(uint8_t* bytes, uint32_t num_bytes) {
  while (num_bytes > 0) {
    if (position >= buffer_start && position < buffer_start + buffer_size) {
      const uint32_t at = static_cast<uint32_t>(position - buffer_start);
      const uint32_t n = std::min(num_bytes, buffer_size - at);
      memcpy(bytes, buffer.get() + at, n);
      bytes += n;
      num_bytes -= n;
      position += n;
      continue;
    }
    if (num_bytes >= direct_bytes) {
      const uint32_t n = read_at(position, bytes, num_bytes);
      position += n;
      // When this throws, position has already moved past the bytes that did arrive.
      if (n < num_bytes) throw byte_stream_end_of_data;
      return;
    }
    if (!fill()) throw byte_stream_end_of_data;
  }
}

bool ByteStreamInDescriptor::seek(int64_t target) {
  if (target < 0) return false;
  position = target;
  return true;
}

bool ByteStreamInDescriptor::seek_end(int64_t distance) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  // Example: a 1000-byte file and distance 8 give 992. A distance larger than the file gives a
  // negative target, which seek() rejects.
  const int64_t target = static_cast<int64_t>(status.st_size) - distance;
  return seek(target);
}
