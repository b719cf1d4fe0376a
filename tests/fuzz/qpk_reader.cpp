// Untrusted bytes opened as a compressed LAS file: reading every point and
// seeking must end cleanly, and a point reached by seeking must be the point
// reached by reading, wherever reading got before the first failure. Asking
// first whether the file holds every point it announces changes nothing
// that reading then delivers.
#include <cstddef>
#include <cstdint>

#include "fuzz/las_input.h"
#include "fuzz/quiet_stderr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QuietStderr quiet;
  const las_input::ReadAndSeek file(data, size);
  las_input::check_holds_changes_nothing(data, size, file);
  return 0;
}
