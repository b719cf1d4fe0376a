/*
 * Turns command-line options and file lists into configured point readers. parse() runs
 * LASreadOpenerParser over argv, which matches arguments against a table of input options, stores
 * their values on the opener and blanks what it consumed, then hands the rest to LASfilter and
 * LAStransform. Names from -i, -lof and the add_* calls are globbed into a main list, and
 * -neighbors names into a second list. Each open() builds one reader: merged over all files,
 * buffered with its neighbors, or for the next file by its kind. configure() applies filter,
 * transform, ignore and area queries, and wrap() may add stored or piped layers.
 */
#include "io/lasreadopener.h"

#include <glob.h>

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "filters/lasfilter.h"
#include "filters/lasignore.h"
#include "filters/lasoperation_coordinates.h"
#include "filters/lastransform.h"
#include "index/laskdtreerectangles.h"
#include "io/lasreader.h"
#include "io/lasreader_buffered.h"
#include "io/lasreader_merged.h"
#include "io/lasreader_kinds.h"
#include "io/lasreader_las.h"
#include "io/lasreader_pipeon.h"
#include "io/lasreader_stored.h"
#include "io/lasreader_txt.h"
#include "las/numberscan.h"

namespace {


// Removes trailing tabs, line feeds, carriage returns and spaces.
void trim_line(char* line) {
  size_t n = std::strlen(line);
  // Works back from the end, so a trailing carriage return and line feed, as in a list saved on
  // another system, are removed while leading blanks stay.
  while (n > 0 && (line[n - 1] == '\t' || line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) {
    line[--n] = '\0';
  }
}

// Steps over the blanks between a list line's last comma and its file name.
const char* skip_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') text++;
  return text;
}

// Any of '*', '?' or '[' counts as a wildcard, and a name with one that matches nothing draws no
// missing-file warning.
bool has_wildcard(const char* name) { return std::strpbrk(name, "*?[") != nullptr; }

}  // namespace

LASreadOpener::LASreadOpener() = default;

LASreadOpener::~LASreadOpener() = default;

void LASreadOpener::usage() const {
  std::fprintf(stderr, "Supported LAS Inputs\n");
  std::fprintf(stderr, "  -i lidar.las\n");
  std::fprintf(stderr, "  -i lidar.qpk\n");
  std::fprintf(stderr, "  -i lidar1.las lidar2.las lidar3.las -merged\n");
  std::fprintf(stderr, "  -i *.las - merged\n");
  std::fprintf(stderr, "  -i flight0??.qpk flight1??.qpk\n");
  std::fprintf(stderr, "  -i terrasolid.bin\n");
  std::fprintf(stderr, "  -i esri.shp\n");
  std::fprintf(stderr, "  -i lidar.txt -iparse xyzti -iskip 2 (on-the-fly from ASCII)\n");
  std::fprintf(stderr, "  -i lidar.txt -iparse xyzi -itranslate_intensity 1024\n");
  std::fprintf(stderr, "  -lof file_list.txt\n");
  std::fprintf(stderr, "  -stdin (pipe from stdin)\n");
  std::fprintf(stderr, "  -rescale 0.01 0.01 0.001\n");
  std::fprintf(stderr, "  -rescale_xy 0.01 0.01\n");
  std::fprintf(stderr, "  -rescale_z 0.01\n");
  std::fprintf(stderr, "  -reoffset 600000 4000000 0\n");
  std::fprintf(stderr, "Fast AOI Queries for LAS/QPK with spatial indexing LAX files\n");
  std::fprintf(stderr, "  -inside min_x min_y max_x max_y\n");
  std::fprintf(stderr, "  -inside_tile ll_x ll_y size\n");
  std::fprintf(stderr, "  -inside_circle center_x center_y radius\n");
}

// Rewinds to the first listed file and forgets the current name; the file lists and every option
// stay as they are.
void LASreadOpener::reset() {
  file_name_current = 0;
  have_file_name = false;
  file_name.clear();
}

void LASreadOpener::set_filter(LASfilter* new_filter) { filter = new_filter; }

// The mask is merged with what the current filter, transform and ignore set ask for, so those must
// be set before this call; changing them afterwards does not update the mask. open_las uses it
// unless stored or pipe_on forces every field.
void LASreadOpener::set_decompress_selective(uint32_t mask) {
  decompress_selective = mask;
  if (filter != nullptr) decompress_selective |= filter->get_decompress_selective();
  if (transform != nullptr) decompress_selective |= transform->get_decompress_selective();
  if (ignore != nullptr) decompress_selective |= ignore->get_decompress_selective();
}

// A null pointer clears the rescale, so readers keep each file's own scale; otherwise exactly
// three values, x, y and z, are copied.
void LASreadOpener::set_scale_factor(const double* scale) {
  if (scale == nullptr) {
    scale_factor.reset();
  } else {
    scale_factor = std::vector<double>(scale, scale + 3);
  }
}

// Same rule as set_scale_factor: null clears the reoffset, otherwise three values are copied.
void LASreadOpener::set_offset(const double* new_offset) {
  if (new_offset == nullptr) {
    offset.reset();
  } else {
    offset = std::vector<double>(new_offset, new_offset + 3);
  }
}

// Gives the name of the file last opened, else the first listed name before anything was opened,
// else null. The pointer stays valid only until file_name or the list changes.
const char* LASreadOpener::get_file_name() const {
  if (have_file_name) return file_name.c_str();
  if (!files.empty()) return files[0].name.c_str();
  return nullptr;
}

bool LASreadOpener::get_file_bounds(uint32_t number, double& min_x, double& min_y, double& max_x,
                                    double& max_y) const {
  // False for an index past the list or for a file listed without bounds; the outputs are then
  // left untouched.
  if (number >= files.size() || !files[number].have_bounds) return false;
  const LASinputFile& f = files[number];
  min_x = f.min_x;
  min_y = f.min_y;
  max_x = f.max_x;
  max_y = f.max_y;
  return true;
}

const char* LASreadOpener::get_file_name(uint32_t number) const {
  return number < files.size() ? files[number].name.c_str() : nullptr;
}

// With unique_names, a name already in the list is refused, compared as an exact string by a
// linear scan. Adding to a list drops that list's cached kd-tree, because add_neighbors builds the
// tree from the list in order and reads its indices as positions in the list.
bool LASreadOpener::add_file(std::vector<LASinputFile>& list, LASinputFile file, bool unique_names) {
  if (unique_names) {
    for (const LASinputFile& f : list) {
      if (f.name == file.name) return false;
    }
  }
  // Only IDs on the main list count. have_IDs makes open() choose the merged reader under -merged
  // even for a single file, and makes open_merged pass IDs.
  if (file.have_ID && &list == &files) have_IDs = true;
  (&list == &files ? file_kdtree : neighbor_kdtree).reset();
  list.push_back(std::move(file));
  return true;
}

// True when at least one match was added. An empty pattern, a glob error or no match gives false,
// and so does a match that only repeats a listed name under unique_names.
bool LASreadOpener::add_pattern(std::vector<LASinputFile>& list, const char* pattern, bool unique_names) {
  if (pattern == nullptr || pattern[0] == '\0') return false;
  glob_t matches;
  // Backslashes are no escapes: names may come from other systems' lists.
  const int result = glob(pattern, GLOB_NOESCAPE, nullptr, &matches);
  if (result != 0) {
    globfree(&matches);
    return false;
  }
  bool added = false;
  for (size_t i = 0; i < matches.gl_pathc; i++) {
    LASinputFile file;
    file.name = matches.gl_pathv[i];
    if (add_file(list, std::move(file), unique_names)) added = true;
  }
  globfree(&matches);
  return added;
}

// Names given here go through glob, so wildcards expand and each match becomes its own entry
// without ID or bounds.
bool LASreadOpener::add_file_name(const char* name, bool unique_names) {
  return add_pattern(files, name, unique_names);
}

// Unlike the plain form, the name is taken as given, without globbing and without any check that
// the file exists.
bool LASreadOpener::add_file_name(const char* name, uint32_t ID, bool unique_names) {
  if (name == nullptr) return false;
  LASinputFile file;
  file.name = name;
  file.ID = ID;
  file.have_ID = true;
  return add_file(files, std::move(file), unique_names);
}

// Also taken as given. The bounds let add_neighbors use the kd-tree and let open_buffered take the
// box without reading the file's header.
bool LASreadOpener::add_file_name(const char* name, uint32_t ID, int64_t npoints, double min_x, double min_y,
                                  double max_x, double max_y, bool unique_names) {
  if (name == nullptr) return false;
  LASinputFile file;
  file.name = name;
  file.ID = ID;
  file.have_ID = true;
  file.have_bounds = true;
  file.npoints = npoints;
  file.min_x = min_x;
  file.min_y = min_y;
  file.max_x = max_x;
  file.max_y = max_y;
  return add_file(files, std::move(file), unique_names);
}

bool LASreadOpener::add_neighbor_file_name(const char* name, bool unique_names) {
  return add_pattern(neighbors, name, unique_names);
}

// False only when the list file cannot be opened; lines naming nothing that is found only warn.
bool LASreadOpener::add_list_of_files(const char* list_name, bool unique_names) {
  return add_list(files, list_name, unique_names, "file_names");
}

bool LASreadOpener::add_neighbor_list_of_files(const char* list_name, bool unique_names) {
  return add_list(neighbors, list_name, unique_names, "neighbor_file_names");
}

bool LASreadOpener::add_list(std::vector<LASinputFile>& list, const char* list_name, bool unique_names,
                             const char* /*array_name*/) {
  FILE* in = std::fopen(list_name, "r");
  if (in == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open '%s'\n", list_name);
    return false;
  }
  // Each line holds one input in one of three forms, tried in order:
  // ID,npoints,min_x,min_y,max_x,max_y,name; then ID,name; then a plain name or wildcard.
  char line[2048];
  while (std::fgets(line, sizeof(line), in) != nullptr) {
    // A line longer than the buffer is cut; its rest is dropped.
    if (std::strchr(line, '\n') == nullptr && !std::feof(in)) {
      int c;
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
    }
    // Blank lines, including lines of only spaces or tabs, are skipped after trimming.
    trim_line(line);
    if (line[0] == '\0') continue;
    unsigned ID = 0;
    int64_t npoints = 0;
    double min_x, min_y, max_x, max_y;
    // consumed stays -1 unless sscanf reaches %n. If the six numbers are read but the comma after
    // max_y is missing, this form is therefore not taken.
    int consumed = -1;
    // The ID forms need a name after their numbers; without one the line
    // reads as the next form (in the end as a name or wildcard), so that no
    // input is listed with an empty name.
    if (std::sscanf(line, "%u,%" SCNd64 ",%lf,%lf,%lf,%lf,%n", &ID, &npoints, &min_x, &min_y, &max_x, &max_y,
                    &consumed) == 6 &&
        consumed > 0 && *skip_blanks(line + consumed) != '\0') {
      // For the line "7,1000,0,0,100,100, tile.las" this stores ID 7, 1000 points, the box from
      // 0,0 to 100,100 and the name "tile.las". The name is neither globbed nor checked.
      LASinputFile file;
      file.name = skip_blanks(line + consumed);
      file.ID = ID;
      file.have_ID = true;
      file.have_bounds = true;
      file.npoints = npoints;
      file.min_x = min_x;
      file.min_y = min_y;
      file.max_x = max_x;
      file.max_y = max_y;
      // The result is ignored, so a duplicate under unique_names is dropped without a message.
      add_file(list, std::move(file), unique_names);
      continue;
    }
    // Reset because the first attempt may have set it even though its name test failed.
    consumed = -1;
    // "3,a.las" gives ID 3 and the name "a.las", with no bounds and no globbing.
    if (std::sscanf(line, "%u,%n", &ID, &consumed) == 1 && consumed > 0 && *skip_blanks(line + consumed) != '\0') {
      LASinputFile file;
      file.name = skip_blanks(line + consumed);
      file.ID = ID;
      file.have_ID = true;
      add_file(list, std::move(file), unique_names);
      continue;
    }
    // Anything else is globbed as a name or pattern, and only a plain name that adds nothing is
    // reported.
    if (!add_pattern(list, line, unique_names) && !has_wildcard(line)) {
      std::fprintf(stderr, "WARNING: file '%s' of list '%s' not found. skipping ...\n", line, list_name);
    }
  }
  std::fclose(in);
  // True even when no line added a file.
  return true;
}

// Adds each name of an -i or -neighbors run using the unique setting as parsed so far, so -unique
// affects only the names that follow it on the command line.
void LASreadOpener::add_names(char* const* names, int count, bool to_neighbors) {
  for (int k = 0; k < count; k++) {
    const char* name = names[k];
    const bool added = to_neighbors ? add_neighbor_file_name(name, unique) : add_file_name(name, unique);
    // A wildcard may match nothing; a plain name that matches nothing is
    // an input that is missing.
    if (!added && !has_wildcard(name)) {
      // A plain name refused only as a duplicate is already in the list and draws no warning.
      bool listed = false;
      for (const LASinputFile& f : to_neighbors ? neighbors : files) listed = listed || f.name == name;
      if (!listed) std::fprintf(stderr, "WARNING: input file '%s' not found. skipping ...\n", name);
    }
  }
}

namespace {

// One argument of an option, as read.
union Value {
  // Which member holds the value follows the row's kind letter: f32 for 'f', f64 for 'l', u32 for
  // 'u' and i32 for 'a'.
  double f64;
  float f32;
  int32_t i32;
  uint32_t u32;
};

// How an option words an argument it refuses, after "ERROR: '<option>'
// needs <usage>": first for one it cannot read, then for a value out of
// its limit. Scripts match these lines, so each option keeps the wording
// it has always had, its irregular punctuation included.
enum class Wording {
  area,    // ", but 'x' is not a valid ll_y.\n"       ", but 0.000000 is not valid a size.\n"
  scale,   // ", but 'x' is not a valid rescale_y\n"    ", but 0.000000 is not a valid rescale_y\n"
  count,   // " but 'x' is not a valid number.\n"       " but 0 is not valid.\n"
  factor,  // " but 'x' is not valid.\n"                " but 0.000000 is not valid.\n"
  buffer,  // ". but 'x' is not a valid buffer_size\n"  ", but 0.000000 is not valid\n"
};

// The limit letters that may follow a number kind; they take no argument of their own.
bool is_limit(char c) { return c == '+' || c == '!'; }

// Word k (from 0) of a blank-separated list.
std::string word(const char* list, int k) {
  // For word("ll_x ll_y size", 1) the scan passes one blank and returns "ll_y". A k past the last
  // word, or an empty list, gives an empty string.
  const char* start = list;
  for (int w = 0; w < k && start != nullptr; w++) {
    start = std::strchr(start, ' ');
    if (start != nullptr) start++;
  }
  return start != nullptr ? std::string(start, std::strcspn(start, " ")) : std::string();
}

// Whether arg is one of the blank-separated names; a name ending in '*'
// stands for every option that begins with the rest of it.
bool is_named(const char* names, const char* arg) {
  // Walks the names one at a time. "-ignore_*" matches "-ignore_class" by prefix, while "-inside"
  // matches only the exact argument, not "-inside_tile".
  for (const char* name = names; *name != '\0';) {
    const size_t length = std::strcspn(name, " ");
    if (name[length - 1] == '*') {
      if (std::strncmp(arg, name, length - 1) == 0) return true;
    } else if (std::strncmp(arg, name, length) == 0 && arg[length] == '\0') {
      return true;
    }
    name += length;
    while (*name == ' ') name++;
  }
  return false;
}

}  // namespace

// One run of LASreadOpener::parse over an argument vector: each argument
// that names an input option is looked up in the option table, and its
// arguments are read, checked, stored and consumed as its row says.
class LASreadOpenerParser {
 public:
  // argv is not copied. parse_option blanks the consumed arguments in place, and the parsers that
  // run later see those blanks.
  LASreadOpenerParser(LASreadOpener& opener, int argc, char* argv[], bool parse_ignore)
      : opener(opener), argc(argc), argv(argv), parse_ignore(parse_ignore) {}

  // True at the end of the arguments or after the help of "-h"; false
  // after a printed error.
  bool run();
  bool gave_help() const { return help; }

 private:
  using Action = bool (*)(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  using Check = bool (*)(const char* option, const Value* v);

  // A row of the option table. `kinds` has one letter an argument:
  //   'f' f32, 'l' f64, 'u' u32: the whole argument is the number;
  //   'a' i32: the leading digits of the argument (atoi), never refused;
  //   's' a string, taken as it is;
  //   'n' (alone) one or more names, up to the next argument that is empty
  //       or begins with '-';
  // and a number may be followed by its limit: '+' above zero, '!' not
  // zero. Arguments an option takes only sometimes are its action's to
  // take.
  struct Option {
    // As typed, blank-separated; "-name*" matches every option beginning
    // with "-name".
    const char* names;
    const char* kinds;
    // What the option needs, as messages say it: "3 arguments: ll_x ll_y size".
    const char* usage;
    // Stores the values; false after a printed error.
    Action action;
    // The arguments' names in messages, blank-separated.
    const char* argument_names = "";
    Wording wording = Wording::area;
    // A test across the arguments, printing its own message.
    Check check = nullptr;
    // The missing-argument text where it differs from `usage`.
    const char* missing = nullptr;
  };
  // Bounds the values array; parse_option asserts that no row's kinds call for more arguments than
  // this.
  static constexpr int max_arguments = 8;
  static const Option options[];

  static const Option* find(const char* arg);
  bool parse_option(const Option& row);
  bool read_argument(const Option& row, int k, char kind, char limit, Value* value) const;
  // An argument counts as a name only if it exists, is not blanked and does not begin with '-'. A
  // negative number or a blanked argument therefore ends a run of names.
  bool is_name(int k) const { return k < available && args[k][0] != '\0' && args[k][0] != '-'; }
  void print_missing(const Option& row) const;
  void print_unreadable(const Option& row, int k) const;
  void print_refused(const Option& row, int k, const char* value) const;

  static bool check_rectangle(const char* option, const Value* v);
  static bool leave_for_ignore(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  static bool refuse_inside(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  static bool add_attribute(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  static bool load_list(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  static bool load_neighbor_list(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  static bool number_flightlines(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);
  static bool set_flightline_index(LASreadOpenerParser& p, LASreadOpener& o, const Value* v);

  LASreadOpener& opener;
  int argc;
  char** argv;
  bool parse_ignore;
  // Starts at 1 to pass over argv[0]. leave_for_ignore lets the ignore parser move it.
  int i = 1;
  bool help = false;
  // The option being parsed (it points into argv[i], which consuming the
  // option blanks), the arguments after it, how many there are and how
  // many it takes, and whether it stays in place for another parser.
  const char* option = nullptr;
  char** args = nullptr;
  int available = 0;
  int taken = 0;
  bool leave = false;
};

// The action of a row that only stores what it read.
#define STORE(...)                                                                                   \
  []([[maybe_unused]] LASreadOpenerParser& p, LASreadOpener& o, [[maybe_unused]] const Value* v) { \
    __VA_ARGS__;                                                                                     \
    return true;                                                                                     \
  }

// Rows are tried in order, so a prefix row catches only what the rows
// above it leave.
const LASreadOpenerParser::Option LASreadOpenerParser::options[] = {
    {"-i", "n", "at least 1 argument: file_name or wild_card", STORE(o.add_names(p.args, p.taken, false))},
    {"-ignore_*", "", "", leave_for_ignore},
    // areas
    {"-inside_tile", "fff+", "3 arguments: ll_x ll_y size",
     STORE(o.inside_tile = std::vector<float>{v[0].f32, v[1].f32, v[2].f32}), "ll_x ll_y size"},
    {"-inside_circle", "lll+", "3 arguments: center_x center_y radius",
     STORE(o.inside_circle = std::vector<double>{v[0].f64, v[1].f64, v[2].f64}), "center_x center_y radius"},
    {"-inside -inside_rectangle", "llll", "4 arguments: min_x min_y max_x max_y",
     STORE(o.inside_rectangle = std::vector<double>{v[0].f64, v[1].f64, v[2].f64, v[3].f64}),
     "min_x min_y max_x max_y", Wording::area, check_rectangle},
    {"-inside*", "", "", refuse_inside},
    // text input
    {"-iadd_extra -iadd_attribute", "ass", "3 arguments: data_type name description", add_attribute},
    {"-iparse", "s", "1 argument: string", STORE(o.parse_string = std::string(p.args[0]))},
    {"-iskip", "u!", "1 argument: number_of_lines", STORE(o.skip_lines = v[0].u32), "number", Wording::count},
    {"-io_ibuffer", "u!", "1 argument: size", STORE(o.io_ibuffer_size = v[0].u32), "size", Wording::count},
    {"-itranslate_intensity", "f!", "1 argument: translation", STORE(o.translate_intensity = v[0].f32), "",
     Wording::factor},
    {"-iscale_intensity", "f!", "1 argument: scale", STORE(o.scale_intensity = v[0].f32), "", Wording::factor},
    {"-itranslate_scan_angle", "f!", "1 argument: translation", STORE(o.translate_scan_angle = v[0].f32), "",
     Wording::factor},
    {"-iscale_scan_angle", "f!", "1 argument: scale", STORE(o.scale_scan_angle = v[0].f32), "", Wording::factor},
    {"-ipts", "", "", STORE(o.itxt = o.ipts = true)},
    {"-iptx", "", "", STORE(o.itxt = o.iptx = true)},
    {"-iptx_transform", "", "", STORE(o.itxt = o.iptx_transform = true)},
    {"-itxt", "", "", STORE(o.itxt = true)},
    // quantization
    {"-rescale", "l!l!l!", "3 arguments: rescale_x rescale_y rescale_z",
     STORE(o.scale_factor = std::vector<double>{v[0].f64, v[1].f64, v[2].f64}), "rescale_x rescale_y rescale_z",
     Wording::scale},
    // A z scale of 0 keeps the file's.
    {"-rescale_xy", "l!l!", "3 arguments: rescale_x rescale_y",
     STORE(o.scale_factor = std::vector<double>{v[0].f64, v[1].f64, 0.0}), "rescale_x rescale_y", Wording::scale,
     nullptr, "2 argument: rescale_x rescale_y"},
    {"-rescale_z", "l!", "1 argument: rescale_z", STORE(o.scale_factor = std::vector<double>{0.0, 0.0, v[0].f64}),
     "rescale_z", Wording::scale},
    {"-reoffset", "lll", "3 arguments: reoffset_x, reoffset_y, reoffset_z",
     STORE(o.offset = std::vector<double>{v[0].f64, v[1].f64, v[2].f64}), "reoffset_x reoffset_y reoffset_z",
     Wording::scale},
    {"-auto_reoffset", "", "", STORE(o.auto_reoffset = true)},
    // inputs and how they are read
    {"-unique", "", "", STORE(o.unique = true)},
    {"-comma_not_point", "", "", STORE(o.comma_not_point = true)},
    {"-stdin", "", "", STORE(o.use_stdin = true)},
    {"-stored", "", "", STORE(o.stored = true)},
    {"-lof", "s", "1 argument: list_of_files", load_list},
    {"-apply_file_source_ID", "", "", STORE(o.apply_file_source_ID = true)},
    {"-files_are_flightlines -faf", "", "", number_flightlines},
    {"-faf_index", "a", "1 argument: index", set_flightline_index},
    {"-merged", "", "", STORE(o.merged = true)},
    {"-buffered", "f+", "1 argument: buffer_size", STORE(o.buffered = v[0].f32), "buffer_size", Wording::buffer},
    {"-temp_files", "s", "1 argument: base name", STORE(o.temp_file_base = std::string(p.args[0]))},
    {"-neighbors", "n", "at least 1 argument: file_name or wild_card", STORE(o.add_names(p.args, p.taken, true))},
    {"-neighbors_lof", "s", "at least 1 argument: file_name", load_neighbor_list},
    {"-pipe_on", "", "", STORE(o.pipe_on = true)},
    {"-populate", "", "", STORE(o.populate_header = true)},
    {"-do_not_populate", "", "", STORE(o.populate_header = false)},
};

#undef STORE

// Returns the first row in table order whose names match. An argument that no row names gets null
// and is left for the filter and transform parsers.
const LASreadOpenerParser::Option* LASreadOpenerParser::find(const char* arg) {
  for (const Option& row : options) {
    if (is_named(row.names, arg)) return &row;
  }
  return nullptr;
}

bool LASreadOpenerParser::run() {
  for (i = 1; i < argc; i++) {
    // Arguments already blanked by an earlier option are skipped.
    if (argv[i][0] == '\0') continue;
    // -h prints every parser's usage and ends the run at once. The remaining arguments are not
    // parsed, and parse() then returns true without setting up a filter or transform.
    if (std::strcmp(argv[i], "-h") == 0) {
      LASfilter::usage();
      LAStransform::usage();
      LASignore::usage();
      opener.usage();
      help = true;
      return true;
    }
    const Option* row = find(argv[i]);
    // Unknown arguments stay in place; only a failing option stops the run.
    if (row != nullptr && !parse_option(*row)) return false;
  }
  return true;
}

bool LASreadOpenerParser::parse_option(const Option& row) {
  // The state set here is what actions and messages read through p: the option text, the arguments
  // after it, how many are available and how many are taken.
  option = argv[i];
  args = argv + i + 1;
  available = argc - i - 1;
  taken = 0;
  leave = false;
  Value values[max_arguments] = {};
  // For 'n' at least one name is needed, and taken then counts the run of names: "-i a.las b.las
  // -merged" takes 2.
  if (row.kinds[0] == 'n') {
    if (!is_name(0)) {
      print_missing(row);
      return false;
    }
    while (is_name(taken)) taken++;
  } else {
    int count = 0;
    // Limit letters are not arguments, so "fff+" needs 3 arguments and "l!l!l!" also needs 3.
    for (const char* kind = row.kinds; *kind != '\0'; kind++) count += is_limit(*kind) ? 0 : 1;
    assert(count <= max_arguments);
    // Every argument must be there before the first is read.
    if (count > available) {
      print_missing(row);
      return false;
    }
    // kind steps over a limit letter so that the next argument lines up with the next kind letter;
    // taken ends as the number of arguments read.
    for (const char* kind = row.kinds; *kind != '\0'; kind++, taken++) {
      const char limit = is_limit(kind[1]) ? kind[1] : '\0';
      if (!read_argument(row, taken, *kind, limit, &values[taken])) return false;
      if (limit != '\0') kind++;
    }
  }
  // The check sees every value before the action stores anything, so a refused rectangle leaves
  // the opener unchanged.
  if (row.check != nullptr && !row.check(option, values)) return false;
  if (!row.action(*this, opener, values)) return false;
  // leave_for_ignore has already let the ignore parser blank its own arguments and set i, so
  // neither is done here.
  if (leave) return true;
  // Blanks the option and each taken argument, including those an action took for itself, so that
  // later parsers such as LASfilter's do not see them. i then moves to the last of them, and run's
  // loop steps past it.
  for (int k = 0; k <= taken; k++) argv[i + k][0] = '\0';
  i += taken;
  return true;
}

// String kinds are not read here; actions take them from args themselves. 'a' reads only the
// leading digits and is never refused.
bool LASreadOpenerParser::read_argument(const Option& row, int k, char kind, char limit, Value* value) const {
  const char* text = args[k];
  bool readable = true;
  switch (kind) {
    case 'f': readable = scan_whole_float(text, &value->f32); break;
    case 'l': readable = scan_whole_double(text, &value->f64); break;
    case 'u': readable = scan_whole_uint32(text, &value->u32); break;
    case 'a': value->i32 = prefix_int32_wrapped(text); return true;
    default: return true;
  }
  if (!readable) {
    print_unreadable(row, k);
    return false;
  }
  if (limit == '\0') return true;
  // Each number is widened to double for the limit test; a u32 converts exactly.
  const double number = kind == 'f' ? value->f32 : kind == 'l' ? value->f64 : value->u32;
  // NaN is not above zero, but it is not zero either.
  if (limit == '+' ? number > 0.0 : number != 0.0) return true;
  // "%f" of the largest double takes 317 characters.
  char shown[400];
  // Counts are shown as integers and floating values with six decimals, as in 0.000000.
  if (kind == 'u') {
    std::snprintf(shown, sizeof(shown), "%u", value->u32);
  } else {
    std::snprintf(shown, sizeof(shown), "%f", number);
  }
  // Example: "-iskip 0" is refused with "ERROR: '-iskip' needs 1 argument: number_of_lines but 0
  // is not valid."
  print_refused(row, k, shown);
  return false;
}

void LASreadOpenerParser::print_missing(const Option& row) const {
  // A row's missing text replaces its usage only in this message; -rescale_xy is the row that has
  // one.
  std::fprintf(stderr, "ERROR: '%s' needs %s\n", option, row.missing != nullptr ? row.missing : row.usage);
}

void LASreadOpenerParser::print_unreadable(const Option& row, int k) const {
  const char* text = args[k];
  // The argument's name is word k of argument_names. Rows without names give an empty word, and
  // the factor wording leaves the name out.
  const std::string name = word(row.argument_names, k);
  switch (row.wording) {
    case Wording::area:
      std::fprintf(stderr, "ERROR: '%s' needs %s, but '%s' is not a valid %s.\n", option, row.usage, text,
                   name.c_str());
      break;
    case Wording::scale:
      std::fprintf(stderr, "ERROR: '%s' needs %s, but '%s' is not a valid %s\n", option, row.usage, text,
                   name.c_str());
      break;
    case Wording::count:
      std::fprintf(stderr, "ERROR: '%s' needs %s but '%s' is not a valid %s.\n", option, row.usage, text,
                   name.c_str());
      break;
    case Wording::factor:
      std::fprintf(stderr, "ERROR: '%s' needs %s but '%s' is not valid.\n", option, row.usage, text);
      break;
    case Wording::buffer:
      std::fprintf(stderr, "ERROR: '%s' needs %s. but '%s' is not a valid %s\n", option, row.usage, text,
                   name.c_str());
      break;
  }
}

void LASreadOpenerParser::print_refused(const Option& row, int k, const char* value) const {
  const std::string name = word(row.argument_names, k);
  switch (row.wording) {
    case Wording::area:
      std::fprintf(stderr, "ERROR: '%s' needs %s, but %s is not valid a %s.\n", option, row.usage, value,
                   name.c_str());
      break;
    case Wording::scale:
      std::fprintf(stderr, "ERROR: '%s' needs %s, but %s is not a valid %s\n", option, row.usage, value,
                   name.c_str());
      break;
    case Wording::count:
    case Wording::factor:
      std::fprintf(stderr, "ERROR: '%s' needs %s but %s is not valid.\n", option, row.usage, value);
      break;
    case Wording::buffer:
      std::fprintf(stderr, "ERROR: '%s' needs %s, but %s is not valid\n", option, row.usage, value);
      break;
  }
}

bool LASreadOpenerParser::check_rectangle(const char* option, const Value* v) {
  // The negated comparison refuses equal bounds and NaN as well as reversed ones: "-inside 10 0 10
  // 5" fails on the x pair.
  if (!(v[0].f64 < v[2].f64)) {
    std::fprintf(stderr,
                 "ERROR: '%s' needs 4 arguments: min_x min_y max_x max_y, but %lf / %lf are not a valid min_x / "
                 "max_x pair.\n",
                 option, v[0].f64, v[2].f64);
    return false;
  }
  if (!(v[1].f64 < v[3].f64)) {
    std::fprintf(stderr,
                 "ERROR: '%s' needs 4 arguments: min_x min_y max_x max_y, but %lf / %lf are not a valid min_y / "
                 "max_y pair.\n",
                 option, v[1].f64, v[3].f64);
    return false;
  }
  return true;
}

bool LASreadOpenerParser::leave_for_ignore(LASreadOpenerParser& p, LASreadOpener& o, const Value*) {
  // Tools that pass parse_ignore as false refuse every option beginning with -ignore_.
  if (!p.parse_ignore) {
    std::fprintf(stderr, "ERROR: this tool does not process '-ignore_xxxx' options\n");
    return false;
  }
  // The ignore set accumulates every "-ignore_" option; it blanks what it
  // takes and leaves i at the last argument it consumed.
  if (!o.parsed_ignore) o.parsed_ignore = std::make_unique<LASignore>();
  // The set is created once and kept across parse calls. ignore points at it, so configure and
  // open_buffered hand it to every reader.
  o.ignore = o.parsed_ignore.get();
  p.leave = true;
  return o.ignore->parse(p.i, p.argc, p.argv);
}

// Reached only by an -inside name that the exact rows above do not match, for example -inside_box.
bool LASreadOpenerParser::refuse_inside(LASreadOpenerParser& p, LASreadOpener&, const Value*) {
  std::fprintf(stderr, "ERROR: unknown '-inside' option '%s'\n", p.option);
  return false;
}

// Up to five optional numbers follow the description: scale, offset,
// pre-scale, pre-offset, no_data.
bool LASreadOpenerParser::add_attribute(LASreadOpenerParser& p, LASreadOpener& o, const Value* v) {
  LASinputAttribute attribute;
  // The data type is read from leading digits and never refused by the parser; name and
  // description are the next two arguments as typed.
  attribute.data_type = v[0].i32;
  attribute.name = p.args[1];
  attribute.description = p.args[2];
  // Each optional number is looked at only when the one before it was
  // taken; an offset may be a literal zero.
  auto literal_zero = [](const char* t) { return std::strcmp(t, "0") == 0 || std::strcmp(t, "0.0") == 0; };
  double* targets[5] = {&attribute.scale, &attribute.offset, &attribute.pre_scale, &attribute.pre_offset,
                        &attribute.no_data};
  const bool zero_allowed[5] = {false, true, false, true, false};
  // taken is 3 here, after the three fixed arguments. Each accepted number raises it, so
  // parse_option blanks that number too.
  for (int k = 0; k < 5 && p.taken < p.available; k++) {
    const char* text = p.args[p.taken];
    const double number = prefix_double_or_zero(text);
    // A number that reads as zero ends the run, unless it is an offset or pre-offset typed as "0"
    // or "0.0". After "5 h desc 0.01 0 0.0", scale is 0.01 and offset 0; "0.0" in the pre-scale
    // place stops the run and stays unconsumed.
    if (number == 0.0 && !(zero_allowed[k] && literal_zero(text))) break;
    *targets[k] = number;
    ++p.taken;
  }
  // An unsupported type only warns. Its numbers are still consumed, and parsing goes on.
  if (attribute.data_type < 1 || attribute.data_type > 10) {
    std::fprintf(stderr, "WARNING: attribute data type %d not supported. ignoring attribute '%s'.\n",
                 attribute.data_type, attribute.name.c_str());
  } else if (static_cast<int32_t>(o.attributes.size()) >= LASreadOpener::max_attributes) {
    std::fprintf(stderr, "ERROR: at most %d attributes can be added with '%s'\n", LASreadOpener::max_attributes,
                 p.option);
    return false;
  } else {
    o.attributes.push_back(std::move(attribute));
  }
  return true;
}

bool LASreadOpenerParser::load_list(LASreadOpenerParser& p, LASreadOpener& o, const Value*) {
  // add_list_of_files fails only when the list cannot be opened, after printing its own error, so
  // this adds a second line.
  if (!o.add_list_of_files(p.args[0], o.unique)) {
    std::fprintf(stderr, "ERROR: cannot load list of files '%s'\n", p.args[0]);
    return false;
  }
  return true;
}

bool LASreadOpenerParser::load_neighbor_list(LASreadOpenerParser& p, LASreadOpener& o, const Value*) {
  if (!o.add_neighbor_list_of_files(p.args[0], o.unique)) {
    std::fprintf(stderr, "ERROR: cannot load neighbor list of files '%s'\n", p.args[0]);
    return false;
  }
  return true;
}

// The start number is the next argument only when it begins with 1 to 9.
bool LASreadOpenerParser::number_flightlines(LASreadOpenerParser& p, LASreadOpener& o, const Value*) {
  // "-faf 5" starts at 5 and takes the argument. "-faf 0" or "-faf -i" starts at 1 and leaves the
  // next argument for its own row.
  if (p.available > 0 && p.args[0][0] >= '1' && p.args[0][0] <= '9') {
    o.files_are_flightlines = prefix_int32_wrapped(p.args[0]);
    // Too-large values only warn; the uint16_t cast in the open functions later keeps the low 16
    // bits of the sum, so 65536 becomes 0.
    if (o.files_are_flightlines > 65535) {
      std::fprintf(stderr, "WARNING: files_are_flightlines start value %d is too large\n", o.files_are_flightlines);
    }
    p.taken = 1;
  } else {
    o.files_are_flightlines = 1;
  }
  // Summed in 64 bits so that the check itself cannot overflow.
  if (static_cast<int64_t>(o.files_are_flightlines) + o.files_are_flightlines_index > 65535) {
    std::fprintf(stderr, "WARNING: files_are_flightlines start value %d plus index %d is too large\n",
                 o.files_are_flightlines, o.files_are_flightlines_index);
  }
  return true;
}

bool LASreadOpenerParser::set_flightline_index(LASreadOpenerParser&, LASreadOpener& o, const Value* v) {
  const int32_t index = v[0].i32;
  // Stored less one; the smallest index has nothing below it.
  o.files_are_flightlines_index = index == INT32_MIN ? INT32_MIN : index - 1;
  // The warnings test the index as typed, not the stored value.
  if (index >= 65536) {
    std::fprintf(stderr, "WARNING: files_are_flightlines_index index value %d is too large\n", index);
  }
  if (static_cast<int64_t>(index) + o.files_are_flightlines > 65535) {
    std::fprintf(stderr, "WARNING: files_are_flightlines start value %d plus index %d is too large\n",
                 o.files_are_flightlines, index);
  }
  return true;
}

bool LASreadOpener::parse(int argc, char* argv[], bool parse_ignore) {
  // The opener's own options are parsed first, so LASfilter and LAStransform see argv with those
  // options blanked.
  LASreadOpenerParser parser(*this, argc, argv, parse_ignore);
  if (!parser.run()) return false;
  if (parser.gave_help()) return true;
  // These tests run after every argument has been read, so the order of options on the command
  // line does not matter.
  if (!neighbors.empty()) {
    if (files.size() > 1) {
      std::fprintf(stderr, "ERROR: neighbors only supported for one buffered input file, not for %d\n",
                   static_cast<int>(files.size()));
      return false;
    }
    if (buffered == 0.0f) {
      std::fprintf(stderr, "ERROR: neighbors only make sense when used with '-buffered 50' or similar\n");
      return false;
    }
  }
  // A filter from an earlier parse call is cleaned and reused; a failed parse leaves no filter at
  // all.
  if (parsed_filter) {
    parsed_filter->clean();
  } else {
    parsed_filter = std::make_unique<LASfilter>();
  }
  if (!parsed_filter->parse(argc, argv)) {
    parsed_filter.reset();
    filter = nullptr;
    return false;
  }
  // A filter without criteria is dropped, so readers get null rather than an empty filter.
  if (parsed_filter->get_number_of_criteria() == 0) parsed_filter.reset();
  filter = parsed_filter.get();
  if (parsed_transform) {
    parsed_transform->clean();
  } else {
    parsed_transform = std::make_unique<LAStransform>();
  }
  // ptx_matrix pointed at an operation of the transform being cleaned or replaced, so it is
  // forgotten before open_txt could delete it.
  transform = nullptr;
  ptx_matrix = nullptr;
  // On a failed transform parse, the filter set above stays in place.
  if (!parsed_transform->parse(argc, argv)) {
    parsed_transform.reset();
    return false;
  }
  if (parsed_transform->get_number_of_operations() == 0) {
    if (parsed_transform->is_filtered()) {
      std::fprintf(stderr, "WARNING: no LAStransform specified. '-filtered_transform' has no effect.\n");
    }
    parsed_transform.reset();
  } else if (parsed_transform->is_filtered()) {
    // -filtered_transform hands the filter to the transform, which then owns it, and readers get
    // no filter.
    if (parsed_filter) {
      // The filter now only limits the transform; the stream is not
      // filtered.
      parsed_transform->set_filter(parsed_filter.release());
      filter = nullptr;
    } else {
      std::fprintf(stderr, "WARNING: no LASfilter specified. '-filtered_transform' has no effect.\n");
    }
  }
  // Flightline numbering and -apply_file_source_ID both need a transform to stamp point sources,
  // so one is made even when it has no operations.
  if ((files_are_flightlines != 0 || apply_file_source_ID) && !parsed_transform) {
    parsed_transform = std::make_unique<LAStransform>();
  }
  // The point source stamp, whose value open() sets for each file.
  if (files_are_flightlines != 0 || apply_file_source_ID) parsed_transform->set_point_source(0);
  transform = parsed_transform.get();
  return true;
}

bool LASreadOpener::configure(LASreader* reader, bool las) const {
  // Filter, transform and ignore are set first, as null pointers when they are unset.
  reader->set_filter(filter);
  reader->set_transform(transform);
  reader->set_ignore(ignore);
  // LAS readers get a single area query: rectangle wins over tile, and tile over circle, and the
  // result of that one call is returned. Other readers get every area that is set, and the first
  // one that fails gives false.
  if (las) {
    if (inside_rectangle) {
      const std::vector<double>& r = *inside_rectangle;
      return reader->inside_rectangle(r[0], r[1], r[2], r[3]);
    }
    if (inside_tile) {
      const std::vector<float>& t = *inside_tile;
      return reader->inside_tile(t[0], t[1], t[2]);
    }
    if (inside_circle) {
      const std::vector<double>& c = *inside_circle;
      return reader->inside_circle(c[0], c[1], c[2]);
    }
    return true;
  }
  if (inside_tile && !reader->inside_tile((*inside_tile)[0], (*inside_tile)[1], (*inside_tile)[2])) return false;
  if (inside_circle && !reader->inside_circle((*inside_circle)[0], (*inside_circle)[1], (*inside_circle)[2])) {
    return false;
  }
  if (inside_rectangle) {
    const std::vector<double>& r = *inside_rectangle;
    if (!reader->inside_rectangle(r[0], r[1], r[2], r[3])) return false;
  }
  return true;
}

// Builds one reader over every listed file. file_name_current is set to the list size, so the next
// open() returns null.
LASreader* LASreadOpener::open_merged() {
  auto reader = std::make_unique<LASreaderMerged>();
  reader->set_scale_factor(get_scale_factor());
  reader->set_offset(get_offset());
  reader->set_parse_string(get_parse_string());
  reader->set_skip_lines(skip_lines);
  reader->set_populate_header(populate_header);
  reader->set_keep_lastiling(keep_lastiling);
  reader->set_translate_intensity(translate_intensity);
  reader->set_scale_intensity(scale_intensity);
  reader->set_translate_scan_angle(translate_scan_angle);
  reader->set_scale_scan_angle(scale_scan_angle);
  reader->set_io_ibuffer_size(static_cast<int32_t>(io_ibuffer_size));
  reader->set_file_reader_wrapper(file_reader_wrapper);
  for (const LASinputFile& f : files) {
    // When any listed file had an ID, every file is added with its ID field, including files
    // listed without one.
    const bool added = have_IDs ? reader->add_file_name(f.name.c_str(), f.ID) : reader->add_file_name(f.name.c_str());
    // Bounds are passed only for a name the merged reader accepted.
    if (added && f.have_bounds) reader->set_listed_bounds(f.min_x, f.min_y, f.max_x, f.max_y);
  }
  file_name_current = static_cast<uint32_t>(files.size());
  if (!reader->open()) {
    std::fprintf(stderr, "ERROR: cannot open lasreadermerged with %d file names\n", static_cast<int>(files.size()));
    return nullptr;
  }
  if (files_are_flightlines != 0) reader->set_files_are_flightlines(files_are_flightlines);
  if (apply_file_source_ID) reader->set_apply_file_source_ID(true);
  // On failure the unique_ptr deletes the reader, so no caller gets a half-configured one.
  if (!configure(reader.get(), true)) return nullptr;
  return reader.release();
}

LASreader* LASreadOpener::open_txt(const char* name) {
  std::unique_ptr<LASreaderTXT> reader;
  const double* s = get_scale_factor();
  const double* o = get_offset();
  // The reader class follows what was given: both rescale and reoffset, only one of them, or
  // neither.
  if (s != nullptr && o != nullptr) {
    reader = std::make_unique<LASreaderTXTrescalereoffset>(s[0], s[1], s[2], o[0], o[1], o[2]);
  } else if (s != nullptr) {
    reader = std::make_unique<LASreaderTXTrescale>(s[0], s[1], s[2]);
  } else if (o != nullptr) {
    reader = std::make_unique<LASreaderTXTreoffset>(o[0], o[1], o[2]);
  } else {
    reader = std::make_unique<LASreaderTXT>();
  }
  // -ipts takes precedence, and with it the PTX settings are ignored.
  if (ipts) {
    reader->set_pts(true);
  } else {
    if (iptx) reader->set_ptx(true);
    if (iptx_transform) reader->set_ptx_transform(true);
  }
  // Only values that differ from the defaults, 0 for translations and 1 for scales, are passed on.
  if (translate_intensity != 0.0f) reader->set_translate_intensity(translate_intensity);
  if (scale_intensity != 1.0f) reader->set_scale_intensity(scale_intensity);
  if (translate_scan_angle != 0.0f) reader->set_translate_scan_angle(translate_scan_angle);
  if (scale_scan_angle != 1.0f) reader->set_scale_scan_angle(scale_scan_angle);
  // A refused attribute makes the whole open fail.
  for (const LASinputAttribute& a : attributes) {
    if (!reader->add_attribute(a.data_type, a.name.c_str(), a.description.c_str(), a.scale, a.offset, a.pre_scale,
                               a.pre_offset, a.no_data)) {
      return nullptr;
    }
  }
  // From stdin no file name is given and the header is never populated.
  const bool opened = name != nullptr
                          ? reader->open(name, point_type, get_parse_string(), skip_lines, populate_header)
                          : reader->open(stdin, nullptr, point_type, get_parse_string(), skip_lines, false);
  if (!opened) {
    std::fprintf(stderr, "ERROR: cannot open lasreadertxt with file name '%s'\n", name != nullptr ? name : "stdin");
    return nullptr;
  }
  // Applies only with -iptx_transform and a file that carries a matrix. The transform is created
  // here if parse made none, and transform is pointed at it.
  if (iptx_transform && reader->has_ptx_transform()) {
    // The scanner's matrix moves this file's points; it replaces the one of
    // a PTX file opened before, so that matrices do not pile up.
    if (!parsed_transform) parsed_transform = std::make_unique<LAStransform>();
    if (ptx_matrix != nullptr) parsed_transform->delete_operation(ptx_matrix);
    ptx_matrix = new LASoperationTransformMatrix(reader->get_ptx_transform());
    parsed_transform->add_operation(ptx_matrix);
    transform = parsed_transform.get();
  }
  // When open() takes the next listed file, it has already advanced file_name_current, so the
  // first listed file adds 1 to start plus index. The uint16_t cast keeps the low 16 bits.
  if (files_are_flightlines != 0) {
    const int32_t position = static_cast<int32_t>(file_name_current);
    reader->header.file_source_ID =
        static_cast<uint16_t>(files_are_flightlines_index + files_are_flightlines + position);
  }
  if (!configure(reader.get(), false)) return nullptr;
  return reader.release();
}

LASreader* LASreadOpener::open_built(LASinputKind kind, const char* name) {
  LASbuiltSettings settings;
  settings.scale_factor = get_scale_factor();
  settings.offset = get_offset();
  settings.comma_not_point = comma_not_point;
  settings.translate_intensity = translate_intensity;
  settings.scale_intensity = scale_intensity;
  // Serves every input kind that open() does not send to open_las or open_txt. make_built_reader
  // picks the class from kind and gets only the settings filled in above.
  std::unique_ptr<LASreaderBuilt> reader = make_built_reader(kind, settings);
  if (!reader->open(name)) {
    std::fprintf(stderr, "ERROR: cannot open %s with file name '%s'\n", input_kind_info(kind).reader, name);
    return nullptr;
  }
  // Numbered the same way as in open_txt.
  if (files_are_flightlines != 0) {
    const int32_t position = static_cast<int32_t>(file_name_current);
    reader->header.file_source_ID =
        static_cast<uint16_t>(files_are_flightlines_index + files_are_flightlines + position);
  }
  if (!configure(reader.get(), false)) return nullptr;
  return reader.release();
}

LASreader* LASreadOpener::open_las(const char* name) {
  std::unique_ptr<LASreaderLAS> reader;
  const double* s = get_scale_factor();
  const double* o = get_offset();
  if (s != nullptr && o != nullptr) {
    reader = std::make_unique<LASreaderLASrescalereoffset>(s[0], s[1], s[2], o[0], o[1], o[2]);
  } else if (s != nullptr && auto_reoffset) {
    reader = std::make_unique<LASreaderLASrescalereoffset>(s[0], s[1], s[2]);
  } else if (s != nullptr) {
    reader = std::make_unique<LASreaderLASrescale>(s[0], s[1], s[2], true);
  } else if (o != nullptr) {
    reader = std::make_unique<LASreaderLASreoffset>(o[0], o[1], o[2]);
  } else if (auto_reoffset) {
    reader = std::make_unique<LASreaderLASreoffset>();
  } else {
    reader = std::make_unique<LASreaderLAS>();
  }
  // A copy kept or piped on holds every field, whatever the run needs.
  const uint32_t fields = stored || pipe_on ? 0xFFFFFFFF : decompress_selective;
  if (!reader->open(name, static_cast<int32_t>(io_ibuffer_size), false, fields)) {
    std::fprintf(stderr, "ERROR: cannot open lasreaderlas with file name '%s'\n", name);
    return nullptr;
  }
  // A spatial index beside the file replaces one stored inside it.
  (void)reader->read_index_beside(name);
  if (files_are_flightlines != 0) {
    const int32_t position = static_cast<int32_t>(file_name_current);
    reader->header.file_source_ID =
        static_cast<uint16_t>(files_are_flightlines_index + files_are_flightlines + position);
  } else if (apply_file_source_ID && transform != nullptr) {
    transform->set_point_source(reader->header.file_source_ID);
  }
  if (!configure(reader.get(), true)) return nullptr;
  return reader.release();
}

void LASreadOpener::add_neighbors(LASreaderBuffered& reader, const std::vector<LASinputFile>& list,
                                  std::unique_ptr<LASkdtreeRectangles>& kdtree, const double* area,
                                  const std::string& skip) {
  // The tree answers only for a list whose every file has a box, and only
  // a box that is one can ask it.
  bool use_tree = !list.empty() && area != nullptr && area[0] <= area[2] && area[1] <= area[3];
  // A single file without bounds sends the whole list to the plain loop below.
  for (const LASinputFile& f : list) use_tree = use_tree && f.have_bounds;
  if (use_tree) {
    // The tree is built once per list and reused until add_file extends that list and resets it.
    // Its indices follow list order, which is why list[i] names the match.
    if (!kdtree) {
      kdtree = std::make_unique<LASkdtreeRectangles>();
      for (const LASinputFile& f : list) kdtree->add(f.min_x, f.min_y, f.max_x, f.max_y);
      (void)kdtree->build();
    }
    (void)kdtree->overlap(area[0], area[1], area[2], area[3]);
    uint32_t i;
    // get_overlap hands out one index for each box that overlaps the area, until none are left.
    while (kdtree->get_overlap(i)) {
      // skip is the central file's name, which is on the main list too; without this test the file
      // would be its own neighbor.
      if (list[i].name != skip) reader.add_neighbor_file_name(list[i].name.c_str());
    }
    return;
  }
  // Without a usable box, every file in the list except the central one is added.
  for (const LASinputFile& f : list) {
    if (f.name != skip) reader.add_neighbor_file_name(f.name.c_str());
  }
}

LASreader* LASreadOpener::open_buffered(const char* other_file_name, bool reset_after_other) {
  auto reader = std::make_unique<LASreaderBuffered>();
  reader->set_buffer_size(buffered);
  reader->set_scale_factor(get_scale_factor());
  reader->set_offset(get_offset());
  reader->set_parse_string(get_parse_string());
  reader->set_skip_lines(skip_lines);
  reader->set_populate_header(populate_header);
  reader->set_io_ibuffer_size(static_cast<int32_t>(io_ibuffer_size));
  reader->set_translate_intensity(translate_intensity);
  reader->set_scale_intensity(scale_intensity);
  reader->set_translate_scan_angle(translate_scan_angle);
  reader->set_scale_scan_angle(scale_scan_angle);
  const LASinputFile* listed = nullptr;
  // A given name overrides the list, and reset_after_other also rewinds the list. Otherwise the
  // next listed file is taken and the position advanced.
  if (other_file_name != nullptr) {
    file_name = other_file_name;
    if (reset_after_other) file_name_current = 0;
  } else {
    // open() has already returned null when the list is used up, so this index is in range.
    listed = &files[file_name_current];
    file_name = listed->name;
    file_name_current++;
  }
  have_file_name = true;
  const char* name = file_name.c_str();
  reader->set_file_name(name);
  // The central box grown by the buffer: as the file list gave it, else
  // from the header of a LAS file.
  double area[4];
  bool have_area = false;
  if (listed != nullptr && listed->have_bounds) {
    area[0] = listed->min_x;
    area[1] = listed->min_y;
    area[2] = listed->max_x;
    area[3] = listed->max_y;
    have_area = true;
  } else if (input_kind_of(name).kind == LASinputKind::las) {
    LASreaderLAS peek;
    // Only the header is read, to get the box. If the file cannot be opened, no box is known and
    // every listed file becomes a neighbor.
    if (peek.open(name, 512, true)) {
      area[0] = peek.header.min_x;
      area[1] = peek.header.min_y;
      area[2] = peek.header.max_x;
      area[3] = peek.header.max_y;
      have_area = true;
      peek.close();
    }
  }
  // A box from 0 to 1000 in x with -buffered 50 becomes -50 to 1050, so files that lie within 50
  // of the box count as neighbors.
  if (have_area) {
    area[0] -= buffered;
    area[1] -= buffered;
    area[2] += buffered;
    area[3] += buffered;
  }
  // Both the main list and the neighbor list are searched, each with its own cached tree.
  add_neighbors(*reader, files, file_kdtree, have_area ? area : nullptr, file_name);
  add_neighbors(*reader, neighbors, neighbor_kdtree, have_area ? area : nullptr, file_name);
  reader->set_filter(filter);
  reader->set_transform(transform);
  reader->set_ignore(ignore);
  if (!reader->open()) {
    // The count in the message is the central file plus its neighbors.
    std::fprintf(stderr, "ERROR: cannot open lasreaderbuffered with %d file names\n",
                 static_cast<int>(1 + reader->get_neighbor_file_name_number()));
    return nullptr;
  }
  if (!configure(reader.get(), true)) return nullptr;
  return reader.release();
}

LASreader* LASreadOpener::wrap(LASreader* reader, const char* kind, bool from_stdin) const {
  // -stored wraps first and -pipe_on wraps the result, so a piped reader relays the stored
  // reader's points. kind only shapes the error messages.
  if (stored) {
    auto stored_reader = std::make_unique<LASreaderStored>();
    if (!stored_reader->open(reader)) {
      std::fprintf(stderr, "ERROR: could not open lasreaderstored with %s\n", kind);
      return nullptr;
    }
    reader = stored_reader.release();
  }
  if (pipe_on) {
    auto piped = std::make_unique<LASreaderPipeOn>();
    if (!piped->open(reader)) {
      const bool las = std::strcmp(kind, "lasreaderlas") == 0;
      std::fprintf(stderr, "ERROR: cannot open lasreaderpipeon with %s%s\n", kind,
                   from_stdin && las ? " from stdin" : "");
      return nullptr;
    }
    reader = piped.release();
  }
  return reader;
}

LASreader* LASreadOpener::open(const char* other_file_name, bool reset_after_other) {
  // Criteria with a state (thinning, duplicates) start afresh for each
  // reader, and so do the transform's registers, overflow counters and
  // operation states.
  if (filter != nullptr) filter->reset();
  if (transform != nullptr) transform->reset();
  LASreader* reader = nullptr;
  // The default name for wrap's messages; each branch below replaces it with its own.
  const char* kind = "lasreaderlas";
  bool from_stdin = false;
  // Any file list, or an explicitly given name, turns stdin off for good.
  if (!files.empty() || other_file_name != nullptr) {
    use_stdin = false;
    // Every listed file has been consumed, and null tells the caller that nothing is left.
    if (file_name_current == files.size() && other_file_name == nullptr) return nullptr;
    // Merging needs -merged and either several files or IDs. An explicitly given name is never
    // merged.
    if (other_file_name == nullptr && merged && (files.size() > 1 || have_IDs)) {
      reader = open_merged();
      if (reader == nullptr) return nullptr;
      kind = "lasreadermerged";
    } else if (is_buffered()) {
      reader = open_buffered(other_file_name, reset_after_other);
      if (reader == nullptr) return nullptr;
      kind = "lasreaderbuffered";
    } else {
      if (other_file_name != nullptr) {
        file_name = other_file_name;
        if (reset_after_other) file_name_current = 0;
      } else {
        file_name = files[file_name_current].name;
        file_name_current++;
      }
      have_file_name = true;
      // The point source follows the same numbering that open_txt and open_las give the header:
      // start plus index plus file_name_current, which is already advanced past this file.
      if (files_are_flightlines != 0 && transform != nullptr) {
        const int64_t id = int64_t{files_are_flightlines} + files_are_flightlines_index + file_name_current;
        transform->set_point_source(static_cast<uint16_t>(id));
      }
      const char* name = file_name.c_str();
      // The kind is judged from the name, and its reader string also names the reader in wrap's
      // messages.
      const LASinputKindInfo& info = input_kind_of(name);
      if (info.kind == LASinputKind::las) {
        reader = open_las(name);
      } else if (info.kind == LASinputKind::txt) {
        reader = open_txt(name);
      } else {
        reader = open_built(info.kind, name);
      }
      kind = info.reader;
      if (reader == nullptr) return nullptr;
    }
  } else {
    // Stdin is read by at most one open(): use_stdin is cleared here, and populate_header stays
    // set for the rest of the run.
    if (!use_stdin) return nullptr;
    use_stdin = false;
    populate_header = true;
    from_stdin = true;
    // -itxt reads text from stdin; otherwise LAS is read, choosing the rescale and reoffset class
    // from what was given.
    if (itxt) {
      reader = open_txt(nullptr);
      if (reader == nullptr) return nullptr;
      kind = "lasreadertxt";
    } else {
      std::unique_ptr<LASreaderLAS> las;
      const double* s = get_scale_factor();
      const double* o = get_offset();
      if (s != nullptr && o != nullptr) {
        las = std::make_unique<LASreaderLASrescalereoffset>(s[0], s[1], s[2], o[0], o[1], o[2]);
      } else if (s != nullptr) {
        las = std::make_unique<LASreaderLASrescale>(s[0], s[1], s[2], true);
      } else if (o != nullptr) {
        las = std::make_unique<LASreaderLASreoffset>(o[0], o[1], o[2]);
      } else {
        las = std::make_unique<LASreaderLAS>();
      }
      if (!las->open(stdin)) {
        std::fprintf(stderr, "ERROR: cannot open lasreaderlas from stdin \n");
        return nullptr;
      }
      if (!configure(las.get(), true)) return nullptr;
      reader = las.release();
    }
  }
  // Every successful path ends here, so -stored and -pipe_on apply to each kind of reader.
  return wrap(reader, kind, from_stdin);
}
