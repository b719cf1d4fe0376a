// What the command line asks of the accuracy report.
#ifndef TIECHECK_DRIVER_REPORTSETTINGS_H
#define TIECHECK_DRIVER_REPORTSETTINGS_H

#include <string>
#include <vector>

struct ReportSettings {
  // "-asprs": the ASPRS figures on standard error after the statistics.
  bool asprs = false;
  // "-report_json", "-report_html": the report files; empty for none.
  std::string json_name;
  std::string html_name;
  // "-cp_vegetated": the land-cover labels that count as vegetated.
  std::vector<std::string> vegetated_labels;
  // "-cp_rmse": the control survey's own vertical RMSE in the input's unit.
  double checkpoint_rmse_z = 0.0;

  // Whether the run keeps a record of every control point for a report.
  bool wants_records() const { return asprs || !json_name.empty() || !html_name.empty(); }
};

#endif
