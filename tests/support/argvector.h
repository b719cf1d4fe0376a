// An argument vector for the command-line parsers, whose strings they may
// blank (set to the empty string) when they consume an option; and a parser
// run over one, with what it printed.
#ifndef TIECHECK_TESTS_SUPPORT_ARGVECTOR_H
#define TIECHECK_TESTS_SUPPORT_ARGVECTOR_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lastest {

class ArgVector {
 public:
  // The program name "tiecheck" comes first, then args.
  explicit ArgVector(std::vector<std::string> args) : storage(std::move(args)) {
    storage.insert(storage.begin(), "tiecheck");
    for (std::string& s : storage) pointers.push_back(s.data());
  }
  ArgVector(const ArgVector&) = delete;
  ArgVector& operator=(const ArgVector&) = delete;

  int argc() const { return static_cast<int>(pointers.size()); }
  char** argv() { return pointers.data(); }
  // Argument i as the parsers left it (0 is the program name).
  std::string arg(int i) const { return pointers[static_cast<size_t>(i)]; }
  // The arguments not consumed, in order.
  std::vector<std::string> left() const {
    std::vector<std::string> rest;
    for (size_t i = 1; i < pointers.size(); i++) {
      if (pointers[i][0] != '\0') rest.emplace_back(pointers[i]);
    }
    return rest;
  }

 private:
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

// The words of a line split at blanks: options written as one string.
inline std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> list;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) list.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return list;
}

// What a parser made of the arguments: its answer, what it printed on
// standard error, and the arguments it left for the other parsers.
struct Parsed {
  bool ok;
  std::string err;
  std::vector<std::string> left;
};

// Runs parser.parse(argc, argv, extra...) over args.
template <typename Parser, typename... Extra>
Parsed parse(Parser& parser, ArgVector& args, Extra... extra) {
  testing::internal::CaptureStderr();
  const bool ok = parser.parse(args.argc(), args.argv(), extra...);
  return {ok, testing::internal::GetCapturedStderr(), args.left()};
}

template <typename Parser, typename... Extra>
Parsed parse(Parser& parser, std::vector<std::string> args, Extra... extra) {
  ArgVector a(std::move(args));
  return parse(parser, a, extra...);
}

}  // namespace lastest

#endif
