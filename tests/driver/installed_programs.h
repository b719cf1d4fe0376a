// Helpers of the tests of the installed programs and their man pages:
// finding a tool on PATH, the "-h" help of a program, and the options named
// in a text.
#ifndef TIECHECK_TESTS_DRIVER_INSTALLED_PROGRAMS_H
#define TIECHECK_TESTS_DRIVER_INSTALLED_PROGRAMS_H

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "driver/program_runner.h"

// The full path of an executable found on PATH, empty when there is none.
inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// What "<program> -h" prints, without tiecheck's closing complaint about the
// argument "-h".
inline std::string help_of(const std::string& program) {
  const ProgramResult r = run_program({"-h"}, "", "", 60, "", RLIM_INFINITY, program);
  return without_lines(r.err, "ERROR: cannot understand argument '-h'");
}

// The option names ("-keep_class") in a text: a minus sign and a letter at
// the start of a word (after a blank, a quote or an opening bracket).
inline std::set<std::string> options_named_in(const std::string& text) {
  std::set<std::string> options;
  for (size_t i = 0; i + 1 < text.size(); i++) {
    const bool word_start = i == 0 || std::string(" \t\n\"([").find(text[i - 1]) != std::string::npos;
    const char next = text[i + 1];
    if (text[i] != '-' || !word_start || !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) continue;
    size_t end = i + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) end++;
    options.insert(text.substr(i, end - i));
  }
  return options;
}

#endif
