/*
 * Tells files apart by the device and inode that stat reports (links followed). ProtectedFiles
 * stores that pair for each input name and matches output names against it. The free functions
 * compare two output names, or one name with standard output, and fall back to comparing resolved
 * folder paths when a file does not exist yet.
 */
#include "driver/protectedfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

bool ProtectedFiles::add(const char* name) {
  struct stat info;
  if (name == nullptr || stat(name, &info) != 0) return false;
  files.push_back({info.st_dev, info.st_ino, name});
  return true;
}

const char* ProtectedFiles::find(const char* output_name) const {
  struct stat info;
  if (output_name == nullptr || stat(output_name, &info) != 0) return nullptr;
  for (const Entry& e : files) {
    if (e.device == info.st_dev && e.inode == info.st_ino) return e.name.c_str();
  }
  return nullptr;
}

std::string resolved_output_path(const char* name) {
  const std::string path = name;
  const size_t slash = path.rfind('/');
  // For "a.las" the folder is ".", for "/a.las" it is "/", for "out/a.las" it is "out".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return path;
  std::string joined = resolved;
  // realpath gives "/" for the root and no trailing slash otherwise, so the separator is added
  // only when it is missing.
  if (joined.back() != '/') joined += '/';
  return joined + base;
}

bool is_same_output(const char* a, const char* b) {
  struct stat info_a;
  struct stat info_b;
  const bool exists_a = stat(a, &info_a) == 0;
  const bool exists_b = stat(b, &info_b) == 0;
  if ((exists_a && S_ISCHR(info_a.st_mode)) || (exists_b && S_ISCHR(info_b.st_mode))) return false;
  if (exists_a && exists_b) return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
  return resolved_output_path(a) == resolved_output_path(b);
}

bool is_standard_output(const char* name) {
  struct stat out;
  struct stat info;
  if (fstat(STDOUT_FILENO, &out) != 0 || S_ISCHR(out.st_mode) || stat(name, &info) != 0) return false;
  return out.st_dev == info.st_dev && out.st_ino == info.st_ino;
}
