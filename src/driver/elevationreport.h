// The per-control-point output lines, the elevation differences and their
// error statistics.
#ifndef TIECHECK_DRIVER_ELEVATIONREPORT_H
#define TIECHECK_DRIVER_ELEVATIONREPORT_H

#include <cstdio>

// The figures of the statistics line, unrounded. With one used control
// point the line has no standard deviation and no skew (have_spread false).
struct ErrorStatistics {
  int n = 0;
  bool have_spread = false;
  double avgabs = 0.0;
  double rms = 0.0;
  double stddev = 0.0;
  double avg = 0.0;
  double skew = 0.0;
};

// Collects the elevation differences (LiDAR minus control) of one sampling
// pass and writes one output line for every control-point line read.
//
// The status column ("status", "skipped", "used", "ignored") is written when
// at least one ignore threshold is not 0. Ignore thresholds only apply with
// the status column on; a difference equal to a threshold is used.
class ElevationReport {
 public:
  ElevationReport(double ignore_above, double ignore_below, char separator, bool very_verbose);
  ElevationReport(const ElevationReport&) = delete;
  ElevationReport& operator=(const ElevationReport&) = delete;
  ~ElevationReport();

  bool has_status_column() const { return ignore_above != 0.0 || ignore_below != 0.0; }

  // Makes room for the differences of total control points (the count of the
  // first pass). Prints "ERROR: cannot alloc elevation difference array with
  // %u values.\n" and answers false when it cannot.
  [[nodiscard]] bool alloc_differences(int total);

  // A line that is no control point: before the first used control point it
  // gets the column names in front, later it is copied unchanged.
  void report_unparsed(FILE* out, const char* line) const;

  // A control point without enough LiDAR points around it.
  void report_not_covered(FILE* out, const char* line);

  // A sampled control point with its LiDAR elevation and difference. When
  // more control points are used than the first pass counted (the file
  // changed in between) the array grows; false, after the allocation message,
  // when it cannot.
  [[nodiscard]] bool report_sampled(FILE* out, const char* line, float lidar_z, float difference);

  // The warnings about not covered and ignored control points, then always
  // "sampled TIN at %d of %d control points.\n".
  void print_summary() const;

  // The error statistics of the used differences; nothing when none was used
  // or when quiet. unit_word is "meter" or "feet".
  void print_statistics(bool quiet, const char* unit_word) const;

  // What print_statistics() prints; n is 0 when no control point was used.
  // Needs the differences (before free_differences()).
  ErrorStatistics compute_statistics() const;

  // False, after "ERROR: different number control points %d != %d\n", when
  // not covered + ignored + used differs from the first pass's total.
  [[nodiscard]] bool check_consistency() const;

  void free_differences();

  int get_total() const { return total; }
  int get_used() const { return used; }
  int get_ignored() const { return ignored; }
  int get_not_covered() const { return not_covered; }
  // Average difference of the used control points (0 when none was used).
  double average() const { return used > 0 ? sum / used : 0.0; }

 private:
  [[nodiscard]] bool store_difference(float difference);

  double ignore_above;
  double ignore_below;
  char separator;
  bool very_verbose;

  int total = 0;
  int used = 0;
  int ignored = 0;
  int not_covered = 0;

  double sum = 0.0;
  double sum_abs = 0.0;
  double sum_squares = 0.0;

  float* differences = nullptr;
  unsigned capacity = 0;
};

#endif
