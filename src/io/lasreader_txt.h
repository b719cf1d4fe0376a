// Reader of points from ASCII text, one point a line, with the columns named
// by a parse string; also the PTS and PTX scanner layouts.
#ifndef TIECHECK_IO_LASREADER_TXT_H
#define TIECHECK_IO_LASREADER_TXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/lasreader.h"

// Parse-string letters (one field each; tab, space, comma and semicolon
// separate fields, and whatever follows a number up to the next separator
// is ignored):
//   x y z   coordinates           t   GPS time
//   i       intensity             a   scan angle
//   r n     return number, number of returns
//   c u p   classification, user data, point source ID
//   d e     scan direction, edge of flight line
//   h k g o withheld, keypoint, synthetic, overlap flags
//   l       scanner channel       E   Terrasolid echo code
//   R G B I red, green, blue, near infrared
//   H       RGB as six hexadecimal digits   J  intensity as a hexadecimal number
//   s       a field that is skipped
//   0-9     extra attribute 0 to 9, (n) extra attribute n
//
// A line that lacks a field or holds no number where one is needed is
// skipped with "WARNING: cannot parse '%s' with '%s'. skipping ...\n"; so
// is a line with a coordinate, GPS time, intensity, scan angle or attribute
// that is not a finite number, and a line whose coordinates do not fit into
// 32-bit integers of the header's quantization (a wrapped coordinate would
// put the point elsewhere). Values out of range of their field are stored
// as documented beside the code with a warning each.
//
// Lines may be of any length up to max_line_bytes (longer ones are skipped
// with a warning); carriage returns before the line feed are dropped.
class LASreaderTXT : public LASreader {
 public:
  static constexpr int32_t format_txt = 6;
  static constexpr size_t max_line_bytes = size_t{1} << 24;
  static constexpr int32_t max_attributes = 32;
  static constexpr int build_number = 221128;

  LASreaderTXT();
  ~LASreaderTXT() override;

  // Settings, given before open.
  void set_pts(bool pts);
  void set_ptx(bool ptx);
  void set_ptx_transform(bool ptx_transform);
  void set_translate_intensity(float translate) { translate_intensity = translate; }
  void set_scale_intensity(float scale) { scale_intensity = scale; }
  void set_translate_scan_angle(float translate) { translate_scan_angle = translate; }
  void set_scale_scan_angle(float scale) { scale_scan_angle = scale; }
  // Requested scale factors (a 0 keeps the chosen one) and offsets; null
  // for none.
  void set_scale_factor(const double* scale_factor);
  void set_offset(const double* offset);
  // An extra attribute described for the digits of the parse string. False
  // (with "ERROR: ...") beyond max_attributes or for an unknown data type.
  bool add_attribute(int32_t data_type, const char* name, const char* description, double scale = 1.0,
                     double offset = 0.0, double pre_scale = 1.0, double pre_offset = 0.0, double no_data = 2e307);

  // Opens a named file (compressed ones through open_compressed). Point
  // type 0 chooses from the parse string; 1, 2, 3, 6, 7, 8 may be forced.
  // Null parse string: "xyz". Prints one message and fails when the file
  // cannot be opened, the parse string or point type is refused, a PTS or
  // PTX header block is missing, or no line parses.
  [[nodiscard]] bool open(const char* file_name, uint8_t point_type = 0, const char* parse_string = nullptr,
                          uint32_t skip_lines = 0, bool populate_header = false);
  // A compressed file whose decompressor fails (a damaged archive) ends
  // early with "ERROR: decompressing '%s' failed after %I64d points\n" and
  // becomes an incomplete input (get_incomplete_inputs()).
  // The same on a stream the reader takes over (standard input when the
  // name is null; a stream of the caller is closed by close() too).
  [[nodiscard]] bool open(FILE* file, const char* file_name = nullptr, uint8_t point_type = 0,
                          const char* parse_string = nullptr, uint32_t skip_lines = 0, bool populate_header = false);

  int32_t get_format() const override { return format_txt; }
  bool seek(int64_t index) override;
  ByteStreamIn* get_stream() const override { return nullptr; }
  void close(bool close_stream = true) override;

  // With "-iptx_transform": the twelve numbers of the PTX transformation in
  // the order of the transform-matrix operation (T00, T10, T20, T01, T11,
  // T21, T02, T12, T22, T30, T31, T32; Tij is column j of row i).
  bool has_ptx_transform() const { return have_ptx_transform; }
  const double* get_ptx_transform() const { return ptx_transform; }
  bool is_populated() const { return populated; }
  const char* get_parse_string() const { return parse_string.c_str(); }

 protected:
  bool read_point_default() override;

 private:
  // One compiled letter of the parse string.
  struct Field {
    char letter;
    int32_t attribute;  // for digits and (n)
  };
  struct Attribute {
    int32_t data_type;
    std::string name;
    std::string description;
    double scale, offset, pre_scale, pre_offset, no_data;
  };

  bool open_stream(FILE* file, bool piped, const char* file_name, uint8_t point_type, const char* parse,
                   uint32_t skip, bool populate);
  bool compile_parse_string(const char* parse);
  bool choose_point_type(uint8_t requested, const char* parse);
  bool populate_pass(const char* file_name, uint32_t skip);
  bool read_pts_count(int64_t* count);
  bool read_ptx_header(bool keep);
  void set_version_by_count(uint64_t count);
  void set_quantizer(double min_x, double max_x, double min_y, double max_y, double min_z, double max_z);
  void snap_box();
  // Reads lines until one parses into the point and the pending
  // coordinates; false at the end of the data.
  bool parse_next_line(bool quiet);
  bool parse_line(char* line, char* end, bool quiet);
  // The fields of the line at the start of the read buffer, for a parse
  // string of plain letters (see plain_fields), when every one is a plain
  // number that needs no warning: where they end. Null for any other line.
  const char* parse_plain_line(const char* line);
  bool store_attribute(int32_t index, double value, bool quiet);
  void drop_lines(uint32_t count);
  bool rewind_stream();
  // False when a decompressor of the file did not end well.
  bool close_file();
  // The next line without its line end (zero-terminated in place); null at
  // the end of the data.
  char* next_line(char** end);
  bool fill_buffer();
  void count_and_widen();
  void add_pts_ptx_records();
  void update_attribute_range(bool first);

  // Settings.
  bool pts = false;
  bool ptx = false;
  bool ptx_keep_transform = false;
  float translate_intensity = 0.0f;
  float scale_intensity = 1.0f;
  float translate_scan_angle = 0.0f;
  float scale_scan_angle = 1.0f;
  bool have_scale_factor = false;
  double requested_scale[3] = {0.0, 0.0, 0.0};
  bool have_offset = false;
  double requested_offset[3] = {0.0, 0.0, 0.0};
  std::vector<Attribute> attributes;

  // The stream and its line buffer.
  FILE* file = nullptr;
  bool piped = false;
  std::string file_name;
  std::vector<char> buffer;
  size_t begin = 0;  // first byte not yet taken
  size_t end = 0;    // end of the bytes read
  bool at_eof = false;
  int64_t line_number = 0;

  std::string parse_string;
  std::vector<Field> fields;
  // The fields once more for parse_plain_line(), when the parse string has
  // only the letters it takes (x y z t i c s); empty otherwise.
  std::vector<uint8_t> plain_fields;
  uint32_t skip_lines = 0;
  bool populated = false;
  bool pending = false;  // the line parsed last is still to be delivered
  bool point14 = false;  // point types 6 and up
  bool have_header_count = false;  // a PTS or PTX block gave a count
  bool have_ptx_transform = false;
  double ptx_transform[12] = {};
  // PTX header block.
  int32_t ptx_cols = 0;
  int32_t ptx_rows = 0;
  double ptx_scan_pos[3] = {};
  double ptx_rotation[9] = {};
  double ptx_matrix[16] = {};
  int64_t pts_count = 0;

  // The coordinates of the line parsed last, and its attribute values
  // (before they are stored in the extra bytes).
  double coordinates[3] = {0.0, 0.0, 0.0};
  std::vector<double> attribute_values;
  std::vector<double> attribute_min;
  std::vector<double> attribute_max;
  uint64_t returns[16] = {};
};

// The reader with requested scale factors and/or offsets in the header,
// whatever it would choose.
class LASreaderTXTrescale : public LASreaderTXT {
 public:
  LASreaderTXTrescale(double x_scale_factor, double y_scale_factor, double z_scale_factor);
};

class LASreaderTXTreoffset : public LASreaderTXT {
 public:
  LASreaderTXTreoffset(double x_offset, double y_offset, double z_offset);
};

class LASreaderTXTrescalereoffset : public LASreaderTXT {
 public:
  LASreaderTXTrescalereoffset(double x_scale_factor, double y_scale_factor, double z_scale_factor, double x_offset,
                              double y_offset, double z_offset);
};

#endif
