// Coordinates as text with as many decimals as their scale factor has, the
// form of the text and VRML writers.
#ifndef TIECHECK_IO_COORDINATE_TEXT_H
#define TIECHECK_IO_COORDINATE_TEXT_H

#include <cstdio>
#include <cstring>

// Decimals of a scale factor of 0.1 down to 1e-9; -1 for any other.
inline int decimals_of(double scale) {
  const double exact[] = {0.1, 0.01, 0.001, 0.0001, 0.00001, 0.000001, 0.0000001, 0.00000001, 0.000000001};
  for (int i = 0; i < 9; i++) {
    if (scale == exact[i]) return i + 1;
  }
  return -1;
}

// Removes trailing zeros after a decimal point, and the point when nothing
// follows it.
inline void trim_zeros(char* text) {
  if (std::strchr(text, '.') == nullptr) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '0') text[--n] = '\0';
  if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
}

// The value with `places` decimals (from decimals_of), or for -1 "%.15f"
// without trailing zeros. The buffer holds 400 bytes: "%.15f" of the
// largest doubles takes 309 digits before the point.
inline void format_coordinate(char (&buffer)[400], double value, int places) {
  if (places > 0) {
    std::snprintf(buffer, sizeof(buffer), "%.*f", places, value);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%.15f", value);
    trim_zeros(buffer);
  }
}

#endif
