// Reader of band-interleaved rasters (".bil" with ".hdr" and ".blw" side
// files): one point per cell that holds data, at the cell's centre.
#ifndef TIECHECK_IO_LASREADER_BIL_H
#define TIECHECK_IO_LASREADER_BIL_H

#include <cstdio>
#include <string>

#include "io/lasreader_raster.h"

// Pixels of 32 bits are f32 ("pixeltype float") or i32, of 16 bits i16
// ("pixeltype signedint") or u16, otherwise `nbands` bytes of which the
// first is used. "byteorder M" (or "motorola") marks big-endian values,
// which are swapped; the others are taken as little-endian.
class LASreaderBIL : public LASreaderRaster {
 public:
  static constexpr int32_t format_bil = 8;

  LASreaderBIL() = default;

  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_bil; }

 protected:
  int next_value(double* value) override;
  bool rewind_data() override;
  void cell_xy(uint64_t at, double* x, double* y) const override;

 private:
  bool read_hdr(const std::string& stem);
  bool read_blw(const std::string& stem);

  uint32_t nbands = 0;
  uint32_t nbits = 0;
  bool floats = false;
  bool signed_int = false;
  bool big_endian = false;
  bool have_ulx = false;
  bool have_uly = false;
  bool have_xdim = false;
  bool have_ydim = false;
  double ulx = 0.0;
  double uly = 0.0;
  double xdim = 0.0;
  double ydim = 0.0;
};

using LASreaderBILrescale = LASreaderRescaled<LASreaderBIL>;
using LASreaderBILreoffset = LASreaderReoffset<LASreaderBIL>;
using LASreaderBILrescalereoffset = LASreaderRescaledReoffset<LASreaderBIL>;

#endif
