// The descriptor stream against the stdio stream it replaces for named
// files: every read delivers the same bytes, ends at the same place and
// leaves the same position, whatever the mix of small reads, large reads and
// seeks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "io/bytestreamin_descriptor.h"
#include "las/bytestreamin_file.h"
#include "support/tempdir.h"

namespace {

// Three buffers' worth plus 1234 more bytes, so reads and seeks near the end of the file cross
// several buffer refills before reaching a partly filled last stretch.
constexpr uint32_t file_bytes = 3 * ByteStreamInDescriptor::buffer_bytes + 1234;

std::string write_bytes(const lastest::TempDir& dir) {
  std::vector<uint8_t> bytes(file_bytes);
  // The i >> 8 term shifts the pattern every 256 bytes, so a read from an offset that is off by a
  // multiple of 256 still shows different bytes: byte 0 is 0, but byte 256 is (33536 + 1) mod 256
  // = 1.
  for (uint32_t i = 0; i < file_bytes; i++) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  const std::string path = dir.file("bytes.bin");
  FILE* f = fopen(path.c_str(), "wb");
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return from the function and can only
  // be used in functions returning void.
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
  return path;
}

// What one operation did to a stream: whether it succeeded (or threw), the
// bytes it delivered, and the position after it.
struct Outcome {
  bool ok = true;
  std::vector<uint8_t> bytes;
  int64_t position = 0;
  bool operator==(const Outcome& o) const { return ok == o.ok && bytes == o.bytes && position == o.position; }
};

enum class Op { byte, bytes, le32, be64, seek, seek_end, skip };

// Reads report the end of data by throwing an int, while seeks and skips return a bool; both kinds
// end up in ok, so the two streams are compared the same way whichever kind of operation ran.
Outcome apply(ByteStreamIn& in, Op op, int64_t value) {
  Outcome out;
  try {
    switch (op) {
      case Op::byte:
        out.bytes.push_back(static_cast<uint8_t>(in.get_byte()));
        break;
      case Op::bytes:
        out.bytes.assign(static_cast<size_t>(value), 0);
        in.get_bytes(out.bytes.data(), static_cast<uint32_t>(value));
        break;
      case Op::le32:
        out.bytes.assign(4, 0);
        in.get_32bits_le(out.bytes.data());
        break;
      case Op::be64:
        out.bytes.assign(8, 0);
        in.get_64bits_be(out.bytes.data());
        break;
      case Op::seek:
        out.ok = in.seek(value);
        break;
      case Op::seek_end:
        out.ok = in.seek_end(value);
        break;
      case Op::skip:
        out.ok = in.skip_bytes(static_cast<uint32_t>(value));
        break;
    }
  } catch (int error) {
    // Any other thrown int is a failure of its own, even if both streams threw it.
    EXPECT_EQ(error, byte_stream_end_of_data);
    out.ok = false;
    // What a failed read left in its destination is not promised.
    out.bytes.clear();
  }
  // Taken after a failure as well, so both streams must also agree on where a failed read or seek
  // leaves them.
  out.position = in.tell();
  return out;
}

struct Step {
  Op op;
  int64_t value;
};

// Runs the steps on both streams over the same file; every outcome equal.
void expect_same_as_stdio(const std::string& path, const std::vector<Step>& steps) {
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    // The streams live in an inner block so both are destroyed before fclose and close run on the
    // handles they read.
    ByteStreamInFileLE stdio_stream(f);
    ByteStreamInDescriptor descriptor_stream(fd);
    for (size_t i = 0; i < steps.size(); i++) {
      const Outcome expected = apply(stdio_stream, steps[i].op, steps[i].value);
      const Outcome got = apply(descriptor_stream, steps[i].op, steps[i].value);
      // ASSERT stops at the first mismatch, since every later step would start from positions that
      // already differ.
      ASSERT_TRUE(got == expected) << "step " << i << " (op " << static_cast<int>(steps[i].op) << ", value "
                                   << steps[i].value << "): ok " << got.ok << " vs " << expected.ok << ", "
                                   << got.bytes.size() << " vs " << expected.bytes.size() << " bytes, position "
                                   << got.position << " vs " << expected.position;
    }
  }
  fclose(f);
  close(fd);
}

TEST(ByteStreamInDescriptor, ReadsLikeTheStdioStream) {
  lastest::TempDir dir;
  const std::string path = write_bytes(dir);
  const int64_t size = file_bytes;
  const int64_t buffer = ByteStreamInDescriptor::buffer_bytes;
  const int64_t direct = ByteStreamInDescriptor::direct_bytes;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"small reads across the buffer's end",
       {{Op::seek, buffer - 3}, {Op::le32, 0}, {Op::byte, 0}, {Op::bytes, 7}, {Op::be64, 0}}},
      {"a large read begun in the buffer",
       {{Op::bytes, 10}, {Op::bytes, direct * 3}, {Op::bytes, buffer + 5}, {Op::byte, 0}}},
      {"a read just below and at the direct size after a seek",
       {{Op::seek, 777}, {Op::bytes, direct - 1}, {Op::seek, 70000}, {Op::bytes, direct}, {Op::bytes, 3}}},
      {"seeks back into the buffer and ahead of it",
       {{Op::bytes, 100}, {Op::seek, 50}, {Op::bytes, 60}, {Op::seek, buffer + 9}, {Op::le32, 0}, {Op::seek, 49},
        {Op::byte, 0}}},
      {"a large read cut by the end of the file",
       {{Op::seek, size - 5000}, {Op::bytes, 6000}, {Op::byte, 0}, {Op::bytes, 0}}},
      {"a small read cut by the end of the file",
       {{Op::seek, size - 3}, {Op::le32, 0}, {Op::seek, size - 2}, {Op::byte, 0}, {Op::byte, 0}, {Op::byte, 0}}},
      {"the last byte, then reads at the end",
       {{Op::seek_end, 1}, {Op::byte, 0}, {Op::byte, 0}, {Op::bytes, direct * 2}, {Op::le32, 0}}},
      {"positions beyond the end and before the start",
       {{Op::seek, size + 100}, {Op::byte, 0}, {Op::bytes, direct}, {Op::seek, -1}, {Op::seek_end, -10},
        {Op::seek_end, size + 1}, {Op::seek_end, size}, {Op::le32, 0}}},
      {"skipping", {{Op::skip, 10}, {Op::byte, 0}, {Op::skip, static_cast<int64_t>(size)}, {Op::byte, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_as_stdio(path, c.steps);
  }
}

TEST(ByteStreamInDescriptor, RandomMixOfReadsAndSeeksLikeTheStdioStream) {
  lastest::TempDir dir;
  const std::string path = write_bytes(dir);
  std::mt19937 random(20261214);
  // Sizes sit on both sides of 20, 1024 and 65536, with 0 and one size larger than all of these.
  const int64_t sizes[] = {0, 1, 2, 19, 20, 1023, 1024, 1025, 2040, 4096, 65535, 65536, 65537, 200000};
  std::vector<Step> steps;
  for (int i = 0; i < 4000; i++) {
    // Values 2 and 3 both pick a bulk read, so about a third of the steps are reads from the size
    // table.
    switch (random() % 6) {
      case 0:
        steps.push_back({Op::byte, 0});
        break;
      case 1:
        steps.push_back({Op::le32, 0});
        break;
      case 2:
      case 3:
        steps.push_back({Op::bytes, sizes[random() % (sizeof(sizes) / sizeof(sizes[0]))]});
        break;
      case 4:
        // Up to 99 bytes past the end of the file, so some seeks land beyond it.
        steps.push_back({Op::seek, static_cast<int64_t>(random() % (file_bytes + 100))});
        break;
      default:
        steps.push_back({Op::seek_end, static_cast<int64_t>(random() % 70000)});
        break;
    }
  }
  // One long sequence on a single pair of streams, so every step starts wherever the previous
  // steps left both positions.
  expect_same_as_stdio(path, steps);
}

}  // namespace
