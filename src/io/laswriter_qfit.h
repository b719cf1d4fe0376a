// Writer of NASA ATM QFIT files, the layout LASreaderQFIT reads.
#ifndef TIECHECK_IO_LASWRITER_QFIT_H
#define TIECHECK_IO_LASWRITER_QFIT_H

#include <cstdint>
#include <cstdio>

#include "io/laswriter_staged.h"

// Records of 40, 48 or 56 bytes in little-endian order. Points are
// requantized to micro-degrees and millimetres unless the header already
// uses scale factors 1e-6, 1e-6, 0.001 and offsets 0; the "scan azimuth",
// "pitch", "roll" and "pulse width" attributes are written when present.
// The start-pulse field and the tenth field are written as 0.
class LASwriterQFIT : public LASwriterStaged {
 public:
  LASwriterQFIT() = default;

  // record_length 0 chooses 40, or 48 with a "pulse width" attribute.
  [[nodiscard]] bool open(const char* file_name, const LASheader* header, int32_t record_length = 0,
                          uint32_t io_buffer_size = 65536);
  [[nodiscard]] bool open(FILE* file, const LASheader* header, int32_t record_length = 0);

  bool write_point(const LASpoint* point) override;
  int64_t close(bool update_npoints = true) override;

 private:
  bool check_header(const LASheader* header, int32_t record_length);
  bool write_header();

  const LASheader* header = nullptr;
  int32_t record_length = 40;
  bool requantize = false;
  int32_t attributes[4] = {-1, -1, -1, -1};  // indices: scan azimuth, pitch, roll, pulse width
};

#endif
