// The transform option language: which operation each option builds (seen
// through its printed command, which must parse back to the same text),
// what is blanked, the messages of bad arguments, the string form, the
// filtered transform, set_point_source and the help text.
#include "filters/lastransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "support/argvector.h"
#include "support/tempdir.h"

namespace {

using lastest::ArgVector;
using lastest::parse;
using lastest::Parsed;
using lastest::words;

// One row of the round-trip table: the option text given to the parser, and the exact text
// `format_commands()` must produce for it, including the single trailing space after each command.
struct CommandCase {
  const char* options;
  const char* command;  // format_commands() of the parsed transform
};

const CommandCase command_cases[] = {
    {"-translate_x -2.5", "-translate_x -2.500000 "},
    {"-translate_y 1", "-translate_y 1.000000 "},
    {"-translate_z 0.25", "-translate_z 0.250000 "},
    {"-translate_z -0.05", "-translate_z -0.050000 "},
    {"-translate_xyz 0.5 0.5 0", "-translate_xyz 0.500000 0.500000 0.000000 "},
    {"-translate_then_scale_x 1 2", "-translate_then_scale_x 1.000000 2.000000 "},
    {"-translate_then_scale_y -0.5 1.001", "-translate_then_scale_y -0.500000 1.001000 "},
    {"-translate_then_scale_z 1 2", "-translate_then_scale_z 1.000000 2.000000 "},
    {"-translate_raw_x 20", "-translate_raw_x 20 "},
    {"-translate_raw_y -20", "-translate_raw_y -20 "},
    {"-translate_raw_z 20", "-translate_raw_z 20 "},
    {"-translate_raw_xyz 1 1 0", "-translate_raw_xyz 1 1 0 "},
    {"-translate_raw_xy_at_random 2 2", "-translate_raw_xy_at_random 2 2 "},
    {"-translate_intensity 50", "-translate_intensity 50 "},
    {"-translate_then_scale_intensity 0.5 3.1", "-translate_then_scale_intensity 0.5 3.1 "},
    {"-translate_scan_angle -5", "-translate_scan_angle -5 "},
    {"-translate_then_scale_scan_angle -0.5 2.1", "-translate_then_scale_scan_angle -0.5 2.1 "},
    {"-translate_gps_time 40.50", "-translate_gps_time 40.500000 "},
    {"-translate_attribute 1 0.2", "-translate_attribute 1 0.200000 "},
    {"-translate_register 1 10.7", "-translate_register 1 10.700000 "},
    {"-rotate_xy 15.0 620000 4100000", "-rotate_xy 15.000000 620000.000000 4100000.000000 "},
    {"-rotate_xz 1 2 3", "-rotate_xz 1.000000 2.000000 3.000000 "},
    {"-rotate_yz 1 2 3", "-rotate_yz 1.000000 2.000000 3.000000 "},
    {"-scale_x 2", "-scale_x 2.000000 "},
    {"-scale_y 2", "-scale_y 2.000000 "},
    {"-scale_z 0.3048", "-scale_z 0.304800 "},
    {"-scale_xyz 1 2 3", "-scale_xyz 1.000000 2.000000 3.000000 "},
    {"-scale_intensity 2.5", "-scale_intensity 2.5 "},
    // a float that six digits would not give back prints with nine
    {"-scale_scan_angle 1.944445", "-scale_scan_angle 1.94444501 "},
    {"-scale_user_data 1.5", "-scale_user_data 1.5 "},
    {"-scale_RGB 2 4 2", "-scale_RGB 2 4 2 "},
    {"-scale_rgb 2 4 2", "-scale_RGB 2 4 2 "},
    {"-scale_RGB_down", "-scale_RGB_down "},
    {"-scale_rgb_up", "-scale_RGB_up "},
    {"-scale_RGB_to_8bit", "-scale_RGB_to_8bit "},
    {"-scale_rgb_to_16bit", "-scale_RGB_to_16bit "},
    {"-scale_NIR 2", "-scale_NIR 2 "},
    {"-scale_nir 2", "-scale_NIR 2 "},
    {"-scale_NIR_down", "-scale_NIR_down "},
    {"-scale_nir_up", "-scale_NIR_up "},
    {"-scale_NIR_to_8bit", "-scale_NIR_to_8bit "},
    {"-scale_nir_to_16bit", "-scale_NIR_to_16bit "},
    {"-scale_attribute 0 1.5", "-scale_attribute 0 1.5 "},
    {"-scale_register 0 1.5", "-scale_register 0 1.5 "},
    {"-clamp_z 70.5 72.5", "-clamp_z 70.500000 72.500000 "},
    {"-clamp_z_below 70.5", "-clamp_z_below 70.500000 "},
    {"-clamp_z_above 70.5", "-clamp_z_above 70.500000 "},
    {"-clamp_raw_z 500 800", "-clamp_raw_z 500 800 "},
    {"-clamp_intensity 0 255", "-clamp_intensity 0 255 "},
    {"-clamp_intensity_below 5", "-clamp_intensity_below 5 "},
    {"-clamp_intensity_above 255", "-clamp_intensity_above 255 "},
    {"-clamp_RGB_to_8bit", "-clamp_RGB_to_8bit "},
    {"-switch_x_y -switch_x_z -switch_y_z", "-switch_x_y -switch_x_z -switch_y_z "},
    {"-switch_R_G -switch_R_B -switch_G_B", "-switch_R_G -switch_R_B -switch_G_B "},
    {"-switch_RGBI_into_CIR", "-switch_RGBI_into_CIR "},
    {"-switch_RGB_intensity_into_CIR", "-switch_RGB_intensity_into_CIR "},
    {"-set_classification 2", "-set_classification 2 "},
    {"-set_extended_classification 41", "-set_classification 41 "},
    {"-set_intensity 0", "-set_intensity 0 "},
    {"-set_withheld_flag 0", "-set_withheld_flag 0 "},
    {"-set_synthetic_flag 1", "-set_synthetic_flag 1 "},
    {"-set_keypoint_flag 0", "-set_keypoint_flag 0 "},
    {"-set_overlap_flag 1", "-set_overlap_flag 1 "},
    {"-set_extended_overlap_flag 1", "-set_overlap_flag 1 "},
    {"-set_scanner_channel 2", "-set_scanner_channel 2 "},
    {"-set_extended_scanner_channel 3", "-set_scanner_channel 3 "},
    {"-set_user_data 0", "-set_user_data 0 "},
    {"-set_scan_angle 0.0", "-set_scan_angle 0 "},
    {"-set_scan_angle -180", "-set_scan_angle -180 "},
    {"-set_point_source 500", "-set_point_source 500 "},
    {"-set_return_number 1", "-set_return_number 1 "},
    {"-set_number_of_returns 2", "-set_number_of_returns 2 "},
    {"-set_extended_return_number 10", "-set_extended_return_number 10 "},
    {"-set_extended_number_of_returns 15", "-set_extended_number_of_returns 15 "},
    {"-set_gps_time 113556962.005715", "-set_gps_time 113556962.005715 "},
    {"-set_attribute 0 2.5", "-set_attribute 0 2.5 "},
    {"-set_register 0 2.5", "-set_register 0 2.5 "},
    {"-set_RGB 255 0 127", "-set_RGB 255 0 127 "},
    {"-set_RGB_of_class 9 0 0 255", "-set_RGB_of_class 9 0 0 255 "},
    {"-set_RGB_of_class 40 0 0 255", "-set_RGB_of_class 40 0 0 255 "},
    {"-set_NIR 65535", "-set_NIR 65535 "},
    {"-set_scan_direction_flag 1", "-set_scan_direction_flag 1 "},
    {"-set_edge_of_flight_line 0", "-set_edge_of_flight_line 0 "},
    {"-change_classification_from_to 2 4", "-change_classification_from_to 2 4 "},
    {"-change_class_from_to 2 4", "-change_classification_from_to 2 4 "},
    {"-change_extended_classification_from_to 6 46", "-change_classification_from_to 6 46 "},
    {"-change_extended_class_from_to 6 46", "-change_classification_from_to 6 46 "},
    {"-change_user_data_from_to 23 26", "-change_user_data_from_to 23 26 "},
    {"-change_point_source_from_to 1023 1024", "-change_point_source_from_to 1023 1024 "},
    {"-change_return_number_from_to 2 1", "-change_return_number_from_to 2 1 "},
    {"-change_number_of_returns_from_to 0 2", "-change_number_of_returns_from_to 0 2 "},
    {"-change_extended_return_number_from_to 2 8", "-change_extended_return_number_from_to 2 8 "},
    {"-change_extended_number_of_returns_from_to 8 10", "-change_extended_number_of_returns_from_to 8 10 "},
    {"-classify_z_below_as -5.0 7", "-classify_z_below_as -5.000000 7 "},
    {"-classify_z_above_as 70.0 7", "-classify_z_above_as 70.000000 7 "},
    {"-classify_z_between_as 2.0 5.0 4", "-classify_z_between_as 2.000000 5.000000 4 "},
    {"-classify_intensity_above_as 200 9", "-classify_intensity_above_as 200 9 "},
    {"-classify_intensity_below_as 30 11", "-classify_intensity_below_as 30 11 "},
    {"-classify_intensity_between_as 500 900 15", "-classify_intensity_between_as 500 900 15 "},
    {"-classify_attribute_below_as 0 -5.0 7", "-classify_attribute_below_as 0 -5.000000 7 "},
    {"-classify_attribute_above_as 1 70.0 7", "-classify_attribute_above_as 1 70.000000 7 "},
    {"-classify_attribute_between_as 1 2.0 5.0 4", "-classify_attribute_between_as 1 2.000000 5.000000 4 "},
    {"-copy_attribute_into_x 1", "-copy_attribute_into_x 1 "},
    {"-copy_attribute_into_y 1", "-copy_attribute_into_y 1 "},
    {"-copy_attribute_into_z 0", "-copy_attribute_into_z 0 "},
    {"-copy_attribute_into_user_data 1", "-copy_attribute_into_user_data 1 "},
    {"-copy_attribute_into_intensity 0", "-copy_attribute_into_intensity 0 "},
    {"-copy_attribute_into_point_source 0", "-copy_attribute_into_point_source 0 "},
    {"-copy_attribute_into_R 0", "-copy_attribute_into_R 0 "},
    {"-copy_attribute_into_G 0", "-copy_attribute_into_G 0 "},
    {"-copy_attribute_into_B 0", "-copy_attribute_into_B 0 "},
    {"-copy_attribute_into_NIR 0", "-copy_attribute_into_NIR 0 "},
    {"-copy_attribute_into_I 0", "-copy_attribute_into_NIR 0 "},
    {"-copy_attribute_into_register 0 0", "-copy_attribute_into_register 0 0 "},
    {"-copy_register_into_x 1", "-copy_register_into_x 1 "},
    {"-copy_register_into_y 1", "-copy_register_into_y 1 "},
    {"-copy_register_into_z 1", "-copy_register_into_z 1 "},
    {"-copy_register_into_user_data 1", "-copy_register_into_user_data 1 "},
    {"-copy_register_into_intensity 1", "-copy_register_into_intensity 1 "},
    {"-copy_register_into_point_source 15", "-copy_register_into_point_source 15 "},
    {"-copy_register_into_R 1", "-copy_register_into_R 1 "},
    {"-copy_register_into_G 1", "-copy_register_into_G 1 "},
    {"-copy_register_into_B 1", "-copy_register_into_B 1 "},
    {"-copy_register_into_NIR 1", "-copy_register_into_NIR 1 "},
    {"-copy_register_into_I 1", "-copy_register_into_NIR 1 "},
    {"-copy_register_into_attribute 1 2", "-copy_register_into_attribute 1 2 "},
    {"-copy_intensity_into_register 0", "-copy_intensity_into_register 0 "},
    {"-copy_user_data_into_register 0", "-copy_user_data_into_register 0 "},
    {"-copy_point_source_into_register 0", "-copy_point_source_into_register 0 "},
    {"-copy_R_into_register 1", "-copy_R_into_register 1 "},
    {"-copy_G_into_register 2", "-copy_G_into_register 2 "},
    {"-copy_B_into_register 3", "-copy_B_into_register 3 "},
    {"-copy_NIR_into_register 4", "-copy_NIR_into_register 4 "},
    {"-copy_intensity_into_attribute 0", "-copy_intensity_into_attribute 0 "},
    {"-copy_user_data_into_attribute 0", "-copy_user_data_into_attribute 0 "},
    {"-copy_z_into_attribute 0", "-copy_z_into_attribute 0 "},
    {"-copy_intensity_into_z", "-copy_intensity_into_z "},
    {"-copy_intensity_into_NIR", "-copy_intensity_into_NIR "},
    {"-copy_intensity_into_classification", "-copy_intensity_into_classification "},
    {"-copy_user_data_into_point_source", "-copy_user_data_into_point_source "},
    {"-copy_user_data_into_scanner_channel", "-copy_user_data_into_scanner_channel "},
    {"-copy_user_data_into_classification", "-copy_user_data_into_classification "},
    {"-copy_user_data_into_z", "-copy_user_data_into_z "},
    {"-copy_scanner_channel_into_point_source", "-copy_scanner_channel_into_point_source "},
    {"-copy_scanner_channel_into_user_data", "-copy_scanner_channel_into_user_data "},
    {"-copy_classification_into_user_data", "-copy_classification_into_user_data "},
    {"-copy_classification_into_point_source", "-copy_classification_into_point_source "},
    {"-copy_RGB_into_intensity", "-copy_RGB_into_intensity "},
    {"-copy_R_into_intensity -copy_G_into_intensity -copy_B_into_intensity",
     "-copy_R_into_intensity -copy_G_into_intensity -copy_B_into_intensity "},
    {"-copy_R_into_NIR -copy_G_into_NIR -copy_B_into_NIR", "-copy_R_into_NIR -copy_G_into_NIR -copy_B_into_NIR "},
    {"-copy_NIR_into_intensity", "-copy_NIR_into_intensity "},
    {"-add_attribute_to_z 1", "-add_attribute_to_z 1 "},
    {"-add_scaled_attribute_to_z 1 -1.2", "-add_scaled_attribute_to_z 1 -1.200000 "},
    {"-add_scaled_attribute_to_user_data 0 10.0", "-add_scaled_attribute_to_user_data 0 10.000000 "},
    {"-add_registers 0 1 3", "-add_registers 0 1 3 "},
    {"-subtract_registers 0 1 3", "-subtract_registers 0 1 3 "},
    {"-multiply_registers 0 1 2", "-multiply_registers 0 1 2 "},
    {"-divide_registers 0 1 2", "-divide_registers 0 1 2 "},
    {"-multiply_scaled_intensity_into_RGB_red 0.5", "-multiply_scaled_intensity_into_RGB_red 0.500000 "},
    {"-multiply_scaled_intensity_into_RGB_nir 2", "-multiply_scaled_intensity_into_RGB_nir 2.000000 "},
    {"-multiply_divided_intensity_into_RGB_green 4", "-multiply_scaled_intensity_into_RGB_green 0.250000 "},
    {"-multiply_divided_intensity_into_RGB_blue 8", "-multiply_scaled_intensity_into_RGB_blue 0.125000 "},
    {"-bin_Z_into_point_source 200", "-bin_Z_into_point_source 200 "},
    {"-bin_abs_scan_angle_into_point_source 2", "-bin_abs_scan_angle_into_point_source 2 "},
    {"-bin_gps_time_into_intensity 0.5", "-bin_gps_time_into_intensity 0.500000 "},
    {"-bin_gps_time_into_point_source 5.0", "-bin_gps_time_into_point_source 5.000000 "},
    {"-transform_helmert -199.87,74.79,246.62", "-translate_xyz -199.870000 74.790000 246.620000 "},
    {"-transform_helmert 598.1,73.7,418.2,0.202,0.045,-2.455,6.7",
     "-transform_helmert 598.100000,73.700000,418.200000,0.202000,0.045000,-2.455000,6.700000 "},
    {"-transform_affine 0.9999652,0.903571,171.67,736.26",
     "-transform_affine 0.9999652,0.903571,171.670000,736.260000 "},
    {"-transform_matrix 1,0,0 0,1,0 0,0,1 10,20,30",
     "-transform_matrix 1.000000,0.000000,0.000000 0.000000,1.000000,0.000000 0.000000,0.000000,1.000000 "
     "10.000000,20.000000,30.000000 "},
    {"-adjusted_to_week", "-adjusted_to_week "},
    {"-week_to_adjusted 1653", "-week_to_adjusted 1653 "},
    {"-merge_scanner_channel_into_point_source", "-merge_scanner_channel_into_point_source "},
    {"-split_scanner_channel_from_point_source", "-split_scanner_channel_from_point_source "},
    {"-move_ancient_to_extended_classification", "-move_ancient_to_extended_classification "},
    {"-flip_waveform_direction", "-flip_waveform_direction "},
    {"-repair_zero_returns", "-repair_zero_returns "},
    {"-force_RGB", "-force_RGB "},
    // command-line order is the order of application
    {"-scale_z 0.3048 -translate_z 10", "-scale_z 0.304800 -translate_z 10.000000 "},
    {"-translate_z 10 -scale_z 0.3048", "-translate_z 10.000000 -scale_z 0.304800 "},
    {"-set_point_source 1 -set_point_source 2", "-set_point_source 1 -set_point_source 2 "},
    // values that %lf would not print exactly print in full
    {"-translate_z 0.0000001", "-translate_z 9.9999999999999995e-08 "},
};

// Parameterised fixture: one test instance per `CommandCase` row.
class Command : public testing::TestWithParam<CommandCase> {};

// Checks the row twice. First it parses the option words with nothing left over. Then it parses
// the printed text again through the string overload and requires the same text, the same number
// of operations and the same operation names at each index.
TEST_P(Command, ParsesPrintsAndParsesBackToTheSameText) {
  const CommandCase& c = GetParam();
  LAStransform transform;
  // `parse` is the test helper. It reports success in `ok`, messages in `err` and every word the
  // transform did not take in `left`.
  const Parsed p = parse(transform, words(c.options));
  ASSERT_TRUE(p.ok) << c.options << ": " << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(p.left.empty()) << c.options;
  // Compared byte for byte, so the six-decimal formatting, the option names and the trailing
  // spaces are all pinned.
  const std::string text = transform.format_commands();
  EXPECT_EQ(text, c.command) << c.options;

  LAStransform again;
  // The string-form parse may write to stderr. The captured text is fetched and dropped so it
  // neither pollutes the test log nor is checked.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(again.parse(text)) << text;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(again.format_commands(), text);
  EXPECT_EQ(again.get_number_of_operations(), transform.get_number_of_operations());
  // Names are compared index by index, so the reparsed operations must come back in the same
  // order, not just as the same set.
  for (uint32_t k = 0; k < again.get_number_of_operations(); k++) {
    EXPECT_STREQ(again.get_operation(k)->name(), transform.get_operation(k)->name());
  }
}

// Each table row becomes its own named test, so a failing row shows up alone.
INSTANTIATE_TEST_SUITE_P(Options, Command, testing::ValuesIn(command_cases));

// Gathers the operation names built by every row of the round-trip table and counts the distinct
// ones. Rows such as the switch and copy_R/G/B rows add several names each.
TEST(LAStransform, EveryOptionOfTheTablesBuildsItsOperation) {
  // 166 classes: those that need files are built in their own tests.
  std::vector<std::string> names;
  for (const CommandCase& c : command_cases) {
    LAStransform t;
    // The string overload is used directly here; rows with several options add one operation per
    // option.
    ASSERT_TRUE(t.parse(std::string(c.options)));
    for (uint32_t k = 0; k < t.get_number_of_operations(); k++) names.emplace_back(t.get_operation(k)->name());
  }
  std::sort(names.begin(), names.end());
  // `std::unique` only drops adjacent repeats, so the sort before it is what makes the erase leave
  // each name once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The distinct names; "set_RGB_of_class" names two classes.
  EXPECT_GE(names.size(), 155u);
}

// One failing-parse row: the option text, and the whole message expected in `Parsed::err`,
// including its final newline.
struct ErrorCase {
  const char* options;
  const char* message;
};

// Messages are matched verbatim, so any wording change in the parser must be copied here. The rows
// fix several range limits: return numbers at most 7 (15 for the extended forms), classification
// and user data at most 255, intensity, NIR, RGB and point source at most 65535, scanner channel
// at most 3, register index 0 to 15, and flags at most 1. A rotation angle of 0, a bin size of 0
// or below, and a scale or divisor of 0 are rejected. Unreadable map or value files fail at parse
// time.
const ErrorCase error_cases[] = {
    {"-translate_z", "ERROR: '-translate_z' needs 1 argument: offset\n"},
    {"-translate_z abc", "ERROR: '-translate_z' needs 1 argument: offset but 'abc' is no valid number\n"},
    {"-translate_xyz 1 2", "ERROR: '-translate_xyz' needs 3 arguments: offset_x offset_y offset_z\n"},
    {"-translate_xyz 1 x 2",
     "ERROR: '-translate_xyz' needs 3 arguments: offset_x offset_y offset_z but 'x' is no valid number\n"},
    {"-translate_then_scale_z 1 q", "ERROR: '-translate_then_scale_z' needs 2 arguments: offset scale but 'q' is no "
                                    "valid number\n"},
    {"-translate_raw_z q", "ERROR: '-translate_raw_z' needs 1 argument: raw_offset but 'q' is no valid raw_offset\n"},
    {"-translate_raw_xy_at_random 1", "ERROR: '-translate_raw_xy_at_random' needs 2 arguments: max_raw_offset_x "
                                      "max_raw_offset_y\n"},
    {"-scale_x q", "ERROR: '-scale_x' needs 1 argument: scale_x but 'q' is no valid number\n"},
    {"-scale_xyz 1 1 q", "ERROR: '-scale_xyz' needs 3 arguments: scale_x scale_y scale_z but 'q' is no valid number\n"},
    {"-scale_intensity q", "ERROR: '-scale_intensity' needs 1 argument: scale but 'q' is no valid number\n"},
    {"-scale_NIR q", "ERROR: '-scale_NIR' needs 1 argument: scale_NIR but 'q' is no valid number\n"},
    {"-scale_RGB 1 q 1",
     "ERROR: '-scale_RGB' needs 3 arguments: scale_R scale_G scale_B but 'q' is no valid number\n"},
    {"-set_NIR q", "ERROR: '-set_NIR' needs 1 argument: value but 'q' is not valid\n"},
    {"-set_NIR 65536", "ERROR: cannot set NIR because value is 65536, which is larger than 65535\n"},
    {"-set_withheld_flag", "ERROR: '-set_withheld_flag' need 1 argument: value\n"},
    {"-set_withheld_flag q", "ERROR: '-set_withheld_flag' needs 1 argument: value but 'q' is no valid flag\n"},
    {"-set_withheld_flag 2", "ERROR: cannot set withheld flag because value 2 is larger than 1\n"},
    {"-set_synthetic_flag 2", "ERROR: cannot set synthetic flag because value 2 is larger than 1\n"},
    {"-set_keypoint_flag 2", "ERROR: cannot set keypoint flag because value 2 is larger than 1\n"},
    {"-set_overlap_flag 2", "ERROR: cannot set overlap flag because value 2 is larger than 1\n"},
    {"-set_scan_direction_flag 2", "ERROR: cannot set scan direction flag because value 2 is larger than 1\n"},
    {"-set_edge_of_flight_line 2", "ERROR: cannot set edge of flight line because value 2 is larger than 1\n"},
    {"-set_scanner_channel", "ERROR: '-set_scanner_channel' need 1 argument: value\n"},
    {"-set_scanner_channel 4", "ERROR: cannot set scanner channel because value 4 is larger than 3\n"},
    {"-clamp_z 1 q", "ERROR: '-clamp_z' needs 2 arguments: below above but 'q' is no valid above value\n"},
    {"-clamp_z q 1", "ERROR: '-clamp_z' needs 2 arguments: below above but 'q' is no valid below value\n"},
    {"-clamp_z_below q", "ERROR: '-clamp_z_below' needs 1 argument: below but 'q' is no valid below value\n"},
    {"-clamp_z_above q", "ERROR: '-clamp_z_above' needs 1 argument: above but 'q' is no valid above value\n"},
    {"-clamp_intensity 65536 1", "ERROR: cannot clamp intensity because below value of 65536 is larger than 65535\n"},
    {"-clamp_intensity 1 65536", "ERROR: cannot clamp intensity because above value of 65536 is larger than 65535\n"},
    {"-set_intensity 65536", "ERROR: cannot set intensity because value of 65536 is larger than 65535\n"},
    {"-set_user_data 256", "ERROR: cannot set user data because value 256 is larger than 255\n"},
    {"-set_scan_angle -181", "ERROR: cannot set scan angle because value -181 is smaller than -180\n"},
    {"-set_scan_angle 181", "ERROR: cannot set scan angle rank because value 181 is larger than 180\n"},
    {"-set_point_source", "ERROR: '-set_point_source' need 1 argument: psid\n"},
    {"-set_point_source 65536", "ERROR: cannot set point source ID because value 65536 is larger than 65535\n"},
    {"-set_return_number 8", "ERROR: cannot set return_number because 8 is larger than 7\n"},
    {"-set_number_of_returns 8", "ERROR: cannot set number_of_returns because 8 is larger than 7\n"},
    {"-set_extended_return_number 16", "ERROR: cannot set extended_return_number because 16 is larger than 15\n"},
    {"-set_extended_number_of_returns 16",
     "ERROR: cannot set extended_number_of_returns because 16 is larger than 15\n"},
    {"-set_classification 256", "ERROR: cannot set classification because classification of 256 is larger than 255\n"},
    {"-set_classification -1",
     "ERROR: '-set_classification' needs 1 argument: classification but '-1' is no valid classification\n"},
    {"-set_RGB 1 65536 0", "ERROR: cannot set RGB because G is 65536, which is larger than 65535\n"},
    {"-set_RGB_of_class 256 0 0 0", "ERROR: cannot set RGB because classification is 256, which is larger than 255\n"},
    {"-set_register 16 1", "ERROR: '-set_register' index of register 16 is out of valid [0,15] range\n"},
    {"-change_classification_from_to 256 1",
     "ERROR: cannot change classification because from_value 256 is larger than 255\n"},
    {"-change_classification_from_to 1 256",
     "ERROR: cannot change classification because to_value 256 is larger than 255\n"},
    {"-change_return_number_from_to 1 8", "ERROR: cannot change return_number because to_value 8 is larger than 7\n"},
    {"-change_extended_number_of_returns_from_to 16 1",
     "ERROR: cannot change extended_number_of_returns because from_value 16 is larger than 15\n"},
    {"-change_user_data_from_to 256 1", "ERROR: cannot change user_data because from_value 256 is larger than 255\n"},
    {"-change_point_source_from_to 1 65536",
     "ERROR: cannot change point_source because to_value 65536 is larger than 65535\n"},
    {"-classify_z_below_as 1 256", "ERROR: cannot classify z_value because classification of 256 is larger than 255\n"},
    {"-classify_intensity_above_as 65536 1",
     "ERROR: cannot classify intensity because value of 65536 is larger than 65535\n"},
    {"-classify_intensity_above_as 1 256",
     "ERROR: cannot classify intensity because classification of 256 is larger than 255\n"},
    {"-classify_intensity_between_as 1 65536 2",
     "ERROR: cannot classify intensity because max_value of 65536 is larger than 65535\n"},
    {"-classify_attribute_below_as 0 1 256",
     "ERROR: cannot classify attribute below because classification of 256 is larger than 255\n"},
    {"-classify_attribute_between_as 0 1 2 256",
     "ERROR: cannot classify attribute between because classification of 256 is larger than 255\n"},
    {"-copy_register_into_z 16", "ERROR: '-copy_register_into_z' index of register 16 is out of valid [0,15] range\n"},
    {"-copy_attribute_into_register 0", "ERROR: '-copy_attribute_into_register' needs 2 arguments: index of "
                                        "attribute, index of register\n"},
    {"-copy_attribute_into_register q 0",
     "ERROR: '-copy_attribute_into_register' 1st of 2 arguments index of attribute 'q' is no valid index\n"},
    {"-copy_attribute_into_register 0 q",
     "ERROR: '-copy_attribute_into_register' 2nd of 2 arguments index of register 'q' is no valid index\n"},
    {"-copy_attribute_into_register 0 16",
     "ERROR: '-copy_attribute_into_register' 2nd of 2 arguments index of register 16 is out of valid [0,15] range\n"},
    {"-copy_register_into_attribute 16 0",
     "ERROR: '-copy_register_into_attribute' 1st of 2 arguments index of register 16 is out of valid [0,15] range\n"},
    {"-copy_register_into_attribute 0 q",
     "ERROR: '-copy_register_into_attribute' 2nd of 2 arguments index of attribute 'q' is no valid index\n"},
    {"-copy_register_into_attribute q 0",
     "ERROR: '-copy_register_into_attribute' 1st of 2 arguments index of register 'q' is no valid index\n"},
    {"-add_registers 16 0 0",
     "ERROR: '-add_registers' needs 3 arguments: input1 input2 output but 16 is out-of-range for input1\n"},
    {"-add_registers 0 0 16",
     "ERROR: '-add_registers' needs 3 arguments: input1 input2 output but 16 is out-of-range for output\n"},
    {"-divide_registers 0 0 q",
     "ERROR: '-divide_registers' needs 3 arguments: input1 input2 output but 'q' is no valid input3\n"},
    {"-rotate_xy 0 1 2", "ERROR: '-rotate_xy' needs 3 arguments: angle rot_center_x rot_center_y but 0 is no valid "
                         "angle\n"},
    {"-rotate_xz 0 1 2", "ERROR: '-rotate_xz' needs 3 arguments: angle rot_center_x rot_center_z but 0 is no valid "
                         "angle\n"},
    {"-rotate_yz 0 1 2", "ERROR: '-rotate_yz' needs 3 arguments: angle rot_center_y rot_center_z but 0 is no valid "
                         "angle\n"},
    {"-bin_Z_into_point_source 0", "ERROR: 0 is no valid bin_size for '-bin_Z_into_point_source'\n"},
    {"-bin_abs_scan_angle_into_point_source 0",
     "ERROR: 0.000000 is no valid bin_size for '-bin_abs_scan_angle_into_point_source'\n"},
    {"-bin_gps_time_into_intensity -1", "ERROR: -1 is no valid bin_size for '-bin_gps_time_into_intensity'\n"},
    {"-add_scaled_attribute_to_z 0 0",
     "ERROR: '-add_scaled_attribute_to_z' needs 2 arguments: index scale but '0' is no valid scale\n"},
    {"-multiply_scaled_intensity_into_RGB_red 0",
     "ERROR: '-multiply_scaled_intensity_into_RGB_red' needs 1 argument: scale but '0' is no valid scale\n"},
    {"-multiply_scaled_intensity_into_RGB_red q",
     "ERROR: '-multiply_scaled_intensity_into_RGB_red' needs 1 argument: scale but 'q' is no valid scale\n"},
    {"-multiply_divided_intensity_into_RGB_green 0",
     "ERROR: '-multiply_divided_intensity_into_RGB_green' needs 1 argument: divisor but '0' is no valid divisor\n"},
    {"-multiply_divided_intensity_into_RGB_green",
     "ERROR: '-multiply_divided_intensity_into_RGB_green' needs 1 argument: divisor \n"},
    {"-transform_helmert", "ERROR: '-transform_helmert' needs 1 argument: 3 or 7 comma separated parameters\n"},
    {"-transform_helmert 1,2", "ERROR: '-transform_helmert' needs 3 or 7 comma separated parameters as argument\n"},
    {"-transform_helmert 1,2,3,4", "ERROR: '-transform_helmert' needs 3 or 7 comma separated parameters as argument\n"},
    {"-transform_affine", "ERROR: '-transform_affine' needs 1 argument: 4 comma separated parameters\n"},
    {"-transform_affine 1,2,3", "ERROR: '-transform_affine' needs 4 comma separated parameters as argument\n"},
    {"-transform_matrix 1,0,0 0,1,0 0,0,1", "ERROR: '-transform_matrix' needs 4 arguments: 4 x 3 comma separated "
                                            "values\n"},
    {"-transform_matrix 1,0,0 0,1,0 0,0,1 1,2,3,4", "ERROR: '-transform_matrix' needs 4 arguments: 4 x 3 comma "
                                                    "separated values\n"},
    {"-map_intensity /nonexistent/map.txt",
     "ERROR: '-map_intensity' needs text file with map but '/nonexistent/map.txt' cannot be opened\n"},
    {"-map_point_source /nonexistent/map.txt",
     "ERROR: '-map_point_source' needs text file with map but '/nonexistent/map.txt' cannot be opened\n"},
    {"-map_user_data /nonexistent/map.txt",
     "ERROR: cannot '-map_user_data' needs text file with map but '/nonexistent/map.txt' cannot be opened\n"},
    {"-map_attribute_into_RGB 0 /nonexistent/map.txt",
     "ERROR: '-map_attribute_into_RGB' needs text file with map but '/nonexistent/map.txt' cannot be opened\n"},
    {"-load_attribute_from_text 0 /nonexistent/v.txt",
     "ERROR: '-load_attribute_from_text' needs text file with attribute values but '/nonexistent/v.txt' cannot be "
     "opened\n"},
};

// Parameterised fixture: one test instance per `ErrorCase` row.
class Error : public testing::TestWithParam<ErrorCase> {};

// Only the failure flag and the message are checked; what stays in `left` or in the transform
// after a failure is not asserted here.
TEST_P(Error, FailsWithItsMessage) {
  const ErrorCase& c = GetParam();
  LAStransform transform;
  // The message comes back through `Parsed::err`, not through a return value of the transform.
  const Parsed p = parse(transform, words(c.options));
  EXPECT_FALSE(p.ok) << c.options;
  EXPECT_EQ(p.err, c.message) << c.options;
}

INSTANTIATE_TEST_SUITE_P(Options, Error, testing::ValuesIn(error_cases));

// A mixed command line: the transform must take only its own options with their arguments and hand
// back everything else in order.
TEST(LAStransform, TakesItsOptionsAndLeavesTheRest) {
  LAStransform transform;
  // The list holds `-0.05`, which must be read as the argument of `-translate_z`. It also holds an
  // unknown `-translate_foo`, whose `1` must stay with it, and an empty word.
  ArgVector args({"-i", "a.las", "-translate_z", "-0.05", "-keep_class", "2", "-scale_z", "2", "-translate_foo", "1",
                  "", "-v"});
  // The ArgVector is passed to the same helper as the `words()` form, so both argument sources go
  // through one path.
  const Parsed p = parse(transform, args);
  ASSERT_TRUE(p.ok) << p.err;
  // The empty word is absent from the rest, while the non-transform options keep their arguments
  // and original order.
  EXPECT_EQ(p.left, (std::vector<std::string>{"-i", "a.las", "-keep_class", "2", "-translate_foo", "1", "-v"}));
  EXPECT_EQ(transform.format_commands(), "-translate_z -0.050000 -scale_z 2.000000 ");
}

// A channel word outside the accepted set makes the option unrecognised. It is then neither an
// error nor an operation, and it passes through with its argument.
TEST(LAStransform, UnknownChannelWordIsNotOurs) {
  LAStransform transform;
  // `purple` is not one of the red/green/blue/nir forms the table accepts.
  const Parsed p = parse(transform, words("-multiply_scaled_intensity_into_RGB_purple 2"));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(transform.get_number_of_operations(), 0u);
  EXPECT_EQ(p.left.size(), 2u);
}

// The string overload takes the word after an option as its argument by position, even when it
// starts with a minus sign. A second parse adds to the operations already held instead of
// replacing them.
TEST(LAStransform, StringFormTakesNegativeArgumentsByPosition) {
  LAStransform transform;
  // `-0.05` here must be the offset, not an unknown option; the next assertion sees exactly one
  // operation named translate_z.
  ASSERT_TRUE(transform.parse(std::string("-translate_z -0.05")));
  ASSERT_EQ(transform.get_number_of_operations(), 1u);
  EXPECT_STREQ(transform.get_operation(0)->name(), "translate_z");
  // A mutable char array with extra spaces exercises the other string overload; the leading,
  // doubled and trailing spaces must not create empty options.
  char text[] = "  -scale_z   2  ";
  ASSERT_TRUE(transform.parse(text));
  EXPECT_EQ(transform.format_commands(), "-translate_z -0.050000 -scale_z 2.000000 ");
}

// The options are applied left to right, so swapping scale and translate gives different heights.
TEST(LAStransform, ScaleThenTranslateAppliesInCommandLineOrder) {
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  // z scale 0.001 makes raw Z 100000 equal 100.0, and the raw results below are read in the same
  // units.
  LASquantizer q;
  q.z_scale_factor = 0.001;
  LASpoint p;
  // The point is set up from this quantizer with point format 0 and record size 20.
  ASSERT_TRUE(p.init(&q, 0, 20));
  LAStransform forward;
  ASSERT_TRUE(forward.parse(std::string("-scale_z 0.3048 -translate_z 10")));
  // Scale then translate: 100 × 0.3048 = 30.48, plus 10 = 40.48, giving raw 40480.
  p.Z = 100000;  // 100
  // Only the local point `p` is transformed; the fixture point is not used in this test.
  forward.transform(&p);
  EXPECT_EQ(p.Z, 40480);
  LAStransform reverse;
  ASSERT_TRUE(reverse.parse(std::string("-translate_z 10 -scale_z 0.3048")));
  p.Z = 100000;
  reverse.transform(&p);
  // Translate then scale: (100 + 10) × 0.3048 = 33.528, giving raw 33528.
  EXPECT_EQ(p.Z, 33528);
  (void)point;
}

// `set_point_source` and `delete_operation` edit an already parsed list.
TEST(LAStransform, SetPointSourceReplacesTheFirstStampOnly) {
  LAStransform transform;
  ASSERT_TRUE(transform.parse(std::string("-set_point_source 1 -translate_z 1 -set_point_source 2")));
  // As the expected text shows, the first set_point_source (value 1) is removed, the later one
  // (value 2) stays, and a new one with 7 is appended at the end.
  transform.set_point_source(7);
  EXPECT_EQ(transform.format_commands(), "-translate_z 1.000000 -set_point_source 2 -set_point_source 7 ");
  // An unknown name removes nothing and raises no error; the text after the next call shows only
  // translate_z gone.
  transform.delete_operation("nothing");
  // Deletes by operation name, the string `name()` returns, without the leading dash.
  transform.delete_operation("translate_z");
  EXPECT_EQ(transform.format_commands(), "-set_point_source 2 -set_point_source 7 ");
}

// `-filtered_transform` limits the operations to points the attached filter keeps. The filter's
// options are printed before the transform's own, and the needed fields are merged.
TEST(LAStransform, FilteredTransformChangesOnlyWhatTheFilterKeeps) {
  LAStransform transform;
  // The flag alone is enough for `is_filtered()` to report true, before any filter is attached.
  ASSERT_TRUE(transform.parse(std::string("-filtered_transform -translate_z 1")));
  EXPECT_TRUE(transform.is_filtered());
  // The filter is created on the heap and handed to the transform; this test never deletes it
  // itself.
  auto* filter = new LASfilter();
  ASSERT_TRUE(filter->parse(std::string("-keep_class 2")));
  transform.set_filter(filter);
  EXPECT_EQ(transform.format_commands(), "-keep_class 2 -filtered_transform -translate_z 1.000000 ");
  // The expected mask is bit 0x1 ORed with whatever the filter needs.
  EXPECT_EQ(transform.needed_fields(), 0x1u | filter->needed_fields());

  // The fixture point is the one actually transformed here, unlike the scale/translate test above.
  FilterPoint fixture;
  LASpoint& point = fixture.fresh();
  point.classification = 2;
  point.Z = 0;
  transform.transform(&point);
  // Class 2 passes the filter, so z rises by 1.0. A raw change of 4 matches a z scale factor of
  // 0.25 on the fixture point.
  EXPECT_EQ(point.Z, 4);
  point.classification = 1;
  point.Z = 0;
  // Class 1 is not kept by the filter, so raw Z stays at 0 although the transform runs.
  transform.transform(&point);
  EXPECT_EQ(point.Z, 0);

  // The string parses back: as a transform, and its filter part as a filter.
  const std::string text = transform.format_commands();
  // The transform parser takes its own options from the combined text and skips the filter words,
  // while the filter below takes its part from the same text.
  LAStransform again;
  ASSERT_TRUE(again.parse(text));
  EXPECT_TRUE(again.is_filtered());
  auto* again_filter = new LASfilter();
  // The same full text goes to the filter, which must ignore the transform words.
  ASSERT_TRUE(again_filter->parse(text));
  again.set_filter(again_filter);
  EXPECT_EQ(again.format_commands(), text);

  // Passing null detaches the filter; filtering turns off and the filter prefix leaves the printed
  // text.
  transform.set_filter(nullptr);
  EXPECT_FALSE(transform.is_filtered());
  EXPECT_EQ(transform.format_commands(), "-translate_z 1.000000 ");
}

// `-h` puts the usage text in `err`, reports success and stops: the option after it is not built.
TEST(LAStransform, HelpPrintsTheUsageAndStops) {
  LAStransform transform;
  // `-translate_z 1` follows `-h` and must be ignored, as the zero operation count shows.
  const Parsed p = parse(transform, words("-h -translate_z 1"));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(transform.get_number_of_operations(), 0u);
  // `rfind` with position 0 can only match at the start, so this is a prefix test on the usage
  // text.
  EXPECT_EQ(p.err.rfind("Transform coordinates.\n  -translate_x -2.5\n  -scale_z 0.3048\n", 0), 0u);
  EXPECT_NE(p.err.find("  -classify_intensity_below_as 30 11 \n"), std::string::npos);
  EXPECT_NE(p.err.find("Transform attributes in \"Extra Bytes\".\n  -scale_attribute 0 1.5\n"), std::string::npos);
  // The usage must end with exactly this register section, checked as a suffix.
  const std::string tail = "Transform using \"LASregisters\".\n  -copy_attribute_into_register 0 0\n"
                           "  -scale_register 0 1.5\n  -translate_register 1 10.7\n  -add_registers 0 1 3\n"
                           "  -multiply_registers 0 1 2\n  -copy_intensity_into_register 0\n"
                           "  -copy_R_into_register 1\n  -copy_G_into_register 2\n  -copy_B_into_register 3\n"
                           "  -copy_NIR_into_register 4\n  -copy_register_into_intensity 1\n";
  // Guards the `substr` below: if `err` were shorter than the tail, the start position would wrap
  // around and `substr` would throw.
  ASSERT_GE(p.err.size(), tail.size());
  EXPECT_EQ(p.err.substr(p.err.size() - tail.size()), tail);
}

// A failing option does not undo operations parsed before it; `clean()` is how to drop them.
TEST(LAStransform, OperationsBeforeAnErrorStay) {
  LAStransform transform;
  // `translate_z` is built first, then user data 300 fails its 255 limit.
  const Parsed p = parse(transform, words("-translate_z 1 -set_user_data 300"));
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(transform.get_number_of_operations(), 1u);
  // `clean()` empties the operation list, leaving the object ready for a new parse.
  transform.clean();
  EXPECT_EQ(transform.get_number_of_operations(), 0u);
}

// Operations that read a file keep its path and print it in double quotes.
TEST(LAStransform, FileOperationsPrintTheirFileNamesQuoted) {
  lastest::TempDir dir;
  // A one-line map file that all five file options can open; the error table covers the cases
  // where the file cannot be opened.
  const std::string map = dir.write("map.txt", "1 2\n");
  LAStransform transform;
  // The same file is used for every option, so only the quoting in the printed text separates the
  // cases.
  ASSERT_TRUE(transform.parse(std::string("-map_intensity " + map + " -load_attribute_from_text 0 " + map +
                                          " -map_attribute_into_RGB 1 " + map + " -map_user_data " + map +
                                          " -map_point_source " + map)));
  // Each path is wrapped in double quotes, keeping the options in the order they were given.
  EXPECT_EQ(transform.format_commands(), "-map_intensity \"" + map + "\" -load_attribute_from_text 0 \"" + map +
                                             "\" -map_attribute_into_RGB 1 \"" + map + "\" -map_user_data \"" + map +
                                             "\" -map_point_source \"" + map + "\" ");
}

}  // namespace
