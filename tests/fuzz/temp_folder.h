// A folder for the files of one fuzz input, for the targets whose code
// under test reads or writes named files: <TMPDIR or /tmp>/tiecheck-fuzz-<pid>,
// one per process so that parallel campaigns keep apart. It is made empty
// when constructed and removed with everything in it when destroyed, so that
// no input sees the files of another and a campaign leaves nothing behind.
#ifndef TIECHECK_TESTS_FUZZ_TEMP_FOLDER_H
#define TIECHECK_TESTS_FUZZ_TEMP_FOLDER_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
 public:
  // A folder that cannot be made ends the process: every input would
  // otherwise pass without testing anything.
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tiecheck-fuzz-" +
            std::to_string(static_cast<long>(getpid()));
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (!std::filesystem::create_directories(path_, error)) {
      std::fprintf(stderr, "fuzz: cannot make the folder '%s': %s\n", path_.c_str(), error.message().c_str());
      std::abort();
    }
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Writes the bytes into a file of the folder (its sub-folders made as
  // needed) and answers its path; ends the process when it cannot.
  std::string write(const std::string& name, const void* data, size_t size) const {
    const std::string path = file(name);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    bool written = false;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      written = size == 0 || std::fwrite(data, 1, size, out) == size;
      written = std::fclose(out) == 0 && written;
    }
    if (!written) {
      std::fprintf(stderr, "fuzz: cannot write '%s'\n", path.c_str());
      std::abort();
    }
    return path;
  }

 private:
  std::string path_;
};

#endif
