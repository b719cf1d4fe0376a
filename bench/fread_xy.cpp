// Reads the point records of an uncompressed LAS file with fread in 256 KiB
// blocks and sums X and Y of every record: the least work a first pass
// over the file can do. Prints points, seconds and the sum.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fread_xy file.las\n");
    return 1;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot open '%s'\n", argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  unsigned char header[227];
  if (std::fread(header, 1, sizeof(header), f) != sizeof(header)) {
    std::fprintf(stderr, "no LAS header in '%s'\n", argv[1]);
    return 1;
  }
  uint32_t offset = 0;
  uint16_t length = 0;
  std::memcpy(&offset, header + 96, 4);
  std::memcpy(&length, header + 105, 2);
  if (length < 8 || std::fseek(f, offset, SEEK_SET) != 0) {
    std::fprintf(stderr, "bad LAS header in '%s'\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(262144 / length) * length);
  int64_t sum = 0;
  uint64_t points = 0;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) >= length) {
    for (size_t at = 0; at + length <= n; at += length) {
      int32_t xy[2];
      std::memcpy(xy, buffer.data() + at, sizeof(xy));
      sum += xy[0] + xy[1];
      ++points;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(f);
  std::printf("%llu %.6f %lld\n", static_cast<unsigned long long>(points), seconds, static_cast<long long>(sum));
  return 0;
}
