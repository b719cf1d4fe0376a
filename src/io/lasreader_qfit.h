// Reader of NASA ATM QFIT files (".qi").
#ifndef TIECHECK_IO_LASREADER_QFIT_H
#define TIECHECK_IO_LASREADER_QFIT_H

#include <cstdio>
#include <string>

#include "io/lasreader_built.h"

// The file begins with the record length (40, 48 or 56; byte-swapped in a
// big-endian file), record-length bytes of header, and the offset of the
// first point. Records are i32 fields in the file's byte order: relative
// time (ms), latitude, longitude (micro-degrees), elevation (mm), start
// pulse, reflected strength, scan azimuth, pitch, roll (milli-degrees),
// and more; 48-byte records carry a pulse width byte at offset 40. Points
// are geographic (x longitude in [-180, 180], y latitude) with scale
// factors 1e-6, 1e-6, 0.001; azimuth, pitch, roll (and pulse width) become
// extra attributes.
//
// open() reads every record once, so that the header holds the exact box.
class LASreaderQFIT : public LASreaderBuilt {
 public:
  static constexpr int32_t format_qfit = 4;

  LASreaderQFIT() = default;

  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_qfit; }
  bool seek(int64_t index) override;

 protected:
  bool read_point_default() override;

 private:
  // As LASreaderBIN::read_record.
  int read_record(double* xyz, bool deliver);

  bool swap = false;
  int32_t record_length = 40;
  int64_t offset = 0;
  int32_t starts[4] = {-1, -1, -1, -1};  // scan azimuth, pitch, roll, pulse width
  bool convert = false;
};

using LASreaderQFITrescale = LASreaderRescaled<LASreaderQFIT>;
using LASreaderQFITreoffset = LASreaderReoffset<LASreaderQFIT>;
using LASreaderQFITrescalereoffset = LASreaderRescaledReoffset<LASreaderQFIT>;

#endif
