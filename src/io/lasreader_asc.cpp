/*
 * Reads an ASC grid text file. Header lines of a key and a value give the grid size, the
 * lower-left position and the cell size, and whitespace-separated values follow. open reads the
 * header and sets the box from cell centres. rewind_data reopens the file and rereads the header,
 * next_value parses one value at a time, and cell_xy maps a value's order number to its cell
 * centre.
 */
#include "io/lasreader_asc.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "io/open_compressed.h"

namespace {

constexpr size_t header_line_bytes = 1024;
constexpr size_t value_bytes = 64;

}  // namespace

bool LASreaderASC::read_header() {
  bool have_ncols = false;
  bool have_nrows = false;
  bool have_xcorner = false;
  bool have_ycorner = false;
  bool have_xcenter = false;
  bool have_ycenter = false;
  cellsize = 0.0;
  nodata = -9999.0f;
  double xcorner = 0.0;
  double ycorner = 0.0;
  char line[header_line_bytes];
  // Whitespace before each line is skipped. A line starting with a letter is a key. Once every
  // needed key is present, the first character that is not a letter is pushed back as the start of
  // the values.
  while (true) {
    int c;
    do {
      c = std::getc(file);
    } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (c == EOF) return false;
    const bool complete = have_ncols && have_nrows && (have_xcorner || have_xcenter) &&
                          (have_ycorner || have_ycenter) && cellsize > 0.0;
    if (!std::isalpha(c)) {
      if (complete) {
        std::ungetc(c, file);
        break;
      }
      // A value before the header is complete: not data.
      while (c != '\n' && c != EOF) c = std::getc(file);
      continue;
    }
    size_t n = 0;
    while (c != '\n' && c != EOF) {
      // Overlong lines are cut short, not rejected. With comma_not_point set, commas become points
      // so that decimal commas parse.
      if (n + 1 < sizeof(line)) line[n++] = static_cast<char>(comma_not_point && c == ',' ? '.' : c);
      c = std::getc(file);
    }
    line[n] = '\0';
    char key[64];
    char rest[header_line_bytes];
    // Lines without both a key and a value, or whose value is not a number, are skipped.
    if (std::sscanf(line, "%63s %1023s", key, rest) != 2) continue;
    char* end = nullptr;
    const double v = std::strtod(rest, &end);
    if (end == rest) continue;
    if (key_is(key, "ncols")) {
      const long cols = std::strtol(rest, nullptr, 10);
      if (cols <= 0 || cols > INT32_MAX) return false;
      ncols = static_cast<uint32_t>(cols);
      have_ncols = true;
    } else if (key_is(key, "nrows")) {
      const long rows = std::strtol(rest, nullptr, 10);
      if (rows <= 0 || rows > INT32_MAX) return false;
      nrows = static_cast<uint32_t>(rows);
      have_nrows = true;
    } else if (key_is(key, "xllcorner")) {
      xcorner = v;
      have_xcorner = true;
    } else if (key_is(key, "yllcorner")) {
      ycorner = v;
      have_ycorner = true;
    } else if (key_is(key, "xllcenter")) {
      xllcenter = v;
      have_xcenter = true;
    } else if (key_is(key, "yllcenter")) {
      yllcenter = v;
      have_ycenter = true;
    } else if (key_is(key, "cellsize")) {
      cellsize = v;
    } else if (key_is(key, "nodata_value")) {
      nodata = static_cast<float>(v);
    }
  }
  // A corner moves half a cell inward to the first cell's centre, so xllcorner 100 with cellsize 2
  // gives xllcenter 101. A corner given together with a center wins.
  if (have_xcorner) xllcenter = xcorner + cellsize / 2;
  if (have_ycorner) yllcenter = ycorner + cellsize / 2;
  return std::isfinite(xllcenter) && std::isfinite(yllcenter) && std::isfinite(cellsize);
}

bool LASreaderASC::open(const char* name) {
  close_file();
  if (name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  file = open_compressed(name, "r", &piped);
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", name);
    return false;
  }
  file_name = name;
  begin_header("ASC", name);
  if (!read_header()) {
    std::fprintf(stderr, "ERROR: was not able to find header\n");
    close_file();
    return false;
  }
  header.min_x = xllcenter;
  header.min_y = yllcenter;
  // The max is the centre of the last column: 10 columns of size 2 starting from centre 101 end at
  // 119.
  header.max_x = (ncols - 1.0) * cellsize + xllcenter;
  header.max_y = (nrows - 1.0) * cellsize + yllcenter;
  if (!finish_open("ASC", cellsize, cellsize, xllcenter - cellsize / 2, yllcenter - cellsize / 2)) {
    close_file();
    return false;
  }
  return true;
}

bool LASreaderASC::rewind_data() {
  close_file();
  file = open_compressed(file_name.c_str(), "r", &piped);
  if (file == nullptr || !read_header()) {
    std::fprintf(stderr, "ERROR: cannot reopen file '%s'\n", file_name.c_str());
    close_file();
    return false;
  }
  return true;
}

// Characters below '!' separate values. The result is 0 at the end of data, for an overlong token,
// or for a token strtod does not consume to its end; otherwise it is 1 with *value set.
int LASreaderASC::next_value(double* value) {
  if (file == nullptr) return 0;
  int c;
  do {
    c = std::getc(file);
  } while (c != EOF && c < '!');
  if (c == EOF) return 0;
  char text[value_bytes];
  size_t n = 0;
  while (c != EOF && c >= '!') {
    if (n + 1 >= sizeof(text)) return 0;  // no number is this long
    text[n++] = static_cast<char>(comma_not_point && c == ',' ? '.' : c);
    c = std::getc(file);
  }
  text[n] = '\0';
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end == text + n ? 1 : 0;
}

void LASreaderASC::cell_xy(uint64_t at, double* x, double* y) const {
  // Values run from the top row down, so at 0 is the top-left cell, whose y lies nrows-1 cells
  // above yllcenter.
  const uint64_t row = at / ncols;
  const uint64_t col = at % ncols;
  *x = static_cast<double>(col) * cellsize + xllcenter;
  *y = static_cast<double>(nrows - row - 1) * cellsize + yllcenter;
}
