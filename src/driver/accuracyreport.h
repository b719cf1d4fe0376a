// The accuracy report of a run: the ASPRS lines on standard error, the
// machine-readable report ("-report_json") and the visual one
// ("-report_html"), all from the same figures.
#ifndef TIECHECK_DRIVER_ACCURACYREPORT_H
#define TIECHECK_DRIVER_ACCURACYREPORT_H

#include <optional>
#include <string>
#include <vector>

#include "driver/accuracyfigures.h"
#include "driver/convexhull.h"
#include "driver/elevationreport.h"
#include "driver/reportsettings.h"
#include "driver/stepresult.h"

class ControlPointRun;

// What the report says about the run besides its figures.
struct RunDescription {
  std::string version;
  // The input file names as given (wildcards expanded).
  std::vector<std::string> inputs;
  std::string control_points;
  std::string parse;
  // The collection distance in effect (tripled for feet).
  double step = 0.0;
  // "meter" or "feet", as the statistics line says.
  std::string unit_word;
  // Centimetres in one unit of the run; none for a unit that is no length.
  std::optional<double> cm_per_unit;
  // The bounding box of the inputs (their merged header).
  bool have_bounds = false;
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};

struct AccuracyReport {
  RunDescription run;
  int control_points = 0;
  int used = 0;
  int ignored = 0;
  int not_covered = 0;
  // statistics.n is 0 when no control point was used.
  ErrorStatistics statistics;
  Distribution distribution;
  AccuracyFigures asprs;
  // Whether the parse string reads a label (by_label is reported then).
  bool reads_labels = false;
  std::vector<LabelStatistics> by_label;
  std::vector<ControlPointRecord> records;
  // The convex hull of the kept LiDAR points; empty when none was kept.
  std::vector<HullPoint> hull;
};

// The report of a run whose sampling pass (or no-coverage end) is done:
// its counters and statistics, its records and hull.
AccuracyReport make_accuracy_report(const ControlPointRun& run, RunDescription description,
                                    const ReportSettings& settings);

// The machine-readable report: one JSON object, UTF-8, ending in a line feed.
std::string report_json(const AccuracyReport& report);

// The ASPRS figures as lines on standard error (after the statistics line).
void print_asprs(const AccuracyReport& report);

// The "-asprs" lines and the report files the settings ask for. Each file
// is written under a temporary name and moved onto its name when complete.
// Ends with 1 after "ERROR: could not create report '%s'\n" or "ERROR:
// could not write report '%s'\n" (nothing is left under the name then).
StepResult write_accuracy_report(const AccuracyReport& report, const ReportSettings& settings, bool quiet);

#endif
