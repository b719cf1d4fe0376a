// The accuracy figures against values worked out by hand: numpy's linear
// quantiles, the ASPRS 2023 RMSEz figures with the checkpoints' own
// accuracy in quadrature, the class boundaries in metres and both feet,
// and the 2014 figures.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "driver/accuracyfigures.h"

namespace {

ControlPointRecord used(float difference, const char* label = "") {
  ControlPointRecord r;
  r.status = PointStatus::used;
  r.difference = difference;
  r.label = label;
  return r;
}

ControlPointRecord ignored(float difference, const char* label = "") {
  ControlPointRecord r = used(difference, label);
  r.status = PointStatus::ignored;
  return r;
}

ControlPointRecord not_covered(const char* label = "") {
  ControlPointRecord r;
  r.label = label;
  return r;
}

TEST(QuantileLinear, CaseTable) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double q;
    double expected;
  };
  // Expected values as numpy.percentile(values, 100 q) gives them.
  const Case cases[] = {
      {"one value", {7.0}, 0.95, 7.0},
      {"median of an even count", {4.0, 1.0, 3.0, 2.0}, 0.5, 2.5},
      {"median of an odd count", {5.0, -1.0, 3.0}, 0.5, 3.0},
      {"95th of four: between the 3rd and 4th", {1.0, 2.0, 3.0, 4.0}, 0.95, 3.85},
      {"95th of 0..19", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0.95, 18.05},
      {"95th of 0..20 hits an order statistic", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                                 1, 0},
       0.95, 19.0},
      {"maximum", {3.0, 1.0, 2.0}, 1.0, 3.0},
      {"minimum", {3.0, 1.0, 2.0}, 0.0, 1.0},
      {"equal values", {2.5, 2.5, 2.5}, 0.95, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> q = quantile_linear(c.values, c.q);
    ASSERT_TRUE(q.has_value());
    EXPECT_NEAR(*q, c.expected, 1e-12);
  }
  EXPECT_FALSE(quantile_linear({}, 0.5).has_value());
}

// numpy takes the weight from the nearer order statistic, so that a weight
// of 1 gives that value exactly; 0.1 + (0.3 - 0.1) * 0.95 would not.
TEST(QuantileLinear, RoundsAsNumpy) {
  const std::optional<double> q = quantile_linear({0.1, 0.3}, 0.95);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(*q, 0.3 - (0.3 - 0.1) * (1.0 - 0.95));
}

TEST(AccuracyClass, Boundaries) {
  struct Case {
    double rmse_cm;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {0.0, 1.0},     {1.0, 1.0},       {1.0000001, 2.5}, {2.5, 2.5},     {4.99, 5.0},
      {10.0, 10.0},   {20.01, 33.3},    {33.3, 33.3},     {66.8, 100.0},  {333.3, 333.3},
      {333.31, std::nullopt},           {NAN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rmse_cm);
    EXPECT_EQ(accuracy_class_cm(c.rmse_cm), c.expected);
  }
}

TEST(AccuracyClass, CentimetresPerUnit) {
  EXPECT_EQ(centimetres_per_unit(9001), 100.0);
  EXPECT_EQ(centimetres_per_unit(9002), 30.48);
  EXPECT_NEAR(*centimetres_per_unit(9003), 30.480060960121920, 1e-12);
  EXPECT_FALSE(centimetres_per_unit(9000).has_value());
  EXPECT_FALSE(centimetres_per_unit(9102).has_value());
}

// Without labels every used point is non-vegetated: NVA RMSEz is the RMSEz
// of all, the checkpoints' RMSEz enters in quadrature, ignored and not
// covered points count nowhere.
TEST(ComputeAccuracy, UnlabelledPointsAreNonVegetated) {
  const std::vector<ControlPointRecord> records = {used(0.03f), used(-0.04f), ignored(2.0f), not_covered()};
  const AccuracyFigures f = compute_accuracy(records, {}, 0.0, centimetres_per_unit(9001));
  const double a = 0.03f;
  const double b = 0.04f;
  const double rmse = std::sqrt((a * a + b * b) / 2);
  ASSERT_TRUE(f.rmse_z && f.nva_rmse_z && f.product_rmse_z && f.nva_95);
  EXPECT_NEAR(*f.rmse_z, rmse, 1e-15);
  EXPECT_EQ(*f.nva_rmse_z, *f.rmse_z);
  EXPECT_EQ(f.n_nva, 2);
  EXPECT_EQ(f.n_vva, 0);
  EXPECT_FALSE(f.vva_rmse_z.has_value());
  EXPECT_FALSE(f.vva_95th_percentile.has_value());
  EXPECT_EQ(*f.product_rmse_z, *f.nva_rmse_z);
  EXPECT_EQ(f.accuracy_class_cm, 5.0);  // 3.5 cm
  EXPECT_NEAR(*f.nva_95, 1.96 * rmse, 1e-15);
  EXPECT_FALSE(f.enough_checkpoints);
}

TEST(ComputeAccuracy, CheckpointAccuracyAddsInQuadrature) {
  // NVA RMSEz 0.03 m, checkpoints 0.04 m: product 0.05 m, class 5 cm; a
  // hair more and it is the 10 cm class.
  const std::vector<ControlPointRecord> records = {used(0.03f), used(-0.03f)};
  AccuracyFigures f = compute_accuracy(records, {}, 0.04, centimetres_per_unit(9001));
  const double nva = static_cast<double>(0.03f);
  ASSERT_TRUE(f.product_rmse_z);
  EXPECT_NEAR(*f.product_rmse_z, std::sqrt(nva * nva + 0.04 * 0.04), 1e-15);
  EXPECT_EQ(f.checkpoint_rmse_z, 0.04);
  EXPECT_EQ(f.accuracy_class_cm, 5.0);
  f = compute_accuracy(records, {}, 0.0401, centimetres_per_unit(9001));
  EXPECT_EQ(f.accuracy_class_cm, 10.0);
  // The 2014 NVA stays the LiDAR's own: 1.96 times the NVA RMSEz.
  EXPECT_NEAR(*f.nva_95, 1.96 * nva, 1e-15);
}

// Vegetated labels (exact, case-sensitive) go to the VVA: RMSEz and the
// 95th percentile of their absolute differences; the rest, unlabelled
// points included, to the NVA.
TEST(ComputeAccuracy, VegetatedLabelsSplitTheFigures) {
  const std::vector<ControlPointRecord> records = {
      used(1.0f, "forest"), used(-2.0f, "forest"), used(3.0f, "shrub"), used(-4.0f, "forest"),
      used(5.0f, "shrub"),  used(0.5f, "Forest"),  used(-0.5f, "open"), used(0.5f),
      ignored(9.0f, "forest"), not_covered("shrub")};
  const AccuracyFigures f = compute_accuracy(records, {"forest", "shrub"}, 0.0, centimetres_per_unit(9001));
  EXPECT_EQ(f.n_vva, 5);
  EXPECT_EQ(f.n_nva, 3);
  EXPECT_DOUBLE_EQ(*f.vva_rmse_z, std::sqrt((1.0 + 4 + 9 + 16 + 25) / 5));
  EXPECT_DOUBLE_EQ(*f.nva_rmse_z, 0.5);
  EXPECT_DOUBLE_EQ(*f.rmse_z, std::sqrt((55.0 + 0.75) / 8));
  EXPECT_DOUBLE_EQ(*f.vva_95th_percentile, 4.8);  // |d| 1..5: 4 + 0.8 (5 - 4)
  EXPECT_DOUBLE_EQ(*f.nva_95, 0.98);
  EXPECT_EQ(f.accuracy_class_cm, 66.7);  // 50 cm
}

TEST(ComputeAccuracy, OnlyVegetatedPointsHaveNoNonVegetatedFigures) {
  const AccuracyFigures f =
      compute_accuracy({used(0.1f, "forest"), used(0.2f, "forest")}, {"forest"}, 0.01, centimetres_per_unit(9001));
  EXPECT_EQ(f.n_nva, 0);
  EXPECT_FALSE(f.nva_rmse_z || f.product_rmse_z || f.accuracy_class_cm || f.nva_95);
  EXPECT_TRUE(f.vva_rmse_z && f.rmse_z);
  EXPECT_EQ(f.checkpoint_rmse_z, 0.01);
}

TEST(ComputeAccuracy, NothingUsedHasNoFigures) {
  const AccuracyFigures f = compute_accuracy({ignored(1.0f), not_covered()}, {}, 0.0, centimetres_per_unit(9001));
  EXPECT_FALSE(f.rmse_z || f.nva_rmse_z || f.vva_rmse_z || f.product_rmse_z || f.accuracy_class_cm || f.nva_95 ||
               f.vva_95th_percentile);
  EXPECT_EQ(f.n_nva + f.n_vva, 0);
  EXPECT_FALSE(f.enough_checkpoints);
}

// 30 non-vegetated checkpoints are enough; vegetated ones do not count.
TEST(ComputeAccuracy, EnoughCheckpointsCountsNonVegetatedOnly) {
  std::vector<ControlPointRecord> records(29, used(0.01f, "open"));
  EXPECT_FALSE(compute_accuracy(records, {"forest"}, 0.0, 100.0).enough_checkpoints);
  records.push_back(used(0.01f, "forest"));
  EXPECT_FALSE(compute_accuracy(records, {"forest"}, 0.0, 100.0).enough_checkpoints);
  records.push_back(used(0.01f));
  EXPECT_TRUE(compute_accuracy(records, {"forest"}, 0.0, 100.0).enough_checkpoints);
}

// An RMSEz of 0.3280836 ft is within 10 cm in international feet (9.99999
// cm) but not in US survey feet (10.00002 cm); in degrees no class exists.
TEST(ComputeAccuracy, FeetConvertToCentimetresByTheirKind) {
  const std::vector<ControlPointRecord> records = {used(0.3280836f)};
  EXPECT_EQ(compute_accuracy(records, {}, 0.0, centimetres_per_unit(9002)).accuracy_class_cm, 10.0);
  EXPECT_EQ(compute_accuracy(records, {}, 0.0, centimetres_per_unit(9003)).accuracy_class_cm, 15.0);
  const AccuracyFigures degrees = compute_accuracy(records, {}, 0.0, centimetres_per_unit(9000));
  EXPECT_FALSE(degrees.accuracy_class_cm.has_value());
  EXPECT_TRUE(degrees.product_rmse_z.has_value());
}

TEST(Distribution, OfUsedDifferencesOnly) {
  const Distribution d = distribution_of({used(-1.0f), used(3.0f), ignored(100.0f), used(2.0f), not_covered(),
                                          used(-4.0f)});
  EXPECT_EQ(d.min, -4.0);
  EXPECT_EQ(d.max, 3.0);
  EXPECT_EQ(d.median, 0.5);  // -4 -1 2 3
  EXPECT_NEAR(*d.p95_abs, 3.85, 1e-12);  // 1 2 3 4
  const Distribution none = distribution_of({ignored(1.0f), not_covered()});
  EXPECT_FALSE(none.min || none.max || none.median || none.p95_abs);
}

TEST(StatisticsByLabel, FirstAppearanceOrderAndUsedPointsOnly) {
  const std::vector<LabelStatistics> labels = statistics_by_label(
      {not_covered("urban"), used(1.0f, "open"), used(-3.0f, "open"), ignored(7.0f, "open"), used(2.0f),
       ignored(5.0f, "urban"), used(0.5f, "open")});
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].label, "urban");
  EXPECT_EQ(labels[0].n, 0);
  EXPECT_FALSE(labels[0].avg || labels[0].rms || labels[0].min || labels[0].max);
  EXPECT_EQ(labels[1].label, "open");
  EXPECT_EQ(labels[1].n, 3);
  EXPECT_DOUBLE_EQ(*labels[1].avg, -0.5);
  EXPECT_DOUBLE_EQ(*labels[1].rms, std::sqrt((1.0 + 9.0 + 0.25) / 3));
  EXPECT_EQ(labels[1].min, -3.0);
  EXPECT_EQ(labels[1].max, 1.0);
  EXPECT_EQ(labels[2].label, "");
  EXPECT_EQ(labels[2].n, 1);
  EXPECT_EQ(labels[2].avg, 2.0);
}

}  // namespace
