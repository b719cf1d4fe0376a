// Reader of the vertices of PLY files (".ply"), ascii or binary of either
// byte order.
#ifndef TIECHECK_IO_LASREADER_PLY_H
#define TIECHECK_IO_LASREADER_PLY_H

#include <cstdio>
#include <string>
#include <vector>

#include "io/lasreader_built.h"

// The vertex properties become point fields: x, y, z (by the first letter
// of a float or double property's name), intensity, red/green/blue and
// gray (of a uchar property) for intensity; nx, ny, nz become i16
// attributes of scale 0.00005, any other property an attribute of its own
// type named after it. Properties of the other elements (after the vertex
// element) are not read. open() reads every vertex once, so that the
// header holds the exact count and box. A compressed file is read through
// its decompressor.
class LASreaderPLY : public LASreaderBuilt {
 public:
  static constexpr int32_t format_ply = 11;
  static constexpr size_t max_header_line = 511;

  LASreaderPLY() = default;

  void set_translate_intensity(float v) { translate_intensity = v; }
  void set_scale_intensity(float v) { scale_intensity = v; }
  void set_quiet(bool on) { quiet = on; }

  [[nodiscard]] bool open(const char* file_name) override;
  int32_t get_format() const override { return format_ply; }

 protected:
  bool read_point_default() override;
  bool rewind() override;

 private:
  enum class Role { x, y, z, intensity, red, green, blue, attribute, skip };
  struct Property {
    char type;  // 'c' i8, 'C' u8, 's' i16, 'S' u16, 'i' i32, 'I' u32, 'f' f32, 'd' f64
    Role role;
    int32_t attribute;  // index for Role::attribute
    double scale;       // of the attribute's stored integer (1 for others)
  };

  // Opens the file and reads its header; with describe the properties are
  // compiled and the header's attributes added (first open only).
  bool open_stream(bool describe);
  bool parse_property(const char* type, const char* name);
  // The next value of a property; false at the end of the data.
  bool read_value(char type, double* value);
  // Reads the next vertex into the point fields and xyz; false at the end.
  bool read_vertex(double* xyz, bool deliver);
  void store_attribute(int32_t index, double value);

  bool ascii = false;
  bool big_endian = false;
  bool quiet = true;
  int64_t vertex_count = 0;
  std::vector<Property> properties;
  bool have_rgb = false;
  float translate_intensity = 0.0f;
  float scale_intensity = 1.0f;
  bool warned_intensity = false;
  bool warned_attribute = false;
  int64_t taken = 0;  // vertices read, also those that did not fit
};

using LASreaderPLYrescale = LASreaderRescaled<LASreaderPLY>;
using LASreaderPLYreoffset = LASreaderReoffset<LASreaderPLY>;
using LASreaderPLYrescalereoffset = LASreaderRescaledReoffset<LASreaderPLY>;

#endif
