// The man pages tiecheck(1) and tieindex(1), written at build time from the
// pages in man/ and the programs' "-h" help: every option the help prints is
// in the page, the page names no option the program does not take, the help
// lines render as the program prints them, and man renders the pages
// without warnings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/program_runner.h"
#include "support/pathsearch.h"

namespace {

// What "<program> -h" prints, without tiecheck's closing complaint about the
// argument "-h".
std::string help_of(const std::string& program) {
  const ProgramResult r = run_program({"-h"}, "", "", 60, "", RLIM_INFINITY, program);
  return without_lines(r.err, "ERROR: cannot understand argument '-h'");
}

// The option names ("-keep_class") in a text: a minus sign and a letter at
// the start of a word (after a blank, a quote or an opening bracket).
std::set<std::string> options_named_in(const std::string& text) {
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

struct Page {
  const char* name;
  std::string program;
  // Options the hand-written part of the page may name that "-h" does not
  // print, each with arguments that the program must take ("-h" prints the
  // help; the projection options have no help of their own).
  std::map<std::string, std::vector<std::string>> not_in_help;
};

std::vector<Page> pages() {
  return {
      {"tiecheck",
       TIECHECK_BINARY,
       {{"-h", {}},
        {"-epsg", {"32633"}},
        {"-utm", {"33N"}},
        {"-feet", {}},
        {"-surveyfeet", {}},
        {"-meter", {}}}},
      {"tieindex", TIEINDEX_BINARY, {{"-h", {}}}},
  };
}

std::string page_path(const Page& page) { return std::string(TIECHECK_BUILD_DIR) + "/man/" + page.name + ".1"; }

// The roff text as read: font changes dropped, escaped minus signs and
// backslashes plain, comment lines left out.
std::string page_text(const std::string& roff) {
  std::string text;
  size_t start = 0;
  while (start < roff.size()) {
    size_t end = roff.find('\n', start);
    end = end == std::string::npos ? roff.size() : end + 1;
    const std::string line = roff.substr(start, end - start);
    start = end;
    if (line.rfind(".\\\"", 0) == 0) continue;
    for (size_t i = 0; i < line.size(); i++) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[i + 1];
        if (c == 'f' && i + 2 < line.size()) {
          i += 2;
        } else if (c == '-' || c == 'e') {
          text += c == '-' ? '-' : '\\';
          i += 1;
        } else {
          text += line[i];
        }
      } else {
        text += line[i];
      }
    }
  }
  return text;
}

// Every run of blanks and line ends as one space.
std::string collapse_blanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TEST(ManPage, NamesTheOptionsTheHelpPrintsAndNoOthers) {
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.name);
    const std::string roff = lastest::read_file(page_path(page));
    ASSERT_FALSE(roff.empty()) << "no page at " << page_path(page);
    EXPECT_NE(roff.find(std::string("\"tiecheck ") + TIECHECK_VERSION + "\""), std::string::npos)
        << "the page does not carry the version " << TIECHECK_VERSION;

    const std::set<std::string> in_help = options_named_in(help_of(page.program));
    const std::set<std::string> in_page = options_named_in(page_text(roff));
    ASSERT_GT(in_help.size(), 3u);
    for (const std::string& option : in_help) EXPECT_EQ(in_page.count(option), 1u) << option << " is not in the page";
    for (const std::string& option : in_page) {
      if (in_help.count(option) != 0) continue;
      const auto known = page.not_in_help.find(option);
      if (known == page.not_in_help.end()) {
        ADD_FAILURE() << "the page names " << option << ", which '" << page.name << " -h' does not print";
        continue;
      }
      if (option == "-h") continue;
      // The program takes the option: with "-version" after it, it prints
      // its version and ends well.
      std::vector<std::string> args = {option};
      args.insert(args.end(), known->second.begin(), known->second.end());
      args.push_back("-version");
      const ProgramResult r = run_program(args, "", "", 60, "", RLIM_INFINITY, page.program);
      EXPECT_EQ(r.exit_code, 0) << option << ": " << r.err;
    }
  }
}

// man renders each page without a warning at 80 columns, and every line of
// the help appears in it as the program prints it (backslashes, quotes and
// minus signs survive the escaping).
TEST(ManPage, RendersWithoutWarningsAndShowsTheHelpVerbatim) {
  const std::string man = lastest::find_on_path("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed (Debian packages man-db and groff): pages not rendered";
  setenv("MANWIDTH", "80", 1);
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.name);
    lastest::TempDir dir;
    const ProgramResult warnings =
        run_program({"--warnings", "-l", page_path(page)}, "", "", 60, dir.file("rendered"), RLIM_INFINITY, man);
    EXPECT_EQ(warnings.exit_code, 0);
    EXPECT_EQ(warnings.err, "");
    const std::string rendered = collapse_blanks(lastest::read_file(dir.file("rendered")));
    ASSERT_FALSE(rendered.empty());
    const std::string help = help_of(page.program);
    size_t start = 0;
    while (start < help.size()) {
      size_t end = help.find('\n', start);
      if (end == std::string::npos) end = help.size();
      const std::string line = collapse_blanks(help.substr(start, end - start));
      start = end + 1;
      if (line.empty() || line == "usage:") continue;
      EXPECT_NE(rendered.find(line), std::string::npos) << "not rendered: '" << line << "'";
    }
  }
}
