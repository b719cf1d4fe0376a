// Writer of TerraScan BIN point files, the layout LASreaderBIN reads.
#ifndef TIECHECK_IO_LASWRITER_BIN_H
#define TIECHECK_IO_LASWRITER_BIN_H

#include <cstdint>
#include <cstdio>

#include "io/laswriter_staged.h"

// The version text "ts16" selects the 20-byte records of version 20020715,
// anything else the 16-byte records of 20010712. Coordinates are stored in
// units of the smallest scale factor; a point whose coordinates do not fit
// into 32 bits in those units is refused with a message.
class LASwriterBIN : public LASwriterStaged {
 public:
  LASwriterBIN() = default;

  [[nodiscard]] bool open(const char* file_name, const LASheader* header, const char* version_text,
                          uint32_t io_buffer_size = 262144);
  [[nodiscard]] bool open(FILE* file, const LASheader* header, const char* version_text);

  bool write_point(const LASpoint* point) override;
  // With update_npoints a count that differs from the header's is
  // rewritten (the stream must seek).
  int64_t close(bool update_npoints = true) override;

 private:
  bool write_header(const LASheader* header, const char* version_text);

  int32_t version = 20010712;
  int32_t units = 1;
  double origin[3] = {0.0, 0.0, 0.0};
  bool time = false;
  bool color = false;
};

#endif
