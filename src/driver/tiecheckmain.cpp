/*
 * Drives one run of the control-point check. tiecheck_main takes the arguments, or asks for two
 * file names on the console, and lets the projection converter, the read and write openers and
 * then its own parser take their options. It then refuses some layer-file combinations and hands
 * over to run. run checks every output name against the inputs and against each other, copies the
 * projection's geo keys into the settings, opens the merged reader and runs the control-point pass
 * with the z-adjust and report passes attached. Every exit goes through finish_run, which may wait
 * for ENTER and keeps the code to its low eight bits.
 */
#include "driver/tiecheckmain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "compression/laschunkreader.h"
#include "driver/accuracyreport.h"
#include "driver/controlpointrun.h"
#include "driver/cpoutput.h"
#include "driver/layerinput.h"
#include "driver/protectedfiles.h"
#include "driver/readerpointsource.h"
#include "driver/reportoptions.h"
#include "driver/runclock.h"
#include "driver/runsettings.h"
#include "driver/version.h"
#include "driver/zadjustpass.h"
#include "geo/projectionconverter.h"
#include "io/lasreader.h"
#include "io/lasreader_merged.h"
#include "io/lasreadopener.h"
#include "io/laswriteopener.h"
#include "las/numberscan.h"

namespace {

// Only ASCII '0' to '9'; it tells a count after "-ilay" from the next argument.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The payload length of the record whose payload starts at `data`.
uint64_t payload_bytes(const LASheader& header, const void* data) {
  // Matches by the payload pointer itself, searching the variable length records and then the
  // extended ones; 0 when no record holds that pointer, which leaves no double parameters.
  for (uint32_t i = 0; i < header.number_of_variable_length_records; i++) {
    if (header.vlrs[i].data == data) return header.vlrs[i].record_length_after_header;
  }
  for (uint32_t i = 0; i < header.number_of_extended_variable_length_records; i++) {
    if (header.evlrs[i].data == data) return header.evlrs[i].record_length_after_header;
  }
  return 0;
}

}  // namespace

// Hands the header's GeoTIFF keys, ASCII parameters and double parameters to the converter, copied
// into vectors of the counts the header gives; without a key directory or key entries it does
// nothing.
void set_projection_from_header(ProjectionConverter& converter, const LASheader& header) {
  if (header.vlr_geo_keys == nullptr || header.vlr_geo_key_entries == nullptr) return;
  const int32_t number_of_keys = header.vlr_geo_keys->number_of_keys;
  std::vector<LASvlr_key_entry> keys(static_cast<size_t>(number_of_keys));
  // A directory may hold no keys, and memcpy wants a real pointer even for
  // no bytes.
  if (!keys.empty()) std::memcpy(keys.data(), header.vlr_geo_key_entries, sizeof(LASvlr_key_entry) * keys.size());
  std::vector<double> doubles;
  if (header.vlr_geo_double_params != nullptr) {
    // The length of the record the pointer was linked to: with more than one
    // GeoDoubleParamsTag the reader links the last, and the first of that id
    // may be longer.
    doubles.resize(static_cast<size_t>(payload_bytes(header, header.vlr_geo_double_params) / sizeof(double)));
    if (!doubles.empty()) std::memcpy(doubles.data(), header.vlr_geo_double_params, doubles.size() * sizeof(double));
  }
  // False only says that no key named a projection: the unit keys have been
  // read either way, and without them the input is in metres.
  (void)converter.set_projection_from_geo_keys(number_of_keys, keys.data(), header.vlr_geo_ascii_params,
                                               doubles.empty() ? nullptr : doubles.data(),
                                               static_cast<int32_t>(doubles.size()));
}

namespace {

// One run over the inputs after the command line was taken: the steps from
// merged reading to the timing line. Answers the exit code and whether to
// wait.
int run(RunSettings& settings, ProjectionConverter& converter, LASreadOpener& read_opener,
        LASwriteOpener& write_opener) {
  // Only console runs wait on an error; at the end the control-point run decides about waiting.
  const bool wait_on_error = settings.interactive;
  // Several input files are read as one merged reader.
  read_opener.set_merged(true);
  if (settings.cp_file_name.empty()) {
    std::fprintf(stderr, "ERROR: no control point file specified\n");
    return finish_run(1, wait_on_error);
  }
  if (!read_opener.active()) {
    std::fprintf(stderr, "ERROR: no input specified\n");
    return finish_run(1, wait_on_error);
  }
  // Layers choose and change points by any field (ignore masks, filter
  // layers): with layer input every field is decoded, not x, y and z only.
  read_opener.set_decompress_selective(settings.layer_input ? 0xFFFFFFFFu : 1u);
  // 0 cores means one thread per core; hardware_concurrency may answer 0, so at least 1 is used.
  LASchunkReader::set_default_threads(settings.cores > 0 ? settings.cores
                                                         : std::max(1u, std::thread::hardware_concurrency()));
  const char* input_name = read_opener.get_file_name();
  const char* output_name = write_opener.get_file_name();
  // A first check on the spelling alone, before the stat-based checks below; it ends with the
  // usage text.
  if (input_name != nullptr && output_name != nullptr && std::strcmp(input_name, output_name) == 0) {
    std::fprintf(stderr, "ERROR: input and output file name are identical\n");
    return print_usage(1, false);
  }
  // No output of the run may replace a file it reads, or another output,
  // whatever the spelling of the names: the control-point output, and with
  // "-adjust_z" every adjusted file, is checked before anything is opened
  // for writing.
  ProtectedFiles inputs;
  // An input name that reaches no file is not remembered.
  for (uint32_t i = 0; i < read_opener.get_file_name_number(); i++) inputs.add(read_opener.get_file_name(i));
  inputs.add(settings.cp_file_name.c_str());
  std::string cp_output;  // empty: standard output
  if (!settings.cp_out_name.empty()) {
    // The output path is built from the name and the write opener's directory; from here on an
    // empty cp_output means standard output.
    cp_output = cp_output_path(settings.cp_out_name.c_str(), write_opener.get_directory());
    if (const char* replaced = inputs.find(cp_output.c_str())) {
      std::fprintf(stderr, "ERROR: control point output '%s' would overwrite the input '%s'\n", cp_output.c_str(),
                   replaced);
      return finish_run(1, wait_on_error);
    }
  }
  const StepResult reports_checked = check_report_outputs(settings.report, inputs, cp_output);
  if (!reports_checked.goes_on()) return finish_run(reports_checked.get_exit_code(), wait_on_error);
  // Only the named reports, for the standard-output and z-adjust checks below.
  std::vector<std::string> reports;
  for (const std::string* name : {&settings.report.json_name, &settings.report.html_name}) {
    if (!name->empty()) reports.push_back(*name);
  }
  // Points piped on fill standard output: any other output there would
  // break the stream.
  if (read_opener.is_pipe_on()) {
    // An unnamed control-point output is standard output, and a named one may still reach the same
    // file as standard output.
    const char* other = cp_output.empty() || is_standard_output(cp_output.c_str()) ? "control point output" : nullptr;
    for (const std::string& report : reports) {
      if (other == nullptr && is_standard_output(report.c_str())) other = "report";
    }
    // With "-olay" the shift goes into a layer file instead of adjusted point files, so only
    // without it can adjusted points reach standard output.
    if (other == nullptr && settings.adjust_z && !settings.layer_output && write_opener.uses_stdout()) {
      other = "adjusted points";
    }
    if (other != nullptr) {
      std::fprintf(stderr, "ERROR: %s and the points of '-pipe_on' would both be written to stdout\n", other);
      return finish_run(1, wait_on_error);
    }
  }
  // Built in every run, since the z-adjust callback below refers to it; its outputs are checked
  // only when it will write point files.
  ZAdjustPass adjust_pass(settings, read_opener, write_opener, inputs);
  if (settings.adjust_z && !settings.layer_output) {
    const StepResult checked = adjust_pass.check_outputs(cp_output.empty() ? nullptr : cp_output.c_str(), reports);
    if (!checked.goes_on()) return finish_run(checked.get_exit_code(), wait_on_error);
  }
  if (converter.has_projection()) {
    int32_t number_of_keys = 0;
    int32_t number_of_doubles = 0;
    LASvlr_key_entry* keys = nullptr;
    double* doubles = nullptr;
    // The arrays are copied into the settings and released with free below, whether or not the
    // keys were taken.
    if (converter.get_geo_keys_from_projection(number_of_keys, &keys, number_of_doubles, &doubles)) {
      settings.have_geo_keys = true;
      // Each entry keeps its four values in this order: key id, tag location, count, value offset.
      for (int32_t k = 0; k < number_of_keys; k++) {
        settings.geo_key_entries.push_back(
            {keys[k].key_id, keys[k].tiff_tag_location, keys[k].count, keys[k].value_offset});
      }
      settings.geo_double_params.assign(doubles, doubles + number_of_doubles);
    }
    std::free(keys);
    std::free(doubles);
  }

  // Several inputs are merged into one reader: each file is read through
  // its own layer file as it opens.
  if (settings.layer_input) {
    // The lambda keeps a reference to settings, which lives through the whole run, and wraps each
    // file's reader as it opens.
    read_opener.set_file_reader_wrapper([&settings](LASreader& file_reader, const char* file_name) {
      return layers_in_front(file_reader, file_name, settings);
    });
  }
  std::unique_ptr<LASreader> reader(read_opener.open());
  if (!reader) {
    std::fprintf(stderr, "ERROR: could not open lasreader\n");
    return finish_run(1, wait_on_error);
  }
  // A single input gives a reader that was not wrapped per file, so its layers are put in front
  // here once.
  if (settings.layer_input && dynamic_cast<LASreaderMerged*>(reader.get()) == nullptr) {
    reader = with_layers(std::move(reader), read_opener.get_file_name(), settings);
  }

  // The projection is set from the opened header; its linear unit then tells the point source
  // whether x and y are metres or feet.
  set_projection_from_header(converter, reader->header);
  ReaderPointSource source(reader.get(), read_opener.get_file_name(), converter.get_ProjLinearUnitsGeoKey());
  ControlPointRun cp_run(settings, &source, write_opener.get_directory());
  // Tests compare the lean first pass with the plain one through this.
  cp_run.set_plain_first_pass(std::getenv("TIECHECK_PLAIN_FIRST_PASS") != nullptr);
  // Captures adjust_pass by reference and gives it the average from the report the control-point
  // run gathered.
  cp_run.adjust_z_pass = [&adjust_pass](const ControlPointRun& done) {
    return adjust_pass.run(done.get_report()->average());
  };
  if (settings.report.wants_records()) {
    RunDescription description;
    description.version = tiecheck_version();
    // The report lists every input name as given, not resolved.
    for (uint32_t i = 0; i < read_opener.get_file_name_number(); i++) {
      description.inputs.push_back(read_opener.get_file_name(i));
    }
    description.control_points = settings.cp_file_name;
    description.cm_per_unit = centimetres_per_unit(converter.get_ProjLinearUnitsGeoKey());
    const LASheader& header = reader->header;
    // A header with min above max on either axis has no bounds to report.
    description.have_bounds = header.min_x <= header.max_x && header.min_y <= header.max_y;
    description.min_x = header.min_x;
    description.min_y = header.min_y;
    description.max_x = header.max_x;
    description.max_y = header.max_y;
    // The description is captured by value, as a copy that outlives this block.
    cp_run.report_pass = [&settings, description](const ControlPointRun& done) {
      return write_accuracy_report(make_accuracy_report(done, description, settings.report), settings.report,
                                   settings.quiet);
    };
  }
  const int code = cp_run.run();
  // Frees the reader before the final message and any wait; the point source is not used after
  // this.
  reader.reset();
  // A run that ended without coverage returns its code without the timing line, even when that
  // code is 0.
  if (cp_run.has_ended_without_coverage() || code != 0) return finish_run(code, cp_run.waits_at_end(code));
  if (!settings.quiet) std::fprintf(stderr, "took %g sec.\n", run_seconds());
  return finish_run(0, cp_run.waits_at_end(0));
}

}  // namespace

// Exit codes are kept to 0..255: 256 gives 0 and -1 gives 255, since a process exit status holds
// eight bits.
int finish_run(int exit_code, bool wait) {
  if (wait) {
    std::fprintf(stderr, "<press ENTER>\n");
    // Any character ends the wait, ENTER and end of input alike.
    std::getc(stdin);
  }
  return exit_code & 0xFF;
}

// Prints example command lines and answers finish_run's code, so callers return its answer
// directly.
int print_usage(int exit_code, bool wait) {
  std::fprintf(stderr, "usage:\n");
  std::fprintf(stderr, "tiecheck -i lidar.las -cp cp.txt -keep_class 2\n");
  std::fprintf(stderr,
               "tiecheck -i lidar.las -cp cp.csv -keep_class 2 8 -parse sxyz -step 2 -adjust_z -odix _adjusted -oqpk\n");
  std::fprintf(stderr, "tiecheck -i lidar.qpk -cp cp.csv -keep_class 2 8 -parse xsysz -cp_out cp_out.csv\n");
  std::fprintf(stderr, "tiecheck -i *.las -cp cp.txt -skip 3 -keep_class 2\n");
  std::fprintf(stderr, "tiecheck -i lidar.txt -iparse cssxyz -cp cp.txt -parse ssxyz -skip 3 -keep_class 2 8\n");
  std::fprintf(stderr, "tiecheck -i flight1*.txt -iparse sxyz -iskip 2 -cp cp.txt -parse sssxyz -skip 1\n");
  std::fprintf(stderr, "tiecheck -h\n");
  return finish_run(exit_code, wait);
}

// Printed only for "-h", just before the message that the argument is not understood.
void print_own_options() {
  std::fprintf(stderr, "Control points and report\n");
  std::fprintf(stderr, "  -cp cp.txt -parse sxyz -skip 1 (columns: x y z, s skipped, l land-cover label)\n");
  std::fprintf(stderr, "  -cp_out cp_out.txt (one line per control point, else stdout)\n");
  std::fprintf(stderr, "  -step 5 -cp_ignore_diff 0.5 -cp_ignore_diff_above 0.3 -cp_ignore_diff_below -0.3\n");
  std::fprintf(stderr, "  -adjust_z -v -vv -quiet -wait -version\n");
  std::fprintf(stderr, "  -cores 2 (threads decoding compressed inputs; default one per core, 1 decodes on one)\n");
  std::fprintf(stderr, "  -asprs (ASPRS 2023 and 2014 vertical accuracy after the statistics)\n");
  std::fprintf(stderr, "  -cp_vegetated forest,shrub (labels of vegetated checkpoints)\n");
  std::fprintf(stderr, "  -cp_rmse 0.01 (vertical RMSE of the control survey itself)\n");
  std::fprintf(stderr, "  -report_json report.json (machine-readable report)\n");
  std::fprintf(stderr, "  -report_html report.html (visual report, one self-contained file)\n");
  std::fprintf(stderr, "Layer files\n");
  std::fprintf(stderr, "  -ilay (read every input through its layer file; -ilay 2 the first two layers, -ilay -1 all but the last)\n");
  std::fprintf(stderr, "  -ilaydir layers (layer files in that folder)\n");
  std::fprintf(stderr, "  -adjust_z -olay (record the shift in a layer file, keep the point files) -olaydir layers\n");
}

// Reads up to a newline or the end of input, without the newline, and drops one trailing carriage
// return, so a CRLF line gives the same name.
std::string read_console_line() {
  std::string line;
  int c;
  while ((c = std::getc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void prepare_arguments(int argc, char* argv[], RunSettings& settings) {
  bool layer_output = false;
  for (int i = 1; i < argc; i++) {
    // An argument whose first byte is 0x96 gets '-' in its place, in argv itself, so every later
    // parser sees an option there.
    if (static_cast<unsigned char>(argv[i][0]) == 0x96) argv[i][0] = '-';
    if (std::strncmp(argv[i], "-olay", 5) == 0) layer_output = true;
  }
  if (!layer_output) return;
  std::string record;
  // The record starts with argv[0] and joins every argument with one space; pop_back drops the
  // last space, and the record is never empty, since an "-olay" argument was found.
  for (int i = 0; i < argc; i++) {
    record += argv[i];
    record += ' ';
  }
  record.pop_back();
  // Keeps the first command_line_record_size - 1 characters and drops the rest.
  if (record.size() > command_line_record_size - 1) record.resize(command_line_record_size - 1);
  settings.have_command_line_record = true;
  settings.command_line_record = record;
}

// Takes the options left to this program after the converter and the openers ran; empty arguments
// are skipped, and the first unknown argument ends the run with code 1.
StepResult parse_own_options(int argc, char* argv[], RunSettings& settings) {
  // An option error ends the program with exit code 1: a script must be
  // able to tell a run that never started from one that succeeded.
  constexpr int option_error = 1;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] == '\0') continue;
    const bool has_value = i + 1 < argc;
    if (std::strcmp(arg, "-wait") == 0) {
      settings.wait = true;
    } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "-verbose") == 0) {
      settings.verbose = true;
    } else if (std::strcmp(arg, "-vv") == 0 || std::strcmp(arg, "-very_verbose") == 0) {
      settings.verbose = true;
      settings.very_verbose = true;
    } else if (std::strcmp(arg, "-quiet") == 0) {
      settings.quiet = true;
    } else if (std::strcmp(arg, "-cores") == 0) {
      // A missing value counts as 0 and is refused like any count below 1.
      const int32_t cores = has_value ? prefix_int32_wrapped(argv[i + 1]) : 0;
      if (cores < 1) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: number of cores (at least 1)\n", arg);
        return option_error;
      }
      settings.cores = static_cast<uint32_t>(cores);
      ++i;
    } else if (std::strcmp(arg, "-version") == 0) {
      std::fprintf(stderr, "tiecheck of Quillbox, version %s\n", tiecheck_version());
      // "-version" ends the program at once with exit code 0.
      return 0;
    } else if (std::strcmp(arg, "-gui") == 0) {
      std::fprintf(stderr, "WARNING: not compiled with GUI support. ignoring '-gui' ...\n");
    } else if (std::strcmp(arg, "-cp") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <control point file name>\n", arg);
        return option_error;
      }
      settings.cp_file_name = argv[++i];
    } else if (std::strcmp(arg, "-cp_ignore_diff_above") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: above\n", arg);
        return option_error;
      }
      // Taken without a range check; 0.0 leaves that side off.
      settings.ignore_above = prefix_double_or_zero(argv[++i]);
    } else if (std::strcmp(arg, "-cp_ignore_diff_below") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: below\n", arg);
        return option_error;
      }
      settings.ignore_below = prefix_double_or_zero(argv[++i]);
    } else if (std::strcmp(arg, "-cp_ignore_diff") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: value\n", arg);
        return option_error;
      }
      // One value sets both sides: 0.5 ignores differences above 0.5 and below -0.5, and !(value >
      // 0.0) also refuses NaN.
      const double value = prefix_double_or_zero(argv[i + 1]);
      if (!(value > 0.0)) {
        std::fprintf(stderr, "ERROR: '%s' needs positive value as argument, not '%s'\n", arg, argv[i + 1]);
        return option_error;
      }
      settings.ignore_above = value;
      settings.ignore_below = -value;
      ++i;
    } else if (std::strcmp(arg, "-cp_out") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <control point output file name>\n", arg);
        return option_error;
      }
      settings.cp_out_name = argv[++i];
    } else if (std::strcmp(arg, "-parse") == 0 || std::strcmp(arg, "-cp_parse") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <parse string>\n", arg);
        return option_error;
      }
      settings.cp_parse_string = argv[++i];
    } else if (std::strcmp(arg, "-step") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <step size>\n", arg);
        return option_error;
      }
      float step = 0.0f;
      // Read without moving i, which moves past the value only once it is accepted.
      if (!scan_prefix_float(argv[i + 1], &step)) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <step size> but '%s' in not a valid value\n", arg,
                     argv[i + 1]);
        return 1;
      }
      // An infinite or NaN step would put every point into one cell or none.
      if (!(step > 0.0f) || !std::isfinite(step)) {
        // !(step > 0.0f) refuses 0 and negative steps as well as NaN.
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <step size> but %g in not a valid value\n", arg,
                     static_cast<double>(step));
        return 1;
      }
      settings.step = step;
      ++i;
    } else if (std::strcmp(arg, "-skip") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <number of lines>\n", arg);
        return option_error;
      }
      // The number of control-point lines to skip, taken as given without a range check.
      settings.skip = prefix_int32_wrapped(argv[++i]);
    } else if (std::strcmp(arg, "-adjust_z") == 0) {
      settings.adjust_z = true;
    } else if (std::strcmp(arg, "-ilaydir") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: directory name\n", arg);
        return 1;
      }
      // Naming a layer folder also switches layer input on.
      settings.layer_input = true;
      settings.layer_input_directory = argv[++i];
    } else if (std::strcmp(arg, "-ilay") == 0) {
      settings.layer_input = true;
      if (has_value) {
        const char* next = argv[i + 1];
        // A value after "-ilay" is taken only when it looks like a count, such as "2" or "-1";
        // "-ilaydir" or an input name stays for the next round.
        if (is_digit(next[0]) || (next[0] == '-' && is_digit(next[1]))) {
          settings.layer_count = prefix_int32_wrapped(next);
          ++i;
        }
      }
    } else if (std::strncmp(arg, "-ilay", 5) == 0) {
      settings.layer_input = true;
    } else if (std::strcmp(arg, "-olaydir") == 0) {
      if (!has_value) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: directory name\n", arg);
        return 1;
      }
      settings.layer_output = true;
      settings.layer_output_directory = argv[++i];
    } else if (std::strncmp(arg, "-olay", 5) == 0) {
      settings.layer_output = true;
    } else if (StepResult taken = StepResult::go_on(); parse_report_option(argc, argv, i, settings.report, &taken)) {
      if (!taken.goes_on()) return taken;
    } else {
      if (std::strcmp(arg, "-h") == 0) print_own_options();
      std::fprintf(stderr, "ERROR: cannot understand argument '%s'\n", arg);
      return 1;
    }
  }
  return StepResult::go_on();
}

int tiecheck_main(int argc, char* argv[]) {
  RunSettings settings;
  ProjectionConverter converter;
  LASreadOpener read_opener;
  LASwriteOpener write_opener;

  // Without arguments the run asks for one input and one control-point file on the console and is
  // marked interactive, so it waits on errors.
  if (argc <= 1) {
    settings.interactive = true;
    std::fprintf(stderr, "%s is better run in the command line\n", argc > 0 ? argv[0] : "tiecheck");
    std::fprintf(stderr, "enter input file: ");
    const std::string input = read_console_line();
    read_opener.add_file_name(input.c_str());
    std::fprintf(stderr, "enter control point file: ");
    settings.cp_file_name = read_console_line();
  } else {
    // Runs first because it rewrites argv for every parser after it.
    prepare_arguments(argc, argv, settings);
    // A parser that fails has printed why; the run never started.
    if (!converter.parse(argc, argv)) return finish_run(1, false);
    if (!read_opener.parse(argc, argv, false)) return finish_run(1, false);
    if (!write_opener.parse(argc, argv)) return finish_run(1, false);
    const StepResult parsed = parse_own_options(argc, argv, settings);
    if (!parsed.goes_on()) return finish_run(parsed.get_exit_code(), false);
  }

  // These combinations are refused before the run starts, and each ends without waiting.
  if (settings.layer_input || settings.layer_output) {
    if (!settings.quiet) {
      std::fprintf(stderr, "WARNING: do not expect LAY files to work across different versions\n");
      std::fprintf(stderr, "         of Quillbox because the development of Strataset is still\n");
      std::fprintf(stderr, "         not completed. this is just an awesome prototype as proof\n");
      std::fprintf(stderr, "         of concept. we continue to gather community input ... (-;\n");
    }
    if (settings.layer_input && read_opener.is_buffered()) {
      std::fprintf(stderr, "ERROR: on-the-fly buffering and '-ilay' cannot currently be combined.\n");
      return finish_run(1, false);
    }
    if (settings.layer_input && read_opener.is_piped()) {
      std::fprintf(stderr, "ERROR: cannot use '-ilay' for piped input\n");
      return finish_run(1, false);
    }
    if (settings.layer_output && read_opener.is_inside()) {
      std::fprintf(stderr, "ERROR: inside queries and '-olay' cannot currently be combined.\n");
      return finish_run(1, false);
    }
  }
  return run(settings, converter, read_opener, write_opener);
}
