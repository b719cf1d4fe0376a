#include "driver/htmlreport.h"

#include "driver/accuracyreport.h"

std::string report_html(const AccuracyReport& report) {
  (void)report;
  return "<!DOCTYPE html>\n";
}
