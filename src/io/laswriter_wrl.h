// Writer of points as a VRML 2.0 PointSet.
#ifndef TIECHECK_IO_LASWRITER_WRL_H
#define TIECHECK_IO_LASWRITER_WRL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/laswriter_staged.h"

// One "x y z" line per point with as many decimals as the scale factors
// have; colours (when the points have RGB and the parse string is null or
// holds "RGB") follow in a Color node at the end, so they are kept in
// memory, 3 bytes per point.
class LASwriterWRL : public LASwriterStaged {
 public:
  LASwriterWRL() = default;

  [[nodiscard]] bool open(const char* file_name, const LASheader* header, const char* parse_string = nullptr);
  [[nodiscard]] bool open(FILE* file, const LASheader* header, const char* parse_string = nullptr);

  bool write_point(const LASpoint* point) override;
  int64_t close(bool update_npoints = true) override;

 private:
  bool begin(const LASheader* header, const char* parse_string);
  bool put_text(const std::string& text) { return put(text.data(), text.size()); }

  bool rgb = false;
  int decimals[3] = {-1, -1, -1};
  std::vector<uint8_t> colors;
  std::string line;
};

#endif
