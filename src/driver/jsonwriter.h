// A small writer of JSON text: objects, arrays, strings, numbers, booleans
// and null, indented two spaces a level.
#ifndef TIECHECK_DRIVER_JSONWRITER_H
#define TIECHECK_DRIVER_JSONWRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The caller nests the calls correctly: inside an object every value follows
// a key(). A container opened with one_line = true is written on one line,
// with everything inside it.
class JsonWriter {
 public:
  void begin_object(bool one_line = false);
  void end_object();
  void begin_array(bool one_line = false);
  void end_array();
  void key(std::string_view name);

  // Escaped as JSON wants; bytes that are no UTF-8 become U+FFFD, so that
  // the text stays UTF-8 whatever a file held.
  void string(std::string_view text);
  // Full double precision ("%.17g" reads back to the same double); a value
  // that is no finite number is written as null.
  void number(double value);
  void number(std::optional<double> value);
  void integer(int64_t value);
  void boolean(bool value);
  void null();

  // The text so far, ended with a line feed once the outermost container is
  // closed.
  const std::string& get_text() const { return text; }

 private:
  struct Level {
    bool one_line;
    bool empty;
  };
  void before_value();
  void open(char bracket, bool one_line);
  void close(char bracket);
  void new_line();

  std::string text;
  std::vector<Level> levels;
  bool after_key = false;
};

// The text as a JSON string literal with its quotes (see JsonWriter::string).
std::string json_quoted(std::string_view text);

// Length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or 0
// when none begins there (a stray byte, an overlong form, a surrogate, a
// value above U+10FFFF, a sequence cut short).
size_t utf8_sequence_length(std::string_view text, size_t i);

#endif
