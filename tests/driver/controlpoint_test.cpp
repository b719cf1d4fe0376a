#include <gtest/gtest.h>

#include <string>

#include "driver/controlpoint.h"

namespace {

struct ParseCase {
  const char* name;
  const char* parse_string;
  const char* line;
  bool accepted;
  double x, y, z;
  char separator;  // checked only for accepted lines
};

const ParseCase parse_cases[] = {
    {"label then xyz, space", "sxyz", "A1 450.25 120.75 31.4\n", true, 450.25, 120.75, 31.4, ' '},
    {"label then xyz, tab", "sxyz", "A1\t450.25\t120.75\t31.4\n", true, 450.25, 120.75, 31.4, '\t'},
    {"label then xyz, comma", "sxyz", "A1,450.25,120.75,31.4\n", true, 450.25, 120.75, 31.4, ','},
    {"label then xyz, semicolon", "sxyz", "A1;450.25;120.75;31.4\n", true, 450.25, 120.75, 31.4, ';'},
    {"runs of mixed separators are one", "xyz", "1,, ;\t2;;3\n", true, 1, 2, 3, ','},
    {"skips between fields", "xsysz", "1 9 2 9 3\n", true, 1, 2, 3, ' '},
    {"trailing s needs a fourth field", "xyzs", "1 2 3\n", false, 0, 0, 0, ' '},
    {"trailing s with a fourth field", "xyzs", "1 2 3 label\n", true, 1, 2, 3, ' '},
    {"heading of column names", "xyz", "x,y,z\n", false, 0, 0, 0, ' '},
    {"unit letters after the numbers", "xyz", "1.5m,2.5m,3.5m\n", true, 1.5, 2.5, 3.5, ','},
    {"two leading spaces give the space", "xyz", "  1,2,3\n", true, 1, 2, 3, ' '},
    {"too few fields", "xyz", "1 2\n", false, 0, 0, 0, ' '},
    {"too few fields, trailing separator", "xyz", "1 2 \n", false, 0, 0, 0, ' '},
    {"empty line", "xyz", "\n", false, 0, 0, 0, ' '},
    {"no line feed at end of file", "xyz", "1 2 3", true, 1, 2, 3, ' '},
    {"carriage return ends the last field", "xyz", "1 2 3\r\n", true, 1, 2, 3, ' '},
    {"letter given twice: later value stands", "xxyz", "1 2 3 4\n", true, 2, 3, 4, ' '},
    {"field order follows the letters", "zyx", "3 2 1\n", true, 1, 2, 3, ' '},
    {"parse string without z", "xy", "1 2 3\n", false, 0, 0, 0, ' '},
    {"not a number in a coordinate field", "xyz", "1 two 3\n", false, 0, 0, 0, ' '},
    {"NaN is no coordinate", "xyz", "nan 2 3\n", false, 0, 0, 0, ' '},
    {"overflow to infinity is no coordinate", "xyz", "1 2 1e999\n", false, 0, 0, 0, ' '},
    {"negative and exponent values", "xyz", "-1.25e2;+7;-0\n", true, -125, 7, 0, ';'},
};

TEST(ParseControlPoint, CaseTable) {
  for (const ParseCase& c : parse_cases) {
    SCOPED_TRACE(c.name);
    ControlPoint cp;
    testing::internal::CaptureStderr();
    bool accepted = parse_control_point(c.parse_string, c.line, &cp);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) continue;
    EXPECT_EQ(cp.x, c.x);
    EXPECT_EQ(cp.y, c.y);
    EXPECT_EQ(cp.z, c.z);
    EXPECT_EQ(find_output_separator(c.line), c.separator);
  }
}

// An unknown letter is reported for every line, with the rest of the parse
// string, and does not stop the line from being a control point.
TEST(ParseControlPoint, UnknownLetterIsReportedAndPassedOver) {
  ControlPoint cp;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(parse_control_point("sxqyz", "P7 1 2 3\n", &cp));
  ASSERT_TRUE(parse_control_point("sxqyz", "P8 4 5 6\n", &cp));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: next symbol 'qyz' unknown in parse control string\n"
            "ERROR: next symbol 'qyz' unknown in parse control string\n");
  EXPECT_EQ(cp.x, 4);
  EXPECT_EQ(cp.y, 5);
  EXPECT_EQ(cp.z, 6);
}

// The unknown letter does not consume a field: "xXyz" still reads 1 2 3.
TEST(ParseControlPoint, UnknownLetterConsumesNoField) {
  ControlPoint cp;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(parse_control_point("xXyz", "1 2 3\n", &cp));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cp.y, 2);
  EXPECT_EQ(cp.z, 3);
}

struct LabelCase {
  const char* name;
  const char* parse_string;
  const char* line;
  bool accepted;
  const char* label;  // checked only for accepted lines
  double x, y, z;
};

const LabelCase label_cases[] = {
    {"label first", "lxyz", "open 1 2 3\n", true, "open", 1, 2, 3},
    {"label last, line feed is no part of it", "xyzl", "1,2,3,forest\n", true, "forest", 1, 2, 3},
    {"label last, carriage return is no part of it", "xyzl", "1;2;3;urban\r\n", true, "urban", 1, 2, 3},
    {"label between skipped and read fields", "slxyz", "CP1,tall_grass,1,2,3\n", true, "tall_grass", 1, 2, 3},
    {"label that looks like a number", "xyzl", "1 2 3 42\n", true, "42", 1, 2, 3},
    {"label with bytes beyond ASCII", "lxyz", "Wald\xc3\xa4 1 2 3\n", true, "Wald\xc3\xa4", 1, 2, 3},
    // Empty fields do not exist: the label column left blank in the middle
    // of a line takes the next field, and the line loses its z.
    {"blank label column first", "lxyz", ",1,2,3\n", false, "", 0, 0, 0},
    {"blank label column in the middle, too few fields", "slxyz", "CP1,,1,2,3\n", false, "", 0, 0, 0},
    {"blank label column at the end", "xyzl", "1,2,3,\n", true, "", 1, 2, 3},
    {"label column missing at the end", "xyzl", "1,2,3\n", true, "", 1, 2, 3},
    {"label column missing without line feed", "xyzl", "1 2 3", true, "", 1, 2, 3},
    // A label holding a separator ends at it; the rest is the next field.
    {"label with a space in a comma file, last", "xyzl", "1,2,3,open ground\n", true, "open", 1, 2, 3},
    {"label with a space in a comma file, first", "lxyz", "open ground,1,2,3\n", false, "", 0, 0, 0},
    {"label given twice: later stands", "lxyzl", "a 1 2 3 b\n", true, "b", 1, 2, 3},
};

TEST(ParseControlPoint, LabelTable) {
  for (const LabelCase& c : label_cases) {
    SCOPED_TRACE(c.name);
    ControlPoint cp;
    testing::internal::CaptureStderr();
    const bool accepted = parse_control_point(c.parse_string, c.line, &cp);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(accepted, c.accepted);
    if (!accepted) continue;
    EXPECT_EQ(std::string(cp.label), c.label);
    EXPECT_EQ(cp.x, c.x);
    EXPECT_EQ(cp.y, c.y);
    EXPECT_EQ(cp.z, c.z);
  }
}

// A label left over from an earlier line never sticks to the next one.
TEST(ParseControlPoint, LabelIsClearedForEveryLine) {
  ControlPoint cp;
  ASSERT_TRUE(parse_control_point("xyzl", "1 2 3 forest\n", &cp));
  EXPECT_EQ(cp.label, "forest");
  ASSERT_TRUE(parse_control_point("xyz", "1 2 3 forest\n", &cp));
  EXPECT_TRUE(cp.label.empty());
}

// The letter 'l' at the end of any parse string never changes which lines
// are control points, nor their coordinates, nor the output separator.
TEST(ParseControlPoint, TrailingLabelLetterChangesNothingElse) {
  for (const ParseCase& c : parse_cases) {
    SCOPED_TRACE(c.name);
    ControlPoint plain;
    ControlPoint labelled;
    const std::string with_label = std::string(c.parse_string) + "l";
    const bool accepted = parse_control_point(c.parse_string, c.line, &plain);
    ASSERT_EQ(parse_control_point(with_label.c_str(), c.line, &labelled), accepted);
    if (!accepted) continue;
    EXPECT_EQ(labelled.x, plain.x);
    EXPECT_EQ(labelled.y, plain.y);
    EXPECT_EQ(labelled.z, plain.z);
  }
}

// 'l' reads its field where 's' would skip it: the same lines are accepted
// with the same coordinates, except that a label may be missing at the end
// of a line where a skipped field may not.
TEST(ParseControlPoint, LabelLetterReadsWhereSkipWouldSkip) {
  for (const ParseCase& c : parse_cases) {
    SCOPED_TRACE(c.name);
    std::string with_label = c.parse_string;
    for (char& letter : with_label) {
      if (letter == 's') letter = 'l';
    }
    ControlPoint plain;
    ControlPoint labelled;
    const bool accepted = parse_control_point(c.parse_string, c.line, &plain);
    const bool labelled_accepted = parse_control_point(with_label.c_str(), c.line, &labelled);
    if (std::string(c.name) == "trailing s needs a fourth field") {
      EXPECT_TRUE(labelled_accepted);
      continue;
    }
    ASSERT_EQ(labelled_accepted, accepted);
    if (!accepted) continue;
    EXPECT_EQ(labelled.x, plain.x);
    EXPECT_EQ(labelled.y, plain.y);
    EXPECT_EQ(labelled.z, plain.z);
  }
}

}  // namespace
