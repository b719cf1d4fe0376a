// Standard error of the code under test, kept quiet in the fuzz targets:
// messages about damaged input are expected and would flood the log.
//
// Only the stream the library prints through (the C library's stderr) is
// swapped, and only while a QuietStderr lives. File descriptor 2 stays as it
// is, so the sanitizers' reports, which are written to it, still show; and
// libFuzzer prints through its own copy of the stream taken at start-up, so
// its crash reports and statistics show too. Closing or reopening descriptor
// 2 (freopen) would hide all of them.
#ifndef TIECHECK_TESTS_FUZZ_QUIET_STDERR_H
#define TIECHECK_TESTS_FUZZ_QUIET_STDERR_H

#include <cstdio>

class QuietStderr {
 public:
  QuietStderr() {
    if (FILE* s = sink()) {
      std::rewind(s);
      stderr = s;
    }
  }
  ~QuietStderr() { stderr = saved_; }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Whether anything was printed since construction: a failure of the code
  // under test must come with its message.
  bool printed() const {
    FILE* s = sink();
    return s != nullptr && std::ftell(s) > 0;
  }

 private:
  // One file for the whole process, written again from its start for each
  // object; a temporary file, so that printed() can tell.
  static FILE* sink() {
    static FILE* const file = std::tmpfile();
    return file;
  }

  FILE* const saved_ = stderr;
};

#endif
