#include "driver/controlpointfile.h"

#include <sys/stat.h>

#include <new>

namespace {

// A stream that can be opened again and gives the same bytes: anything else
// (a pipe, a socket, a terminal, a device) is read once and held.
bool is_regular(FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool ControlPointFile::open(const char* file_name) {
  close();
  if (have_held_text && held_name == file_name) {
    reading_held_text = true;
    held_position = 0;
    return true;
  }
  have_held_text = false;
  held_text.clear();
  file = std::fopen(file_name, "r");
  if (file == nullptr) return false;
  if (is_regular(file)) return true;
  const bool held = hold(file_name);
  std::fclose(file);
  file = nullptr;
  if (!held) return false;
  have_held_text = true;
  held_name = file_name;
  reading_held_text = true;
  held_position = 0;
  return true;
}

bool ControlPointFile::hold(const char* file_name) {
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    if (n > max_held_bytes - held_text.size()) {
      std::fprintf(stderr, "ERROR: '%s' is no regular file and holds more than %zu bytes, too many to keep in memory\n",
                   file_name, max_held_bytes);
      held_text.clear();
      return false;
    }
    try {
      held_text.append(chunk, n);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "ERROR: cannot hold '%s' in memory\n", file_name);
      held_text.clear();
      return false;
    }
  }
  // A read error is no end of the file: the lines after it would be lost.
  if (std::ferror(file)) {
    std::fprintf(stderr, "ERROR: cannot read '%s'\n", file_name);
    held_text.clear();
    return false;
  }
  return true;
}

void ControlPointFile::skip_lines(int count) {
  for (int i = 0; i < count; ++i) {
    if (read_line() == nullptr) return;
  }
}

const char* ControlPointFile::read_line() {
  if (file != nullptr) return std::fgets(line, line_buffer_bytes, file);
  if (!reading_held_text || held_position >= held_text.size()) return nullptr;
  // As fgets: up to and including the line feed, at most one byte less than
  // the buffer; a zero byte is copied like any other and ends the text early.
  size_t length = 0;
  while (length < line_buffer_bytes - 1 && held_position < held_text.size()) {
    const char c = held_text[held_position++];
    line[length++] = c;
    if (c == '\n') break;
  }
  line[length] = '\0';
  return line;
}

void ControlPointFile::close() {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  reading_held_text = false;
}
