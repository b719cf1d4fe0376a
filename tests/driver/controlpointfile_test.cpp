#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/controlpointfile.h"
#include "support/tempdir.h"

namespace {

std::vector<std::string> read_all(ControlPointFile& file) {
  std::vector<std::string> lines;
  while (const char* line = file.read_line()) lines.push_back(line);
  return lines;
}

// A physical line of 1,200 characters comes back as pieces of at most 511.
TEST(ControlPointFile, LongLinesComeInPieces) {
  std::string long_line(1199, 'a');
  const lastest::TempDir dir;
  const std::string path = dir.write("cp.txt", "first\n" + long_line + "\nlast");
  ControlPointFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  std::vector<std::string> lines = read_all(file);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "first\n");
  EXPECT_EQ(lines[1], std::string(511, 'a'));
  EXPECT_EQ(lines[2], std::string(511, 'a'));
  EXPECT_EQ(lines[3], std::string(177, 'a') + "\n");
  EXPECT_EQ(lines[4], "last");
}

TEST(ControlPointFile, SkipCountsLinesAndPieces) {
  struct Case {
    const char* name;
    int skip;
    bool has_line;
    std::string line_after;
  };
  const lastest::TempDir dir;
  const std::string path = dir.write("cp.txt", "h1\n" + std::string(600, 'b') + "\nd1\nd2\n");
  const Case cases[] = {
      {"negative skips none", -3, true, "h1\n"},
      {"zero skips none", 0, true, "h1\n"},
      {"one", 1, true, std::string(511, 'b')},
      {"the two pieces of a long line are two lines", 3, true, "d1\n"},
      {"more than the file holds", 50, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlPointFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    file.skip_lines(c.skip);
    const char* line = file.read_line();
    ASSERT_EQ(line != nullptr, c.has_line);
    if (line != nullptr) {
      EXPECT_EQ(std::string(line), c.line_after);
    }
  }
}

// The name of a pipe that holds the text, as a shell's "<(...)" names one:
// "/proc/self/fd/<n>". Opening it again gives the same, emptied pipe. The
// text must fit into the pipe's buffer.
class PipeByName {
 public:
  explicit PipeByName(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fds[1]);
    read_end = fds[0];
    if (written) name = "/proc/self/fd/" + std::to_string(read_end);
  }
  ~PipeByName() {
    if (read_end >= 0) close(read_end);
  }
  PipeByName(const PipeByName&) = delete;
  PipeByName& operator=(const PipeByName&) = delete;

  std::string name;  // empty when the pipe could not be made

 private:
  int read_end = -1;
};

// A pipe is read once, at the first open, and every later open of its name
// serves the same lines, by the same rules as a regular file. (A second open
// of the pipe used to find it empty, and a named pipe's to wait for ever.)
TEST(ControlPointFile, PipeGivesTheSameLinesToEveryPass) {
  struct Case {
    const char* name;
    std::string text;
    int skip;
  };
  const Case cases[] = {
      {"lines and pieces of a long line", "h\n" + std::string(600, 'b') + "\n1 2 3\n4 5 6", 0},
      {"skip counts pieces", "h\n" + std::string(1100, 'c') + "\n1 2 3\n", 2},
      {"line feed after exactly 511 characters", std::string(511, 'd') + "\n" + std::string(1022, 'e'), 0},
      {"zero byte inside a line", std::string("1 2\0 3\n4 5 6\n", 14), 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lastest::TempDir dir;
    const std::string path = dir.write("cp.txt", c.text);
    ControlPointFile regular;
    ASSERT_TRUE(regular.open(path.c_str()));
    regular.skip_lines(c.skip);
    const std::vector<std::string> expected = read_all(regular);

    const PipeByName piped(c.text);
    ASSERT_FALSE(piped.name.empty());
    ControlPointFile file;
    for (int pass = 1; pass <= 2; pass++) {
      SCOPED_TRACE(pass);
      ASSERT_TRUE(file.open(piped.name.c_str()));
      file.skip_lines(c.skip);
      EXPECT_EQ(read_all(file), expected);
      file.close();
    }
  }
}

// What a pipe holds is kept in memory up to the cap; one byte more is
// refused with a message instead of taking memory without bound.
TEST(ControlPointFile, PipeBeyondTheCapIsRefused) {
  const std::string text = "1 2 3\n4 5 6\n7 8 9\n";  // 18 bytes
  struct Case {
    size_t cap;
    bool opens;
  };
  const Case cases[] = {{text.size(), true}, {text.size() - 1, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    const PipeByName piped(text);
    ASSERT_FALSE(piped.name.empty());
    ControlPointFile file(c.cap);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.open(piped.name.c_str()), c.opens);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.opens) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(read_all(file), (std::vector<std::string>{"1 2 3\n", "4 5 6\n", "7 8 9\n"}));
    } else {
      EXPECT_EQ(err, "ERROR: '" + piped.name + "' is no regular file and holds more than " + std::to_string(c.cap) +
                         " bytes, too many to keep in memory\n");
      EXPECT_EQ(file.read_line(), nullptr);
    }
  }
  // The cap leaves a regular file alone: it is read from disk, line by line.
  const lastest::TempDir dir;
  const std::string path = dir.write("cp.txt", text);
  ControlPointFile file(1);
  ASSERT_TRUE(file.open(path.c_str()));
  EXPECT_EQ(read_all(file).size(), 3u);
}

TEST(ControlPointFile, MissingFileDoesNotOpen) {
  ControlPointFile file;
  EXPECT_FALSE(file.open("/nonexistent-dir/cp.txt"));
  EXPECT_EQ(file.read_line(), nullptr);
}

}  // namespace
