// The text writer: round trips with the text reader through LAS files,
// number formatting, separators, PTS and PTX layouts, and refused opens.
#include "io/laswriter_txt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/lasreader_las.h"
#include "io/lasreader_txt.h"
#include "io/laswriter_las.h"
#include "support/tempdir.h"

namespace {

using lastest::TempDir;

// Result of one write: ok holds only if open, every write_point and close succeeded; messages is
// everything printed to stderr meanwhile, and text is the file as read afterwards.
struct Written {
  bool ok = false;
  std::string text;
  std::string messages;
};

// Writes the points of `reader` as text with the writer's settings.
Written write_text(LASreader& reader, const TempDir& dir, const char* parse, const char* separator = nullptr,
                   bool pts = false, bool ptx = false, float scale_rgb = 1.0f) {
  Written w;
  const std::string path = dir.file("out.txt");
  LASwriterTXT writer;
  writer.set_pts(pts);
  writer.set_ptx(ptx);
  writer.set_scale_rgb(scale_rgb);
  // Capturing starts before open, so the messages of a refused open land in messages rather than
  // on the console.
  testing::internal::CaptureStderr();
  w.ok = writer.open(path.c_str(), &reader.header, parse, separator);
  if (w.ok) {
    while (reader.read_point()) w.ok = w.ok && writer.write_point(&reader.point);
    // A close returning zero or less counts as a failure even when every point was written.
    w.ok = writer.close() > 0 && w.ok;
  }
  w.messages = testing::internal::GetCapturedStderr();
  w.text = lastest::read_file(path);
  return w;
}

// Text -> LAS -> text gives the lines back, field for field, for every
// letter both sides know.
TEST(LASwriterTXT, RoundTripsThroughLAS) {
  struct Case {
    const char* name;
    const char* parse;
    const char* lines;
  };
  // Each case is a text file read with parse letters, stored as LAS, then written back with the
  // same letters; the expected output is the input itself.
  const Case cases[] = {
      {"legacy fields", "xyztiarncupdeghkRGB",
       "630000.12 4830000.50 12.34 7.250000 300 -12 2 3 5 6 777 1 0 1 0 1 100 200 300\n"
       "630001.00 4830001.25 -0.01 8.000001 0 90 1 1 31 255 65535 0 1 0 1 0 0 65535 1\n"},
      {"extended fields", "xyzcolnr",
       "1.00 2.00 3.00 200 1 3 5 4\n"
       "-1.00 -2.00 -3.00 7 0 0 1 1\n"},
      {"integers and indexes", "XYZMm",
       "123 -456 789 1 0\n"
       "-2147483648 2147483647 0 2 1\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir.write("in.txt", c.lines);
    const std::string las = dir.file("mid.las");
    {
      // Scale 0.01 and offset 0 match the two-decimal coordinates of the first two cases, so
      // 630000.12 is stored as 63000012 and prints back unchanged.
      LASreaderTXTrescalereoffset reader(0.01, 0.01, 0.01, 0.0, 0.0, 0.0);
      testing::internal::CaptureStderr();
      // M and m are no reader letters: read them as skipped fields.
      std::string read_parse = c.parse;
      // The reader gets a parse string in which M and m become skipped fields and X, Y, Z become
      // x, y, z; the writer still gets the original letters.
      for (char& ch : read_parse) {
        if (ch == 'M' || ch == 'm') ch = 's';
        if (ch == 'X' || ch == 'Y' || ch == 'Z') ch = static_cast<char>(ch - 'X' + 'x');
      }
      // raw is true only when some letter was rewritten, i.e. the integer case; it is then read at
      // scale 1, so text 123 read as x stores X = 123 and letter X writes 123 again.
      const bool raw = read_parse != c.parse;
      LASreaderTXTrescalereoffset unit(1.0, 1.0, 1.0, 0.0, 0.0, 0.0);
      LASreaderTXT& r = raw ? static_cast<LASreaderTXT&>(unit) : reader;
      ASSERT_TRUE(r.open(input.c_str(), 0, read_parse.c_str(), 0, true)) << testing::internal::GetCapturedStderr();
      LASwriterLAS writer;
      ASSERT_TRUE(writer.open(las.c_str(), &r.header));
      while (r.read_point()) ASSERT_TRUE(writer.write_point(&r.point));
      ASSERT_GT(writer.close(), 0);
      // The captured reader messages are dropped; the block ends so reader and writer are
      // destroyed before the LAS file is opened again.
      testing::internal::GetCapturedStderr();
    }
    LASreaderLAS back;
    ASSERT_TRUE(back.open(las.c_str()));
    const Written w = write_text(back, dir, c.parse);
    ASSERT_TRUE(w.ok) << w.messages;
    EXPECT_EQ(w.text, c.lines);
  }
}

// A header and points built in memory for the formatting cases.
struct Fixture {
  LASheader header;
  std::vector<LASpoint*> points;
  // Fixture owns every point that add_point allocates and deletes them with itself.
  ~Fixture() {
    for (LASpoint* p : points) delete p;
  }
};

Written write_fixture(Fixture& f, const TempDir& dir, const char* parse, const char* separator = nullptr,
                      bool pts = false, bool ptx = false, float scale_rgb = 1.0f) {
  Written w;
  const std::string path = dir.file("out.txt");
  LASwriterTXT writer;
  writer.set_pts(pts);
  writer.set_ptx(ptx);
  writer.set_scale_rgb(scale_rgb);
  testing::internal::CaptureStderr();
  w.ok = writer.open(path.c_str(), &f.header, parse, separator);
  if (w.ok) {
    // Unlike write_text, write_point is called first, so later points are still written after one
    // fails.
    for (LASpoint* p : f.points) w.ok = writer.write_point(p) && w.ok;
    w.ok = writer.close() > 0 && w.ok;
  }
  w.messages = testing::internal::GetCapturedStderr();
  w.text = lastest::read_file(path);
  return w;
}

// The point is initialised from the header's current format and record length, so a test must set
// those before adding points.
LASpoint* add_point(Fixture& f, int32_t X, int32_t Y, int32_t Z) {
  auto* p = new LASpoint();
  EXPECT_TRUE(p->init(&f.header, f.header.point_data_format, f.header.point_data_record_length, &f.header));
  p->X = X;
  p->Y = Y;
  p->Z = Z;
  f.points.push_back(p);
  return p;
}

TEST(LASwriterTXT, CoordinatesHaveTheDecimalsOfTheScaleFactor) {
  struct Case {
    double scale;
    int32_t X;
    const char* expected;
  };
  // Decimals follow the scale factor: 0.01 with 1234 gives 12.34 and 1e-9 with 1 gives nine
  // decimals, while 0.25 with 50 gives 12.5, not 12.50.
  const Case cases[] = {
      {0.01, 1234, "12.34 12.34 12.34\n"},     {0.1, -5, "-0.5 -0.5 -0.5\n"},
      {0.001, 1, "0.001 0.001 0.001\n"},       {1e-9, 1, "0.000000001 0.000000001 0.000000001\n"},
      {0.25, 49, "12.25 12.25 12.25\n"},       {0.25, 50, "12.5 12.5 12.5\n"},
      {1.0, 7, "7 7 7\n"},                     {0.5, -1, "-0.5 -0.5 -0.5\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Fixture f;
    f.header.x_scale_factor = f.header.y_scale_factor = f.header.z_scale_factor = c.scale;
    add_point(f, c.X, c.X, c.X);
    const Written w = write_fixture(f, dir, "xyz");
    ASSERT_TRUE(w.ok) << w.messages;
    EXPECT_EQ(w.text, c.expected);
  }
  // Large coordinates keep their integer part.
  Fixture big;
  big.header.x_scale_factor = 0.3;
  big.header.x_offset = 1e300;
  add_point(big, 0, 0, 0);
  const Written w = write_fixture(big, dir, "x");
  ASSERT_TRUE(w.ok);
  // With scale 0.3, offset 1e300 and X = 0 the value is 1e300, written in full as 301 digits, with
  // no exponent.
  EXPECT_EQ(w.text.size(), 302u);  // 301 digits and the line end
}

TEST(LASwriterTXT, DefaultParseStringsAndSeparators) {
  TempDir dir;
  Fixture f;
  // Format 3 with record length 34 carries GPS time and RGB, which the null parse string below
  // writes after x, y, z.
  f.header.point_data_format = 3;
  f.header.point_data_record_length = 34;
  LASpoint* p = add_point(f, 100, 200, 300);
  p->gps_time = 1.5;
  p->rgb[0] = 1;
  p->rgb[1] = 2;
  p->rgb[2] = 3;
  Written w = write_fixture(f, dir, nullptr);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.text, "1.00 2.00 3.00 1.500000 1 2 3\n");
  struct Case {
    const char* name;
    char c;
  };
  // Separators are given by name; dot and period both give '.', hyphen and minus both give '-'.
  const Case cases[] = {{"comma", ','},  {"tab", '\t'},  {"dot", '.'},    {"period", '.'}, {"colon", ':'},
                        {"semicolon", ';'}, {"hyphen", '-'}, {"minus", '-'}, {"space", ' '}};
  for (const Case& c : cases) {
    w = write_fixture(f, dir, "zR", c.name);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.text, std::string("3.00") + c.c + "1\n") << c.name;
  }
  // scale_rgb 0.5 multiplies each colour: red 1 becomes 0.50, blue 3 becomes 1.50, printed with
  // two decimals.
  w = write_fixture(f, dir, "RGB", nullptr, false, false, 0.5f);
  EXPECT_EQ(w.text, "0.50 1.00 1.50\n");
}

TEST(LASwriterTXT, ExtraAttributesAndWavePackets) {
  TempDir dir;
  Fixture f;
  LASattribute scaled(4, "scaled", "");
  scaled.set_scale(0.01);
  ASSERT_EQ(f.header.add_attribute(LASattribute(5, "u32", "")), 0);
  ASSERT_EQ(f.header.add_attribute(scaled), 1);
  ASSERT_EQ(f.header.add_attribute(LASattribute(10, "f64", "")), 2);
  f.header.point_data_format = 4;
  // Format 4 base size plus 14 extra bytes: 4 for u32, 2 for scaled, 8 for f64, filled at offsets
  // 0, 4 and 6 below.
  f.header.point_data_record_length = static_cast<uint16_t>(57 + 4 + 2 + 8);
  LASpoint* p = add_point(f, 0, 0, 0);
  const uint32_t u = 4000000000u;
  const int16_t s = 12345;
  const double d = 123456.789012345;
  std::memcpy(p->extra_bytes, &u, 4);
  std::memcpy(p->extra_bytes + 4, &s, 2);
  std::memcpy(p->extra_bytes + 6, &d, 8);
  p->wavepacket.index = 2;
  p->wavepacket.offset = 5000000000ull;
  p->wavepacket.size = 256;
  p->wavepacket.location = 1.5f;
  p->wavepacket.x_t = 0.25f;
  p->wavepacket.y_t = -0.5f;
  p->wavepacket.z_t = 1.0f;
  // Letters 0, 1 and 2 select attributes by their index in add order; scaled prints 12345 * 0.01 =
  // 123.45.
  Written w = write_fixture(f, dir, "012wW", "comma");
  ASSERT_TRUE(w.ok) << w.messages;
  // No digit of an attribute is lost, and an unsigned value stays unsigned.
  EXPECT_EQ(w.text, "4000000000,123.45,123456.789012345,2,2,5000000000,256,1.5,0.25,-0.5,1\n");
  // Only attributes 0 to 2 exist, so letter 3 makes open fail with the message below.
  w = write_fixture(f, dir, "xyz3");
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.messages, "ERROR: extra bytes attribute '3' does not exist.\n");
}

TEST(LASwriterTXT, RefusedOpensLeaveNoFile) {
  struct Case {
    const char* parse;
    const char* separator;
    const char* first_message_line;
  };
  // Each case fails in open; only the first message line is compared because the unknown-symbol
  // error goes on to list the valid letters.
  const Case cases[] = {
      {"xyz", "pipe", "ERROR: unknown seperator 'pipe'\n"},
      {"xyzQ", nullptr, "ERROR: unknown symbol 'Q' in parse string. valid are\n"},
      {"xyzE", nullptr, "ERROR: unknown symbol 'E' in parse string. valid are\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parse);
    Fixture f;
    add_point(f, 1, 2, 3);
    const Written w = write_fixture(f, dir, c.parse, c.separator);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.messages.substr(0, std::strlen(c.first_message_line)), c.first_message_line);
    // A refused open must leave the temporary directory empty, not an empty out.txt.
    EXPECT_TRUE(lastest::list_dir(dir.get_path()).empty());
  }
  LASwriterTXT writer;
  Fixture f;
  testing::internal::CaptureStderr();
  // Default parse string and separator; the failure here comes from the path alone.
  EXPECT_FALSE(writer.open("/nonexistent/folder/out.txt", &f.header));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: cannot open file '/nonexistent/folder/out.txt'\n");
}

TEST(LASwriterTXT, DiscardedOutputIsNotLeftBehind) {
  TempDir dir;
  Fixture f;
  add_point(f, 1, 2, 3);
  const std::string path = dir.file("out.txt");
  {
    LASwriterTXT writer;
    ASSERT_TRUE(writer.open(path.c_str(), &f.header, "xyz"));
    ASSERT_TRUE(writer.write_point(f.points[0]));
    // discard after a written point must remove the file once the writer goes out of scope.
    writer.discard();
  }
  EXPECT_TRUE(lastest::list_dir(dir.get_path()).empty());
}

TEST(LASwriterTXT, PtsOfAFileReadAsPts) {
  TempDir dir;
  const std::string input = dir.write("in.pts", "2\n1.000 2.000 3.000 -2048 1 2 3\n4.000 5.000 6.000 2047 4 5 6\n");
  LASreaderTXTrescale reader(0.001, 0.001, 0.001);
  reader.set_pts(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(reader.open(input.c_str(), 0, "xyziRGB", 0, false));
  testing::internal::GetCapturedStderr();
  // Null parse string with PTS on: the writer reproduces the reader's columns, so the intensities
  // -2048 and 2047 come back as read.
  const Written w = write_text(reader, dir, nullptr, nullptr, true);
  ASSERT_TRUE(w.ok) << w.messages;
  EXPECT_EQ(w.messages, "");
  // The point count line is padded with spaces to eight characters.
  EXPECT_EQ(w.text, "2       \n1.000 2.000 3.000 -2048 1 2 3\n4.000 5.000 6.000 2047 4 5 6\n");
}

TEST(LASwriterTXT, PtxRestoresItsBlockOrFallsBackToPts) {
  TempDir dir;
  const std::string block =
      "2\n1\n10 20 30\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n100 200 300 1\n";
  const std::string input = dir.write("in.ptx", block + "1.000 2.000 3.000 0.5\n4.000 5.000 6.000 1\n");
  LASreaderTXTrescale reader(0.001, 0.001, 0.001);
  reader.set_ptx(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(reader.open(input.c_str(), 0, "xyzi", 0, false));
  testing::internal::GetCapturedStderr();
  // The parse string "original" with PTX on rewrites the header block kept by the reader; its two
  // count lines come back padded to six characters.
  Written w = write_text(reader, dir, "original", nullptr, false, true);
  ASSERT_TRUE(w.ok) << w.messages;
  EXPECT_EQ(w.text,
            "2     \n1     \n10 20 30\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n100 200 300 1\n"
            "1.000 2.000 3.000 0.5\n4.000 5.000 6.000 1\n");

  Fixture f;
  add_point(f, 1, 2, 3);
  // With no PTX information in the header the writer falls back to PTS and takes the count line
  // from number_of_point_records.
  f.header.number_of_point_records = 1;
  w = write_fixture(f, dir, "xyz", "comma", false, true);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.messages,
            "WARNING: found no VLR with PTX info.\n"
            "         outputting PTS instead ...\n"
            "WARNING: the separator for PTS should be 'space' not 'comma'\n");
  // The comma is only warned about and still used; 1, 2, 3 at the default scale print as 0.01,
  // 0.02, 0.03.
  EXPECT_EQ(w.text, "1       \n0.01,0.02,0.03\n");
}

}  // namespace
