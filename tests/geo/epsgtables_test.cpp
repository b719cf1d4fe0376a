/*
 * Tests the helpers that read the generated EPSG tables, and the converter that builds projections
 * from those tables. The low-level cases come first: splitting a CSV line into fields, reading
 * whole int32 and double fields by 1-based position, finding a line by its code, and turning
 * registry angle and length units into degrees and metres. Next come the search for table files
 * beside the program or in the installed layout, and the messages when no table is found. Last,
 * single "pcs.csv" lines become projection records, accepted or refused. Tests that need the real
 * gcs.csv skip through SKIP_WITHOUT_EPSG_TABLES when the tables are absent.
 */
#include "geo/epsgtables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geo/projectionconverter.h"
#include "geo/tables_beside_program.h"
#include "support/tempdir.h"

namespace {

// Quoted fields keep their commas, and a doubled quote inside quotes stands for one quote. A
// trailing "\n" or "\r\n" is dropped, an empty line gives one empty field, and an unclosed quote
// runs to the end of the line.
TEST(EpsgTableLines, FieldsAndQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"1,2,3", {"1", "2", "3"}},
      {"2227,\"NAD83 / California zone 3 (ftUS)\",9003\n", {"2227", "NAD83 / California zone 3 (ftUS)", "9003"}},
      {"7,\"a, b\",\"\",x\r\n", {"7", "a, b", "", "x"}},
      {"8,\"say \"\"hi\"\"\",9", {"8", "say \"hi\"", "9"}},
      {"9,,", {"9", "", ""}},
      {"", {""}},
      {"5,\"open quote, never closed", {"5", "open quote, never closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(split_csv_fields(c.line), c.fields);
  }
}

// Positions count from 1, so position 1 is "9001". An int field must be a whole number within
// int32, so "2147483648" fails while "-2147483648" reads as INT32_MIN.
TEST(EpsgTableLines, NumberFields) {
  const std::vector<std::string> fields = {"9001", "-120", "", "12x", "2147483648", "-2147483648", "36.3", "1e3", " 4"};
  int32_t i = 0;
  EXPECT_TRUE(csv_int_field(fields, 1, &i));
  EXPECT_EQ(i, 9001);
  EXPECT_TRUE(csv_int_field(fields, 2, &i));
  EXPECT_EQ(i, -120);
  EXPECT_TRUE(csv_int_field(fields, 6, &i));
  EXPECT_EQ(i, INT32_MIN);
  // Positions 0 and 10 lie outside the nine fields; 3 is empty, 4 has trailing letters, 5
  // overflows int32 and 7 has a fraction.
  for (size_t position : {0u, 3u, 4u, 5u, 7u, 10u}) {
    SCOPED_TRACE(position);
    EXPECT_FALSE(csv_int_field(fields, position, &i));
  }
  // Doubles accept an exponent ("1e3" is 1000) but, like ints, refuse an empty field, trailing
  // letters or a position past the end.
  double d = 0;
  EXPECT_TRUE(csv_double_field(fields, 7, &d));
  EXPECT_EQ(d, 36.3);
  EXPECT_TRUE(csv_double_field(fields, 8, &d));
  EXPECT_EQ(d, 1000.0);
  EXPECT_FALSE(csv_double_field(fields, 3, &d));
  EXPECT_FALSE(csv_double_field(fields, 4, &d));
  EXPECT_FALSE(csv_double_field(fields, 10, &d));
}

// The line of a code: found only by its whole first field, also after a
// line longer than any buffer and on a last line without line ending.
TEST(EpsgTableLines, FindByCode) {
  lastest::TempDir dir;
  const std::string long_name(10000, 'n');
  // The length 8 is given because the piece starts with a NUL byte, which would otherwise end the
  // literal at once. That line reads as NUL followed by "23,nul", so code 23 must not match it.
  const std::string path = dir.write(
      "t.csv", "CODE,NAME\n12,a\n123,b\r\n1234," + long_name + "\n" + std::string("\0" "23,nul\n", 8) + "-5,c\n77,last");
  struct Case {
    int32_t code;
    bool found;
    std::string line;
  };
  // Code 12 must not be taken as a prefix of 123 or 1234, nor 1 as a prefix of 12. The line for
  // 123 comes back without its "\r", 77 sits on the last line with no ending, and 0 matches no
  // line, the heading included.
  const Case cases[] = {{12, true, "12,a"}, {123, true, "123,b"}, {1234, true, "1234," + long_name},
                        {77, true, "77,last"}, {-5, true, "-5,c"}, {1, false, ""}, {23, false, ""},
                        {0, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh handle per case, so every search starts at the heading.
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string line;
    EXPECT_EQ(find_csv_line(file, c.code, &line), c.found);
    if (c.found) {
      EXPECT_EQ(line, c.line);
    }
    std::fclose(file);
  }
}

TEST(EpsgUnits, AnglesAndLengths) {
  struct Case {
    double value;
    int32_t unit;
    bool known;
    double result;
  };
  // Unit 9102 is degrees as given and 9105 is grads times 0.9. Unit 9110 is the registry's
  // sexagesimal form DDD.MMSSsss, where 36.3 means 36 degrees 30 minutes and so gives 36.5.
  const Case angles[] = {
      {-92.0, 9102, true, -92.0},
      {100.0, 9105, true, 90.0},
      {36.3, 9110, true, 36.5},                               // 36 degrees 30 minutes
      {-120.3, 9110, true, -120.5},
      {46.570866, 9110, true, 46.0 + 57.0 / 60 + 8.66 / 3600},  // seconds with decimals
      {-0.3, 9110, true, -0.5},                              // the sign of a value below one degree
      {40.1, 9110, true, 40 + 10.0 / 60},
      {37.0401, 9110, true, 37 + 4.0 / 60 + 1.0 / 3600},
      {43.4825200424, 9110, true, 43 + 48.0 / 60 + 25.200424 / 3600},  // all the registry's decimals
      {0.0559999999, 9110, true, 5.0 / 60 + 59.999999 / 3600},
      {45.0, 9101, false, 0.0},  // radians are not read
      {45.0, 9001, false, 0.0},
  };
  for (const Case& c : angles) {
    SCOPED_TRACE(testing::Message() << c.value << " unit " << c.unit);
    // Starts at -1 so the check sees what was written; a unit that is not known still sets the
    // output to 0.
    double degrees = -1;
    EXPECT_EQ(epsg_angle_to_degrees(c.value, c.unit, &degrees), c.known);
    EXPECT_NEAR(degrees, c.result, 1e-12);
  }
  // Unit 9002 is the international foot (1000 ft is 304.8 m) and 9003 the US survey foot of
  // 0.3048006096012 m. Any other code is refused with 0.
  const Case lengths[] = {
      {500000, 9001, true, 500000},
      {1000, 9002, true, 304.8},
      {6561666.667, 9003, true, 6561666.667 * 0.3048006096012},
      {100, 9037, false, 0},  // Clarke's foot
      {100, 9102, false, 0},
  };
  for (const Case& c : lengths) {
    SCOPED_TRACE(testing::Message() << c.value << " unit " << c.unit);
    double meters = -1;
    EXPECT_EQ(epsg_length_to_meters(c.value, c.unit, &meters), c.known);
    EXPECT_DOUBLE_EQ(meters, c.result);
  }
}

// The tables beside the program first, else in the installed layout
// ../share/tiecheck/serf/geo/ from the program's folder.
TEST(EpsgTableFiles, BesideTheProgramThenInstalledLayout) {
  lastest::TempDir dir;
  const std::string root = dir.get_path();
  ASSERT_EQ(mkdir((root + "/bin").c_str(), 0755), 0);
  const std::string program = root + "/bin/tiecheck";  // need not exist
  std::string expected;
  // With no table anywhere the result is null, and the path reported is the one beside the
  // program, bin/serf/geo/pcs.csv.
  EXPECT_EQ(open_epsg_table(program, "pcs.csv", &expected), nullptr);
  EXPECT_EQ(expected, root + "/bin/serf/geo/pcs.csv");

  for (const char* folder : {"/share", "/share/tiecheck", "/share/tiecheck/serf", "/share/tiecheck/serf/geo"}) {
    ASSERT_EQ(mkdir((root + folder).c_str(), 0755), 0);
  }
  dir.write("share/tiecheck/serf/geo/pcs.csv", "installed\n");
  // Reads and closes the opened file, mapping null to "(none)" so a missing table shows up in the
  // comparison.
  auto first_line = [&](FILE* file) {
    char text[64] = {};
    if (file == nullptr) return std::string("(none)");
    const bool read = std::fgets(text, sizeof(text), file) != nullptr;
    std::fclose(file);
    return read ? std::string(text) : std::string("(empty)");
  };
  // Only the installed copy exists yet, reached from bin as ../share/tiecheck/serf/geo.
  EXPECT_EQ(first_line(open_epsg_table(program, "pcs.csv", nullptr)), "installed\n");
  // A table found in neither place still gives null.
  EXPECT_EQ(first_line(open_epsg_table(program, "gcs.csv", nullptr)), "(none)");

  ASSERT_EQ(mkdir((root + "/bin/serf").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/bin/serf/geo").c_str(), 0755), 0);
  dir.write("bin/serf/geo/pcs.csv", "beside\n");
  // Once both copies exist, the one beside the program wins.
  EXPECT_EQ(first_line(open_epsg_table(program, "pcs.csv", nullptr)), "beside\n");
  // A link to the program finds the program's own folder.
  ASSERT_EQ(symlink(program.c_str(), (root + "/link").c_str()), 0);
  // The link is made before its target exists and resolves once bin/tiecheck is written. The root
  // has no serf folder, so finding "beside" shows the link was followed to bin.
  dir.write("bin/tiecheck", "");
  EXPECT_EQ(first_line(open_epsg_table(root + "/link", "pcs.csv", nullptr)), "beside\n");
}

// Without the tables every look-up beyond the built-in codes fails with a
// message naming the table and where it was expected, and changes nothing.
TEST(EpsgTableFiles, MissingTablesAreReported) {
  lastest::TempDir dir;
  ProjectionConverter converter;
  // A program name inside an empty temporary folder, so neither layout holds any table.
  converter.set_program_name((dir.get_path() + "/tiecheck").c_str());
  const std::string expected = dir.get_path() + "/serf/geo/";
  struct Case {
    const char* table;
    bool (*look_up)(ProjectionConverter&);
  };
  const Case cases[] = {
      {"pcs.csv", [](ProjectionConverter& c) { return c.set_ProjectedCSTypeGeoKey(2227); }},
      {"gcs.csv", [](ProjectionConverter& c) { return c.set_gcs(4230); }},
      {"vertcs.csv", [](ProjectionConverter& c) { return c.set_VerticalCSTypeGeoKey(6360); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.look_up(converter));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 is a starts-with check on the first message line.
    EXPECT_EQ(err.rfind(std::string("ERROR: cannot open '") + c.table + "' file. maybe your Quillbox distribution\n",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find(expected + c.table), std::string::npos) << err;
    // The whole message is exactly three lines.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  }
  // The failed look-ups left the defaults: no projection, unit 9001, geographic CRS 4326 and no
  // vertical code.
  EXPECT_FALSE(converter.has_projection());
  EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(), 9001);
  EXPECT_EQ(converter.get_gcs_code(), 4326);
  EXPECT_EQ(converter.get_vertical_code(), 0);
  // The built-in codes need no table.
  testing::internal::CaptureStderr();
  // Codes 26915 and 4267 resolve without tables, and nothing is written to stderr.
  EXPECT_TRUE(converter.set_ProjectedCSTypeGeoKey(26915));
  EXPECT_TRUE(converter.set_gcs(4267));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// One line of "pcs.csv" per method (made-up codes and values, in the
// registry's units): the record, the side's unit and the geographic CRS.
TEST(PcsLine, EveryMethod) {
  SKIP_WITHOUT_EPSG_TABLES();  // the geographic CRS 4230 comes from gcs.csv
  struct Case {
    const char* name;
    std::string line;
    ProjectionRecord::Type type;
    int32_t unit;
    std::vector<double> expected;  // lat, meridian, parallels 1 and 2, scale, azimuth, grid angle, easting, northing
    std::string err;
  };
  // The US survey foot in metres, for the 9003 case.
  const double ft = 0.3048006096012;
  // The 1SP Lambert puts the latitude of origin in both standard parallels and ignores its scale
  // with a warning. Albers in grads turns 50, -100, 10 and 20 into 45, -90, 9 and 18. The Hotine
  // azimuth 53.3 and grid angle 53.07 in unit 9110 become 53.5 and 53 degrees 7 minutes. Method
  // 1024 gives a record holding only the code. A false easting in unit 9037 logs an error, yet the
  // line is still taken with that easting left at 0.
  const Case cases[] = {
      {"transverse mercator",
       "30001,\"Test / TM\",9001,4230,1,9807,0,4400,5,8801,0.0,9102,8802,9.0,9102,8805,0.9996,9201,8806,500000.0,9001,"
       "8807,0.0,9001,,,,,,,",
       ProjectionRecord::transverse_mercator, 9001, {0, 9, 0, 0, 0.9996, 0, 0, 500000, 0}, ""},
      {"lambert 2SP in US survey feet, sexagesimal",
       "30002,\"Test / LCC, ftUS\",9003,4267,2,9802,0,4497,6,8821,36.3,9110,8822,-120.3,9110,8823,38.26,9110,8824,"
       "37.04,9110,8826,6561666.667,9003,8827,1640416.667,9003,,,,",
       ProjectionRecord::lambert_conformal_conic, 9003,
       {36.5, -120.5, 38 + 26.0 / 60, 37 + 4.0 / 60, 0, 0, 0, 6561666.667 * ft, 1640416.667 * ft}, ""},
      {"lambert 1SP with a scale", "30003,T,9002,4267,3,9801,0,4495,5,8801,18.0,9102,8802,-77.0,9102,8805,0.99,9201,"
       "8806,1000.0,9002,8807,2000.0,9002",
       ProjectionRecord::lambert_conformal_conic, 9002, {18, -77, 18, 18, 0, 0, 0, 304.8, 609.6},
       "\nWARNING: current implementation for Lambert Conic Conformal (1SP) ignores scale factor 0.99 and uses 1.0 "
       "instead\n"},
      {"albers in grads", "30004,T,9001,4326,4,9822,0,4400,6,8821,50.0,9105,8822,-100.0,9105,8823,10.0,9105,8824,"
       "20.0,9105,8826,1.0,9001,8827,2.0,9001",
       ProjectionRecord::albers_equal_area, 9001, {45, -90, 9, 18, 0, 0, 0, 1, 2}, ""},
      {"hotine", "30005,T,9001,4326,5,9812,0,4400,7,8811,4.0,9102,8812,115.0,9102,8813,53.3,9110,8814,53.07,9110,"
       "8815,0.99984,9201,8806,0.0,9001,8807,0.0,9001",
       ProjectionRecord::hotine_oblique_mercator, 9001,
       {4, 115, 0, 0, 0.99984, 53.5, 53 + 7.0 / 60, 0, 0}, ""},
      {"hotine variant B", "30006,T,9001,4326,6,9815,0,4400,7,8811,46.570866,9110,8812,7.26225,9110,8813,90.0,9110,"
       "8814,90.0,9110,8815,1.0,9201,8816,2600000.0,9001,8817,1200000.0,9001,",
       ProjectionRecord::hotine_oblique_mercator, 9001,
       {46 + 57.0 / 60 + 8.66 / 3600, 7 + 26.0 / 60 + 22.5 / 3600, 0, 0, 1, 90, 90, 2600000, 1200000}, ""},
      {"oblique stereographic", "30007,T,9001,4326,7,9809,0,4400,5,8801,52.1561605555556,9102,8802,5.38763888888889,"
       "9102,8805,0.9999079,9201,8806,155000.0,9001,8807,463000.0,9001",
       ProjectionRecord::oblique_stereographic, 9001,
       {52.1561605555556, 5.38763888888889, 0, 0, 0.9999079, 0, 0, 155000, 463000}, ""},
      {"a method without a record of its own", "30008,\"Test / Pseudo-Mercator\",9001,4326,8,1024,0,4499,4,8801,0.0,"
       "9102,8802,0.0,9102,8806,0.0,9001,8807,0.0,9001",
       ProjectionRecord::epsg_code_only, 9001, {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"a parameter in a unit not known", "30009,T,9001,4326,1,9807,0,4400,5,8801,0.0,9102,8802,9.0,9102,8805,1.0,"
       "9201,8806,100.0,9037,8807,0.0,9001",
       ProjectionRecord::transverse_mercator, 9001, {0, 9, 0, 0, 1, 0, 0, 0, 0}, "ERROR: unit 9037 not known\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectionConverter converter;
    geotest::find_tables(converter);
    // The code is read from the first five characters, which every case fills with a five-digit
    // code.
    const int32_t code = std::stoi(c.line.substr(0, 5));
    std::string description;
    testing::internal::CaptureStderr();
    // Warnings and unit errors are printed but do not make the line fail.
    EXPECT_TRUE(converter.set_projection_from_pcs_line(c.line, code, &description));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    const ProjectionRecord* rec = converter.get_projection();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->type, c.type);
    EXPECT_EQ(rec->epsg_code, code);
    EXPECT_EQ(description, rec->description);
    EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(), c.unit);
    EXPECT_EQ(converter.get_ProjectedCSTypeGeoKey(), code);
    // Listed in the order of the expected vector, so index k compares the same quantity on both
    // sides.
    const double got[] = {rec->latitude_of_origin,  rec->central_meridian, rec->first_standard_parallel,
                          rec->second_standard_parallel, rec->scale_factor, rec->azimuth,
                          rec->rectified_grid_angle, rec->false_easting,  rec->false_northing};
    for (size_t k = 0; k < c.expected.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(got[k], c.expected[k], 1e-9);
    }
    // The record's geographic CRS is the one the converter now holds.
    EXPECT_EQ(rec->gcs_code, converter.get_gcs_code());
  }
  ProjectionConverter converter;
  geotest::find_tables(converter);
  // Called without the description pointer or the side flag, which take their defaults. The ED50
  // and International names checked below come from gcs.csv for 4230.
  ASSERT_TRUE(converter.set_projection_from_pcs_line(cases[0].line, 30001));
  EXPECT_EQ(converter.get_gcs_code(), 4230);
  EXPECT_STREQ(converter.get_gcs_name(), "ED50");
  EXPECT_STREQ(converter.get_ellipsoid_name(), "International");
  // On the target side the unit is the target's.
  ASSERT_TRUE(converter.set_projection_from_pcs_line(cases[1].line, 30002, nullptr, false));
  EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(false), 9003);
  EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(true), 9001);
  EXPECT_EQ(converter.get_projection(false)->epsg_code, 30002);
}

// Lines that cannot describe a CRS: a message, false, and the settings as
// they were.
TEST(PcsLine, Refused) {
  SKIP_WITHOUT_EPSG_TABLES();
  struct Case {
    std::string line;
    std::string err;
  };
  // In order: too few fields, a unit that is not a number, and unit 9036, which is not
  // implemented. Then an unknown geographic CRS, and CRS 4618, whose ellipsoid 7050 is not
  // supported and so prints two messages. Last, an empty scale field, and for each method a line
  // too short to hold its parameters.
  const Case cases[] = {
      {"30010,T,9001,4326,1", "failed to scan units, gcs, and transform from '30010,T,9001,4326,1'\n"},
      {"30010,T,metre,4326,1,9807,0,4400,5", "failed to scan units, gcs, and transform from "
                                            "'30010,T,metre,4326,1,9807,0,4400,5'\n"},
      {"30010,T,9036,4326,1,9807,0,4400,5,8801,0,9102", "units 9036 of EPSG code 30010 not implemented.\n"},
      {"30010,T,9001,1,1,9807,0,4400,5,8801,0,9102", "GCS 1 of EPSG code 30010 not implemented.\n"},
      {"30010,T,9001,4618,1,9807,0,4400,5,8801,0,9102",
       "ERROR: ellipsoid with EPSG code 7050 for 'SAD69' not supported\nGCS 4618 of EPSG code 30010 not implemented.\n"},
      {"30010,T,9001,4326,1,9807,0,4400,5,8801,0.0,9102,8802,9.0,9102,8805,,9201",
       "failed to scan TM parameters from '30010,T,9001,4326,1,9807,0,4400,5,8801,0.0,9102,8802,9.0,9102,8805,,9201'\n"},
      {"30010,T,9001,4326,1,9802,0,4400,6,8821,1,9102", "failed to scan LCC(2SP) parameters from "
                                                        "'30010,T,9001,4326,1,9802,0,4400,6,8821,1,9102'\n"},
      {"30010,T,9001,4326,1,9801,0,4400,5", "failed to scan LCC(1SP) parameters from '30010,T,9001,4326,1,9801,0,4400,5'\n"},
      {"30010,T,9001,4326,1,9822,0,4400,6", "failed to scan AEAC parameters from '30010,T,9001,4326,1,9822,0,4400,6'\n"},
      {"30010,T,9001,4326,1,9815,0,4400,7", "failed to scan HOM parameters from '30010,T,9001,4326,1,9815,0,4400,7'\n"},
      {"30010,T,9001,4326,1,9809,0,4400,5", "failed to scan OS parameters from '30010,T,9001,4326,1,9809,0,4400,5'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ProjectionConverter converter;
    geotest::find_tables(converter);
    // A geographic CRS other than the default is set first, so the test can show that a refused
    // line leaves it alone.
    ASSERT_TRUE(converter.set_gcs(4267));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(converter.set_projection_from_pcs_line(c.line, 30010));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    // Refusal changes nothing: there is still no projection, the unit is 9001 and the geographic
    // CRS is 4267.
    EXPECT_FALSE(converter.has_projection());
    EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(), 9001);
    EXPECT_EQ(converter.get_gcs_code(), 4267);
  }
}

}  // namespace
