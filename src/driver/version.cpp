#include "driver/version.h"

// TIECHECK_VERSION comes from the project version in CMakeLists.txt; it is
// defined for this file only, so that a new release recompiles one file.
const char* tiecheck_version() { return TIECHECK_VERSION; }
