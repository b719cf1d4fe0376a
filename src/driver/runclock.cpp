#include "driver/runclock.h"

#include <chrono>

namespace {
// Taken when the program's static objects are made, before main.
const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();
}  // namespace

double run_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - program_start).count();
}
