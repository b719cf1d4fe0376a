/*
 * Parses the report options into ReportSettings and checks the report file names before anything
 * is written. A report may not reach an input, the control-point output (or standard output when
 * that output has no name), or the other report. Each check stops at its first conflict with exit
 * code 1.
 */
#include "driver/reportoptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "driver/protectedfiles.h"
#include "las/numberscan.h"

namespace {

// The labels of a comma-separated list; empty items name no label.
std::vector<std::string> split_labels(const char* list) {
  std::vector<std::string> labels;
  std::string label;
  // Walks up to and including the terminator, so the last label is flushed: "forest,,shrub," gives
  // forest and shrub.
  for (const char* c = list;; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!label.empty()) labels.push_back(label);
      label.clear();
      if (*c == '\0') break;
    } else {
      label += *c;
    }
  }
  return labels;
}

}  // namespace

bool parse_report_option(int argc, char* argv[], int& i, ReportSettings& report, StepResult* result) {
  const char* arg = argv[i];
  const bool has_value = i + 1 < argc;
  *result = StepResult::go_on();
  if (std::strcmp(arg, "-asprs") == 0) {
    report.asprs = true;
  } else if (std::strcmp(arg, "-report_json") == 0 || std::strcmp(arg, "-report_html") == 0) {
    if (!has_value) {
      std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <report file name>\n", arg);
      *result = 1;
      return true;
    }
    (arg[8] == 'j' ? report.json_name : report.html_name) = argv[++i];
  } else if (std::strcmp(arg, "-cp_vegetated") == 0) {
    if (!has_value) {
      std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <label>[,<label>...]\n", arg);
      *result = 1;
      return true;
    }
    report.vegetated_labels = split_labels(argv[++i]);
  } else if (std::strcmp(arg, "-cp_rmse") == 0) {
    if (!has_value) {
      std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <checkpoint rmse>\n", arg);
      *result = 1;
      return true;
    }
    double value = 0.0;
    // !(value >= 0.0) also refuses NaN, and isfinite refuses infinity; the value is taken, and i
    // moved past it, only once it passes.
    if (!scan_whole_double(argv[i + 1], &value) || !(value >= 0.0) || !std::isfinite(value)) {
      std::fprintf(stderr, "ERROR: '%s' needs 1 argument: <checkpoint rmse> but '%s' is no number of 0 or more\n",
                   arg, argv[i + 1]);
      *result = 1;
      return true;
    }
    report.checkpoint_rmse_z = value;
    ++i;
  } else {
    // Unknown option: i is untouched and *result stays go_on, so the caller goes on with its other
    // options.
    return false;
  }
  return true;
}

StepResult check_report_outputs(const ReportSettings& report, const ProtectedFiles& inputs,
                                const std::string& cp_output) {
  struct Output {
    const char* option;
    const std::string& name;
  };
  // Both names are held by reference, so the loop checks the settings' own strings.
  const Output reports[] = {{"-report_json", report.json_name}, {"-report_html", report.html_name}};
  for (const Output& r : reports) {
    if (r.name.empty()) continue;
    const char* name = r.name.c_str();
    if (const char* replaced = inputs.find(name)) {
      std::fprintf(stderr, "ERROR: '%s' would overwrite the input '%s'\n", name, replaced);
      return 1;
    }
    // Without a control-point file name its lines go to standard output, so the report is compared
    // with that file instead.
    const bool same_as_cp_output =
        cp_output.empty() ? is_standard_output(name) : is_same_output(cp_output.c_str(), name);
    if (same_as_cp_output) {
      std::fprintf(stderr, "ERROR: control point output and '%s' would both be written to '%s'\n", r.option, name);
      return 1;
    }
  }
  if (!report.json_name.empty() && !report.html_name.empty() &&
      is_same_output(report.json_name.c_str(), report.html_name.c_str())) {
    std::fprintf(stderr, "ERROR: '-report_json' and '-report_html' would both be written to '%s'\n",
                 report.html_name.c_str());
    return 1;
  }
  return StepResult::go_on();
}
