/*
 * Writes points as a VRML 2.0 PointSet. begin() emits the file head and decides whether colours
 * are written. Each write_point() appends one coordinate line and, with colour, keeps three bytes.
 * close() ends the point list, writes the Color node from those bytes and hands over to finish().
 * The two open() forms differ only in how the file is obtained and how it is let go on failure.
 */
#include "io/laswriter_wrl.h"

#include <cstring>

#include "io/coordinate_text.h"

bool LASwriterWRL::begin(const LASheader* h, const char* parse) {
  if (h == nullptr) {
    std::fprintf(stderr, "ERROR: LASheader pointer is zero\n");
    return false;
  }
  quantizer = *h;
  const int format = h->point_data_format & 0x3F;
  // Only these point formats carry RGB; just the low 6 bits of the format byte are compared.
  const bool has_rgb = format == 2 || format == 3 || format == 5 || format == 7 || format == 8 || format == 10;
  const bool asks_rgb = parse != nullptr && std::strstr(parse, "RGB") != nullptr;
  if (asks_rgb && !has_rgb) std::fprintf(stderr, "WARNING: points do not have RGB colors\n");
  // Colour is written when the points have it and the parse string is null or holds "RGB"; format
  // 3 with parse "xyz" gives none.
  rgb = has_rgb && (parse == nullptr || asks_rgb);
  decimals[0] = decimals_of(h->x_scale_factor);
  decimals[1] = decimals_of(h->y_scale_factor);
  decimals[2] = decimals_of(h->z_scale_factor);
  colors.clear();
  p_count = 0;
  // The header line makes the file VRML 2.0; viewers refuse it without.
  std::string text = "#VRML V2.0 utf8\n\nShape {\n";
  if (!rgb) {
    // Without per-point colours, every point gets this one fixed emissive colour.
    text += "\tappearance Appearance {\n\t\tmaterial Material {\n\t\t\temissiveColor .5 .2 .7\n\t\t}\n\t}\n";
  }
  text += "\tgeometry PointSet {\n\t\tcoord Coordinate {\n\t\t\tpoint [\n";
  return put_text(text);
}

bool LASwriterWRL::open(const char* file_name, const LASheader* h, const char* parse) {
  if (!create(file_name, "w", 0)) return false;
  if (!begin(h, parse)) {
    discard();
    return false;
  }
  return true;
}

bool LASwriterWRL::open(FILE* stream, const LASheader* h, const char* parse) {
  if (!borrow(stream)) return false;
  if (!begin(h, parse)) {
    // The stream is borrowed, so it is only detached rather than discarded; write_point() and
    // close() then refuse.
    file = nullptr;
    return false;
  }
  return true;
}

bool LASwriterWRL::write_point(const LASpoint* point) {
  if (file == nullptr) return false;
  char buffer[400];
  const double xyz[3] = {quantizer.get_x(point->X), quantizer.get_y(point->Y), quantizer.get_z(point->Z)};
  line.clear();
  for (int a = 0; a < 3; a++) {
    format_coordinate(buffer, xyz[a], decimals[a]);
    line += buffer;
    line += a < 2 ? ' ' : '\n';
  }
  if (!put_text(line)) return false;
  if (rgb) {
    for (int c = 0; c < 3; c++) {
      uint16_t v = point->rgb[c];
      // A 16-bit channel is cut to its high byte and a small value is kept: 65535 gives 255 and
      // 200 stays 200, but 256 gives 1.
      if (v >= 256) v >>= 8;
      colors.push_back(static_cast<uint8_t>(v > 255 ? 255 : v));
    }
  }
  p_count++;
  return true;
}

int64_t LASwriterWRL::close(bool update_npoints) {
  (void)update_npoints;
  if (file == nullptr) return 0;
  std::string text = "\t\t\t]\n\t\t}\n";
  if (rgb) {
    text += "\t\tcolor Color {\n\t\t\tcolor [\n";
    char buffer[64];
    for (size_t i = 0; i + 2 < colors.size(); i += 3) {
      // Each byte becomes 0..1 by multiplying with about 1/255: 255 gives 1.00 and 128 gives 0.50.
      std::snprintf(buffer, sizeof(buffer), "%.2f %.2f %.2f\n", static_cast<double>(colors[i] * 0.003921569f),
                    static_cast<double>(colors[i + 1] * 0.003921569f), static_cast<double>(colors[i + 2] * 0.003921569f));
      text += buffer;
    }
    text += "\t\t\t]\n\t\t}\n";
  }
  text += "\t}\n}\n";
  if (!put_text(text)) written = 0;
  npoints = p_count;
  return finish();
}
