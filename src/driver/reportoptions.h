// The command-line options of the accuracy report and the checks of its
// output names.
#ifndef TIECHECK_DRIVER_REPORTOPTIONS_H
#define TIECHECK_DRIVER_REPORTOPTIONS_H

#include <string>

#include "driver/reportsettings.h"
#include "driver/stepresult.h"

class ProtectedFiles;

// Takes argv[i] when it is one of "-asprs", "-report_json", "-report_html",
// "-cp_vegetated" and "-cp_rmse", moving i past its value. False when it is
// none of them (nothing changed). When it is one, *result goes on, or ends
// with exit code 1 after the message of a missing or bad value.
[[nodiscard]] bool parse_report_option(int argc, char* argv[], int& i, ReportSettings& report, StepResult* result);

// Before anything is written: a report file may not replace an input ("ERROR:
// '%s' would overwrite the input '%s'\n" with the report name), nor share its
// file with the control-point output ("ERROR: control point output and '%s'
// would both be written to '%s'\n" with the option and the name) or with the
// other report ("ERROR: '-report_json' and '-report_html' would both be
// written to '%s'\n").
// cp_output is the control-point output's path, empty for standard output.
StepResult check_report_outputs(const ReportSettings& report, const ProtectedFiles& inputs,
                                const std::string& cp_output);

#endif
