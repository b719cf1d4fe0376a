// Finding a tool the way the shell does, for tests that run one when it is
// installed and skip otherwise.
#ifndef TIECHECK_TESTS_SUPPORT_PATHSEARCH_H
#define TIECHECK_TESTS_SUPPORT_PATHSEARCH_H

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lastest {

// The full path of an executable on PATH, or empty.
inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace lastest

#endif
