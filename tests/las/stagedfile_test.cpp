#include "las/stagedfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/filesizelimit.h"
#include "support/tempdir.h"

namespace {

using lastest::list_dir;

bool is_link(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Each kind of target, written and committed or given up: while it is
// written and after a discard the target holds what it held before; after
// the commit it holds the new text, and no temporary file stays behind.
TEST(StagedFile, TargetChangesOnlyWhenCommitted) {
  struct Case {
    const char* name;
    const char* old_text;  // what the target holds before; null: no file
    bool link;             // the target is a link to "real.txt" holding old_text
  };
  const Case cases[] = {
      {"new file", nullptr, false},
      {"existing file", "old\n", false},
      {"link to a file", "old\n", true},
  };
  for (const Case& c : cases) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (commit ? ", committed" : ", discarded"));
      const lastest::TempDir dir;
      const std::string target = dir.file("out.txt");
      const std::string holder = c.link ? dir.file("real.txt") : target;
      if (c.old_text != nullptr) {
        dir.write(c.link ? "real.txt" : "out.txt", c.old_text);
        ASSERT_EQ(chmod(holder.c_str(), 0640), 0);
      }
      if (c.link) {
        ASSERT_EQ(symlink("real.txt", target.c_str()), 0);
      }
      const std::vector<std::string> before = list_dir(dir.get_path());

      StagedFile staged;
      FILE* f = staged.open(target.c_str(), "w");
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(staged.is_staged());
      // Beside the file the link names.
      EXPECT_EQ(staged.get_temporary_name(), holder + ".tmp" + std::to_string(getpid()));
      std::fputs("new\n", f);
      std::fflush(f);
      EXPECT_EQ(lastest::read_file(holder), c.old_text != nullptr ? c.old_text : "");
      EXPECT_EQ(lastest::read_file(staged.get_temporary_name()), "new\n");

      if (commit) {
        ASSERT_TRUE(staged.close());
        ASSERT_TRUE(staged.commit());
        EXPECT_EQ(lastest::read_file(holder), "new\n");
        struct stat info;
        ASSERT_EQ(stat(holder.c_str(), &info), 0);
        if (c.old_text != nullptr) {
          EXPECT_EQ(info.st_mode & 0777, 0640u);
        }
        std::vector<std::string> after = before;
        if (c.old_text == nullptr) after = {"out.txt"};
        EXPECT_EQ(list_dir(dir.get_path()), after);
      } else {
        staged.discard();
        EXPECT_EQ(list_dir(dir.get_path()), before);
        if (c.old_text != nullptr) {
          EXPECT_EQ(lastest::read_file(holder), c.old_text);
        }
      }
      EXPECT_EQ(is_link(target), c.link);
    }
  }
}

// A target that is no regular file is written directly; one that cannot be
// created fails without leaving anything.
TEST(StagedFile, DevicesAreWrittenDirectly) {
  StagedFile null_device;
  FILE* f = null_device.open("/dev/null", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(null_device.is_staged());
  std::fputs("gone\n", f);
  EXPECT_TRUE(null_device.close());
  EXPECT_TRUE(null_device.commit());

  // Every write to the full device fails, which close() tells.
  StagedFile full;
  f = full.open("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("lost\n", f);
  EXPECT_FALSE(full.close());

  const lastest::TempDir dir;
  StagedFile missing_folder;
  EXPECT_EQ(missing_folder.open(dir.file("missing/out.txt").c_str(), "w"), nullptr);
  EXPECT_EQ(list_dir(dir.get_path()), std::vector<std::string>{});
}

// Writes that fail on a full disk, and a target that became a folder while
// the file was written: nothing is moved and the temporary file is removed.
TEST(StagedFile, FailedWritesAndRenamesLeaveNothing) {
  const lastest::TempDir dir;
  const std::string target = dir.file("out.txt");
  dir.write("out.txt", "old\n");
  // 0: the close failed and the discard left the old file alone.
  const int code = lastest::run_with_file_size_limit(1000, [&]() {
    StagedFile staged;
    FILE* f = staged.open(target.c_str(), "w");
    if (f == nullptr) return 1;
    for (int i = 0; i < 300; i++) std::fputs("0123456789\n", f);
    if (staged.close()) return 2;
    staged.discard();
    return lastest::read_file(target) == "old\n" ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(list_dir(dir.get_path()), std::vector<std::string>{"out.txt"});

  const std::string folder = dir.file("folder");
  StagedFile staged;
  FILE* f = staged.open(folder.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("new\n", f);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_TRUE(staged.close());
  const std::string temporary = staged.get_temporary_name();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(staged.commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot rename '" + temporary + "' to '" + folder + "'\n");
  EXPECT_EQ(list_dir(dir.get_path()), (std::vector<std::string>{"folder", "out.txt"}));
}

}  // namespace
