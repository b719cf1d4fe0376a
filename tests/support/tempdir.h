// Temporary folders that clean up after themselves, and whole files read
// back, for tests of any folder (this needs no library of ours).
#ifndef TIECHECK_TESTS_SUPPORT_TEMPDIR_H
#define TIECHECK_TESTS_SUPPORT_TEMPDIR_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lastest {

// A fresh folder under /tmp, removed with everything in it at the end of the
// test. A unique name keeps runs of the same test apart, also those of other
// checkouts on the machine.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/tiecheck-testXXXXXX";
    if (mkdtemp(name) != nullptr) {
      path = name;
    } else {
      ADD_FAILURE() << "could not make a temporary folder under /tmp";
    }
  }
  ~TempDir() { remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& get_path() const { return path; }
  std::string file(const std::string& name) const { return path + "/" + name; }

  // Writes text into a file of the folder; its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string p = file(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return p;
  }

 private:
  static void remove_all(const std::string& dir) {
    if (dir.empty()) return;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        const std::string p = dir + "/" + n;
        struct stat info;
        if (lstat(p.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
          remove_all(p);
        } else {
          unlink(p.c_str());
        }
      }
      closedir(d);
    }
    rmdir(dir.c_str());
  }

  std::string path;
};

// The names in a folder, sorted, without "." and ".."; empty when it cannot
// be read. Tests use it to see that a run left no file behind.
inline std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace lastest

#endif
