/*
 * Writes points as text lines, one field per parse-string letter or digit, into a staged named
 * file or a caller's stream, optionally as PTS or PTX with their leading lines. open() checks the
 * separator, then open_stream() copies the quantizer, writes the PTS/PTX lines, fills in a default
 * parse string from the point format and rejects unknown symbols before any point is written.
 * write_point builds each line in the member line buffer and writes it with one fwrite. close()
 * reports the stream position as the byte count and commits a named file.
 */
#include "io/laswriter_txt.h"

#include <charconv>
#include <cinttypes>
#include <cstring>

#include "io/coordinate_text.h"

namespace {

// Printed to stderr after an unknown parse-string symbol; digits, which name extra-bytes
// attributes, are checked separately.
const char* const writer_help[] = {
    "       'x' : the x coordinate\n",
    "       'y' : the y coordinate\n",
    "       'z' : the z coordinate\n",
    "       't' : the gps time\n",
    "       'R' : the red channel of the RGB field\n",
    "       'G' : the green channel of the RGB field\n",
    "       'B' : the blue channel of the RGB field\n",
    "       's' : a string or a number that we don't care about\n",
    "       'i' : the intensity\n",
    "       'a' : the scan angle\n",
    "       'n' : the number of returns of that given pulse\n",
    "       'r' : the number of the return\n",
    "       'c' : the classification\n",
    "       'u' : the user data\n",
    "       'p' : the point source ID\n",
    "       'e' : the edge of flight line flag\n",
    "       'd' : the direction of scan flag\n",
    "       'h' : the withheld flag\n",
    "       'k' : the keypoint flag\n",
    "       'g' : the synthetic flag\n",
    "       'o' : the overlap flag\n",
    "       'l' : the scanner channel\n",
    "       'M' : the index of the point\n",
    "       'w' : the wavepacket descriptor index\n",
    "       'W' : all wavepacket attributes\n",
    "       'X' : the unscaled and unoffset integer x coordinate\n",
    "       'Y' : the unscaled and unoffset integer y coordinate\n",
    "       'Z' : the unscaled and unoffset integer z coordinate\n",
};

// The '\0' test is needed because strchr also finds the terminator, which would make a null
// character pass.
bool is_writer_letter(char c) { return c != '\0' && std::strchr("xyzXYZtiarncupdegkholRGBwWMms", c) != nullptr; }

struct Separator {
  const char* name;
  char c;
};
// Names must match exactly; "dot" and "period" both give '.', "hyphen" and "minus" both give '-'.
const Separator separators[] = {{"comma", ','},     {"tab", '\t'},       {"dot", '.'},     {"period", '.'},
                                {"colon", ':'},     {"semicolon", ';'},  {"hyphen", '-'},  {"minus", '-'},
                                {"space", ' '}};


// 24 bytes hold any int64 in decimal with its sign, so to_chars cannot run out of room.
void append_int(std::string& out, int64_t v) {
  char buffer[24];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), v);
  out.append(buffer, r.ptr);
}

// The shortest text that reads back as the same double.
void append_shortest(std::string& out, double v) {
  // to_chars with no format gives the shortest round-trip form, so 0.1 is written as "0.1".
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), v);
  out.append(buffer, r.ptr);
}

}  // namespace

LASwriterTXT::LASwriterTXT() = default;

// An open writer destroyed without close() removes its staged named file.
LASwriterTXT::~LASwriterTXT() {
  if (file != nullptr) discard();
}

bool LASwriterTXT::open(const char* file_name, const LASheader* h, const char* parse, const char* separator_text) {
  if (file_name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  // Checked before the file is created, so that a refused open leaves no
  // file behind.
  if (separator_text != nullptr) {
    bool known = false;
    for (const Separator& s : separators) known = known || std::strcmp(s.name, separator_text) == 0;
    if (!known) {
      std::fprintf(stderr, "ERROR: unknown seperator '%s'\n", separator_text);
      return false;
    }
  }
  file = staged.open(file_name, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", file_name);
    return false;
  }
  own_file = true;
  // When the header or parse string is refused, the staged file is removed again.
  if (!open_stream(h, parse, separator_text)) {
    discard();
    return false;
  }
  return true;
}

bool LASwriterTXT::open(FILE* f, const LASheader* h, const char* parse, const char* separator_text) {
  if (f == nullptr) {
    std::fprintf(stderr, "ERROR: file pointer is zero\n");
    return false;
  }
  file = f;
  own_file = false;
  if (!open_stream(h, parse, separator_text)) {
    // The stream stays the caller's; only the writer's hold on it is dropped.
    file = nullptr;
    return false;
  }
  return true;
}

bool LASwriterTXT::write_pts_ptx_header(const LASheader& h, std::string* parse) {
  // An empty or "original" parse string takes the one stored in the header's record, when there is
  // one.
  const bool want_original = parse->empty() || *parse == "original";
  bool wrote = false;
  if (ptx) {
    const LASvlr* vlr = h.get_vlr("Quillbox", 2001);
    // The PTX record is read only at exactly 272 bytes: string at offset 16, int64 column and row
    // counts at 32 and 40, and 28 doubles from 48, since 48 + 28 × 8 = 272.
    if (vlr != nullptr && vlr->record_length_after_header == 272) {
      if (want_original) *parse = reinterpret_cast<const char*>(vlr->data + 16);
      int64_t cols = 0;
      int64_t rows = 0;
      double values[28];
      std::memcpy(&cols, vlr->data + 32, 8);
      std::memcpy(&rows, vlr->data + 40, 8);
      std::memcpy(values, vlr->data + 48, sizeof(values));
      std::fprintf(file, "%u     \n", static_cast<unsigned>(cols));
      std::fprintf(file, "%u     \n", static_cast<unsigned>(rows));
      // The first 12 doubles are printed as four lines of three, the remaining 16 as four lines of
      // four.
      for (int row = 0; row < 4; row++) {
        std::fprintf(file, "%g %g %g\n", values[3 * row], values[3 * row + 1], values[3 * row + 2]);
      }
      for (int row = 0; row < 4; row++) {
        const double* m = values + 12 + 4 * row;
        std::fprintf(file, "%g %g %g %g\n", m[0], m[1], m[2], m[3]);
      }
      wrote = true;
    } else {
      if (vlr != nullptr) {
        std::fprintf(stderr, "WARNING: found VLR for PTX with wrong payload size of %d.\n",
                     vlr->record_length_after_header);
      } else {
        std::fprintf(stderr, "WARNING: found no VLR with PTX info.\n");
      }
      std::fprintf(stderr, "         outputting PTS instead ...\n");
    }
  } else {
    const LASvlr* vlr = h.get_vlr("Quillbox", 2000);
    // True when the 2000 record is missing, so the 2001 record is the one read below.
    const bool is_ptx_record = vlr == nullptr;
    if (vlr == nullptr) vlr = h.get_vlr("Quillbox", 2001);
    if (vlr == nullptr) {
      std::fprintf(stderr, "WARNING: found no VLR with PTS or PTX info.\n");
    } else if (want_original) {
      // A record shorter than 32 bytes cannot hold the 16-byte string at offset 16.
      if (vlr->record_length_after_header >= 32) {
        // The stored string ends within its 16 bytes.
        const char* stored = reinterpret_cast<const char*>(vlr->data + 16);
        *parse = std::string(stored, strnlen(stored, 16));
      } else {
        std::fprintf(stderr, "WARNING: found VLR for %s with wrong payload size of %d.\n",
                     is_ptx_record ? "PTX" : "PTS", vlr->record_length_after_header);
      }
    }
  }
  // PTS output and a failed PTX record both begin with the point count; a LAS 1.4 header gives the
  // 64-bit extended count.
  if (!wrote) {
    if (h.version_minor >= 4) {
      std::fprintf(file, "%" PRId64 "       \n", static_cast<int64_t>(h.get_extended_number_of_point_records()));
    } else {
      std::fprintf(file, "%u       \n", h.number_of_point_records);
    }
  }
  // Names PTX only when the PTX lines were actually written; the checks below only warn and never
  // refuse.
  const char* kind = ptx && wrote ? "PTX" : "PTS";
  if (*parse != "xyz" && *parse != "xyzi" && *parse != "xyziRGB" && *parse != "xyzRGB") {
    std::fprintf(stderr, "WARNING: the parse string for %s should be 'xyz', 'xyzi', 'xyziRGB', or 'xyzRGB'\n", kind);
  }
  if (separator != ' ') {
    std::fprintf(stderr, "WARNING: the separator for %s should be 'space' not '%s'\n", kind, separator_name.c_str());
  }
  return true;
}

// The separator is checked again because the stream overload comes here without open()'s check; an
// unknown name fails before anything is written.
bool LASwriterTXT::open_stream(const LASheader* h, const char* parse, const char* separator_text) {
  header = h;
  separator = ' ';
  separator_name = "space";
  if (separator_text != nullptr) {
    bool known = false;
    for (const Separator& s : separators) {
      if (std::strcmp(s.name, separator_text) == 0) {
        separator = s.c;
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "ERROR: unknown seperator '%s'\n", separator_text);
      return false;
    }
    separator_name = separator_text;
  }
  // Only scale and offset are copied; write_point computes x, y and z from the point's integers
  // with them.
  quantizer.x_scale_factor = h->x_scale_factor;
  quantizer.y_scale_factor = h->y_scale_factor;
  quantizer.z_scale_factor = h->z_scale_factor;
  quantizer.x_offset = h->x_offset;
  quantizer.y_offset = h->y_offset;
  quantizer.z_offset = h->z_offset;
  npoints = static_cast<int64_t>(h->get_number_of_point_records());
  p_count = 0;
  parse_string = parse != nullptr ? parse : "";
  // Runs before the default below, since it may replace parse_string with the stored one.
  if (pts || ptx) {
    if (!write_pts_ptx_header(*h, &parse_string)) return false;
  }
  if (parse_string.empty() || parse_string == "original") {
    // The mask clears bits 6 and 7: a format of 0x83 is treated as 3 and gets "xyztRGB".
    switch (h->point_data_format & 0x3F) {
      case 1:
      case 4:
        parse_string = "xyzt";
        break;
      case 2:
        parse_string = "xyzRGB";
        break;
      case 3:
      case 5:
        parse_string = "xyztRGB";
        break;
      default:
        parse_string = "xyz";
    }
  }
  // Digits name attributes 0 to 9; one at or above number_attributes is refused, so later indexing
  // of attribute_starts stays in range.
  for (char c : parse_string) {
    if (c >= '0' && c <= '9') {
      if (c - '0' >= h->number_attributes) {
        std::fprintf(stderr, "ERROR: extra bytes attribute '%d' does not exist.\n", c - '0');
        return false;
      }
    } else if (!is_writer_letter(c)) {
      std::fprintf(stderr, "ERROR: unknown symbol '%c' in parse string. valid are\n", c);
      for (const char* help : writer_help) std::fputs(help, stderr);
      return false;
    }
  }
  attribute_starts.assign(h->attribute_starts, h->attribute_starts + h->number_attributes);
  decimals[0] = decimals_of(h->x_scale_factor);
  decimals[1] = decimals_of(h->y_scale_factor);
  decimals[2] = decimals_of(h->z_scale_factor);
  return true;
}

void LASwriterTXT::put_coordinate(double value, int places) {
  char buffer[400];
  format_coordinate(buffer, value, places);
  line += buffer;
}

void LASwriterTXT::put_attribute(const LASpoint& point, int index) {
  const LASattribute& a = header->attributes[index];
  // An attribute reaching past the point's extra bytes writes nothing, leaving an empty field
  // between separators.
  if (point.extra_bytes == nullptr || attribute_starts[index] + a.get_size() > point.extra_bytes_number) return;
  const uint8_t* bytes = point.extra_bytes + attribute_starts[index];
  const int type = a.data_type;
  // Types outside 1 to 10 warn for every point and leave the field empty.
  if (type < 1 || type > 10) {
    std::fprintf(stderr, "WARNING: attribute %d not (yet) implemented.\n", index);
    return;
  }
  // Scaled, offset or floating-point values (types 9 and 10) are printed as doubles; plain integer
  // types are printed exactly as stored.
  if (a.has_scale() || a.has_offset() || type >= 9) {
    // The value with scale and offset applied; the shortest text that
    // reads back as the same double, so that no digit is lost.
    append_shortest(line, a.get_float(bytes));
    return;
  }
  int64_t v = 0;
  switch (type) {
    case 1: v = bytes[0]; break;
    case 2: v = static_cast<int8_t>(bytes[0]); break;
    case 3: { uint16_t u; std::memcpy(&u, bytes, 2); v = u; break; }
    case 4: { int16_t s; std::memcpy(&s, bytes, 2); v = s; break; }
    case 5: { uint32_t u; std::memcpy(&u, bytes, 4); v = u; break; }
    case 6: { int32_t s; std::memcpy(&s, bytes, 4); v = s; break; }
    // A uint64 can exceed int64, so it is printed directly instead of through v.
    case 7: {
      uint64_t u;
      std::memcpy(&u, bytes, 8);
      char buffer[24];
      const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), u);
      line.append(buffer, r.ptr);
      return;
    }
    default: std::memcpy(&v, bytes, 8); break;
  }
  append_int(line, v);
}

bool LASwriterTXT::write_point(const LASpoint* point) {
  if (file == nullptr || point == nullptr) return false;
  const LASpoint& p = *point;
  // Counted first, so 'M' prints 1 for the first point and 'm' prints 0.
  p_count++;
  line.clear();
  char buffer[128];
  bool first = true;
  for (char c : parse_string) {
    // Separators go only between fields; 's' still gives an empty field with its separator.
    if (!first) line += separator;
    first = false;
    switch (c) {
      case 'x': put_coordinate(quantizer.get_x(p.X), decimals[0]); break;
      case 'y': put_coordinate(quantizer.get_y(p.Y), decimals[1]); break;
      case 'z': put_coordinate(quantizer.get_z(p.Z), decimals[2]); break;
      case 'X': append_int(line, p.X); break;
      case 'Y': append_int(line, p.Y); break;
      case 'Z': append_int(line, p.Z); break;
      case 't':
        std::snprintf(buffer, sizeof(buffer), "%.6f", p.gps_time);
        line += buffer;
        break;
      case 'i':
        // PTS intensity is shifted down by 2048: 2048 becomes 0 and 0 becomes -2048.
        if (pts) {
          append_int(line, static_cast<int64_t>(p.intensity) - 2048);
        } else if (ptx) {
          std::snprintf(buffer, sizeof(buffer), "%.3f", p.intensity * 0.00024420026);
          trim_zeros(buffer);
          line += buffer;
        } else {
          append_int(line, p.intensity);
        }
        break;
      case 'a': append_int(line, p.scan_angle_rank); break;
      case 'r': append_int(line, p.return_number); break;
      case 'n': append_int(line, p.number_of_returns); break;
      case 'c':
        // A LAS 1.4 class above 31 has no legacy value.
        append_int(line, p.extended_point_type != 0 ? p.extended_classification : p.classification);
        break;
      case 'u': append_int(line, p.user_data); break;
      case 'p': append_int(line, p.point_source_ID); break;
      case 'd': append_int(line, p.scan_direction_flag); break;
      case 'e': append_int(line, p.edge_of_flight_line); break;
      case 'g': append_int(line, p.synthetic_flag); break;
      case 'k': append_int(line, p.keypoint_flag); break;
      case 'h': append_int(line, p.withheld_flag); break;
      case 'o': append_int(line, p.get_extended_overlap_flag() ? 1 : 0); break;
      case 'l': append_int(line, p.extended_scanner_channel); break;
      case 'R':
      case 'G':
      case 'B': {
        const int channel = c == 'R' ? 0 : c == 'G' ? 1 : 2;
        // A scale other than 1 prints two decimals: 65280 with a scale of 1/256 gives "255.00".
        if (scale_rgb != 1.0f) {
          std::snprintf(buffer, sizeof(buffer), "%.2f", p.rgb[channel] * scale_rgb);
          line += buffer;
        } else {
          append_int(line, p.rgb[channel]);
        }
        break;
      }
      case 'w': append_int(line, p.wavepacket.index); break;
      case 'W': {
        const LASwavepacket w = p.wavepacket;
        // One field group with the separator between index, offset, size, location, x_t, y_t and
        // z_t.
        std::snprintf(buffer, sizeof(buffer), "%d%c%" PRIu64 "%c%u%c%g%c%.15g%c%.15g%c%.15g", w.index, separator,
                      static_cast<uint64_t>(w.offset), separator, static_cast<unsigned>(w.size), separator,
                      static_cast<double>(w.location), separator, static_cast<double>(w.x_t), separator,
                      static_cast<double>(w.y_t), separator, static_cast<double>(w.z_t));
        line += buffer;
        break;
      }
      case 'M': append_int(line, p_count); break;
      case 'm': append_int(line, p_count - 1); break;
      case 's': break;
      default:
        if (c >= '0' && c <= '9') put_attribute(p, c - '0');
        break;
    }
  }
  line += '\n';
  // A short write fails this point, though p_count has already counted it.
  return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

int64_t LASwriterTXT::close(bool update_npoints) {
  (void)update_npoints;
  if (file == nullptr) return 0;
  // The byte count is the stream's position, so for a caller's stream it includes anything written
  // before open.
  const long position = std::ftell(file);
  int64_t bytes = position < 0 ? 0 : position;
  if (own_file) {
    if (!staged.close() || !staged.commit()) bytes = 0;
  } else if (std::fflush(file) != 0 || std::ferror(file)) {
    bytes = 0;
  }
  file = nullptr;
  parse_string.clear();
  // npoints becomes the number of write_point calls that reached the count, including any whose
  // line failed to write.
  npoints = p_count;
  p_count = 0;
  return bytes;
}

void LASwriterTXT::discard() {
  if (file == nullptr) return;
  if (own_file) staged.discard();
  file = nullptr;
}
