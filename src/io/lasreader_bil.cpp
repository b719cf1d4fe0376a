/*
 * Opens a ".bil" raster by reading its ".hdr" side file for grid size, pixel layout, nodata value
 * and geo-reference. It then reads an optional ".blw" world file, whose values replace the
 * geo-reference, and fills defaults for anything still unset. It sets the header box from cell
 * centres and hands the grid to the raster base through finish_open. next_value decodes one cell
 * per call according to nbits, floats, signed_int and big_endian; cell_xy maps a cell's running
 * index to its centre; rewind_data returns to the first byte.
 */
#include "io/lasreader_bil.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Value spellings are compared exactly as header keys are, through key_is.
bool value_is(const char* value, const char* lower) { return key_is(value, lower); }

// The first of the two spellings of a side file that opens.
FILE* open_side_file(const std::string& stem, const char* lower, const char* upper) {
  // The lowercase extension is tried first; the uppercase one is tried only when the first does
  // not open.
  FILE* f = std::fopen((stem + lower).c_str(), "r");
  if (f == nullptr) f = std::fopen((stem + upper).c_str(), "r");
  return f;
}

}  // namespace

bool LASreaderBIL::read_hdr(const std::string& stem) {
  FILE* hdr = open_side_file(stem, ".hdr", ".HDR");
  if (hdr == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open files '%s.hdr' or '%s.HDR'\n", stem.c_str(), stem.c_str());
    return false;
  }
  // Zeroing here lets the check after the loop tell whether the header set nbands and nbits.
  nbands = nbits = 0;
  bool have_ncols = false;
  bool have_nrows = false;
  char line[1024];
  while (std::fgets(line, sizeof(line), hdr) != nullptr) {
    if (line[0] == '#') continue;
    char key[64];
    char value[256];
    // A line longer than the 1023 characters fgets takes is read in pieces, and each piece is
    // parsed as a line of its own; blank lines give n < 1 and are skipped.
    const int n = std::sscanf(line, "%63s %255s", key, value);
    if (n < 1) continue;
    const bool has_value = n == 2;
    auto missing = [&]() {
      if (!has_value) std::fprintf(stderr, "WARNING: argument of %s missing for LASreader_bil\n", key);
      return !has_value;
    };
    // Only values from 1 to INT32_MAX are stored; zero, negative or unparsable text leaves target
    // and flag untouched, so "ncols 0" leaves have_ncols false and the header is rejected.
    auto positive = [&](uint32_t* target, bool* have) {
      if (missing()) return;
      const long v = std::strtol(value, nullptr, 10);
      if (v > 0 && v <= INT32_MAX) {
        *target = static_cast<uint32_t>(v);
        if (have != nullptr) *have = true;
      }
    };
    // Any finite number strtod can read a prefix of is taken, so "12.5m" gives 12.5; "nan", "inf"
    // or text with no number are refused.
    auto real = [&](double* target, bool* have) {
      if (missing()) return;
      char* end = nullptr;
      const double v = std::strtod(value, &end);
      if (end != value && std::isfinite(v)) {
        *target = v;
        *have = true;
      }
    };
    if (key_is(key, "ncols")) {
      positive(&ncols, &have_ncols);
    } else if (key_is(key, "nrows")) {
      positive(&nrows, &have_nrows);
    } else if (key_is(key, "nbands")) {
      positive(&nbands, nullptr);
    } else if (key_is(key, "nbits")) {
      positive(&nbits, nullptr);
    } else if (key_is(key, "layout")) {
      // Any other layout is only reported; reading goes on as for bil.
      if (!missing() && !value_is(value, "bil")) {
        std::fprintf(stderr, "WARNING: %s '%s' not recognized by LASreader_bil\n", key, value);
      }
    } else if (key_is(key, "pixeltype")) {
      if (missing()) continue;
      // open clears floats and signed_int before this runs; floats matters only for 32-bit pixels,
      // signed_int only for 16-bit and 8-bit ones.
      if (value_is(value, "float")) {
        floats = true;
      } else if (value_is(value, "signedint")) {
        signed_int = true;
      } else {
        std::fprintf(stderr, "WARNING: pixeltype '%s' not recognized by LASreader_bil\n", value);
      }
    } else if (key_is(key, "nodata")) {
      // Text strtod cannot read gives 0 here.
      if (!missing()) nodata = static_cast<float>(std::strtod(value, nullptr));
    } else if (key_is(key, "byteorder")) {
      if (missing()) continue;
      // M, motorola and msbfirst select big-endian; I, intel and lsbfirst silently keep the
      // little-endian default from open; any other value warns and stays little-endian.
      if (value_is(value, "m") || value_is(value, "motorola") || value_is(value, "msbfirst")) {
        big_endian = true;
      } else if (!value_is(value, "i") && !value_is(value, "intel") && !value_is(value, "lsbfirst")) {
        std::fprintf(stderr, "WARNING: byteorder '%s' not recognized by LASreader_bil\n", value);
      }
    } else if (key_is(key, "ulxmap")) {
      real(&ulx, &have_ulx);
    } else if (key_is(key, "ulymap")) {
      real(&uly, &have_uly);
    } else if (key_is(key, "xdim")) {
      real(&xdim, &have_xdim);
    } else if (key_is(key, "ydim")) {
      real(&ydim, &have_ydim);
    }
  }
  std::fclose(hdr);
  // The geo-reference entries are optional because open fills defaults, but grid size, band count
  // and bit depth are required.
  if (!have_ncols || !have_nrows || nbands == 0 || nbits == 0) {
    std::fprintf(stderr, "WARNING: not able to find all entries in HDR file\n");
    return false;
  }
  return true;
}

bool LASreaderBIL::read_blw(const std::string& stem) {
  FILE* blw = open_side_file(stem, ".blw", ".BLW");
  if (blw == nullptr) {
    std::fprintf(stderr, "WARNING: cannot open files '%s.blw' or '%s.BLW'\n", stem.c_str(), stem.c_str());
    return false;
  }
  double v[6];
  bool ok = true;
  for (double& d : v) {
    // One missing or non-finite number rejects the whole world file, so the values from the hdr
    // file stay as they were.
    if (std::fscanf(blw, "%lf", &d) != 1 || !std::isfinite(d)) {
      ok = false;
      break;
    }
  }
  std::fclose(blw);
  if (!ok) {
    std::fprintf(stderr, "WARNING: corrupt world file\n");
    return false;
  }
  // In world-file order v[0] is the x cell size, v[1] and v[2] are rotation terms that go unused,
  // v[3] is the y size (negative for north-up, so -2 gives ydim 2), and v[4], v[5] are the centre
  // of the upper-left cell.
  xdim = v[0];
  ydim = -v[3];
  ulx = v[4];
  uly = v[5];
  have_xdim = have_ydim = have_ulx = have_uly = true;
  return true;
}

bool LASreaderBIL::open(const char* name) {
  // Releases any file held from an earlier open, so the reader can be reused.
  close_file();
  if (name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  const size_t length = std::strlen(name);
  // Only the exact suffixes ".bil" and ".BIL" pass; ".Bil" is refused.
  if (length < 4 || (std::strcmp(name + length - 4, ".bil") != 0 && std::strcmp(name + length - 4, ".BIL") != 0)) {
    std::fprintf(stderr, "ERROR: file name '%s' is not a valid BIL file\n", name);
    return false;
  }
  begin_header("BIL", name);
  file_name = name;
  // The name without its four-character extension, used to find the side files.
  const std::string stem(name, length - 4);
  ncols = nrows = 0;
  floats = signed_int = big_endian = false;
  have_ulx = have_uly = have_xdim = have_ydim = false;
  nodata = -9999.0f;
  if (!read_hdr(stem)) {
    std::fprintf(stderr, "ERROR: reading the *.hdr file for '%s'\n", name);
    return false;
  }
  // A missing world file is only a warning; the hdr values or the defaults below are used instead.
  if (!read_blw(stem)) std::fprintf(stderr, "WARNING: reading the *.blw file for '%s'\n", name);
  if (!have_xdim) {
    xdim = 1.0;
    std::fprintf(stderr, "WARNING: xdim was not set. setting to %g\n", xdim);
  }
  if (!have_ydim) {
    ydim = 1.0;
    std::fprintf(stderr, "WARNING: ydim was not set. setting to %g\n", ydim);
  }
  if (!have_ulx) {
    // Putting the first column's centre half a cell from 0 places the grid's left edge at x 0.
    ulx = xdim / 2;
    std::fprintf(stderr, "WARNING: ulxcenter was not set. setting to %g\n", ulx);
  }
  if (!have_uly) {
    // Places the bottom edge at y 0: nrows 100 and ydim 1 give uly 99.5 and min_y 0.5.
    uly = (nrows - 0.5) * ydim;
    std::fprintf(stderr, "WARNING: ulycenter was not set. setting to %g\n", uly);
  }
  // The box spans cell centres, not edges: ncols 3, xdim 2 and ulx 1 give x from 1 to 5.
  header.min_x = ulx;
  header.max_x = (ncols - 1.0) * xdim + ulx;
  header.max_y = uly;
  header.min_y = uly - (nrows - 1.0) * ydim;
  file = open_binary_file(name);
  if (file == nullptr) return false;
  // The last two arguments are the grid's outer lower-left corner, half a cell beyond the
  // outermost centres; on failure the file is closed again.
  if (!finish_open("BIL", xdim, ydim, ulx - xdim / 2, header.min_y - ydim / 2)) {
    close_file();
    return false;
  }
  return true;
}

bool LASreaderBIL::rewind_data() {
  // The .bil file holds only cell values, so the first value is at byte 0.
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "ERROR: cannot reopen file '%s'\n", file_name.c_str());
    return false;
  }
  return true;
}

// Returns 1 with the next cell's value, or 0 at the end or on a short read.
int LASreaderBIL::next_value(double* value) {
  if (file == nullptr) return 0;
  uint8_t b[4];
  if (nbits == 32 || nbits == 16) {
    const size_t size = nbits / 8;
    if (std::fread(b, 1, size, file) != size) return 0;
    if (big_endian) {
      // Reverses the bytes: with 4 bytes b0 swaps with b3 and b1 with b2.
      for (size_t i = 0; i < size / 2; i++) std::swap(b[i], b[size - 1 - i]);
    }
    // 32-bit pixels are f32 when floats is set and i32 otherwise; signed_int plays no part here.
    if (nbits == 32) {
      if (floats) {
        float f;
        std::memcpy(&f, b, 4);
        *value = f;
      } else {
        int32_t i;
        std::memcpy(&i, b, 4);
        *value = i;
      }
    } else if (signed_int) {
      int16_t i;
      std::memcpy(&i, b, 2);
      *value = i;
    } else {
      uint16_t u;
      std::memcpy(&u, b, 2);
      *value = u;
    }
    return 1;
  }
  // Any other depth reads nbands bytes per cell and keeps the first, so nbands 3 consumes 3 bytes
  // per cell; a cell cut short by the end of the file gives 0.
  const int first = std::getc(file);
  if (first == EOF) return 0;
  for (uint32_t i = 1; i < nbands; i++) {
    if (std::getc(file) == EOF) return 0;
  }
  *value = signed_int ? static_cast<double>(static_cast<int8_t>(first)) : static_cast<double>(first);
  return 1;
}

// Cells run row by row from the north-west: with ncols 4, index 6 is column 2 of row 1, at ulx + 2
// * xdim and uly - ydim.
void LASreaderBIL::cell_xy(uint64_t at, double* x, double* y) const {
  *x = ulx + static_cast<double>(at % ncols) * xdim;
  *y = uly - static_cast<double>(at / ncols) * ydim;
}
