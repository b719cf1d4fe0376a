/*
 * Turns filter options in an argument vector into LASfilter's list of criteria, and implements the
 * operations on that list. Most options are rows of a table: the option name, one scan letter per
 * argument, argument names for messages, an optional range check, an optional message for an
 * unreadable last argument, and a factory; aliases map other spellings onto rows. LASfilterParser
 * walks argv once. It sends each option to the table or to a hand-written list parser, and blanks
 * every word it consumes so that other parsers skip it. At the end it turns the collected
 * extended-class sets into one criterion. The filter keeps one counter per criterion in step with
 * the list, and caches the kind of classification test made by the first criterion.
 */
#include "filters/lasfilter.h"

#include <cstdio>
#include <cstring>

#include "filters/lascriterion_classification.h"
#include "filters/lascriterion_color.h"
#include "filters/lascriterion_combine.h"
#include "filters/lascriterion_coordinates.h"
#include "filters/lascriterion_returns.h"
#include "filters/lascriterion_thinning.h"
#include "filters/lascriterion_values.h"
#include "filters/optiontext.h"
#include "las/numberscan.h"

namespace {

// ---------------------------------------------------------------------------
// Reading arguments. Filter options read numbers by the prefix rule
// (las/numberscan.h): leading blanks skipped, a readable prefix is enough,
// but integers out of their 32-bit range and negative numbers for unsigned
// arguments are refused rather than wrapped.

union Value {
  // Holds one scanned argument. The scan letter of the argument decides which member read_fixed()
  // writes, and the factory of the row reads that same member.
  double f64;
  float f32;
  int32_t i32;
  uint32_t u32;
};

// Only the first character is tested. A negative value, a word starting with '.', and the next
// option all end a list. An empty, already consumed word also fails, because its first character
// is the terminator.
bool starts_with_digit(const char* text) { return text[0] >= '0' && text[0] <= '9'; }

// Example: -int64_t{INT32_MIN} is 2147483648, which becomes INT32_MAX.
int32_t clamp_int32(int64_t v) {
  if (v < INT32_MIN) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// ---------------------------------------------------------------------------
// Messages. "ERROR: '<option>' needs <n> argument(s): <names>" opens both
// the missing-argument and the unreadable-argument message.

void print_needs(const char* option, int count, const char* names) {
  // The singular "argument" is used only when count is 1.
  if (count == 1) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: %s", option, names);
  } else {
    fprintf(stderr, "ERROR: '%s' needs %d arguments: %s", option, count, names);
  }
}

// The missing-argument message is the bare "needs" line, ended here.
void print_missing(const char* option, int count, const char* names) {
  print_needs(option, count, names);
  fprintf(stderr, "\n");
}

// The name of argument `k` (0-based): the whole text for a single argument
// ("grid spacing"), else the k-th blank-separated word.
void argument_name(const char* names, int count, int k, char* name, size_t size) {
  // Example: names "min_x max_x", count 2, k 1. The loop moves start past one blank, to "max_x",
  // and strcspn gives 5. When names has fewer words than k + 1, start becomes null and the name is
  // empty. The name is cut to size - 1 characters, so size must be at least 1.
  const char* start = names;
  if (count > 1) {
    for (int w = 0; w < k && start; w++) {
      start = strchr(start, ' ');
      if (start) start++;
    }
    if (!start) start = "";
  }
  size_t length = count > 1 ? strcspn(start, " ") : strlen(start);
  if (length >= size) length = size - 1;
  memcpy(name, start, length);
  name[length] = '\0';
}

// Example: "ERROR: '-keep_x' needs 2 arguments: min_x max_x but 'abc' is no valid max_x". The
// option is quoted as the user spelled it, because callers pass argv[i].
void print_unreadable(const char* option, int count, const char* names, int k, const char* argument) {
  char name[64];
  argument_name(names, count, k, name, sizeof(name));
  print_needs(option, count, names);
  fprintf(stderr, " but '%s' is no valid %s\n", argument, name);
}

// ---------------------------------------------------------------------------
// Options with a fixed number of arguments. `scans` holds one letter per
// argument: 'l' double (%lf), 'f' float (%f), 'd' int (%d), 'u' unsigned
// (%u), 'a' atoi. `check` prints its own message for a value out of range;
// `bad_last` replaces the usual message for an unreadable last argument.

using Make = LAScriterion* (*)(const Value* v);
using Check = bool (*)(const char* option, const Value* v, char* const* args);
using BadLast = void (*)(const char* option, const char* argument);

// One table row. scans has one letter per argument, and its length is the argument count. check
// and bad_last may be null.
struct FixedOption {
  const char* option;
  const char* scans;
  const char* names;
  Make make;
  Check check;
  BadLast bad_last;
};

// The factory of a table row: builds the criterion from the scanned values.
#define CRITERION(expr) [](const Value* v) -> LAScriterion* { (void)v; return expr; }

// Which end of a range an "_above" or "_below" option bounds, and whether
// an option keeps or drops points: checks and parsers written once for both
// take them as parameters and print them as these words.
enum class Bound { below, above };
enum class Verb { keep, drop };

// The words printed for the template and function parameters in shared messages.
const char* word(Bound bound) { return bound == Bound::above ? "above" : "below"; }
const char* word(Verb verb) { return verb == Verb::keep ? "keep" : "drop"; }

// return_mask is scanned as 32-bit unsigned. It must fit into 16 bits before the factory narrows
// it to uint16_t.
bool check_return_mask(const char* option, const Value* v, char* const*) {
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: '%s' needs a return_mask between 0 and %u but return_mask is %u\n", option, 65535u,
            v[0].u32);
    return false;
  }
  return true;
}

// Return counts above 15 are refused before the factory converts the value to int32_t.
bool check_drop_number_of_returns(const char* option, const Value* v, char* const*) {
  if (v[0].u32 > 15) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: number of returns but '%u' is no valid value\n", option,
            v[0].u32);
    return false;
  }
  return true;
}

// Only 0 and 1 are accepted as a scan direction.
bool check_scan_direction(const char* option, const Value* v, char* const*) {
  if (v[0].u32 > 1) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: scan direction but '%u' is no valid value\n", option, v[0].u32);
    return false;
  }
  return true;
}

// The keep form scans the channel as signed, so a negative number is refused here. The message
// quotes the raw argument text, not the parsed value.
bool check_keep_scanner_channel(const char* option, const Value* v, char* const* args) {
  if (v[0].i32 < 0 || v[0].i32 > 3) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: number between 0 and 3 so '%s' is not valid\n", option, args[0]);
    return false;
  }
  return true;
}

// The drop form scans the channel as unsigned, so a negative text is already refused by the scan,
// and the message reports the parsed value.
bool check_drop_scanner_channel(const char* option, const Value* v, char* const*) {
  if (v[0].u32 > 3) {
    fprintf(stderr, "ERROR: %u is no valid value for '%s'\n", v[0].u32, option);
    return false;
  }
  return true;
}

// Used by read_fixed() in place of the general unreadable-argument message, only when the last
// argument of -drop_scanner_channel fails to scan.
void bad_drop_scanner_channel(const char* option, const char* argument) {
  fprintf(stderr, "ERROR: '%s' needs 1 argument channel but '%s' is no valid value\n", option, argument);
}

// min is checked before max. Each must fit into 16 bits before the factory narrows it.
bool check_keep_intensity(const char*, const Value* v, char* const*) {
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot keep intensity because min of %u is larger than %u\n", v[0].u32, 65535u);
    return false;
  }
  if (v[1].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot keep intensity because max of %u is larger than %u\n", v[1].u32, 65535u);
    return false;
  }
  return true;
}

// One check serves both -keep_intensity_above and -keep_intensity_below. The template parameter
// chooses the bound word in the message.
template <Bound bound>
bool check_keep_intensity_bound(const char*, const Value* v, char* const*) {
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot keep intensity %s of %u because it is larger than %u\n",
            bound == Bound::above ? "above max" : "below min", v[0].u32, 65535u);
    return false;
  }
  return true;
}

// User-data bounds must fit into a byte before the factory narrows them to uint8_t.
template <Bound bound>
bool check_drop_user_data_bound(const char*, const Value* v, char* const*) {
  if (v[0].u32 > 255) {
    fprintf(stderr, "ERROR: cannot drop user data %s %u because it is larger than 255\n", word(bound), v[0].u32);
    return false;
  }
  return true;
}

// Used by the drop user-data bound rows when their single argument cannot be scanned.
template <Bound bound>
void bad_drop_user_data_bound(const char* option, const char* argument) {
  fprintf(stderr, "ERROR: '%s' needs 1 argument: %s but '%s' is no valid value\n", option, word(bound), argument);
}

// min is checked before max. A failing value stops the option before any criterion is built.
bool check_drop_user_data_between(const char*, const Value* v, char* const*) {
  if (v[0].u32 > 255) {
    fprintf(stderr, "ERROR: cannot drop user data between min and max because min of %u is larger than 255\n",
            v[0].u32);
    return false;
  }
  if (v[1].u32 > 255) {
    fprintf(stderr, "ERROR: cannot drop user data between min and max because max of %u is larger than 255\n",
            v[1].u32);
    return false;
  }
  return true;
}

// The drop form reads the upper ID as a signed number; compared as
// unsigned, a negative one is out of range too instead of wrapping into 16
// bits.
template <Verb verb>
bool check_point_source_between(const char*, const Value* v, char* const*) {
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot %s point source because min_ID of %u is larger than %u\n", word(verb), v[0].u32,
            65535u);
    return false;
  }
  if (v[1].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot %s point source because max_ID of %u is larger than %u\n", word(verb), v[1].u32,
            65535u);
    return false;
  }
  return true;
}

// Shared by the below and above drop rows. The bound picks "below min_ID" or "above max_ID" for
// the message.
template <Bound bound>
bool check_drop_point_source_bound(const char*, const Value* v, char* const*) {
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot drop point source %s of %u because it is larger than %u\n",
            bound == Bound::above ? "above max_ID" : "below min_ID", v[0].u32, 65535u);
    return false;
  }
  return true;
}

// Attribute indices print as unsigned; a negative one names no attribute
// and would not read back through the signed argument.
bool check_attribute_index2(const char* option, const Value* v, char* const* args) {
  if (v[0].i32 < 0) {
    print_unreadable(option, 2, "index value", 0, args[0]);
    return false;
  }
  return true;
}

bool check_attribute_index3(const char* option, const Value* v, char* const* args) {
  if (v[0].i32 < 0) {
    print_unreadable(option, 3, "index min max", 0, args[0]);
    return false;
  }
  return true;
}

// Used by the two single-bound drop-attribute rows when the value (their last argument) cannot be
// scanned. An unreadable index still gets the general message.
void bad_drop_attribute_value(const char* option, const char* argument) {
  fprintf(stderr, "ERROR: '%s' needs 2 arguments: index value '%s' is no valid value\n", option, argument);
}

// 0 is refused, and any positive count passes. The same check serves the keep and drop forms.
bool check_nth(const char* option, const Value* v, char* const*) {
  if (v[0].u32 == 0) {
    fprintf(stderr, "ERROR: %u is no valid nth for '%s'\n", v[0].u32, option);
    return false;
  }
  return true;
}

void bad_drop_nth(const char* option, const char* argument) {
  fprintf(stderr, "ERROR: '%s' needs 1 argument nth but '%s' is no valid nth\n", option, argument);
}

// Spacings must be positive; NaN is refused too.
bool check_grid_spacing(const char* option, const Value* v, char* const*) {
  // The test is written as !(v > 0) so that NaN, for which every comparison is false, is refused
  // along with zero and negative spacings.
  if (!(v[0].f32 > 0.0f)) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: grid spacing but '%g' is no valid value\n", option, v[0].f32);
    return false;
  }
  return true;
}

bool check_time_spacing(const char* option, const Value* v, char* const*) {
  if (!(v[0].f64 > 0.0)) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: time spacing but '%g' is no valid value\n", option, v[0].f64);
    return false;
  }
  return true;
}

// Rows are searched by exact name, and each name occurs once. Several keep rows build the opposite
// drop criterion: -keep_z_above drops what lies below its value, and -keep_gps_time_below drops
// times above it. The absolute scan-angle rows compute their bounds in 64 bits.
// -drop_abs_scan_angle_above 15 keeps the range -15 to 15, and -drop_abs_scan_angle_below 1 drops
// the range 0 to 0. The wavepacket rows use the 'a' letter, which wraps instead of refusing.
const FixedOption fixed_options[] = {
    // scaled coordinates
    {"-keep_x", "ll", "min_x max_x", CRITERION(new LAScriterionKeepx(v[0].f64, v[1].f64)), nullptr, nullptr},
    {"-keep_y", "ll", "min_y max_y", CRITERION(new LAScriterionKeepy(v[0].f64, v[1].f64)), nullptr, nullptr},
    {"-keep_z", "ll", "min_z max_z", CRITERION(new LAScriterionKeepz(v[0].f64, v[1].f64)), nullptr, nullptr},
    {"-drop_x", "ll", "min_x max_x", CRITERION(new LAScriterionDropx(v[0].f64, v[1].f64)), nullptr, nullptr},
    {"-drop_y", "ll", "min_y max_y", CRITERION(new LAScriterionDropy(v[0].f64, v[1].f64)), nullptr, nullptr},
    {"-drop_z", "ll", "min_z max_z", CRITERION(new LAScriterionDropz(v[0].f64, v[1].f64)), nullptr, nullptr},
    {"-drop_x_above", "l", "max_x", CRITERION(new LAScriterionDropxAbove(v[0].f64)), nullptr, nullptr},
    {"-drop_y_above", "l", "max_y", CRITERION(new LAScriterionDropyAbove(v[0].f64)), nullptr, nullptr},
    {"-drop_z_above", "l", "max_z", CRITERION(new LAScriterionDropzAbove(v[0].f64)), nullptr, nullptr},
    {"-drop_x_below", "l", "min_x", CRITERION(new LAScriterionDropxBelow(v[0].f64)), nullptr, nullptr},
    {"-drop_y_below", "l", "min_y", CRITERION(new LAScriterionDropyBelow(v[0].f64)), nullptr, nullptr},
    {"-drop_z_below", "l", "min_z", CRITERION(new LAScriterionDropzBelow(v[0].f64)), nullptr, nullptr},
    {"-keep_z_above", "l", "max_z", CRITERION(new LAScriterionDropzBelow(v[0].f64)), nullptr, nullptr},
    {"-keep_z_below", "l", "min_z", CRITERION(new LAScriterionDropzAbove(v[0].f64)), nullptr, nullptr},
    {"-keep_xy", "llll", "min_x min_y max_x max_y",
     CRITERION(new LAScriterionKeepxy(v[0].f64, v[1].f64, v[2].f64, v[3].f64)), nullptr, nullptr},
    {"-drop_xy", "llll", "min_x min_y max_x max_y",
     CRITERION(new LAScriterionDropxy(v[0].f64, v[1].f64, v[2].f64, v[3].f64)), nullptr, nullptr},
    {"-keep_xyz", "llllll", "min_x min_y min_z max_x max_y max_z",
     CRITERION(new LAScriterionKeepxyz(v[0].f64, v[1].f64, v[2].f64, v[3].f64, v[4].f64, v[5].f64)), nullptr,
     nullptr},
    {"-drop_xyz", "llllll", "min_x min_y min_z max_x max_y max_z",
     CRITERION(new LAScriterionDropxyz(v[0].f64, v[1].f64, v[2].f64, v[3].f64, v[4].f64, v[5].f64)), nullptr,
     nullptr},
    // raw integer coordinates
    {"-keep_X", "dd", "min_X max_X", CRITERION(new LAScriterionKeepX(v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-keep_Y", "dd", "min_Y max_Y", CRITERION(new LAScriterionKeepY(v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-keep_Z", "dd", "min_Z max_Z", CRITERION(new LAScriterionKeepZ(v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_X", "dd", "min_X max_X", CRITERION(new LAScriterionDropX(v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_Y", "dd", "min_Y max_Y", CRITERION(new LAScriterionDropY(v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_Z", "dd", "min_Z max_Z", CRITERION(new LAScriterionDropZ(v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_X_above", "d", "max_X", CRITERION(new LAScriterionDropXAbove(v[0].i32)), nullptr, nullptr},
    {"-drop_Y_above", "d", "max_Y", CRITERION(new LAScriterionDropYAbove(v[0].i32)), nullptr, nullptr},
    {"-drop_Z_above", "d", "max_Z", CRITERION(new LAScriterionDropZAbove(v[0].i32)), nullptr, nullptr},
    {"-drop_X_below", "d", "min_X", CRITERION(new LAScriterionDropXBelow(v[0].i32)), nullptr, nullptr},
    {"-drop_Y_below", "d", "min_Y", CRITERION(new LAScriterionDropYBelow(v[0].i32)), nullptr, nullptr},
    {"-drop_Z_below", "d", "min_Z", CRITERION(new LAScriterionDropZBelow(v[0].i32)), nullptr, nullptr},
    {"-keep_Z_above", "d", "max_Z", CRITERION(new LAScriterionDropZBelow(v[0].i32)), nullptr, nullptr},
    {"-keep_Z_below", "d", "min_Z", CRITERION(new LAScriterionDropZAbove(v[0].i32)), nullptr, nullptr},
    {"-keep_XY", "dddd", "min_X min_Y max_X max_Y",
     CRITERION(new LAScriterionKeepXY(v[0].i32, v[1].i32, v[2].i32, v[3].i32)), nullptr, nullptr},
    // areas
    {"-keep_tile", "fff", "llx lly size", CRITERION(new LAScriterionKeepTile(v[0].f32, v[1].f32, v[2].f32)),
     nullptr, nullptr},
    {"-keep_circle", "lll", "center_x center_y radius",
     CRITERION(new LAScriterionKeepCircle(v[0].f64, v[1].f64, v[2].f64)), nullptr, nullptr},
    {"-keep_profile", "lllll", "p1_x p1_y p2_x p2_y width",
     CRITERION(new LAScriterionKeepProfile(v[0].f64, v[1].f64, v[2].f64, v[3].f64, v[4].f64)), nullptr, nullptr},
    // returns
    {"-keep_first", "", "", CRITERION(new LAScriterionKeepFirstReturn()), nullptr, nullptr},
    {"-drop_first", "", "", CRITERION(new LAScriterionDropFirstReturn()), nullptr, nullptr},
    {"-keep_last", "", "", CRITERION(new LAScriterionKeepLastReturn()), nullptr, nullptr},
    {"-drop_last", "", "", CRITERION(new LAScriterionDropLastReturn()), nullptr, nullptr},
    {"-keep_first_of_many", "", "", CRITERION(new LAScriterionKeepFirstOfManyReturn()), nullptr, nullptr},
    {"-drop_first_of_many", "", "", CRITERION(new LAScriterionDropFirstOfManyReturn()), nullptr, nullptr},
    {"-keep_last_of_many", "", "", CRITERION(new LAScriterionKeepLastOfManyReturn()), nullptr, nullptr},
    {"-drop_last_of_many", "", "", CRITERION(new LAScriterionDropLastOfManyReturn()), nullptr, nullptr},
    {"-keep_middle", "", "", CRITERION(new LAScriterionKeepMiddleReturn()), nullptr, nullptr},
    {"-drop_middle", "", "", CRITERION(new LAScriterionDropMiddleReturn()), nullptr, nullptr},
    {"-keep_second_last", "", "", CRITERION(new LAScriterionKeepSecondLast()), nullptr, nullptr},
    {"-drop_second_last", "", "", CRITERION(new LAScriterionDropSecondLast()), nullptr, nullptr},
    {"-keep_return_mask", "u", "return_mask",
     CRITERION(new LAScriterionKeepReturns(static_cast<uint16_t>(v[0].u32))), check_return_mask, nullptr},
    {"-drop_return_mask", "u", "return_mask",
     CRITERION(new LAScriterionDropReturns(static_cast<uint16_t>(v[0].u32))), check_return_mask, nullptr},
    {"-keep_single", "", "", CRITERION(new LAScriterionKeepSpecificNumberOfReturns(1)), nullptr, nullptr},
    {"-keep_double", "", "", CRITERION(new LAScriterionKeepSpecificNumberOfReturns(2)), nullptr, nullptr},
    {"-keep_triple", "", "", CRITERION(new LAScriterionKeepSpecificNumberOfReturns(3)), nullptr, nullptr},
    {"-keep_quadruple", "", "", CRITERION(new LAScriterionKeepSpecificNumberOfReturns(4)), nullptr, nullptr},
    {"-keep_quintuple", "", "", CRITERION(new LAScriterionKeepSpecificNumberOfReturns(5)), nullptr, nullptr},
    {"-drop_single", "", "", CRITERION(new LAScriterionDropSpecificNumberOfReturns(1)), nullptr, nullptr},
    {"-drop_double", "", "", CRITERION(new LAScriterionDropSpecificNumberOfReturns(2)), nullptr, nullptr},
    {"-drop_triple", "", "", CRITERION(new LAScriterionDropSpecificNumberOfReturns(3)), nullptr, nullptr},
    {"-drop_quadruple", "", "", CRITERION(new LAScriterionDropSpecificNumberOfReturns(4)), nullptr, nullptr},
    {"-drop_quintuple", "", "", CRITERION(new LAScriterionDropSpecificNumberOfReturns(5)), nullptr, nullptr},
    {"-keep_number_of_returns", "u", "number_of_returns",
     CRITERION(new LAScriterionKeepSpecificNumberOfReturns(static_cast<int32_t>(v[0].u32))), nullptr, nullptr},
    {"-drop_number_of_returns", "u", "number of returns",
     CRITERION(new LAScriterionDropSpecificNumberOfReturns(static_cast<int32_t>(v[0].u32))),
     check_drop_number_of_returns, nullptr},
    // classification and flags
    {"-keep_classification_mask", "u", "mask", CRITERION(new LAScriterionKeepClassifications(v[0].u32)), nullptr,
     nullptr},
    {"-drop_classification_mask", "u", "mask", CRITERION(new LAScriterionDropClassifications(v[0].u32)), nullptr,
     nullptr},
    {"-keep_synthetic", "", "", CRITERION(new LAScriterionKeepSynthetic()), nullptr, nullptr},
    {"-drop_synthetic", "", "", CRITERION(new LAScriterionDropSynthetic()), nullptr, nullptr},
    {"-keep_keypoint", "", "", CRITERION(new LAScriterionKeepKeypoint()), nullptr, nullptr},
    {"-drop_keypoint", "", "", CRITERION(new LAScriterionDropKeypoint()), nullptr, nullptr},
    {"-keep_withheld", "", "", CRITERION(new LAScriterionKeepWithheld()), nullptr, nullptr},
    {"-drop_withheld", "", "", CRITERION(new LAScriterionDropWithheld()), nullptr, nullptr},
    {"-keep_overlap", "", "", CRITERION(new LAScriterionKeepOverlap()), nullptr, nullptr},
    {"-drop_overlap", "", "", CRITERION(new LAScriterionDropOverlap()), nullptr, nullptr},
    {"-keep_edge_of_flight_line", "", "", CRITERION(new LAScriterionKeepEdgeOfFlightLine()), nullptr, nullptr},
    {"-keep_scan_direction_change", "", "", CRITERION(new LAScriterionKeepScanDirectionChange()), nullptr, nullptr},
    {"-drop_scan_direction", "u", "scan direction",
     CRITERION(new LAScriterionDropScanDirection(static_cast<int32_t>(v[0].u32))), check_scan_direction, nullptr},
    {"-keep_scanner_channel", "d", "number", CRITERION(new LAScriterionKeepScannerChannel(v[0].i32)),
     check_keep_scanner_channel, nullptr},
    {"-drop_scanner_channel", "u", "number",
     CRITERION(new LAScriterionDropScannerChannel(static_cast<int32_t>(v[0].u32))), check_drop_scanner_channel,
     bad_drop_scanner_channel},
    // intensity
    {"-keep_intensity", "uu", "min max",
     CRITERION(new LAScriterionKeepIntensity(static_cast<uint16_t>(v[0].u32), static_cast<uint16_t>(v[1].u32))),
     check_keep_intensity, nullptr},
    {"-keep_intensity_above", "u", "max",
     CRITERION(new LAScriterionKeepIntensityAbove(static_cast<uint16_t>(v[0].u32))),
     check_keep_intensity_bound<Bound::above>, nullptr},
    {"-keep_intensity_below", "u", "min",
     CRITERION(new LAScriterionKeepIntensityBelow(static_cast<uint16_t>(v[0].u32))),
     check_keep_intensity_bound<Bound::below>, nullptr},
    {"-drop_intensity_above", "d", "max", CRITERION(new LAScriterionDropIntensityAbove(v[0].i32)), nullptr, nullptr},
    {"-drop_intensity_below", "d", "min", CRITERION(new LAScriterionDropIntensityBelow(v[0].i32)), nullptr, nullptr},
    {"-drop_intensity_between", "dd", "min max", CRITERION(new LAScriterionDropIntensityBetween(v[0].i32, v[1].i32)),
     nullptr, nullptr},
    // user data: the keep forms keep the low 8 bits of any number
    {"-keep_user_data", "d", "value", CRITERION(new LAScriterionKeepUserData(static_cast<uint8_t>(v[0].i32))),
     nullptr, nullptr},
    {"-keep_user_data_below", "d", "min",
     CRITERION(new LAScriterionKeepUserDataBelow(static_cast<uint8_t>(v[0].i32))), nullptr, nullptr},
    {"-keep_user_data_above", "d", "max",
     CRITERION(new LAScriterionKeepUserDataAbove(static_cast<uint8_t>(v[0].i32))), nullptr, nullptr},
    {"-keep_user_data_between", "dd", "min max",
     CRITERION(new LAScriterionKeepUserDataBetween(static_cast<uint8_t>(v[0].i32), static_cast<uint8_t>(v[1].i32))),
     nullptr, nullptr},
    {"-drop_user_data_below", "u", "below",
     CRITERION(new LAScriterionDropUserDataBelow(static_cast<uint8_t>(v[0].u32))),
     check_drop_user_data_bound<Bound::below>, bad_drop_user_data_bound<Bound::below>},
    {"-drop_user_data_above", "u", "above",
     CRITERION(new LAScriterionDropUserDataAbove(static_cast<uint8_t>(v[0].u32))),
     check_drop_user_data_bound<Bound::above>, bad_drop_user_data_bound<Bound::above>},
    {"-drop_user_data_between", "uu", "min max",
     CRITERION(new LAScriterionDropUserDataBetween(static_cast<uint8_t>(v[0].u32), static_cast<uint8_t>(v[1].u32))),
     check_drop_user_data_between, nullptr},
    // point source ID
    {"-keep_point_source_between", "uu", "min_ID max_ID",
     CRITERION(new LAScriterionKeepPointSourceBetween(static_cast<uint16_t>(v[0].u32),
                                                      static_cast<uint16_t>(v[1].u32))),
     check_point_source_between<Verb::keep>, nullptr},
    {"-drop_point_source_below", "u", "min_ID",
     CRITERION(new LAScriterionDropPointSourceBelow(static_cast<uint16_t>(v[0].u32))),
     check_drop_point_source_bound<Bound::below>, nullptr},
    {"-drop_point_source_above", "u", "max_ID",
     CRITERION(new LAScriterionDropPointSourceAbove(static_cast<uint16_t>(v[0].u32))),
     check_drop_point_source_bound<Bound::above>, nullptr},
    {"-drop_point_source_between", "ud", "min_ID max_ID",
     CRITERION(new LAScriterionDropPointSourceBetween(static_cast<uint16_t>(v[0].u32),
                                                      static_cast<uint16_t>(v[1].u32))),
     check_point_source_between<Verb::drop>, nullptr},
    // scan angle
    {"-keep_scan_angle", "dd", "min max", CRITERION(new LAScriterionKeepScanAngle(v[0].i32, v[1].i32)), nullptr,
     nullptr},
    {"-drop_scan_angle_above", "d", "max", CRITERION(new LAScriterionDropScanAngleAbove(v[0].i32)), nullptr, nullptr},
    {"-drop_scan_angle_below", "d", "min", CRITERION(new LAScriterionDropScanAngleBelow(v[0].i32)), nullptr, nullptr},
    {"-drop_scan_angle_between", "dd", "min max", CRITERION(new LAScriterionDropScanAngleBetween(v[0].i32, v[1].i32)),
     nullptr, nullptr},
    // the ranges are computed in 64 bits so that extreme arguments clamp
    // instead of overflowing
    {"-drop_abs_scan_angle_above", "d", "max",
     CRITERION(new LAScriterionKeepScanAngle(clamp_int32(-int64_t{v[0].i32}), v[0].i32)), nullptr, nullptr},
    {"-drop_abs_scan_angle_below", "d", "min",
     CRITERION(new LAScriterionDropScanAngleBetween(clamp_int32(int64_t{v[0].i32} - 1),
                                                    clamp_int32(1 - int64_t{v[0].i32}))),
     nullptr, nullptr},
    // GPS time
    {"-keep_gps_time", "ll", "start end", CRITERION(new LAScriterionKeepGpsTime(v[0].f64, v[1].f64)), nullptr,
     nullptr},
    {"-keep_gps_time_above", "l", "time", CRITERION(new LAScriterionDropGpsTimeBelow(v[0].f64)), nullptr, nullptr},
    {"-keep_gps_time_below", "l", "time", CRITERION(new LAScriterionDropGpsTimeAbove(v[0].f64)), nullptr, nullptr},
    {"-drop_gps_time_above", "l", "max_gps_time", CRITERION(new LAScriterionDropGpsTimeAbove(v[0].f64)), nullptr,
     nullptr},
    {"-drop_gps_time_below", "l", "min_gps_time", CRITERION(new LAScriterionDropGpsTimeBelow(v[0].f64)), nullptr,
     nullptr},
    {"-drop_gps_time_between", "ll", "min max", CRITERION(new LAScriterionDropGpsTimeBetween(v[0].f64, v[1].f64)),
     nullptr, nullptr},
    // colour
    {"-keep_RGB_red", "dd", "min max", CRITERION(new LAScriterionKeepRGB(0, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-keep_RGB_green", "dd", "min max", CRITERION(new LAScriterionKeepRGB(1, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-keep_RGB_blue", "dd", "min max", CRITERION(new LAScriterionKeepRGB(2, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-keep_RGB_nir", "dd", "min max", CRITERION(new LAScriterionKeepRGB(3, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_RGB_red", "dd", "min max", CRITERION(new LAScriterionDropRGB(0, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_RGB_green", "dd", "min max", CRITERION(new LAScriterionDropRGB(1, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_RGB_blue", "dd", "min max", CRITERION(new LAScriterionDropRGB(2, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-drop_RGB_nir", "dd", "min max", CRITERION(new LAScriterionDropRGB(3, v[0].i32, v[1].i32)), nullptr, nullptr},
    {"-keep_RGB_greenness", "dd", "min max", CRITERION(new LAScriterionKeepRGBgreenness(v[0].i32, v[1].i32)), nullptr,
     nullptr},
    {"-keep_NDVI", "ff", "min max", CRITERION(new LAScriterionKeepNDVI(v[0].f32, v[1].f32, 3)), nullptr, nullptr},
    {"-keep_NDVI_green_is_NIR", "ff", "min max", CRITERION(new LAScriterionKeepNDVI(v[0].f32, v[1].f32, 1)), nullptr,
     nullptr},
    {"-keep_NDVI_blue_is_NIR", "ff", "min max", CRITERION(new LAScriterionKeepNDVI(v[0].f32, v[1].f32, 2)), nullptr,
     nullptr},
    {"-keep_NDVI_from_CIR", "ff", "min max", CRITERION(new LAScriterionKeepNDVIfromCIR(v[0].f32, v[1].f32)), nullptr,
     nullptr},
    {"-keep_NDVI_intensity_is_NIR", "ff", "min max",
     CRITERION(new LAScriterionKeepNDVIintensityIsNIR(v[0].f32, v[1].f32)), nullptr, nullptr},
    // wave packets and attributes
    {"-keep_wavepacket", "a", "index", CRITERION(new LAScriterionKeepWavepacket(v[0].u32)), nullptr, nullptr},
    {"-drop_wavepacket", "a", "index", CRITERION(new LAScriterionDropWavepacket(v[0].u32)), nullptr, nullptr},
    {"-keep_attribute_above", "dl", "index value", CRITERION(new LAScriterionKeepAttributeAbove(v[0].i32, v[1].f64)),
     check_attribute_index2, nullptr},
    {"-keep_attribute_below", "dl", "index value", CRITERION(new LAScriterionKeepAttributeBelow(v[0].i32, v[1].f64)),
     check_attribute_index2, nullptr},
    {"-keep_attribute_between", "dll", "index min max",
     CRITERION(new LAScriterionKeepAttributeBetween(v[0].i32, v[1].f64, v[2].f64)), check_attribute_index3, nullptr},
    {"-drop_attribute_above", "ul", "index value",
     CRITERION(new LAScriterionDropAttributeAbove(static_cast<int32_t>(v[0].u32), v[1].f64)), nullptr,
     bad_drop_attribute_value},
    {"-drop_attribute_below", "ul", "index value",
     CRITERION(new LAScriterionDropAttributeBelow(static_cast<int32_t>(v[0].u32), v[1].f64)), nullptr,
     bad_drop_attribute_value},
    {"-drop_attribute_between", "ull", "index below above",
     CRITERION(new LAScriterionDropAttributeBetween(static_cast<int32_t>(v[0].u32), v[1].f64, v[2].f64)), nullptr,
     nullptr},
    // thinning
    {"-keep_every_nth", "u", "nth", CRITERION(new LAScriterionKeepEveryNth(v[0].u32)), check_nth, nullptr},
    {"-drop_every_nth", "u", "nth", CRITERION(new LAScriterionDropEveryNth(v[0].u32)), check_nth, bad_drop_nth},
    {"-thin_with_grid", "f", "grid spacing", CRITERION(new LAScriterionThinWithGrid(v[0].f32)), check_grid_spacing,
     nullptr},
    {"-thin_pulses_with_time", "l", "time spacing", CRITERION(new LAScriterionThinPulsesWithTime(v[0].f64)),
     check_time_spacing, nullptr},
    {"-thin_points_with_time", "l", "time spacing", CRITERION(new LAScriterionThinPointsWithTime(v[0].f64)),
     check_time_spacing, nullptr},
};

#undef CRITERION

// Other spellings of table options. Messages name the spelling given.
struct FixedAlias {
  // The spelling accepted on the command line.
  const char* alias;
  // The name of the table row it selects.
  const char* option;
};

// Each alias maps to exactly one row. Aliases are not chained: an alias must name a canonical row
// directly.
const FixedAlias fixed_aliases[] = {
    {"-first_only", "-keep_first"},
    {"-last_only", "-keep_last"},
    {"-keep_scan_angle_between", "-keep_scan_angle"},
    {"-keep_gpstime", "-keep_gps_time"},
    {"-keep_gps_time_between", "-keep_gps_time"},
    {"-keep_gpstime_between", "-keep_gps_time"},
    {"-keep_gpstime_above", "-keep_gps_time_above"},
    {"-keep_gpstime_below", "-keep_gps_time_below"},
    {"-drop_gpstime_above", "-drop_gps_time_above"},
    {"-drop_gpstime_below", "-drop_gps_time_below"},
    {"-drop_gpstime_between", "-drop_gps_time_between"},
    {"-thin_with_time", "-thin_pulses_with_time"},
};

// The alias is resolved first, so the returned row always carries the canonical name. Messages
// still name the spelling given, because callers print argv[i], not the row name. Callers must
// compare fixed->option against canonical names only.
const FixedOption* find_fixed_option(const char* option) {
  for (const FixedAlias& a : fixed_aliases) {
    if (strcmp(a.alias, option) == 0) {
      option = a.option;
      break;
    }
  }
  for (const FixedOption& fixed : fixed_options) {
    if (strcmp(fixed.option, option) == 0) return &fixed;
  }
  return nullptr;
}

// Help text: headings and their example lines (printed indented).
const char* const help_coordinates[] = {
    "-keep_tile 631000 4834000 1000 (ll_x ll_y size)",
    "-keep_circle 630250.00 4834750.00 100 (x y radius)",
    "-keep_xy 630000 4834000 631000 4836000 (min_x min_y max_x max_y)",
    "-drop_xy 630000 4834000 631000 4836000 (min_x min_y max_x max_y)",
    "-keep_x 631500.50 631501.00 (min_x max_x)",
    "-drop_x 631500.50 631501.00 (min_x max_x)",
    "-drop_x_below 630000.50 (min_x)",
    "-drop_x_above 630500.50 (max_x)",
    "-keep_y 4834500.25 4834550.25 (min_y max_y)",
    "-drop_y 4834500.25 4834550.25 (min_y max_y)",
    "-drop_y_below 4834500.25 (min_y)",
    "-drop_y_above 4836000.75 (max_y)",
    "-keep_z 11.125 130.725 (min_z max_z)",
    "-drop_z 11.125 130.725 (min_z max_z)",
    "-drop_z_below 11.125 (min_z)",
    "-drop_z_above 130.725 (max_z)",
    "-keep_xyz 620000 4830000 100 621000 4831000 200 (min_x min_y min_z max_x max_y max_z)",
    "-drop_xyz 620000 4830000 100 621000 4831000 200 (min_x min_y min_z max_x max_y max_z)",
    nullptr};
const char* const help_returns[] = {"-keep_first -first_only -drop_first",
                                    "-keep_last -last_only -drop_last",
                                    "-keep_second_last -drop_second_last",
                                    "-keep_first_of_many -keep_last_of_many",
                                    "-drop_first_of_many -drop_last_of_many",
                                    "-keep_middle -drop_middle",
                                    "-keep_return 1 2 3",
                                    "-drop_return 3 4",
                                    "-keep_single -drop_single",
                                    "-keep_double -drop_double",
                                    "-keep_triple -drop_triple",
                                    "-keep_quadruple -drop_quadruple",
                                    "-keep_number_of_returns 5",
                                    "-drop_number_of_returns 0",
                                    nullptr};
const char* const help_scanline[] = {"-drop_scan_direction 0", "-keep_scan_direction_change",
                                     "-keep_edge_of_flight_line", nullptr};
const char* const help_intensity[] = {"-keep_intensity 20 380", "-drop_intensity_below 20",
                                      "-drop_intensity_above 380", "-drop_intensity_between 4000 5000", nullptr};
const char* const help_classification[] = {"-keep_class 1 3 7",
                                           "-drop_class 4 2",
                                           "-keep_extended_class 43",
                                           "-drop_extended_class 129 135",
                                           "-drop_synthetic -keep_synthetic",
                                           "-drop_keypoint -keep_keypoint",
                                           "-drop_withheld -keep_withheld",
                                           "-drop_overlap -keep_overlap",
                                           nullptr};
const char* const help_user_data[] = {"-keep_user_data 1",
                                      "-drop_user_data 255",
                                      "-keep_user_data_below 50",
                                      "-keep_user_data_above 150",
                                      "-keep_user_data_between 10 20",
                                      "-drop_user_data_below 1",
                                      "-drop_user_data_above 100",
                                      "-drop_user_data_between 10 40",
                                      nullptr};
const char* const help_point_source[] = {"-keep_point_source 3",         "-keep_point_source_between 2 6",
                                         "-drop_point_source 27",        "-drop_point_source_below 6",
                                         "-drop_point_source_above 15",  "-drop_point_source_between 17 21",
                                         nullptr};
const char* const help_scan_angle[] = {"-keep_scan_angle -15 15",       "-drop_abs_scan_angle_above 15",
                                       "-drop_abs_scan_angle_below 1",  "-drop_scan_angle_below -15",
                                       "-drop_scan_angle_above 15",     "-drop_scan_angle_between -25 -23",
                                       nullptr};
const char* const help_gps_time[] = {"-keep_gps_time 11.125 130.725", "-drop_gps_time_below 11.125",
                                     "-drop_gps_time_above 130.725", "-drop_gps_time_between 22.0 48.0", nullptr};
const char* const help_color[] = {"-keep_RGB_red 1 1",
                                  "-drop_RGB_red 5000 20000",
                                  "-keep_RGB_green 30 100",
                                  "-drop_RGB_green 2000 10000",
                                  "-keep_RGB_blue 0 0",
                                  "-keep_RGB_nir 64 127",
                                  "-keep_RGB_greenness 200 65535",
                                  "-keep_NDVI 0.2 0.7 -keep_NDVI_from_CIR -0.1 0.5",
                                  "-keep_NDVI_intensity_is_NIR 0.4 0.8 -keep_NDVI_green_is_NIR -0.2 0.2",
                                  nullptr};
const char* const help_wavepacket[] = {"-keep_wavepacket 0", "-drop_wavepacket 3", nullptr};
const char* const help_attributes[] = {"-keep_attribute_above 0 5.0", "-drop_attribute_below 1 1.5", nullptr};
const char* const help_thinning[] = {"-keep_every_nth 2 -drop_every_nth 3",
                                     "-keep_random_fraction 0.1",
                                     "-keep_random_fraction 0.1 4711",
                                     "-thin_with_grid 1.0",
                                     "-thin_pulses_with_time 0.0001",
                                     "-thin_points_with_time 0.000001",
                                     nullptr};
const char* const help_boolean[] = {"-filter_and", nullptr};

// Pairs a heading with a null-terminated list of example lines. usage() prints the groups in this
// order.
const HelpGroup help_groups[] = {
    {"Filter points based on their coordinates.", help_coordinates},
    {"Filter points based on their return numbering.", help_returns},
    {"Filter points based on the scanline flags.", help_scanline},
    {"Filter points based on their intensity.", help_intensity},
    {"Filter points based on classifications or flags.", help_classification},
    {"Filter points based on their user data.", help_user_data},
    {"Filter points based on their point source ID.", help_point_source},
    {"Filter points based on their scan angle.", help_scan_angle},
    {"Filter points based on their gps time.", help_gps_time},
    {"Filter points based on their RGB/CIR/NIR channels.", help_color},
    {"Filter points based on their wavepacket.", help_wavepacket},
    {"Filter points based on extra attributes.", help_attributes},
    {"Filter points with simple thinning.", help_thinning},
    {"Boolean combination of filters.", help_boolean},
};

}  // namespace

// One run of LASfilter::parse over an argument vector, with the state that
// lives only during that run: the extended-class sets and whether a
// keep-class option was seen.
class LASfilterParser {
 public:
  // Borrows the filter and argv for the parser's lifetime. argv is written to, because consumed
  // words are blanked.
  LASfilterParser(LASfilter& filter, int argc, char* argv[]) : filter(filter), argc(argc), argv(argv) {}

  // Starts at 1 to skip the program name. Empty words are skipped: these include words consumed by
  // this run or earlier. -h or -help prints the usage and returns true without parsing the
  // remaining words or resolving extended classes. Otherwise the extended-class criterion is
  // appended only after every other option, so it comes after all other criteria.
  bool run() {
    for (i = 1; i < argc; i++) {
      const char* arg = argv[i];
      if (arg[0] == '\0') continue;
      if (strcmp(arg, "-h") == 0 || strcmp(arg, "-help") == 0) {
        LASfilter::usage();
        return true;
      }
      if (!parse_option()) return false;
    }
    return resolve_extended_classes();
  }

 private:
  // Parses the option at argv[i] if it is one of ours and leaves i at its
  // last argument. False after printing an error.
  bool parse_option() {
    // Points into argv[i], which consuming the option blanks.
    const char* option = argv[i];
    // Only words that start with "-clip_" are refused. A bare "-clip" fails every prefix test
    // below and is left in argv.
    if (strncmp(option, "-clip_", 6) == 0) {
      print_clip_renames(option);
      return false;
    }
    // A word without one of the filter prefixes belongs to another parser. It is left untouched
    // and parsing goes on.
    if (strncmp(option, "-keep_", 6) != 0 && strncmp(option, "-drop_", 6) != 0 && strncmp(option, "-thin_", 6) != 0 &&
        strncmp(option, "-filter_", 8) != 0 && strcmp(option, "-first_only") != 0 &&
        strcmp(option, "-last_only") != 0) {
      return true;
    }
    // The table is searched before the hand-written forms. Only the canonical name
    // -keep_classification_mask sets keep_class_seen. That flag is later used to decide whether
    // the extended-class criterion is added.
    if (const FixedOption* fixed = find_fixed_option(option)) {
      if (!parse_fixed(*fixed)) return false;
      if (strcmp(fixed->option, "-keep_classification_mask") == 0) keep_class_seen = true;
      return true;
    }
    if (strcmp(option, "-keep_class") == 0 || strcmp(option, "-keep_classification") == 0) {
      // Both spellings reach the same list parser. In the drop form, messages always use the long
      // spelling.
      return parse_class_list(Verb::keep);
    }
    if (strcmp(option, "-drop_class") == 0 || strcmp(option, "-drop_classification") == 0) {
      return parse_class_list(Verb::drop);
    }
    // Return lists build a 16-bit mask and may join a directly preceding return criterion of the
    // same kind.
    if (strcmp(option, "-keep_return") == 0) return parse_return_list(Verb::keep);
    if (strcmp(option, "-drop_return") == 0) return parse_return_list(Verb::drop);
    if (strcmp(option, "-keep_extended_class") == 0 || strcmp(option, "-keep_extended_classification") == 0) {
      return parse_extended_class_list(Verb::keep);
    }
    if (strcmp(option, "-drop_extended_class") == 0 || strcmp(option, "-drop_extended_classification") == 0) {
      return parse_extended_class_list(Verb::drop);
    }
    // This form replaces the whole drop set. It does not add to the set.
    if (strcmp(option, "-drop_extended_classification_mask") == 0) return parse_drop_extended_mask();
    if (strcmp(option, "-drop_user_data") == 0) return parse_drop_user_data();
    if (strcmp(option, "-keep_point_source") == 0) return parse_keep_point_source();
    if (strcmp(option, "-drop_point_source") == 0) return parse_drop_point_source();
    // The seed is optional. parse_random_fraction() decides from the first character of the next
    // word whether it is a seed.
    if (strcmp(option, "-keep_random_fraction") == 0) return parse_random_fraction();
    // Combines the two most recent criteria. The option name picks Or; otherwise And is used.
    if (strcmp(option, "-filter_and") == 0 || strcmp(option, "-filter_or") == 0) return parse_combination();
    // Unknown colour and vegetation-index suffixes still read their two
    // arguments, then stay for others to reject.
    if (strncmp(option, "-keep_RGB_", 10) == 0 || strncmp(option, "-drop_RGB_", 10) == 0) {
      // The argument values are null, so nothing is stored, and nothing is consumed either. The
      // option and its two arguments stay in argv.
      FixedOption unknown = {option, "dd", "min max", nullptr, nullptr, nullptr};
      return read_fixed(unknown, nullptr);
    }
    if (strncmp(option, "-keep_NDVI", 10) == 0) {
      FixedOption unknown = {option, "ff", "min max", nullptr, nullptr, nullptr};
      return read_fixed(unknown, nullptr);
    }
    // A word with a filter prefix that matches nothing above is left in argv and parsing goes on.
    return true;
  }

  // Reads the arguments of a fixed option into `values` (may be null for an
  // option that is only checked). False after printing an error.
  bool read_fixed(const FixedOption& fixed, Value* values) {
    // The arguments must occupy argv[i + 1] to argv[i + count]. Example: i 5, count 2, argc 7. 5 +
    // 2 >= 7, so the option is reported as missing arguments, because only argv[6] exists.
    const int count = static_cast<int>(strlen(fixed.scans));
    if (i + count >= argc) {
      print_missing(argv[i], count, fixed.names);
      return false;
    }
    for (int k = 0; k < count; k++) {
      const char* argument = argv[i + 1 + k];
      Value value;
      bool ok = true;
      // The scans refuse 32-bit overflow, and the unsigned scans refuse negative text. The 'a'
      // letter falls to the default case, which wraps the number into 32 bits and never fails.
      switch (fixed.scans[k]) {
        case 'l': ok = scan_prefix_double(argument, &value.f64); break;
        case 'f': ok = scan_prefix_float(argument, &value.f32); break;
        case 'd': ok = scan_prefix_int32(argument, &value.i32); break;
        case 'u': ok = scan_prefix_uint32(argument, &value.u32); break;
        default: value.u32 = static_cast<uint32_t>(prefix_int32_wrapped(argument)); break;
      }
      if (!ok) {
        // bad_last replaces the message only for the last argument. An earlier unreadable argument
        // of the same option gets the general message naming that argument.
        if (k == count - 1 && fixed.bad_last) {
          fixed.bad_last(argv[i], argument);
        } else {
          print_unreadable(argv[i], count, fixed.names, k, argument);
        }
        return false;
      }
      // Every argument is scanned even when values is null, so the check-only forms still report
      // unreadable text.
      if (values) values[k] = value;
    }
    return true;
  }

  bool parse_fixed(const FixedOption& fixed) {
    // Eight slots are enough for the longest scans string in the table, which has six letters.
    Value values[8];
    if (!read_fixed(fixed, values)) return false;
    const int count = static_cast<int>(strlen(fixed.scans));
    // The check runs only after all arguments have been scanned. It receives the raw argument
    // words for its messages. The criterion is built only after the check passes, and consumed
    // only after being added.
    if (fixed.check && !fixed.check(argv[i], values, argv + i + 1)) return false;
    filter.add_criterion(fixed.make(values));
    consume(count);
    return true;
  }

  // Blanks the option at argv[i] and its `count` arguments and moves i to
  // the last of them.
  void consume(int count) {
    // k starts at 0, so the option word itself is blanked too. Only the first character of each
    // word is overwritten, which is enough to make later passes treat the word as empty. After i
    // += count, the loop in run() moves past the last argument.
    for (int k = 0; k <= count; k++) argv[i + k][0] = '\0';
    i += count;
  }

  // The index of the last value of a list starting at argv[i + 1]: further
  // values follow while the next argument begins with a digit.
  int list_end() const {
    // The first word after the option is always taken as a value, even if it is not a number, so
    // read_list() reports it as unreadable. Example: "-keep_class 2 6 -keep_last" ends at the word
    // "6", at i + 2.
    int last = i + 1;
    while (last + 1 < argc && starts_with_digit(argv[last + 1])) last++;
    return last;
  }

  // The most recent criterion when it has the given name, else null.
  const LAScriterion* last_named(const char* name) const {
    // Looks only at the very last criterion. An option placed between two lists of the same kind
    // therefore keeps them apart.
    const uint32_t count = filter.get_number_of_criteria();
    if (count == 0) return nullptr;
    const LAScriterion* last = filter.get_criterion(count - 1);
    return strcmp(last->name(), name) == 0 ? last : nullptr;
  }

  // Reads the values of a list option, argv[i + 1] to list_end(), each an
  // unsigned number handed to take, and consumes the option with them. take
  // prints its own message for a value out of range and answers false.
  // `named` is the option that the message for an unreadable value names,
  // `what` a value's name. False after printing.
  template <typename Take>
  bool read_list(const char* named, const char* what, Take take) {
    // The values are handled in order. take decides the range and may add criteria itself. The
    // whole list is consumed only when every value passes.
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs at least 1 argument: %s\n", argv[i], what);
      return false;
    }
    const int last = list_end();
    for (int k = i + 1; k <= last; k++) {
      uint32_t value;
      if (!scan_prefix_uint32(argv[k], &value)) {
        fprintf(stderr, "ERROR: '%s' needs at least 1 argument: %s but '%s' is no valid %s\n", named, what, argv[k],
                what);
        return false;
      }
      if (!take(value)) return false;
    }
    consume(last - i);
    return true;
  }

  // Adds the criterion of a mask list. A list right after one of the same
  // kind joins its mask, so that "-keep_return 1 -keep_return 2" filters as
  // "-keep_return 1 2".
  template <class Criterion, typename Mask>
  void add_joined_mask(const char* name, Mask mask, Mask (Criterion::*get_mask)() const) {
    // Example: "-keep_class 2" gives mask 0x4. A directly following "-keep_class 6" first has mask
    // 0x40, joins 0x4 to get 0x44, deletes the old criterion and adds one with 0x44. The criterion
    // count stays the same.
    if (const LAScriterion* previous = last_named(name)) {
      mask |= (static_cast<const Criterion*>(previous)->*get_mask)();
      delete filter.take_last();
    }
    filter.add_criterion(new Criterion(mask));
  }

  bool parse_class_list(Verb verb) {
    const bool keep = verb == Verb::keep;
    uint32_t mask = 0;
    // The drop form names its long spelling whichever was given.
    const bool ok = read_list(keep ? argv[i] : "-drop_classification", "classification", [&](uint32_t c) {
      if (c > 31) {
        if (keep) {
          fprintf(stderr, "ERROR: '%s' needs arguments between 0 and 31 but '%u' is out of range\n", argv[i], c);
        } else {
          fprintf(stderr, "ERROR: cannot drop classification %u because it is larger than 31\n", c);
        }
        return false;
      }
      // Example: class 7 sets bit 0x80. A value repeated in the list leaves the mask unchanged.
      mask |= 1u << c;
      return true;
    });
    if (!ok) return false;
    if (keep) {
      add_joined_mask("keep_classification_mask", mask, &LAScriterionKeepClassifications::get_keep_mask);
      // Noted so that resolve_extended_classes() can report a mix of class and extended-class
      // filters.
      keep_class_seen = true;
    } else {
      add_joined_mask("drop_classification_mask", mask, &LAScriterionDropClassifications::get_drop_mask);
    }
    return true;
  }

  bool parse_return_list(Verb verb) {
    uint16_t mask = 0;
    // Example: "-keep_return 1 2 3" gives mask 0xE. Return number 0 sets bit 0x1.
    const bool ok = read_list(argv[i], "return_number", [&](uint32_t r) {
      if (r > 15) {
        fprintf(stderr, "ERROR: cannot %s return_number %u because it is larger than 15\n", word(verb), r);
        return false;
      }
      mask = static_cast<uint16_t>(mask | 1u << r);
      return true;
    });
    if (!ok) return false;
    if (verb == Verb::keep) {
      add_joined_mask("keep_return_mask", mask, &LAScriterionKeepReturns::get_keep_mask);
    } else {
      add_joined_mask("drop_return_mask", mask, &LAScriterionDropReturns::get_drop_mask);
    }
    return true;
  }

  bool parse_extended_class_list(Verb verb) {
    // The keep form's message has always read "a argument".
    if (verb == Verb::keep && i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs at least a argument: classification\n", argv[i]);
      return false;
    }
    // The sets collect values over every extended-class option of the run. They become a criterion
    // only in resolve_extended_classes().
    uint32_t* words = verb == Verb::keep ? keep_extended : drop_extended;
    // Both forms name their long spelling whichever was given.
    const char* named = verb == Verb::keep ? "-keep_extended_classification" : "-drop_extended_classification";
    return read_list(named, "classification", [&](uint32_t e) {
      if (e > 255) {
        fprintf(stderr, "ERROR: cannot %s extended classification %u because it is larger than 255\n", word(verb), e);
        return false;
      }
      // e >> 5 chooses one of the eight 32-bit words, and e & 31 chooses the bit in it. Example:
      // 43 sets bit 11 of word 1.
      words[e >> 5] |= 1u << (e & 31);
      return true;
    });
  }

  bool parse_drop_extended_mask() {
    // The eight masks must all be present after the option. Otherwise nothing is read.
    if (i + 8 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs 8 arguments: mask7 mask6 mask5 mask4 mask3 mask2 mask1 mask0\n", argv[i]);
      return false;
    }
    uint32_t words[8];
    for (int k = 0; k < 8; k++) {
      // The first argument is mask7 and goes to words[7], so that words[k] covers classes 32k to
      // 32k + 31, as in the list form.
      if (!scan_prefix_uint32(argv[i + 1 + k], &words[7 - k])) {
        fprintf(stderr, "ERROR: '%s' needs 8 arguments: mask7 mask6 mask5 mask4 mask3 mask2 mask1 mask0\n", argv[i]);
        fprintf(stderr, "       but '%s' is a bad argument for mask%d\n", argv[i + 1 + k], 7 - k);
        return false;
      }
    }
    // Overwrites any drop set collected from earlier -drop_extended_class lists. A later list adds
    // to the copied words.
    memcpy(drop_extended, words, sizeof(drop_extended));
    consume(8);
    return true;
  }

  bool parse_drop_user_data() {
    // Adds one criterion for each value. The criteria are not joined, so each one drops its own
    // user-data value.
    return read_list(argv[i], "value", [&](uint32_t value) {
      if (value > 255) {
        fprintf(stderr, "ERROR: cannot drop user data %u because it is larger than 255\n", value);
        return false;
      }
      filter.add_criterion(new LAScriterionDropUserData(static_cast<uint8_t>(value)));
      return true;
    });
  }

  // Each further ID adds a keep criterion joined to the previous ones by
  // And, so that a point with any of the IDs is kept.
  bool parse_keep_point_source() {
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs at least 1 argument: ID\n", argv[i]);
      return false;
    }
    const int last = list_end();
    for (int k = i + 1; k <= last; k++) {
      uint32_t id;
      // The first ID is scanned as unsigned, so negative text fails the scan. Later IDs are
      // scanned as signed. A negative one such as -1 then becomes 4294967295 and is refused by the
      // range test below.
      if (k == i + 1) {
        if (!scan_prefix_uint32(argv[k], &id)) {
          fprintf(stderr, "ERROR: '%s' needs at least 1 argument: ID but '%s' is no valid ID\n", argv[i], argv[k]);
          return false;
        }
      } else {
        int32_t signed_id;
        if (!scan_prefix_int32(argv[k], &signed_id)) {
          fprintf(stderr, "ERROR: '-keep_point_source' takes one or more IDs but '%s' is no valid ID\n", argv[k]);
          return false;
        }
        id = static_cast<uint32_t>(signed_id);
      }
      if (id > 65535) {
        fprintf(stderr, "ERROR: cannot keep_point_source ID %u because it is larger than %u\n", id, 65535u);
        return false;
      }
      filter.add_criterion(new LAScriterionKeepPointSource(static_cast<uint16_t>(id)));
      // From the second ID on, the previous entry and the new one are combined right away. So "3 5
      // 7" becomes And(And(3, 5), 7).
      if (k > i + 1) combine_last_two(false);
    }
    consume(last - i);
    return true;
  }

  bool parse_drop_point_source() {
    return read_list(argv[i], "ID", [&](uint32_t id) {
      if (id > 65535) {
        fprintf(stderr, "ERROR: cannot drop_point_source ID %u because it is larger than %u\n", id, 65535u);
        return false;
      }
      filter.add_criterion(new LAScriterionDropPointSource(static_cast<uint16_t>(id)));
      return true;
    });
  }

  // The seed is the second argument only when it begins with a digit.
  bool parse_random_fraction() {
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs at least 1 argument: fraction [seed]\n", argv[i]);
      return false;
    }
    // The fraction is not range-checked here.
    float fraction;
    if (!scan_prefix_float(argv[i + 1], &fraction)) {
      fprintf(stderr, "ERROR: '%s' needs at least 1 argument: fraction [seed] but '%s' is no valid fraction\n",
              argv[i], argv[i + 1]);
      return false;
    }
    uint32_t seed = 0;
    int count = 1;
    // The seed is taken only when the next word begins with a digit, so a following option is not
    // mistaken for it. count is 1 or 2, and only those words are consumed. Without a seed, 0 is
    // passed.
    if (i + 2 < argc && starts_with_digit(argv[i + 2])) {
      if (!scan_prefix_uint32(argv[i + 2], &seed)) {
        fprintf(stderr, "ERROR: '%s' takes seed as second argument but '%s' is no valid seed\n", argv[i],
                argv[i + 2]);
        return false;
      }
      count = 2;
    }
    filter.add_criterion(new LAScriterionKeepRandomFraction(fraction, seed));
    consume(count);
    return true;
  }

  bool parse_combination() {
    // Two criteria must already exist. The combination applies to the two most recent ones, which
    // may themselves be combinations, so chained options nest from the left.
    if (filter.get_number_of_criteria() < 2) {
      fprintf(stderr, "ERROR: '%s' needs to be preceeded by at least two filters\n", argv[i]);
      return false;
    }
    combine_last_two(strcmp(argv[i], "-filter_or") == 0);
    // Only the option word is blanked, since the option has no arguments.
    consume(0);
    return true;
  }

  // Replaces the two most recent criteria (the older one first) by their
  // And or Or.
  void combine_last_two(bool use_or) {
    // The newest criterion is taken first. first is therefore the older one, so the operands keep
    // their command-line order. Their counters are dropped, and the combined criterion gets a
    // fresh counter.
    LAScriterion* second = filter.take_last();
    LAScriterion* first = filter.take_last();
    if (use_or) {
      filter.add_criterion(new LAScriterionOr(first, second));
    } else {
      filter.add_criterion(new LAScriterionAnd(first, second));
    }
  }

  static void print_clip_renames(const char* option) {
    fprintf(stderr, "ERROR: '%s' is no longer recognized. check documentation with '-h'.\n", option);
    fprintf(stderr, "  rename '-clip' to '-keep_xy'.\n");
    fprintf(stderr, "  rename '-clip_box' to '-keep_xyz'.\n");
    fprintf(stderr, "  rename '-clip_tile' to '-keep_tile'.\n");
    fprintf(stderr, "  rename '-clip_z_below' to '-drop_z_below'.\n");
    fprintf(stderr, "  rename '-clip_z_above' to '-drop_z_above'.\n");
    fprintf(stderr, "  rename '-clip_z_between' to '-drop_z'.\n");
    fprintf(stderr, "  etc ...\n");
  }

  // A keep set becomes the complement drop set; a drop set becomes the one
  // extended-class criterion, always the last in the list.
  bool resolve_extended_classes() {
    // A keep set becomes a drop set by complement. Example: keeping only 43 clears bit 11 of word
    // 1 and sets all other bits, so every other class is dropped. A keep set together with a drop
    // set is an error. If a class keep was seen, only a warning is printed, no criterion is added,
    // and true is still returned.
    if (!is_empty(keep_extended)) {
      if (!is_empty(drop_extended)) {
        fprintf(stderr, "ERROR: cannot use '-drop_extended_class' and '-keep_extended_class' simultaneously\n");
        return false;
      }
      for (int w = 0; w < 8; w++) drop_extended[w] = ~keep_extended[w];
    }
    if (!is_empty(drop_extended)) {
      if (keep_class_seen) {
        fprintf(stderr, "WARNING: cannot combine '-keep_class' together with '-keep_extended_class'. use\n");
        fprintf(stderr, "         exclusively 'extended' filters for filtering points with classes above 31\n");
      } else {
        filter.add_criterion(new LAScriterionDropExtendedClassifications(drop_extended));
      }
    }
    return true;
  }

  static bool is_empty(const uint32_t words[8]) {
    for (int w = 0; w < 8; w++) {
      if (words[w]) return false;
    }
    return true;
  }

  // The filter receives the criteria. The parser owns none of them.
  LASfilter& filter;
  int argc;
  // Not const, because consume() writes into the argument words.
  char** argv;
  // The cursor shared by all parse methods. It always points at the option being parsed, or at its
  // last consumed argument.
  int i = 1;
  // Eight 32-bit words, one bit for each extended class 0 to 255.
  uint32_t keep_extended[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t drop_extended[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Set by -keep_class lists and by -keep_classification_mask.
  bool keep_class_seen = false;
};

// The filter owns its criteria, so destroying it deletes them.
LASfilter::~LASfilter() { clean(); }

void LASfilter::usage() { print_help_groups(help_groups); }

bool LASfilter::parse(int argc, char* argv[]) {
  // A new parser for each call, so the extended-class sets and keep_class_seen never carry over
  // between calls. The criteria, however, are added to what the filter already holds.
  LASfilterParser parser(*this, argc, argv);
  return parser.run();
}

bool LASfilter::parse(char* string) {
  char program[1] = {'\0'};
  // The empty first element takes the place of a program name, which run() skips by starting at
  // index 1.
  std::vector<char*> argv = split_at_blanks(string, program);
  return parse(static_cast<int>(argv.size()), argv.data());
}

bool LASfilter::parse(const std::string& text) {
  // A copy is made because parsing writes into the words it consumes.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return parse(copy.data());
}

int LASfilter::format_commands(char* buffer, size_t size) const {
  LAScommand command(buffer, size);
  // Each criterion goes through add_criterion(), so previous() is correct for the next one. This
  // lets class and return masks print a form that does not merge.
  for (const LAScriterion* criterion : criteria) command.add_criterion(criterion);
  return command.length();
}

std::string LASfilter::format_commands() const {
  // Two passes: first the length is measured with no buffer, then the text is written into a
  // string with room for the terminator. The terminator is cut off afterwards.
  const int length = format_commands(nullptr, 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  format_commands(&text[0], text.size());
  text.resize(static_cast<size_t>(length));
  return text;
}

void LASfilter::add_criterion(LAScriterion* criterion) {
  // counters grows in step with criteria, so counter k belongs to criterion k. The cached first
  // test is refreshed, because adding to an empty list sets a new first criterion.
  criteria.push_back(criterion);
  counters.push_back(0);
  update_first_class_test();
}

LAScriterion* LASfilter::take_last() {
  // The list must not be empty. parse_combination() checks the count before combining. Ownership
  // of the returned criterion passes to the caller, which must delete it or add it again.
  LAScriterion* last = criteria.back();
  criteria.pop_back();
  counters.pop_back();
  update_first_class_test();
  return last;
}

void LASfilter::clean() {
  // Deletes every criterion. shrink_to_fit then releases the storage of both vectors, and the
  // cached first test goes back to none.
  for (LAScriterion* criterion : criteria) delete criterion;
  criteria.clear();
  counters.clear();
  criteria.shrink_to_fit();
  counters.shrink_to_fit();
  update_first_class_test();
}

// Only the first criterion is looked at. Both kinds are stored as a drop mask: keeping mask 0x4
// (class 2) stores ~0x4, so every class except 2 has its bit set.
void LASfilter::update_first_class_test() {
  first_class_test = ClassTest::none;
  if (criteria.empty()) return;
  const LAScriterion* first = criteria[0];
  if (strcmp(first->name(), "keep_classification_mask") == 0) {
    first_class_test = ClassTest::keep;
    first_class_drop_mask = ~static_cast<const LAScriterionKeepClassifications*>(first)->get_keep_mask();
  } else if (strcmp(first->name(), "drop_classification_mask") == 0) {
    first_class_test = ClassTest::drop;
    first_class_drop_mask = static_cast<const LAScriterionDropClassifications*>(first)->get_drop_mask();
  }
}

// The union of the fields read by every criterion. With no criteria the result is 0.
uint32_t LASfilter::needed_fields() const {
  uint32_t fields = 0;
  for (const LAScriterion* criterion : criteria) fields |= criterion->needed_fields();
  return fields;
}

// Resets every criterion in list order. The counters are not changed here.
void LASfilter::reset() {
  for (LAScriterion* criterion : criteria) criterion->reset();
}
