/*
 * Keeps the per-control-point output and the error figures of one sampling pass.
 * alloc_differences() sizes the difference array from the first pass's count. Each line read is
 * then passed to report_unparsed(), report_not_covered() or report_sampled(), which write one line
 * to out and raise a counter. A used difference goes through store_difference() into the running
 * sums and the array. After the pass, print_summary(), print_statistics(), compute_statistics()
 * and check_consistency() read those counters and the array, so free_differences() has to come
 * after compute_statistics().
 */
#include "driver/elevationreport.h"

#include <cmath>
#include <cstdlib>

#include "driver/controlpoint.h"

ElevationReport::ElevationReport(double ignore_above, double ignore_below, char separator, bool very_verbose)
    : ignore_above(ignore_above), ignore_below(ignore_below), separator(separator), very_verbose(very_verbose) {}

ElevationReport::~ElevationReport() { free_differences(); }

// A total of 0 or below allocates nothing, though total keeps the value as given. Capacity then
// stays 0, and the first stored difference grows the array to 1024 values. On failure the old
// array is already freed and capacity is 0.
bool ElevationReport::alloc_differences(int total) {
  free_differences();
  this->total = total;
  unsigned count = total > 0 ? static_cast<unsigned>(total) : 0u;
  if (count > 0) {
    differences = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(count)));
    if (differences == nullptr) {
      std::fprintf(stderr, "ERROR: cannot alloc elevation difference array with %u values.\n", count);
      return false;
    }
  }
  capacity = count;
  return true;
}

void ElevationReport::free_differences() {
  std::free(differences);
  differences = nullptr;
  capacity = 0;
}

void ElevationReport::report_unparsed(FILE* out, const char* line) const {
  const char s = separator;
  // used counts stored differences only; not-covered and ignored points leave it at 0, so lines
  // after them still get the header.
  if (used > 0) {
    std::fprintf(out, "%s", line);
  } else if (has_status_column()) {
    std::fprintf(out, "status%cdiff%clidar_z%c%s", s, s, s, line);
  } else {
    std::fprintf(out, "diff%clidar_z%c%s", s, s, line);
  }
}

void ElevationReport::report_not_covered(FILE* out, const char* line) {
  const char s = separator;
  if (has_status_column()) {
    std::fprintf(out, "skipped%c-%c-%c%s", s, s, s, line);
  } else {
    std::fprintf(out, "-%c-%c%s", s, s, line);
  }
  ++not_covered;
}

bool ElevationReport::report_sampled(FILE* out, const char* line, float lidar_z, float difference) {
  const char s = separator;
  const double d = difference;
  // Without the status column no threshold is checked, and every sampled point is stored.
  if (!has_status_column()) {
    std::fprintf(out, "%g%c%g%c%s", d, s, static_cast<double>(lidar_z), s, line);
    return store_difference(difference);
  }
  // A threshold of 0 counts as unset. The comparisons are strict: with ignore_above 0.5, a
  // difference of 0.5 is used and 0.5001 is ignored.
  if (ignore_above != 0.0 && d > ignore_above) {
    if (very_verbose) std::fprintf(stderr, "ignoring cp with diff %g > %g for error computation.\n", d, ignore_above);
  } else if (ignore_below != 0.0 && d < ignore_below) {
    if (very_verbose) std::fprintf(stderr, "ignoring cp with diff %g < %g for error computation.\n", d, ignore_below);
  } else {
    std::fprintf(out, "used%c%g%c%g%c%s", s, d, s, static_cast<double>(lidar_z), s, line);
    return store_difference(difference);
  }
  // Both ignore branches end here. The line is written as ignored, the counter rises, and the
  // difference stays out of the sums and the array.
  std::fprintf(out, "ignored%c%g%c%g%c%s", s, d, s, static_cast<double>(lidar_z), s, line);
  ++ignored;
  return true;
}

bool ElevationReport::store_difference(float difference) {
  // Growth goes from 0 to 1024, then doubles (1024 to 2048 and so on), capped at
  // max_control_points. Once capacity is at that cap, realloc is not tried and the call fails with
  // the message. On failure the old array and its values stay as they were.
  if (static_cast<unsigned>(used) == capacity) {
    // Only a control-point file that changed between the passes gets here;
    // the consistency check reports it at the end of the run.
    size_t grown = capacity < 1024u ? 1024u : static_cast<size_t>(capacity) * 2u;
    if (grown > static_cast<size_t>(max_control_points)) grown = static_cast<size_t>(max_control_points);
    void* moved = grown > capacity ? std::realloc(differences, sizeof(float) * grown) : nullptr;
    if (moved == nullptr) {
      std::fprintf(stderr, "ERROR: cannot alloc elevation difference array with %u values.\n",
                   static_cast<unsigned>(grown));
      return false;
    }
    differences = static_cast<float*>(moved);
    capacity = static_cast<unsigned>(grown);
  }
  const double d = difference;
  sum += d;
  sum_abs += std::fabs(d);
  sum_squares += difference * difference;
  differences[used++] = difference;
  return true;
}

void ElevationReport::print_summary() const {
  if (not_covered > 0) {
    std::fprintf(stderr, "WARNING: there were %d control points without sufficient LIDAR coverage.\n", not_covered);
  }
  if (ignored > 0) {
    std::fprintf(stderr, "WARNING: there were %d ignored control points with diff above %g or below %g.\n", ignored,
                 ignore_above, ignore_below);
  }
  std::fprintf(stderr, "sampled TIN at %d of %d control points.\n", used, total);
}

void ElevationReport::print_statistics(bool quiet, const char* unit_word) const {
  if (used == 0 || quiet) return;
  const ErrorStatistics s = compute_statistics();
  if (!s.have_spread) {
    std::fprintf(stderr, "avgabs/rms/avg of elevation error is %g/%g/%g %s.\n", s.avgabs, s.rms, s.avg, unit_word);
    return;
  }
  std::fprintf(stderr, "avgabs/rms/stddev/avg of elevation errors are %g/%g/%g/%g %s. skew is %g.\n", s.avgabs, s.rms,
               s.stddev, s.avg, unit_word, s.skew);
}

// Example with differences 1, 2, 3: avg 2, s2 = 2, stddev = sqrt(2 / 2) = 1, s3 = 0 and so skew 0,
// avgabs 6 / 3 = 2, rms sqrt(14 / 3) ≈ 2.16. The sums come from store_difference(), while the
// second and third central moments need a second loop over the array. Standard deviation and skew
// divide by n - 1.
ErrorStatistics ElevationReport::compute_statistics() const {
  ErrorStatistics s;
  const int n = used;
  s.n = n;
  if (n == 0) return s;
  // A single difference has no spread, since n - 1 would be 0. Its figures are its own absolute
  // value, magnitude and value.
  if (n == 1) {
    s.avgabs = sum_abs;
    s.rms = std::sqrt(sum_squares);
    s.avg = sum;
    return s;
  }
  const double avg = sum / n;
  double s2 = 0.0;
  double s3 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double e = static_cast<double>(differences[i]) - avg;
    s2 += e * e;
    s3 += e * e * e;
  }
  const double stddev = std::sqrt((1.0 / (n - 1)) * s2);
  s.have_spread = true;
  s.stddev = stddev;
  // Equal differences have no spread, and so no defined skew: print 0 rather
  // than the NaN of 0 / 0.
  s.skew = stddev > 0.0 ? s3 / ((n - 1) * stddev * stddev * stddev) : 0.0;
  s.avgabs = sum_abs / n;
  s.rms = std::sqrt(sum_squares / n);
  s.avg = avg;
  return s;
}

bool ElevationReport::check_consistency() const {
  // The three int counters are summed in long long so that the sum cannot overflow before the
  // comparison.
  const long long counted = static_cast<long long>(not_covered) + ignored + used;
  if (counted != total) {
    std::fprintf(stderr, "ERROR: different number control points %d != %d\n", used, total);
    return false;
  }
  return true;
}
