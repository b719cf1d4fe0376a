// Writer of points as ASCII text, one point a line, with the columns named
// by a parse string; also the PTS and PTX scanner layouts.
#ifndef TIECHECK_IO_LASWRITER_TXT_H
#define TIECHECK_IO_LASWRITER_TXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "las/laswriter.h"
#include "las/stagedfile.h"

// Letters: x y z (real coordinates with as many decimals as the scale
// factor has), X Y Z (the integers), t (GPS time, 6 decimals), i, a, r, n,
// c, u, p, d, e, g, k, h, o, l, R, G, B, w (wave packet index), W (all wave
// packet fields), M and m (the point's index from 1 and from 0), s (an
// empty field), 0-9 (extra attributes).
//
// A named file appears under its name only when close() finished it (see
// StagedFile); discard() leaves nothing behind.
class LASwriterTXT : public LASwriter {
 public:
  LASwriterTXT();
  ~LASwriterTXT() override;

  void set_pts(bool pts) { this->pts = pts; }
  void set_ptx(bool ptx) { this->ptx = ptx; }
  // R, G and B are written as value x scale with two decimals when the
  // scale is not 1.
  void set_scale_rgb(float scale) { scale_rgb = scale; }

  // Opens the named file (or standard output with the stream form). The
  // separator is named: "comma", "tab", "dot", "period", "colon",
  // "semicolon", "hyphen", "minus", "space" (null: space). The parse
  // string null (or "original" for PTS and PTX output) chooses by point
  // type or from the header's PTS/PTX record. Prints one message and fails
  // for an unknown separator or parse-string letter or a file that cannot
  // be created. The header is borrowed until close().
  [[nodiscard]] bool open(const char* file_name, const LASheader* header, const char* parse_string = nullptr,
                          const char* separator = nullptr);
  [[nodiscard]] bool open(FILE* file, const LASheader* header, const char* parse_string = nullptr,
                          const char* separator = nullptr);

  bool write_point(const LASpoint* point) override;
  bool chunk() override { return false; }
  // Text has no header to update.
  bool update_header(const LASheader*, bool = false, bool = false) override { return true; }
  // The bytes written; 0 after a failed write or when the file could not be
  // moved onto its name.
  int64_t close(bool update_npoints = true) override;
  void discard() override;

  const char* get_parse_string() const { return parse_string.c_str(); }

 private:
  bool open_stream(const LASheader* header, const char* parse, const char* separator_name);
  bool write_pts_ptx_header(const LASheader& header, std::string* parse);
  void put_coordinate(double value, int decimals);
  void put_attribute(const LASpoint& point, int index);

  FILE* file = nullptr;
  bool own_file = false;
  StagedFile staged;
  const LASheader* header = nullptr;
  std::string parse_string;
  std::string separator_name;
  char separator = ' ';
  bool pts = false;
  bool ptx = false;
  float scale_rgb = 1.0f;
  int decimals[3] = {-1, -1, -1};  // per axis; -1: shortest form of "%.15f"
  std::vector<int32_t> attribute_starts;
  std::string line;  // the line being written
};

#endif
