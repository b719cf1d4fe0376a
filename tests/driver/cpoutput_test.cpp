/*
 * Checks how the control-point output is named, opened and closed. cp_output_path puts the base
 * name of the -cp_out value into an output directory. CpOutput opens that path, or uses stdout
 * when there is no name or the file cannot be opened. Written lines reach the named file only when
 * it is closed, and close reports failure when any line did not get out. discard leaves an
 * existing file of that name unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/cpoutput.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

namespace {

TEST(CpOutputPath, NameRules) {
  struct Case {
    const char* name;
    const char* cp_out;
    const char* directory;
    const char* path;
  };
  // "/", "\\" and ":" after the first character split off the base name. "C:\\data\\out.csv" keeps
  // its whole path. "/out.csv" has no separator past its first character, so all of it goes after
  // "odir/", giving the double slash.
  const Case cases[] = {
      {"no output directory: as given", "sub/out.csv", nullptr, "sub/out.csv"},
      {"empty output directory: as given", "sub/out.csv", "", "sub/out.csv"},
      {"directory gets the base name", "sub/dir/out.csv", "/tmp/odir", "/tmp/odir/out.csv"},
      {"backslash paths give their base name", "a\\b\\out.csv", "/tmp/odir", "/tmp/odir/out.csv"},
      {"a colon ends the path part", "d:out.csv", "/tmp/odir", "/tmp/odir/out.csv"},
      {"drive-qualified path: as given", "C:\\data\\out.csv", "/tmp/odir", "C:\\data\\out.csv"},
      {"plain name", "out.csv", "odir", "odir/out.csv"},
      {"the first character is never a separator", "/out.csv", "odir", "odir//out.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp_output_path(c.cp_out, c.directory), c.path);
  }
}

TEST(CpOutput, WithoutNameIsStandardOutput) {
  CpOutput out;
  out.open(nullptr, "/tmp");
  EXPECT_EQ(out.get(), stdout);
  // An empty name counts as no name, with or without a directory.
  out.open("", nullptr);
  EXPECT_EQ(out.get(), stdout);
  EXPECT_TRUE(out.close());
}

// The file appears in the output directory when closed, not before; given
// up, it leaves an older file of its name as it was.
TEST(CpOutput, WritesIntoTheOutputDirectory) {
  const lastest::TempDir dir;
  const std::string path = dir.file("cp_out.csv");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "closed" : "given up");
    dir.write("cp_out.csv", "older\n");
    CpOutput out;
    // The "elsewhere/" part is dropped, so the file lands in dir as cp_out.csv.
    out.open("elsewhere/cp_out.csv", dir.get_path().c_str());
    ASSERT_NE(out.get(), nullptr);
    ASSERT_NE(out.get(), stdout);
    std::fputs("line\n", out.get());
    std::fflush(out.get());
    // Even after a flush, the path still holds the older contents.
    EXPECT_EQ(lastest::read_file(path), "older\n");
    if (keep) {
      EXPECT_TRUE(out.close());
    } else {
      out.discard();
    }
    EXPECT_EQ(lastest::read_file(path), keep ? "line\n" : "older\n");
  }
}

TEST(CpOutput, UnopenableFileFallsBackToStandardOutput) {
  CpOutput out;
  testing::internal::CaptureStderr();
  out.open("missing/cp_out.csv", "/nonexistent-dir");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: could not open 'missing/cp_out.csv'. using stdout ...\n");
  EXPECT_EQ(out.get(), stdout);
}

// Lines that do not reach the output fail the close, whether the stdio
// buffer took them or not; a file on a full disk is not left behind.
TEST(CpOutput, LinesThatDoNotArriveFailTheClose) {
  for (const int lines : {1, 5000}) {
    SCOPED_TRACE(lines);
    CpOutput full;
    full.open("/dev/full", nullptr);
    // A single 35-byte line stays in the stdio buffer, so the error first shows when the file is
    // closed. 5000 lines overflow the buffer, so the writes already fail before the close.
    for (int i = 0; i < lines; i++) std::fputs("1.5 100.25 CP 500000 4000000 98.75\n", full.get());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(full.close());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: could not write control point output '/dev/full'\n");

    const lastest::TempDir dir;
    const std::string path = dir.file("cp_out.csv");
    // 0: the close failed and left no file.
    const int code = lastest::run_with_file_size_limit(100, [&]() {
      CpOutput out;
      out.open(path.c_str(), nullptr);
      // Ten times the line count is at least 350 bytes, always past the 100-byte file size limit.
      // The lambda returns 1 for a close that succeeded and 2 for a file left behind.
      for (int i = 0; i < 10 * lines; i++) std::fputs("1.5 100.25 CP 500000 4000000 98.75\n", out.get());
      if (out.close()) return 1;
      return lastest::read_file(path).empty() && access(path.c_str(), F_OK) != 0 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
