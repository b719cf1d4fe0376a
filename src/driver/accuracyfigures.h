// The accuracy figures a delivery is judged by: the spread of the used
// differences and the vertical accuracy of the ASPRS Positional Accuracy
// Standards for Digital Geospatial Data (Edition 2, 2023, and the 2014
// figures many contracts still quote), overall and by land-cover label.
#ifndef TIECHECK_DRIVER_ACCURACYFIGURES_H
#define TIECHECK_DRIVER_ACCURACYFIGURES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What became of one control point in the sampling pass.
enum class PointStatus { used, ignored, not_covered };

const char* status_name(PointStatus status);

// One control-point line of the sampling pass, in file order.
struct ControlPointRecord {
  // 1-based number of the line (or of the piece of an overlong line) in
  // the file, skipped lines counted.
  int64_t line = 0;
  // Empty: the point has no label.
  std::string label;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  PointStatus status = PointStatus::not_covered;
  // Only for sampled points (used or ignored): the values the control-point
  // output prints.
  float lidar_z = 0.0f;
  float difference = 0.0f;
};

// The q-th quantile (0 to 1) of the values with linear interpolation between
// order statistics, as numpy's default method computes it (including its
// rounding); none for no values.
std::optional<double> quantile_linear(std::vector<double> values, double q);

// Order statistics of the used differences; each none when none was used.
struct Distribution {
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> median;
  // 95th percentile of the absolute differences.
  std::optional<double> p95_abs;
};

Distribution distribution_of(const std::vector<ControlPointRecord>& records);

// ASPRS 2023 accuracy classes: the RMSEz in centimetres each one allows.
constexpr double accuracy_classes_cm[] = {1.0, 2.5, 5.0, 10.0, 15.0, 20.0, 33.3, 66.7, 100.0, 333.3};
// Checkpoints the 2023 edition asks for in open (non-vegetated) terrain.
constexpr int min_nva_checkpoints = 30;

// The smallest class whose RMSEz bound holds rmse_cm; none when above all
// (or not a number).
std::optional<double> accuracy_class_cm(double rmse_cm);

// Centimetres in one unit of the run, given as the GeoTIFF linear unit code
// of the input (9001 metre, 9002 international foot, 9003 US survey foot);
// none for any other unit (degrees), in which no class can be given.
std::optional<double> centimetres_per_unit(int unit_code);

struct AccuracyFigures {
  // 2023: RMSEz (divisor n) of all used differences, of the non-vegetated
  // (NVA) and of the vegetated (VVA) ones; none without points.
  std::optional<double> rmse_z;
  std::optional<double> nva_rmse_z;
  std::optional<double> vva_rmse_z;
  int n_nva = 0;
  int n_vva = 0;
  // The control survey's own RMSEz, added in quadrature to the NVA RMSEz.
  double checkpoint_rmse_z = 0.0;
  std::optional<double> product_rmse_z;
  std::optional<double> accuracy_class_cm;
  bool enough_checkpoints = false;
  // 2014: NVA at 95% confidence (1.96 RMSEz) and VVA as the 95th percentile
  // of the absolute vegetated differences.
  std::optional<double> nva_95;
  std::optional<double> vva_95th_percentile;
};

// The figures over the used records. A record counts as vegetated when its
// label is one of vegetated_labels (exact, case-sensitive); unlabelled
// points are non-vegetated. cm_per_unit: centimetres_per_unit() of the run.
AccuracyFigures compute_accuracy(const std::vector<ControlPointRecord>& records,
                                 const std::vector<std::string>& vegetated_labels, double checkpoint_rmse_z,
                                 std::optional<double> cm_per_unit);

// Per land-cover label, over its used control points.
struct LabelStatistics {
  std::string label;  // empty: the points without a label
  int n = 0;
  std::optional<double> avg;
  std::optional<double> rms;
  std::optional<double> min;
  std::optional<double> max;
};

// Every label of the records (used or not) in the order of first appearance.
std::vector<LabelStatistics> statistics_by_label(const std::vector<ControlPointRecord>& records);

#endif
