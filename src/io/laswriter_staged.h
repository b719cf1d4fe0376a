// The common part of the writers of other formats (BIN, QFIT, VRML): a
// named file that appears only when close() finished it, or a stream of the
// caller.
#ifndef TIECHECK_IO_LASWRITER_STAGED_H
#define TIECHECK_IO_LASWRITER_STAGED_H

#include <cstdint>
#include <cstdio>

#include "las/laswriter.h"
#include "las/stagedfile.h"

class LASwriterStaged : public LASwriter {
 public:
  ~LASwriterStaged() override;

  bool chunk() override { return false; }
  // These formats have no header to update.
  bool update_header(const LASheader*, bool = false, bool = false) override { return true; }
  void discard() override;

 protected:
  // Creates the named file (mode "w" or "wb") with a buffer of
  // buffer_bytes (0: the library's); prints and fails when it cannot.
  bool create(const char* file_name, const char* mode, size_t buffer_bytes);
  // Writes into a stream of the caller; prints and fails for null.
  bool borrow(FILE* stream);
  // Flushes and, for a named file, moves it onto its name; the bytes
  // written, 0 after any failed write.
  int64_t finish();
  bool put(const void* data, size_t size) {
    written += static_cast<int64_t>(size);
    return std::fwrite(data, 1, size, file) == size;
  }

  FILE* file = nullptr;
  bool own_file = false;
  StagedFile staged;
  int64_t written = 0;
};

#endif
