/*
 * Holds the file handling shared by the staged writers: create() or borrow() sets file and
 * own_file, put() counts and writes bytes, and either finish() or discard() ends the writing by
 * clearing file.
 */
#include "io/laswriter_staged.h"

// A writer destroyed while still open removes its staged named file rather than leaving it.
LASwriterStaged::~LASwriterStaged() {
  if (file != nullptr) discard();
}

bool LASwriterStaged::create(const char* file_name, const char* mode, size_t buffer_bytes) {
  if (file_name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  file = staged.open(file_name, mode);
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", file_name);
    return false;
  }
  own_file = true;
  written = 0;
  if (buffer_bytes > 0 && std::setvbuf(file, nullptr, _IOFBF, buffer_bytes) != 0) {
    std::fprintf(stderr, "WARNING: setvbuf() failed with buffer size %u\n", static_cast<unsigned>(buffer_bytes));
  }
  return true;
}

bool LASwriterStaged::borrow(FILE* stream) {
  if (stream == nullptr) {
    std::fprintf(stderr, "ERROR: file pointer is zero\n");
    return false;
  }
  file = stream;
  own_file = false;
  written = 0;
  return true;
}

int64_t LASwriterStaged::finish() {
  if (file == nullptr) return 0;
  int64_t bytes = written;
  if (own_file) {
    // Either a failed close or a failed move onto the name reports 0 bytes.
    if (!staged.close() || !staged.commit()) bytes = 0;
  } else if (std::fflush(file) != 0 || std::ferror(file)) {
    bytes = 0;
  }
  file = nullptr;
  return bytes;
}

void LASwriterStaged::discard() {
  if (file == nullptr) return;
  if (own_file) staged.discard();
  file = nullptr;
}
