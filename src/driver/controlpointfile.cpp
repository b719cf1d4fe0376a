#include "driver/controlpointfile.h"

bool ControlPointFile::open(const char* file_name) {
  close();
  file = std::fopen(file_name, "r");
  return file != nullptr;
}

void ControlPointFile::skip_lines(int count) {
  for (int i = 0; i < count; ++i) {
    if (read_line() == nullptr) return;
  }
}

const char* ControlPointFile::read_line() {
  if (file == nullptr) return nullptr;
  return std::fgets(line, line_buffer_bytes, file);
}

void ControlPointFile::close() {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
}
