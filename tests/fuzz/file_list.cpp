// "-lof" file lists from untrusted bytes, loaded through the read opener's
// command line. The first byte is a flags byte (bit 0: "-unique" before
// "-lof"); the rest is the list. A line beginning "@/" names a file of the
// input's folder, which holds a.las, b.las, c.LAS and sub/d.qpk, so that
// wildcards have something to match; wildcards reaching other folders are
// left out, as a pattern like "/*/*/*" would walk the whole file system.
//
// Every line must become inputs or be passed over: a listed name is never
// empty and holds no line feed; a name given without an ID is a file that
// exists (a plain name or a match of a wildcard); bounds come only with an
// ID; with "-unique" no name is listed twice. The boxes of the list, put
// into the tile kd-tree as buffered reading does, answer every query (each
// box grown, as by a buffer) exactly as a search through all boxes does.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "index/laskdtreerectangles.h"
#include "io/lasreadopener.h"

namespace {

struct Box {
  double min_x, min_y, max_x, max_y;
};

// The boxes a file list gave, queried through the tree and through all of
// them; aborts when the answers differ.
void check_boxes(const std::vector<Box>& boxes) {
  LASkdtreeRectangles tree;
  for (const Box& b : boxes) tree.add(b.min_x, b.min_y, b.max_x, b.max_y);
  if (!tree.build()) abort();
  for (const Box& q : boxes) {
    const Box grown = {q.min_x - 1.5, q.min_y - 1.5, q.max_x + 1.5, q.max_y + 1.5};
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < boxes.size(); i++) {
      const Box& r = boxes[i];
      if (!(grown.max_x < r.min_x) && !(r.min_y > grown.max_y) && !(grown.min_x > r.max_x) &&
          !(grown.min_y > r.max_y)) {
        expected.push_back(i);
      }
    }
    // A query that is no box (NaN) is not asked: buffered reading then
    // takes every file.
    if (!(grown.min_x <= grown.max_x) || !(grown.min_y <= grown.max_y)) continue;
    (void)tree.overlap(grown.min_x, grown.min_y, grown.max_x, grown.max_y);
    std::vector<uint32_t> found;
    uint32_t index;
    while (tree.get_overlap(index)) found.push_back(index);
    if (found != expected) abort();
  }
}

bool has_wildcard(const std::string& line) { return line.find_first_of("*?[") != std::string::npos; }

// The list with "@/" at the start of a line replaced by the folder; false
// when a wildcard could reach beyond the folder of the list or the working
// folder.
bool make_list(const std::string& text, const std::string& folder, std::string& list) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t line_feed = text.find('\n', pos);
    const size_t end = line_feed == std::string::npos ? text.size() : line_feed + 1;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    const bool in_folder = line.compare(0, 2, "@/") == 0;
    if (in_folder) line.replace(0, 1, folder);
    if (has_wildcard(line) && line.find("..") != std::string::npos) return false;
    if (has_wildcard(line) && !in_folder && line.find_first_of("/\\") != std::string::npos) return false;
    list += line;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const bool unique = data[0] & 1;
  const TempFolder folder;
  std::string list;
  if (!make_list(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), folder.path(), list)) return 0;
  for (const char* name : {"a.las", "b.las", "c.LAS", "sub/d.qpk"}) folder.write(name, "", 0);
  const std::string list_name = folder.write("list.txt", list.data(), list.size());

  std::vector<std::string> args = {"tiecheck"};
  if (unique) args.push_back("-unique");
  args.push_back("-lof");
  args.push_back(list_name);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());

  const QuietStderr quiet;
  LASreadOpener opener;
  if (!opener.parse(static_cast<int>(argv.size()), argv.data())) {
    if (!quiet.printed()) abort();
    return 0;
  }
  std::set<std::string> names;
  std::vector<Box> boxes;
  for (uint32_t i = 0; i < opener.get_file_name_number(); i++) {
    Box b;
    if (opener.get_file_bounds(i, b.min_x, b.min_y, b.max_x, b.max_y)) boxes.push_back(b);
    const LASinputFile& file = opener.get_file(i);
    if (file.name.empty() || file.name.find('\n') != std::string::npos) abort();
    struct stat info;
    if (!file.have_ID && lstat(file.name.c_str(), &info) != 0) abort();
    if (file.have_bounds && !file.have_ID) abort();
    if (!names.insert(file.name).second && unique) abort();
  }
  check_boxes(boxes);
  return 0;
}
