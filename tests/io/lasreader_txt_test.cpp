// The text reader: parse-string letters, the header it builds (with and
// without the populate pass), PTS and PTX blocks, extra attributes, and the
// lines it must refuse.
#include "io/lasreader_txt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/open_compressed.h"
#include "support/tempdir.h"

namespace {

using lastest::TempDir;

struct Opened {
  // Everything written to stderr during open, which includes warnings for the first data line,
  // because that line is parsed while opening.
  std::string messages;
  bool ok = false;
};

// Opens `text` (written to a file) with the reader; the messages printed.
Opened open_text(LASreaderTXT& reader, const TempDir& dir, const std::string& text, const char* parse,
                 bool populate = false, uint8_t point_type = 0, uint32_t skip = 0) {
  // Every call writes the same file name, so each open overwrites the text of the previous one in
  // a shared TempDir; a reader must be opened before the next write replaces its file.
  const std::string path = dir.write("points.txt", text);
  // Capture has to start before open, or the populate-pass count and the warnings from the first
  // line parsed at open would go to the terminal and not into `messages`.
  testing::internal::CaptureStderr();
  Opened o;
  // Arguments go in the order path, point type, parse string, lines to skip, populate; a point
  // type of 0 lets the parse string choose the format.
  o.ok = reader.open(path.c_str(), point_type, parse, skip, populate);
  o.messages = testing::internal::GetCapturedStderr();
  return o;
}

// Reads every point; the messages printed while reading.
std::string read_all(LASreaderTXT& reader, std::vector<std::vector<double>>* xyz = nullptr) {
  testing::internal::CaptureStderr();
  // Lines the reader skips never reach this loop, so `xyz` holds only points that parsed.
  while (reader.read_point()) {
    // The getters apply scale and offset to the stored integers, so the values collected are
    // quantized, not the text as written.
    if (xyz != nullptr) xyz->push_back({reader.point.get_x(), reader.point.get_y(), reader.point.get_z()});
  }
  return testing::internal::GetCapturedStderr();
}

// Record lengths follow the point formats: 20 bytes for format 0, 28 with GPS time, 26 with RGB,
// and 34 with both. Formats 6 to 8 need minor version 4 and the 375-byte header; the others get
// minor version 2 and 227 bytes.
TEST(LASreaderTXT, PointTypeFollowsTheParseString) {
  struct Case {
    const char* parse;
    const char* line;
    int type;
    int record_length;
    int version_minor;
  };
  // 'o' exists only in extended points, so it gives format 6; 'l' with RGB gives 7 and 'I' gives
  // 8. 'H' reads a colour like RGB does, so it gives format 2.
  const Case cases[] = {
      {"xyz", "1 2 3", 0, 20, 2},          {"xyzt", "1 2 3 4", 1, 28, 2},
      {"xyzRGB", "1 2 3 4 5 6", 2, 26, 2}, {"xyztRGB", "1 2 3 4 5 6 7", 3, 34, 2},
      {"xyzo", "1 2 3 1", 6, 30, 4},       {"xyzlRGB", "1 2 3 1 4 5 6", 7, 36, 4},
      {"xyzIRGB", "1 2 3 4 5 6 7", 8, 38, 4}, {"xyzH", "1 2 3 ff8000", 2, 26, 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parse);
    LASreaderTXT reader;
    const Opened o = open_text(reader, dir, std::string(c.line) + "\n", c.parse);
    ASSERT_TRUE(o.ok) << o.messages;
    EXPECT_EQ(reader.header.point_data_format, c.type);
    EXPECT_EQ(reader.header.point_data_record_length, c.record_length);
    EXPECT_EQ(reader.header.version_minor, c.version_minor);
    EXPECT_EQ(reader.header.header_size, c.version_minor == 4 ? 375 : 227);
    EXPECT_STREQ(reader.header.generating_software, "via LASreaderTXT (221128)");
  }
}

TEST(LASreaderTXT, ForcedPointTypes) {
  TempDir dir;
  // A forced type wins over the type the parse string would give, even when the string holds only
  // x, y and z.
  for (int type : {1, 2, 3, 6, 7, 8}) {
    LASreaderTXT reader;
    EXPECT_TRUE(open_text(reader, dir, "1 2 3\n", "xyz", false, static_cast<uint8_t>(type)).ok) << type;
    EXPECT_EQ(reader.header.point_data_format, type);
  }
  // For these types open returns false.
  for (int type : {4, 5, 9, 10}) {
    LASreaderTXT reader;
    EXPECT_FALSE(open_text(reader, dir, "1 2 3\n", "xyz", false, static_cast<uint8_t>(type)).ok) << type;
  }
}

// Each letter takes one field in order, and 's' drops "word". Commas, semicolons, tabs and spaces
// all separate fields.
TEST(LASreaderTXT, EveryLetterOfLegacyPoints) {
  TempDir dir;
  LASreaderTXT reader;
  // Fields separated by every separator, with a word to skip.
  const Opened o = open_text(reader, dir, "10.5,20.25;30.125\t7.5 300 -12 2 3 5 6 777 1 1 1 1 1 word 100 200 300\n",
                             "xyztiarncupdehkgsRGB");
  ASSERT_TRUE(o.ok) << o.messages;
  ASSERT_TRUE(reader.read_point());
  const LASpoint& p = reader.point;
  EXPECT_DOUBLE_EQ(p.get_x(), 10.5);
  EXPECT_DOUBLE_EQ(p.get_y(), 20.25);
  // At the default scale of 0.01, 30.125 is 3012.5 units, which rounds to 30.12 or 30.13, so the
  // check allows half a step.
  EXPECT_NEAR(p.get_z(), 30.125, 0.005);
  EXPECT_EQ(p.gps_time, 7.5);
  EXPECT_EQ(p.intensity, 300);
  EXPECT_EQ(p.scan_angle_rank, -12);
  EXPECT_EQ(p.return_number, 2);
  EXPECT_EQ(p.number_of_returns, 3);
  EXPECT_EQ(p.classification, 5);
  EXPECT_EQ(p.user_data, 6);
  EXPECT_EQ(p.point_source_ID, 777);
  EXPECT_EQ(p.scan_direction_flag, 1);
  EXPECT_EQ(p.edge_of_flight_line, 1);
  EXPECT_EQ(p.withheld_flag, 1);
  EXPECT_EQ(p.keypoint_flag, 1);
  EXPECT_EQ(p.synthetic_flag, 1);
  EXPECT_EQ(p.rgb[0], 100);
  EXPECT_EQ(p.rgb[1], 200);
  // Blue is 300, more than 255, and is kept as given, so colour is not cut to eight bits.
  EXPECT_EQ(p.rgb[2], 300);
  // The file has one line, so the second read ends the points.
  EXPECT_FALSE(reader.read_point());
}

// Fields go x1 y2 z3 a-3.0 r9 n12 c40 o1 k1 l2 h1 g1 I1 R2 G3 B4 E3 u1. With format 8, 9 and 12
// fit the four-bit return fields, so no warning is expected.
TEST(LASreaderTXT, EveryLetterOfExtendedPoints) {
  TempDir dir;
  LASreaderTXT reader;
  const Opened o =
      open_text(reader, dir, "1 2 3 -3.0 9 12 40 1 1 2 1 1 1 2 3 4 3 1\n", "xyzarncoklhgIRGBEu", false);
  ASSERT_TRUE(o.ok) << o.messages;
  // 'I' (near infrared) makes format 8, and rgb[3] carries its value.
  EXPECT_EQ(reader.header.point_data_format, 8);
  ASSERT_TRUE(reader.read_point());
  const LASpoint& p = reader.point;
  EXPECT_EQ(p.extended_scan_angle, -500);  // -3 degrees in 0.006 units
  // E (echo code 3: 2 of 2) comes after r and n and wins.
  EXPECT_EQ(p.extended_return_number, 2);
  EXPECT_EQ(p.extended_number_of_returns, 2);
  EXPECT_EQ(p.extended_classification, 40);
  EXPECT_EQ(p.classification, 0);  // above 31: 0 in the legacy field
  EXPECT_TRUE(p.get_extended_overlap_flag());
  EXPECT_EQ(p.keypoint_flag, 1);
  EXPECT_EQ(p.extended_scanner_channel, 2);
  EXPECT_EQ(p.withheld_flag, 1);
  EXPECT_EQ(p.synthetic_flag, 1);
  EXPECT_EQ(p.rgb[3], 1);
  EXPECT_EQ(p.rgb[0], 2);
  EXPECT_EQ(p.rgb[1], 3);
  EXPECT_EQ(p.rgb[2], 4);
  EXPECT_EQ(p.user_data, 1);
}

TEST(LASreaderTXT, HexadecimalColourAndIntensity) {
  TempDir dir;
  LASreaderTXT reader;
  // The colour may be quoted. "ff8001" splits into bytes 255, 128 and 1. A 'J' value of FFFFFF is
  // full scale and maps to 255.
  ASSERT_TRUE(open_text(reader, dir, "1 2 3 \"ff8001\" FFFFFF\n1 2 3 000000 7FFFFF\n", "xyzHJ").ok);
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.rgb[0], 255);
  EXPECT_EQ(reader.point.rgb[1], 128);
  EXPECT_EQ(reader.point.rgb[2], 1);
  EXPECT_EQ(reader.point.intensity, 255);
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.rgb[0], 0);
  EXPECT_EQ(reader.point.intensity, 127);  // 0x7FFFFF / 0xFFFFFF * 255 truncated
}

// Each row forces a point type, puts one value in the fourth field, and gives the exact stderr
// text and the stored value read back through its getter. For example, 70000 wraps to 70000 -
// 65536 = 4464, 130 as a char becomes 130 - 256 = -126, and 9 keeps its low three bits, 9 & 7 = 1.
TEST(LASreaderTXT, OutOfRangeValuesAreStoredAsDocumentedWithAWarning) {
  TempDir dir;
  struct Row {
    const char* name;
    const char* parse;
    uint8_t type;
    const char* value;
    const char* warning;
    int expected;
    int (*get)(const LASpoint&);
  };
  const Row rows[] = {
      {"intensity wraps", "xyzi", 0, "70000", "WARNING: intensity 70000 is out of range of unsigned short\n", 4464,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"negative intensity", "xyzi", 0, "-5", "WARNING: intensity -5 is out of range of unsigned short\n", 0,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"classification clamped", "xyzc", 1, "40", "WARNING: classification 40 is larger than 31. clamping ...\n", 31,
       [](const LASpoint& p) { return static_cast<int>(p.classification); }},
      {"negative classification", "xyzc", 0, "-2", "WARNING: classification -2 is negative. zeroing ...\n", 0,
       [](const LASpoint& p) { return static_cast<int>(p.classification); }},
      {"extended classification", "xyzc", 6, "300",
       "WARNING: extended classification 300 is larger than 255. clamping ...\n", 255,
       [](const LASpoint& p) { return static_cast<int>(p.extended_classification); }},
      {"user data", "xyzu", 0, "256", "WARNING: user data 256 is out of range of unsigned char\n", 255,
       [](const LASpoint& p) { return static_cast<int>(p.user_data); }},
      {"point source", "xyzp", 0, "-1", "WARNING: point source ID -1 is out of range of unsigned short\n", 0,
       [](const LASpoint& p) { return static_cast<int>(p.point_source_ID); }},
      {"return number", "xyzr", 0, "9", "WARNING: return number 9 is out of range of three bits\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.return_number); }},
      {"extended return number", "xyzr", 6, "17", "WARNING: return number 17 is out of range of four bits\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.extended_return_number); }},
      {"number of returns", "xyzn", 0, "8",
       "WARNING: number of returns of given pulse 8 is out of range of three bits\n", 0,
       [](const LASpoint& p) { return static_cast<int>(p.number_of_returns); }},
      {"scan angle", "xyza", 0, "130", "WARNING: scan angle 130 is out of range of char\n", -126,
       [](const LASpoint& p) { return static_cast<int>(p.scan_angle_rank); }},
      {"scan direction", "xyzd", 0, "2", "WARNING: direction of scan flag 2 is out of range of boolean flag\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.scan_direction_flag); }},
      {"edge", "xyze", 0, "3", "WARNING: edge of flight line flag 3 is out of range of boolean flag\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.edge_of_flight_line); }},
      {"withheld", "xyzh", 0, "2", "WARNING: withheld flag 2 is out of range of single bit\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.withheld_flag); }},
      {"keypoint", "xyzk", 0, "5", "WARNING: keypoint flag 5 is out of range of single bit\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.keypoint_flag); }},
      {"overlap", "xyzo", 0, "7", "WARNING: overlap flag 7 is out of range of single bit\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.get_extended_overlap_flag()); }},
      {"scanner channel", "xyzl", 0, "5", "WARNING: scanner channel 5 is out of range of two bits\n", 1,
       [](const LASpoint& p) { return static_cast<int>(p.extended_scanner_channel); }},
      {"echo code", "xyzE", 0, "7", "WARNING: terrasolid echo encoding 7 is out of range of 0 to 3\n", 3,
       [](const LASpoint& p) { return static_cast<int>(p.number_of_returns); }},
      // The edges of the ranges, and values written in other ways.
      {"largest intensity", "xyzi", 0, "65535", "", 65535,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"intensity one beyond", "xyzi", 0, "65536", "WARNING: intensity 65536 is out of range of unsigned short\n", 0,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"intensity rounded half up", "xyzi", 0, "2.5", "", 3,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"intensity rounding to the wrap", "xyzi", 0, "65535.5", "", 0,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"intensity beyond by a fraction", "xyzi", 0, "65535.6",
       "WARNING: intensity 65535.6 is out of range of unsigned short\n", 0,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"negative zero intensity", "xyzi", 0, "-0", "", 0,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"intensity with a sign", "xyzi", 0, "+12", "", 12,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"intensity with an exponent", "xyzi", 0, "1.2e2", "", 120,
       [](const LASpoint& p) { return static_cast<int>(p.intensity); }},
      {"largest classification", "xyzc", 1, "31", "", 31,
       [](const LASpoint& p) { return static_cast<int>(p.classification); }},
      {"classification one beyond", "xyzc", 1, "32", "WARNING: classification 32 is larger than 31. clamping ...\n",
       31, [](const LASpoint& p) { return static_cast<int>(p.classification); }},
      {"largest extended classification", "xyzc", 6, "255", "", 255,
       [](const LASpoint& p) { return static_cast<int>(p.extended_classification); }},
      {"classification followed by text", "xyzc", 0, "7abc", "", 7,
       [](const LASpoint& p) { return static_cast<int>(p.classification); }},
      {"classification with a sign", "xyzc", 0, "+3", "", 3,
       [](const LASpoint& p) { return static_cast<int>(p.classification); }},
      {"classification with leading zeros", "xyzc", 0, "00000000000000000005", "", 5,
       [](const LASpoint& p) { return static_cast<int>(p.classification); }},
  };
  // Each row gets a fresh reader, so no state carries from one row to the next.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LASreaderTXT reader;
    // "1 2 3 " fills x, y and z, so the value under test is always the fourth field.
    const Opened o = open_text(reader, dir, std::string("1 2 3 ") + r.value + "\n", r.parse, false, r.type);
    ASSERT_TRUE(o.ok) << o.messages;
    // The first line is parsed while opening.
    EXPECT_EQ(o.messages, r.warning);
    ASSERT_TRUE(reader.read_point());
    // This first read hands back the point that was parsed at open.
    EXPECT_EQ(r.get(reader.point), r.expected);
  }
}

TEST(LASreaderTXT, IntensityTranslationAndScale) {
  TempDir dir;
  LASreaderTXT reader;
  // Translation adds to the raw value before it is stored: -1000 + 1024 = 24.
  reader.set_translate_intensity(1024.0f);
  ASSERT_TRUE(open_text(reader, dir, "1 2 3 -1000\n", "xyzi").ok);
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.intensity, 24);

  LASreaderTXT scaled;
  scaled.set_scale_scan_angle(2.0f);
  scaled.set_translate_scan_angle(1.0f);
  ASSERT_TRUE(open_text(scaled, dir, "1 2 3 10\n", "xyza").ok);
  ASSERT_TRUE(scaled.read_point());
  // Translation comes before scale: (10 + 1) x 2 = 22, where scaling first would give 21.
  EXPECT_EQ(scaled.point.scan_angle_rank, 22);
}

TEST(LASreaderTXT, LinesThatDoNotParseAreSkippedWithAWarning) {
  struct Case {
    const char* name;
    std::string line;
  };
  // Each bad line sits between two good ones. Open parses only the first line, so the warning for
  // the bad one appears while reading.
  const Case cases[] = {
      {"too few fields", "1 2"},
      {"not a number", "1 two 3"},
      {"NaN coordinate", "1 nan 3"},
      {"infinite coordinate", "1 2 inf"},
      {"empty line", ""},
      {"separators only", " ,;\t"},
      {"binary bytes", std::string("\x01\x02\xff\xfe", 4)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASreaderTXT reader;
    const Opened o = open_text(reader, dir, "1 2 3\n" + c.line + "\n4 5 6\n", "xyz");
    ASSERT_TRUE(o.ok) << o.messages;
    std::vector<std::vector<double>> xyz;
    const std::string messages = read_all(reader, &xyz);
    // These lines hold no NUL byte, so find returns npos and substr keeps the whole line; the raw
    // bytes appear in the warning as they are.
    EXPECT_EQ(messages, "WARNING: cannot parse '" + c.line.substr(0, c.line.find('\0')) + "' with 'xyz'. skipping ...\n");
    // The skipped line is not counted, so the second point is the "4 5 6" line.
    ASSERT_EQ(xyz.size(), 2u);
    EXPECT_EQ(xyz[1][0], 4.0);
  }
}

TEST(LASreaderTXT, AHeadingIsSkippedAndAFileWithoutPointsRefused) {
  TempDir dir;
  LASreaderTXT reader;
  // Heading lines ahead of the first point are skipped at open, and each one warns.
  Opened o = open_text(reader, dir, "X Y Z\nmeters\n1 2 3\n", "xyz");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.messages,
            "WARNING: cannot parse 'X Y Z' with 'xyz'. skipping ...\n"
            "WARNING: cannot parse 'meters' with 'xyz'. skipping ...\n");
  LASreaderTXT none;
  // When no line parses, open gives up with an error after the warnings.
  o = open_text(none, dir, "X Y Z\n", "xyz");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.messages,
            "WARNING: cannot parse 'X Y Z' with 'xyz'. skipping ...\n"
            "ERROR: could not parse any lines with 'xyz'\n");
  LASreaderTXT empty;
  // An empty file also fails to open; its messages are not checked.
  o = open_text(empty, dir, "", "xyz");
  EXPECT_FALSE(o.ok);
}

TEST(LASreaderTXT, LongLinesAndLineEnds) {
  TempDir dir;
  // A line of 100,000 characters is one line (its extra fields ignored),
  // not the start of several; carriage returns and a last line without a
  // line end are read as well.
  const std::string long_line = "7 8 9 " + std::string(100000 - 6, 'x');
  LASreaderTXT reader;
  // The first line ends in "\r\n" and the last has no line end at all.
  ASSERT_TRUE(open_text(reader, dir, "1 2 3\r\n" + long_line + "\n4 5 6", "xyz").ok);
  std::vector<std::vector<double>> xyz;
  // The 'x' run is a fourth field that the "xyz" parse never looks at, so it causes no warning.
  EXPECT_EQ(read_all(reader, &xyz), "");
  ASSERT_EQ(xyz.size(), 3u);
  EXPECT_EQ(xyz[1][2], 9.0);
  EXPECT_EQ(xyz[2][2], 6.0);
  // A number that fills a whole long line.
  LASreaderTXT digits;
  // The z field of this line is 100,000 ones, which overflows to infinity.
  ASSERT_TRUE(open_text(digits, dir, "1 2 " + std::string(100000, '1') + "\n1 2 3\n", "xyz").ok);
  xyz.clear();
  const std::string messages = read_all(digits, &xyz);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(xyz.size(), 1u);  // 1.11e99999 is no finite z: the line was skipped at open
}

TEST(LASreaderTXT, SkippedLinesAndSkippedFields) {
  TempDir dir;
  LASreaderTXT reader;
  // A skip count of 2 drops both "header" lines without warnings, and 's' then drops the "A"
  // field.
  ASSERT_TRUE(open_text(reader, dir, "header 1\nheader 2\nA 1 2 3\n", "sxyz", false, 0, 2).ok);
  std::vector<std::vector<double>> xyz;
  EXPECT_EQ(read_all(reader, &xyz), "");
  ASSERT_EQ(xyz.size(), 1u);
  EXPECT_EQ(xyz[0][0], 1.0);
}

TEST(LASreaderTXT, InvalidParseStringsAreRefused) {
  struct Case {
    const char* parse;
    const char* first_message_line;
  };
  // A lone digit names extra attributes 0 to 9, and brackets name any index. Both forms fail when
  // no attribute of that index has been added.
  const Case cases[] = {
      {"xyzQ", "ERROR: unknown symbol 'Q' in parse string. valid are\n"},
      {"xyz(", "ERROR: parse string opening bracket '(' misses extra bytes index.\n"},
      {"xyz(12", "ERROR: extra bytes attribute '12' misses closing bracket.\n"},
      {"xyz0", "ERROR: extra bytes attribute '0' was not described.\n"},
      {"xyz(1)", "ERROR: extra bytes attribute '1' was not described.\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parse);
    LASreaderTXT reader;
    const Opened o = open_text(reader, dir, "1 2 3 4\n", c.parse);
    EXPECT_FALSE(o.ok);
    // Only the start is compared, because the list of valid symbols follows the first line.
    EXPECT_EQ(o.messages.substr(0, std::strlen(c.first_message_line)), c.first_message_line);
  }
  LASreaderTXT reader;
  // '?' is not a known symbol, so the full help listing is printed; two of its lines are checked.
  const Opened o = open_text(reader, dir, "1 2 3\n", "xyz?");
  EXPECT_NE(o.messages.find("    '(13)' : additional attributes described as extra bytes (10 and up)\n"),
            std::string::npos);
  EXPECT_NE(o.messages.find("       'J' : a hexadecimal string encoding the intensity\n"), std::string::npos);
}

TEST(LASreaderTXT, WithoutPopulateTheHeaderGrowsWhileReading) {
  TempDir dir;
  LASreaderTXT reader;
  // Without populate, the bounds start from the first line parsed at open (x min and max both 10),
  // and the counts stay 0 until points are read.
  ASSERT_TRUE(open_text(reader, dir, "10 20 30 1\n5 25 35 2\n15 22 31 1\n", "xyzr").ok);
  EXPECT_EQ(reader.header.min_x, 10.0);
  EXPECT_EQ(reader.header.max_x, 10.0);
  EXPECT_EQ(reader.header.number_of_point_records, 0u);
  EXPECT_EQ(reader.npoints, 0);
  EXPECT_EQ(read_all(reader), "");
  EXPECT_EQ(reader.header.min_x, 5.0);
  EXPECT_EQ(reader.header.max_x, 15.0);
  EXPECT_EQ(reader.header.max_z, 35.0);
  // Reading widens the box to 5..15 and counts by return number: two points have r=1 and one has
  // r=2.
  EXPECT_EQ(reader.header.number_of_point_records, 3u);
  EXPECT_EQ(reader.header.number_of_points_by_return[0], 2u);
  EXPECT_EQ(reader.header.number_of_points_by_return[1], 1u);
  EXPECT_EQ(reader.npoints, 3);
}

TEST(LASreaderTXT, PopulateFillsTheHeaderAtOpen) {
  TempDir dir;
  LASreaderTXT reader;
  const Opened o = open_text(reader, dir, "x y z\n630000.123 4830000.5 30 1\n630100 4830050 35.017 2\n", "xyzr", true);
  ASSERT_TRUE(o.ok);
  // The populate pass counts quietly and reports first. The first line is then parsed, which warns
  // about the "x y z" heading.
  EXPECT_EQ(o.messages,
            "counted 2 points in populate pass.\n"
            "WARNING: cannot parse 'x y z' with 'xyzr'. skipping ...\n");
  const LASheader& h = reader.header;
  EXPECT_TRUE(reader.is_populated());
  EXPECT_EQ(h.number_of_point_records, 2u);
  EXPECT_EQ(h.number_of_points_by_return[0], 1u);
  EXPECT_EQ(h.number_of_points_by_return[1], 1u);
  EXPECT_EQ(reader.npoints, 2);
  // These coordinates are not geographic, so the scale stays at 0.01.
  EXPECT_EQ(h.x_scale_factor, 0.01);
  EXPECT_EQ(h.z_scale_factor, 0.01);
  // Centres snapped toward zero to multiples of 10^7 units of 0.01.
  EXPECT_EQ(h.x_offset, 600000.0);
  EXPECT_EQ(h.y_offset, 4800000.0);
  EXPECT_EQ(h.z_offset, 0.0);
  // The box snapped to the quantizer.
  EXPECT_DOUBLE_EQ(h.min_x, 630000.12);
  EXPECT_DOUBLE_EQ(h.max_z, 35.02);
  EXPECT_EQ(read_all(reader), "");
  // p_count counts points handed out by read_point; both lines were read.
  EXPECT_EQ(reader.p_count, 2);
}

TEST(LASreaderTXT, GeographicCoordinatesGetFinerScales) {
  TempDir dir;
  LASreaderTXT reader;
  // x and y lie within the longitude and latitude ranges, so the populate pass picks a 1e-7 scale
  // for them.
  ASSERT_TRUE(open_text(reader, dir, "12.5 47.25 100\n12.5 47.5 101\n", "xyz", true).ok);
  EXPECT_EQ(reader.header.x_scale_factor, 1e-7);
  EXPECT_EQ(reader.header.y_scale_factor, 1e-7);
  EXPECT_EQ(reader.header.z_scale_factor, 0.01);
  // With a scale of 1e-7, 10^7 units is 1, so centre 12.5 snaps to 12 and centre 47.375 snaps to
  // 47.
  EXPECT_DOUBLE_EQ(reader.header.x_offset, 12.0);
  EXPECT_DOUBLE_EQ(reader.header.y_offset, 47.0);
}

TEST(LASreaderTXT, RequestedScaleAndOffset) {
  TempDir dir;
  struct Case {
    const char* name;
    LASreaderTXT* reader;
    double scale[3];
    double offset[3];
  };
  // A zero z scale leaves z at the default 0.01, as the expected row shows.
  LASreaderTXTrescale rescale(0.001, 0.001, 0.0);
  LASreaderTXTreoffset reoffset(100.0, 200.0, 0.0);
  LASreaderTXTrescalereoffset both(0.1, 0.1, 0.1, 1.0, 2.0, 3.0);
  const Case cases[] = {
      {"rescale", &rescale, {0.001, 0.001, 0.01}, {0.0, 0.0, 0.0}},
      {"reoffset", &reoffset, {0.01, 0.01, 0.01}, {100.0, 200.0, 0.0}},
      {"both", &both, {0.1, 0.1, 0.1}, {1.0, 2.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each subclass reader opens the same file, rewritten each time with identical text.
    ASSERT_TRUE(open_text(*c.reader, dir, "1000.1234 2000.5 3.25\n", "xyz", true).ok);
    const LASheader& h = c.reader->header;
    EXPECT_EQ(h.x_scale_factor, c.scale[0]);
    EXPECT_EQ(h.y_scale_factor, c.scale[1]);
    EXPECT_EQ(h.z_scale_factor, c.scale[2]);
    EXPECT_EQ(h.x_offset, c.offset[0]);
    EXPECT_EQ(h.y_offset, c.offset[1]);
    EXPECT_EQ(h.z_offset, c.offset[2]);
    ASSERT_TRUE(c.reader->read_point());
    // A stored coordinate can differ from the text by at most half of its scale step.
    EXPECT_NEAR(c.reader->point.get_x(), 1000.1234, c.scale[0] / 2);
  }
}

TEST(LASreaderTXT, CoordinatesBeyond32BitsAreSkipped) {
  TempDir dir;
  LASreaderTXT reader;
  // Open succeeds on the first line. The 1e9 line fails only when read, after quantizing, and is
  // named by its line number in the file.
  ASSERT_TRUE(open_text(reader, dir, "0 0 0\n1e9 0 0\n1 1 1\n", "xyz").ok);
  std::vector<std::vector<double>> xyz;
  const std::string messages = read_all(reader, &xyz);
  EXPECT_NE(messages.find("WARNING: coordinates 1e+09 0 0 of line 2 do not fit into 32 bits"), std::string::npos);
  ASSERT_EQ(xyz.size(), 2u);
  // The out-of-range line is dropped, so the point after it is 1 1 1.
  EXPECT_EQ(xyz[1][0], 1.0);
}

TEST(LASreaderTXT, PtsCountAndRecord) {
  TempDir dir;
  LASreaderTXT reader;
  // In PTS mode the first line holds the number of points, and intensity is moved from -2048..2047
  // up by 2048: -2048 becomes 0 and 0 becomes 2048.
  reader.set_pts(true);
  const Opened o = open_text(reader, dir, "3\n1 2 3 -2048 10 20 30\n4 5 6 0 1 2 3\n", "xyziRGB");
  ASSERT_TRUE(o.ok) << o.messages;
  EXPECT_EQ(reader.npoints, 3);
  EXPECT_EQ(reader.header.number_of_point_records, 3u);
  const LASvlr* vlr = reader.header.get_vlr("Quillbox", 2000);
  ASSERT_NE(vlr, nullptr);
  // The 32-byte record holds the intensity translation as a float in bytes 0 to 3 and the parse
  // string from byte 16.
  ASSERT_EQ(vlr->record_length_after_header, 32);
  float translate = 0.0f;
  std::memcpy(&translate, vlr->data, 4);
  EXPECT_EQ(translate, 2048.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(vlr->data + 16), "xyziRGB");
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.intensity, 0);
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.intensity, 2048);
  // Two points where the block announced three.
  EXPECT_EQ(read_all(reader), "WARNING: end-of-file after 2 of 3 points\n");
  // When the file ends early, the announced count of 3 is replaced by the 2 points actually read.
  EXPECT_EQ(reader.header.number_of_point_records, 2u);

  struct Bad {
    const char* text;
    const char* message;
  };
  // The messages name the command-line option rather than the file. An empty file has no count
  // line, and "many" is not a number.
  const Bad bad[] = {{"", "ERROR: reading PTS header for '-itps'\n"},
                     {"many\n1 2 3\n", "ERROR: parsing number of points for '-itps'\n"}};
  for (const Bad& b : bad) {
    LASreaderTXT r;
    r.set_pts(true);
    const Opened failed = open_text(r, dir, b.text, "xyz");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.messages, b.message);
  }
}

// The block reads: columns 2, rows 1, scanner position, three rotation rows, then four rows of the
// 4x4 transformation. Columns x rows gives the 2 points that follow.
const char* const ptx_block =
    "2\n1\n"
    "10 20 30\n"
    "1 0 0\n0 1 0\n0 0 1\n"
    "1 2 3 0\n4 5 6 0\n7 8 9 0\n100 200 300 1\n";

TEST(LASreaderTXT, PtxBlockRecordAndTransformation) {
  TempDir dir;
  LASreaderTXT reader;
  reader.set_ptx(true);
  const Opened o = open_text(reader, dir, std::string(ptx_block) + "1 2 3 0.5\n4 5 6 1\n", "xyzi");
  ASSERT_TRUE(o.ok) << o.messages;
  EXPECT_EQ(reader.npoints, 2);
  const LASvlr* vlr = reader.header.get_vlr("Quillbox", 2001);
  ASSERT_NE(vlr, nullptr);
  // Columns sit at byte 32 as an int64, and the 16 doubles of the matrix start at byte 144: 144 +
  // 128 = 272.
  ASSERT_EQ(vlr->record_length_after_header, 272);
  int64_t cols = 0;
  double matrix[16];
  std::memcpy(&cols, vlr->data + 32, 8);
  std::memcpy(matrix, vlr->data + 144, 128);
  EXPECT_EQ(cols, 2);
  // The matrix is stored row by row. Index 12 starts the fourth row (100), and index 5 is the
  // middle of the second row (5).
  EXPECT_EQ(matrix[12], 100.0);
  EXPECT_EQ(matrix[5], 5.0);
  ASSERT_TRUE(reader.read_point());
  // PTX intensity goes from 0..1 onto 0..4095.
  EXPECT_EQ(reader.point.intensity, 2048);  // 0.5 x 4095 + 0.5 truncated
  // Without set_ptx_transform the block ends up as the record, not as a transform.
  EXPECT_FALSE(reader.has_ptx_transform());

  LASreaderTXT transform;
  transform.set_ptx_transform(true);
  ASSERT_TRUE(open_text(transform, dir, std::string(ptx_block) + "1 2 3\n", "xyz").ok);
  ASSERT_TRUE(transform.has_ptx_transform());
  // The rotation comes out column by column (1,4,7 is the first column of rows 1 2 3, 4 5 6, 7 8
  // 9), followed by the translation 100 200 300.
  const double expected[12] = {1, 4, 7, 2, 5, 8, 3, 6, 9, 100, 200, 300};
  for (int i = 0; i < 12; i++) EXPECT_EQ(transform.get_ptx_transform()[i], expected[i]) << i;
  // When the transform is taken, no PTX record is added to the header.
  EXPECT_EQ(transform.header.get_vlr("Quillbox", 2001), nullptr);
}

TEST(LASreaderTXT, PtxBlockErrorsNameTheLine) {
  TempDir dir;
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string block = ptx_block;
  // Each text stops at one point of the block. Rows in the messages count from 0, so "rotation row
  // 1" is the second rotation line, and "transformation row 3" is the missing "100 200 300 1"
  // line.
  const Case cases[] = {
      {"", "ERROR: reading line with number of cols\n"},
      {"two\n", "ERROR: parsing number of cols\n"},
      {"2\n", "ERROR: reading line with number of rows\n"},
      {"2\n1\n10 20\n", "ERROR: parsing ptx_scan_pos\n"},
      {"2\n1\n10 20 30\n1 0 0\n0 1\n", "ERROR: parsing rotation row 1\n"},
      {block.substr(0, block.rfind("100 200")), "ERROR: reading line with transformation row 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LASreaderTXT reader;
    reader.set_ptx(true);
    const Opened o = open_text(reader, dir, c.text, "xyz");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.messages, c.message);
  }
}

TEST(LASreaderTXT, ExtraAttributesAreStoredByType) {
  TempDir dir;
  LASreaderTXT reader;
  // The arguments are data type, name, description, then optional numbers. Type 1 takes 1 byte, 4
  // takes 2, 10 takes 8, 6 takes 4 and 9 takes 4.
  ASSERT_TRUE(reader.add_attribute(1, "u8", "unsigned byte"));
  ASSERT_TRUE(reader.add_attribute(4, "i16", "scaled short", 0.01, 100.0));
  ASSERT_TRUE(reader.add_attribute(10, "f64", "double", 1.0, 0.0, 2.0, 1.0));
  ASSERT_TRUE(reader.add_attribute(6, "i32", "long"));
  // Seven float attributes fill indices 4 to 10, so "(10)" in the parse string names one that
  // exists.
  for (int i = 4; i < 11; i++) ASSERT_TRUE(reader.add_attribute(9, "f", "float"));
  // The parse string maps the fields to attributes 0, 1, 2, 3 and 10 in that order. Attributes 4
  // to 9 get no field.
  const Opened o = open_text(reader, dir, "1 2 3 300 100.5 4 -7 0.5\n1 2 3 -1 99 2 8 2.5\n", "xyz012(3)(10)", true);
  ASSERT_TRUE(o.ok) << o.messages;
  EXPECT_EQ(reader.header.number_attributes, 11);
  // 20 + 1 + 2 + 8 + 4 + 28 = 63 bytes, laid out in the order the attributes were added.
  EXPECT_EQ(reader.header.point_data_record_length, 20 + 1 + 2 + 8 + 4 + 7 * 4);
  // The attributes are described to readers in the extra-bytes record of the header.
  ASSERT_NE(reader.header.get_vlr("LASF_Spec", 4), nullptr);
  // The first line is parsed while opening (after the quiet populate pass).
  EXPECT_EQ(o.messages,
            "counted 2 points in populate pass.\n"
            "WARNING: attribute 0 of type U8 is 300. clamped to [0 255] range.\n");
  ASSERT_TRUE(reader.read_point());
  const LASpoint& p = reader.point;
  // 300 does not fit an unsigned byte and is clamped to 255, as the warning above says.
  EXPECT_EQ(p.extra_bytes[0], 255);
  int16_t i16;
  std::memcpy(&i16, p.extra_bytes + 1, 2);
  EXPECT_EQ(i16, 50);  // (100.5 - 100) / 0.01
  double f64;
  std::memcpy(&f64, p.extra_bytes + 3, 8);
  EXPECT_EQ(f64, 7.0);  // 4 x 2 - 1
  int32_t i32;
  std::memcpy(&i32, p.extra_bytes + 11, 4);
  EXPECT_EQ(i32, -7);
  // Reading back undoes scale and offset: 50 x 0.01 + 100 = 100.5.
  EXPECT_DOUBLE_EQ(p.get_attribute_as_float(1), 100.5);
  EXPECT_DOUBLE_EQ(p.get_attribute_as_float(10), 0.5);
  // The populate pass gave the attributes their ranges (stored values).
  EXPECT_EQ(reader.header.attributes[3].get_value_as_float(reader.header.attributes[3].min[0]), -7.0);
  EXPECT_EQ(reader.header.attributes[3].get_value_as_float(reader.header.attributes[3].max[0]), 8.0);
}

TEST(LASreaderTXT, SeekForwardAndBack) {
  TempDir dir;
  LASreaderTXT reader;
  // The skip count drops "skip", leaving points 0 to 3 as 0 0 0, 1 1 1, 2 2 2 and 3 3 3, with the
  // "bad" line not counted.
  ASSERT_TRUE(open_text(reader, dir, "skip\n0 0 0\n1 1 1\nbad\n2 2 2\n3 3 3\n", "xyz", false, 0, 1).ok);
  // Capture swallows the warning for "bad" that seeking over it prints.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(reader.seek(3));
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.get_x(), 3.0);
  ASSERT_TRUE(reader.seek(1));
  ASSERT_TRUE(reader.read_point());
  EXPECT_EQ(reader.point.get_x(), 1.0);
  // There is no point 9 among the four, so the seek fails.
  EXPECT_FALSE(reader.seek(9));
  testing::internal::GetCapturedStderr();
}

TEST(LASreaderTXT, StandardInputStream) {
  const std::string text = "1 2 3\n4 5 6\n";
  // fmemopen gives a FILE* with no path behind it, like standard input.
  FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(stream, nullptr);
  LASreaderTXT reader;
  testing::internal::CaptureStderr();
  // The last argument asks for populate, but a stream cannot be read twice, so no pass runs and
  // nothing is printed.
  ASSERT_TRUE(reader.open(stream, nullptr, 0, "xyz", 0, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // No file to look at twice: read as it comes, dated day 1 of 2019.
  EXPECT_FALSE(reader.is_populated());
  EXPECT_EQ(reader.header.file_creation_year, 2019);
  EXPECT_EQ(reader.header.file_creation_day, 1);
  std::vector<std::vector<double>> xyz;
  EXPECT_EQ(read_all(reader, &xyz), "");
  EXPECT_EQ(xyz.size(), 2u);
  // The count is built while reading, as in the test without populate.
  EXPECT_EQ(reader.header.number_of_point_records, 2u);
}

// std::from_chars must give the doubles of the C library's "%lf".
TEST(LASreaderTXT, NumbersReadAsTheCLibraryReadsThem) {
  // The list includes a hexadecimal float, trailing text ("1.5abc"), a comma that splits "12,5"
  // into 12 and 5, denormals, and 1e400, which overflows to infinity.
  const char* const numbers[] = {
      "0",          "-0",          "1",           "+1.5",        "630000.123",  "4830000.005",  "0.1",
      "0.3",        "1e-7",        "-2.5e+3",     "123456789.123456789",      "9007199254740993",
      "2.2250738585072011e-308",   "4.9e-324",    "1.7976931348623157e308",   ".5",           "5.",
      "0x1p3",      "1.5abc",      "12,5",        "1e400",       "00012.50",    "3.14159265358979323846264338",
  };
  TempDir dir;
  // As an attribute and as the GPS time (parse strings of only x, y, z, t,
  // i, c and s take a path of their own).
  for (const char* parse : {"xyz0", "xyzt"}) {
    for (const char* n : numbers) {
      SCOPED_TRACE(std::string(parse) + " " + n);
      double expected = 0.0;
      // sscanf with "%lf" supplies the reference double for each text.
      ASSERT_EQ(std::sscanf(n, "%lf", &expected), 1);
      LASreaderTXT reader;
      reader.add_attribute(10, "v", "value");
      const Opened o = open_text(reader, dir, std::string("1 2 3 ") + n + "\n", parse);
      // The only data line cannot parse, so open fails, as in the test of a file without points.
      if (!std::isfinite(expected)) {
        EXPECT_FALSE(o.ok);  // not finite: refused
        continue;
      }
      ASSERT_TRUE(o.ok) << o.messages;
      ASSERT_TRUE(reader.read_point());
      double got = reader.point.gps_time;
      // Attribute 0 is the type-10 attribute added above, whose 8 bytes start the extra bytes.
      if (parse[3] == '0') std::memcpy(&got, reader.point.extra_bytes, 8);
      // Bits are compared, so a -0 read back as +0, or a value one ulp off, fails.
      EXPECT_EQ(std::memcmp(&got, &expected, 8), 0) << got << " vs " << expected;
    }
  }
}

// The same over many decimals of every length that surveys write (the
// digits and the places after the point drawn at random), in one file.
TEST(LASreaderTXT, RandomDecimalsReadAsTheCLibraryReadsThem) {
  std::vector<std::string> numbers;
  // A fixed seed makes every run draw the same numbers; the three shifts form an xorshift
  // generator.
  uint64_t state = 88172645463325252ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string text;
  for (int i = 0; i < 20000; i++) {
    // 1 to 20 digits, with 0 up to all of them after the point. For example, digits 3 and fraction
    // 1 give "12.3", fraction 3 gives ".123", and fraction 0 gives no point.
    const int digits = 1 + static_cast<int>(next() % 20);
    const int fraction = static_cast<int>(next() % (digits + 1));
    // About one number in four is negative.
    std::string n = next() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; d++) {
      if (d == digits - fraction) n += '.';
      n += static_cast<char>('0' + next() % 10);
    }
    numbers.push_back(n);
    text += "1 2 3 " + n + "\n";
  }
  TempDir dir;
  // As an attribute and as the GPS time (see above).
  for (const char* parse : {"xyz0", "xyzt"}) {
    SCOPED_TRACE(parse);
    LASreaderTXT reader;
    reader.add_attribute(10, "v", "value");
    ASSERT_TRUE(open_text(reader, dir, text, parse).ok);
    size_t i = 0;
    while (reader.read_point()) {
      // More points than numbers would mean a line was split into two.
      ASSERT_LT(i, numbers.size());
      double expected = 0.0;
      ASSERT_EQ(std::sscanf(numbers[i].c_str(), "%lf", &expected), 1);
      double got = reader.point.gps_time;
      if (parse[3] == '0') std::memcpy(&got, reader.point.extra_bytes, 8);
      ASSERT_EQ(std::memcmp(&got, &expected, 8), 0) << numbers[i];
      i++;
    }
    EXPECT_EQ(i, numbers.size());
  }
}

// Lines are read in blocks of a megabyte (2^20 bytes): lines that the end
// of the first block cuts anywhere (a heading of another length moves the
// cut over a line ending in a carriage return and one with text after its
// last field), among numbers that need the general loop and lines that do
// not parse, read as they are alone.
TEST(LASreaderTXT, LinesCutByTheEndOfAReadBlockParseAlike) {
  struct Line {
    std::string t;
    // The expected time is kept as text and read with sscanf at compare time, so it matches the C
    // library bit for bit.
    int intensity, classification;
  };
  uint64_t state = 2463534242ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string body;
  std::vector<Line> expected;
  std::string warnings;
  // This is the read block of a megabyte named above the test.
  const size_t block_bytes = size_t{1} << 20;
  // Where the two lines to cut begin and end in the body.
  size_t cut_first = 0, cut_last = 0;
  for (int i = 0; i < 28000; i++) {
    // This is the start of a line ending in "\r\n", taken only while it lies at least 200 bytes
    // before the block end; later lines overwrite it.
    if (i % 8 == 4 && body.size() + 200 < block_bytes) cut_first = body.size();
    std::string t = std::to_string(next() % 100000000);
    const size_t fraction = next() % 7;
    // The point goes in from the right, so "12345678" with fraction 2 becomes "123456.78". It is
    // left out when the fraction is not shorter than the digits.
    if (fraction > 0 && fraction < t.size()) t.insert(t.size() - fraction, ".");
    const int intensity = static_cast<int>(next() % 4096);
    const int classification = static_cast<int>(next() % 19);
    const std::string fields =
        "630000.12 4830000.5 101.25 " + t + " " + std::to_string(intensity) + " " + std::to_string(classification);
    switch (i % 8) {
      case 4:
        body += fields + "\r\n";
        break;
      case 5:
        body += fields + " more text\n";
        // This is the end of a line with text after its fields, taken only while it lies at least
        // 100 bytes before the block end.
        if (body.size() + 100 < block_bytes) cut_last = body.size() + 1;
        break;
      case 6:
        body += "1 2 bad\n";
        warnings += "WARNING: cannot parse '1 2 bad' with 'xyztic'. skipping ...\n";
        // The unparsable line adds a warning but no expected point.
        continue;
      case 7:
        // Mixed separators, an intensity of N.5 that rounds half up to N + 1, and trailing text on
        // the classification, which is ignored.
        body += "1,2;3\t" + t + " " + std::to_string(intensity) + ".5 " + std::to_string(classification) + "abc\n";
        expected.push_back({t, intensity + 1, classification});
        continue;
      default:
        body += fields + "\n";
    }
    expected.push_back({t, intensity, classification});
  }
  // The last line has no line end and must still be read.
  body += "1 2 3 4 5 6";  // no line end
  expected.push_back({"4", 5, 6});
  ASSERT_GT(body.size(), block_bytes);
  // The two cut points must exist, with the first at least 100 bytes ahead of the second.
  ASSERT_LT(cut_first + 100, cut_last);
  TempDir dir;
  // The heading is '#', `heading` letters and a line feed.
  for (size_t heading = block_bytes - 2 - cut_last; heading <= block_bytes - 2 - cut_first; heading++) {
    SCOPED_TRACE(heading);
    LASreaderTXT reader;
    // A skip count of 1 drops the heading.
    const Opened o = open_text(reader, dir, "#" + std::string(heading, 'h') + "\n" + body, "xyztic", false, 0, 1);
    ASSERT_TRUE(o.ok) << o.messages;
    testing::internal::CaptureStderr();
    size_t i = 0;
    bool same = true;
    // Reading stops at the first point that differs, and the assert below reports its line.
    while (same && reader.read_point()) {
      same = i < expected.size();
      if (!same) break;
      double t = 0.0;
      same = std::sscanf(expected[i].t.c_str(), "%lf", &t) == 1 &&
             std::memcmp(&t, &reader.point.gps_time, 8) == 0 && reader.point.intensity == expected[i].intensity &&
             reader.point.classification == expected[i].classification;
      i++;
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(same) << "line " << i << " (" << expected[i - 1].t << ")";
    EXPECT_EQ(i, expected.size());
    // The first message that differs (there are thousands).
    const size_t differ = static_cast<size_t>(
        std::mismatch(messages.begin(), messages.begin() + std::min(messages.size(), warnings.size()), warnings.begin())
            .first -
        messages.begin());
    // The messages must equal the warnings exactly. `differ` points at the first byte that
    // differs, so a failure shows where.
    EXPECT_TRUE(messages == warnings) << "from byte " << differ << ": " << messages.substr(differ, 120);
  }
}

TEST(LASreaderTXT, CompressedTextIsReadThroughItsDecompressor) {
  TempDir dir;
  const std::string plain = dir.write("points.txt", "1 2 3\n4 5 6\n");
  // -k keeps the plain file; only the ".gz" file is opened below.
  const std::string command = "gzip -k -f '" + plain + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "gzip is not installed";
  LASreaderTXT reader;
  testing::internal::CaptureStderr();
  // The ".gz" suffix makes the reader go through gzip, and the populate pass still counts the
  // points.
  ASSERT_TRUE(reader.open((plain + ".gz").c_str(), 0, "xyz", 0, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "counted 2 points in populate pass.\n");
  std::vector<std::vector<double>> xyz;
  EXPECT_EQ(read_all(reader, &xyz), "");
  ASSERT_EQ(xyz.size(), 2u);
  EXPECT_EQ(xyz[1][2], 6.0);
}

// The decompressors are started without a shell: a name full of shell
// syntax is only a name. A damaged archive ends the points with an error
// and an incomplete input; a decompressor that is not installed is a clear
// error, never a hang.
TEST(LASreaderTXT, DecompressorsFailCleanly) {
  TempDir dir;
  const std::string plain = dir.write("p.txt", "1 2 3\n4 5 6\n7 8 9\n");
  if (std::system(("gzip -k -f '" + plain + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "gzip is not installed";
  const std::string gz = lastest::read_file(plain + ".gz");

  // The name holds "$(...)" and backticks. Handed to a shell, these would create files in the
  // directory.
  const std::string tricky = dir.write("a$(touch injected);b`touch injected2`.gz", gz);
  LASreaderTXT reader;
  testing::internal::CaptureStderr();
  // Stderr is captured here, but its text is not checked.
  ASSERT_TRUE(reader.open(tricky.c_str(), 0, "xyz"));
  std::vector<std::vector<double>> xyz;
  while (reader.read_point()) xyz.push_back({reader.point.get_x()});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(xyz.size(), 3u);
  // p.txt, p.txt.gz and the tricky name: nothing else.
  EXPECT_EQ(lastest::list_dir(dir.get_path()).size(), 3u);

  // Cut inside the compressed data: gzip fails after what it could give.
  std::string many;
  for (int i = 0; i < 2000; i++) many += std::to_string(i) + " 2 3\n";
  const std::string long_plain = dir.write("long.txt", many);
  ASSERT_EQ(std::system(("gzip -f '" + long_plain + "'").c_str()), 0);
  const std::string long_gz = lastest::read_file(long_plain + ".gz");
  // A gzip file ends in an 8-byte trailer, so cutting 12 bytes also removes compressed data.
  const std::string cut = dir.write("cut.txt.gz", long_gz.substr(0, long_gz.size() - 12));
  LASreaderTXT damaged;
  testing::internal::CaptureStderr();
  // Open succeeds, because the damage only shows once decompression reaches the cut.
  ASSERT_TRUE(damaged.open(cut.c_str(), 0, "xyz"));
  int64_t points = 0;
  while (damaged.read_point()) points++;
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("ERROR: decompressing '" + cut + "' failed after"), std::string::npos) << messages;
  // The one input is recorded as incomplete, with the number of points that were actually
  // delivered.
  ASSERT_EQ(damaged.get_incomplete_inputs().size(), 1u);
  EXPECT_EQ(damaged.get_incomplete_inputs()[0].points_read, points);
  EXPECT_LT(points, 2000);

  // No decompressor on the path.
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  // PATH then points only at the temp directory, which holds no gzip.
  setenv("PATH", dir.get_path().c_str(), 1);
  LASreaderTXT missing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(missing.open((plain + ".gz").c_str(), 0, "xyz"));
  const std::string err = testing::internal::GetCapturedStderr();
  // PATH is restored before the checks, so a failed expectation cannot leave later tests without
  // their PATH.
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(err.find("ERROR: cannot run 'gzip' to decompress '" + plain + ".gz'"), std::string::npos) << err;
  // Failing to start gzip leads to both the decompressor error and the open error.
  EXPECT_NE(err.find("ERROR: cannot open file '" + plain + ".gz'\n"), std::string::npos) << err;
}

}  // namespace
