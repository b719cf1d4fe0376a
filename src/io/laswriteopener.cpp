/*
 * Holds the output options of a command line and turns them into an output name and an opened
 * writer. parse() consumes the options and feeds the setters. Directory, cut and appendix are
 * stored and also applied at once to a name that is already set, and set_file_name() applies them
 * to each later name, so a name follows the options whichever order they come in. make_file_name()
 * builds a name from an input name instead. open() reads the final name, format and sink flags and
 * picks the writer class.
 */
#include "io/laswriteopener.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "io/laswriter_bin.h"
#include "io/laswriter_las.h"
#include "io/laswriter_qfit.h"
#include "io/laswriter_txt.h"
#include "io/laswriter_wrl.h"
#include "las/numberscan.h"

namespace {

#ifdef _WIN32
// Only joins the directory to a name; is_separator() still accepts both slashes and ':' on every
// platform when names are split.
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Position just after the last separator (one at position 0 does not
// count), or 0.
size_t name_start(const std::string& name) {
  // The loop stops at i == 2, so name[0] is never tested: "/x" gives 0 but "/a/b.las" gives 3.
  for (size_t i = name.size(); i > 1; --i) {
    if (is_separator(name[i - 1])) return i;
  }
  return 0;
}

// Position of the last '.' after the last separator, or npos.
size_t extension_dot(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A dot inside the directory part is no extension: "dir.v2/file" has its '.' at 3, the name
  // starts at 7, so this returns npos.
  if (dot == std::string::npos || dot < name_start(name)) return std::string::npos;
  return dot;
}

// Extension of set_file_name() and set_format().
const char* name_extension(uint32_t format) {
  // The default format counts as LAS here; every code from 6 up, and any unknown code, gives
  // "txt".
  switch (format) {
    case LASwriteOpener::format_default:
    case LASwriteOpener::format_las: return "las";
    case LASwriteOpener::format_qpk: return "qpk";
    case LASwriteOpener::format_bin: return "bin";
    case LASwriteOpener::format_qfit: return "qi";
    case LASwriteOpener::format_vrml: return "wrl";
    default: return "txt";
  }
}

// Extension of make_file_name(): text for every format above QFIT.
const char* made_extension(uint32_t format) {
  // VRML (5) and text (6) both give "txt", so a derived VRML name ends in ".txt" while
  // set_file_name() would give ".wrl".
  return format > LASwriteOpener::format_qfit ? "txt" : name_extension(format);
}

// Replaces what follows the last '.' (searched down to position 1).
void replace_extension(std::string& name, const char* extension) {
  // A '.' at position 0 is ignored, and unlike extension_dot() the search does not stop at
  // separators. A name without any '.' is left as it is, so "out" stays "out".
  for (size_t i = name.size(); i > 1; --i) {
    if (name[i - 1] == '.') {
      name.resize(i);
      name += extension;
      return;
    }
  }
}

bool is_directory(const char* path) {
  struct stat info;
  // A failing stat() (missing path, no permission) counts as not a directory.
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The writer that a format other than LAS needs.
const char* writer_kind(uint32_t format) {
  // Only used in error messages; LAS and the default never reach here because open() sends them to
  // LASwriterLAS.
  switch (format) {
    case LASwriteOpener::format_bin: return "laswriterbin";
    case LASwriteOpener::format_qfit: return "laswriterqfit";
    case LASwriteOpener::format_vrml: return "laswriterwrl";
    default: return "laswritertxt";
  }
}

}  // namespace

void LASwriteOpener::usage() const {
  std::fprintf(stderr, "Supported LAS Outputs\n");
  std::fprintf(stderr, "  -o lidar.las\n");
  std::fprintf(stderr, "  -o lidar.qpk\n");
  std::fprintf(stderr, "  -o xyzta.txt -oparse xyzta (on-the-fly to ASCII)\n");
  std::fprintf(stderr, "  -o terrasolid.bin\n");
  std::fprintf(stderr, "  -odir C:%cdata%cground (specify output directory)\n", '\\', '\\');
  std::fprintf(stderr, "  -odix _classified (specify file name appendix)\n");
  std::fprintf(stderr, "  -ocut 2 (cut the last two characters from name)\n");
  std::fprintf(stderr, "  -olas -oqpk -otxt -obin -oqi (specify format)\n");
  std::fprintf(stderr, "  -owrl (VRML points; a name made from the input ends in .txt)\n");
  std::fprintf(stderr, "  -stdout (pipe to stdout)\n");
  std::fprintf(stderr, "  -nil    (pipe to NULL)\n");
}

bool LASwriteOpener::parse(int argc, char* argv[]) {
  // A consumed option is blanked in place so that later parsers of the same argv skip it. Options
  // this parser does not know are left untouched.
  auto blank = [argv](int i) { argv[i][0] = '\0'; };
  // Takes the one argument of option i; false after the message.
  auto needs = [&](int i, const char* what) {
    if (i + 1 < argc) return true;
    std::fprintf(stderr, "ERROR: '%s' needs 1 argument: %s\n", argv[i], what);
    return false;
  };
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // Blanked arguments come from this or another parser and are skipped.
    if (arg[0] == '\0') continue;
    // "-h" is not blanked, so other parsers also see it and can print their help.
    if (std::strcmp(arg, "-h") == 0) {
      usage();
      return true;
    }
    if (std::strcmp(arg, "-o") == 0) {
      if (!needs(i, "file_name")) return false;
      // The name is set before any format option that follows, and later options rewrite it: "-o
      // out -olas" ends as "out.las".
      set_file_name(argv[i + 1]);
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-odir") == 0) {
      if (!needs(i, "directory")) return false;
      const char* dir = argv[i + 1];
      // With a trailing backslash inside quotes the shell can swallow the closing quote, leaving a
      // '"' or glued text in the argument; this is only a warning, and the value is still used.
      if (std::strchr(dir, ';') != nullptr || std::strchr(dir, '"') != nullptr) {
        std::fprintf(stderr, "WARNING: specified '-odir' seems to contain a substring '\"' or ';'.\n");
        std::fprintf(stderr, "         a directory given with a trailing backslash inside quotes\n");
        std::fprintf(stderr, "         lets the shell swallow the closing quote. specify the\n");
        std::fprintf(stderr, "         directory without the trailing backslash.\n");
      }
      set_directory(dir);
      const std::string& d = *directory;
      // "/" loses its separator and stays the root; an empty argument names
      // no directory at all.
      const bool bare_drive = !d.empty() && d.back() == ':';
      // When the trimmed directory is empty, as for "/", the untrimmed argument is tested instead,
      // so the root passes.
      if (dir[0] == '\0' || (!bare_drive && !is_directory(d.empty() ? dir : d.c_str()))) {
        std::fprintf(stderr, "ERROR: '%s' is not a valid directory\n", d.c_str());
        return false;
      }
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-odix") == 0) {
      if (!needs(i, "appendix")) return false;
      set_appendix(argv[i + 1]);
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-ocut") == 0) {
      if (!needs(i, "number of characters to cut")) return false;
      // A negative count is stored, but apply_cut() and derive_file_name() ignore it.
      set_cut(prefix_int32_clamped(argv[i + 1]));
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-oforce") == 0) {
      force = true;
      blank(i);
    } else if (std::strcmp(arg, "-native") == 0) {
      native = true;
      blank(i);
    } else if (std::strcmp(arg, "-compatible") == 0) {
      native = false;
      blank(i);
    } else if (std::strcmp(arg, "-olas") == 0) {
      set_format(format_las);
      blank(i);
    } else if (std::strcmp(arg, "-oqpk") == 0) {
      set_format(format_qpk);
      blank(i);
    } else if (std::strcmp(arg, "-otxt") == 0) {
      // A text output keeps the extension it was given.
      format = format_txt;
      specified = true;
      blank(i);
    } else if (std::strcmp(arg, "-obin") == 0) {
      set_format(format_bin);
      blank(i);
    } else if (std::strcmp(arg, "-oqi") == 0) {
      set_format(format_qfit);
      blank(i);
    } else if (std::strcmp(arg, "-owrl") == 0) {
      set_format(format_vrml);
      blank(i);
    } else if (std::strcmp(arg, "-stdout") == 0) {
      // "-stdout" and "-nil" exclude each other; the later one wins.
      use_stdout = true;
      use_nil = false;
      blank(i);
    } else if (std::strcmp(arg, "-nil") == 0) {
      use_nil = true;
      use_stdout = false;
      blank(i);
    } else if (std::strcmp(arg, "-chunk_size") == 0) {
      if (!needs(i, "number_points")) return false;
      // The parsed int32 is cast unchecked, so a negative count wraps to a large unsigned value.
      chunk_size = static_cast<uint32_t>(prefix_int32_clamped(argv[i + 1]));
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-oparse") == 0) {
      if (!needs(i, "string")) return false;
      parse_string = argv[i + 1];
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-osep") == 0) {
      if (!needs(i, "separator")) return false;
      separator = argv[i + 1];
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-oscale_rgb") == 0) {
      if (!needs(i, "scale")) return false;
      scale_rgb = static_cast<float>(prefix_double_or_zero(argv[i + 1]));
      blank(i);
      blank(++i);
    } else if (std::strcmp(arg, "-opts") == 0) {
      opts = true;
      blank(i);
    } else if (std::strcmp(arg, "-optx") == 0) {
      optx = true;
      blank(i);
    } else if (std::strcmp(arg, "-io_obuffer") == 0) {
      if (!needs(i, "size")) return false;
      io_obuffer_size = static_cast<uint32_t>(prefix_int32_clamped(argv[i + 1]));
      blank(i);
      blank(++i);
    }
  }
  return true;
}

void LASwriteOpener::apply_directory(std::string& name) const {
  if (!directory) return;
  // Whatever directory the name already had is dropped, so applying the directory again replaces
  // it rather than nesting it.
  std::string rest = name.substr(name_start(name));
  name = *directory;
  name += path_separator;
  name += rest;
}

void LASwriteOpener::apply_appendix(std::string& name) const {
  if (!appendix) return;
  // The appendix goes before the extension: "scan.las" with "_g" becomes "scan_g.las", and "scan"
  // becomes "scan_g".
  const size_t dot = extension_dot(name);
  if (dot == std::string::npos) {
    name += *appendix;
  } else {
    name.insert(dot, *appendix);
  }
}

void LASwriteOpener::apply_cut(std::string& name) const {
  if (cut <= 0) return;
  const size_t dot = extension_dot(name);
  const size_t end = dot == std::string::npos ? name.size() : dot;
  const size_t begin = name_start(name);
  // The cut is clamped to the stem length, so it never reaches into the directory or the
  // extension. Example: "data/scan01.las" with cut 2 gives begin 5, end 11, n 2, and the result is
  // "data/scan.las".
  const size_t n = static_cast<size_t>(cut) < end - begin ? static_cast<size_t>(cut) : end - begin;
  name.erase(end - n, n);
}

void LASwriteOpener::set_directory(const char* dir) {
  if (dir == nullptr) {
    directory.reset();
    return;
  }
  std::string d = dir;
  // Only one trailing slash is removed, so "a//" keeps one.
  if (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  directory = d;
  if (file_name) apply_directory(*file_name);
}

void LASwriteOpener::set_appendix(const char* text) {
  if (text == nullptr) {
    appendix.reset();
    return;
  }
  appendix = text;
  if (file_name) apply_appendix(*file_name);
}

void LASwriteOpener::set_cut(int32_t n) {
  cut = n;
  // Calling it with 0 only stores 0; a cut already applied to the name is not undone.
  if (cut != 0 && file_name) apply_cut(*file_name);
}

bool LASwriteOpener::set_format(uint32_t code) {
  // Codes 0 to 6 are valid; 0 is accepted and then named "las".
  if (code > format_txt) return false;
  format = code;
  specified = true;
  // The new extension replaces the last '.' onward; a name without a '.' gets none.
  if (file_name) replace_extension(*file_name, name_extension(code));
  return true;
}

void LASwriteOpener::set_file_name(const char* name) {
  // Both are cleared first, so a null name leaves no name at all and no stale warning state.
  file_name.reset();
  name_without_extension.reset();
  if (name == nullptr) return;
  std::string n = name;
  while (!n.empty() && n.back() == ' ') n.pop_back();
  const size_t len = n.size();
  // An extension is a '.' within the last four characters: "out.las" counts, but "scan.data" (dot
  // at 4, tail 5) does not and becomes "scan.data.txt" by default.
  const size_t tail = len < 4 ? 0 : len - 4;
  const bool has_extension = n.find('.', tail) != std::string::npos;
  if (has_extension) {
    if (!specified) {
      // Substring matching on the text after the last '.' decides the format; the first match in
      // this order wins, so "qpk" is tested before "las" and anything unmatched is text.
      const std::string ext = n.substr(n.rfind('.') + 1);
      auto has = [&ext](const char* a, const char* b) {
        return ext.find(a) != std::string::npos || ext.find(b) != std::string::npos;
      };
      if (has("qpk", "QPK")) {
        format = format_qpk;
      } else if (has("las", "LAS")) {
        format = format_las;
      } else if (has("bin", "BIN")) {
        format = format_bin;
      } else if (has("qi", "QI")) {
        format = format_qfit;
      } else if (has("wrl", "WRL")) {
        format = format_vrml;
      } else {
        format = format_txt;
      }
    }
  } else {
    // Kept so that open() can warn that the extension was appended.
    name_without_extension = n;
    n += '.';
    // The default format gets "txt" here even though open() writes LAS for it; this is the case
    // the warning calls a LAS file named as text.
    n += format == format_default ? "txt" : name_extension(format);
  }
  // The order matters: the directory goes first, then cut and appendix both work on the stem after
  // the last separator.
  apply_directory(n);
  apply_cut(n);
  apply_appendix(n);
  file_name = n;
}

std::string LASwriteOpener::derive_file_name(const char* input_name, int32_t number, bool report) const {
  std::string name;
  if (number < 0) {
    if (input_name != nullptr) {
      name = input_name;
      // The stem is the name without its extension; a '.' inside the
      // directory part is no extension, and a name without one keeps all
      // of itself.
      const size_t dot = extension_dot(name);
      // A dot at 0 (".las") is kept, so such a name has no stem to strip.
      if (dot != std::string::npos && dot >= 1) name.resize(dot);
      if (cut > 0) {
        const size_t length = name.size() - name_start(name);
        const size_t n = static_cast<size_t>(cut) < length ? static_cast<size_t>(cut) : length;
        name.resize(name.size() - n);
      }
      if (appendix) {
        name += *appendix;
      } else if (!directory && cut == 0 && number == -1) {
        name += "_1";
      }
      name += '.';
      name += made_extension(format);
    } else {
      name = "output.";
      name += made_extension(format);
    }
  } else {
    if (input_name != nullptr) {
      name = input_name;
      apply_cut(name);
    } else if (file_name) {
      name = *file_name;
    } else {
      // Seven digits give room for numbers up to 9999999 before the warning below.
      name = "output_0000000.xxx";
    }
    size_t dot = extension_dot(name);
    if (dot == std::string::npos) {
      name += ".xxx";
      // The made-up ".xxx" gives the digit loop a fixed end and is replaced by the real extension
      // later.
      dot = name.size() - 4;
    }
    uint32_t remaining = static_cast<uint32_t>(number);
    size_t pos = dot;
    // The run of digits just before the extension is overwritten from its right end.
    // "tile_0000.las" with 37 becomes "tile_0037.las"; the '_' stops the loop, and a name with no
    // digits there is left unnumbered.
    while (pos > 0 && name[pos - 1] >= '0' && name[pos - 1] <= '9') {
      --pos;
      name[pos] = static_cast<char>('0' + remaining % 10);
      remaining /= 10;
    }
    // Leftover value means the digits did not fit: 12345 in four digits leaves 1, and the name
    // keeps only "2345".
    if (remaining > 0 && report) {
      std::fprintf(stderr, "WARNING: file name number %d too big to store in '%s'. use more digits.\n", number,
                   name.c_str());
    }
    // Here VRML becomes "txt" as well.
    replace_extension(name, made_extension(format));
  }
  apply_directory(name);
  // The comparison is exact, after the directory is applied, so "./a.las" and "a.las" count as
  // different names.
  if (input_name != nullptr && name == input_name && !force) {
    // The fallback has no directory; the default format gives "temp.las".
    const char* temp = format <= format_las   ? "temp.las"
                       : format == format_qpk  ? "temp.qpk"
                       : format == format_bin  ? "temp.bin"
                       : format == format_qfit ? "temp.qi"
                       : format == format_vrml ? "temp.wrl"
                                               : "temp.txt";
    if (report) {
      std::fprintf(stderr, "WARNING: generated output name '%s'\n", input_name);
      std::fprintf(stderr, "         identical to input name. changed to '%s'.\n", temp);
      std::fprintf(stderr, "         you can override this safety measure with '-oforce'.\n");
    }
    name = temp;
  }
  return name;
}

void LASwriteOpener::make_file_name(const char* input_name, int32_t number) {
  file_name = derive_file_name(input_name, number, true);
  // A derived name never triggers the missing-extension warning.
  name_without_extension.reset();
}

std::string LASwriteOpener::get_derived_file_name(const char* input_name, int32_t number) const {
  return derive_file_name(input_name, number, false);
}

void LASwriteOpener::warn_about_appended_extension() const {
  if (!name_without_extension) return;
  // Shows the name the user could pass instead; for the default format that is "out.las".
  const std::string named = *name_without_extension + '.' + name_extension(format);
  // Without a format option the name gets "txt" while the points are LAS: a
  // script that looks for "out" or "out.las" finds nothing.
  const char* note = format == format_default ? ", a LAS file named as text" : "";
  std::fprintf(stderr,
               "WARNING: output name '%s' has no extension and becomes '%s'%s. give the extension, as in '-o %s'\n",
               name_without_extension->c_str(), file_name->c_str(), note, named.c_str());
}

uint32_t LASwriteOpener::compressor() const {
  // Returns 0 for every format but QPK; for QPK it returns 3, or 2 after "-compatible".
  if (format != format_qpk) return 0;
  return native ? 3 : 2;
}

LASwriter* LASwriteOpener::open_txt(const LASheader* header, const char* name) const {
  auto writer = std::make_unique<LASwriterTXT>();
  // "-opts" takes precedence over "-optx" when both are given.
  if (opts) {
    writer->set_pts(true);
  } else if (optx) {
    writer->set_ptx(true);
  }
  // The RGB scale is passed only when it differs from 1, so the writer keeps its own default
  // otherwise.
  if (scale_rgb != 1.0f) writer->set_scale_rgb(scale_rgb);
  const char* parse = get_parse_string();
  const char* sep = get_separator();
  if (name != nullptr) {
    if (!writer->open(name, header, parse, sep)) {
      std::fprintf(stderr, "ERROR: cannot open laswritertxt with file name '%s'\n", name);
      return nullptr;
    }
    warn_about_appended_extension();
  } else if (!writer->open(stdout, header, parse, sep)) {
    std::fprintf(stderr, "ERROR: cannot open laswritertxt to stdout\n");
    return nullptr;
  }
  // On success ownership passes to the caller; on each failure path the unique_ptr frees the
  // writer.
  return writer.release();
}

LASwriter* LASwriteOpener::open_other(const LASheader* header, const char* name) const {
  std::unique_ptr<LASwriter> writer;
  bool opened = false;
  if (format == format_bin) {
    auto bin = std::make_unique<LASwriterBIN>();
    // A file output passes a buffer size while standard output does not; both use the same fixed
    // options string.
    opened = name != nullptr ? bin->open(name, header, "ts8", 262144) : bin->open(stdout, header, "ts8");
    writer = std::move(bin);
  } else if (format == format_qfit) {
    auto qfit = std::make_unique<LASwriterQFIT>();
    opened = name != nullptr ? qfit->open(name, header, 40, 65536) : qfit->open(stdout, header, 40);
    writer = std::move(qfit);
  } else if (format == format_vrml) {
    auto wrl = std::make_unique<LASwriterWRL>();
    opened = name != nullptr ? wrl->open(name, header, get_parse_string()) : wrl->open(stdout, header, get_parse_string());
    writer = std::move(wrl);
  } else {
    std::fprintf(stderr, "ERROR: unknown format %d\n", static_cast<int>(format));
    return nullptr;
  }
  if (!opened) {
    if (name != nullptr) {
      std::fprintf(stderr, "ERROR: cannot open %s with file name '%s'\n", writer_kind(format), name);
    } else {
      std::fprintf(stderr, "ERROR: cannot open %s to stdout\n", writer_kind(format));
    }
    return nullptr;
  }
  // The warning is printed only for a file that opened.
  if (name != nullptr) warn_about_appended_extension();
  return writer.release();
}

LASwriter* LASwriteOpener::open(const LASheader* header) {
  // The default (0), LAS (1) and QPK (2) all use LASwriterLAS.
  const bool las = format <= format_qpk;
  // The null sink is checked first, so "-nil" wins over a file name and over "-stdout".
  if (use_nil) {
    auto* writer = new LASwriterLAS();
    if (!writer->open(header, compressor(), 2, static_cast<int32_t>(chunk_size))) {
      std::fprintf(stderr, "ERROR: cannot open laswriterlas to NULL\n");
      delete writer;
      return nullptr;
    }
    return writer;
  }
  // A file name takes precedence over "-stdout".
  if (file_name) {
    if (format == format_txt) return open_txt(header, file_name->c_str());
    if (!las) return open_other(header, file_name->c_str());
    auto* writer = new LASwriterLAS();
    // Unlike the null and stdout paths, only this one passes the output buffer size.
    if (!writer->open(file_name->c_str(), header, compressor(), 0, static_cast<int32_t>(chunk_size),
                      static_cast<int32_t>(io_obuffer_size))) {
      std::fprintf(stderr, "ERROR: cannot open laswriterlas with file name '%s'\n", file_name->c_str());
      delete writer;
      return nullptr;
    }
    warn_about_appended_extension();
    return writer;
  }
  if (use_stdout) {
    if (format == format_txt) return open_txt(header, nullptr);
    if (!las) return open_other(header, nullptr);
    auto* writer = new LASwriterLAS();
    if (!writer->open(stdout, header, compressor(), 0, static_cast<int32_t>(chunk_size))) {
      std::fprintf(stderr, "ERROR: cannot open laswriterlas to stdout\n");
      delete writer;
      return nullptr;
    }
    return writer;
  }
  // Reached when no name, no "-stdout" and no "-nil" was given; active() is false in exactly this
  // case.
  std::fprintf(stderr, "ERROR: no laswriter output specified\n");
  return nullptr;
}
