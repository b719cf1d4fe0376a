#include "las/stagedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

StagedFile::~StagedFile() { discard(); }

FILE* StagedFile::open(const char* target, const char* mode) {
  discard();
  if (target == nullptr || target[0] == '\0') {
    errno = ENOENT;
    return nullptr;
  }
  struct stat info;
  const bool exists = stat(target, &info) == 0;
  struct stat link;
  const bool is_link = lstat(target, &link) == 0 && S_ISLNK(link.st_mode);
  // A link to nothing yet is written through, as fopen would: replacing it
  // would turn the link into a file.
  if ((exists && !S_ISREG(info.st_mode)) || (!exists && is_link)) {
    file = std::fopen(target, mode);
    return file;
  }
  std::string final_name = target;
  if (exists) {
    // fopen refuses a file it may not write; a rename in a writable folder
    // would replace it all the same.
    if (access(target, W_OK) != 0) return nullptr;
    char resolved[PATH_MAX];
    if (is_link && realpath(target, resolved) != nullptr) final_name = resolved;
  }
  // The process id keeps two runs writing the same target apart; O_EXCL
  // keeps a file that happens to have the name.
  const std::string temporary = final_name + ".tmp" + std::to_string(getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return nullptr;
  if (exists) (void)fchmod(fd, info.st_mode & 07777);
  file = fdopen(fd, mode);
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    unlink(temporary.c_str());
    errno = error;
    return nullptr;
  }
  target_name = final_name;
  temporary_name = temporary;
  return file;
}

bool StagedFile::close() {
  if (file == nullptr) return false;
  // The error indicator stays set from the first write that failed, even
  // when later writes and the final flush succeed.
  bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (std::fclose(file) != 0) written = false;
  file = nullptr;
  return written;
}

bool StagedFile::commit() {
  if (file != nullptr) {
    // Not closed: nothing says that the writes reached the file.
    discard();
    return false;
  }
  if (temporary_name.empty()) return true;
  if (std::rename(temporary_name.c_str(), target_name.c_str()) != 0) {
    std::fprintf(stderr, "ERROR: cannot rename '%s' to '%s'\n", temporary_name.c_str(), target_name.c_str());
    discard();
    return false;
  }
  temporary_name.clear();
  target_name.clear();
  return true;
}

void StagedFile::discard() {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  if (!temporary_name.empty()) {
    unlink(temporary_name.c_str());
    temporary_name.clear();
  }
  target_name.clear();
}
