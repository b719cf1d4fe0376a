// Points passed through from another reader while they are written as an
// uncompressed LAS stream to standard output, so that another program can
// read what this one reads.
#ifndef TIECHECK_IO_LASREADER_PIPEON_H
#define TIECHECK_IO_LASREADER_PIPEON_H

#include <cstdio>
#include <memory>

#include "io/lasreader_wrapped.h"

class LASwriterLAS;

// The stream carries the header of the inner reader and every point it
// delivers. When fewer points are delivered than the header announced (a
// filter dropped some), the count is corrected at the end where the output
// can be repositioned (a file); a pipe keeps the announced count.
class LASreaderPipeOn : public LASreaderWrapped {
 public:
  LASreaderPipeOn();
  ~LASreaderPipeOn() override;

  // Takes the reader (also when it fails) and writes the header to `out`
  // (standard output unless a test gives another file). Prints "ERROR: no
  // lasreader\n", "ERROR: allocating laswriterlas\n" or "ERROR: opening
  // laswriterlas to stdout\n" and fails.
  [[nodiscard]] bool open(LASreader* reader, FILE* out = stdout);

 protected:
  void pass(const LASpoint& point) override;
  void finish() override;

 private:
  std::unique_ptr<LASwriterLAS> writer;
};

#endif
