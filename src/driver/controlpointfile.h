// Line-by-line reading of a control-point file.
#ifndef TIECHECK_DRIVER_CONTROLPOINTFILE_H
#define TIECHECK_DRIVER_CONTROLPOINTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

// Reads a text file in lines of at most line_buffer_bytes - 1 characters, the
// line feed kept. A longer physical line comes back in pieces, and each piece
// counts as a line of its own (for skipping, parsing and echoing alike).
//
// The run reads the control points twice. A named pipe, a shell's "<(...)"
// or a device gives its lines only once (a second open blocks or finds
// nothing), so a file that is no regular file is read whole into memory at
// its first open, and opening the same name again serves the same lines from
// there. A regular file is opened anew each time.
class ControlPointFile {
 public:
  static constexpr int line_buffer_bytes = 512;
  // Most bytes held in memory for a file that is no regular file; a control
  // point takes some 40 bytes, so this is room for over a million of them.
  static constexpr size_t default_max_held_bytes = size_t{64} << 20;

  explicit ControlPointFile(size_t max_held_bytes = default_max_held_bytes) : max_held_bytes(max_held_bytes) {}
  ControlPointFile(const ControlPointFile&) = delete;
  ControlPointFile& operator=(const ControlPointFile&) = delete;
  ~ControlPointFile() { close(); }

  // Opens the file for reading (UTF-8 name) at its first line; false when
  // it cannot be opened. Prints nothing when the open itself fails (the
  // caller's message depends on the pass); a file that is no regular file
  // and cannot be held fails after "ERROR: '%s' is no regular file and holds
  // more than %zu bytes, too many to keep in memory\n", "ERROR: cannot hold
  // '%s' in memory\n" or "ERROR: cannot read '%s'\n".
  [[nodiscard]] bool open(const char* file_name);

  // Reads and drops count lines; zero or a negative count drops none.
  void skip_lines(int count);

  // The next line (or piece of a line), null at the end of the file. The
  // text stays valid until the next call.
  const char* read_line();

  // Ends this pass; held lines stay for the next open of the same name.
  void close();

 private:
  // Reads the rest of the open stream into held_text; false after the
  // message.
  [[nodiscard]] bool hold(const char* file_name);

  size_t max_held_bytes;
  FILE* file = nullptr;
  // The whole file, when it is no regular file, and the name it came from.
  bool have_held_text = false;
  std::string held_name;
  std::string held_text;
  // Where the next line begins in held_text, while a pass reads it.
  bool reading_held_text = false;
  size_t held_position = 0;
  char line[line_buffer_bytes] = {};
};

#endif
