#include "driver/cpoutput.h"

#include <cstring>

namespace {

#ifdef _WIN32
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

const char* base_name(const char* name) {
  for (size_t i = std::strlen(name); i > 1; --i) {
    char c = name[i - 1];
    if (c == '/' || c == '\\' || c == ':') return name + i;
  }
  return name;
}

}  // namespace

std::string cp_output_path(const char* cp_out_name, const char* output_directory) {
  if (std::strstr(cp_out_name, ":\\") != nullptr) return cp_out_name;
  // An empty directory means none: joining it would write to the root.
  if (output_directory == nullptr || output_directory[0] == '\0') return cp_out_name;
  std::string path = output_directory;
  path += path_separator;
  path += base_name(cp_out_name);
  return path;
}

CpOutput::~CpOutput() { discard(); }

void CpOutput::open(const char* cp_out_name, const char* output_directory) {
  discard();
  out = stdout;
  path.clear();
  if (cp_out_name == nullptr || cp_out_name[0] == '\0') return;
  path = cp_output_path(cp_out_name, output_directory);
  FILE* opened = file.open(path.c_str(), "w");
  if (opened == nullptr) {
    std::fprintf(stderr, "ERROR: could not open '%s'. using stdout ...\n", cp_out_name);
    return;
  }
  out = opened;
}

bool CpOutput::close() {
  if (out == nullptr) return true;
  const bool to_stdout = out == stdout;
  // The error indicator stays set from the first line that failed, even
  // when the lines after it and the final flush went out.
  const bool written = to_stdout ? std::fflush(stdout) == 0 && std::ferror(stdout) == 0 : file.close();
  out = nullptr;
  if (!written) {
    std::fprintf(stderr, "ERROR: could not write control point output '%s'\n", to_stdout ? "stdout" : path.c_str());
    file.discard();
    return false;
  }
  return file.commit();
}

void CpOutput::discard() {
  if (out == stdout) std::fflush(stdout);
  out = nullptr;
  file.discard();
}
