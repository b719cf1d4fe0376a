/*
 * Builds and writes a spatial index file for each input named on the command line. tieindex_main
 * first answers "-h", "-help" and "-version" wherever they appear. It then consumes the index
 * options of the table, blanking each option and its value, lets the read opener parse the rest
 * and rejects any argument left non-empty. Standard input and reading options that change the
 * points are refused before any index is built; each input's index is then built and written
 * beside it.
 */
#include "driver/tieindex.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/version.h"
#include "index/lasindex.h"
#include "index/lasindexbuilder.h"
#include "io/lasindexing.h"
#include "io/lasreadopener.h"
#include "las/numberscan.h"

namespace {

// The program's own options, one row each. Numbers follow the whole rule:
// the whole argument must be the number.
struct IndexOption {
  const char* name;
  const char* usage;
  // Parses the option's value into the settings; false makes tieindex_main end with 1 after naming
  // the rejected value.
  bool (*set)(const char* text, LASindexSettings& settings);
};

bool set_tile_size(const char* text, LASindexSettings& s) {
  double size;
  // !(size > 0.0) also rejects NaN, which fails every comparison, and isfinite rejects infinity,
  // so "0", "-5" and a NaN text all fail.
  if (!scan_whole_double(text, &size) || !(size > 0.0) || !std::isfinite(size)) return false;
  s.tile_size = size;
  return true;
}

bool set_threshold(const char* text, LASindexSettings& s) { return scan_whole_uint32(text, &s.threshold); }

bool set_minimum_points(const char* text, LASindexSettings& s) {
  return scan_whole_uint32(text, &s.minimum_points);
}

const IndexOption index_options[] = {
    {"-tile_size", "1 argument: the finest cell size in the input's units (a positive number)", set_tile_size},
    {"-threshold", "1 argument: the largest gap of other points a cell's interval absorbs (default 1000)",
     set_threshold},
    {"-minimum_points", "1 argument: four cells holding fewer points together become one (default 1000)",
     set_minimum_points},
};

void usage(const LASreadOpener& opener) {
  fprintf(stderr, "usage:\n");
  fprintf(stderr, "tieindex -i lidar.las\n");
  fprintf(stderr, "tieindex -i *.las -tile_size 10\n");
  fprintf(stderr, "tieindex -lof file_list.txt -threshold 500 -minimum_points 2000\n");
  fprintf(stderr, "Index options\n");
  for (const IndexOption& o : index_options) fprintf(stderr, "  %s: %s\n", o.name, o.usage);
  fprintf(stderr, "  -version: prints the version and ends\n");
  opener.usage();
}

// Two names are one file when both exist and share device and inode; a name that cannot be
// stat'ed, such as an index not yet written, gives false, leaving only the text comparison to
// catch it.
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int tieindex_main(int argc, char* argv[]) {
  LASindexSettings settings;
  LASreadOpener opener;
  // Help and version are looked for in a pass of their own, so they win wherever they stand, even
  // after a bad option.
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "-help") == 0) {
      usage(opener);
      return 0;
    }
    if (strcmp(argv[i], "-version") == 0) {
      fprintf(stderr, "tieindex of Quillbox, version %s\n", tiecheck_version());
      return 0;
    }
  }
  for (int i = 1; i < argc; i++) {
    for (const IndexOption& o : index_options) {
      if (strcmp(argv[i], o.name) != 0) continue;
      // An option as the last argument has no value to read.
      if (i + 1 >= argc) {
        fprintf(stderr, "ERROR: '%s' needs %s\n", o.name, o.usage);
        return 1;
      }
      if (!o.set(argv[i + 1], settings)) {
        fprintf(stderr, "ERROR: '%s' needs %s, not '%s'\n", o.name, o.usage, argv[i + 1]);
        return 1;
      }
      // Blanking both the option and its value lets the opener's parse and the leftover check skip
      // them; ++i keeps the value from being matched as an option name.
      argv[i][0] = '\0';
      argv[++i][0] = '\0';
      break;
    }
  }
  if (!opener.parse(argc, argv)) return 1;
  // Whatever neither the option table nor the opener consumed is still non-empty here.
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '\0') {
      fprintf(stderr, "ERROR: cannot understand argument '%s'\n", argv[i]);
      return 1;
    }
  }
  if (opener.is_stdin()) {
    fprintf(stderr, "ERROR: tieindex reads files, not standard input\n");
    return 1;
  }
  // The index describes the file as it is: reading options that change the
  // points would make it describe other points.
  if (opener.get_filter() != nullptr || opener.get_transform() != nullptr || opener.is_inside() ||
      opener.get_scale_factor() != nullptr || opener.get_offset() != nullptr || opener.is_auto_reoffset()) {
    fprintf(stderr, "ERROR: tieindex indexes the points as they are: no filter, transform, area, scale or offset\n");
    return 1;
  }
  const uint32_t count = opener.get_file_name_number();
  if (count == 0) {
    fprintf(stderr, "ERROR: no input specified\n");
    return 1;
  }
  int code = 0;
  for (uint32_t f = 0; f < count; f++) {
    const char* name = opener.get_file_name(f);
    const std::string index_name = LASindex::get_index_name(name);
    // Compared both as text and as file, so another spelling of the input's path or a hard link to
    // it is caught too.
    if (index_name == name || same_file(index_name.c_str(), name)) {
      fprintf(stderr, "ERROR: the index of '%s' would be written onto it\n", name);
      code = 1;
      continue;
    }
    // A failed build or write marks the exit code 1, but the remaining inputs are still indexed.
    const std::unique_ptr<LASindex> index = build_index(name, settings);
    if (!index || !index->write(index_name.c_str())) {
      code = 1;
      continue;
    }
  }
  return code;
}
