// What one step of a run answers: go on with the next step, or end the run
// with an exit code after the step printed why.
#ifndef TIECHECK_DRIVER_STEPRESULT_H
#define TIECHECK_DRIVER_STEPRESULT_H

#include <cassert>

class [[nodiscard]] StepResult {
 public:
  // The next step follows.
  static constexpr StepResult go_on() { return StepResult(); }
  // The run ends with this exit code. Implicit, so that a step ends with
  // `return 1;`.
  constexpr StepResult(int exit_code) : ends(true), exit_code(exit_code) {}
  // A bool is no exit code: `return file.open();` must not compile.
  StepResult(bool) = delete;

  constexpr bool goes_on() const { return !ends; }
  // Only for a result that ends the run.
  int get_exit_code() const {
    assert(ends);
    return exit_code;
  }

  friend constexpr bool operator==(StepResult a, StepResult b) {
    return a.ends == b.ends && a.exit_code == b.exit_code;
  }
  friend constexpr bool operator!=(StepResult a, StepResult b) { return !(a == b); }

 private:
  constexpr StepResult() = default;

  bool ends = false;
  int exit_code = 0;
};

#endif
