// Operations on the attribute fields of a point: intensity, scan angle,
// GPS time, return numbering, classification and flags, user data, point
// source ID and scanner channel.
#ifndef TIECHECK_FILTERS_LASOPERATION_VALUES_H
#define TIECHECK_FILTERS_LASOPERATION_VALUES_H

#include <string>
#include <vector>

#include "filters/lasoperation.h"

// ---------------------------------------------------------------------------
// Intensity.

LAS_OPERATION_1(LASoperationSetIntensity, "set_intensity", 0, int32_t, value, add_int,
                point->intensity = static_cast<uint16_t>(value));
// The product is computed in float and passed to clamp16f, unlike set_intensity, which casts its
// value straight to uint16_t.
LAS_OPERATION_1(LASoperationScaleIntensity, "scale_intensity", LASfield::intensity, float, scale, add_float,
                point->intensity = LASconvert::clamp16f(point->intensity * scale));
// Same float path as scaling. For example, intensity 100 with offset -30.5 hands 69.5 to clamp16f.
LAS_OPERATION_1(LASoperationTranslateIntensity, "translate_intensity", LASfield::intensity, float, offset, add_float,
                point->intensity = LASconvert::clamp16f(point->intensity + offset));
// Translating comes first: intensity 100 with offset 10 and scale 2 gives (100 + 10) * 2 = 220,
// where scaling first would have given 210.
LAS_OPERATION_2(LASoperationTranslateThenScaleIntensity, "translate_then_scale_intensity", LASfield::intensity, float,
                offset, add_float, float, scale, add_float,
                point->intensity = LASconvert::clamp16f((point->intensity + offset) * scale));
// above is tested first. With below 10 and above 100, intensity 150 becomes 100, 5 becomes 10, and
// 50 is left alone.
LAS_OPERATION_2(LASoperationClampIntensity, "clamp_intensity", LASfield::intensity, uint32_t, below, add_unsigned,
                uint32_t, above, add_unsigned,
                if (point->intensity > above) point->intensity = static_cast<uint16_t>(above);
                else if (point->intensity < below) point->intensity = static_cast<uint16_t>(below));
// Only raises values. For example, with below 20, intensity 7 becomes 20 and 30 is kept.
LAS_OPERATION_1(LASoperationClampIntensityBelow, "clamp_intensity_below", LASfield::intensity, uint32_t, below,
                add_unsigned, if (point->intensity < below) point->intensity = static_cast<uint16_t>(below));
// Only lowers values. For example, with above 200, intensity 250 becomes 200.
LAS_OPERATION_1(LASoperationClampIntensityAbove, "clamp_intensity_above", LASfield::intensity, uint32_t, above,
                add_unsigned, if (point->intensity > above) point->intensity = static_cast<uint16_t>(above));
// A weighted sum of R, G and B, with 0.5 added before clamp16. For example, RGB 100, 200, 50 gives
// 152.99, which is passed on as 153.49. Negative sums are set to 0 without going through clamp16.
LAS_OPERATION_0(LASoperationCopyRGBintoIntensity, "copy_RGB_into_intensity", LASfield::rgb, {
  const double v = 0.2989 * point->rgb[0] + 0.587 * point->rgb[1] + 0.114 * point->rgb[2];
  point->intensity = v < 0.0 ? 0 : LASconvert::clamp16(v + 0.5);
});
// Copies the red value without any scaling; the G and B variants below do the same with rgb[1] and
// rgb[2].
LAS_OPERATION_0(LASoperationCopyRintoIntensity, "copy_R_into_intensity", LASfield::rgb,
                point->intensity = point->rgb[0]);
LAS_OPERATION_0(LASoperationCopyGintoIntensity, "copy_G_into_intensity", LASfield::rgb,
                point->intensity = point->rgb[1]);
LAS_OPERATION_0(LASoperationCopyBintoIntensity, "copy_B_into_intensity", LASfield::rgb,
                point->intensity = point->rgb[2]);
// rgb[3] holds NIR, which is why this operation needs the nir field rather than rgb.
LAS_OPERATION_0(LASoperationCopyNIRintoIntensity, "copy_NIR_into_intensity", LASfield::nir,
                point->intensity = point->rgb[3]);
// The attribute is read as a float and passed through clamp16 before it becomes the intensity.
LAS_OPERATION_1(LASoperationCopyAttributeIntoIntensity, "copy_attribute_into_intensity", LASfield::extra_bytes,
                uint32_t, index, add_unsigned,
                point->intensity = LASconvert::clamp16(point->get_attribute_as_float(static_cast<int32_t>(index))));
// Divides gps_time by bin and rounds with round64, then passes the result through uint64_t into
// uint16_t. For example, time 1000 with bin 10 gives intensity 100, and only the low 16 bits of
// larger quotients remain.
LAS_OPERATION_1(LASoperationBinGpsTimeIntoIntensity, "bin_gps_time_into_intensity", LASfield::gps_time, double, bin,
                add_double,
                point->intensity = static_cast<uint16_t>(static_cast<uint64_t>(LASconvert::round64(point->gps_time / bin))));

// Values from a map file: a 65536-entry table (the identity where the file
// says nothing). The file name is kept for printing.
class LASoperationMapIntensity : public LASoperation {
 public:
  // The constructor (in the .cpp) fills the table with the identity and then applies the file's
  // "from to" pairs through read_map. Pairs with either value at 65536 or above are dropped.
  explicit LASoperationMapIntensity(const char* file_name);
  const char* name() const override { return "map_intensity"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_quoted(file_name.c_str()); }
  uint32_t needed_fields() const override { return LASfield::intensity; }
  // The table has 65536 entries, one for every value a 16-bit intensity can hold, and values not
  // mentioned in the file map to themselves.
  void transform(LASpoint* point) override { point->intensity = map[point->intensity]; }
 private:
  std::string file_name;
  // Kept in a std::vector, on the heap, while map_user_data uses a fixed 256-entry array.
  std::vector<uint16_t> map;
};

// ---------------------------------------------------------------------------
// Scan angle.

// Extended points: extended_scan_angle = angle / 0.006 (in single
// precision); other points: scan_angle_rank = angle; both rounded half away
// from zero (the rank clamped to -128 .. 127).
class LASoperationSetScanAngle : public LASoperation {
 public:
  explicit LASoperationSetScanAngle(float angle) : angle(angle) {}
  const char* name() const override { return "set_scan_angle"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_float(angle); }
  // Defined in the .cpp file. For example, angle 1.0 on an extended point gives 1.0 / 0.006 =
  // 166.67, which rounds to 167, and angle -1.0 gives -167. On other points 1.0 goes to clamp8s.
  void transform(LASpoint* point) override;
 private:
  float angle;
};

// Touches only scan_angle_rank, never extended_scan_angle, unlike set_scan_angle, which picks the
// field by point type.
LAS_OPERATION_1(LASoperationScaleScanAngle, "scale_scan_angle", LASfield::scan_angle, float, scale, add_float,
                point->scan_angle_rank = LASconvert::clamp8s(point->scan_angle_rank * scale));
LAS_OPERATION_1(LASoperationTranslateScanAngle, "translate_scan_angle", LASfield::scan_angle, float, offset,
                add_float, point->scan_angle_rank = LASconvert::clamp8s(point->scan_angle_rank + offset));
// The offset is applied before the scale: a rank of 10 with offset 5 and scale 2 gives (10 + 5) *
// 2 = 30 before clamp8s.
LAS_OPERATION_2(LASoperationTranslateThenScaleScanAngle, "translate_then_scale_scan_angle", LASfield::scan_angle,
                float, offset, add_float, float, scale, add_float,
                point->scan_angle_rank = LASconvert::clamp8s((point->scan_angle_rank + offset) * scale));

// Takes the absolute angle in degrees, scaling extended_scan_angle by 0.006, divides it by bin and
// truncates. For example, extended_scan_angle -2500 is 15 degrees, and with bin 2 that gives 7.5,
// stored as 7. Zero and NaN give 0, and quotients of 65535 or more give 65535.
class LASoperationBinAbsScanAngleIntoPointSource : public LASoperation {
 public:
  explicit LASoperationBinAbsScanAngleIntoPointSource(float bin) : bin(bin) {}
  const char* name() const override { return "bin_abs_scan_angle_into_point_source"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_float(bin); }
  uint32_t needed_fields() const override { return LASfield::scan_angle; }
  void transform(LASpoint* point) override;
 private:
  // A zero bin is not rejected here. The !(v > 0) test in transform() sends a NaN quotient to 0,
  // and an infinite quotient saturates at 65535.
  float bin;
};

// ---------------------------------------------------------------------------
// GPS time.

LAS_OPERATION_1(LASoperationSetGpsTime, "set_gps_time", 0, double, time, add_double, point->gps_time = time);
// Adds the offset to every point's time with no clamping.
LAS_OPERATION_1(LASoperationTranslateGpsTime, "translate_gps_time", LASfield::gps_time, double, offset, add_double,
                point->gps_time += offset);

// transform() (in the .cpp) computes w = (gps_time + 1e9) / 604800, truncates it to a week number
// and subtracts week * 604800 - 1e9. This leaves the seconds into that week. For example, time 0
// gives week 1653 and becomes 265600. The week number itself is not kept.
class LASoperationConvertAdjustedGpsToWeek : public LASoperation {
 public:
  // There is no parameter, so there is no write_command override.
  const char* name() const override { return "adjusted_to_week"; }
  uint32_t needed_fields() const override { return LASfield::gps_time; }
  void transform(LASpoint* point) override;
};

class LASoperationConvertWeekToAdjustedGps : public LASoperation {
 public:
  // The offset is computed in int64_t, so week * 604800 cannot overflow for any uint32_t week. For
  // example, week 1653 gives offset -265600, which takes the 265600 from adjusted_to_week back to
  // 0.
  explicit LASoperationConvertWeekToAdjustedGps(uint32_t week)
      : week(week), offset(static_cast<int64_t>(week) * 604800 - 1000000000) {}
  const char* name() const override { return "week_to_adjusted"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(week); }
  uint32_t needed_fields() const override { return LASfield::gps_time; }
  // The offset is converted to double once per point and added, which undoes adjusted_to_week for
  // times within the given week.
  void transform(LASpoint* point) override { point->gps_time += static_cast<double>(offset); }
 private:
  uint32_t week;
  int64_t offset;
};

// ---------------------------------------------------------------------------
// Return numbering (legacy fields 3 bits, extended fields 4 bits).

LAS_OPERATION_1(LASoperationSetReturnNumber, "set_return_number", 0, int32_t, n, add_int,
                point->return_number = static_cast<uint8_t>(n & 7));
// n & 7 keeps the low 3 bits of the legacy field. For example, 9 becomes 1. The return-number
// setter above masks the same way.
LAS_OPERATION_1(LASoperationSetNumberOfReturns, "set_number_of_returns", 0, int32_t, n, add_int,
                point->number_of_returns = static_cast<uint8_t>(n & 7));
// n & 15 keeps the 4 bits of the extended field. For example, 17 becomes 1.
LAS_OPERATION_1(LASoperationSetExtendedReturnNumber, "set_extended_return_number", 0, int32_t, n, add_int,
                point->extended_return_number = static_cast<uint8_t>(n & 15));
LAS_OPERATION_1(LASoperationSetExtendedNumberOfReturns, "set_extended_number_of_returns", 0, int32_t, n, add_int,
                point->extended_number_of_returns = static_cast<uint8_t>(n & 15));
// The legacy field is compared with the int32_t from, so a from outside 0..7 never matches, while
// to is masked to 3 bits.
LAS_OPERATION_2(LASoperationChangeReturnNumberFromTo, "change_return_number_from_to", 0, int32_t, from, add_int,
                int32_t, to, add_int,
                if (point->return_number == from) point->return_number = static_cast<uint8_t>(to & 7));
LAS_OPERATION_2(LASoperationChangeNumberOfReturnsFromTo, "change_number_of_returns_from_to", 0, int32_t, from,
                add_int, int32_t, to, add_int,
                if (point->number_of_returns == from) point->number_of_returns = static_cast<uint8_t>(to & 7));
// Same as the legacy change, but with a 4-bit mask, so a from outside 0..15 never matches.
LAS_OPERATION_2(LASoperationChangeExtendedReturnNumberFromTo, "change_extended_return_number_from_to", 0, int32_t,
                from, add_int, int32_t, to, add_int,
                if (point->extended_return_number == from) point->extended_return_number =
                    static_cast<uint8_t>(to & 15));
LAS_OPERATION_2(LASoperationChangeExtendedNumberOfReturnsFromTo, "change_extended_number_of_returns_from_to", 0,
                int32_t, from, add_int, int32_t, to, add_int,
                if (point->extended_number_of_returns == from) point->extended_number_of_returns =
                    static_cast<uint8_t>(to & 15));
// The two fields are repaired independently: a point with number_of_returns 0 and return_number 2
// gets 1 and keeps 2.
LAS_OPERATION_0(LASoperationRepairZeroReturns, "repair_zero_returns", 0, {
  if (point->number_of_returns == 0) point->number_of_returns = 1;
  if (point->return_number == 0) point->return_number = 1;
});

// ---------------------------------------------------------------------------
// Classification (written with LASpoint::set_classification) and flags.

LAS_OPERATION_1(LASoperationSetClassification, "set_classification", 0, int32_t, c, add_int,
                point->set_classification(static_cast<uint8_t>(c)));
// A from below 32 is compared with the legacy classification, and 32 or above with
// extended_classification. For example, from 40 matches only extended class 40. A negative from is
// compared with the legacy field and never matches.
LAS_OPERATION_2(LASoperationChangeClassificationFromTo, "change_classification_from_to", LASfield::classification,
                int32_t, from, add_int, int32_t, to, add_int,
                if ((from < 32 ? point->classification : point->extended_classification) == from)
                    point->set_classification(static_cast<uint8_t>(to)));
// The test is strict, so a point exactly at z keeps its class. c is cast to uint8_t, so 300 would
// become 44.
LAS_OPERATION_2(LASoperationClassifyZbelowAs, "classify_z_below_as", LASfield::z, double, z, add_double, int32_t, c,
                add_int, if (point->get_z() < z) point->set_classification(static_cast<uint8_t>(c)));
// Strict as well: only points whose get_z() is strictly above z are classified.
LAS_OPERATION_2(LASoperationClassifyZaboveAs, "classify_z_above_as", LASfield::z, double, z, add_double, int32_t, c,
                add_int, if (point->get_z() > z) point->set_classification(static_cast<uint8_t>(c)));

class LASoperationClassifyZbetweenAs : public LASoperation {
 public:
  // z_min and z_max are stored as given; if z_min exceeds z_max, no point ever matches.
  LASoperationClassifyZbetweenAs(double z_min, double z_max, int32_t c) : z_min(z_min), z_max(z_max), c(c) {}
  const char* name() const override { return "classify_z_between_as"; }
  void write_command(LAScommand& command) const override {
    command.option(name());
    command.add_double(z_min);
    command.add_double(z_max);
    command.add_int(c);
  }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    const double z = point->get_z();
    // Both ends are inclusive, unlike the strict below and above variants.
    if (z_min <= z && z <= z_max) point->set_classification(static_cast<uint8_t>(c));
  }
 private:
  double z_min, z_max;
  int32_t c;
};

// Strict comparison: intensity equal to value is not classified.
LAS_OPERATION_2(LASoperationClassifyIntensityBelowAs, "classify_intensity_below_as", LASfield::intensity, int32_t,
                value, add_int, int32_t, c, add_int,
                if (point->intensity < value) point->set_classification(static_cast<uint8_t>(c)));
LAS_OPERATION_2(LASoperationClassifyIntensityAboveAs, "classify_intensity_above_as", LASfield::intensity, int32_t,
                value, add_int, int32_t, c, add_int,
                if (point->intensity > value) point->set_classification(static_cast<uint8_t>(c)));

class LASoperationClassifyIntensityBetweenAs : public LASoperation {
 public:
  LASoperationClassifyIntensityBetweenAs(int32_t min, int32_t max, int32_t c) : min(min), max(max), c(c) {}
  const char* name() const override { return "classify_intensity_between_as"; }
  void write_command(LAScommand& command) const override {
    command.option(name());
    command.add_int(min);
    command.add_int(max);
    command.add_int(c);
  }
  uint32_t needed_fields() const override { return LASfield::intensity; }
  void transform(LASpoint* point) override {
    // Inclusive on both ends. For example, min 10 and max 20 classify intensities 10 through 20.
    if (min <= point->intensity && point->intensity <= max) point->set_classification(static_cast<uint8_t>(c));
  }
 private:
  int32_t min, max, c;
};

// Attribute comparisons: index printed "%d", value "%lf", class "%d".
class LASoperationClassifyAttributeBelowAs : public LASoperation {
 public:
  // index is already int32_t, so unlike the register operations no cast is needed before
  // get_attribute_as_float.
  LASoperationClassifyAttributeBelowAs(int32_t index, double value, int32_t c) : index(index), value(value), c(c) {}
  const char* name() const override { return "classify_attribute_below_as"; }
  void write_command(LAScommand& command) const override;
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    // Strict: an attribute equal to value keeps the point's class.
    if (point->get_attribute_as_float(index) < value) point->set_classification(static_cast<uint8_t>(c));
  }
 private:
  int32_t index;
  double value;
  int32_t c;
};

class LASoperationClassifyAttributeAboveAs : public LASoperation {
 public:
  LASoperationClassifyAttributeAboveAs(int32_t index, double value, int32_t c) : index(index), value(value), c(c) {}
  const char* name() const override { return "classify_attribute_above_as"; }
  void write_command(LAScommand& command) const override;
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    if (point->get_attribute_as_float(index) > value) point->set_classification(static_cast<uint8_t>(c));
  }
 private:
  int32_t index;
  double value;
  int32_t c;
};

class LASoperationClassifyAttributeBetweenAs : public LASoperation {
 public:
  LASoperationClassifyAttributeBetweenAs(int32_t index, double min, double max, int32_t c)
      : index(index), min(min), max(max), c(c) {}
  const char* name() const override { return "classify_attribute_between_as"; }
  void write_command(LAScommand& command) const override;
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    const double a = point->get_attribute_as_float(index);
    // The attribute is read once into a, and both bounds are inclusive.
    if (min <= a && a <= max) point->set_classification(static_cast<uint8_t>(c));
  }
 private:
  int32_t index;
  double min, max;
  int32_t c;
};

// Only the low 8 bits of intensity are used, and only results below 32 are applied. For example,
// 257 gives class 1, while 300 gives 44 and is skipped.
LAS_OPERATION_0(LASoperationCopyIntensityIntoClassification, "copy_intensity_into_classification",
                LASfield::intensity, {
                  const uint8_t i = static_cast<uint8_t>(point->intensity & 0xFF);
                  if (i < 32) point->set_classification(i);
                });
// Extended points accept any user_data value as a class, while legacy points take only values
// below 32.
LAS_OPERATION_0(LASoperationCopyUserDataIntoClassification, "copy_user_data_into_classification",
                LASfield::user_data, {
                  if (point->extended_point_type != 0 || point->user_data < 32) {
                    point->set_classification(point->user_data);
                  }
                });
// Points are changed only if a legacy flag is set. In that case the class goes into bits 0..4 and
// the synthetic, keypoint and withheld flags into bits 5, 6 and 7; for example, class 2 with
// withheld set becomes 130. Points with no flag set keep their class where it is.
LAS_OPERATION_0(LASoperationMoveAncientToExtendedClassification, "move_ancient_to_extended_classification",
                LASfield::classification | LASfield::flags, {
                  if (point->synthetic_flag || point->keypoint_flag || point->withheld_flag) {
                    point->extended_classification = static_cast<uint8_t>(
                        point->classification | (point->synthetic_flag << 5) | (point->keypoint_flag << 6) |
                        (point->withheld_flag << 7));
                    point->classification = 0;
                    point->synthetic_flag = 0;
                    point->keypoint_flag = 0;
                    point->withheld_flag = 0;
                    // Clears every extended flag bit except the overlap bit, since the other flags
                    // have just been zeroed above.
                    point->extended_classification_flags &= LASpoint::extended_overlap_bit;
                  }
                });

// Any nonzero value sets the flag; the other flag setters below follow the same rule.
LAS_OPERATION_1(LASoperationSetWithheldFlag, "set_withheld_flag", 0, int32_t, flag, add_int,
                point->set_withheld_flag(flag != 0));
LAS_OPERATION_1(LASoperationSetSyntheticFlag, "set_synthetic_flag", 0, int32_t, flag, add_int,
                point->set_synthetic_flag(flag != 0));
LAS_OPERATION_1(LASoperationSetKeypointFlag, "set_keypoint_flag", 0, int32_t, flag, add_int,
                point->set_keypoint_flag(flag != 0));
LAS_OPERATION_1(LASoperationSetExtendedOverlapFlag, "set_overlap_flag", 0, int32_t, flag, add_int,
                point->set_extended_overlap_flag(flag != 0));
LAS_OPERATION_1(LASoperationSetScanDirectionFlag, "set_scan_direction_flag", 0, int32_t, flag, add_int,
                point->scan_direction_flag = flag != 0);
LAS_OPERATION_1(LASoperationSetEdgeOfFlightLine, "set_edge_of_flight_line", 0, int32_t, flag, add_int,
                point->edge_of_flight_line = flag != 0);
// Masked to 0..3, the same range that copy_user_data_into_scanner_channel and
// split_scanner_channel_from_point_source produce.
LAS_OPERATION_1(LASoperationSetExtendedScannerChannel, "set_scanner_channel", 0, int32_t, channel, add_int,
                point->extended_scanner_channel = static_cast<uint8_t>(channel & 3));

// ---------------------------------------------------------------------------
// User data.

LAS_OPERATION_1(LASoperationSetUserData, "set_user_data", 0, int32_t, value, add_int,
                point->user_data = static_cast<uint8_t>(value));
// The product is passed through clamp8u before being stored in the 8-bit user_data.
LAS_OPERATION_1(LASoperationScaleUserData, "scale_user_data", LASfield::user_data, float, scale, add_float,
                point->user_data = LASconvert::clamp8u(point->user_data * scale));
// from is compared as int32_t with the 8-bit user_data, so values outside 0..255 never match.
LAS_OPERATION_2(LASoperationChangeUserDataFromTo, "change_user_data_from_to", LASfield::user_data, int32_t, from,
                add_int, int32_t, to, add_int,
                if (point->user_data == from) point->user_data = static_cast<uint8_t>(to));
// The attribute is read as a float and passed through clamp8u before it becomes user_data.
LAS_OPERATION_1(LASoperationCopyAttributeIntoUserData, "copy_attribute_into_user_data", LASfield::extra_bytes,
                uint32_t, index, add_unsigned,
                point->user_data = LASconvert::clamp8u(point->get_attribute_as_float(static_cast<int32_t>(index))));

class LASoperationAddScaledAttributeToUserData : public LASoperation {
 public:
  LASoperationAddScaledAttributeToUserData(uint32_t index, float scale) : index(index), scale(scale) {}
  const char* name() const override { return "add_scaled_attribute_to_user_data"; }
  // The scale is printed with add_float_fixed, whereas the other float parameters in these headers
  // use add_float.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_float_fixed(scale); }
  // Asks for both fields because the old user_data is part of the sum.
  uint32_t needed_fields() const override { return LASfield::extra_bytes | LASfield::user_data; }
  void transform(LASpoint* point) override {
    // The sum is the attribute times scale plus the old user_data. For example, attribute 10,
    // scale 2.5 and user_data 3 give 28. Negative sums are stored as 0.
    const double v = point->get_attribute_as_float(static_cast<int32_t>(index)) * scale + point->user_data;
    point->user_data = v < 0.0 ? 0 : static_cast<uint8_t>(static_cast<uint64_t>(LASconvert::round64(v)));
  }
 private:
  uint32_t index;
  float scale;
};

// The stored value comes from LASconvert::class_of rather than from one classification field.
LAS_OPERATION_0(LASoperationCopyClassificationIntoUserData, "copy_classification_into_user_data",
                LASfield::classification, point->user_data = LASconvert::class_of(point));
// Asks for no fields even though it reads extended_scanner_channel, which lies in 0..3 when set by
// the setters in this header.
LAS_OPERATION_0(LASoperationCopyScannerChannelIntoUserData, "copy_scanner_channel_into_user_data", 0,
                point->user_data = point->extended_scanner_channel);

class LASoperationMapUserData : public LASoperation {
 public:
  explicit LASoperationMapUserData(const char* file_name);
  const char* name() const override { return "map_user_data"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_quoted(file_name.c_str()); }
  uint32_t needed_fields() const override { return LASfield::user_data; }
  // The table has 256 entries, one for every user_data value. It is built in the .cpp file as the
  // identity overwritten by file pairs below 256.
  void transform(LASpoint* point) override { point->user_data = map[point->user_data]; }
 private:
  std::string file_name;
  uint8_t map[256];
};

// ---------------------------------------------------------------------------
// Point source ID and scanner channel.

LAS_OPERATION_1(LASoperationSetPointSource, "set_point_source", 0, int32_t, psid, add_int,
                point->point_source_ID = static_cast<uint16_t>(psid));
// from is compared as int32_t with the 16-bit point_source_ID, and to is cast to uint16_t.
LAS_OPERATION_2(LASoperationChangePointSourceFromTo, "change_point_source_from_to", LASfield::point_source, int32_t,
                from, add_int, int32_t, to, add_int,
                if (point->point_source_ID == from) point->point_source_ID = static_cast<uint16_t>(to));
// The attribute goes through clamp16, the same conversion as copy_attribute_into_intensity.
LAS_OPERATION_1(LASoperationCopyAttributeIntoPointSource, "copy_attribute_into_point_source", LASfield::extra_bytes,
                uint32_t, index, add_unsigned,
                point->point_source_ID =
                    LASconvert::clamp16(point->get_attribute_as_float(static_cast<int32_t>(index))));
LAS_OPERATION_0(LASoperationCopyUserDataIntoPointSource, "copy_user_data_into_point_source", LASfield::user_data,
                point->point_source_ID = point->user_data);
LAS_OPERATION_0(LASoperationCopyClassificationIntoPointSource, "copy_classification_into_point_source",
                LASfield::classification, point->point_source_ID = LASconvert::class_of(point));
LAS_OPERATION_0(LASoperationCopyScannerChannelIntoPointSource, "copy_scanner_channel_into_point_source", 0,
                point->point_source_ID = point->extended_scanner_channel);
// Shifts the ID left by two and puts the channel in the low bits. For example, ID 5 with channel 2
// gives 22. IDs above 16383 lose their top bits in the uint16_t cast.
LAS_OPERATION_0(LASoperationMergeScannerChannelIntoPointSource, "merge_scanner_channel_into_point_source",
                LASfield::point_source,
                point->point_source_ID =
                    static_cast<uint16_t>((point->point_source_ID << 2) | point->extended_scanner_channel));
// Reverses the merge: 22 gives channel 2 and ID 5. The channel must be taken before the shift.
LAS_OPERATION_0(LASoperationSplitScannerChannelFromPointSource, "split_scanner_channel_from_point_source",
                LASfield::point_source, {
                  point->extended_scanner_channel = static_cast<uint8_t>(point->point_source_ID & 3);
                  point->point_source_ID = static_cast<uint16_t>(point->point_source_ID >> 2);
                });
// Only the low two bits of user_data are kept. For example, 6 gives channel 2.
LAS_OPERATION_0(LASoperationCopyUserDataIntoScannerChannel, "copy_user_data_into_scanner_channel",
                LASfield::user_data, point->extended_scanner_channel = static_cast<uint8_t>(point->user_data & 3));
// Uses the integer coordinate Z rather than get_z(), with integer division that truncates toward
// zero. For example, Z 12345 with bin 100 gives 123. Quotients of 0 or below give 0, and quotients
// above 65535 are capped.
LAS_OPERATION_1(LASoperationBinZintoPointSource, "bin_Z_into_point_source", LASfield::z, int32_t, bin, add_int, {
  const int64_t q = static_cast<int64_t>(point->Z) / bin;
  point->point_source_ID = q <= 0 ? 0 : static_cast<uint16_t>(q < 65535 ? q : 65535);
});
// Same rounding path as bin_gps_time_into_intensity, writing point_source_ID instead.
LAS_OPERATION_1(LASoperationBinGpsTimeIntoPointSource, "bin_gps_time_into_point_source", LASfield::gps_time, double,
                bin, add_double,
                point->point_source_ID =
                    static_cast<uint16_t>(static_cast<uint64_t>(LASconvert::round64(point->gps_time / bin))));

class LASoperationMapPointSource : public LASoperation {
 public:
  // Built like map_intensity: an identity table of 65536 entries overwritten by the file's pairs.
  explicit LASoperationMapPointSource(const char* file_name);
  const char* name() const override { return "map_point_source"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_quoted(file_name.c_str()); }
  uint32_t needed_fields() const override { return LASfield::point_source; }
  // Every 16-bit ID indexes within the 65536-entry table.
  void transform(LASpoint* point) override { point->point_source_ID = map[point->point_source_ID]; }
 private:
  std::string file_name;
  std::vector<uint16_t> map;
};

#endif
