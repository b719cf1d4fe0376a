/*
 * Builds JSON text into one string as calls arrive. Every value call first goes through
 * before_value, which adds the comma and line break its container needs. A stack of levels records
 * whether each open container is written on one line and whether it is still empty. key() sets
 * after_key so that the next value skips that step. Strings pass through json_quoted, which copies
 * well-formed UTF-8 and replaces every other byte with U+FFFD.
 */
#include "driver/jsonwriter.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

// The lead byte fixes the length. low and high narrow only the second byte's range: E0 needs A0 or
// more (no overlong form), ED at most 9F (no surrogate), F0 at least 90, F4 at most 8F (nothing
// above U+10FFFF). E0 80 80 answers 0. Lead bytes C0, C1 and F5 to FF fall to the final else.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short at the end answers 0 before any byte past the end is read.
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

std::string json_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = utf8_sequence_length(text, i);
    // Only the one byte is replaced and the scan goes on from the next byte, so a cut-short E2 82
    // gives two replacements.
    if (length == 0) {
      quoted += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      quoted.append(text, i, length);
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  quoted += '"';
  return quoted;
}

// Indents by the current depth, so close() pops its level first to line the bracket up with its
// opener.
void JsonWriter::new_line() {
  text += '\n';
  text.append(2 * levels.size(), ' ');
}

void JsonWriter::before_value() {
  // The key has already placed its separator, so the value follows ": " directly.
  if (after_key) {
    after_key = false;
    return;
  }
  // A value at top level gets no separator.
  if (levels.empty()) return;
  Level& level = levels.back();
  if (!level.empty) text += level.one_line ? ", " : ",";
  if (!level.one_line) new_line();
  level.empty = false;
}

void JsonWriter::open(char bracket, bool one_line) {
  before_value();
  text += bracket;
  // Inside a one-line container everything stays on its line.
  const bool inherited = !levels.empty() && levels.back().one_line;
  // A new level starts empty, so its first value gets no comma.
  levels.push_back({one_line || inherited, true});
}

void JsonWriter::close(char bracket) {
  const Level level = levels.back();
  levels.pop_back();
  // An empty multi-line container closes on the same line, as {} or [].
  if (!level.one_line && !level.empty) new_line();
  text += bracket;
  if (levels.empty()) text += '\n';
}

void JsonWriter::begin_object(bool one_line) { open('{', one_line); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array(bool one_line) { open('[', one_line); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  before_value();
  text += json_quoted(name);
  text += ": ";
  after_key = true;
}

void JsonWriter::string(std::string_view value) {
  before_value();
  text += json_quoted(value);
}

void JsonWriter::number(double value) {
  before_value();
  if (!std::isfinite(value)) {
    text += "null";
    return;
  }
  char formatted[32];
  std::snprintf(formatted, sizeof(formatted), "%.17g", value);
  text += formatted;
}

void JsonWriter::number(std::optional<double> value) {
  if (value) {
    number(*value);
  } else {
    null();
  }
}

void JsonWriter::integer(int64_t value) {
  before_value();
  char formatted[32];
  std::snprintf(formatted, sizeof(formatted), "%" PRId64, value);
  text += formatted;
}

void JsonWriter::boolean(bool value) {
  before_value();
  text += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  text += "null";
}
