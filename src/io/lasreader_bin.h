// Reader of TerraScan BIN point files (".bin").
#ifndef TIECHECK_IO_LASREADER_BIN_H
#define TIECHECK_IO_LASREADER_BIN_H

#include <cstdio>
#include <string>

#include "io/lasreader_built.h"

// The 56-byte little-endian header: size (56), version, recog_val
// (970401), "CXYZ", number of points, units, origin x, y, z (f64), time
// flag, colour flag. Version 20020715 has 20-byte records (X, Y, Z i32,
// code, echo, flag, mark u8, line, intensity u16), other versions 16-byte
// records (code u8, line u8, echo and 14-bit intensity u16, X, Y, Z i32);
// each may be followed by a u32 time stamp (units of 0.0002 s) and a
// 4-byte colour. Real coordinates are X / units - origin x / units.
//
// open() reads every record once, so that the header holds the exact box
// and return counts; a header that announces more points than the file
// holds is trusted only as far as the file goes (with a warning).
class LASreaderBIN : public LASreaderBuilt {
 public:
  static constexpr int32_t format_bin = 3;
  static constexpr size_t header_bytes = 56;

  LASreaderBIN() = default;

  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_bin; }
  bool seek(int64_t index) override;

 protected:
  bool read_point_default() override;

 private:
  // Reads the next record; its real coordinates into xyz and, with
  // deliver, its fields into the point. 1 when read, 0 when the file
  // ended, -1 when its coordinates do not fit the requested quantization.
  int read_record(double* xyz, bool deliver);

  int32_t version = 0;
  bool time = false;
  bool color = false;
  size_t record_bytes = 16;  // with time stamp and colour
  LASquantizer file_quantizer;
  bool convert = false;  // into requested scale factors / offsets
};

using LASreaderBINrescale = LASreaderRescaled<LASreaderBIN>;
using LASreaderBINreoffset = LASreaderReoffset<LASreaderBIN>;
using LASreaderBINrescalereoffset = LASreaderRescaledReoffset<LASreaderBIN>;

#endif
