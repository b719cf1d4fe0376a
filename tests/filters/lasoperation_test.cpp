// Transform operations: what each one does to a small point set, built
// through the option language so that the option and the class are tested
// together. Coordinates round half away from zero into the integers,
// overflows are counted, ranges clamp, LAS 1.4 fields and extended classes,
// registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "filters/lasoperation_coordinates.h"
#include "filters/lasoperation_values.h"
#include "filters/lastransform.h"
#include "support/tempdir.h"

namespace {

// Builds the transform of `options`; fails the test when it does not parse.
struct Built {
  // The parsed pipeline; each Built lives for a single test or case, so operations and registers
  // start fresh.
  LAStransform transform;
  explicit Built(const std::string& options) {
    // Parse messages are captured so that they show only in a failure message, not in the test
    // output.
    testing::internal::CaptureStderr();
    const bool ok = transform.parse(options);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << options << ": " << err;
    // An option string that parses but builds no operation would make an Effect case pass without
    // testing anything.
    EXPECT_GT(transform.get_number_of_operations(), 0u) << options;
  }
};

struct EffectCase {
  // The full option string; several options build several operations that run in order on one
  // point.
  const char* options;
  std::function<void(LASpoint&)> before;  // sets the fields the operation reads
  std::function<void(const LASpoint&)> after;  // checks what it wrote
};

// Scale 0.25 with offsets 1000, 2000, 0 (filter_fixture.h); attribute 0 is
// an I16 read with scale 0.5. The point is of format 10 (an extended
// point); cases about legacy points set extended_point_type to 0.
const EffectCase effect_cases[] = {
    // coordinates: x = X·0.25 + 1000
    {"-translate_x 1.3", [](LASpoint& p) { p.X = 4; },
     [](const LASpoint& p) { EXPECT_EQ(p.X, 9); }},  // 1001 + 1.3 = 1002.3 -> 9.2 -> 9
    {"-translate_y -0.5", [](LASpoint& p) { p.Y = 0; }, [](const LASpoint& p) { EXPECT_EQ(p.Y, -2); }},
    {"-translate_z 0.125", [](LASpoint& p) { p.Z = 4; },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, 5); }},  // 1.125 / 0.25 = 4.5 -> 5 (half away)
    {"-translate_z -0.125", [](LASpoint& p) { p.Z = -4; },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, -5); }},  // -4.5 -> -5
    {"-translate_xyz 1 2 3", [](LASpoint& p) { p.X = p.Y = p.Z = 0; },
     [](const LASpoint& p) {
       // Each world translation is divided by the scale factor 0.25: 1/0.25 = 4, 2/0.25 = 8 and
       // 3/0.25 = 12 raw steps from 0.
       EXPECT_EQ(p.X, 4);
       EXPECT_EQ(p.Y, 8);
       EXPECT_EQ(p.Z, 12);
     }},
    {"-translate_then_scale_z 1 2", [](LASpoint& p) { p.Z = 4; },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, 16); }},  // (1 + 1) * 2 = 4
    {"-translate_then_scale_x 0 2", [](LASpoint& p) { p.X = 0; },
     [](const LASpoint& p) { EXPECT_EQ(p.X, 4000); }},  // 1000 * 2 = 2000
    {"-scale_z 0.5", [](LASpoint& p) { p.Z = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, 2); }},  // 0.375 -> 1.5 -> 2
    {"-scale_xyz 1 1 2", [](LASpoint& p) { p.X = 1; p.Y = 1; p.Z = -3; },
     [](const LASpoint& p) {
       // Scale factor 1 leaves x and y unchanged; z = -3 · 0.25 = -0.75 doubles to -1.5, which is
       // -6 raw steps (z offset 0).
       EXPECT_EQ(p.X, 1);
       EXPECT_EQ(p.Y, 1);
       EXPECT_EQ(p.Z, -6);
     }},
    {"-clamp_z 1 2", [](LASpoint& p) { p.Z = 20; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 8); }},
    {"-clamp_z 1 2", [](LASpoint& p) { p.Z = -20; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 4); }},
    {"-clamp_z 1 2", [](LASpoint& p) { p.Z = 6; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 6); }},
    {"-clamp_z_below 1", [](LASpoint& p) { p.Z = 0; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 4); }},
    {"-clamp_z_above 1", [](LASpoint& p) { p.Z = 9; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 4); }},
    {"-rotate_xy 90 1000 2000", [](LASpoint& p) { p.X = 4; p.Y = 0; },
     [](const LASpoint& p) {
       // The point (1001, 2000) is 1 unit east of the centre (1000, 2000). Rotating it 90° gives
       // (1000, 2001), which is raw X 0 and Y 4.
       EXPECT_EQ(p.X, 0);
       EXPECT_EQ(p.Y, 4);
     }},
    {"-rotate_xz 90 1000 0", [](LASpoint& p) { p.X = 4; p.Z = 0; },
     [](const LASpoint& p) {
       // Around (1000, 0) the offset (1, 0) in x and z becomes (0, 1), so X drops to 0 and Z
       // becomes 1/0.25 = 4.
       EXPECT_EQ(p.X, 0);
       EXPECT_EQ(p.Z, 4);
     }},
    {"-rotate_yz 90 2000 0", [](LASpoint& p) { p.Y = 4; p.Z = 0; },
     [](const LASpoint& p) {
       // In y and z the same rotation around (2000, 0) moves y = 2001 onto z = 1, giving Y 0 and Z
       // 4.
       EXPECT_EQ(p.Y, 0);
       EXPECT_EQ(p.Z, 4);
     }},
    {"-transform_helmert 1,2,3", [](LASpoint& p) { p.X = p.Y = p.Z = 0; },
     [](const LASpoint& p) {
       // Three Helmert parameters act as a plain shift by 1, 2 and 3, with the same raw result as
       // -translate_xyz 1 2 3.
       EXPECT_EQ(p.X, 4);
       EXPECT_EQ(p.Y, 8);
       EXPECT_EQ(p.Z, 12);
     }},
    {"-transform_helmert 1,2,3,0,0,0,0", [](LASpoint& p) { p.X = p.Y = p.Z = 0; },
     [](const LASpoint& p) {
       // The seven-parameter form with its four trailing values at zero gives the same result as
       // the three-parameter shift.
       EXPECT_EQ(p.X, 4);
       EXPECT_EQ(p.Y, 8);
       EXPECT_EQ(p.Z, 12);
     }},
    {"-transform_affine 2,0,-1000,-2000", [](LASpoint& p) { p.X = 4; p.Y = 8; },
     [](const LASpoint& p) {
       EXPECT_EQ(p.X, 8);  // 1001 * 2 - 1000 = 1002
       EXPECT_EQ(p.Y, 16);  // 2002 * 2 - 2000 = 2004
     }},
    {"-transform_matrix 1,0,0 0,1,0 0,0,2 0,0,1", [](LASpoint& p) { p.X = 4; p.Y = 8; p.Z = 4; },
     [](const LASpoint& p) {
       // The x and y rows are the identity, so X and Y keep their raw values; z = 4 · 0.25 = 1
       // turns into 3, which is 12 raw steps.
       EXPECT_EQ(p.X, 4);
       EXPECT_EQ(p.Y, 8);
       EXPECT_EQ(p.Z, 12);  // 1 * 2 + 1 = 3
     }},
    {"-copy_attribute_into_z 0", [](LASpoint& p) { p.set_attribute_as_float(0, 2.5); },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, 10); }},
    {"-add_attribute_to_z 0", [](LASpoint& p) { p.Z = 4; p.set_attribute_as_float(0, 2.5); },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, 14); }},
    {"-add_scaled_attribute_to_z 0 -2", [](LASpoint& p) { p.Z = 0; p.set_attribute_as_float(0, 2.5); },
     [](const LASpoint& p) { EXPECT_EQ(p.Z, -20); }},
    {"-copy_intensity_into_z", [](LASpoint& p) { p.intensity = 3; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 12); }},
    {"-copy_user_data_into_z", [](LASpoint& p) { p.user_data = 2; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 8); }},
    {"-switch_x_y", [](LASpoint& p) { p.X = 1; p.Y = 2; },
     [](const LASpoint& p) {
       // The swap is of raw integers: a swap in world units would mix in the different x and y
       // offsets of 1000 and 2000.
       EXPECT_EQ(p.X, 2);
       EXPECT_EQ(p.Y, 1);
     }},
    {"-switch_x_z", [](LASpoint& p) { p.X = 1; p.Z = 3; },
     [](const LASpoint& p) {
       // X and Z swap raw values as well, even though the z offset is 0 and the x offset is 1000.
       EXPECT_EQ(p.X, 3);
       EXPECT_EQ(p.Z, 1);
     }},
    {"-switch_y_z", [](LASpoint& p) { p.Y = 2; p.Z = 3; },
     [](const LASpoint& p) {
       EXPECT_EQ(p.Y, 3);
       EXPECT_EQ(p.Z, 2);
     }},
    {"-translate_raw_z 20", [](LASpoint& p) { p.Z = 5; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 25); }},
    {"-translate_raw_x 1", [](LASpoint& p) { p.X = INT32_MAX; }, [](const LASpoint& p) { EXPECT_EQ(p.X, INT32_MIN); }},
    {"-translate_raw_xyz 1 -1 2", [](LASpoint& p) { p.X = p.Y = p.Z = 0; },
     [](const LASpoint& p) {
       // Raw translations add integer steps directly, without going through scale or offset.
       EXPECT_EQ(p.X, 1);
       EXPECT_EQ(p.Y, -1);
       EXPECT_EQ(p.Z, 2);
     }},
    {"-translate_raw_xy_at_random 0 0", [](LASpoint& p) { p.X = 7; p.Y = 9; },
     [](const LASpoint& p) {
       // A jitter range of 0 and 0 leaves both coordinates exactly where they were.
       EXPECT_EQ(p.X, 7);
       EXPECT_EQ(p.Y, 9);
     }},
    {"-clamp_raw_z 500 800", [](LASpoint& p) { p.Z = 1000; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 800); }},
    {"-clamp_raw_z 500 800", [](LASpoint& p) { p.Z = 10; }, [](const LASpoint& p) { EXPECT_EQ(p.Z, 500); }},
    // intensity
    {"-set_intensity 65535", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.intensity, 65535); }},
    {"-scale_intensity 2", [](LASpoint& p) { p.intensity = 40000; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 65535); }},
    {"-scale_intensity -1", [](LASpoint& p) { p.intensity = 400; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 0); }},
    {"-scale_intensity 2.5", [](LASpoint& p) { p.intensity = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 7); }},  // 7.5 truncated
    {"-translate_intensity 50", [](LASpoint& p) { p.intensity = 65500; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 65535); }},
    {"-translate_then_scale_intensity 0.5 3", [](LASpoint& p) { p.intensity = 1; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 4); }},
    {"-clamp_intensity 10 20", [](LASpoint& p) { p.intensity = 30; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 20); }},
    {"-clamp_intensity 10 20", [](LASpoint& p) { p.intensity = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 10); }},
    {"-clamp_intensity_below 10", [](LASpoint& p) { p.intensity = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 10); }},
    {"-clamp_intensity_above 255", [](LASpoint& p) { p.intensity = 300; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 255); }},
    {"-copy_RGB_into_intensity", [](LASpoint& p) { p.rgb[0] = 100; p.rgb[1] = 200; p.rgb[2] = 50; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 153); }},  // 29.89 + 117.4 + 5.7 = 152.99
    {"-copy_R_into_intensity", [](LASpoint& p) { p.rgb[0] = 11; }, [](const LASpoint& p) { EXPECT_EQ(p.intensity, 11); }},
    {"-copy_G_into_intensity", [](LASpoint& p) { p.rgb[1] = 12; }, [](const LASpoint& p) { EXPECT_EQ(p.intensity, 12); }},
    {"-copy_B_into_intensity", [](LASpoint& p) { p.rgb[2] = 13; }, [](const LASpoint& p) { EXPECT_EQ(p.intensity, 13); }},
    {"-copy_NIR_into_intensity", [](LASpoint& p) { p.rgb[3] = 14; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 14); }},
    {"-copy_attribute_into_intensity 0", [](LASpoint& p) { p.set_attribute_as_float(0, -3); },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 0); }},
    {"-bin_gps_time_into_intensity 0.5", [](LASpoint& p) { p.gps_time = 10.25; },
     [](const LASpoint& p) { EXPECT_EQ(p.intensity, 21); }},  // 20.5 -> 21
    // scan angle
    {"-set_scan_angle 10.5", [](LASpoint& p) { p.extended_point_type = 0; }, [](const LASpoint& p) { EXPECT_EQ(p.scan_angle_rank, 11); }},
    {"-set_scan_angle -10.5", [](LASpoint& p) { p.extended_point_type = 0; }, [](const LASpoint& p) { EXPECT_EQ(p.scan_angle_rank, -11); }},
    {"-set_scan_angle 3", [](LASpoint& p) { p.extended_point_type = 1; },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_scan_angle, 500); }},
    {"-scale_scan_angle 2", [](LASpoint& p) { p.scan_angle_rank = 100; },
     [](const LASpoint& p) { EXPECT_EQ(p.scan_angle_rank, 127); }},
    {"-translate_scan_angle -5", [](LASpoint& p) { p.scan_angle_rank = -125; },
     [](const LASpoint& p) { EXPECT_EQ(p.scan_angle_rank, -128); }},
    {"-translate_then_scale_scan_angle -0.5 2", [](LASpoint& p) { p.scan_angle_rank = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.scan_angle_rank, 5); }},
    {"-bin_abs_scan_angle_into_point_source 2", [](LASpoint& p) { p.extended_point_type = 0; p.scan_angle_rank = -7; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 3); }},
    {"-bin_abs_scan_angle_into_point_source 2", [](LASpoint& p) { p.extended_point_type = 1; p.extended_scan_angle = -1000; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 3); }},  // 6 degrees / 2
    // GPS time
    {"-set_gps_time 5.5", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.gps_time, 5.5); }},
    {"-translate_gps_time 40.5", [](LASpoint& p) { p.gps_time = 1.0; },
     [](const LASpoint& p) { EXPECT_EQ(p.gps_time, 41.5); }},
    {"-week_to_adjusted 1653", [](LASpoint& p) { p.gps_time = 300000.0; },
     [](const LASpoint& p) { EXPECT_EQ(p.gps_time, 300000.0 - 265600.0); }},
    {"-adjusted_to_week", [](LASpoint& p) { p.gps_time = 34400.0; },
     [](const LASpoint& p) { EXPECT_EQ(p.gps_time, 300000.0); }},
    // returns
    {"-set_return_number 7", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.return_number, 7); }},
    {"-set_number_of_returns 2", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.number_of_returns, 2); }},
    {"-set_extended_return_number 10", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.extended_return_number, 10); }},
    {"-set_extended_number_of_returns 15", nullptr,
     [](const LASpoint& p) { EXPECT_EQ(p.extended_number_of_returns, 15); }},
    {"-change_return_number_from_to 2 1", [](LASpoint& p) { p.return_number = 2; },
     [](const LASpoint& p) { EXPECT_EQ(p.return_number, 1); }},
    {"-change_number_of_returns_from_to 0 2", [](LASpoint& p) { p.number_of_returns = 0; },
     [](const LASpoint& p) { EXPECT_EQ(p.number_of_returns, 2); }},
    {"-change_extended_return_number_from_to 2 8", [](LASpoint& p) { p.extended_return_number = 2; },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_return_number, 8); }},
    {"-change_extended_number_of_returns_from_to 8 10", [](LASpoint& p) { p.extended_number_of_returns = 8; },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_number_of_returns, 10); }},
    {"-repair_zero_returns", [](LASpoint& p) { p.return_number = 0; p.number_of_returns = 0; },
     [](const LASpoint& p) {
       // A point with zero returns is repaired to return 1 of 1.
       EXPECT_EQ(p.return_number, 1);
       EXPECT_EQ(p.number_of_returns, 1);
     }},
    // classification
    {"-set_classification 40", [](LASpoint& p) { p.set_synthetic_flag(true); p.classification = 3; },
     [](const LASpoint& p) {
       // Class 40 goes into the extended field, and the legacy byte becomes 0. The synthetic flag
       // set beforehand survives.
       EXPECT_EQ(p.extended_classification, 40);
       EXPECT_EQ(p.classification, 0);
       EXPECT_EQ(p.synthetic_flag, 1);
     }},
    {"-set_extended_classification 41", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.extended_classification, 41); }},
    {"-change_classification_from_to 40 2", [](LASpoint& p) { p.set_classification(40); },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 2); }},
    {"-change_classification_from_to 2 4", [](LASpoint& p) { p.classification = 2; p.extended_classification = 40; },
     [](const LASpoint& p) {
       // The match is made on legacy class 2 even though the extended field holds 40, and both
       // fields receive 4.
       EXPECT_EQ(p.classification, 4);
       EXPECT_EQ(p.extended_classification, 4);
     }},
    {"-change_classification_from_to 40 4", [](LASpoint& p) { p.classification = 2; p.extended_classification = 2; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 2); }},
    {"-classify_z_below_as 1 7", [](LASpoint& p) { p.Z = 3; }, [](const LASpoint& p) { EXPECT_EQ(p.classification, 7); }},
    {"-classify_z_above_as 1 7", [](LASpoint& p) { p.Z = 3; }, [](const LASpoint& p) { EXPECT_EQ(p.classification, 0); }},
    {"-classify_z_between_as 0.75 1 4", [](LASpoint& p) { p.Z = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 4); }},
    {"-classify_intensity_above_as 200 9", [](LASpoint& p) { p.intensity = 201; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 9); }},
    {"-classify_intensity_below_as 30 11", [](LASpoint& p) { p.intensity = 30; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 0); }},
    {"-classify_intensity_between_as 500 900 15", [](LASpoint& p) { p.intensity = 900; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 15); }},
    {"-classify_attribute_below_as 0 -5.0 7", [](LASpoint& p) { p.set_attribute_as_float(0, -6); },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 7); }},
    {"-classify_attribute_above_as 0 70.0 33", [](LASpoint& p) { p.set_attribute_as_float(0, 71); },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_classification, 33); }},
    {"-classify_attribute_between_as 0 2.0 5.0 4", [](LASpoint& p) { p.set_attribute_as_float(0, 5); },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 4); }},
    {"-copy_intensity_into_classification", [](LASpoint& p) { p.intensity = 0x105; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 5); }},
    {"-copy_intensity_into_classification", [](LASpoint& p) { p.intensity = 40; p.classification = 1; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 1); }},
    {"-copy_user_data_into_classification", [](LASpoint& p) { p.extended_point_type = 0; p.user_data = 40; },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_classification, 0); }},
    {"-copy_user_data_into_classification", [](LASpoint& p) { p.extended_point_type = 1; p.user_data = 40; },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_classification, 40); }},
    {"-move_ancient_to_extended_classification",
     [](LASpoint& p) {
       // The classification is combined with the withheld and overlap flags; the case after this
       // one, with no flags set, keeps class 2 unchanged.
       p.classification = 2;
       p.set_withheld_flag(true);
       p.set_extended_overlap_flag(true);
     },
     [](const LASpoint& p) {
       // The class moves into the extended field with 128 added, and the legacy class and withheld
       // flag are cleared. Of the extended flags only the overlap bit remains.
       EXPECT_EQ(p.extended_classification, 2 + 128);
       EXPECT_EQ(p.classification, 0);
       EXPECT_EQ(p.withheld_flag, 0);
       EXPECT_EQ(p.extended_classification_flags, LASpoint::extended_overlap_bit);
     }},
    {"-move_ancient_to_extended_classification", [](LASpoint& p) { p.classification = 2; },
     [](const LASpoint& p) { EXPECT_EQ(p.classification, 2); }},
    {"-set_withheld_flag 1", nullptr,
     [](const LASpoint& p) {
       // Setting withheld writes both the legacy flag and the matching bit in the extended
       // classification flags.
       EXPECT_EQ(p.withheld_flag, 1);
       EXPECT_EQ(p.extended_classification_flags, LASpoint::extended_withheld_bit);
     }},
    {"-set_synthetic_flag 1", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.synthetic_flag, 1); }},
    {"-set_keypoint_flag 1", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.keypoint_flag, 1); }},
    {"-set_overlap_flag 1", nullptr, [](const LASpoint& p) { EXPECT_TRUE(p.get_extended_overlap_flag()); }},
    {"-set_scan_direction_flag 1", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.scan_direction_flag, 1); }},
    {"-set_edge_of_flight_line 1", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.edge_of_flight_line, 1); }},
    {"-set_scanner_channel 2", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.extended_scanner_channel, 2); }},
    // user data
    {"-set_user_data 200", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.user_data, 200); }},
    {"-scale_user_data 1.5", [](LASpoint& p) { p.user_data = 200; }, [](const LASpoint& p) { EXPECT_EQ(p.user_data, 255); }},
    {"-change_user_data_from_to 23 26", [](LASpoint& p) { p.user_data = 23; },
     [](const LASpoint& p) { EXPECT_EQ(p.user_data, 26); }},
    {"-copy_attribute_into_user_data 0", [](LASpoint& p) { p.set_attribute_as_float(0, 300); },
     [](const LASpoint& p) { EXPECT_EQ(p.user_data, 255); }},
    {"-add_scaled_attribute_to_user_data 0 10.0", [](LASpoint& p) { p.user_data = 1; p.set_attribute_as_float(0, 2.5); },
     [](const LASpoint& p) { EXPECT_EQ(p.user_data, 26); }},
    {"-add_scaled_attribute_to_user_data 0 100.0", [](LASpoint& p) { p.user_data = 1; p.set_attribute_as_float(0, 3); },
     [](const LASpoint& p) { EXPECT_EQ(p.user_data, 301 - 256); }},
    {"-copy_classification_into_user_data", [](LASpoint& p) { p.set_classification(40); },
     [](const LASpoint& p) { EXPECT_EQ(p.user_data, 40); }},
    {"-copy_scanner_channel_into_user_data", [](LASpoint& p) { p.extended_scanner_channel = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.user_data, 3); }},
    // point source and scanner channel
    {"-set_point_source 500", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 500); }},
    {"-change_point_source_from_to 1023 1024", [](LASpoint& p) { p.point_source_ID = 1023; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 1024); }},
    {"-copy_attribute_into_point_source 0", [](LASpoint& p) { p.set_attribute_as_float(0, 70.5); },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 70); }},
    {"-copy_user_data_into_point_source", [](LASpoint& p) { p.user_data = 9; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 9); }},
    {"-copy_classification_into_point_source", [](LASpoint& p) { p.classification = 6; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 6); }},
    {"-copy_scanner_channel_into_point_source", [](LASpoint& p) { p.extended_scanner_channel = 2; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 2); }},
    {"-merge_scanner_channel_into_point_source", [](LASpoint& p) { p.point_source_ID = 0x4001; p.extended_scanner_channel = 3; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 0x0007); }},
    {"-split_scanner_channel_from_point_source", [](LASpoint& p) { p.point_source_ID = 11; },
     [](const LASpoint& p) {
       EXPECT_EQ(p.point_source_ID, 2);
       EXPECT_EQ(p.extended_scanner_channel, 3);
     }},
    {"-copy_user_data_into_scanner_channel", [](LASpoint& p) { p.user_data = 6; },
     [](const LASpoint& p) { EXPECT_EQ(p.extended_scanner_channel, 2); }},
    {"-bin_Z_into_point_source 200", [](LASpoint& p) { p.Z = 450; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 2); }},
    {"-bin_Z_into_point_source 200", [](LASpoint& p) { p.Z = -5; p.point_source_ID = 9; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 0); }},
    {"-bin_Z_into_point_source 1", [](LASpoint& p) { p.Z = 100000; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 65535); }},
    {"-bin_gps_time_into_point_source 5.0", [](LASpoint& p) { p.gps_time = 12.5; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 3); }},
    // colours
    {"-set_RGB 255 0 127", nullptr,
     [](const LASpoint& p) {
       EXPECT_EQ(p.rgb[0], 255);
       EXPECT_EQ(p.rgb[1], 0);
       EXPECT_EQ(p.rgb[2], 127);
     }},
    {"-set_RGB_of_class 9 1 2 3", [](LASpoint& p) { p.classification = 9; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[2], 3); }},
    {"-set_RGB_of_class 9 1 2 3", [](LASpoint& p) { p.classification = 8; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[2], 0); }},
    {"-set_RGB_of_class 40 1 2 3", [](LASpoint& p) { p.set_classification(40); },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[2], 3); }},
    {"-scale_RGB 2 4 0.5", [](LASpoint& p) { p.rgb[0] = 40000; p.rgb[1] = 3; p.rgb[2] = 5; },
     [](const LASpoint& p) {
       // 40000 · 2 clamps to 65535, and 3 · 4 = 12. 5 · 0.5 = 2.5 becomes 2, truncated as in
       // -scale_intensity 2.5.
       EXPECT_EQ(p.rgb[0], 65535);
       EXPECT_EQ(p.rgb[1], 12);
       EXPECT_EQ(p.rgb[2], 2);
     }},
    {"-scale_RGB_down", [](LASpoint& p) { p.rgb[0] = 0x1234; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[0], 0x12); }},
    {"-scale_rgb_up", [](LASpoint& p) { p.rgb[0] = 0x1234; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[0], 0x3400); }},
    {"-scale_RGB_to_8bit", [](LASpoint& p) { p.rgb[0] = 0x1234; p.rgb[1] = 7; },
     [](const LASpoint& p) {
       // 0x1234 keeps its high byte 0x12, and 7 drops to 0. In the case that follows, no channel
       // exceeds 255 and red 255 is kept rather than reduced.
       EXPECT_EQ(p.rgb[0], 0x12);
       EXPECT_EQ(p.rgb[1], 0);
     }},
    {"-scale_RGB_to_8bit", [](LASpoint& p) { p.rgb[0] = 255; p.rgb[1] = 7; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[0], 255); }},
    {"-scale_RGB_to_16bit", [](LASpoint& p) { p.rgb[0] = 255; p.rgb[1] = 7; },
     [](const LASpoint& p) {
       // Multiplying by 256 moves an 8-bit value into the high byte: 255 becomes 65280, and 7
       // becomes 1792.
       EXPECT_EQ(p.rgb[0], 255 * 256);
       EXPECT_EQ(p.rgb[1], 7 * 256);
     }},
    {"-clamp_RGB_to_8bit", [](LASpoint& p) { p.rgb[0] = 256; p.rgb[1] = 255; },
     [](const LASpoint& p) {
       // Only values above 255 change: 256 is clamped, and 255 stays as it is.
       EXPECT_EQ(p.rgb[0], 255);
       EXPECT_EQ(p.rgb[1], 255);
     }},
    {"-set_NIR 65535", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 65535); }},
    {"-scale_NIR 2", [](LASpoint& p) { p.rgb[3] = 40000; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 65535); }},
    {"-scale_NIR_down", [](LASpoint& p) { p.rgb[3] = 0x1234; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 0x12); }},
    {"-scale_nir_up", [](LASpoint& p) { p.rgb[3] = 0x12; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 0x1200); }},
    {"-scale_NIR_to_8bit", [](LASpoint& p) { p.rgb[3] = 256; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 1); }},
    {"-scale_NIR_to_16bit", [](LASpoint& p) { p.rgb[3] = 255; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 65280); }},
    {"-switch_R_G", [](LASpoint& p) { p.rgb[0] = 1; p.rgb[1] = 2; },
     [](const LASpoint& p) {
       EXPECT_EQ(p.rgb[0], 2);
       EXPECT_EQ(p.rgb[1], 1);
     }},
    {"-switch_R_B", [](LASpoint& p) { p.rgb[0] = 1; p.rgb[2] = 3; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[0], 3); }},
    {"-switch_G_B", [](LASpoint& p) { p.rgb[1] = 2; p.rgb[2] = 3; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[1], 3); }},
    {"-switch_RGBI_into_CIR", [](LASpoint& p) { p.rgb[0] = 1; p.rgb[1] = 2; p.rgb[2] = 3; p.rgb[3] = 4; },
     [](const LASpoint& p) {
       // Red takes NIR, green takes the old red and blue takes the old green. NIR keeps its value
       // 4.
       EXPECT_EQ(p.rgb[0], 4);
       EXPECT_EQ(p.rgb[1], 1);
       EXPECT_EQ(p.rgb[2], 2);
       EXPECT_EQ(p.rgb[3], 4);
     }},
    {"-switch_RGB_intensity_into_CIR", [](LASpoint& p) { p.rgb[0] = 1; p.rgb[1] = 2; p.intensity = 9; },
     [](const LASpoint& p) {
       // Red takes the intensity 9, and the old red and green shift into green and blue.
       EXPECT_EQ(p.rgb[0], 9);
       EXPECT_EQ(p.rgb[1], 1);
       EXPECT_EQ(p.rgb[2], 2);
     }},
    {"-copy_R_into_NIR", [](LASpoint& p) { p.rgb[0] = 5; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 5); }},
    {"-copy_G_into_NIR", [](LASpoint& p) { p.rgb[1] = 6; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 6); }},
    {"-copy_B_into_NIR", [](LASpoint& p) { p.rgb[2] = 7; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 7); }},
    {"-copy_intensity_into_NIR", [](LASpoint& p) { p.intensity = 8; }, [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 8); }},
    {"-multiply_scaled_intensity_into_RGB_green 0.5", [](LASpoint& p) { p.intensity = 4; p.rgb[1] = 10; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[1], 20); }},
    {"-multiply_divided_intensity_into_RGB_green 4", [](LASpoint& p) { p.intensity = 4; p.rgb[1] = 10; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[1], 10); }},
    {"-multiply_scaled_intensity_into_RGB_nir 1000", [](LASpoint& p) { p.intensity = 100; p.rgb[3] = 10; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 65535); }},
    {"-copy_attribute_into_B 0", [](LASpoint& p) { p.set_attribute_as_float(0, 70); },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[2], 70); }},
    {"-copy_attribute_into_NIR 0", [](LASpoint& p) { p.set_attribute_as_float(0, 70); },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[3], 70); }},
    {"-force_RGB", [](LASpoint& p) { p.have_rgb = false; }, [](const LASpoint& p) { EXPECT_TRUE(p.have_rgb); }},
    {"-flip_waveform_direction", [](LASpoint& p) { p.wavepacket.x_t = 1.5f; p.wavepacket.z_t = -2.0f; },
     [](const LASpoint& p) {
       // Copies: the wave packet is packed, so its floats may be misaligned
       // and cannot be bound to the references EXPECT_EQ takes.
       const float x_t = p.wavepacket.x_t;
       const float z_t = p.wavepacket.z_t;
       // Both direction components are negated, and the point's other fields are not checked.
       EXPECT_EQ(x_t, -1.5f);
       EXPECT_EQ(z_t, 2.0f);
     }},
    // registers: operations run in order, registers shared
    {"-set_register 0 2.5 -copy_register_into_z 0", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.Z, 10); }},
    {"-copy_intensity_into_register 1 -translate_register 1 10.5 -copy_register_into_intensity 1",
     [](LASpoint& p) { p.intensity = 3; }, [](const LASpoint& p) { EXPECT_EQ(p.intensity, 13); }},
    {"-copy_user_data_into_register 0 -scale_register 0 1.5 -copy_register_into_user_data 0",
     [](LASpoint& p) { p.user_data = 200; }, [](const LASpoint& p) { EXPECT_EQ(p.user_data, 255); }},
    {"-copy_point_source_into_register 2 -copy_intensity_into_register 3 -add_registers 2 3 4 "
     "-copy_register_into_point_source 4",
     [](LASpoint& p) { p.point_source_ID = 10; p.intensity = 5; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 15); }},
    {"-copy_point_source_into_register 2 -copy_intensity_into_register 3 -subtract_registers 3 2 4 "
     "-copy_register_into_point_source 4",
     [](LASpoint& p) { p.point_source_ID = 10; p.intensity = 5; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 0); }},
    {"-copy_point_source_into_register 2 -copy_intensity_into_register 3 -multiply_registers 2 3 4 "
     "-copy_register_into_point_source 4",
     [](LASpoint& p) { p.point_source_ID = 10; p.intensity = 5; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 50); }},
    {"-copy_point_source_into_register 2 -copy_intensity_into_register 3 -divide_registers 2 3 4 "
     "-copy_register_into_point_source 4",
     [](LASpoint& p) { p.point_source_ID = 10; p.intensity = 5; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 2); }},
    {"-copy_point_source_into_register 2 -divide_registers 2 5 4 -copy_register_into_point_source 4",
     [](LASpoint& p) { p.point_source_ID = 10; },
     [](const LASpoint& p) { EXPECT_EQ(p.point_source_ID, 65535); }},  // 10 / 0 = inf
    {"-copy_R_into_register 0 -copy_register_into_G 0", [](LASpoint& p) { p.rgb[0] = 77; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[1], 77); }},
    {"-copy_NIR_into_register 15 -copy_register_into_R 15", [](LASpoint& p) { p.rgb[3] = 78; },
     [](const LASpoint& p) { EXPECT_EQ(p.rgb[0], 78); }},
    {"-copy_attribute_into_register 0 7 -copy_register_into_x 7", [](LASpoint& p) { p.set_attribute_as_float(0, 1001); },
     [](const LASpoint& p) { EXPECT_EQ(p.X, 4); }},
    {"-copy_intensity_into_register 0 -copy_register_into_attribute 0 0", [](LASpoint& p) { p.intensity = 6; },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 6.0); }},
    // attributes (I16 with scale 0.5: values in steps of 0.5, rounded half away)
    {"-set_attribute 0 2.5", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 2.5); }},
    {"-set_attribute 0 -2.3", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), -2.5); }},
    {"-set_attribute 5 2.5", nullptr, [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 0.0); }},
    {"-translate_attribute 0 0.2", [](LASpoint& p) { p.set_attribute_as_float(0, 1.0); },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 1.0); }},
    {"-translate_attribute 0 0.3", [](LASpoint& p) { p.set_attribute_as_float(0, 1.0); },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 1.5); }},
    {"-scale_attribute 0 1.5", [](LASpoint& p) { p.set_attribute_as_float(0, 2.0); },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 3.0); }},
    {"-copy_z_into_attribute 0", [](LASpoint& p) { p.Z = 6; },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 1.5); }},
    {"-copy_intensity_into_attribute 0", [](LASpoint& p) { p.intensity = 6; },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 6.0); }},
    {"-copy_user_data_into_attribute 0", [](LASpoint& p) { p.user_data = 7; },
     [](const LASpoint& p) { EXPECT_EQ(p.get_attribute_as_float(0), 7.0); }},
};

class Effect : public testing::TestWithParam<EffectCase> {};

// The before hook runs on the fresh point before parsing, so parsing cannot undo what the case
// sets up.
TEST_P(Effect, ChangesThePointAsSpecified) {
  const EffectCase& c = GetParam();
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  // A null hook leaves the fixture point exactly as fresh() made it.
  if (c.before) c.before(point);
  Built built(c.options);
  // One call runs every operation of the pipeline in parse order, sharing the pipeline's
  // registers.
  built.transform.transform(&point);
  c.after(point);
  // Every operation must report zero overflows. The -translate_raw_x case wraps INT32_MAX to
  // INT32_MIN and still passes, so raw translations do not count overflows.
  for (uint32_t k = 0; k < built.transform.get_number_of_operations(); k++) {
    EXPECT_EQ(built.transform.get_operation(k)->get_overflow(), 0) << c.options;
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, Effect, testing::ValuesIn(effect_cases));

TEST(Operations, TranslateZRoundsHalfAwayFromZero) {
  // translate_z 0.006 with scale 0.01: 100 -> 101 and -100 -> -99.
  LASquantizer q;
  // Only the z scale is set; the expected 100 -> 101 relies on the quantizer's other defaults.
  q.z_scale_factor = 0.01;
  LASpoint point;
  // Point format 0 with its 20-byte record and no extra attributes.
  ASSERT_TRUE(point.init(&q, 0, 20));
  // The operation is constructed directly, bypassing the option parser.
  LASoperationTranslateZ op(0.006);
  point.Z = 100;
  op.transform(&point);
  // z = 100 · 0.01 = 1.0 becomes 1.006, which is 100.6 steps and rounds to 101.
  EXPECT_EQ(point.Z, 101);
  point.Z = -100;
  op.transform(&point);
  // -1.0 + 0.006 = -0.994, which is -99.4 steps and rounds to -99.
  EXPECT_EQ(point.Z, -99);
  EXPECT_EQ(op.get_overflow(), 0);
}

TEST(Operations, OverflowWrapsAndIsCountedPerPointAndCoordinate) {
  LASquantizer q;
  // Scale 1 makes a world translation of 1.0 exactly one raw step, so INT32_MAX + 1 overflows.
  q.x_scale_factor = q.y_scale_factor = q.z_scale_factor = 1.0;
  LASpoint point;
  ASSERT_TRUE(point.init(&q, 0, 20));
  LASoperationTranslateZ op(1.0);
  point.Z = INT32_MAX;
  op.transform(&point);
  EXPECT_EQ(point.Z, INT32_MIN);  // the low 32 bits of 2^31
  // The counter rises once for each transformed point whose result does not fit.
  EXPECT_EQ(op.get_overflow(), 1);
  point.Z = INT32_MAX;
  op.transform(&point);
  EXPECT_EQ(op.get_overflow(), 2);
  // reset() clears the counter, and the same operation object can then count again from zero.
  op.reset();
  EXPECT_EQ(op.get_overflow(), 0);

  // A single point whose X and Y both overflow adds 2, so overflows are counted per coordinate and
  // not per point.
  LASoperationTranslateXYZ xyz(1.0, 1.0, 0.0);
  point.X = INT32_MAX;
  point.Y = INT32_MAX;
  point.Z = 0;
  xyz.transform(&point);
  EXPECT_EQ(xyz.get_overflow(), 2);

  // The attribute additions to z write back without counting.
  LASattributer attributer;
  // A float64 extra attribute is used, so the added value 1.0 is exact.
  LASattribute a(LASattribute::F64, "a");
  // The first attribute added gets index 0, which the option below refers to.
  ASSERT_EQ(attributer.add_attribute(a), 0);
  LASpoint with_attribute;
  // The record length is 28: the 20 bytes of format 0 plus 8 bytes for the F64 attribute.
  ASSERT_TRUE(with_attribute.init(&q, 0, 28, &attributer));
  with_attribute.set_attribute_as_float(0, 1.0);
  with_attribute.Z = INT32_MAX;
  Built add("-add_attribute_to_z 0");
  add.transform.transform(&with_attribute);
  // The sum wraps just as in the translate case above, but the next line shows no overflow
  // recorded.
  EXPECT_EQ(with_attribute.Z, INT32_MIN);
  EXPECT_EQ(add.transform.get_operation(0)->get_overflow(), 0);
}

TEST(Operations, OverflowIsReportedWithTheCommand) {
  LASquantizer q;
  q.z_scale_factor = 1.0;
  LASpoint point;
  ASSERT_TRUE(point.init(&q, 0, 20));
  // Two operations: only the first overflows, and the second, with factor 1, cannot.
  Built built("-translate_z 1 -scale_x 1");
  point.Z = INT32_MAX;
  built.transform.transform(&point);
  testing::internal::CaptureStderr();
  // The warning names only the operation that overflowed, printing its option with the value in
  // six-decimal form and a trailing space.
  built.transform.check_for_overflow();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: total of 1 overflows caused by '-translate_z 1.000000 '\n");
  // reset() on the pipeline clears every operation's counter, so the second check prints nothing.
  built.transform.reset();
  testing::internal::CaptureStderr();
  built.transform.check_for_overflow();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Operations, ClampWritesBackOnlyWhenItClamps) {
  LASquantizer q;
  q.z_scale_factor = 1.0;
  LASpoint point;
  ASSERT_TRUE(point.init(&q, 0, 20));
  // z = 5 already lies above 0, so the clamp leaves Z as it was.
  Built built("-clamp_z_below 0");
  point.Z = 5;
  built.transform.transform(&point);
  EXPECT_EQ(point.Z, 5);
}

TEST(Operations, RandomJitterRestartsWithReset) {
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  Built built("-translate_raw_xy_at_random 2 3");
  std::vector<int32_t> first;
  // Each run restarts from X = Y = 0, so the result is the jitter alone, bounded by the raw ranges
  // 2 and 3.
  for (int k = 0; k < 5; k++) {
    point.X = point.Y = 0;
    built.transform.transform(&point);
    EXPECT_LE(std::abs(point.X), 2);
    EXPECT_LE(std::abs(point.Y), 3);
    // Packing the pair as X · 10 + Y keeps each pair distinct, because |Y| ≤ 3 never reaches into
    // the tens.
    first.push_back(point.X * 10 + point.Y);
  }
  // reset() restarts the random sequence, so the same five offsets must come back in the same
  // order.
  built.transform.reset();
  for (int k = 0; k < 5; k++) {
    point.X = point.Y = 0;
    built.transform.transform(&point);
    EXPECT_EQ(point.X * 10 + point.Y, first[static_cast<size_t>(k)]);
  }
}

TEST(Operations, RegistersStartAtZeroAndResetToZero) {
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  // Register 3 starts at 0, and the translation adds 2.5 for each point.
  Built built("-translate_register 3 2.5 -copy_register_into_intensity 3");
  built.transform.transform(&point);
  // Register value 2.5 becomes intensity 2, so the copy truncates rather than rounds.
  EXPECT_EQ(point.intensity, 2);
  built.transform.transform(&point);
  // Registers keep their values from point to point: the second point sees 2.5 + 2.5 = 5.
  EXPECT_EQ(point.intensity, 5);
  EXPECT_EQ(built.transform.get_registers()[3], 5.0);
  built.transform.reset();
  // reset() zeroes the registers, so the next point again yields 2.
  EXPECT_EQ(built.transform.get_registers()[3], 0.0);
  built.transform.transform(&point);
  EXPECT_EQ(point.intensity, 2);
}

TEST(Operations, MapsReadTheirFiles) {
  lastest::TempDir dir;
  // The map holds "from to" pairs; the unreadable third line is skipped, since the pair after it
  // still applies.
  const std::string map = dir.write("map.txt", "1 5\n2 70000\nnot a pair\n300 7\n");
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  Built intensity("-map_intensity " + map);
  point.intensity = 1;
  intensity.transform.transform(&point);
  EXPECT_EQ(point.intensity, 5);
  // Values missing from the map are left as they are as well.
  point.intensity = 2;  // 70000 does not fit: identity
  intensity.transform.transform(&point);
  EXPECT_EQ(point.intensity, 2);
  point.intensity = 300;
  intensity.transform.transform(&point);
  EXPECT_EQ(point.intensity, 7);

  // Each -map option loads the file into its own operation, and the same file serves three
  // different fields.
  Built user_data("-map_user_data " + map);
  point.user_data = 1;
  user_data.transform.transform(&point);
  EXPECT_EQ(point.user_data, 5);

  Built source("-map_point_source " + map);
  point.point_source_ID = 300;
  source.transform.transform(&point);
  EXPECT_EQ(point.point_source_ID, 7);
}

TEST(Operations, AttributeColourMapPicksTheNearestEntry) {
  lastest::TempDir dir;
  // Each line is a value followed by red, green and blue.
  const std::string map = dir.write("colours.txt", "0 10 20 30\n10 40 50 60\n");
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  Built built("-map_attribute_into_RGB 0 " + map);
  point.set_attribute_as_float(0, 5.0);  // equal distances: the first entry
  // NIR is set beforehand to show that the colour map leaves it untouched.
  point.rgb[3] = 99;
  built.transform.transform(&point);
  EXPECT_EQ(point.rgb[0], 10);
  EXPECT_EQ(point.rgb[3], 99);
  // 6.0 lies closer to 10 than to 0, so the second entry's colour is used.
  point.set_attribute_as_float(0, 6.0);
  built.transform.transform(&point);
  EXPECT_EQ(point.rgb[0], 40);
  // Below the first entry the nearest is still entry 0, whose blue is 30.
  point.set_attribute_as_float(0, -6.0);
  built.transform.transform(&point);
  EXPECT_EQ(point.rgb[2], 30);
}

TEST(Operations, AttributeFromTextSkipsBadLinesAndRestartsOnReset) {
  lastest::TempDir dir;
  // One value per point in file order; the line "nothing" is skipped without using up a point.
  const std::string values = dir.write("values.txt", "1.5\nnothing\n2.5\n");
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  Built built("-load_attribute_from_text 0 " + values);
  std::vector<double> seen;
  for (int k = 0; k < 3; k++) {
    point.set_attribute_as_float(0, 9.0);
    built.transform.transform(&point);
    seen.push_back(point.get_attribute_as_float(0));
  }
  // After the two usable values run out, the third point keeps its previous attribute 9.0.
  EXPECT_EQ(seen, (std::vector<double>{1.5, 2.5, 9.0}));
  // reset() rewinds to the first value of the file.
  built.transform.reset();
  built.transform.transform(&point);
  EXPECT_EQ(point.get_attribute_as_float(0), 1.5);
}

TEST(Operations, NeededFields) {
  struct Mask {
    const char* options;
    uint32_t mask;
  };
  // The set_classification entry needs nothing, while change_classification_from_to needs 0x2.
  // move_ancient_to_extended_classification needs 0x6, which is 0x2 plus the flag bit 0x4.
  // Attribute operations add 0xFFFF0000 to their target field's bit, and the two CIR switches need
  // 0x100 | 0x200 and 0x100 | 0x8.
  const Mask masks[] = {
      {"-translate_x 1", 0},
      {"-translate_z 1", 0x1},
      {"-set_classification 2", 0},
      {"-change_classification_from_to 2 3", 0x2},
      {"-move_ancient_to_extended_classification", 0x6},
      {"-scale_intensity 2", 0x8},
      {"-scale_scan_angle 2", 0x10},
      {"-scale_user_data 2", 0x20},
      {"-change_point_source_from_to 1 2", 0x40},
      {"-translate_gps_time 1", 0x80},
      {"-scale_RGB 1 1 1", 0x100},
      {"-scale_NIR 1", 0x200},
      {"-switch_RGBI_into_CIR", 0x300},
      {"-switch_RGB_intensity_into_CIR", 0x108},
      {"-flip_waveform_direction", 0x400},
      {"-add_attribute_to_z 0", 0xFFFF0001},
      {"-add_scaled_attribute_to_user_data 0 1", 0xFFFF0020},
      {"-copy_NIR_into_register 0", 0x200},
      {"-copy_R_into_register 0", 0x100},
      {"-translate_z 1 -scale_intensity 2", 0x9},
  };
  for (const Mask& m : masks) {
    Built built(m.options);
    // For a pipeline the result is the union of its operations' masks, as the last entry shows:
    // 0x1 | 0x8 = 0x9.
    EXPECT_EQ(built.transform.needed_fields(), m.mask) << m.options;
  }
}

}  // namespace
