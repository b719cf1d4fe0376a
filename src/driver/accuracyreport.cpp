/*
 * Gathers a finished ControlPointRun into an AccuracyReport and writes it out.
 * make_accuracy_report copies the counters, records and hull from the run and computes the
 * distribution, ASPRS figures and per-label statistics once. report_json, print_asprs and
 * report_html then all read that same struct, so the three outputs agree. write_accuracy_report
 * prints the stderr lines first, then writes the JSON file, then the HTML file, each through a
 * staged file.
 */
#include "driver/accuracyreport.h"

#include <cstdio>

#include "driver/controlpointrun.h"
#include "driver/htmlreport.h"
#include "driver/jsonwriter.h"
#include "las/stagedfile.h"

namespace {

// "%g <unit>", or "none".
std::string amount(std::optional<double> value, const std::string& unit_word) {
  // %g keeps six significant digits, e.g. 0.0538516 meter.
  if (!value) return "none";
  char text[64];
  std::snprintf(text, sizeof(text), "%g %s", *value, unit_word.c_str());
  return text;
}

// "%g <unit> over <n>", or "none".
std::string counted(std::optional<double> value, int count, const std::string& unit_word) {
  // Builds on amount and appends the count, e.g. "0.05 feet over 31".
  if (!value) return "none";
  return amount(value, unit_word) + " over " + std::to_string(count);
}

// Writes through a StagedFile: nothing lands under name unless close succeeds and commit then
// reports success, and a failed close discards the staged data so no partial report is left.
[[nodiscard]] bool write_file(const std::string& name, const std::string& text) {
  StagedFile file;
  if (file.open(name.c_str(), "wb") == nullptr) {
    std::fprintf(stderr, "ERROR: could not create report '%s'\n", name.c_str());
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), file.get_file());
  if (!file.close()) {
    std::fprintf(stderr, "ERROR: could not write report '%s'\n", name.c_str());
    file.discard();
    return false;
  }
  return file.commit();
}

void write_statistics(JsonWriter& json, const AccuracyReport& report) {
  const ErrorStatistics& s = report.statistics;
  // avgabs, rms and avg mean something only with a used point, and stddev and skew only when
  // have_spread is set; otherwise each is passed as none, so every key is still written.
  const bool any = s.n > 0;
  json.key("statistics");
  json.begin_object();
  json.key("avgabs");
  json.number(any ? std::optional<double>(s.avgabs) : std::nullopt);
  json.key("rms");
  json.number(any ? std::optional<double>(s.rms) : std::nullopt);
  json.key("stddev");
  json.number(s.have_spread ? std::optional<double>(s.stddev) : std::nullopt);
  json.key("avg");
  json.number(any ? std::optional<double>(s.avg) : std::nullopt);
  json.key("skew");
  json.number(s.have_spread ? std::optional<double>(s.skew) : std::nullopt);
  json.key("min");
  json.number(report.distribution.min);
  json.key("max");
  json.number(report.distribution.max);
  json.key("median");
  json.number(report.distribution.median);
  json.key("p95_abs");
  json.number(report.distribution.p95_abs);
  json.end_object();
}

// The 2023 and 2014 figures go under two sibling keys of the enclosing object, so the caller must
// have an object open.
void write_asprs(JsonWriter& json, const AccuracyFigures& f) {
  json.key("asprs2023");
  json.begin_object();
  json.key("rmse_z");
  json.number(f.rmse_z);
  json.key("nva_rmse_z");
  json.number(f.nva_rmse_z);
  json.key("vva_rmse_z");
  json.number(f.vva_rmse_z);
  json.key("n_nva");
  json.integer(f.n_nva);
  json.key("n_vva");
  json.integer(f.n_vva);
  json.key("checkpoint_rmse_z");
  json.number(f.checkpoint_rmse_z);
  json.key("product_rmse_z");
  json.number(f.product_rmse_z);
  json.key("accuracy_class_cm");
  json.number(f.accuracy_class_cm);
  json.key("enough_checkpoints");
  json.boolean(f.enough_checkpoints);
  json.end_object();
  json.key("asprs2014");
  json.begin_object();
  json.key("nva_95");
  json.number(f.nva_95);
  json.key("vva_95th_percentile");
  json.number(f.vva_95th_percentile);
  json.end_object();
}

void write_points(JsonWriter& json, const std::vector<ControlPointRecord>& records) {
  json.key("points");
  json.begin_array();
  for (const ControlPointRecord& r : records) {
    json.begin_object(true);
    json.key("line");
    json.integer(r.line);
    json.key("label");
    // An unlabelled point is written with a JSON null label rather than an empty string.
    if (r.label.empty()) {
      json.null();
    } else {
      json.string(r.label);
    }
    json.key("x");
    json.number(r.x);
    json.key("y");
    json.number(r.y);
    json.key("z");
    json.number(r.z);
    // Only sampled points (used or ignored) have a lidar_z and difference; not_covered points get
    // none for both while their coordinates are still written.
    const bool sampled = r.status != PointStatus::not_covered;
    json.key("lidar_z");
    json.number(sampled ? std::optional<double>(r.lidar_z) : std::nullopt);
    json.key("diff");
    json.number(sampled ? std::optional<double>(r.difference) : std::nullopt);
    json.key("status");
    json.string(status_name(r.status));
    json.end_object();
  }
  json.end_array();
}

}  // namespace

AccuracyReport make_accuracy_report(const ControlPointRun& run, RunDescription description,
                                    const ReportSettings& settings) {
  AccuracyReport report;
  // The description comes from the caller, but its parse, step and unit word are overwritten from
  // the run's own settings; cm_per_unit is kept as the caller set it.
  report.run = std::move(description);
  report.run.parse = run.get_settings().cp_parse_string;
  report.run.step = run.get_settings().step;
  report.run.unit_word = run.is_in_feet() ? "feet" : "meter";
  const ElevationReport* counted = run.get_report();
  // With no elevation report the counters stay 0 and the statistics keep their default values.
  if (counted != nullptr) {
    report.used = counted->get_used();
    report.ignored = counted->get_ignored();
    report.not_covered = counted->get_not_covered();
    report.statistics = counted->compute_statistics();
  }
  // The total is the sum of the three outcome counters, not the number of records.
  report.control_points = report.used + report.ignored + report.not_covered;
  report.records = run.get_records();
  report.hull = run.get_kept_hull();
  report.distribution = distribution_of(report.records);
  report.asprs = compute_accuracy(report.records, settings.vegetated_labels, settings.checkpoint_rmse_z,
                                  report.run.cm_per_unit);
  // Per-label figures are computed only when the parse string contains the label letter 'l';
  // otherwise by_label stays empty and report_json omits it.
  report.reads_labels = report.run.parse.find('l') != std::string::npos;
  if (report.reads_labels) report.by_label = statistics_by_label(report.records);
  return report;
}

// Keys come out in a fixed order: the run description, counts, statistics, asprs2023 and
// asprs2014, by_label when labels are read, then every point.
std::string report_json(const AccuracyReport& report) {
  JsonWriter json;
  json.begin_object();
  json.key("tool");
  json.string("tiecheck");
  json.key("version");
  json.string(report.run.version);
  json.key("inputs");
  json.begin_array();
  for (const std::string& input : report.run.inputs) json.string(input);
  json.end_array();
  json.key("control_points");
  json.string(report.run.control_points);
  json.key("parse");
  json.string(report.run.parse);
  json.key("step");
  json.number(report.run.step);
  json.key("unit");
  json.string(report.run.unit_word);
  json.key("counts");
  json.begin_object(true);
  json.key("control_points");
  json.integer(report.control_points);
  json.key("used");
  json.integer(report.used);
  json.key("ignored");
  json.integer(report.ignored);
  json.key("not_covered");
  json.integer(report.not_covered);
  json.end_object();
  write_statistics(json, report);
  write_asprs(json, report.asprs);
  if (report.reads_labels) {
    json.key("by_label");
    json.begin_object();
    for (const LabelStatistics& s : report.by_label) {
      // Each label becomes an object key, with the unlabelled group under an empty key.
      json.key(s.label);
      json.begin_object(true);
      json.key("n");
      json.integer(s.n);
      json.key("avg");
      json.number(s.avg);
      json.key("rms");
      json.number(s.rms);
      json.key("min");
      json.number(s.min);
      json.key("max");
      json.number(s.max);
      json.end_object();
    }
    json.end_object();
  }
  write_points(json, report.records);
  json.end_object();
  return json.get_text();
}

void print_asprs(const AccuracyReport& report) {
  const AccuracyFigures& f = report.asprs;
  const std::string& unit = report.run.unit_word;
  // With no used point, only this line is printed, since every later figure would be none.
  if (!f.rmse_z) {
    std::fprintf(stderr, "ASPRS 2023: no checkpoint used.\n");
    return;
  }
  // The checkpoint total is n_nva + n_vva, which equals the number of used records.
  std::fprintf(stderr, "ASPRS 2023: RMSEz %s over %d checkpoints: non-vegetated (NVA) %s, vegetated (VVA) %s.\n",
               amount(f.rmse_z, unit).c_str(), f.n_nva + f.n_vva, counted(f.nva_rmse_z, f.n_nva, unit).c_str(),
               counted(f.vva_rmse_z, f.n_vva, unit).c_str());
  if (f.product_rmse_z) {
    std::string accuracy_class = "none";
    if (f.accuracy_class_cm) {
      char text[32];
      std::snprintf(text, sizeof(text), "%g cm", *f.accuracy_class_cm);
      accuracy_class = text;
    } else if (!report.run.cm_per_unit) {
      accuracy_class = "unknown (the unit is no length)";
    }
    std::fprintf(stderr, "ASPRS 2023: product RMSEz %s with checkpoint RMSEz %s: accuracy class %s.\n",
                 amount(f.product_rmse_z, unit).c_str(), amount(f.checkpoint_rmse_z, unit).c_str(),
                 accuracy_class.c_str());
  }
  std::fprintf(stderr, "ASPRS 2014: NVA %s at 95%% confidence, VVA %s at the 95th percentile.\n",
               amount(f.nva_95, unit).c_str(), amount(f.vva_95th_percentile, unit).c_str());
  // Printed whenever fewer than min_nva_checkpoints non-vegetated points were used, whatever the
  // class.
  if (!f.enough_checkpoints) {
    std::fprintf(stderr, "WARNING: ASPRS 2023 asks for at least %d non-vegetated checkpoints, not %d.\n",
                 min_nva_checkpoints, f.n_nva);
  }
}

StepResult write_accuracy_report(const AccuracyReport& report, const ReportSettings& settings, bool quiet) {
  // quiet silences only the stderr lines; the report files are still written.
  if (settings.asprs && !quiet) print_asprs(report);
  if (!settings.json_name.empty() && !write_file(settings.json_name, report_json(report))) return 1;
  // JSON is written before HTML, so a failed HTML write still leaves a complete JSON report;
  // either failure ends the step with 1.
  if (!settings.html_name.empty() && !write_file(settings.html_name, report_html(report))) return 1;
  return StepResult::go_on();
}
