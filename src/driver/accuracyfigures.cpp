/*
 * Turns the per-point records of a sampling pass into figures. distribution_of and
 * compute_accuracy consider only records whose status is used, while statistics_by_label keeps
 * every label but counts only used points. quantile_linear serves both the median and
 * 95th-percentile spread and the 2014 VVA figure. accuracy_class_cm maps a product RMSEz in
 * centimetres, scaled through centimetres_per_unit, onto the class table. Each figure is none
 * (nullopt) wherever it has no points to rest on.
 */
#include "driver/accuracyfigures.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Sum of squares over count values, as a root mean square; none for none.
std::optional<double> root_mean_square(double sum_squares, int count) {
  // A zero count yields none rather than dividing by zero, so callers can tell an empty group from
  // an RMSE of 0.
  if (count == 0) return std::nullopt;
  return std::sqrt(sum_squares / count);
}

// An empty label is never vegetated, even if vegetated_labels contains an empty string; otherwise
// the match is an exact, case-sensitive linear search.
bool is_vegetated(const std::string& label, const std::vector<std::string>& vegetated_labels) {
  if (label.empty()) return false;
  return std::find(vegetated_labels.begin(), vegetated_labels.end(), label) != vegetated_labels.end();
}

}  // namespace

// not_covered breaks out to the shared return below, so any value outside the three enumerators
// also reads as not_covered.
const char* status_name(PointStatus status) {
  switch (status) {
    case PointStatus::used:
      return "used";
    case PointStatus::ignored:
      return "ignored";
    case PointStatus::not_covered:
      break;
  }
  return "not_covered";
}

std::optional<double> quantile_linear(std::vector<double> values, double q) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // Example: values 1, 2, 3, 4 and q 0.5 give position 1.5, so i is 1, t is 0.5, a is 2 and b is
  // 3, and the result is 3 - 1 * 0.5 = 2.5.
  const double position = q * static_cast<double>(values.size() - 1);
  const double below = std::floor(position);
  const size_t i = static_cast<size_t>(below);
  // A q of 1 or more puts i on or past the last index, so the last value is returned instead of
  // reading past the end; a single value always lands here.
  if (i + 1 >= values.size()) return values.back();
  const double t = position - below;
  const double a = values[i];
  const double b = values[i + 1];
  // numpy interpolates from the nearer neighbour, so that a weight of 1
  // gives b exactly.
  return t >= 0.5 ? b - (b - a) * (1.0 - t) : a + (b - a) * t;
}

Distribution distribution_of(const std::vector<ControlPointRecord>& records) {
  std::vector<double> used;
  std::vector<double> absolute;
  for (const ControlPointRecord& r : records) {
    // Only used records enter the figures; ignored and not_covered ones are skipped.
    if (r.status != PointStatus::used) continue;
    used.push_back(r.difference);
    absolute.push_back(std::fabs(static_cast<double>(r.difference)));
  }
  Distribution d;
  if (used.empty()) return d;
  d.min = *std::min_element(used.begin(), used.end());
  d.max = *std::max_element(used.begin(), used.end());
  // The median is of the signed differences, the 95th percentile of their absolute values; e.g.
  // differences -0.3 and 0.1 give a median of 0.1 - 0.4 * 0.5 = -0.1.
  d.median = quantile_linear(used, 0.5);
  d.p95_abs = quantile_linear(absolute, 0.95);
  return d;
}

// The table is ascending, so the first bound at or above rmse_cm is the smallest class: 3.2 cm
// gives 5.0. A NaN fails every comparison and falls through to none.
std::optional<double> accuracy_class_cm(double rmse_cm) {
  for (double bound : accuracy_classes_cm) {
    if (rmse_cm <= bound) return bound;
  }
  return std::nullopt;
}

std::optional<double> centimetres_per_unit(int unit_code) {
  switch (unit_code) {
    case 9001:
      return 100.0;
    case 9002:
      return 30.48;
    case 9003:
      // 1200 / 3937 metres.
      return 120000.0 / 3937.0;
    default:
      return std::nullopt;
  }
}

AccuracyFigures compute_accuracy(const std::vector<ControlPointRecord>& records,
                                 const std::vector<std::string>& vegetated_labels, double checkpoint_rmse_z,
                                 std::optional<double> cm_per_unit) {
  int n = 0;
  double sum_squares = 0.0;
  double nva_squares = 0.0;
  double vva_squares = 0.0;
  AccuracyFigures f;
  std::vector<double> vva_absolute;
  for (const ControlPointRecord& r : records) {
    if (r.status != PointStatus::used) continue;
    const double d = r.difference;
    ++n;
    sum_squares += d * d;
    if (is_vegetated(r.label, vegetated_labels)) {
      ++f.n_vva;
      vva_squares += d * d;
      vva_absolute.push_back(std::fabs(d));
    } else {
      ++f.n_nva;
      nva_squares += d * d;
    }
  }
  f.rmse_z = root_mean_square(sum_squares, n);
  f.nva_rmse_z = root_mean_square(nva_squares, f.n_nva);
  f.vva_rmse_z = root_mean_square(vva_squares, f.n_vva);
  f.checkpoint_rmse_z = checkpoint_rmse_z;
  // Product RMSEz, class and the 2014 NVA figure all need at least one non-vegetated point and
  // stay none without one. Example: NVA 0.05 m and checkpoint 0.02 m give sqrt(0.0029) ≈ 0.0539 m,
  // which at 100 cm per unit is 5.39 cm, class 10.
  if (f.nva_rmse_z) {
    f.product_rmse_z = std::sqrt(*f.nva_rmse_z * *f.nva_rmse_z + checkpoint_rmse_z * checkpoint_rmse_z);
    if (cm_per_unit) f.accuracy_class_cm = accuracy_class_cm(*f.product_rmse_z * *cm_per_unit);
    f.nva_95 = 1.96 * *f.nva_rmse_z;
  }
  // Judged on the non-vegetated count alone; vegetated points do not count toward the minimum.
  f.enough_checkpoints = f.n_nva >= min_nva_checkpoints;
  f.vva_95th_percentile = quantile_linear(vva_absolute, 0.95);
  return f;
}

std::vector<LabelStatistics> statistics_by_label(const std::vector<ControlPointRecord>& records) {
  std::vector<LabelStatistics> labels;
  std::vector<double> sums;
  std::vector<double> squares;
  // A file may give every point a label of its own.
  std::unordered_map<std::string, size_t> index;
  for (const ControlPointRecord& r : records) {
    // emplace inserts only on a label's first appearance, storing the next free index; later
    // records find that index, which keeps labels in first-appearance order.
    const auto [found, added] = index.emplace(r.label, labels.size());
    const size_t i = found->second;
    if (added) {
      labels.push_back(LabelStatistics{r.label, 0, {}, {}, {}, {}});
      sums.push_back(0.0);
      squares.push_back(0.0);
    }
    // The entry is created before this check, so a label whose points are all ignored or not
    // covered still appears, with n of 0.
    if (r.status != PointStatus::used) continue;
    LabelStatistics& s = labels[i];
    const double d = r.difference;
    ++s.n;
    sums[i] += d;
    squares[i] += d * d;
    // min and max start as none, take the first used difference, then narrow.
    s.min = s.min ? std::min(*s.min, d) : d;
    s.max = s.max ? std::max(*s.max, d) : d;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    // Labels without used points keep avg and rms as none rather than dividing by zero.
    if (labels[i].n == 0) continue;
    labels[i].avg = sums[i] / labels[i].n;
    labels[i].rms = std::sqrt(squares[i] / labels[i].n);
  }
  return labels;
}
