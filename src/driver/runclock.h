// The program's clock for timing messages.
#ifndef TIECHECK_DRIVER_RUNCLOCK_H
#define TIECHECK_DRIVER_RUNCLOCK_H

// Seconds of elapsed (wall-clock) time since the program started. Processor
// time would count every decoding thread.
double run_seconds();

#endif
