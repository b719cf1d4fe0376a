// Shows a step's result as "go on" or "exit code N" in a failed expectation.
#ifndef TIECHECK_TESTS_DRIVER_STEPRESULT_PRINT_H
#define TIECHECK_TESTS_DRIVER_STEPRESULT_PRINT_H

#include <ostream>

#include "driver/stepresult.h"

// Found by the test framework through the argument's namespace.
inline void PrintTo(const StepResult& result, std::ostream* out) {
  if (result.goes_on()) {
    *out << "go on";
  } else {
    *out << "exit code " << result.get_exit_code();
  }
}

#endif
