/*
 * Tests ProjectionConverter in four areas: reading a projection and its units from GeoTIFF geo
 * keys, parsing projection options from a command line, writing geo keys back from a projection,
 * and looking up EPSG codes and state plane zones in the generated tables. Tests that need the
 * tables skip when the build did not produce them. find_tables and parse both put the built
 * program's path into the converter, so it looks for the tables beside that program. Many cases
 * capture stderr and compare it exactly, so every message line, including a lookup's own line
 * printed ahead of the caller's error, is part of the expected result.
 */
#include "geo/projectionconverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "geo/geokeys.h"
#include "geo/stateplanezones.h"
#include "geo/tables_beside_program.h"
#include "support/argvector.h"

namespace {

using geotest::parse;
using lastest::Parsed;

// Builds a key whose value sits directly in value_offset: tiff_tag_location 0 and count 1 mean no
// separate parameter array is involved.
LASvlr_key_entry key(uint16_t id, uint16_t value) { return {id, 0, 1, value}; }
// Builds a key whose value_offset is an index into the GeoDoubleParamsTag array passed alongside
// the keys, not the value itself.
LASvlr_key_entry param(uint16_t id, uint16_t index) { return {id, GeoDoubleParamsTag, 1, index}; }

// The horizontal unit an input's geo keys give, which decides whether the
// run collects within metres or feet.
TEST(ProjectionUnits, FromGeoKeys) {
  // Several rows resolve codes such as 2903 or 6539 through pcs.csv, so without the tables their
  // expected units could not be produced.
  SKIP_WITHOUT_EPSG_TABLES();
  // Each row gives a key directory, the unit code that get_ProjLinearUnitsGeoKey should report
  // afterwards, and the exact stderr text, where an empty string means the call prints nothing.
  struct Case {
    const char* name;
    std::vector<LASvlr_key_entry> keys;
    int32_t unit;
    std::string err;
  };
  const Case cases[] = {
      {"UTM 15N without unit key", {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, 26915)},
       9001, ""},
      {"international feet",
       {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, KvUserDefined),
        key(ProjLinearUnitsGeoKey, 9002)},
       9002, ""},
      {"US survey feet", {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjLinearUnitsGeoKey, 9003)}, 9003, ""},
      {"unit key wins over the CRS", {key(ProjectedCSTypeGeoKey, 32632), key(ProjLinearUnitsGeoKey, 9002)}, 9002, ""},
      {"state plane in US survey feet",
       {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, 2903)}, 9003, ""},
      {"state plane in international feet", {key(ProjectedCSTypeGeoKey, 2270)}, 9002, ""},
      {"NAD27 state plane", {key(ProjectedCSTypeGeoKey, 26749)}, 9003, ""},
      {"geographic", {key(GTModelTypeGeoKey, ModelTypeGeographic), key(GeographicTypeGeoKey, 4326)}, 9000, ""},
      {"state plane in US survey feet of NAD83(2011)", {key(ProjectedCSTypeGeoKey, 6539)}, 9003, ""},
      {"California zone 3 in US survey feet", {key(ProjectedCSTypeGeoKey, 2227)}, 9003, ""},
      {"Lambert-93 in metres", {key(ProjectedCSTypeGeoKey, 2154)}, 9001, ""},
      {"Pseudo-Mercator", {key(ProjectedCSTypeGeoKey, 3857)}, 9001, ""},
      {"unknown CRS stays metre", {key(ProjectedCSTypeGeoKey, 1)}, 9001,
       "EPSG code 1 not found in 'pcs.csv' file\nset_ProjectedCSTypeGeoKey: look-up for 1 not implemented\n"},
      {"CRS in a unit not known stays metre", {key(ProjectedCSTypeGeoKey, 3167)}, 9001,
       "units 9301 of EPSG code 3167 not implemented.\nset_ProjectedCSTypeGeoKey: look-up for 3167 not implemented\n"},
      {"vertical CRS of the table gives the elevation unit only", {key(VerticalCSTypeGeoKey, 6360)}, 9001, ""},
      {"unknown unit code", {key(ProjLinearUnitsGeoKey, 9036)}, 9001,
       "set_ProjLinearUnitsGeoKey: look-up for 9036 not implemented\n"},
      {"geographic linear unit", {key(GeogLinearUnitsGeoKey, 9002)}, 9002, ""},
  };
  // A fresh converter per row keeps a unit set by one row from becoming the fallback for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectionConverter converter;
    // Without a program name the converter would not find the tables, and rows that depend on EPSG
    // lookups would fail.
    geotest::find_tables(converter);
    // Capture starts before the call so that the lookup messages, which the call itself prints,
    // can be compared.
    testing::internal::CaptureStderr();
    // Some rows name a unit and no projection; the unit is what is asked.
    (void)converter.set_projection_from_geo_keys(static_cast<int32_t>(c.keys.size()), c.keys.data(), nullptr,
                                                 nullptr, 0);
    // The "unknown CRS" row shows a failed lookup printing two lines, first the pcs.csv miss and
    // then the setter's own refusal, while the unit still reads 9001.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(), c.unit);
  }
  // A converter that was never set reports metre (9001) and no projection; rows whose lookup fails
  // fall back to this same unit.
  ProjectionConverter nothing;
  EXPECT_EQ(nothing.get_ProjLinearUnitsGeoKey(), 9001);
  EXPECT_FALSE(nothing.has_projection());
}

// A parameter key may only index doubles that exist: a damaged directory
// pointing past them builds no projection and reads nothing out of range.
TEST(ProjectionUnits, ParameterKeysStayInsideTheDoubles) {
  // A Transverse Mercator directory whose scale-factor key points at double 60000, while only four
  // doubles are supplied.
  const std::vector<LASvlr_key_entry> keys = {
      key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjCoordTransGeoKey, CT_TransverseMercator),
      param(ProjFalseEastingGeoKey, 0), param(ProjFalseNorthingGeoKey, 1), param(ProjNatOriginLatGeoKey, 2),
      param(ProjCenterLongGeoKey, 3), param(ProjScaleAtNatOriginGeoKey, 60000)};
  const double doubles[4] = {500000, 0, 0, -93};
  ProjectionConverter converter;
  // With a count of 4, index 60000 is out of range, so no projection is built and the read does
  // not go past the array.
  EXPECT_FALSE(converter.set_projection_from_geo_keys(static_cast<int32_t>(keys.size()), keys.data(), nullptr,
                                                      doubles, 4));
  const double five[5] = {500000, 0, 0, -93, 0.9996};
  // The copy differs only in its last key, which now points at index 4 and lies inside the
  // five-double array, so every parameter can be read.
  std::vector<LASvlr_key_entry> whole = keys;
  whole.back().value_offset = 4;
  std::string description;
  // The same converter that refused the first directory accepts this one and reports the
  // user-defined projection's description.
  EXPECT_TRUE(converter.set_projection_from_geo_keys(static_cast<int32_t>(whole.size()), whole.data(), nullptr,
                                                     five, 5, &description));
  EXPECT_EQ(description, "generic transverse mercator");
  ASSERT_TRUE(converter.has_projection());
  // 0.9996 can only have come from five[4], the slot the patched index names.
  EXPECT_EQ(converter.get_projection()->scale_factor, 0.9996);
}

// Transverse Mercator keys name the central meridian by
// ProjCenterLongGeoKey (as this program writes them) or, as GeoTIFF defines
// the transformation, by ProjNatOriginLongGeoKey; the first wins.
TEST(ProjectionUnits, TransverseMercatorCentralMeridian) {
  // meridian_keys are appended after the four shared parameter keys. The k-th one indexes double
  // 4+k, so the order of this list decides which value each key reads.
  struct Case {
    const char* name;
    std::vector<uint16_t> meridian_keys;
    bool built;
    double meridian;
  };
  const Case cases[] = {
      {"center longitude", {ProjCenterLongGeoKey}, true, -93},
      {"natural origin longitude", {ProjNatOriginLongGeoKey}, true, -93},
      {"both", {ProjNatOriginLongGeoKey, ProjCenterLongGeoKey}, true, -120},
      {"neither", {}, false, 0},
  };
  // Doubles 4 and 5 are -93 and -120. In the "both" row ProjNatOriginLongGeoKey comes first and
  // reads -93, ProjCenterLongGeoKey comes second and reads -120, and the expected -120 shows that
  // the center-longitude key wins even though it comes later in the directory.
  const double doubles[6] = {500000, 0, 0, 0.9996, -93, -120};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LASvlr_key_entry> keys = {key(GTModelTypeGeoKey, ModelTypeProjected),
                                          key(ProjCoordTransGeoKey, CT_TransverseMercator),
                                          param(ProjFalseEastingGeoKey, 0), param(ProjFalseNorthingGeoKey, 1),
                                          param(ProjNatOriginLatGeoKey, 2), param(ProjScaleAtNatOriginGeoKey, 3)};
    for (size_t k = 0; k < c.meridian_keys.size(); k++) {
      keys.push_back(param(c.meridian_keys[k], static_cast<uint16_t>(4 + k)));
    }
    ProjectionConverter converter;
    // With neither meridian key the directory lacks a central meridian, and the expected result is
    // false.
    EXPECT_EQ(converter.set_projection_from_geo_keys(static_cast<int32_t>(keys.size()), keys.data(), nullptr,
                                                     doubles, 6),
              c.built);
    // The record is checked only for rows that built one; for "neither" no projection is required
    // to exist.
    if (c.built) {
      ASSERT_TRUE(converter.has_projection());
      EXPECT_EQ(converter.get_projection()->central_meridian, c.meridian);
      EXPECT_EQ(converter.get_projection()->false_easting, 500000);
    }
  }
}

TEST(ProjectionOptions, ConsumedAndLeft) {
  ProjectionConverter converter;
  // Projection options are mixed with options the converter does not own. Although -v is left for
  // the caller, the "using ..." messages still appear in err.
  Parsed p = parse(converter, {"-v", "-i", "a.las", "-utm", "32north", "-nad83", "-feet", "-vertical_navd88_geoid12b",
                               "-elevation_survey_feet", "-target_meter", "-target_precision", "0.01", "-cp", "cp.txt"});
  ASSERT_TRUE(p.ok) << p.err;
  // Only the arguments the converter does not recognise remain, in their original order, each
  // option still paired with its value.
  EXPECT_EQ(p.left, (std::vector<std::string>{"-v", "-i", "a.las", "-cp", "cp.txt"}));
  EXPECT_NE(p.err.find("using projection UTM 'UTM zone 32N'\n"), std::string::npos);
  EXPECT_NE(p.err.find("using datum 'North_American_Datum_1983' with ellipsoid 'GRS 1980'\n"), std::string::npos);
  // -feet gives the source horizontal unit 9002 and -elevation_survey_feet the vertical unit 9003.
  // Passing false to get_ProjLinearUnitsGeoKey reads the target side instead, which -target_meter
  // set to 9001.
  EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(), 9002);
  EXPECT_EQ(converter.get_VerticalUnitsGeoKey(), 9003);
  EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(false), 9001);
  // -vertical_navd88_geoid12b sets the vertical code to 5103.
  EXPECT_EQ(converter.get_vertical_code(), 5103);
  ASSERT_TRUE(converter.has_projection());
  EXPECT_TRUE(converter.get_projection()->utm_northern);
  EXPECT_EQ(converter.get_projection()->utm_zone, 32);

  // With -h, parsing succeeds but consumes nothing, not even -feet, which the first parse
  // consumed.
  ProjectionConverter help;
  p = parse(help, {"-h", "-feet"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.left, (std::vector<std::string>{"-h", "-feet"}));
}

TEST(ProjectionOptions, Errors) {
  // The -epsg 1, -target_epsg and -vertical_epsg rows need the tables to produce their "not found"
  // lines.
  SKIP_WITHOUT_EPSG_TABLES();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-utm", "10A"}, "ERROR: utm zone '10A' is unknown. use '32north', '55south', '10n', '56s', '17U', or '49L'\n"},
      {{"-utm", "north"}, "ERROR: utm zone 'north' is unknown. use '32north', '55south', '10n', '56s', '17U', or '49L'\n"},
      {{"-utm"}, "ERROR: '-utm' needs 1 argument: zone\n"},
      {{"-epsg", "40000"}, "ERROR: '-epsg' needs 1 argument: EPSG code but 40000 is not a valid code\n"},
      {{"-epsg", "12ab"}, "ERROR: '-epsg' needs 1 argument: EPSG code but '12ab' is not a valid code\n"},
      {{"-epsg"}, "ERROR: '-epsg' needs 1 argument: EPSG code\n"},
      {{"-epsg", "1"}, "EPSG code 1 not found in 'pcs.csv' file\nERROR: unknown EPSG code in '-epsg 1'.\n"},
      {{"-target_epsg", "32767"},
       "EPSG code 32767 not found in 'pcs.csv' file\nERROR: unknown EPSG code in '-target_epsg 32767'.\n"},
      {{"-nad83_xyz"}, "ERROR: unknown datum '-nad83_xyz'.\n"},
      {{"-ellipsoid"}, "ERROR: '-ellipsoid' needs 1 argument: ellipsoid_id\n"},
      {{"-tm", "500000", "0", "meter"}, "ERROR: '-tm' needs 6 arguments\n"},
      {{"-tm", "500000", "0", "yards", "0", "-93", "0.9996"},
       "ERROR: wrong options for '-tm'. use like shown in these examples:\n"
       "  -tm 500000 0 meter 0 -93 0.99996\n"
       "  -tm 1500000 0 feet 47 -120.833333 0.99996\n"
       "  -tm 1640416.666667 0 survey_feet 47 -120.833333 0.99996\n"},
      {{"-target_lcc", "1", "2", "inch", "4", "5", "6", "7"},
       "ERROR: wrong options for '-lcc'. use like shown in these examples:\n"
       "  -target_lcc 609601.22 0 meter 33.75 -79 34.33333 36.16666\n"
       "  -target_lcc 1640416.666667 0 survey_feet 47.000000 -120.833333 47.5 48.733333\n"
       "  -target_lcc 1500000 0 feet 47.000000 -120.833333 47.5 48.733333\n"},
      {{"-sp83"}, "ERROR: '-sp83' needs 1 argument: state plane zone\n"},
      {{"-vertical_epsg", "9999"},
       "EPSG code 9999 not found in 'vertcs.csv' file\nset_VerticalCSTypeGeoKey: look-up for 9999 not "
       "implemented\nERROR: unknown vertical EPSG code in '-vertical_epsg 9999'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProjectionConverter converter;
    Parsed p = parse(converter, c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.err, c.err);
  }
  ProjectionConverter converter;
  // Ellipsoid id 25 is outside the list the converter knows. Only the start of the message and one
  // known entry are checked, because the list is long.
  Parsed p = parse(converter, {"-ellipsoid", "25"});
  EXPECT_FALSE(p.ok);
  // rfind with position 0 matches only at the start of err, so the comparison tests for a prefix.
  EXPECT_EQ(p.err.rfind("ERROR: ellipsoid with id 25 is unknown. use one of those: \n   1 - Airy (6.37756e+06 ", 0),
            0u);
  EXPECT_NE(p.err.find("  24 - Indonesian National 1974 (6.37816e+06 0.00669461)\n"), std::string::npos);
}

// Geo keys of a projection given on the command line.
TEST(ProjectionKeys, FromOptions) {
  // Each row gives the options, the key directory expected in exactly that order, and the doubles
  // the parameter keys index.
  struct Case {
    std::vector<std::string> args;
    std::vector<LASvlr_key_entry> keys;
    std::vector<double> doubles;
  };
  // -utm 32N without a datum gives 32632, and adding -nad83 turns zone 10 into 26910. -ecef yields
  // a geocentric model with 4326 and no unit keys. For -tm, the user-defined keys index the
  // doubles in this order: central meridian, origin latitude, scale, false easting, false
  // northing.
  const Case cases[] = {
      {{"-utm", "32N"},
       {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, 32632), key(ProjLinearUnitsGeoKey, 9001),
        key(VerticalUnitsGeoKey, 9001)},
       {}},
      {{"-utm", "10n", "-nad83", "-feet"},
       {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, 26910), key(ProjLinearUnitsGeoKey, 9002),
        key(VerticalUnitsGeoKey, 9001)},
       {}},
      {{"-utm", "56s", "-vertical_evrf2007"},
       {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, 32756), key(ProjLinearUnitsGeoKey, 9001),
        key(VerticalUnitsGeoKey, 9001), key(VerticalCSTypeGeoKey, 5215)},
       {}},
      {{"-longlat", "-nad83_2011"},
       {key(GTModelTypeGeoKey, ModelTypeGeographic), key(GeographicTypeGeoKey, 6318), key(VerticalUnitsGeoKey, 9001)},
       {}},
      {{"-ecef"}, {key(GTModelTypeGeoKey, ModelTypeGeocentric), key(GeographicTypeGeoKey, 4326)}, {}},
      {{"-tm", "1500000", "0", "feet", "47", "-120.5", "0.9999"},
       {key(GTModelTypeGeoKey, ModelTypeProjected), key(ProjectedCSTypeGeoKey, KvUserDefined),
        key(ProjCoordTransGeoKey, CT_TransverseMercator), key(ProjLinearUnitsGeoKey, 9002),
        param(ProjCenterLongGeoKey, 0), param(ProjNatOriginLatGeoKey, 1), param(ProjScaleAtNatOriginGeoKey, 2),
        param(ProjFalseEastingGeoKey, 3), param(ProjFalseNorthingGeoKey, 4), key(GeographicTypeGeoKey, 4326),
        key(VerticalUnitsGeoKey, 9001)},
       {-120.5, 47, 0.9999, 1500000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProjectionConverter converter;
    ASSERT_TRUE(parse(converter, c.args).ok);
    int32_t number_of_keys = 0;
    int32_t number_of_doubles = 0;
    LASvlr_key_entry* keys = nullptr;
    double* doubles = nullptr;
    // The converter allocates both arrays. The test frees them with std::free after each row.
    ASSERT_TRUE(converter.get_geo_keys_from_projection(number_of_keys, &keys, number_of_doubles, &doubles));
    // The count is checked before the loop so that a short directory stops the row instead of
    // reading past the end of keys.
    ASSERT_EQ(number_of_keys, static_cast<int32_t>(c.keys.size()));
    for (int32_t k = 0; k < number_of_keys; k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(keys[k].key_id, c.keys[k].key_id);
      EXPECT_EQ(keys[k].tiff_tag_location, c.keys[k].tiff_tag_location);
      EXPECT_EQ(keys[k].count, c.keys[k].count);
      EXPECT_EQ(keys[k].value_offset, c.keys[k].value_offset);
    }
    ASSERT_EQ(number_of_doubles, static_cast<int32_t>(c.doubles.size()));
    for (int32_t d = 0; d < number_of_doubles; d++) EXPECT_DOUBLE_EQ(doubles[d], c.doubles[d]);
    std::free(keys);
    std::free(doubles);
  }
  // The counts start at 1 so the check shows that a converter without a projection resets the key
  // count to 0 and leaves keys null.
  ProjectionConverter none;
  int32_t n = 1;
  int32_t m = 1;
  LASvlr_key_entry* keys = nullptr;
  double* doubles = nullptr;
  EXPECT_FALSE(none.get_geo_keys_from_projection(n, &keys, m, &doubles));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(keys, nullptr);
}

// The geo keys of EPSG codes and state plane zones from the tables: the
// code with the unit the registry gives it.
TEST(ProjectionKeys, FromTableCodes) {
  SKIP_WITHOUT_EPSG_TABLES();
  struct Case {
    std::vector<std::string> args;
    uint16_t code;
    uint16_t unit;
  };
  // The unit is the one the registry gives each code. NAD27 state planes are in US survey feet
  // (9003) and NAD83 ones in metres. The last row shows that -meter given after the code replaces
  // the code's unit with 9001.
  const Case cases[] = {
      {{"-sp83", "CA_IV"}, 26944, 9001},       {{"-sp27", "CA_IV"}, 26744, 9003},
      {{"-epsg", "2227"}, 2227, 9003},         {{"-epsg", "6539"}, 6539, 9003},
      {{"-epsg", "2270"}, 2270, 9002},         {{"-epsg", "3857"}, 3857, 9001},
      {{"-epsg", "25832"}, 25832, 9001},       {{"-epsg", "2056"}, 2056, 9001},
      {{"-epsg", "6539", "-meter"}, 6539, 9001},  // a unit option after the code wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProjectionConverter converter;
    const lastest::Parsed p = parse(converter, c.args);
    ASSERT_TRUE(p.ok) << p.err;
    // Without -v a successful parse prints nothing.
    EXPECT_EQ(p.err, "");
    int32_t number_of_keys = 0;
    int32_t number_of_doubles = 0;
    LASvlr_key_entry* keys = nullptr;
    double* doubles = nullptr;
    ASSERT_TRUE(converter.get_geo_keys_from_projection(number_of_keys, &keys, number_of_doubles, &doubles));
    const std::vector<LASvlr_key_entry> expected = {key(GTModelTypeGeoKey, ModelTypeProjected),
                                                    key(ProjectedCSTypeGeoKey, c.code),
                                                    key(ProjLinearUnitsGeoKey, c.unit), key(VerticalUnitsGeoKey, 9001)};
    // A registered code is written as ProjectedCSTypeGeoKey alone, so there are always four keys
    // and no doubles, unlike the user-defined -tm case.
    ASSERT_EQ(number_of_keys, 4);
    for (int32_t k = 0; k < number_of_keys; k++) {
      EXPECT_EQ(keys[k].key_id, expected[k].key_id);
      EXPECT_EQ(keys[k].value_offset, expected[k].value_offset);
    }
    EXPECT_EQ(number_of_doubles, 0);
    std::free(keys);
    std::free(doubles);
  }
}

// Every zone of the four state plane tables selects its CRS of the
// registry, whose parameters are those of the zone's row.
TEST(StatePlane, EveryZoneSelectsItsRegistryCrs) {
  SKIP_WITHOUT_EPSG_TABLES();
  // count is the size of the compiled table; expected_count fixes it, so a row added or lost in a
  // table fails the test.
  struct Table {
    const char* option;
    bool lambert;
    size_t count;
    size_t expected_count;
  };
  const Table tables[] = {{"-sp27", true, nad27_lambert_zones_count, 73},
                          {"-sp27", false, nad27_transverse_mercator_zones_count, 54},
                          {"-sp83", true, nad83_lambert_zones_count, 67},
                          {"-sp83", false, nad83_transverse_mercator_zones_count, 54}};
  for (const Table& t : tables) {
    EXPECT_EQ(t.count, t.expected_count);
    // option[3] is '8' in "-sp83" and '2' in "-sp27", which selects the datum's tables.
    const bool nad83 = t.option[3] == '8';
    for (size_t k = 0; k < t.count; k++) {
      const StatePlaneLambertZone* l = nullptr;
      const StatePlaneTransverseMercatorZone* m = nullptr;
      if (t.lambert) {
        l = &(nad83 ? nad83_lambert_zones : nad27_lambert_zones)[k];
      } else {
        m = &(nad83 ? nad83_transverse_mercator_zones : nad27_transverse_mercator_zones)[k];
      }
      const char* name = l != nullptr ? l->name : m->name;
      SCOPED_TRACE(std::string(t.option) + " " + name);
      ProjectionConverter converter;
      const lastest::Parsed p = parse(converter, {t.option, name});
      ASSERT_TRUE(p.ok) << p.err;
      const ProjectionRecord* rec = converter.get_projection();
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(converter.get_ProjectedCSTypeGeoKey(), l != nullptr ? l->epsg_code : m->epsg_code);
      // The datum check accepts geographic code 4269 or 4267, or ellipsoid id 5, and prints the
      // geographic CRS name when it fails.
      EXPECT_EQ(converter.get_gcs_code() == 4269 || converter.get_gcs_code() == 4267 ||
                    converter.get_ellipsoid_id() == 5,
                true)
          << converter.get_gcs_name();
      if (l != nullptr) {
        ASSERT_EQ(rec->type, ProjectionRecord::lambert_conformal_conic);
        EXPECT_NEAR(rec->false_easting, l->false_easting, 0.01);
        EXPECT_NEAR(rec->false_northing, l->false_northing, 0.01);
        EXPECT_NEAR(rec->latitude_of_origin, l->latitude_of_origin, 1e-6);
        EXPECT_NEAR(rec->central_meridian, l->central_meridian, 1e-6);
        // min and max make the check independent of the order in which the CRS stores its two
        // parallels, while the table row holds the smaller one first.
        EXPECT_NEAR(std::min(rec->first_standard_parallel, rec->second_standard_parallel),
                    l->first_standard_parallel, 1e-6);
        EXPECT_NEAR(std::max(rec->first_standard_parallel, rec->second_standard_parallel),
                    l->second_standard_parallel, 1e-6);
      } else {
        ASSERT_EQ(rec->type, ProjectionRecord::transverse_mercator);
        EXPECT_NEAR(rec->false_easting, m->false_easting, 0.01);
        EXPECT_NEAR(rec->false_northing, m->false_northing, 0.01);
        EXPECT_NEAR(rec->latitude_of_origin, m->latitude_of_origin, 1e-6);
        EXPECT_NEAR(rec->central_meridian, m->central_meridian, 1e-6);
        EXPECT_NEAR(rec->scale_factor, m->scale_factor, 1e-9);
      }
    }
  }
}

TEST(StatePlane, NamesAndMessages) {
  SKIP_WITHOUT_EPSG_TABLES();
  ProjectionConverter nad83;
  // A source NAD83 zone and a target NAD27 zone in one run. Each prints its own "using" line, and
  // the options not consumed remain.
  lastest::Parsed p = parse(nad83, {"-v", "-sp83", "CA_IV", "-target_sp27", "AL_E", "-i", "a.las"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.left, (std::vector<std::string>{"-v", "-i", "a.las"}));
  EXPECT_EQ(p.err,
            "using state plane 'CA_IV' (NAD83 LCC) 'NAD83 / California zone 4'\n"
            "using target state plane 'AL_E' (NAD27 TM) 'NAD27 / Alabama East'\n");
  // true reads the source side and false the target side. For example, CA_IV in NAD83 is 26944 in
  // metres, and AL_E in NAD27 is 26729 in US survey feet.
  EXPECT_EQ(nad83.get_ProjectedCSTypeGeoKey(true), 26944);
  EXPECT_EQ(nad83.get_ProjectedCSTypeGeoKey(false), 26729);
  EXPECT_EQ(nad83.get_ProjLinearUnitsGeoKey(true), 9001);
  EXPECT_EQ(nad83.get_ProjLinearUnitsGeoKey(false), 9003);

  ProjectionConverter nad27;
  p = parse(nad27, {"-sp27", "CA_VII"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(nad27.get_ProjectedCSTypeGeoKey(), 26799);

  // A name in neither table of the datum: both tables are listed.
  for (const char* zone : {"XX", "CA_VII", "ca_iv", ""}) {
    SCOPED_TRACE(zone);
    ProjectionConverter converter;
    p = parse(converter, {"-sp83", zone});
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(converter.has_projection());
    EXPECT_EQ(p.err.rfind(std::string("ERROR: bad state code in '-sp83 ") + zone + "'.\n", 0), 0u) << p.err;
    // One error line, plus one line for each NAD83 zone: 67 Lambert and 54 Transverse Mercator.
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1 + 67 + 54);
    // Lambert zones are listed with their two parallels and Transverse Mercator zones with their
    // scale factor.
    EXPECT_NE(p.err.find("\nAR_S - false east/north: 400000/400000 [m], origin lat/meridian long: 32.6667/-92, "
                         "parallel 1st/2nd: 33.3/34.7667\n"),
              std::string::npos);
    EXPECT_NE(p.err.find("\nWY_W - false east/north: 800000/100000 [m], origin lat/meridian long: 40.5/-110.083, "
                         "scale factor: 0.999938\n"),
              std::string::npos);
  }
  ProjectionConverter converter;
  p = parse(converter, {"-target_sp27", "NOWHERE"});
  EXPECT_FALSE(p.ok);
  // For NAD27 the listing has 73 Lambert plus 54 Transverse Mercator zone lines after the error
  // line.
  EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1 + 73 + 54);
  EXPECT_NE(p.err.find("\nAK_10 - false east/north: 914402/0 [m], origin lat/meridian long: 51/-176, parallel "
                       "1st/2nd: 51.8333/53.8333\n"),
            std::string::npos);
}

// Geographic and vertical CRSs beyond the built-in ones.
TEST(EpsgCodes, GeographicAndVerticalFromTables) {
  SKIP_WITHOUT_EPSG_TABLES();
  ProjectionConverter converter;
  geotest::find_tables(converter);
  std::string description;
  testing::internal::CaptureStderr();
  // 4230 is not built in; its name and ellipsoid come from the tables.
  EXPECT_TRUE(converter.set_gcs(4230, &description));
  EXPECT_EQ(description, "ED50");
  EXPECT_EQ(converter.get_GeographicTypeGeoKey(), 4230);
  EXPECT_STREQ(converter.get_ellipsoid_name(), "International");
  // SAD69 is found in the tables, but its ellipsoid is refused, so set_gcs fails and the
  // description becomes "unknown".
  EXPECT_FALSE(converter.set_gcs(4618, &description));  // SAD69 on an ellipsoid not known here
  EXPECT_EQ(description, "unknown");
  EXPECT_FALSE(converter.set_gcs(1, &description));
  EXPECT_EQ(description, "unknown");
  // Of the two refusals only SAD69 prints a line; code 1 fails silently.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: ellipsoid with EPSG code 7050 for 'SAD69' not supported\n");
  EXPECT_EQ(converter.get_gcs_code(), 4230);  // refusals keep what was set

  struct Case {
    int32_t code;
    const char* name;
    int32_t unit;
  };
  // The vertical unit follows each code's registry unit: US survey feet 9003, feet 9002, otherwise
  // metre 9001.
  const Case verticals[] = {{6360, "NAVD88 height (ftUS)", 9003}, {8228, "NAVD88 height (ft)", 9002},
                            {5703, "NAVD88 height", 9001}, {5103, "North American Vertical Datum 1988", 9001}};
  for (const Case& c : verticals) {
    SCOPED_TRACE(c.code);
    ProjectionConverter v;
    geotest::find_tables(v);
    ASSERT_TRUE(v.set_VerticalCSTypeGeoKey(c.code, &description));
    EXPECT_EQ(description, c.name);
    EXPECT_EQ(v.get_vertical_code(), c.code);
    EXPECT_EQ(v.get_VerticalUnitsGeoKey(), c.unit);
  }
  ProjectionConverter v;
  // -vertical_epsg also sets the vertical unit from the table, and with -v it reports the code it
  // used.
  const lastest::Parsed p = parse(v, {"-v", "-vertical_epsg", "6360"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.err, "using vertical EPSG code 6360\n");
  EXPECT_EQ(v.get_VerticalUnitsGeoKey(), 9003);
}

}  // namespace
