// The base of the readers whose LAS header is built from another format
// (rasters, TerraScan BIN, shapefiles, QFIT, PLY): requested scale factors
// and offsets, the choice of a quantization from the data's box, the
// identity fields of a built header, and the count of coordinates that do
// not fit into 32-bit integers.
#ifndef TIECHECK_IO_LASREADER_BUILT_H
#define TIECHECK_IO_LASREADER_BUILT_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/lasreader.h"

class LASreaderBuilt : public LASreader {
 public:
  static constexpr int build_number = 221128;

  ~LASreaderBuilt() override { close_file(); }

  // Requested scale factors (a 0 keeps the chosen one) and offsets; null for
  // none. Given before open. A reader whose file stores integers of its own
  // quantization (BIN, QFIT) converts them into the requested one.
  void set_scale_factor(const double* scale_factor);
  void set_offset(const double* offset);

  // Opens a named file; prints one message and fails when it cannot.
  [[nodiscard]] virtual bool open(const char* file_name) = 0;

  ByteStreamIn* get_stream() const override { return nullptr; }
  bool seek(int64_t index) override;
  // Reports the overflow counts once and closes the file.
  void close(bool close_stream = true) override;

  // Coordinates skipped because they did not fit into 32 bits, per axis.
  int64_t get_overflows(int axis) const { return overflows[axis]; }

 protected:
  // Cleans header and counts; sets identity fields for `software` ("BIN"
  // gives "via LASreaderBIN (221128)") and the creation date of the file.
  void begin_header(const char* software, const char* file_name);
  // Scale factors and offsets from the header's box as the text reader
  // chooses them (or the requested ones), then the box quantized with them;
  // a bound whose sign would flip is kept with a warning.
  void choose_quantization();
  // Quantizes a real point into `point`; false (counting the axes that
  // overflow) when a coordinate does not fit into 32 bits.
  bool quantize(double x, double y, double z);
  // Widens the header box by a real point; the first call sets it.
  void widen_box(double x, double y, double z, bool first);
  // Opens a named binary file with a 524288-byte buffer; null after
  // "ERROR: file name pointer is zero\n" or "ERROR: cannot open file
  // '%s'\n".
  static FILE* open_binary_file(const char* file_name);
  // Closes any file, opens the named binary file and begins the header for
  // `software`; false after open_binary_file's message.
  [[nodiscard]] bool begin_binary_file(const char* software, const char* file_name);
  // Stores the number of points (LAS 1.4 counts beyond 32 bits), all of
  // them first returns.
  void set_point_count(uint64_t count);
  // Adds the "Raster QPK" record that keeps the grid geometry.
  [[nodiscard]] bool add_raster_vlr(uint32_t ncols, uint32_t nrows, double stepx, double stepy, double llx,
                                    double lly);
  // Replaces the header's scale factors and offsets (those of the file)
  // by the requested ones; true when they differ, so that the file's
  // integers must be converted.
  bool apply_requested_quantization();
  // Closes the file (a decompressor's pipe waits for its process).
  void close_file();
  // For the default seek: rewinds to the first point.
  virtual bool rewind() { return false; }

  FILE* file = nullptr;
  bool piped = false;  // opened through a decompressor
  std::string file_name;
  bool have_scale_factor = false;
  double requested_scale[3] = {0.0, 0.0, 0.0};
  bool have_offset = false;
  double requested_offset[3] = {0.0, 0.0, 0.0};
  int64_t overflows[3] = {0, 0, 0};
  bool overflows_reported = true;
};

// The size of an open regular file, -1 when it is not one (a pipe).
int64_t built_file_size(FILE* file);

// A little-endian field of a record in memory; moves p past it.
template <class T>
T take_field(const uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  p += sizeof(T);
  return v;
}

// Whether a header key equals `lower` in any mix of case.
bool key_is(const char* key, const char* lower);

// The rescale, reoffset and rescale-reoffset variants of every built reader
// (LASreaderASCrescale is LASreaderRescaled<LASreaderASC>, and so on).
template <class Reader>
class LASreaderRescaled : public Reader {
 public:
  LASreaderRescaled(double x_scale_factor, double y_scale_factor, double z_scale_factor) {
    const double scale[3] = {x_scale_factor, y_scale_factor, z_scale_factor};
    this->set_scale_factor(scale);
  }
};

template <class Reader>
class LASreaderReoffset : public Reader {
 public:
  LASreaderReoffset(double x_offset, double y_offset, double z_offset) {
    const double offset[3] = {x_offset, y_offset, z_offset};
    this->set_offset(offset);
  }
};

template <class Reader>
class LASreaderRescaledReoffset : public Reader {
 public:
  LASreaderRescaledReoffset(double x_scale_factor, double y_scale_factor, double z_scale_factor, double x_offset,
                            double y_offset, double z_offset) {
    const double scale[3] = {x_scale_factor, y_scale_factor, z_scale_factor};
    const double offset[3] = {x_offset, y_offset, z_offset};
    this->set_scale_factor(scale);
    this->set_offset(offset);
  }
};

#endif
