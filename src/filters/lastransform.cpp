/*
 * Turns transform options in a command-line style argument vector into LASoperation objects and
 * appends them to an LAStransform, which owns them. It also holds the LAStransform methods that
 * format, reset, query and delete those operations. Most options are rows in a table: each row
 * gives the option name, one scan letter per argument, a builder, an optional range check and an
 * optional message printer. LAStransformParser::run walks argv. parse_option sends special forms
 * to their own parsers and all other options through find_row and parse_fixed, which scans,
 * checks, builds and then consume blanks the used entries so other parsers skip them. The first
 * bad option prints to stderr and stops the parse with false.
 */
#include "filters/lastransform.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filters/lasoperation_color.h"
#include "filters/lasoperation_coordinates.h"
#include "filters/lasoperation_registers.h"
#include "filters/lasoperation_values.h"
#include "filters/optiontext.h"
#include "las/numberscan.h"

namespace {

// ---------------------------------------------------------------------------
// Reading arguments. Transform options read numbers by the prefix rule
// (las/numberscan.h), as sscanf's "%lf", "%f", "%d" and "%u" do, but refuse
// integers out of their 32-bit range and negative numbers for unsigned
// arguments rather than wrapping them.

union Value {
  // One scanned argument. The row's scan letter decides which member read_values fills, and the
  // row's check and make read that same member for that argument: a 'u' argument is read as
  // v[k].u32 and an 'l' argument as v[k].f64.
  double f64;
  float f32;
  int32_t i32;
  uint32_t u32;
};

// ---------------------------------------------------------------------------
// Messages. "ERROR: '<option>' needs <n> argument(s): <names>" opens both
// the missing-argument and the unreadable-argument message.

void print_needs(const char* option, int count, const char* names) {
  // Prints no newline. Each caller finishes the line with its own " but ..." part or a bare "\n".
  // With count 2 and names "offset scale" the start reads "ERROR: '-clamp_z' needs 2 arguments:
  // offset scale".
  if (count == 1) {
    fprintf(stderr, "ERROR: '%s' needs 1 argument: %s", option, names);
  } else {
    fprintf(stderr, "ERROR: '%s' needs %d arguments: %s", option, count, names);
  }
}

// The k-th (0-based) blank-separated word of `names`.
void argument_name(const char* names, int k, char* name, size_t size) {
  // Steps past k blanks with strchr. For names "below above" and k 1 the copied word is "above". A
  // multi-word label such as "index of attribute" splits too, so k 0 gives "index".
  const char* start = names;
  for (int w = 0; w < k && start; w++) {
    start = strchr(start, ' ');
    if (start) start++;
  }
  // When `names` has fewer than k+1 words, strchr runs out and the name comes back empty rather
  // than reading past the string.
  if (!start) start = "";
  size_t length = strcspn(start, " ");
  // Cuts the word to fit the buffer and keep its terminator. `size` must be at least 1, because
  // size - 1 is the largest length allowed.
  if (length >= size) length = size - 1;
  memcpy(name, start, length);
  name[length] = '\0';
}

// Declared ahead because the Check and Bad signatures below take a Row before its full definition.
struct Row;
using Make = LASoperation* (*)(const Value* v, LASregisters registers, char* const* args);
// Prints its own message for a value out of range and answers false.
using Check = bool (*)(const Row& row, const char* option, const Value* v, char* const* args);
// Prints the message for the unreadable argument k.
using Bad = void (*)(const Row& row, const char* option, int k, const char* argument);

// One option with a fixed number of arguments. `scans` holds one letter per
// argument: 'l' double (%lf), 'f' float (%f), 'd' int (%d), 'u' unsigned
// (%u), 's' a file name (not scanned). `missing` replaces the usual
// message for too few arguments (a format with the option's %s).
struct Row {
  // The option spelling as the table knows it. Messages print the spelling that was typed, which
  // can be an alias.
  const char* option;
  // Its length is the argument count, so "" means an option with no arguments. parse_fixed keeps
  // room for at most 8 letters.
  const char* scans;
  // Argument labels, printed whole after "needs ... arguments:" and split at blanks by
  // argument_name to name one argument.
  const char* names;
  // Builds the operation after scanning and checking have passed. The new object goes to
  // LAStransform::add_operation, which keeps it.
  Make make;
  // May be null, in which case every scanned value is accepted as is.
  Check check;
  // May be null, in which case read_values falls back to bad_named.
  Bad bad;
  // A printf format with one %s for the option, used instead of print_needs when too few arguments
  // follow. Null keeps the usual message.
  const char* missing;
};

// For example "ulu" gives 3 and "" gives 0.
int count_of(const Row& row) { return static_cast<int>(strlen(row.scans)); }

// The default printer. "-translate_raw_x abc" prints "ERROR: '-translate_raw_x' needs 1 argument:
// raw_offset but 'abc' is no valid raw_offset".
void bad_named(const Row& row, const char* option, int k, const char* argument) {
  char name[64];
  argument_name(row.names, k, name, sizeof(name));
  print_needs(option, count_of(row), row.names);
  fprintf(stderr, " but '%s' is no valid %s\n", argument, name);
}

// The argument index is not used: every argument of the row is called a number.
void bad_number(const Row& row, const char* option, int, const char* argument) {
  print_needs(option, count_of(row), row.names);
  fprintf(stderr, " but '%s' is no valid number\n", argument);
}

// Used by the flag rows, whose values are later limited to 0 or 1 by check_flag.
void bad_flag(const Row& row, const char* option, int, const char* argument) {
  print_needs(option, count_of(row), row.names);
  fprintf(stderr, " but '%s' is no valid flag\n", argument);
}

// Used only by -set_NIR.
void bad_not_valid(const Row& row, const char* option, int, const char* argument) {
  print_needs(option, count_of(row), row.names);
  fprintf(stderr, " but '%s' is not valid\n", argument);
}

// "... but '%s' is no valid below value" (and above).
void bad_bound(const Row& row, const char* option, int k, const char* argument) {
  // "-clamp_z 1 x" picks word 1, "above", and ends with "but 'x' is no valid above value".
  char name[64];
  argument_name(row.names, k, name, sizeof(name));
  print_needs(option, count_of(row), row.names);
  fprintf(stderr, " but '%s' is no valid %s value\n", argument, name);
}

// The output register of the register arithmetic is "input3" here.
void bad_input(const Row& row, const char* option, int k, const char* argument) {
  // k is 0-based, so the third argument prints as input3.
  print_needs(option, count_of(row), row.names);
  fprintf(stderr, " but '%s' is no valid input%d\n", argument, k + 1);
}

// Prints a whole line of its own without print_needs. k tells which of the two indices could not
// be read.
void bad_attribute_then_register(const Row&, const char* option, int k, const char* argument) {
  if (k == 0) {
    fprintf(stderr, "ERROR: '%s' 1st of 2 arguments index of attribute '%s' is no valid index\n", option, argument);
  } else {
    fprintf(stderr, "ERROR: '%s' 2nd of 2 arguments index of register '%s' is no valid index\n", option, argument);
  }
}

void bad_register_then_attribute(const Row&, const char* option, int k, const char* argument) {
  if (k == 0) {
    fprintf(stderr, "ERROR: '%s' 1st of 2 arguments index of register '%s' is no valid index\n", option, argument);
  } else {
    fprintf(stderr, "ERROR: '%s' 2nd of 2 arguments index of attribute '%s' is no valid index\n", option, argument);
  }
}

// ---------------------------------------------------------------------------
// Range checks.

bool register_ok(const char* option, uint32_t index) {
  // Registers are numbered 0 to 15. Negative text never gets here, because the 'u' scan refuses
  // negative numbers.
  if (index > 15) {
    fprintf(stderr, "ERROR: '%s' index of register %u is out of valid [0,15] range\n", option, index);
    return false;
  }
  return true;
}

// The register index is argument K.
template <int K>
bool check_register(const Row&, const char* option, const Value* v, char* const*) {
  // K is the position of the register index in the row's arguments. Every table row uses 0.
  return register_ok(option, v[K].u32);
}

bool check_attribute_then_register(const Row&, const char* option, const Value* v, char* const*) {
  // Only the register, argument 1, is limited. The attribute index in argument 0 passes unchecked.
  if (v[1].u32 > 15) {
    fprintf(stderr, "ERROR: '%s' 2nd of 2 arguments index of register %u is out of valid [0,15] range\n", option,
            v[1].u32);
    return false;
  }
  return true;
}

bool check_register_then_attribute(const Row&, const char* option, const Value* v, char* const*) {
  // The mirror of check_attribute_then_register: the register comes first here.
  if (v[0].u32 > 15) {
    fprintf(stderr, "ERROR: '%s' 1st of 2 arguments index of register %u is out of valid [0,15] range\n", option,
            v[0].u32);
    return false;
  }
  return true;
}

bool check_registers3(const Row&, const char* option, const Value* v, char* const*) {
  // Labels for the message. The third label is "output" here, while bad_input calls the same
  // argument input3.
  static const char* const names[3] = {"input1", "input2", "output"};
  for (int k = 0; k < 3; k++) {
    // Stops at the first index above 15. For "-add_registers 0 16 20" only input2 is reported.
    if (v[k].u32 > 15) {
      fprintf(stderr, "ERROR: '%s' needs 3 arguments: input1 input2 output but %u is out-of-range for %s\n", option,
              v[k].u32, names[k]);
      return false;
    }
  }
  return true;
}

// Printed with "%d": attribute indices and bin sizes must stay below 2^31
// to read back.
bool check_int_index(const Row& row, const char* option, const Value* v, char* const* args) {
  // Values above 2147483647 would not read back as non-negative when printed with "%d". An
  // argument of 3000000000 is reported with bad_named as if it could not be read, for example "no
  // valid attribute_index".
  if (v[0].u32 > 2147483647u) {
    bad_named(row, option, 0, args[0]);
    return false;
  }
  return true;
}

bool check_angle(const Row& row, const char* option, const Value* v, char* const*) {
  // A zero angle is refused. The count 3 is fixed because all three rotate rows take three
  // arguments.
  if (v[0].f64 == 0.0) {
    print_needs(option, 3, row.names);
    fprintf(stderr, " but %g is no valid angle\n", v[0].f64);
    return false;
  }
  return true;
}

// "ERROR: cannot <what> because <name> of %u is larger than %u" for each
// argument above its limit.
bool over(const char* what, const char* name, uint32_t value, uint32_t limit) {
  // Answers true when the limit is exceeded, the reverse sense of a Check, so callers negate it.
  // The limit itself is allowed: 65535 passes and 65536 fails.
  if (value > limit) {
    fprintf(stderr, "ERROR: cannot %s because %s of %u is larger than %u\n", what, name, value, limit);
    return true;
  }
  return false;
}

bool check_clamp_intensity(const Row&, const char*, const Value* v, char* const*) {
  // The && stops at the first failing bound, so with both values too large only the below value is
  // reported.
  return !over("clamp intensity", "below value", v[0].u32, 65535) &&
         !over("clamp intensity", "above value", v[1].u32, 65535);
}
bool check_clamp_intensity_below(const Row&, const char*, const Value* v, char* const*) {
  return !over("clamp intensity", "below value", v[0].u32, 65535);
}
bool check_clamp_intensity_above(const Row&, const char*, const Value* v, char* const*) {
  return !over("clamp intensity", "above value", v[0].u32, 65535);
}
bool check_set_intensity(const Row&, const char*, const Value* v, char* const*) {
  return !over("set intensity", "value", v[0].u32, 65535);
}
bool check_set_classification(const Row&, const char*, const Value* v, char* const*) {
  // Classification codes are limited to one byte, 0 to 255.
  if (v[0].u32 > 255) {
    fprintf(stderr, "ERROR: cannot set classification because classification of %u is larger than 255\n", v[0].u32);
    return false;
  }
  return true;
}

// Flags: "ERROR: cannot set <flag> because value %u is larger than 1".
template <int FLAG>
bool check_flag(const Row&, const char*, const Value* v, char* const*) {
  // FLAG indexes this list, so check_flag<N> in the table must follow its order: 0 withheld, 1
  // synthetic, 2 keypoint, 3 overlap, 4 scan direction, 5 edge of flight line.
  static const char* const flags[] = {"withheld flag",       "synthetic flag",      "keypoint flag",
                                      "overlap flag",        "scan direction flag", "edge of flight line"};
  // A flag takes only 0 or 1. Any larger unsigned value fails.
  if (v[0].u32 > 1) {
    fprintf(stderr, "ERROR: cannot set %s because value %u is larger than 1\n", flags[FLAG], v[0].u32);
    return false;
  }
  return true;
}

bool check_scanner_channel(const Row&, const char*, const Value* v, char* const*) {
  // The scanner channel takes 0 to 3.
  if (v[0].u32 > 3) {
    fprintf(stderr, "ERROR: cannot set scanner channel because value %u is larger than 3\n", v[0].u32);
    return false;
  }
  return true;
}

bool check_user_data(const Row&, const char*, const Value* v, char* const*) {
  // User data is one byte, so 0 to 255 pass.
  if (v[0].u32 > 255) {
    fprintf(stderr, "ERROR: cannot set user data because value %u is larger than %d\n", v[0].u32, 255);
    return false;
  }
  return true;
}

bool check_scan_angle(const Row&, const char*, const Value* v, char* const*) {
  // The value was scanned as a float ('f'), so f32 is the member read. Both ends are inclusive, so
  // -180 and 180 pass.
  if (v[0].f32 < -180.0f) {
    fprintf(stderr, "ERROR: cannot set scan angle because value %g is smaller than -180\n", v[0].f32);
    return false;
  }
  if (v[0].f32 > 180.0f) {
    fprintf(stderr, "ERROR: cannot set scan angle rank because value %g is larger than 180\n", v[0].f32);
    return false;
  }
  return true;
}

bool check_point_source(const Row&, const char*, const Value* v, char* const*) {
  // Used by set_point_source_row. It keeps the ID to 16 bits, from 0 to 65535, before the cast to
  // int32_t in the builder.
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot set point source ID because value %u is larger than %d\n", v[0].u32, 65535);
    return false;
  }
  return true;
}

// Return numbering: "ERROR: cannot set return_number because %u is larger
// than 7" and the like.
template <int FIELD>
bool check_set_returns(const Row&, const char*, const Value* v, char* const*) {
  static const char* const fields[] = {"return_number", "number_of_returns", "extended_return_number",
                                       "extended_number_of_returns"};
  // Indices 0 and 1, return number and number of returns, allow 0 to 7. Indices 2 and 3, their
  // extended forms, allow 0 to 15.
  const uint32_t limit = FIELD < 2 ? 7 : 15;
  if (v[0].u32 > limit) {
    fprintf(stderr, "ERROR: cannot set %s because %u is larger than %u\n", fields[FIELD], v[0].u32, limit);
    return false;
  }
  return true;
}

// "ERROR: cannot change <field> because from_value %u is larger than %u"
// (and to_value).
template <int FIELD>
bool check_change(const Row&, const char*, const Value* v, char* const*) {
  static const char* const fields[] = {"classification",         "return_number",
                                       "number_of_returns",      "extended_return_number",
                                       "extended_number_of_returns", "user_data",
                                       "point_source"};
  // Indexed by FIELD in step with `fields`. The table uses 0 for classification, 1 to 4 for the
  // return fields, 5 for user data and 6 for point source.
  static const uint32_t limits[] = {255, 7, 7, 15, 15, 255, 65535};
  if (v[0].u32 > limits[FIELD]) {
    fprintf(stderr, "ERROR: cannot change %s because from_value %u is larger than %u\n", fields[FIELD], v[0].u32,
            limits[FIELD]);
    return false;
  }
  // Checked only after from_value passes, so one message is printed at most.
  if (v[1].u32 > limits[FIELD]) {
    fprintf(stderr, "ERROR: cannot change %s because to_value %u is larger than %u\n", fields[FIELD], v[1].u32,
            limits[FIELD]);
    return false;
  }
  return true;
}

// Takes three consecutive values as R, G and B, each 0 to 65535. For {100, 70000, 0} the message
// reads "G is 70000, which is larger than 65535".
bool check_rgb_values(const Value* v) {
  static const char* const channels[3] = {"R", "G", "B"};
  for (int k = 0; k < 3; k++) {
    if (v[k].u32 > 65535) {
      fprintf(stderr, "ERROR: cannot set RGB because %s is %u, which is larger than %u\n", channels[k], v[k].u32,
              65535u);
      return false;
    }
  }
  return true;
}

bool check_set_rgb(const Row&, const char*, const Value* v, char* const*) { return check_rgb_values(v); }

bool check_set_rgb_of_class(const Row&, const char*, const Value* v, char* const*) {
  // Any class up to 255 passes here. The builder then picks the plain operation for classes below
  // 32 and the extended one for 32 and up.
  if (v[0].u32 > 255) {
    fprintf(stderr, "ERROR: cannot set RGB because classification is %u, which is larger than %u\n", v[0].u32,
            255u);
    return false;
  }
  // Skips the classification so that R, G and B sit at positions 0 to 2 for check_rgb_values.
  return check_rgb_values(v + 1);
}

bool check_set_nir(const Row&, const char*, const Value* v, char* const*) {
  if (v[0].u32 > 65535) {
    fprintf(stderr, "ERROR: cannot set NIR because value is %u, which is larger than %u\n", v[0].u32, 65535u);
    return false;
  }
  return true;
}

// The classification is argument K.
template <int K>
bool check_classify_z(const Row&, const char*, const Value* v, char* const*) {
  // K is the position of the classification: 1 for the below and above rows, 2 for between.
  if (v[K].u32 > 255) {
    fprintf(stderr, "ERROR: cannot classify z_value because classification of %u is larger than 255\n", v[K].u32);
    return false;
  }
  return true;
}

bool check_classify_intensity(const Row&, const char*, const Value* v, char* const*) {
  // The intensity threshold is argument 0 and the class argument 1. Checks run in that order and
  // the first failure ends them.
  if (over("classify intensity", "value", v[0].u32, 65535)) return false;
  if (v[1].u32 > 255) {
    fprintf(stderr, "ERROR: cannot classify intensity because classification of %u is larger than 255\n", v[1].u32);
    return false;
  }
  return true;
}

bool check_classify_intensity_between(const Row&, const char*, const Value* v, char* const*) {
  // Both bounds are checked for range only. Their order relative to each other is not checked.
  if (over("classify intensity", "min_value", v[0].u32, 65535)) return false;
  if (over("classify intensity", "max_value", v[1].u32, 65535)) return false;
  if (v[2].u32 > 255) {
    fprintf(stderr, "ERROR: cannot classify intensity because classification of %u is larger than 255\n", v[2].u32);
    return false;
  }
  return true;
}

// The attribute index (printed "%d") is argument 0, the class argument K.
template <int K, int WHICH>
bool check_classify_attribute(const Row& row, const char* option, const Value* v, char* const* args) {
  static const char* const which[] = {"below", "above", "between"};
  // Argument 0 is the attribute index and must fit "%d". If it fails, that message is printed and
  // the class is not checked.
  if (!check_int_index(row, option, v, args)) return false;
  if (v[K].u32 > 255) {
    fprintf(stderr, "ERROR: cannot classify attribute %s because classification of %u is larger than 255\n",
            which[WHICH], v[K].u32);
    return false;
  }
  return true;
}

bool check_scale_not_zero(const Row& row, const char* option, const Value* v, char* const*) {
  // Only argument 1, the float scale, is refused at zero. The index in argument 0 is not limited.
  if (v[1].f32 == 0.0f) {
    print_needs(option, 2, row.names);
    fprintf(stderr, " but '%g' is no valid scale\n", v[1].f32);
    return false;
  }
  return true;
}

bool check_bin_z(const Row&, const char* option, const Value* v, char* const*) {
  // Zero is refused, and so is anything above 2147483647, since the builder casts the value to
  // int32_t.
  if (v[0].u32 == 0 || v[0].u32 > 2147483647u) {
    fprintf(stderr, "ERROR: %u is no valid bin_size for '%s'\n", v[0].u32, option);
    return false;
  }
  return true;
}

bool check_bin_scan_angle(const Row&, const char* option, const Value* v, char* const*) {
  // Written as !(x > 0) so that zero, negative values and NaN all fail.
  if (!(v[0].f32 > 0.0f)) {
    fprintf(stderr, "ERROR: %f is no valid bin_size for '%s'\n", v[0].f32, option);
    return false;
  }
  return true;
}

bool check_bin_gps_time(const Row&, const char* option, const Value* v, char* const*) {
  // Same test as check_bin_scan_angle but on the double member, since this argument is scanned
  // with 'l'.
  if (!(v[0].f64 > 0.0)) {
    fprintf(stderr, "ERROR: %g is no valid bin_size for '%s'\n", v[0].f64, option);
    return false;
  }
  return true;
}

// Checks only that the named file can be opened for reading at parse time. The file is closed
// again at once.
bool file_opens(const char* name) {
  FILE* file = fopen(name, "r");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

// The file name is argument K.
template <int K>
bool check_map_file(const Row&, const char* option, const Value*, char* const* args) {
  // K picks the file-name argument: 0 for the map rows, 1 for -map_attribute_into_RGB, whose
  // argument 0 is the attribute index.
  if (!file_opens(args[K])) {
    fprintf(stderr, "ERROR: '%s' needs text file with map but '%s' cannot be opened\n", option, args[K]);
    return false;
  }
  return true;
}

bool check_map_user_data_file(const Row&, const char* option, const Value*, char* const* args) {
  // Same test as check_map_file<0>, with a message worded for -map_user_data.
  if (!file_opens(args[0])) {
    fprintf(stderr, "ERROR: cannot '%s' needs text file with map but '%s' cannot be opened\n", option, args[0]);
    return false;
  }
  return true;
}

bool check_attribute_file(const Row&, const char* option, const Value*, char* const* args) {
  // The file name is the second argument, after the attribute index.
  if (!file_opens(args[1])) {
    fprintf(stderr, "ERROR: '%s' needs text file with attribute values but '%s' cannot be opened\n", option,
            args[1]);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The option table.

#define OP(expr) [](const Value* v, LASregisters r, char* const* a) -> LASoperation* { \
  (void)v;                                                                            \
  (void)r;                                                                            \
  (void)a;                                                                            \
  return expr;                                                                        \
}

// The `missing` format shared by the flag rows and -set_scanner_channel. It is printed with the
// option as typed.
const char* const need_value = "ERROR: '%s' need 1 argument: value\n";

// find_row searches the table in order by exact name, so a duplicate name would never be reached.
// Each row's scan letters must match the Value members its builder and check read. For example
// "-clamp_z" reads two doubles, prints bad_bound on unreadable text and builds LASoperationClampZ.
// The _NIR and _I copy rows both pass channel 3. The map and load rows read their file names from
// `a`, the raw argument strings.
const Row rows[] = {
    // coordinates
    {"-translate_x", "l", "offset", OP(new LASoperationTranslateX(v[0].f64)), nullptr, bad_number, nullptr},
    {"-translate_y", "l", "offset", OP(new LASoperationTranslateY(v[0].f64)), nullptr, bad_number, nullptr},
    {"-translate_z", "l", "offset", OP(new LASoperationTranslateZ(v[0].f64)), nullptr, bad_number, nullptr},
    {"-translate_xyz", "lll", "offset_x offset_y offset_z",
     OP(new LASoperationTranslateXYZ(v[0].f64, v[1].f64, v[2].f64)), nullptr, bad_number, nullptr},
    {"-translate_then_scale_x", "ll", "offset scale", OP(new LASoperationTranslateThenScaleX(v[0].f64, v[1].f64)),
     nullptr, bad_number, nullptr},
    {"-translate_then_scale_y", "ll", "offset scale", OP(new LASoperationTranslateThenScaleY(v[0].f64, v[1].f64)),
     nullptr, bad_number, nullptr},
    {"-translate_then_scale_z", "ll", "offset scale", OP(new LASoperationTranslateThenScaleZ(v[0].f64, v[1].f64)),
     nullptr, bad_number, nullptr},
    {"-translate_raw_x", "d", "raw_offset", OP(new LASoperationTranslateRawX(v[0].i32)), nullptr, nullptr, nullptr},
    {"-translate_raw_y", "d", "raw_offset", OP(new LASoperationTranslateRawY(v[0].i32)), nullptr, nullptr, nullptr},
    {"-translate_raw_z", "d", "raw_offset", OP(new LASoperationTranslateRawZ(v[0].i32)), nullptr, nullptr, nullptr},
    {"-translate_raw_xyz", "ddd", "raw_offset_x raw_offset_y raw_offset_z",
     OP(new LASoperationTranslateRawXYZ(v[0].i32, v[1].i32, v[2].i32)), nullptr, nullptr, nullptr},
    {"-translate_raw_xy_at_random", "dd", "max_raw_offset_x max_raw_offset_y",
     OP(new LASoperationTranslateRawXYatRandom(v[0].i32, v[1].i32)), nullptr, nullptr, nullptr},
    {"-rotate_xy", "lll", "angle rot_center_x rot_center_y", OP(new LASoperationRotateXY(v[0].f64, v[1].f64, v[2].f64)),
     check_angle, nullptr, nullptr},
    {"-rotate_xz", "lll", "angle rot_center_x rot_center_z", OP(new LASoperationRotateXZ(v[0].f64, v[1].f64, v[2].f64)),
     check_angle, nullptr, nullptr},
    {"-rotate_yz", "lll", "angle rot_center_y rot_center_z", OP(new LASoperationRotateYZ(v[0].f64, v[1].f64, v[2].f64)),
     check_angle, nullptr, nullptr},
    {"-scale_x", "l", "scale_x", OP(new LASoperationScaleX(v[0].f64)), nullptr, bad_number, nullptr},
    {"-scale_y", "l", "scale_y", OP(new LASoperationScaleY(v[0].f64)), nullptr, bad_number, nullptr},
    {"-scale_z", "l", "scale_z", OP(new LASoperationScaleZ(v[0].f64)), nullptr, bad_number, nullptr},
    {"-scale_xyz", "lll", "scale_x scale_y scale_z", OP(new LASoperationScaleXYZ(v[0].f64, v[1].f64, v[2].f64)),
     nullptr, bad_number, nullptr},
    {"-clamp_z", "ll", "below above", OP(new LASoperationClampZ(v[0].f64, v[1].f64)), nullptr, bad_bound, nullptr},
    {"-clamp_z_below", "l", "below", OP(new LASoperationClampZbelow(v[0].f64)), nullptr, bad_bound, nullptr},
    {"-clamp_z_above", "l", "above", OP(new LASoperationClampZabove(v[0].f64)), nullptr, bad_bound, nullptr},
    {"-clamp_raw_z", "dd", "below above", OP(new LASoperationClampRawZ(v[0].i32, v[1].i32)), nullptr, bad_bound,
     nullptr},
    {"-copy_attribute_into_x", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoX(v[0].u32)), nullptr,
     bad_number, nullptr},
    {"-copy_attribute_into_y", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoY(v[0].u32)), nullptr,
     bad_number, nullptr},
    {"-copy_attribute_into_z", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoZ(v[0].u32)), nullptr,
     bad_number, nullptr},
    {"-copy_register_into_x", "u", "index of register", OP(new LASoperationCopyRegisterIntoX(v[0].u32, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_register_into_y", "u", "index of register", OP(new LASoperationCopyRegisterIntoY(v[0].u32, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_register_into_z", "u", "index of register", OP(new LASoperationCopyRegisterIntoZ(v[0].u32, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_intensity_into_z", "", "", OP(new LASoperationCopyIntensityIntoZ()), nullptr, nullptr, nullptr},
    {"-copy_user_data_into_z", "", "", OP(new LASoperationCopyUserDataIntoZ()), nullptr, nullptr, nullptr},
    {"-add_attribute_to_z", "u", "index of attribute", OP(new LASoperationAddAttributeToZ(v[0].u32)), nullptr,
     bad_number, nullptr},
    {"-add_scaled_attribute_to_z", "uf", "index scale", OP(new LASoperationAddScaledAttributeToZ(v[0].u32, v[1].f32)),
     check_scale_not_zero, nullptr, nullptr},
    {"-switch_x_y", "", "", OP(new LASoperationSwitchXY()), nullptr, nullptr, nullptr},
    {"-switch_x_z", "", "", OP(new LASoperationSwitchXZ()), nullptr, nullptr, nullptr},
    {"-switch_y_z", "", "", OP(new LASoperationSwitchYZ()), nullptr, nullptr, nullptr},
    // intensity
    {"-set_intensity", "u", "value", OP(new LASoperationSetIntensity(static_cast<int32_t>(v[0].u32))),
     check_set_intensity, nullptr, nullptr},
    {"-scale_intensity", "f", "scale", OP(new LASoperationScaleIntensity(v[0].f32)), nullptr, bad_number, nullptr},
    {"-translate_intensity", "f", "offset", OP(new LASoperationTranslateIntensity(v[0].f32)), nullptr, bad_number,
     nullptr},
    {"-translate_then_scale_intensity", "ff", "offset scale",
     OP(new LASoperationTranslateThenScaleIntensity(v[0].f32, v[1].f32)), nullptr, bad_number, nullptr},
    {"-clamp_intensity", "uu", "below above", OP(new LASoperationClampIntensity(v[0].u32, v[1].u32)),
     check_clamp_intensity, bad_bound, nullptr},
    {"-clamp_intensity_below", "u", "below", OP(new LASoperationClampIntensityBelow(v[0].u32)),
     check_clamp_intensity_below, bad_bound, nullptr},
    {"-clamp_intensity_above", "u", "above", OP(new LASoperationClampIntensityAbove(v[0].u32)),
     check_clamp_intensity_above, bad_bound, nullptr},
    {"-map_intensity", "s", "map_file_name.txt", OP(new LASoperationMapIntensity(a[0])), check_map_file<0>, nullptr,
     nullptr},
    {"-copy_RGB_into_intensity", "", "", OP(new LASoperationCopyRGBintoIntensity()), nullptr, nullptr, nullptr},
    {"-copy_R_into_intensity", "", "", OP(new LASoperationCopyRintoIntensity()), nullptr, nullptr, nullptr},
    {"-copy_G_into_intensity", "", "", OP(new LASoperationCopyGintoIntensity()), nullptr, nullptr, nullptr},
    {"-copy_B_into_intensity", "", "", OP(new LASoperationCopyBintoIntensity()), nullptr, nullptr, nullptr},
    {"-copy_NIR_into_intensity", "", "", OP(new LASoperationCopyNIRintoIntensity()), nullptr, nullptr, nullptr},
    {"-copy_attribute_into_intensity", "u", "index of attribute",
     OP(new LASoperationCopyAttributeIntoIntensity(v[0].u32)), nullptr, bad_number, nullptr},
    {"-copy_register_into_intensity", "u", "index of register",
     OP(new LASoperationCopyRegisterIntoIntensity(v[0].u32, r)), check_register<0>, bad_number, nullptr},
    {"-bin_gps_time_into_intensity", "l", "bin_size", OP(new LASoperationBinGpsTimeIntoIntensity(v[0].f64)),
     check_bin_gps_time, nullptr, nullptr},
    // scan angle
    {"-set_scan_angle", "f", "value", OP(new LASoperationSetScanAngle(v[0].f32)), check_scan_angle, nullptr, nullptr},
    {"-scale_scan_angle", "f", "scale", OP(new LASoperationScaleScanAngle(v[0].f32)), nullptr, bad_number, nullptr},
    {"-translate_scan_angle", "f", "offset", OP(new LASoperationTranslateScanAngle(v[0].f32)), nullptr, bad_number,
     nullptr},
    {"-translate_then_scale_scan_angle", "ff", "offset scale",
     OP(new LASoperationTranslateThenScaleScanAngle(v[0].f32, v[1].f32)), nullptr, bad_number, nullptr},
    {"-bin_abs_scan_angle_into_point_source", "f", "bin_size",
     OP(new LASoperationBinAbsScanAngleIntoPointSource(v[0].f32)), check_bin_scan_angle, nullptr, nullptr},
    // GPS time
    {"-set_gps_time", "l", "gps_time", OP(new LASoperationSetGpsTime(v[0].f64)), nullptr, nullptr, nullptr},
    {"-translate_gps_time", "l", "offset", OP(new LASoperationTranslateGpsTime(v[0].f64)), nullptr, bad_number,
     nullptr},
    {"-adjusted_to_week", "", "", OP(new LASoperationConvertAdjustedGpsToWeek()), nullptr, nullptr, nullptr},
    {"-week_to_adjusted", "u", "week", OP(new LASoperationConvertWeekToAdjustedGps(v[0].u32)), nullptr, nullptr,
     nullptr},
    // returns
    {"-set_return_number", "u", "return_number", OP(new LASoperationSetReturnNumber(static_cast<int32_t>(v[0].u32))),
     check_set_returns<0>, nullptr, nullptr},
    {"-set_number_of_returns", "u", "number_of_returns",
     OP(new LASoperationSetNumberOfReturns(static_cast<int32_t>(v[0].u32))), check_set_returns<1>, nullptr, nullptr},
    {"-set_extended_return_number", "u", "extended_return_number",
     OP(new LASoperationSetExtendedReturnNumber(static_cast<int32_t>(v[0].u32))), check_set_returns<2>, nullptr,
     nullptr},
    {"-set_extended_number_of_returns", "u", "extended_number_of_returns",
     OP(new LASoperationSetExtendedNumberOfReturns(static_cast<int32_t>(v[0].u32))), check_set_returns<3>, nullptr,
     nullptr},
    {"-change_return_number_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangeReturnNumberFromTo(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_change<1>, nullptr, nullptr},
    {"-change_number_of_returns_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangeNumberOfReturnsFromTo(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_change<2>, nullptr, nullptr},
    {"-change_extended_return_number_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangeExtendedReturnNumberFromTo(static_cast<int32_t>(v[0].u32),
                                                         static_cast<int32_t>(v[1].u32))),
     check_change<3>, nullptr, nullptr},
    {"-change_extended_number_of_returns_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangeExtendedNumberOfReturnsFromTo(static_cast<int32_t>(v[0].u32),
                                                            static_cast<int32_t>(v[1].u32))),
     check_change<4>, nullptr, nullptr},
    {"-repair_zero_returns", "", "", OP(new LASoperationRepairZeroReturns()), nullptr, nullptr, nullptr},
    // classification and flags
    {"-change_classification_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangeClassificationFromTo(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_change<0>, nullptr, nullptr},
    {"-classify_z_below_as", "lu", "z_value classification",
     OP(new LASoperationClassifyZbelowAs(v[0].f64, static_cast<int32_t>(v[1].u32))), check_classify_z<1>, nullptr,
     nullptr},
    {"-classify_z_above_as", "lu", "z_value classification",
     OP(new LASoperationClassifyZaboveAs(v[0].f64, static_cast<int32_t>(v[1].u32))), check_classify_z<1>, nullptr,
     nullptr},
    {"-classify_z_between_as", "llu", "z_min z_max classification",
     OP(new LASoperationClassifyZbetweenAs(v[0].f64, v[1].f64, static_cast<int32_t>(v[2].u32))), check_classify_z<2>,
     nullptr, nullptr},
    {"-classify_intensity_below_as", "uu", "value classification",
     OP(new LASoperationClassifyIntensityBelowAs(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_classify_intensity, nullptr, nullptr},
    {"-classify_intensity_above_as", "uu", "value classification",
     OP(new LASoperationClassifyIntensityAboveAs(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_classify_intensity, nullptr, nullptr},
    {"-classify_intensity_between_as", "uuu", "min_value max_value classification",
     OP(new LASoperationClassifyIntensityBetweenAs(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32),
                                                   static_cast<int32_t>(v[2].u32))),
     check_classify_intensity_between, nullptr, nullptr},
    {"-classify_attribute_below_as", "ulu", "attribute_index value classification",
     OP(new LASoperationClassifyAttributeBelowAs(static_cast<int32_t>(v[0].u32), v[1].f64,
                                                 static_cast<int32_t>(v[2].u32))),
     check_classify_attribute<2, 0>, nullptr, nullptr},
    {"-classify_attribute_above_as", "ulu", "attribute_index value classification",
     OP(new LASoperationClassifyAttributeAboveAs(static_cast<int32_t>(v[0].u32), v[1].f64,
                                                 static_cast<int32_t>(v[2].u32))),
     check_classify_attribute<2, 1>, nullptr, nullptr},
    {"-classify_attribute_between_as", "ullu", "attribute_index min max classification",
     OP(new LASoperationClassifyAttributeBetweenAs(static_cast<int32_t>(v[0].u32), v[1].f64, v[2].f64,
                                                   static_cast<int32_t>(v[3].u32))),
     check_classify_attribute<3, 2>, nullptr, nullptr},
    {"-copy_intensity_into_classification", "", "", OP(new LASoperationCopyIntensityIntoClassification()), nullptr,
     nullptr, nullptr},
    {"-copy_user_data_into_classification", "", "", OP(new LASoperationCopyUserDataIntoClassification()), nullptr,
     nullptr, nullptr},
    {"-move_ancient_to_extended_classification", "", "", OP(new LASoperationMoveAncientToExtendedClassification()),
     nullptr, nullptr, nullptr},
    {"-set_withheld_flag", "u", "value", OP(new LASoperationSetWithheldFlag(static_cast<int32_t>(v[0].u32))),
     check_flag<0>, bad_flag, need_value},
    {"-set_synthetic_flag", "u", "value", OP(new LASoperationSetSyntheticFlag(static_cast<int32_t>(v[0].u32))),
     check_flag<1>, bad_flag, need_value},
    {"-set_keypoint_flag", "u", "value", OP(new LASoperationSetKeypointFlag(static_cast<int32_t>(v[0].u32))),
     check_flag<2>, bad_flag, need_value},
    {"-set_overlap_flag", "u", "value", OP(new LASoperationSetExtendedOverlapFlag(static_cast<int32_t>(v[0].u32))),
     check_flag<3>, bad_flag, need_value},
    {"-set_scan_direction_flag", "u", "value",
     OP(new LASoperationSetScanDirectionFlag(static_cast<int32_t>(v[0].u32))), check_flag<4>, bad_flag, need_value},
    {"-set_edge_of_flight_line", "u", "value", OP(new LASoperationSetEdgeOfFlightLine(static_cast<int32_t>(v[0].u32))),
     check_flag<5>, bad_flag, need_value},
    {"-set_scanner_channel", "u", "value",
     OP(new LASoperationSetExtendedScannerChannel(static_cast<int32_t>(v[0].u32))), check_scanner_channel, nullptr,
     need_value},
    // user data
    {"-set_user_data", "u", "value", OP(new LASoperationSetUserData(static_cast<int32_t>(v[0].u32))), check_user_data,
     nullptr, nullptr},
    {"-scale_user_data", "f", "scale", OP(new LASoperationScaleUserData(v[0].f32)), nullptr, bad_number, nullptr},
    {"-change_user_data_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangeUserDataFromTo(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_change<5>, nullptr, nullptr},
    {"-map_user_data", "s", "map_file_name.txt", OP(new LASoperationMapUserData(a[0])), check_map_user_data_file,
     nullptr, nullptr},
    {"-copy_attribute_into_user_data", "u", "index of attribute",
     OP(new LASoperationCopyAttributeIntoUserData(v[0].u32)), nullptr, bad_number, nullptr},
    {"-copy_register_into_user_data", "u", "index of register",
     OP(new LASoperationCopyRegisterIntoUserData(v[0].u32, r)), check_register<0>, bad_number, nullptr},
    {"-add_scaled_attribute_to_user_data", "uf", "index scale",
     OP(new LASoperationAddScaledAttributeToUserData(v[0].u32, v[1].f32)), nullptr, nullptr, nullptr},
    {"-copy_classification_into_user_data", "", "", OP(new LASoperationCopyClassificationIntoUserData()), nullptr,
     nullptr, nullptr},
    {"-copy_scanner_channel_into_user_data", "", "", OP(new LASoperationCopyScannerChannelIntoUserData()), nullptr,
     nullptr, nullptr},
    // point source and scanner channel
    {"-change_point_source_from_to", "uu", "from_value to_value",
     OP(new LASoperationChangePointSourceFromTo(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32))),
     check_change<6>, nullptr, nullptr},
    {"-map_point_source", "s", "map_file_name.txt", OP(new LASoperationMapPointSource(a[0])), check_map_file<0>,
     nullptr, nullptr},
    {"-copy_attribute_into_point_source", "u", "index of attribute",
     OP(new LASoperationCopyAttributeIntoPointSource(v[0].u32)), nullptr, bad_number, nullptr},
    {"-copy_register_into_point_source", "u", "index of register",
     OP(new LASoperationCopyRegisterIntoPointSource(v[0].u32, r)), check_register<0>, bad_number, nullptr},
    {"-copy_user_data_into_point_source", "", "", OP(new LASoperationCopyUserDataIntoPointSource()), nullptr, nullptr,
     nullptr},
    {"-copy_classification_into_point_source", "", "", OP(new LASoperationCopyClassificationIntoPointSource()),
     nullptr, nullptr, nullptr},
    {"-copy_scanner_channel_into_point_source", "", "", OP(new LASoperationCopyScannerChannelIntoPointSource()),
     nullptr, nullptr, nullptr},
    {"-merge_scanner_channel_into_point_source", "", "", OP(new LASoperationMergeScannerChannelIntoPointSource()),
     nullptr, nullptr, nullptr},
    {"-split_scanner_channel_from_point_source", "", "", OP(new LASoperationSplitScannerChannelFromPointSource()),
     nullptr, nullptr, nullptr},
    {"-copy_user_data_into_scanner_channel", "", "", OP(new LASoperationCopyUserDataIntoScannerChannel()), nullptr,
     nullptr, nullptr},
    {"-bin_Z_into_point_source", "u", "bin_size", OP(new LASoperationBinZintoPointSource(static_cast<int32_t>(v[0].u32))),
     check_bin_z, nullptr, nullptr},
    {"-bin_gps_time_into_point_source", "l", "bin_size", OP(new LASoperationBinGpsTimeIntoPointSource(v[0].f64)),
     check_bin_gps_time, nullptr, nullptr},
    // colours
    {"-set_RGB", "uuu", "R G B",
     OP(new LASoperationSetRGB(static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32),
                               static_cast<int32_t>(v[2].u32))),
     check_set_rgb, nullptr, nullptr},
    {"-set_RGB_of_class", "uuuu", "classification R G B",
     OP(v[0].u32 < 32 ? static_cast<LASoperation*>(new LASoperationSetRGBofClass(
                            static_cast<int32_t>(v[0].u32), static_cast<int32_t>(v[1].u32),
                            static_cast<int32_t>(v[2].u32), static_cast<int32_t>(v[3].u32)))
                      : new LASoperationSetRGBofExtendedClass(static_cast<int32_t>(v[0].u32),
                                                              static_cast<int32_t>(v[1].u32),
                                                              static_cast<int32_t>(v[2].u32),
                                                              static_cast<int32_t>(v[3].u32))),
     check_set_rgb_of_class, nullptr, nullptr},
    {"-scale_RGB", "fff", "scale_R scale_G scale_B", OP(new LASoperationScaleRGB(v[0].f32, v[1].f32, v[2].f32)),
     nullptr, bad_number, nullptr},
    {"-scale_RGB_down", "", "", OP(new LASoperationScaleRGBdown()), nullptr, nullptr, nullptr},
    {"-scale_RGB_up", "", "", OP(new LASoperationScaleRGBup()), nullptr, nullptr, nullptr},
    {"-scale_RGB_to_8bit", "", "", OP(new LASoperationScaleRGBto8bit()), nullptr, nullptr, nullptr},
    {"-scale_RGB_to_16bit", "", "", OP(new LASoperationScaleRGBto16bit()), nullptr, nullptr, nullptr},
    {"-clamp_RGB_to_8bit", "", "", OP(new LASoperationClampRGBto8Bit()), nullptr, nullptr, nullptr},
    {"-set_NIR", "u", "value", OP(new LASoperationSetNIR(static_cast<int32_t>(v[0].u32))), check_set_nir,
     bad_not_valid, nullptr},
    {"-scale_NIR", "f", "scale_NIR", OP(new LASoperationScaleNIR(v[0].f32)), nullptr, bad_number, nullptr},
    {"-scale_NIR_down", "", "", OP(new LASoperationScaleNIRdown()), nullptr, nullptr, nullptr},
    {"-scale_NIR_up", "", "", OP(new LASoperationScaleNIRup()), nullptr, nullptr, nullptr},
    {"-scale_NIR_to_8bit", "", "", OP(new LASoperationScaleNIRto8bit()), nullptr, nullptr, nullptr},
    {"-scale_NIR_to_16bit", "", "", OP(new LASoperationScaleNIRto16bit()), nullptr, nullptr, nullptr},
    {"-switch_R_G", "", "", OP(new LASoperationSwitchRG()), nullptr, nullptr, nullptr},
    {"-switch_R_B", "", "", OP(new LASoperationSwitchRB()), nullptr, nullptr, nullptr},
    {"-switch_G_B", "", "", OP(new LASoperationSwitchGB()), nullptr, nullptr, nullptr},
    {"-switch_RGBI_into_CIR", "", "", OP(new LASoperationSwitchRGBItoCIR()), nullptr, nullptr, nullptr},
    {"-switch_RGB_intensity_into_CIR", "", "", OP(new LASoperationSwitchRGBIntensitytoCIR()), nullptr, nullptr,
     nullptr},
    {"-copy_R_into_NIR", "", "", OP(new LASoperationCopyRintoNIR()), nullptr, nullptr, nullptr},
    {"-copy_G_into_NIR", "", "", OP(new LASoperationCopyGintoNIR()), nullptr, nullptr, nullptr},
    {"-copy_B_into_NIR", "", "", OP(new LASoperationCopyBintoNIR()), nullptr, nullptr, nullptr},
    {"-copy_intensity_into_NIR", "", "", OP(new LASoperationCopyIntensityIntoNIR()), nullptr, nullptr, nullptr},
    {"-copy_attribute_into_R", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoRGBNIR(v[0].u32, 0)),
     nullptr, bad_number, nullptr},
    {"-copy_attribute_into_G", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoRGBNIR(v[0].u32, 1)),
     nullptr, bad_number, nullptr},
    {"-copy_attribute_into_B", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoRGBNIR(v[0].u32, 2)),
     nullptr, bad_number, nullptr},
    {"-copy_attribute_into_NIR", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoRGBNIR(v[0].u32, 3)),
     nullptr, bad_number, nullptr},
    {"-copy_attribute_into_I", "u", "index of attribute", OP(new LASoperationCopyAttributeIntoRGBNIR(v[0].u32, 3)),
     nullptr, bad_number, nullptr},
    {"-copy_register_into_R", "u", "index of register", OP(new LASoperationCopyRegisterIntoRGBNIR(v[0].u32, 0, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_register_into_G", "u", "index of register", OP(new LASoperationCopyRegisterIntoRGBNIR(v[0].u32, 1, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_register_into_B", "u", "index of register", OP(new LASoperationCopyRegisterIntoRGBNIR(v[0].u32, 2, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_register_into_NIR", "u", "index of register", OP(new LASoperationCopyRegisterIntoRGBNIR(v[0].u32, 3, r)),
     check_register<0>, bad_number, nullptr},
    {"-copy_register_into_I", "u", "index of register", OP(new LASoperationCopyRegisterIntoRGBNIR(v[0].u32, 3, r)),
     check_register<0>, bad_number, nullptr},
    {"-map_attribute_into_RGB", "us", "attribute_index map_file_name.txt",
     OP(new LASoperationMapAttributeIntoRGB(v[0].u32, a[1])), check_map_file<1>, nullptr, nullptr},
    {"-force_RGB", "", "", OP(new LASoperationForceRGB()), nullptr, nullptr, nullptr},
    {"-flip_waveform_direction", "", "", OP(new LASoperationFlipWaveformDirection()), nullptr, nullptr, nullptr},
    // registers
    {"-set_register", "ul", "index value", OP(new LASoperationSetRegister(v[0].u32, v[1].f64, r)), check_register<0>,
     nullptr, nullptr},
    {"-translate_register", "ul", "index offset", OP(new LASoperationTranslateRegister(v[0].u32, v[1].f64, r)),
     check_register<0>, nullptr, nullptr},
    {"-scale_register", "uf", "index scale", OP(new LASoperationScaleRegister(v[0].u32, v[1].f32, r)),
     check_register<0>, nullptr, nullptr},
    {"-add_registers", "uuu", "input1 input2 output", OP(new LASoperationAddRegisters(v[0].u32, v[1].u32, v[2].u32, r)),
     check_registers3, bad_input, nullptr},
    {"-subtract_registers", "uuu", "input1 input2 output",
     OP(new LASoperationSubtractRegisters(v[0].u32, v[1].u32, v[2].u32, r)), check_registers3, bad_input, nullptr},
    {"-multiply_registers", "uuu", "input1 input2 output",
     OP(new LASoperationMultiplyRegisters(v[0].u32, v[1].u32, v[2].u32, r)), check_registers3, bad_input, nullptr},
    {"-divide_registers", "uuu", "input1 input2 output",
     OP(new LASoperationDivideRegisters(v[0].u32, v[1].u32, v[2].u32, r)), check_registers3, bad_input, nullptr},
    {"-copy_attribute_into_register", "uu", "index of attribute, index of register",
     OP(new LASoperationCopyAttributeIntoRegister(v[0].u32, v[1].u32, r)), check_attribute_then_register,
     bad_attribute_then_register, "ERROR: '%s' needs 2 arguments: index of attribute, index of register\n"},
    {"-copy_intensity_into_register", "u", "index", OP(new LASoperationCopyIntensityIntoRegister(v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_user_data_into_register", "u", "index", OP(new LASoperationCopyUserDataIntoRegister(v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_point_source_into_register", "u", "index", OP(new LASoperationCopyPointSourceIntoRegister(v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_R_into_register", "u", "index", OP(new LASoperationCopyRBGNIRintoRegister(0, v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_G_into_register", "u", "index", OP(new LASoperationCopyRBGNIRintoRegister(1, v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_B_into_register", "u", "index", OP(new LASoperationCopyRBGNIRintoRegister(2, v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_NIR_into_register", "u", "index", OP(new LASoperationCopyRBGNIRintoRegister(3, v[0].u32, r)),
     check_register<0>, nullptr, nullptr},
    {"-copy_register_into_attribute", "uu", "index of register, index of attribute",
     OP(new LASoperationCopyRegisterIntoAttribute(v[0].u32, v[1].u32, r)), check_register_then_attribute,
     bad_register_then_attribute, "ERROR: '%s' needs 2 arguments: index of register, index of attribute\n"},
    // attributes
    {"-set_attribute", "ul", "index value", OP(new LASoperationSetAttribute(v[0].u32, v[1].f64)), nullptr, nullptr,
     nullptr},
    {"-translate_attribute", "ul", "index offset", OP(new LASoperationTranslateAttribute(v[0].u32, v[1].f64)), nullptr,
     nullptr, nullptr},
    {"-scale_attribute", "uf", "index scale", OP(new LASoperationScaleAttribute(v[0].u32, v[1].f32)), nullptr, nullptr,
     nullptr},
    {"-copy_z_into_attribute", "u", "index", OP(new LASoperationCopyZIntoAttribute(v[0].u32)), nullptr, nullptr,
     nullptr},
    {"-copy_intensity_into_attribute", "u", "index", OP(new LASoperationCopyIntensityIntoAttribute(v[0].u32)), nullptr,
     nullptr, nullptr},
    {"-copy_user_data_into_attribute", "u", "index", OP(new LASoperationCopyUserDataIntoAttribute(v[0].u32)), nullptr,
     nullptr, nullptr},
    {"-load_attribute_from_text", "us", "attribute_index attribute_file_name.txt",
     OP(new LASoperationLoadAttributeFromText(v[0].u32, a[1])), check_attribute_file, nullptr, nullptr},
};

#undef OP

// Other spellings of table options. Messages name the spelling given.
struct Alias {
  // The accepted other spelling.
  const char* alias;
  // The table spelling it stands for. It must exist in `rows`, or find_row finds nothing.
  const char* option;
};

// Looked up one step only. An alias that names another alias would not be followed.
const Alias aliases[] = {
    {"-scale_rgb", "-scale_RGB"},
    {"-scale_rgb_down", "-scale_RGB_down"},
    {"-scale_rgb_up", "-scale_RGB_up"},
    {"-scale_rgb_to_8bit", "-scale_RGB_to_8bit"},
    {"-scale_rgb_to_16bit", "-scale_RGB_to_16bit"},
    {"-scale_nir", "-scale_NIR"},
    {"-scale_nir_down", "-scale_NIR_down"},
    {"-scale_nir_up", "-scale_NIR_up"},
    {"-scale_nir_to_8bit", "-scale_NIR_to_8bit"},
    {"-scale_nir_to_16bit", "-scale_NIR_to_16bit"},
    {"-set_extended_overlap_flag", "-set_overlap_flag"},
    {"-set_extended_scanner_channel", "-set_scanner_channel"},
    {"-change_class_from_to", "-change_classification_from_to"},
    {"-change_extended_classification_from_to", "-change_classification_from_to"},
    {"-change_extended_class_from_to", "-change_classification_from_to"},
};

// Swaps an alias for its table spelling first, then scans the rows by exact name. Returns null for
// an unknown name, which parse_option treats as an option of some other parser.
const Row* find_row(const char* option) {
  for (const Alias& a : aliases) {
    if (strcmp(a.alias, option) == 0) {
      option = a.option;
      break;
    }
  }
  for (const Row& row : rows) {
    if (strcmp(row.option, option) == 0) return &row;
  }
  return nullptr;
}

// The prefixes that may open a transform option; anything else is left for
// the other parsers at once.
const char* const prefixes[] = {"-translate_", "-rotate_", "-clamp_",     "-copy_",  "-set_",      "-change_",
                                "-classify_",  "-scale_",  "-switch_",    "-bin_",   "-map_",      "-load_",
                                "-transform_", "-add_",    "-multiply_",  "-subtract_", "-divide_", "-adjusted_",
                                "-week_",      "-merge_",  "-split_",     "-move_",  "-flip_",     "-repair_",
                                "-force_",     "-filtered_"};

// A starts-with test: strncmp compares only the prefix's length, so "-translate_x" matches
// "-translate_". A match only says the option may be ours; parse_option still has to recognise the
// whole name.
bool has_prefix(const char* option) {
  for (const char* prefix : prefixes) {
    if (strncmp(option, prefix, strlen(prefix)) == 0) return true;
  }
  return false;
}

// Help text: headings and their example lines (printed indented).
const char* const help_coordinates[] = {"-translate_x -2.5",
                                        "-scale_z 0.3048",
                                        "-rotate_xy 15.0 620000 4100000 (angle + origin)",
                                        "-translate_xyz 0.5 0.5 0",
                                        "-translate_then_scale_y -0.5 1.001",
                                        "-transform_helmert -199.87,74.79,246.62",
                                        "-transform_helmert 598.1,73.7,418.2,0.202,0.045,-2.455,6.7",
                                        "-transform_affine 0.9999652,0.903571,171.67,736.26",
                                        "-switch_x_y -switch_x_z -switch_y_z",
                                        "-clamp_z_below 70.5",
                                        "-clamp_z 70.5 72.5",
                                        "-copy_attribute_into_z 0",
                                        "-add_attribute_to_z 1",
                                        "-add_scaled_attribute_to_z 1 -1.2",
                                        "-copy_intensity_into_z",
                                        "-copy_user_data_into_z",
                                        nullptr};
// Like the other example lists, it ends with a nullptr entry and keeps no count of its own.
const char* const help_raw[] = {"-translate_raw_z 20", "-translate_raw_xyz 1 1 0", "-translate_raw_xy_at_random 2 2",
                                "-clamp_raw_z 500 800", nullptr};
const char* const help_intensity[] = {"-set_intensity 0",
                                      "-scale_intensity 2.5",
                                      "-translate_intensity 50",
                                      "-translate_then_scale_intensity 0.5 3.1",
                                      "-clamp_intensity 0 255",
                                      "-clamp_intensity_above 255",
                                      "-map_intensity map_file.txt",
                                      "-copy_RGB_into_intensity",
                                      "-copy_NIR_into_intensity",
                                      "-copy_attribute_into_intensity 0",
                                      "-bin_gps_time_into_intensity 0.5",
                                      nullptr};
const char* const help_scan_angle[] = {"-set_scan_angle 0.0", "-scale_scan_angle 1.944445",
                                       "-translate_scan_angle -5", "-translate_then_scale_scan_angle -0.5 2.1",
                                       nullptr};
const char* const help_returns[] = {"-repair_zero_returns",
                                    "-set_return_number 1",
                                    "-set_extended_return_number 10",
                                    "-change_return_number_from_to 2 1",
                                    "-change_extended_return_number_from_to 2 8",
                                    "-set_number_of_returns 2",
                                    "-set_extended_number_of_returns 15",
                                    "-change_number_of_returns_from_to 0 2",
                                    "-change_extended_number_of_returns_from_to 8 10",
                                    nullptr};
const char* const help_classification[] = {"-set_classification 2",
                                           "-set_extended_classification 41",
                                           "-change_classification_from_to 2 4",
                                           "-classify_z_below_as -5.0 7",
                                           "-classify_z_above_as 70.0 7",
                                           "-classify_z_between_as 2.0 5.0 4",
                                           "-classify_intensity_above_as 200 9",
                                           "-classify_intensity_below_as 30 11 ",
                                           "-classify_intensity_between_as 500 900 15",
                                           "-classify_attribute_below_as 0 -5.0 7",
                                           "-classify_attribute_above_as 1 70.0 7",
                                           "-classify_attribute_between_as 1 2.0 5.0 4",
                                           "-change_extended_classification_from_to 6 46",
                                           "-move_ancient_to_extended_classification",
                                           "-copy_user_data_into_classification",
                                           nullptr};
const char* const help_flags[] = {"-set_withheld_flag 0", "-set_synthetic_flag 1", "-set_keypoint_flag 0",
                                  "-set_overlap_flag 1", nullptr};
const char* const help_scanner_channel[] = {"-set_scanner_channel 2", "-copy_user_data_into_scanner_channel", nullptr};
const char* const help_user_data[] = {"-set_user_data 0",
                                      "-scale_user_data 1.5",
                                      "-change_user_data_from_to 23 26",
                                      "-map_user_data map_file.txt",
                                      "-copy_scanner_channel_into_user_data",
                                      "-copy_attribute_into_user_data 1",
                                      "-add_scaled_attribute_to_user_data 0 10.0",
                                      nullptr};
const char* const help_point_source[] = {"-set_point_source 500",
                                         "-change_point_source_from_to 1023 1024",
                                         "-map_point_source map_file.txt",
                                         "-copy_user_data_into_point_source",
                                         "-copy_scanner_channel_into_point_source",
                                         "-copy_attribute_into_point_source 0",
                                         "-merge_scanner_channel_into_point_source",
                                         "-split_scanner_channel_from_point_source",
                                         "-bin_Z_into_point_source 200",
                                         "-bin_abs_scan_angle_into_point_source 2",
                                         "-bin_gps_time_into_point_source 5.0",
                                         nullptr};
const char* const help_gps_time[] = {
    "-set_gps_time 113556962.005715", "-translate_gps_time 40.50",
    "-adjusted_to_week : converts time stamps from Adjusted Standard GPS to GPS week",
    "-week_to_adjusted n : converts time stamps from GPS week [n] to Adjusted Standard GPS", nullptr};
const char* const help_colors[] = {"-set_RGB 255 0 127",
                                   "-set_RGB_of_class 9 0 0 255",
                                   "-scale_RGB 2 4 2",
                                   "-scale_RGB_down (by 256)",
                                   "-scale_RGB_up (by 256)",
                                   "-scale_RGB_to_8bit (only scales down 16 bit values)",
                                   "-scale_RGB_to_16bit (only scales up 8 bit values)",
                                   "-clamp_RGB_to_8bit",
                                   "-set_NIR 65535",
                                   "-scale_NIR 2",
                                   "-scale_NIR_down (by 256)",
                                   "-scale_NIR_up (by 256)",
                                   "-scale_NIR_to_8bit (only scales down 16 bit values)",
                                   "-scale_NIR_to_16bit (only scales up 8 bit values)",
                                   "-switch_R_G -switch_R_B -switch_G_B",
                                   "-copy_R_into_NIR -copy_R_into_intensity",
                                   "-copy_G_into_NIR -copy_G_into_intensity",
                                   "-copy_B_into_NIR -copy_B_into_intensity",
                                   "-copy_intensity_into_NIR",
                                   "-switch_RGBI_into_CIR",
                                   "-switch_RGB_intensity_into_CIR",
                                   "-force_RGB",
                                   nullptr};
const char* const help_attributes[] = {"-scale_attribute 0 1.5", "-translate_attribute 1 0.2",
                                       "-copy_user_data_into_attribute 0", "-copy_z_into_attribute 0",
                                       "-map_attribute_into_RGB 0 map_height_to_RGB.txt", nullptr};
const char* const help_registers[] = {"-copy_attribute_into_register 0 0",
                                      "-scale_register 0 1.5",
                                      "-translate_register 1 10.7",
                                      "-add_registers 0 1 3",
                                      "-multiply_registers 0 1 2",
                                      "-copy_intensity_into_register 0",
                                      "-copy_R_into_register 1",
                                      "-copy_G_into_register 2",
                                      "-copy_B_into_register 3",
                                      "-copy_NIR_into_register 4",
                                      "-copy_register_into_intensity 1",
                                      nullptr};

// Pairs each heading with its example list. usage hands the whole array to print_help_groups.
const HelpGroup help_groups[] = {
    {"Transform coordinates.", help_coordinates},
    {"Transform raw xyz integers.", help_raw},
    {"Transform intensity.", help_intensity},
    {"Transform scan_angle.", help_scan_angle},
    {"Change the return number or return count of points.", help_returns},
    {"Modify the classification.", help_classification},
    {"Change the flags.", help_flags},
    {"Modify the extended scanner channel.", help_scanner_channel},
    {"Modify the user data.", help_user_data},
    {"Modify the point source ID.", help_point_source},
    {"Transform gps_time.", help_gps_time},
    {"Transform RGB/NIR colors.", help_colors},
    {"Transform attributes in \"Extra Bytes\".", help_attributes},
    {"Transform using \"LASregisters\".", help_registers},
};

}  // namespace

// One run of LAStransform::parse over an argument vector.
class LAStransformParser {
 public:
  // Holds the transform and the argument vector by reference and pointer. consume later writes
  // into the caller's argument strings.
  LAStransformParser(LAStransform& transform, int argc, char* argv[])
      : transform(transform), argc(argc), argv(argv) {}

  // Starts at 1 to skip the program name. i is a member because consume moves it past the
  // arguments an option used, and the loop's i++ then steps to the next unread entry.
  bool run() {
    for (i = 1; i < argc; i++) {
      const char* arg = argv[i];
      // Empty entries were already taken by this parser or by another one, so they are skipped.
      if (arg[0] == '\0') continue;
      // Help stops the parse at once and answers true, so any options after it are not read.
      if (strcmp(arg, "-h") == 0 || strcmp(arg, "-help") == 0) {
        LAStransform::usage();
        return true;
      }
      // The first failing option ends the whole parse. Options handled before it stay added to the
      // transform.
      if (!parse_option()) return false;
    }
    return true;
  }

 private:
  // Parses the option at argv[i] if it is one of ours and leaves i at its
  // last argument. False after printing an error.
  bool parse_option() {
    const char* option = argv[i];
    // Anything that is not a dash option or has no known prefix is left untouched and unblanked
    // for other parsers.
    if (option[0] != '-' || !has_prefix(option)) return true;
    // Takes no argument. It only sets the flag and blanks itself.
    if (strcmp(option, "-filtered_transform") == 0) {
      transform.filtered = true;
      consume(0);
      return true;
    }
    // Matched as prefixes.
    if (strncmp(option, "-set_classification", 19) == 0 || strncmp(option, "-set_extended_classification", 28) == 0) {
      // Matched by prefix, so both spellings and any longer name starting with them build the same
      // set-classification operation. This runs before find_row, and the row is kept out of the
      // table so exact lookup never sees it.
      return parse_fixed(set_classification_row);
    }
    // Also prefix-matched, through its own row that keeps the ID within 16 bits.
    if (strncmp(option, "-set_point_source", 17) == 0) return parse_fixed(set_point_source_row);
    // The text after the 36-character prefix names the channel, for example "red" in
    // "-multiply_scaled_intensity_into_RGB_red".
    if (strncmp(option, "-multiply_scaled_intensity_into_RGB_", 36) == 0) return parse_multiply(option + 36, false);
    // The prefix is one character longer here, so the channel word starts at 37.
    if (strncmp(option, "-multiply_divided_intensity_into_RGB_", 37) == 0) return parse_multiply(option + 37, true);
    // The three transform forms take comma-separated numbers that the table's
    // one-value-per-argument scans cannot read.
    if (strcmp(option, "-transform_helmert") == 0) return parse_helmert();
    if (strcmp(option, "-transform_affine") == 0) return parse_affine();
    if (strcmp(option, "-transform_matrix") == 0) return parse_matrix();
    // Reached only by names not matched above. An unknown name returns true below and is left for
    // other parsers.
    if (const Row* row = find_row(option)) return parse_fixed(*row);
    return true;  // a prefix without a known continuation: not ours
  }

  // Defined after the class and kept out of `rows`, because these two options are matched by
  // prefix rather than by find_row.
  static const Row set_classification_row;
  static const Row set_point_source_row;

  // Fills values[0..count-1] from the arguments after argv[i]. Prints one message and answers
  // false on the first problem.
  bool read_values(const Row& row, Value* values) {
    const int count = count_of(row);
    // The option's arguments take indices i+1 to i+count, so i+count must be below argc. With argc
    // 3, i 1 and count 2 only argv[2] exists, and 3 >= 3 reports the shortage.
    if (i + count >= argc) {
      // The row's own format takes the option as typed as its only argument.
      if (row.missing) {
        fprintf(stderr, row.missing, argv[i]);
      } else {
        print_needs(argv[i], count, row.names);
        fprintf(stderr, "\n");
      }
      return false;
    }
    for (int k = 0; k < count; k++) {
      const char* argument = argv[i + 1 + k];
      Value value;
      // Writing the widest member clears the slot before a narrower member is scanned into it.
      value.f64 = 0.0;
      bool ok = true;
      switch (row.scans[k]) {
        case 'l': ok = scan_prefix_double(argument, &value.f64); break;
        case 'f': ok = scan_prefix_float(argument, &value.f32); break;
        case 'd': ok = scan_prefix_int32(argument, &value.i32); break;
        case 'u': ok = scan_prefix_uint32(argument, &value.u32); break;
        // A file-name argument ('s') needs only to be non-empty. An entry already blanked by
        // another parser therefore counts as unreadable.
        default: ok = argument[0] != '\0'; break;
      }
      // The row's printer gets the 0-based index and the raw text. Rows without one use bad_named.
      if (!ok) {
        (row.bad ? row.bad : bad_named)(row, argv[i], k, argument);
        return false;
      }
      // Stored only after a successful scan, so the values array never holds a half-read argument.
      values[k] = value;
    }
    return true;
  }

  bool parse_fixed(const Row& row) {
    // Room for eight arguments. The longest scans string in use has four letters.
    Value values[8];
    if (!read_values(row, values)) return false;
    // args points at the first argument, so the check and the builder see the raw text of argument
    // k as args[k].
    if (row.check && !row.check(row, argv[i], values, argv + i + 1)) return false;
    // The operation is built before consume blanks the argument strings, so builders that read `a`
    // still see the file name.
    transform.add_operation(row.make(values, transform.registers, argv + i + 1));
    // Blanks the option and its arguments and leaves i on the last one, for run's i++ to step
    // past.
    consume(count_of(row));
    return true;
  }

  // "-multiply_scaled_intensity_into_RGB_<channel> scale" and the divided
  // form "... divisor" (factor 1 / divisor).
  bool parse_multiply(const char* channel_word, bool divided) {
    // Picks the argument label for the messages.
    const char* what = divided ? "divisor" : "scale";
    // Unlike parse_fixed, the argument count is checked before the channel word is known. A bad
    // channel with no argument still reports the missing argument.
    if (i + 1 >= argc) {
      if (divided) {
        fprintf(stderr, "ERROR: '%s' needs 1 argument: divisor \n", argv[i]);
      } else {
        fprintf(stderr, "ERROR: '%s' needs 1 argument: scale\n", argv[i]);
      }
      return false;
    }
    float value;
    if (!scan_prefix_float(argv[i + 1], &value)) {
      fprintf(stderr, "ERROR: '%s' needs 1 argument: %s but '%s' is no valid %s\n", argv[i], what, argv[i + 1], what);
      return false;
    }
    // Zero is refused in both forms. In the divided form it would be a division by zero.
    if (value == 0.0f) {
      fprintf(stderr, "ERROR: '%s' needs 1 argument: %s but '%g' is no valid %s\n", argv[i], what, value, what);
      return false;
    }
    // The position in this list is the channel number passed on: red 0, green 1, blue 2, nir 3.
    static const char* const words[4] = {"red", "green", "blue", "nir"};
    for (uint32_t channel = 0; channel < 4; channel++) {
      if (strcmp(channel_word, words[channel]) == 0) {
        transform.add_operation(
            new LASoperationMultiplyScaledIntensityIntoRGB(channel, divided ? 1.0f / value : value));
        consume(1);
        return true;
      }
    }
    // Neither the option nor its argument is blanked, so both stay in argv for other parsers.
    return true;  // an unknown channel: not ours
  }

  // Reads up to `capacity` comma-separated doubles from one argument, as
  // sscanf with "%lf,%lf,..." does; returns how many were read.
  static int read_comma_values(const char* text, double* values, int capacity) {
    // "1.5,2,3" gives 3 and "1,2,x" gives 2. Reading stops at the first field that cannot be read
    // or at the first number not followed by a comma.
    int count = 0;
    const char* p = text;
    while (count < capacity) {
      char* end = nullptr;
      // Uses the same prefix rule as the single-value scans, so text after a number is tolerated.
      // "1,2,3abc" reads 3 values and stops at the 'a'.
      if (!scan_prefix_double(p, &values[count])) break;
      // Skip what strtod read: leading blanks and the number.
      const double ignored = strtod(p, &end);
      (void)ignored;
      count++;
      p = end;
      // Anything but a comma after a number ends the list. A trailing comma, as in "1,2,", then
      // fails on the empty field and keeps the count at 2.
      if (*p != ',') break;
      p++;
    }
    return count;
  }

  bool parse_helmert() {
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs 1 argument: 3 or 7 comma separated parameters\n", argv[i]);
      return false;
    }
    double v[8];
    // Capacity 8 is one more than the largest accepted count, so eight or more values give a count
    // of 8 and are refused rather than cut to seven.
    const int count = read_comma_values(argv[i + 1], v, 8);
    // Three values are taken as a plain translation in x, y and z.
    if (count == 3) {
      transform.add_operation(new LASoperationTranslateXYZ(v[0], v[1], v[2]));
    } else if (count == 7) {
      transform.add_operation(new LASoperationTransformHelmert(v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
    } else {
      fprintf(stderr, "ERROR: '%s' needs 3 or 7 comma separated parameters as argument\n", argv[i]);
      return false;
    }
    consume(1);
    return true;
  }

  bool parse_affine() {
    if (i + 1 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs 1 argument: 4 comma separated parameters\n", argv[i]);
      return false;
    }
    double v[5];
    // Capacity 5 with an exact test for 4 refuses a fifth value instead of ignoring it.
    if (read_comma_values(argv[i + 1], v, 5) != 4) {
      fprintf(stderr, "ERROR: '%s' needs 4 comma separated parameters as argument\n", argv[i]);
      return false;
    }
    transform.add_operation(new LASoperationTransformAffine(v[0], v[1], v[2], v[3]));
    consume(1);
    return true;
  }

  bool parse_matrix() {
    // Needs four arguments after the option, at indices i+1 to i+4.
    if (i + 4 >= argc) {
      fprintf(stderr, "ERROR: '%s' needs 4 arguments: 4 x 3 comma separated values\n", argv[i]);
      return false;
    }
    double m[12];
    for (int row = 0; row < 4; row++) {
      double v[4];
      // Each argument must hold exactly three values. Capacity 4 makes a fourth value visible, so
      // it is refused.
      if (read_comma_values(argv[i + 1 + row], v, 4) != 3) {
        fprintf(stderr, "ERROR: '%s' needs 4 arguments: 4 x 3 comma separated values\n", argv[i]);
        return false;
      }
      // Row-major: argument r fills m[3r] to m[3r+2], so the third argument lands in m[6], m[7]
      // and m[8].
      for (int k = 0; k < 3; k++) m[3 * row + k] = v[k];
    }
    transform.add_operation(new LASoperationTransformMatrix(m));
    consume(4);
    return true;
  }

  // Blanks the option at argv[i] and its `count` arguments and moves i to
  // the last of them.
  void consume(int count) {
    // k runs to count inclusive, so the option itself is blanked too. With i 5 and count 2,
    // argv[5] to argv[7] become empty and i becomes 7. This writes into the caller's strings,
    // which must be writable.
    for (int k = 0; k <= count; k++) argv[i + k][0] = '\0';
    i += count;
  }

  LAStransform& transform;
  int argc;
  char** argv;
  // The index of the option being parsed. run and consume both move it.
  int i = 1;
};

// -set_classification and -set_extended_classification both use this row, and its missing and bad
// messages name "-set_classification"'s single argument "classification".
const Row LAStransformParser::set_classification_row = {
    "-set_classification", "u", "classification",
    [](const Value* v, LASregisters, char* const*) -> LASoperation* {
      // The check has already limited the value to 255, so the cast to int32_t keeps it intact.
      return new LASoperationSetClassification(static_cast<int32_t>(v[0].u32));
    },
    check_set_classification, nullptr, nullptr};

// Its own missing format wording keeps the "need" form used for the flags, with the label psid.
const Row LAStransformParser::set_point_source_row = {
    "-set_point_source", "u", "psid",
    [](const Value* v, LASregisters, char* const*) -> LASoperation* {
      return new LASoperationSetPointSource(static_cast<int32_t>(v[0].u32));
    },
    check_point_source, nullptr, "ERROR: '%s' need 1 argument: psid\n"};

// All registers start at zero. reset sets them back to zero the same way.
LAStransform::LAStransform() {
  for (double& r : registers) r = 0.0;
}

// clean deletes every operation and the filter, which the transform owns once they are handed to
// it.
LAStransform::~LAStransform() { clean(); }

// Prints the help groups defined above.
void LAStransform::usage() { print_help_groups(help_groups); }

// A parser object holds the running index for one pass. Operations added before a failure remain
// in the transform.
bool LAStransform::parse(int argc, char* argv[]) {
  LAStransformParser parser(*this, argc, argv);
  return parser.run();
}

bool LAStransform::parse(char* string) {
  // run starts at index 1, so the vector needs a program-name slot. An empty name is supplied for
  // it here.
  char program[1] = {'\0'};
  std::vector<char*> argv = split_at_blanks(string, program);
  return parse(static_cast<int>(argv.size()), argv.data());
}

// Copies the text into a NUL-terminated buffer because the char* overload takes a modifiable
// string. The copy lives until the parse returns.
bool LAStransform::parse(const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return parse(copy.data());
}

// Writes the filter's criteria and the "filtered_transform" option first, then each operation's
// command in list order. Returns the full length. The string overload calls it with nullptr and 0
// only to learn that length.
int LAStransform::format_commands(char* buffer, size_t size) const {
  LAScommand command(buffer, size);
  // The criteria and the filtered option are written whenever a filter is set, whatever the
  // `filtered` flag holds.
  if (filter != nullptr) {
    for (uint32_t k = 0; k < filter->get_number_of_criteria(); k++) command.add_criterion(filter->get_criterion(k));
    command.option("filtered_transform");
  }
  for (const LASoperation* operation : operations) operation->write_command(command);
  return command.length();
}

std::string LAStransform::format_commands() const {
  const int length = format_commands(nullptr, 0);
  // One extra byte gives the writer room for its terminator.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  format_commands(&text[0], text.size());
  // Drops that terminator so the string holds exactly `length` characters.
  text.resize(static_cast<size_t>(length));
  return text;
}

// Takes ownership: clean and delete_operation later delete the object. Returns its position, which
// is the last index in the list.
uint32_t LAStransform::add_operation(LASoperation* operation) {
  operations.push_back(operation);
  return static_cast<uint32_t>(operations.size() - 1);
}

// Deletes only the first operation whose name() matches. Later ones with the same name stay, and
// an unknown name changes nothing.
void LAStransform::delete_operation(const char* name) {
  for (size_t k = 0; k < operations.size(); k++) {
    if (strcmp(operations[k]->name(), name) == 0) {
      delete operations[k];
      operations.erase(operations.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

// Matches by address, deletes the object and removes it from the list. A pointer the transform
// does not hold is ignored.
void LAStransform::delete_operation(const LASoperation* operation) {
  for (size_t k = 0; k < operations.size(); k++) {
    if (operations[k] == operation) {
      delete operations[k];
      operations.erase(operations.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

// Removes the first existing "set_point_source" operation and appends the new one at the end, so
// it now runs after the others.
void LAStransform::set_point_source(uint16_t psid) {
  delete_operation("set_point_source");
  add_operation(new LASoperationSetPointSource(psid));
}

// Deletes the old filter unless it is the same object, then takes ownership of the new one.
// Passing nullptr also clears `filtered`.
void LAStransform::set_filter(LASfilter* new_filter) {
  if (filter != new_filter) delete filter;
  filter = new_filter;
  if (filter == nullptr) filtered = false;
}

// Prints one warning per operation with a non-zero overflow count. Each command is formatted into
// a 256-byte buffer for the message.
void LAStransform::check_for_overflow() const {
  for (const LASoperation* operation : operations) {
    if (operation->get_overflow() != 0) {
      char command[256];
      operation->format_command(command, sizeof(command));
      fprintf(stderr, "WARNING: total of %" PRId64 " overflows caused by '%s'\n", operation->get_overflow(), command);
    }
  }
}

// Unlike reset, this deletes the operations and the filter and leaves an empty transform.
// shrink_to_fit also asks to release the list's storage.
void LAStransform::clean() {
  for (LASoperation* operation : operations) delete operation;
  operations.clear();
  operations.shrink_to_fit();
  delete filter;
  filter = nullptr;
  filtered = false;
}

// Keeps every operation and the filter but resets their state, and zeroes the registers as the
// constructor does, so the same transform can run again.
void LAStransform::reset() {
  for (LASoperation* operation : operations) operation->reset();
  if (filter != nullptr) filter->reset();
  for (double& r : registers) r = 0.0;
}

// The bitwise OR of every operation's needed fields and the filter's, if one is set. An empty
// transform with no filter answers 0.
uint32_t LAStransform::needed_fields() const {
  uint32_t fields = 0;
  for (const LASoperation* operation : operations) fields |= operation->needed_fields();
  if (filter != nullptr) fields |= filter->needed_fields();
  return fields;
}
