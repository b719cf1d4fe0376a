// Where the real airborne tiles lie: a fixed set of small public LAS files
// kept outside the repository, whose point counts, classes and bounds the
// tests know. A test that needs them skips, saying where it looked, when
// the folder is not there; once the folder is there every file it names
// must open, so that a renamed or missing file fails instead of thinning
// the test out quietly.
#ifndef TIECHECK_TESTS_SUPPORT_REALDATA_H
#define TIECHECK_TESTS_SUPPORT_REALDATA_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace lastest {

// The folder TIECHECK_REAL_DATA names, else the one beside the checkout.
inline std::string real_data_dir() {
  const char* named = std::getenv("TIECHECK_REAL_DATA");
  return named != nullptr && named[0] != '\0' ? named : TIECHECK_REAL_DATA_DIR;
}

// A file of the set by its name below the folder ("edge_cases/simple1_3.las").
inline std::string real_file(const std::string& name) { return real_data_dir() + "/" + name; }

inline bool have_real_data() {
  struct stat info;
  return stat(real_data_dir().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline std::string real_data_missing() {
  return "real tiles not found in " + real_data_dir() + " (set TIECHECK_REAL_DATA=<dir> to point at them)";
}

}  // namespace lastest

// Ends the test (or the helper it stands in) as skipped when the real tiles
// are not there.
#define SKIP_WITHOUT_REAL_DATA()                                                  \
  do {                                                                            \
    if (!lastest::have_real_data()) GTEST_SKIP() << lastest::real_data_missing(); \
  } while (0)

#endif
