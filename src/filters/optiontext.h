// Pieces the filter and the transform option languages share: their help
// texts and the string form of their command lines.
#ifndef TIECHECK_FILTERS_OPTIONTEXT_H
#define TIECHECK_FILTERS_OPTIONTEXT_H

#include <cstddef>
#include <cstdio>
#include <vector>

// Help text: a heading and its example lines (printed indented).
struct HelpGroup {
  const char* heading;
  const char* const* lines;
};

template <size_t N>
void print_help_groups(const HelpGroup (&groups)[N]) {
  for (const HelpGroup& group : groups) {
    std::fprintf(stderr, "%s\n", group.heading);
    for (const char* const* line = group.lines; *line; line++) std::fprintf(stderr, "  %s\n", *line);
  }
}

// Cuts `string` at its blanks in place into an argument vector whose first
// entry is `program` (never looked at by the parsers); the tokens follow.
inline std::vector<char*> split_at_blanks(char* string, char* program) {
  std::vector<char*> argv(1, program);
  char* p = string;
  while (*p) {
    if (*p == ' ') {
      *p++ = '\0';
      continue;
    }
    argv.push_back(p);
    while (*p && *p != ' ') p++;
  }
  return argv;
}

#endif
