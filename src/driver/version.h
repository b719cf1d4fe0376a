// The release of the programs, as the build set it: what "-version" prints
// and the JSON report names. The numbers written into data files (the
// generating-software texts, the compression record) are fixed elsewhere
// and do not follow it.
#ifndef TIECHECK_DRIVER_VERSION_H
#define TIECHECK_DRIVER_VERSION_H

const char* tiecheck_version();

#endif
