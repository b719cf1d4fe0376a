/*
 * Implements LAScommand, the builder that turns criteria back into command-line text, and the
 * default text of a criterion. Each add_ method formats one item with its trailing blank into a
 * local array and passes it to append(). append() stores what still fits, but always adds the full
 * count to the length, so length() behaves like the return value of snprintf. format_command()
 * wraps the caller's buffer in a builder and lets the criterion write itself through
 * add_criterion(), which also records it as previous().
 */
#include "filters/lascriterion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// With size 0 the buffer is never written, so a null buffer can be passed to measure the length
// first.
LAScommand::LAScommand(char* buffer, size_t size) : buffer(buffer), size(size) {
  if (size > 0) buffer[0] = '\0';
}

void LAScommand::append(const char* text, size_t count) {
  // Copying stops once size - 1 characters are stored, but text_length keeps counting. Example:
  // size 8 holding "-keep " (6), append "xy " (3): room is 1, only "x" is copied, the terminator
  // goes to index 7, and the length becomes 9.
  if (text_length + 1 < size) {
    const size_t room = size - 1 - text_length;
    const size_t copied = count < room ? count : room;
    memcpy(buffer + text_length, text, copied);
    buffer[text_length + copied] = '\0';
  }
  text_length += count;
}

void LAScommand::option(const char* word, const char* suffix) {
  append("-", 1);
  append(word, strlen(word));
  append(suffix, strlen(suffix));
  append(" ", 1);
}

void LAScommand::add_double(double value) {
  // %lf of the largest double takes 316 characters.
  char text[400];
  int n = snprintf(text, sizeof(text), "%lf ", value);
  // The printed text is read back to choose the form. NaN never compares equal, so it is excluded
  // and keeps the %lf text. Example: 0.0000001 prints as "0.000000", which reads back as 0, so the
  // %.17g form is used.
  if (!std::isnan(value) && strtod(text, nullptr) != value) n = snprintf(text, sizeof(text), "%.17g ", value);
  append(text, static_cast<size_t>(n));
}

void LAScommand::add_float(float value) {
  char text[64];
  int n = snprintf(text, sizeof(text), "%g ", value);
  if (!std::isnan(value) && strtof(text, nullptr) != value) n = snprintf(text, sizeof(text), "%.9g ", value);
  append(text, static_cast<size_t>(n));
}

void LAScommand::add_float_fixed(float value) {
  char text[64];
  int n = snprintf(text, sizeof(text), "%f ", value);
  // Output that would not fit the array also falls back to %.9g.
  if (n >= static_cast<int>(sizeof(text)) || (!std::isnan(value) && strtof(text, nullptr) != value)) {
    n = snprintf(text, sizeof(text), "%.9g ", value);
  }
  append(text, static_cast<size_t>(n));
}

void LAScommand::add_double_g(double value) {
  char text[64];
  int n = snprintf(text, sizeof(text), "%g ", value);
  if (!std::isnan(value) && strtod(text, nullptr) != value) n = snprintf(text, sizeof(text), "%.17g ", value);
  append(text, static_cast<size_t>(n));
}

void LAScommand::add_quoted(const char* text) {
  append("\"", 1);
  append(text, strlen(text));
  append("\" ", 2);
}

void LAScommand::add_text(const char* text) { append(text, strlen(text)); }

void LAScommand::add_int(int32_t value) {
  char text[16];
  const int n = snprintf(text, sizeof(text), "%d ", value);
  append(text, static_cast<size_t>(n));
}

void LAScommand::add_unsigned(uint32_t value) {
  char text[16];
  const int n = snprintf(text, sizeof(text), "%u ", value);
  append(text, static_cast<size_t>(n));
}

void LAScommand::add_criterion(const LAScriterion* criterion) {
  criterion->write_command(*this);
  previous_criterion = criterion;
}

// The result is the full length, even when it exceeds size - 1.
int LAScriterion::format_command(char* string, size_t size) const {
  LAScommand command(string, size);
  command.add_criterion(this);
  return command.length();
}

void LAScriterion::write_command(LAScommand& command) const { command.option(name()); }
