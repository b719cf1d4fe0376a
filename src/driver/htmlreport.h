// The visual accuracy report: one self-contained HTML file.
#ifndef TIECHECK_DRIVER_HTMLREPORT_H
#define TIECHECK_DRIVER_HTMLREPORT_H

#include <string>

struct AccuracyReport;

// The page: the run's inputs and statistics, the ASPRS figures, a map of
// the control points coloured by difference, a histogram of the used
// differences, the statistics by label and the table of every control
// point. Nothing in it is loaded from elsewhere: styles and drawings are
// inline, and it has no script.
std::string report_html(const AccuracyReport& report);

#endif
