// Control-point lines and parse strings from untrusted bytes: the first line
// of the input is the parse string, the rest are lines to parse. No crash, no
// read past a line, and an accepted line always yields finite coordinates and
// holds a separator to write the output with. A label lies within its line
// and holds no separator and no line end; reading labels where the parse
// string skips fields accepts every line the skipping accepts, with the same
// coordinates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/controlpoint.h"
#include "fuzz/quiet_stderr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t eol = text.find('\n');
  std::string parse = text.substr(0, eol == std::string::npos ? text.size() : eol);
  parse = parse.substr(0, std::strlen(parse.c_str()));
  if (parse.size() > 64) parse.resize(64);
  if (parse.empty()) parse = "xyz";
  std::string rest = eol == std::string::npos ? std::string() : text.substr(eol + 1);
  std::string labelled = parse;
  std::replace(labelled.begin(), labelled.end(), 's', 'l');

  // The run reads lines in pieces of at most 511 characters.
  const QuietStderr quiet;
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = rest.find('\n', pos);
    size_t len = (end == std::string::npos ? rest.size() : end + 1) - pos;
    if (len > 511) len = 511;
    std::string line = rest.substr(pos, len);
    line = line.substr(0, std::strlen(line.c_str()));
    pos += len;
    ControlPoint cp;
    if (parse_control_point(parse.c_str(), line.c_str(), &cp)) {
      if (!std::isfinite(cp.x) || !std::isfinite(cp.y) || !std::isfinite(cp.z)) std::abort();
      char sep = find_output_separator(line.c_str());
      if (sep != ' ' && sep != '\t' && sep != ',' && sep != ';') std::abort();
    }
    for (const char* letters : {parse.c_str(), labelled.c_str()}) {
      ControlPoint with_label;
      if (!parse_control_point(letters, line.c_str(), &with_label)) continue;
      const char* begin = line.c_str();
      const char* end = begin + line.size();
      if (!with_label.label.empty() &&
          (with_label.label.data() < begin || with_label.label.data() + with_label.label.size() > end)) {
        std::abort();
      }
      if (with_label.label.find_first_of(" \t,;\r\n") != std::string_view::npos) std::abort();
    }
    ControlPoint skipping;
    ControlPoint labelling;
    if (parse_control_point(parse.c_str(), line.c_str(), &skipping)) {
      if (!parse_control_point(labelled.c_str(), line.c_str(), &labelling)) std::abort();
      if (labelling.x != skipping.x || labelling.y != skipping.y || labelling.z != skipping.z) std::abort();
    }
  }
  return 0;
}
