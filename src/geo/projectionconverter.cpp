/*
 * Turns descriptions of coordinate reference systems (command-line options, EPSG codes and GeoTIFF
 * key directories) into ProjectionRecord objects for a source and a target side, and turns a
 * side's record back into a key directory. Lookups try the built-in tables first, then the CSV
 * tables found through open_epsg_table. The geographic system, ellipsoid, datum and vertical code
 * are one state shared by both sides, while unit factors are kept per side. Records copy gcs_code
 * when they are made, so options take effect in command-line order. Keys read by
 * set_projection_from_geo_keys stay stored and take precedence in the getters.
 */
#include "geo/projectionconverter.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "geo/epsgtables.h"
#include "geo/geokeys.h"
#include "geo/stateplanezones.h"

#include "las/numberscan.h"

namespace {

// Codes a GeoTIFF key can hold; the tables list no others.
bool key_code(int32_t code) { return code >= 1 && code <= 65535; }

// An ellipsoid's id is its 1-based position in the table below. set_ellipsoid and
// get_ellipsoid_name index ellipsoids[id - 1], so the ids must stay in order without gaps.
struct Ellipsoid {
  int32_t id;
  const char* name;
  double radius;
  double eccentricity_squared;
  double inverse_flattening;
};

const Ellipsoid ellipsoids[] = {
    {1, "Airy", 6377563.396, 0.00667054, 299.3249646},
    {2, "Australian National", 6378160.0, 0.006694542, 298.25},
    {3, "Bessel 1841", 6377397.155, 0.006674372, 299.1528128},
    {4, "Bessel 1841 (Namibia) ", 6377483.865, 0.006674372, 299.1528128},
    {5, "Clarke 1866", 6378206.4, 0.006768658, 294.9786982},
    {6, "Clarke 1880", 6378249.145, 0.006803511, 293.465},
    {7, "Everest 1830", 6377276.345, 0.006637847, 300.8017},
    {8, "Fischer 1960 (Mercury) ", 6378166.0, 0.006693422, 298.3},
    {9, "Fischer 1968", 6378150.0, 0.006693422, 298.3},
    {10, "GRS 1967", 6378160.0, 0.006694605, 298.247167427},
    {11, "GRS 1980", 6378137.0, 0.0066943800229, 298.257222101},
    {12, "Helmert 1906", 6378200.0, 0.006693422, 298.3},
    {13, "Hough", 6378270.0, 0.00672267, 297.0},
    {14, "International", 6378388.0, 0.00672267, 297.0},
    {15, "Krassovsky", 6378245.0, 0.006693422, 298.3},
    {16, "Modified Airy", 6377340.189, 0.00667054, 299.3249646},
    {17, "Modified Everest", 6377304.063, 0.006637847, 300.8017},
    {18, "Modified Fischer 1960", 6378155.0, 0.006693422, 298.3},
    {19, "South American 1969", 6378160.0, 0.006694542, 298.25},
    {20, "WGS 60", 6378165.0, 0.006693422, 298.3},
    {21, "WGS 66", 6378145.0, 0.006694542, 298.25},
    {22, "WGS-72", 6378135.0, 0.006694318, 298.26},
    {23, "WGS-84", 6378137.0, 0.00669437999013, 298.257223563},
    {24, "Indonesian National 1974", 6378160.0, 0.0066946091071419115, 298.2469988070381},
};
// The highest valid id, used by the range checks in set_ellipsoid and get_ellipsoid_name.
constexpr int32_t ellipsoid_count = sizeof(ellipsoids) / sizeof(ellipsoids[0]);

// Internal ellipsoid id of an EPSG ellipsoid code, 0 when not supported.
int32_t ellipsoid_of_epsg(int32_t code) {
  switch (code) {
    case 7001: return 1;
    case 7002: return 16;
    case 7003: return 2;
    case 7004: case 7005: return 3;
    case 7006: case 7046: return 4;
    case 7008: case 7009: return 5;
    case 7010: case 7011: case 7012: case 7013: case 7014: case 7034: return 6;
    case 7015: case 7016: case 7017: return 7;
    case 7018: return 17;
    case 7019: return 11;
    case 7020: return 12;
    case 7021: return 24;
    case 7022: case 7023: return 14;
    case 7024: return 15;
    case 7030: return 23;
    case 7043: return 22;
    default: return 0;
  }
}

// A datum name or ellipsoid code of nullptr / -1 keeps the earlier value.
struct Gcs {
  int32_t code;
  const char* name;
  int32_t ellipsoid_id;
  const char* datum_name;
  int32_t datum_code;
  int32_t ellipsoid_code;
};

// find_gcs searches this table before gcs.csv, so these codes resolve without the CSV table.
const Gcs geographic_crs[] = {
    {4149, "CH1903", 3, "CH1903", 6149, 7004},
    {4152, "NAD83(HARN)", 11, "NAD83_High_Accuracy_Regional_Network", 6152, 7019},
    {4167, "NZGD2000", 11, "New_Zealand_Geodetic_Datum_2000", 6167, 7019},
    {4237, "HD72", 10, "Hungarian_Datum_1972", 6237, 10},
    {4258, "ETRS89", 11, "European_Terrestrial_Reference_System_1989", 6258, 7019},
    {4267, "NAD27", 5, "North_American_Datum_1927", 6267, 5},
    {4269, "NAD83", 11, "North_American_Datum_1983", 6269, 7019},
    {4277, "OSGB1936", 1, "OSGB1936", 6277, 1},
    {4283, "GDA94", 11, "Geocentric_Datum_of_Australia_1994", 6283, 7019},
    {4291, "SAD69", 10, "South_American_Datum_1969", 6291, 10},
    {4322, "WGS 72", 22, "World_Geodetic_System_1972", 6322, 7043},
    {4324, "WGS 72BE", 22, "WGS_1972_Transit_Broadcast_Ephemeris", 6324, 7043},
    {4326, "WGS 84", 23, "World_Geodetic_System_1984", 6326, 7030},
    {4617, "NAD83(CSRS)", 11, "NAD83_Canadian_Spatial_Reference_System", 6140, 7019},
    {4759, "NAD83(NSRS2007)", 11, "NAD83_National_Spatial_Reference_System_2007", 6759, 7019},
    {6318, "NAD83(2011)", 11, nullptr, -1, -1},
    {6322, "NAD83(PA11)", 11, nullptr, -1, -1},
    {7844, "GDA2020", 11, "Geocentric_Datum_of_Australia_2020", 9844, 7019},
};

struct Vertical {
  int32_t code;
  const char* name;
};

// Matched exactly before the 5000 to 5099 range and vertcs.csv are tried.
const Vertical vertical_crs[] = {
    {5030, "WGS 84 Ellipsoid"},
    {5102, "National Geodetic Vertical Datum 1929"},
    {5103, "North American Vertical Datum 1988"},
    {5114, "Canadian Geodetic Vertical Datum of 1928"},
    {5206, "Dansk Vertikal Reference 1990"},
    {5215, "European Vertical Reference Frame 2007"},
    {5776, "Norway Normal Null 1954"},
    {5783, "Deutsches Haupthoehennetz 1992"},
    {5941, "Norway Normal Null 2000"},
    {6647, "Canadian Geodetic Vertical Datum of 2013"},
    {7837, "Deutsches Haupthoehennetz 2016"},
    {7839, "New Zealand Vertical Datum 2016"},
};

struct NamedCode {
  const char* option;
  int32_t code;
};

// Matched as whole arguments before parse rejects any other argument that begins with "-nad83".
const NamedCode datum_options[] = {
    {"-wgs84", 4326},      {"-nad27", 4267},     {"-nad83", 4269},  {"-nad83_2011", 6318},
    {"-nad83_harn", 4152}, {"-nad83_csrs", 4617}, {"-nad83_pa11", 6322}, {"-gda94", 4283},
    {"-gda2020", 7844},    {"-etrs89", 4258},    {"-osgb1936", 4277},
};

// Two options may map to one code; each row is a plain option-to-code pair.
const NamedCode vertical_options[] = {
    {"-vertical_wgs84", 5030},    {"-vertical_ngvd29", 5102},  {"-vertical_navd29", 5102},
    {"-vertical_cgvd2013", 6647}, {"-vertical_evrf2007", 5215}, {"-vertical_cgvd28", 5114},
    {"-vertical_dvr90", 5206},    {"-vertical_nn2000", 5941},  {"-vertical_nn54", 5776},
    {"-vertical_dhhn92", 5783},   {"-vertical_dhhn2016", 7837}, {"-vertical_nzvd2016", 7839},
};

// parse stores a match's position plus one in vertical_geoid, so "_geoid12b" gives 1 and the plain
// option gives 0.
const char* const navd88_geoids[] = {"_geoid12b", "_geoid12a", "_geoid12", "_geoid09",
                                     "_geoid06",  "_geoid03",  "_geoid99", "_geoid96"};

// Built-in projected CRS codes that make UTM records.
struct UtmRange {
  int32_t first;
  int32_t last;
  int32_t gcs;
  int32_t zone_base;  // zone = code - zone_base
  bool northern;
  bool mga;
};

const UtmRange utm_ranges[] = {
    {32601, 32660, 4326, 32600, true, false}, {32701, 32760, 4326, 32700, false, false},
    {25828, 25838, 4258, 25800, true, false}, {26903, 26923, 4269, 26900, true, false},
    {7846, 7859, 7844, 7800, false, true},    {28348, 28358, 4283, 28300, false, true},
    {29118, 29122, 4291, 29100, true, false}, {29177, 29185, 4291, 29160, false, false},
    {32201, 32260, 4322, 32200, true, false}, {32301, 32360, 4322, 32300, false, false},
    {32401, 32460, 4324, 32400, true, false}, {32501, 32560, 4324, 32500, false, false},
    {26703, 26723, 4267, 26700, true, false},
};

// The tables' message when one cannot be opened.
void print_missing_table(const char* file_name, const std::string& expected_path) {
  std::fprintf(stderr, "ERROR: cannot open '%s' file. maybe your Quillbox distribution\n", file_name);
  std::fprintf(stderr, "       has no EPSG tables: '%s' was expected at '%s'.\n", file_name, expected_path.c_str());
  std::fprintf(stderr, "       the build generates them from PROJ's proj.db (Debian package proj-data).\n");
}

// Accepts exactly the codes that set_ProjLinearUnitsGeoKey accepts, so the expect_known on that
// setter in set_projection_from_pcs_line cannot fail after this check.
bool known_linear_unit(int32_t code) {
  return code == ProjectionConverter::unit_meter || code == ProjectionConverter::unit_foot ||
         code == ProjectionConverter::unit_survey_foot;
}

// What each parameter of a method is, in the order the registry lists them.
enum ParameterKind { angle, length, scale };

// GeoTIFF names of the coordinate transformations that are not supported.
const char* coord_trans_name(int32_t value) {
  switch (value) {
    case 2: return "TransvMercator_Modified_Alaska";
    case 4: return "ObliqueMercator_Laborde";
    case 5: return "ObliqueMercator_Rosenmund";
    case 6: return "ObliqueMercator_Spherical";
    case 7: return "Mercator";
    case 9: return "LambertConfConic_Helmert";
    case 10: return "LambertAzimEqualArea";
    case 12: return "AzimuthalEquidistant";
    case 13: return "EquidistantConic";
    case 14: return "Stereographic";
    case 15: return "PolarStereographic";
    case 17: return "Equirectangular";
    case 18: return "CassiniSoldner";
    case 19: return "Gnomonic";
    case 20: return "MillerCylindrical";
    case 21: return "Orthographic";
    case 22: return "Polyconic";
    case 23: return "Robinson";
    case 24: return "Sinusoidal";
    case 25: return "VanDerGrinten";
    case 26: return "NewZealandMapGrid";
    case 27: return "TransvMercator_SouthOriented";
    default: return nullptr;
  }
}

// A consumed argument is emptied in place. parse skips empty arguments, and later parsers see them
// as already taken.
void blank(char* argv[], int i) { argv[i][0] = '\0'; }

const char* side_word(bool source) { return source ? "projection" : "target projection"; }

// Where a parameter key's value sits in the doubles; -1 when absent.
struct ParameterKeys {
  static constexpr int32_t first = ProjStdParallel1GeoKey;
  static constexpr int32_t last = ProjRectifiedGridAngleGeoKey;
  int32_t index[last - first + 1] = {};
  ParameterKeys() {
    for (int32_t& i : index) i = -1;
  }
  bool has(int32_t key) const { return index[key - first] >= 0; }
  bool has_all(std::initializer_list<int32_t> keys) const {
    for (int32_t key : keys) {
      if (!has(key)) return false;
    }
    return true;
  }
};

// For the codes of this file's own tables and options, which the setters
// always know: a refusal is a mistake here, not in the input.
void expect_known(bool known) {
  assert(known);
  (void)known;
}

// Location 0 means the value is the key's own value; GeoDoubleParamsTag means the value is an
// index into the doubles. The count is always 1.
void add_key(std::vector<LASvlr_key_entry>& list, uint16_t id, uint16_t location, uint16_t value) {
  list.push_back({id, location, 1, value});
}

}  // namespace

ProjectionConverter::ProjectionConverter() = default;
ProjectionConverter::~ProjectionConverter() = default;

// An id of 0, before any ellipsoid is chosen, gives "unknown".
const char* ProjectionConverter::get_ellipsoid_name() const {
  return ellipsoid_id >= 1 && ellipsoid_id <= ellipsoid_count ? ellipsoids[ellipsoid_id - 1].name : "unknown";
}

bool ProjectionConverter::has_projection(bool source) const {
  return source ? source_projection != nullptr : target_projection != nullptr;
}

const ProjectionRecord* ProjectionConverter::get_projection(bool source) const {
  return source ? source_projection.get() : target_projection.get();
}

// The previous record of that side is destroyed.
void ProjectionConverter::set_projection(std::unique_ptr<ProjectionRecord> rec, bool source) {
  (source ? source_projection : target_projection) = std::move(rec);
}

// Changes only the ellipsoid; the geographic system code, its name and the datum stay as they
// were.
bool ProjectionConverter::set_ellipsoid(int32_t id, std::string* description) {
  if (id < 1 || id > ellipsoid_count) return false;
  ellipsoid_id = id;
  if (description != nullptr) *description = ellipsoids[id - 1].name;
  return true;
}

// A staging area for a lookup, so that a failing lookup leaves the converter unchanged; apply_gcs
// commits it.
struct ProjectionConverter::GcsDefinition {
  int32_t code = 0;
  std::string name;
  int32_t ellipsoid_id = 0;
  bool keeps_datum = false;  // datum code, name and ellipsoid code stay as they were
  int32_t datum_code = 0;
  std::string datum_name;
  int32_t ellipsoid_code = 0;
};

// Built-in rows win over gcs.csv. From the CSV line, field 2 gives the name, field 3 the datum
// code, field 4 the datum name and field 7 the EPSG ellipsoid code, which must map to an internal
// id. The table is opened and scanned anew on every call. Nothing in the converter changes here.
bool ProjectionConverter::find_gcs(int32_t code, GcsDefinition& definition) const {
  for (const Gcs& g : geographic_crs) {
    if (g.code != code) continue;
    definition.code = code;
    definition.name = g.name;
    definition.ellipsoid_id = g.ellipsoid_id;
    definition.keeps_datum = g.datum_name == nullptr;
    if (!definition.keeps_datum) {
      definition.datum_code = g.datum_code;
      definition.datum_name = g.datum_name;
      definition.ellipsoid_code = g.ellipsoid_code;
    }
    return true;
  }
  if (!key_code(code)) return false;
  std::string expected_path;
  FILE* file = open_epsg_table(program_name, "gcs.csv", &expected_path);
  if (file == nullptr) {
    print_missing_table("gcs.csv", expected_path);
    return false;
  }
  std::string line;
  const bool found = find_csv_line(file, code, &line);
  std::fclose(file);
  if (!found) return false;
  const std::vector<std::string> fields = split_csv_fields(line);
  int32_t datum = 0;
  int32_t ellipsoid = 0;
  if (!csv_int_field(fields, 3, &datum) || !csv_int_field(fields, 7, &ellipsoid) || fields.size() < 4) return false;
  const int32_t id = ellipsoid_of_epsg(ellipsoid);
  if (id == 0) {
    std::fprintf(stderr, "ERROR: ellipsoid with EPSG code %d for '%s' not supported\n", ellipsoid, fields[1].c_str());
    return false;
  }
  definition.code = code;
  definition.name = fields[1];
  definition.ellipsoid_id = id;
  definition.keeps_datum = false;
  definition.datum_code = datum;
  definition.datum_name = fields[3];
  definition.ellipsoid_code = ellipsoid;
  return true;
}

// Example: applying 6318 sets the code, name and ellipsoid, but keeps the datum code, datum name
// and ellipsoid code of whichever system was applied before.
void ProjectionConverter::apply_gcs(const GcsDefinition& definition) {
  gcs_code = definition.code;
  gcs_name = definition.name;
  ellipsoid_id = definition.ellipsoid_id;
  if (!definition.keeps_datum) {
    datum_code = definition.datum_code;
    datum_name = definition.datum_name;
    ellipsoid_code = definition.ellipsoid_code;
  }
}

// On failure nothing changes, and the description, if asked for, becomes "unknown".
bool ProjectionConverter::set_gcs(int32_t code, std::string* description) {
  GcsDefinition definition;
  if (!find_gcs(code, definition)) {
    if (description != nullptr) *description = "unknown";
    return false;
  }
  apply_gcs(definition);
  if (description != nullptr) *description = definition.name;
  return true;
}

// Tried in order: the built-in table; then any code from 5000 to 5099, taken as it is with a
// generic description; then vertcs.csv. From the CSV line, field 5 is the unit code, which must be
// one that set_VerticalUnitsGeoKey knows and which then becomes the source elevation unit. Field 6
// must also scan as an integer, and field 2 becomes the description.
bool ProjectionConverter::set_VerticalCSTypeGeoKey(int32_t code, std::string* description) {
  for (const Vertical& v : vertical_crs) {
    if (v.code != code) continue;
    vertical_code = code;
    if (description != nullptr) *description = v.name;
    return true;
  }
  if (code >= 5000 && code <= 5099) {
    vertical_code = code;
    if (description != nullptr) *description = "Some Ellipsoid Vertical Datum";
    return true;
  }
  std::string expected_path;
  FILE* file = open_epsg_table(program_name, "vertcs.csv", &expected_path);
  if (file == nullptr) {
    print_missing_table("vertcs.csv", expected_path);
    return false;
  }
  std::string line;
  const bool found = key_code(code) && find_csv_line(file, code, &line);
  std::fclose(file);
  if (!found) {
    std::fprintf(stderr, "EPSG code %d not found in 'vertcs.csv' file\n", code);
    std::fprintf(stderr, "set_VerticalCSTypeGeoKey: look-up for %d not implemented\n", code);
    return false;
  }
  const std::vector<std::string> fields = split_csv_fields(line);
  int32_t unit = 0;
  int32_t next = 0;
  if (!csv_int_field(fields, 5, &unit) || !csv_int_field(fields, 6, &next)) {
    std::fprintf(stderr, "failed to scan vertical units from '%s'\n", line.c_str());
    return false;
  }
  if (!set_VerticalUnitsGeoKey(unit)) {
    std::fprintf(stderr, "units %d of EPSG code %d not implemented.\n", unit, code);
    return false;
  }
  vertical_code = code;
  if (description != nullptr) *description = fields[1];
  return true;
}

// The source side keeps a factor to meters and the target side a factor from meters; the matching
// flag records that the unit was set. An unknown code changes neither side.
bool ProjectionConverter::set_ProjLinearUnitsGeoKey(int32_t code, bool source) {
  double to_meter;
  double from_meter;
  switch (code) {
    case unit_meter: to_meter = 1.0; from_meter = 1.0; break;
    case unit_foot: to_meter = foot_to_meter; from_meter = meter_to_foot; break;
    case unit_survey_foot: to_meter = survey_foot_to_meter; from_meter = meter_to_survey_foot; break;
    default: return false;
  }
  if (source) {
    source_unit_to_meter = to_meter;
    source_unit_set = true;
  } else {
    meter_to_target_unit = from_meter;
    target_unit_set = true;
  }
  return true;
}

// Applies only to the source elevations; only parse sets the target elevation factor.
bool ProjectionConverter::set_VerticalUnitsGeoKey(int32_t code) {
  switch (code) {
    case unit_meter: source_elevation_to_meter = 1.0; break;
    case unit_foot: source_elevation_to_meter = foot_to_meter; break;
    case unit_survey_foot: source_elevation_to_meter = survey_foot_to_meter; break;
    default:
      std::fprintf(stderr, "set_VerticalUnitsGeoKey: look-up for %d not implemented\n", code);
      return false;
  }
  source_elevation_set = true;
  return true;
}

// Tried in order: the UTM ranges, the NAD83(CSRS) UTM codes, 4326 and 4978, the two built-in
// transverse Mercator grids, and last pcs.csv. Each built-in branch first sets the shared
// geographic system, which both the description (through gcs_name) and the record's gcs_code read.
// The epsg_code set here stays in the record, so get_ProjectedCSTypeGeoKey returns this code.
bool ProjectionConverter::set_ProjectedCSTypeGeoKey(int32_t code, std::string* description, bool source) {
  auto rec = std::make_unique<ProjectionRecord>();
  rec->epsg_code = static_cast<uint16_t>(code);
  for (const UtmRange& r : utm_ranges) {
    if (code < r.first || code > r.last) continue;
    // Example: 25832 gives zone 32 on GCS 4258.
    const int32_t zone = code - r.zone_base;
    expect_known(set_gcs(r.gcs));
    rec->type = ProjectionRecord::utm;
    rec->gcs_code = static_cast<uint16_t>(r.gcs);
    rec->utm_zone = zone;
    rec->utm_northern = r.northern;
    char text[128];
    std::snprintf(text, sizeof(text), "%s / %s %d%s", gcs_name.c_str(), r.mga ? "MGA" : "UTM", zone,
                  r.northern ? "N" : "S");
    rec->description = text;
    if (description != nullptr) *description = rec->description;
    set_projection(std::move(rec), source);
    return true;
  }
  // NAD83(CSRS) UTM: 3154-3157 are zones 7-10, 3158-3160 zones 14-16.
  if (code >= 3154 && code <= 3160) {
    expect_known(set_gcs(4617));
    rec->type = ProjectionRecord::utm;
    rec->gcs_code = 4617;
    // Example: 3157 gives zone 10 and 3158 gives zone 14.
    rec->utm_zone = code <= 3157 ? code - 3147 : code - 3144;
    rec->utm_northern = true;
    char text[128];
    std::snprintf(text, sizeof(text), "%s / UTM %dN", gcs_name.c_str(), rec->utm_zone);
    rec->description = text;
    if (description != nullptr) *description = rec->description;
    set_projection(std::move(rec), source);
    return true;
  }
  if (code == 4326 || code == 4978) {
    expect_known(set_gcs(4326));
    // Both codes share GCS 4326; only the type and the description differ.
    rec->type = code == 4326 ? ProjectionRecord::longitude_latitude : ProjectionRecord::earth_centered;
    rec->gcs_code = 4326;
    rec->description = code == 4326 ? "longitude/latitude" : "earth-centered earth-fixed";
    if (description != nullptr) *description = rec->description;
    set_projection(std::move(rec), source);
    return true;
  }
  if (code == 21781 || code == 23700) {
    const bool swiss = code == 21781;
    expect_known(set_gcs(swiss ? 4149 : 4237));
    rec->type = ProjectionRecord::transverse_mercator;
    // Reads the code just set: 4149 for the Swiss grid, 4237 otherwise.
    rec->gcs_code = static_cast<uint16_t>(gcs_code);
    rec->false_easting = swiss ? 600000.0 : 650000.0;
    rec->false_northing = 200000.0;
    rec->latitude_of_origin = swiss ? 46.95240555555556 : 47.14439372222222;
    rec->central_meridian = swiss ? 7.439583333333333 : 19.04857177777778;
    rec->scale_factor = swiss ? 1.0 : 0.99993;
    rec->description = swiss ? "CH1903 / LV03" : "EOV / HD72 / Hungarian National Grid";
    if (description != nullptr) *description = rec->description;
    set_projection(std::move(rec), source);
    return true;
  }
  return set_projection_from_pcs(code, description, source);
}

// Hands on the first line of pcs.csv that begins with the code; a code outside the key range is
// reported as not found without scanning.
bool ProjectionConverter::set_projection_from_pcs(int32_t code, std::string* description, bool source) {
  std::string expected_path;
  FILE* file = open_epsg_table(program_name, "pcs.csv", &expected_path);
  if (file == nullptr) {
    print_missing_table("pcs.csv", expected_path);
    return false;
  }
  std::string line;
  const bool found = key_code(code) && find_csv_line(file, code, &line);
  std::fclose(file);
  if (!found) {
    std::fprintf(stderr, "EPSG code %d not found in 'pcs.csv' file\n", code);
    return false;
  }
  return set_projection_from_pcs_line(line, code, description, source);
}

// The 1-based field layout of a pcs.csv line: 2 is the name, 3 the unit code, 4 the geographic
// code, 5 the operation and 6 the method, and field 7 must also scan as an integer. Every check
// that can refuse the line comes before apply_gcs and the unit setter, so a refused line leaves
// the converter as it was.
bool ProjectionConverter::set_projection_from_pcs_line(const std::string& line, int32_t code,
                                                       std::string* description, bool source) {
  if (!key_code(code)) {
    std::fprintf(stderr, "EPSG code %d not found in 'pcs.csv' file\n", code);
    return false;
  }
  const std::vector<std::string> fields = split_csv_fields(line);
  int32_t unit = 0;
  int32_t gcs = 0;
  int32_t operation = 0;
  int32_t method = 0;
  int32_t more = 0;
  if (fields.size() < 2 || !csv_int_field(fields, 3, &unit) || !csv_int_field(fields, 4, &gcs) ||
      !csv_int_field(fields, 5, &operation) || !csv_int_field(fields, 6, &method) ||
      !csv_int_field(fields, 7, &more)) {
    std::fprintf(stderr, "failed to scan units, gcs, and transform from '%s'\n", line.c_str());
    return false;
  }
  if (!known_linear_unit(unit)) {
    std::fprintf(stderr, "units %d of EPSG code %d not implemented.\n", unit, code);
    return false;
  }
  GcsDefinition definition;
  if (!find_gcs(gcs, definition)) {
    std::fprintf(stderr, "GCS %d of EPSG code %d not implemented.\n", gcs, code);
    return false;
  }

  // The method's parameters, in the registry's order, from field 11 on as
  // value, unit code, code of the next parameter.
  static const ParameterKind transverse_mercator[] = {angle, angle, scale, length, length};
  static const ParameterKind lambert_2sp[] = {angle, angle, angle, angle, length, length};
  static const ParameterKind hotine[] = {angle, angle, angle, angle, scale, length, length};
  const ParameterKind* kinds = nullptr;
  size_t count = 0;
  const char* name = nullptr;
  auto rec = std::make_unique<ProjectionRecord>();
  // The method code picks the record type and the list of parameter kinds. 9801 reuses the
  // five-entry transverse Mercator list, whose third entry is a scale.
  switch (method) {
    case 9807:
      rec->type = ProjectionRecord::transverse_mercator;
      kinds = transverse_mercator, count = 5, name = "TM";
      break;
    case 9802:
      rec->type = ProjectionRecord::lambert_conformal_conic;
      kinds = lambert_2sp, count = 6, name = "LCC(2SP)";
      break;
    case 9801:
      rec->type = ProjectionRecord::lambert_conformal_conic;
      kinds = transverse_mercator, count = 5, name = "LCC(1SP)";
      break;
    case 9822:
      rec->type = ProjectionRecord::albers_equal_area;
      kinds = lambert_2sp, count = 6, name = "AEAC";
      break;
    case 9812:
    case 9815:
      rec->type = ProjectionRecord::hotine_oblique_mercator;
      kinds = hotine, count = 7, name = "HOM";
      break;
    case 9809:
      rec->type = ProjectionRecord::oblique_stereographic;
      kinds = transverse_mercator, count = 5, name = "OS";
      break;
    default:
      // No record type of its own: the code and unit describe it.
      rec->type = ProjectionRecord::epsg_code_only;
      break;
  }
  // Seven slots, because the longest list, Hotine, has seven parameters.
  double values[7] = {};
  // Parameter k's value is field 11 + 3k and its unit is field 12 + 3k; for k = 2 these are fields
  // 17 and 18. The third field of each triple, the code of the next parameter, is not read. For an
  // unknown method count is 0 and nothing is read.
  for (size_t k = 0; k < count; k++) {
    double value = 0.0;
    int32_t value_unit = 0;
    if (!csv_double_field(fields, 11 + 3 * k, &value) || !csv_int_field(fields, 12 + 3 * k, &value_unit)) {
      std::fprintf(stderr, "failed to scan %s parameters from '%s'\n", name, line.c_str());
      return false;
    }
    bool known = true;
    switch (kinds[k]) {
      case angle: known = epsg_angle_to_degrees(value, value_unit, &values[k]); break;
      case length: known = epsg_length_to_meters(value, value_unit, &values[k]); break;
      case scale: values[k] = value; break;
    }
    // An unknown unit is reported, the converter leaves that value at 0.0, and the record is still
    // built.
    if (!known) std::fprintf(stderr, "ERROR: unit %d not known\n", value_unit);
  }
  switch (method) {
    case 9807:
    case 9809:
      rec->latitude_of_origin = values[0];
      rec->central_meridian = values[1];
      rec->scale_factor = values[2];
      rec->false_easting = values[3];
      rec->false_northing = values[4];
      break;
    case 9802:
    case 9822:
      rec->latitude_of_origin = values[0];
      rec->central_meridian = values[1];
      rec->first_standard_parallel = values[2];
      rec->second_standard_parallel = values[3];
      rec->false_easting = values[4];
      rec->false_northing = values[5];
      break;
    // Both standard parallels become the latitude of origin; values[2], the scale, is only
    // reported.
    case 9801:
      rec->latitude_of_origin = values[0];
      rec->central_meridian = values[1];
      rec->first_standard_parallel = values[0];
      rec->second_standard_parallel = values[0];
      rec->false_easting = values[3];
      rec->false_northing = values[4];
      if (values[2] != 1.0) {
        std::fprintf(stderr,
                     "\nWARNING: current implementation for Lambert Conic Conformal (1SP) ignores scale factor %.10g "
                     "and uses 1.0 instead\n",
                     values[2]);
      }
      break;
    case 9812:
    case 9815:
      rec->latitude_of_origin = values[0];
      rec->central_meridian = values[1];
      rec->azimuth = values[2];
      rec->rectified_grid_angle = values[3];
      rec->scale_factor = values[4];
      rec->false_easting = values[5];
      rec->false_northing = values[6];
      break;
    default:
      break;
  }
  // Committed only now, after every part of the line has been read.
  apply_gcs(definition);
  expect_known(set_ProjLinearUnitsGeoKey(unit, source));
  rec->epsg_code = static_cast<uint16_t>(code);
  // The geographic code just applied, not the one of any earlier record.
  rec->gcs_code = static_cast<uint16_t>(gcs_code);
  rec->description = fields[1];
  if (description != nullptr) *description = rec->description;
  set_projection(std::move(rec), source);
  return true;
}

// Returns only keys whose value lies in the key itself (location 0). A result of -1 means absent,
// since a stored value is never negative. keys holds the directory from the last
// set_projection_from_geo_keys call.
int32_t ProjectionConverter::stored_key(uint16_t key_id) const {
  for (const LASvlr_key_entry& k : keys) {
    if (k.key_id == key_id && k.tiff_tag_location == 0) return k.value_offset;
  }
  return -1;
}

// Reads every key once, in directory order. Along the way it sets unit factors, the vertical code
// and possibly a projection from a CRS code, and it collects geographic hints and the positions of
// parameter keys. After the loop the geographic system or ellipsoid is applied. A transformation
// key with all its parameters then builds a generic record, which replaces one made from a CRS
// code. Returns whether any projection was set.
bool ProjectionConverter::set_projection_from_geo_keys(int32_t number_of_keys, const LASvlr_key_entry* geo_keys,
                                                       const char* /*geo_ascii_params*/,
                                                       const double* geo_double_params,
                                                       int32_t number_of_double_params, std::string* description,
                                                       bool source) {
  // Cleared before the checks, so a failed call also forgets the keys of the previous directory.
  keys.clear();
  if (number_of_keys <= 0 || geo_keys == nullptr) return false;
  keys.assign(geo_keys, geo_keys + number_of_keys);
  // Without the doubles, no parameter index passes the bound check below.
  if (geo_double_params == nullptr) number_of_double_params = 0;

  bool has_projection = false;
  int32_t gcs_found = 0;
  int32_t ellipsoid_found = 0;
  int32_t coord_trans = 0;
  ParameterKeys params;

  for (const LASvlr_key_entry& key : keys) {
    const int32_t value = key.value_offset;
    switch (key.key_id) {
      case GTModelTypeGeoKey:
        // Model type 0 makes a no_projection record, for which get_geo_keys_from_projection writes
        // nothing.
        if (value == ModelTypeGeographic || value == ModelTypeGeocentric || value == 0) {
          auto rec = std::make_unique<ProjectionRecord>();
          rec->type = value == ModelTypeGeographic   ? ProjectionRecord::longitude_latitude
                      : value == ModelTypeGeocentric ? ProjectionRecord::earth_centered
                                                     : ProjectionRecord::no_projection;
          rec->description = value == ModelTypeGeographic   ? "longitude/latitude"
                             : value == ModelTypeGeocentric ? "earth-centered earth-fixed"
                                                            : "intentionally no projection";
          if (description != nullptr) *description = rec->description;
          set_projection(std::move(rec), true);
          has_projection = true;
        }
        break;
      case GeographicTypeGeoKey:
        // Codes 4001 to 4030 and 4034 name only an ellipsoid, looked up at value - 4000 + 7000; so
        // 4008 looks up 7008, which is internal id 5.
        if ((value >= 4001 && value <= 4030) || value == 4034) {
          const int32_t id = ellipsoid_of_epsg(value - 4000 + 7000);
          if (id != 0) {
            ellipsoid_found = id;
          } else {
            std::fprintf(stderr, "GeographicTypeGeoKey: look-up for %d not implemented\n", value);
          }
        } else {
          // Some codes are replaced by the code of a table row, for example 4957 by 4152. A later
          // key of this kind overrides an earlier one.
          switch (value) {
            case 4957: gcs_found = 4152; break;
            case 4893: gcs_found = 4759; break;
            case 6319: gcs_found = 6318; break;
            case 6782: gcs_found = 6783; break;
            case 4152: case 4167: case 4267: case 4269: case 4283: case 4322: case 4326: case 4619:
            case 4759: case 6318: case 6322: case 6783: case 7844:
              gcs_found = value;
              break;
            // Accepted without effect and without a message.
            case 4140: case 4617: case KvUserDefined:
              break;
            default:
              std::fprintf(stderr, "GeographicTypeGeoKey: look-up for %d not implemented\n", value);
          }
        }
        break;
      case GeogGeodeticDatumGeoKey:
        // The same shift as above: 6019 looks up 7019, which is internal id 11.
        if (value >= 6001 && value <= 6030) {
          const int32_t id = ellipsoid_of_epsg(value - 6000 + 7000);
          if (id != 0) ellipsoid_found = id;
        } else if (value == 6202 || value == 6203) {
          ellipsoid_found = 2;
        } else if (value != 6140 && value != 6167 && value != 6267 && value != 6269 && value != 6283 &&
                   value != 6322 && value != 6326 && value != 6619 && value != 9844 && value != KvUserDefined) {
          std::fprintf(stderr, "GeogGeodeticDatumGeoKey: look-up for %d not implemented\n", value);
        }
        break;
      // Both this key and ProjLinearUnitsGeoKey set the source factor.
      case GeogLinearUnitsGeoKey:
        if (!set_ProjLinearUnitsGeoKey(value, true)) {
          std::fprintf(stderr, "GeogLinearUnitsGeoKey: look-up for %d not implemented\n", value);
        }
        break;
      case ProjLinearUnitsGeoKey:  // always the source unit
        if (!set_ProjLinearUnitsGeoKey(value, true)) {
          std::fprintf(stderr, "set_ProjLinearUnitsGeoKey: look-up for %d not implemented\n", value);
        }
        break;
      case GeogEllipsoidGeoKey: {
        const int32_t id = ellipsoid_of_epsg(value);
        if (id != 0) ellipsoid_found = id;
        break;
      }
      case ProjectedCSTypeGeoKey:
        // A user-defined code only sets the description; the transformation and parameter keys
        // describe the projection.
        if (value == KvUserDefined) {
          if (description != nullptr) *description = "user-defined";
        } else if (set_ProjectedCSTypeGeoKey(value, description, source)) {
          has_projection = true;
        } else {
          std::fprintf(stderr, "set_ProjectedCSTypeGeoKey: look-up for %d not implemented\n", value);
        }
        break;
      case ProjCoordTransGeoKey:
        if (value == CT_TransverseMercator || value == CT_ObliqueMercator || value == CT_LambertConfConic_2SP ||
            value == CT_AlbersEqualArea || value == CT_ObliqueStereographic) {
          // Remembered for after the loop, because the record is built only once all keys have
          // been seen.
          coord_trans = value;
        } else if (const char* name = coord_trans_name(value)) {
          std::fprintf(stderr, "ProjCoordTransGeoKey: CT_%s not implemented\n", name);
        } else {
          std::fprintf(stderr, "ProjCoordTransGeoKey: look-up for %d not implemented\n", value);
        }
        break;
      // An unknown vertical code has been reported by the setter and is
      // passed over like other keys we cannot read: the horizontal keys
      // still describe the input.
      case VerticalCSTypeGeoKey:
        (void)set_VerticalCSTypeGeoKey(value);
        break;
      case VerticalUnitsGeoKey:
        (void)set_VerticalUnitsGeoKey(value);
        break;
      default:
        if ((key.key_id >= ProjStdParallel1GeoKey && key.key_id <= ProjCenterLatGeoKey) ||
            (key.key_id >= ProjScaleAtNatOriginGeoKey && key.key_id <= ProjAzimuthAngleGeoKey) ||
            key.key_id == ProjRectifiedGridAngleGeoKey) {
          // A parameter lies in the doubles; one outside them is not there.
          if (key.tiff_tag_location == GeoDoubleParamsTag && value < number_of_double_params) {
            params.index[key.key_id - ParameterKeys::first] = value;
          }
        }
        break;
    }
  }

  // A geographic system is preferred over an ellipsoid. When neither the table nor gcs.csv knows
  // the code, only gcs_code takes it, and the name, ellipsoid and datum stay as they were. This
  // runs after the loop, so it overrides any system a CRS code set inside it.
  if (gcs_found != 0) {
    if (!set_gcs(gcs_found)) gcs_code = gcs_found;
  } else if (ellipsoid_found != 0) {
    expect_known(set_ellipsoid(ellipsoid_found));
  }

  // param reads a parameter's double and is only called for keys that has() has confirmed.
  // param_or uses the first key when present, else the fallback, so one of the two must be
  // present.
  auto param = [&](int32_t key) { return geo_double_params[params.index[key - ParameterKeys::first]]; };
  auto param_or = [&](int32_t key, int32_t fallback) { return params.has(key) ? param(key) : param(fallback); };
  // Read after the loop, so a unit key placed after the parameter keys still applies. Lengths
  // become meters; angles stay as stored.
  const double unit = source_unit_to_meter;
  auto rec = std::make_unique<ProjectionRecord>();
  // Taken after the geographic system above has been applied.
  rec->gcs_code = static_cast<uint16_t>(gcs_code);
  bool built = false;
  switch (coord_trans) {
    case CT_TransverseMercator:
      // The central meridian is ProjNatOriginLongGeoKey in GeoTIFF's
      // definition of the transformation; ProjCenterLongGeoKey (what this
      // program writes) comes first.
      if (params.has_all({ProjFalseEastingGeoKey, ProjFalseNorthingGeoKey, ProjNatOriginLatGeoKey,
                          ProjScaleAtNatOriginGeoKey}) &&
          (params.has(ProjCenterLongGeoKey) || params.has(ProjNatOriginLongGeoKey))) {
        rec->type = ProjectionRecord::transverse_mercator;
        rec->false_easting = param(ProjFalseEastingGeoKey) * unit;
        rec->false_northing = param(ProjFalseNorthingGeoKey) * unit;
        rec->latitude_of_origin = param(ProjNatOriginLatGeoKey);
        rec->central_meridian = param_or(ProjCenterLongGeoKey, ProjNatOriginLongGeoKey);
        rec->scale_factor = param(ProjScaleAtNatOriginGeoKey);
        rec->description = "generic transverse mercator";
        built = true;
      }
      break;
    case CT_ObliqueMercator:
      if (params.has_all({ProjFalseEastingGeoKey, ProjFalseNorthingGeoKey, ProjCenterLatGeoKey, ProjCenterLongGeoKey,
                          ProjAzimuthAngleGeoKey, ProjScaleAtCenterGeoKey})) {
        rec->type = ProjectionRecord::hotine_oblique_mercator;
        rec->false_easting = param(ProjFalseEastingGeoKey) * unit;
        rec->false_northing = param(ProjFalseNorthingGeoKey) * unit;
        rec->latitude_of_origin = param(ProjCenterLatGeoKey);
        rec->central_meridian = param(ProjCenterLongGeoKey);
        rec->azimuth = param(ProjAzimuthAngleGeoKey);
        // Without the grid-angle key, the azimuth is used.
        rec->rectified_grid_angle =
            params.has(ProjRectifiedGridAngleGeoKey) ? param(ProjRectifiedGridAngleGeoKey) : rec->azimuth;
        rec->scale_factor = param(ProjScaleAtCenterGeoKey);
        rec->description = "generic hotine oblique mercator";
        built = true;
      }
      break;
    case CT_LambertConfConic_2SP:
    case CT_AlbersEqualArea: {
      const bool lcc = coord_trans == CT_LambertConfConic_2SP;
      // Lambert conformal conic may give easting, northing, latitude and meridian through the
      // false-origin keys. Albers needs the natural-origin keys for all of these except the
      // meridian, which may also come from ProjCenterLongGeoKey.
      const bool fe = params.has(ProjFalseEastingGeoKey) || (lcc && params.has(ProjFalseOriginEastingGeoKey));
      const bool fn = params.has(ProjFalseNorthingGeoKey) || (lcc && params.has(ProjFalseOriginNorthingGeoKey));
      const bool lat = params.has(ProjNatOriginLatGeoKey) || (lcc && params.has(ProjFalseOriginLatGeoKey));
      const bool meridian = params.has(ProjCenterLongGeoKey) || params.has(ProjNatOriginLongGeoKey) ||
                            (lcc && params.has(ProjFalseOriginLongGeoKey));
      if (fe && fn && lat && meridian && params.has_all({ProjStdParallel1GeoKey, ProjStdParallel2GeoKey})) {
        rec->type = lcc ? ProjectionRecord::lambert_conformal_conic : ProjectionRecord::albers_equal_area;
        rec->false_easting = param_or(ProjFalseEastingGeoKey, ProjFalseOriginEastingGeoKey) * unit;
        rec->false_northing = param_or(ProjFalseNorthingGeoKey, ProjFalseOriginNorthingGeoKey) * unit;
        rec->latitude_of_origin = param_or(ProjNatOriginLatGeoKey, ProjFalseOriginLatGeoKey);
        double central = params.has(ProjCenterLongGeoKey)
                             ? param(ProjCenterLongGeoKey)
                             : param_or(ProjNatOriginLongGeoKey, ProjFalseOriginLongGeoKey);
        // Example: a ProjCenterLongGeoKey of 0.0 beside a ProjNatOriginLongGeoKey of -79 gives
        // -79.
        if (central == 0.0 && params.has(ProjNatOriginLongGeoKey)) central = param(ProjNatOriginLongGeoKey);
        rec->central_meridian = central;
        rec->first_standard_parallel = param(ProjStdParallel1GeoKey);
        rec->second_standard_parallel = param(ProjStdParallel2GeoKey);
        rec->description = lcc ? "generic lambert conformal conic" : "generic albers equal area";
        built = true;
      }
      break;
    }
    case CT_ObliqueStereographic:
      if (params.has_all({ProjFalseEastingGeoKey, ProjFalseNorthingGeoKey, ProjNatOriginLatGeoKey,
                          ProjScaleAtNatOriginGeoKey}) &&
          (params.has(ProjCenterLongGeoKey) || params.has(ProjNatOriginLongGeoKey))) {
        rec->type = ProjectionRecord::oblique_stereographic;
        rec->false_easting = param(ProjFalseEastingGeoKey) * unit;
        rec->false_northing = param(ProjFalseNorthingGeoKey) * unit;
        rec->latitude_of_origin = param(ProjNatOriginLatGeoKey);
        rec->central_meridian = param_or(ProjCenterLongGeoKey, ProjNatOriginLongGeoKey);
        rec->scale_factor = param(ProjScaleAtNatOriginGeoKey);
        rec->description = "generic oblique stereographic";
        built = true;
      }
      break;
    default:
      break;
  }
  // Reached only when every required parameter was present. Otherwise any projection made from a
  // CRS code stays.
  if (built) {
    if (description != nullptr) *description = rec->description;
    set_projection(std::move(rec), source);
    has_projection = true;
  }
  return has_projection;
}

// Reads up to two digits and the character after them. 'n' and 's' stand for 'U' and 'L'; any
// other letter must be uppercase C to X, and letters after 'M' mean north. Examples: "32north"
// gives zone 32 north and "49L" zone 49 south, while "10" alone fails because no letter follows.
// The record gets no gcs_code here; the caller sets it.
bool ProjectionConverter::parse_utm_zone(const char* option, const char* zone, ProjectionRecord& rec) {
  size_t digits = 0;
  while (digits < 2 && zone[digits] >= '0' && zone[digits] <= '9') ++digits;
  char letter = digits > 0 ? zone[digits] : '\0';
  if (letter == 'n') letter = 'U';
  if (letter == 's') letter = 'L';
  const int32_t number = prefix_int32_wrapped(zone);
  if (digits == 0 || letter < 'C' || letter > 'X' || number < 1 || number > 60) {
    std::fprintf(stderr,
                 "ERROR: utm zone '%s' is unknown. use '32north', '55south', '10n', '56s', '17U', or '49L'\n", zone);
    return false;
  }
  (void)option;
  rec.type = ProjectionRecord::utm;
  rec.utm_zone = number;
  rec.utm_zone_letter = letter;
  rec.utm_northern = letter > 'M';
  char text[64];
  std::snprintf(text, sizeof(text), "UTM zone %d%s", number, rec.utm_northern ? "N" : "S");
  rec.description = text;
  return true;
}

// argv[i + 1] to argv[i + 6] are the false easting, false northing, unit word, latitude of origin,
// central meridian and scale (count 6). For count 7, the last two are instead the two standard
// parallels. Easting and northing are converted to meters, and the unit becomes the side's unit.
// Example: "-tm 1500000 0 feet 47 -120.833333 0.99996" stores 1500000 times foot_to_meter as the
// false easting. Nothing is blanked here.
bool ProjectionConverter::parse_parametric(int argc, char* argv[], int i, int count, ProjectionRecord& rec,
                                           bool source) {
  const char* option = argv[i];
  // i + count must still be an argument index.
  if (i + count >= argc) {
    std::fprintf(stderr, "ERROR: '%s' needs %d arguments\n", option, count);
    return false;
  }
  const char* unit_word = argv[i + 3];
  double to_meter;
  double from_meter;
  if (std::strcmp(unit_word, "survey_feet") == 0 || std::strcmp(unit_word, "surveyfeet") == 0) {
    to_meter = survey_foot_to_meter;
    from_meter = meter_to_survey_foot;
  } else if (std::strcmp(unit_word, "feet") == 0 || std::strcmp(unit_word, "ft") == 0) {
    to_meter = foot_to_meter;
    from_meter = meter_to_foot;
  } else if (std::strcmp(unit_word, "meter") == 0 || std::strcmp(unit_word, "m") == 0) {
    to_meter = 1.0;
    from_meter = 1.0;
  } else {
    if (count == 6) {
      std::fprintf(stderr, "ERROR: wrong options for '%s'. use like shown in these examples:\n", option);
      std::fprintf(stderr, "  %s 500000 0 meter 0 -93 0.99996\n", option);
      std::fprintf(stderr, "  %s 1500000 0 feet 47 -120.833333 0.99996\n", option);
      std::fprintf(stderr, "  %s 1640416.666667 0 survey_feet 47 -120.833333 0.99996\n", option);
    } else {
      const bool aeac = std::strstr(option, "aeac") != nullptr;
      std::fprintf(stderr, "ERROR: wrong options for '%s'. use like shown in these examples:\n",
                   aeac ? "-aeac" : "-lcc");
      std::fprintf(stderr, "  %s 609601.22 0 meter 33.75 -79 34.33333 36.16666\n", option);
      std::fprintf(stderr, "  %s 1640416.666667 0 survey_feet 47.000000 -120.833333 47.5 48.733333\n", option);
      std::fprintf(stderr, "  %s 1500000 0 feet 47.000000 -120.833333 47.5 48.733333\n", option);
    }
    return false;
  }
  rec.false_easting = prefix_double_or_zero(argv[i + 1]) * to_meter;
  rec.false_northing = prefix_double_or_zero(argv[i + 2]) * to_meter;
  rec.latitude_of_origin = prefix_double_or_zero(argv[i + 4]);
  rec.central_meridian = prefix_double_or_zero(argv[i + 5]);
  if (count == 6) {
    rec.scale_factor = prefix_double_or_zero(argv[i + 6]);
  } else {
    rec.first_standard_parallel = prefix_double_or_zero(argv[i + 6]);
    rec.second_standard_parallel = prefix_double_or_zero(argv[i + 7]);
  }
  if (source) {
    source_unit_to_meter = to_meter;
    source_unit_set = true;
  } else {
    meter_to_target_unit = from_meter;
    target_unit_set = true;
  }
  return true;
}

// Looks the zone name up among the datum's Lambert zones, then among its transverse Mercator
// zones, and sets the zone's EPSG code as an -epsg option would. An unknown zone prints every zone
// of the datum. The caller has already checked that the zone argument exists.
bool ProjectionConverter::parse_state_plane(char* argv[], int i, bool nad83, bool source) {
  const char* option = argv[i];
  const char* zone = argv[i + 1];
  const char* datum = nad83 ? "NAD83" : "NAD27";
  const char* side = source ? "state plane" : "target state plane";
  int32_t code = 0;
  const char* kind = nullptr;
  if (const StatePlaneLambertZone* z = find_lambert_zone(nad83, zone)) {
    code = z->epsg_code;
    kind = "LCC";
  } else if (const StatePlaneTransverseMercatorZone* t = find_transverse_mercator_zone(nad83, zone)) {
    code = t->epsg_code;
    kind = "TM";
  } else {
    std::fprintf(stderr, "ERROR: bad state code in '%s %s'.\n", option, zone);
    const StatePlaneLambertZone* lambert = nad83 ? nad83_lambert_zones : nad27_lambert_zones;
    const size_t lambert_count = nad83 ? nad83_lambert_zones_count : nad27_lambert_zones_count;
    for (size_t k = 0; k < lambert_count; k++) {
      const StatePlaneLambertZone& z = lambert[k];
      std::fprintf(stderr,
                   "%s - false east/north: %g/%g [m], origin lat/meridian long: %g/%g, parallel 1st/2nd: %g/%g\n",
                   z.name, z.false_easting, z.false_northing, z.latitude_of_origin, z.central_meridian,
                   z.first_standard_parallel, z.second_standard_parallel);
    }
    const StatePlaneTransverseMercatorZone* tm =
        nad83 ? nad83_transverse_mercator_zones : nad27_transverse_mercator_zones;
    const size_t tm_count = nad83 ? nad83_transverse_mercator_zones_count : nad27_transverse_mercator_zones_count;
    for (size_t k = 0; k < tm_count; k++) {
      const StatePlaneTransverseMercatorZone& z = tm[k];
      std::fprintf(stderr, "%s - false east/north: %g/%g [m], origin lat/meridian long: %g/%g, scale factor: %g\n",
                   z.name, z.false_easting, z.false_northing, z.latitude_of_origin, z.central_meridian,
                   z.scale_factor);
    }
    return false;
  }
  std::string description;
  if (!set_ProjectedCSTypeGeoKey(code, &description, source)) {
    std::fprintf(stderr, "ERROR: unknown EPSG code %d of state plane zone in '%s %s'.\n", code, option, zone);
    return false;
  }
  if (verbose) std::fprintf(stderr, "using %s '%s' (%s %s) '%s'\n", side, zone, datum, kind, description.c_str());
  return true;
}

// Processes the arguments in order and blanks each one it consumes together with its arguments,
// leaving the others for later parsers. State applies to what follows: with "-nad83 -utm 17N" the
// record gets GCS 4269, while with "-utm 17N -nad83" it keeps the earlier code. "-h" returns at
// once without blanking. Any failure prints a message and returns false.
bool ProjectionConverter::parse(int argc, char* argv[]) {
  // The tables are searched beside this program. Before any parse the name is empty, which sends
  // executable_folder to /proc/self/exe.
  if (argc > 0 && argv[0] != nullptr) program_name = argv[0];
  for (int i = 1; i < argc; i++) {
    char* arg = argv[i];
    if (arg[0] == '\0') continue;
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0) return true;
    if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "-verbose") == 0) {
      verbose = true;
      continue;
    }
    // Options without the "-target_" prefix, including the vertical and datum ones, belong to the
    // source side.
    const bool target = std::strncmp(arg, "-target_", 8) == 0;
    const bool source = !target;

    if (std::strcmp(arg, "-ellipsoid") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: ellipsoid_id\n", arg);
        return false;
      }
      const int32_t id = prefix_int32_wrapped(argv[i + 1]);
      if (!set_ellipsoid(id)) {
        std::fprintf(stderr, "ERROR: ellipsoid with id %d is unknown. use one of those: \n", id);
        for (const Ellipsoid& e : ellipsoids) {
          std::fprintf(stderr, "  %2d - %s (%g %g)\n", e.id, e.name, e.radius, e.eccentricity_squared);
        }
        return false;
      }
      if (verbose) std::fprintf(stderr, "using ellipsoid '%s'\n", get_ellipsoid_name());
      blank(argv, i);
      blank(argv, ++i);
      continue;
    }
    if (std::strcmp(arg, "-wgs72") == 0) {
      expect_known(set_gcs(4322));
      if (verbose) std::fprintf(stderr, "using ellipsoid '%s'\n", get_ellipsoid_name());
      blank(argv, i);
      continue;
    }
    if (std::strcmp(arg, "-grs80") == 0) {
      expect_known(set_ellipsoid(11));
      if (verbose) std::fprintf(stderr, "using ellipsoid '%s'\n", get_ellipsoid_name());
      blank(argv, i);
      continue;
    }
    bool datum_done = false;
    for (const NamedCode& d : datum_options) {
      if (std::strcmp(arg, d.option) != 0) continue;
      expect_known(set_gcs(d.code));
      if (verbose) {
        std::fprintf(stderr, "using datum '%s' with ellipsoid '%s'\n", datum_name.c_str(), get_ellipsoid_name());
      }
      blank(argv, i);
      datum_done = true;
      break;
    }
    if (datum_done) continue;
    // Comes after the exact matches, so "-nad83_2011" is accepted and "-nad83_x" rejected.
    if (std::strncmp(arg, "-nad83", 6) == 0) {
      std::fprintf(stderr, "ERROR: unknown datum '%s'.\n", arg);
      return false;
    }
    bool vertical_done = false;
    for (const NamedCode& v : vertical_options) {
      if (std::strcmp(arg, v.option) != 0) continue;
      expect_known(set_VerticalCSTypeGeoKey(v.code));
      blank(argv, i);
      vertical_done = true;
      break;
    }
    if (vertical_done) continue;
    // Example: "-vertical_navd88_geoid12a" gives vertical_geoid 2. An unknown suffix is warned
    // about but still selects 5103.
    if (std::strncmp(arg, "-vertical_navd88", 16) == 0) {
      const char* suffix = arg + 16;
      vertical_geoid = 0;
      for (int g = 0; g < 8; g++) {
        if (std::strcmp(suffix, navd88_geoids[g]) == 0) vertical_geoid = g + 1;
      }
      if (suffix[0] != '\0' && vertical_geoid == 0) {
        std::fprintf(stderr, "WARNING: unknown specialization of NAVD88 '%s'\n", arg);
      }
      expect_known(set_VerticalCSTypeGeoKey(5103));
      blank(argv, i);
      continue;
    }
    if (std::strcmp(arg, "-vertical_epsg") == 0 || std::strcmp(arg, "-epsg") == 0 ||
        std::strcmp(arg, "-target_epsg") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: EPSG code\n", arg);
        return false;
      }
      uint32_t code = 0;
      if (!scan_whole_uint32(argv[i + 1], &code)) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: EPSG code but '%s' is not a valid code\n", arg,
                     argv[i + 1]);
        return false;
      }
      // Larger codes are refused before any lookup.
      if (code > 32767) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: EPSG code but %u is not a valid code\n", arg, code);
        return false;
      }
      // Only "-vertical_epsg" has 'v' in second place.
      if (arg[1] == 'v') {
        if (!set_VerticalCSTypeGeoKey(static_cast<int32_t>(code))) {
          std::fprintf(stderr, "ERROR: unknown vertical EPSG code in '%s %s'.\n", arg, argv[i + 1]);
          return false;
        }
        if (verbose) std::fprintf(stderr, "using vertical EPSG code %d\n", static_cast<int32_t>(code));
      } else {
        if (!set_ProjectedCSTypeGeoKey(static_cast<int32_t>(code), nullptr, source)) {
          std::fprintf(stderr, "ERROR: unknown EPSG code in '%s %s'.\n", arg, argv[i + 1]);
          return false;
        }
        if (verbose) std::fprintf(stderr, "using %s EPSG code %d\n", side_word(source), static_cast<int32_t>(code));
      }
      blank(argv, i);
      blank(argv, ++i);
      continue;
    }
    if (std::strcmp(arg, "-latlong") == 0 || std::strcmp(arg, "-target_latlong") == 0 ||
        std::strcmp(arg, "-longlat") == 0 || std::strcmp(arg, "-target_longlat") == 0 ||
        std::strcmp(arg, "-ecef") == 0 || std::strcmp(arg, "-target_ecef") == 0) {
      auto rec = std::make_unique<ProjectionRecord>();
      // Skips "-" or "-target_" so the kind can be compared alone.
      const char* kind = arg + (target ? 8 : 1);
      if (std::strcmp(kind, "latlong") == 0) {
        rec->type = ProjectionRecord::latitude_longitude;
        rec->description = "latitude/longitude";
      } else if (std::strcmp(kind, "longlat") == 0) {
        rec->type = ProjectionRecord::longitude_latitude;
        rec->description = "longitude/latitude";
      } else {
        rec->type = ProjectionRecord::earth_centered;
        rec->description = "earth-centered earth-fixed";
      }
      // The geographic system chosen by earlier options.
      rec->gcs_code = static_cast<uint16_t>(gcs_code);
      if (verbose) std::fprintf(stderr, "using %s '%s'\n", side_word(source), rec->description.c_str());
      set_projection(std::move(rec), source);
      blank(argv, i);
      continue;
    }
    if (std::strcmp(arg, "-utm") == 0 || std::strcmp(arg, "-target_utm") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: zone\n", arg);
        return false;
      }
      auto rec = std::make_unique<ProjectionRecord>();
      if (target && std::strcmp(argv[i + 1], "auto") == 0) {
        rec->type = ProjectionRecord::utm;
        // A zone below 1 makes get_ProjectedCSTypeGeoKey return 0. Only the target side accepts
        // "auto".
        rec->utm_zone = -1;
        rec->description = "auto select";
        if (verbose) std::fprintf(stderr, "using target projection UTM '%s'\n", rec->description.c_str());
      } else {
        if (!parse_utm_zone(arg, argv[i + 1], *rec)) return false;
        if (verbose) std::fprintf(stderr, "using %s UTM '%s'\n", side_word(source), rec->description.c_str());
      }
      rec->gcs_code = static_cast<uint16_t>(gcs_code);
      set_projection(std::move(rec), source);
      blank(argv, i);
      blank(argv, ++i);
      continue;
    }
    if (std::strcmp(arg, "-sp27") == 0 || std::strcmp(arg, "-target_sp27") == 0 ||
        std::strcmp(arg, "-sp83") == 0 || std::strcmp(arg, "-target_sp83") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: state plane zone\n", arg);
        return false;
      }
      const bool nad83 = std::strstr(arg, "sp83") != nullptr;
      if (!parse_state_plane(argv, i, nad83, source)) return false;
      blank(argv, i);
      blank(argv, ++i);
      continue;
    }
    if (std::strcmp(arg, "-lcc") == 0 || std::strcmp(arg, "-target_lcc") == 0 ||
        std::strcmp(arg, "-transverse_mercator") == 0 || std::strcmp(arg, "-tm") == 0 ||
        std::strcmp(arg, "-target_tm") == 0 || std::strcmp(arg, "-aeac") == 0 ||
        std::strcmp(arg, "-target_aeac") == 0) {
      auto rec = std::make_unique<ProjectionRecord>();
      // "tm" also matches "-target_tm"; none of the LCC or AEAC options contains it.
      const bool tm = std::strstr(arg, "tm") != nullptr || std::strstr(arg, "transverse") != nullptr;
      const bool aeac = std::strstr(arg, "aeac") != nullptr;
      const int count = tm ? 6 : 7;
      if (!parse_parametric(argc, argv, i, count, *rec, source)) return false;
      rec->type = tm     ? ProjectionRecord::transverse_mercator
                  : aeac ? ProjectionRecord::albers_equal_area
                         : ProjectionRecord::lambert_conformal_conic;
      rec->description = tm ? "Transverse Mercator" : aeac ? "Albers Equal Area Conic" : "Lambert Conformal Conic";
      rec->gcs_code = static_cast<uint16_t>(gcs_code);
      if (verbose) {
        std::fprintf(stderr, "using %s %s '%s'\n", tm ? "TM" : aeac ? "AEAC" : "LCC", side_word(source),
                     rec->description.c_str());
      }
      set_projection(std::move(rec), source);
      // The option and its count arguments are blanked, and i steps past them.
      for (int k = 0; k <= count; k++) blank(argv, i + k);
      i += count;
      continue;
    }
    // Units of the horizontal coordinates and of the elevations.
    // "-target_elevation_feet" names the unit "feet" of the target
    // elevations.
    std::string unit_name = arg;
    bool elevation = false;
    // Example: "-target_elevation_feet" becomes "-elevation_feet", then "-feet" with elevation
    // set, so the target elevation factor changes.
    if (target) unit_name = "-" + unit_name.substr(8);
    if (unit_name.compare(0, 11, "-elevation_") == 0) {
      unit_name = "-" + unit_name.substr(11);
      elevation = true;
    }
    const char* unit = unit_name.c_str();
    int32_t unit_code = 0;
    if (std::strcmp(unit, "-meter") == 0) {
      unit_code = unit_meter;
    } else if (std::strcmp(unit, "-feet") == 0) {
      unit_code = unit_foot;
    } else if (std::strcmp(unit, "-surveyfeet") == 0 || std::strcmp(unit, "-survey_feet") == 0) {
      unit_code = unit_survey_foot;
    }
    if (unit_code != 0) {
      const double to_meter = unit_code == unit_meter ? 1.0 : unit_code == unit_foot ? foot_to_meter
                                                                                      : survey_foot_to_meter;
      const double from_meter = unit_code == unit_meter ? 1.0 : unit_code == unit_foot ? meter_to_foot
                                                                                        : meter_to_survey_foot;
      if (elevation && source) {
        source_elevation_to_meter = to_meter;
        source_elevation_set = true;
      } else if (elevation) {
        meter_to_target_elevation = from_meter;
        target_elevation_set = true;
      } else if (source) {
        source_unit_to_meter = to_meter;
        source_unit_set = true;
      } else {
        meter_to_target_unit = from_meter;
        target_unit_set = true;
      }
      blank(argv, i);
      continue;
    }
    if (std::strcmp(arg, "-target_precision") == 0 || std::strcmp(arg, "-target_elevation_precision") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ERROR: '%s' needs 1 argument: value\n", arg);
        return false;
      }
      (arg[8] == 'p' ? target_precision : target_elevation_precision) = prefix_double_or_zero(argv[i + 1]);
      blank(argv, i);
      blank(argv, ++i);
      continue;
    }
  }
  return true;
}

// Geographic records report degrees. Otherwise the side's factor is compared exactly with the
// meter and foot constants, and any other factor reports survey feet.
int32_t ProjectionConverter::get_ProjLinearUnitsGeoKey(bool source) const {
  const ProjectionRecord* rec = get_projection(source);
  if (rec != nullptr && (rec->type == ProjectionRecord::longitude_latitude ||
                         rec->type == ProjectionRecord::latitude_longitude)) {
    return unit_degree;
  }
  if (source) {
    if (source_unit_to_meter == 1.0) return unit_meter;
    if (source_unit_to_meter == foot_to_meter) return unit_foot;
    return unit_survey_foot;
  }
  if (meter_to_target_unit == 1.0) return unit_meter;
  if (meter_to_target_unit == meter_to_foot) return unit_foot;
  return unit_survey_foot;
}

// The same exact comparison for the elevation factors; any other factor reports survey feet.
int32_t ProjectionConverter::get_VerticalUnitsGeoKey(bool source) const {
  if (source) {
    if (source_elevation_to_meter == 1.0) return unit_meter;
    if (source_elevation_to_meter == foot_to_meter) return unit_foot;
    return unit_survey_foot;
  }
  if (meter_to_target_elevation == 1.0) return unit_meter;
  if (meter_to_target_elevation == meter_to_foot) return unit_foot;
  return unit_survey_foot;
}

// A key read from a directory comes first, then the geographic system code, then a code derived
// from the ellipsoid id. An id not listed here prints a message and gives 0.
int32_t ProjectionConverter::get_GeographicTypeGeoKey() const {
  const int32_t stored = stored_key(GeographicTypeGeoKey);
  if (stored >= 0) return stored;
  if (gcs_code > 0) return gcs_code;
  switch (ellipsoid_id) {
    case 1: return 4001;
    case 2: return 4003;
    case 3: return 4004;
    case 4: return 4006;
    case 5: return 4267;
    case 6: return 4034;
    case 11: return 4269;
    case 12: return 4020;
    case 14: return 4022;
    case 15: return 4024;
    case 16: return 4002;
    case 17: return 4018;
    case 22: return 4322;
    case 23: return 4326;
    default:
      std::fprintf(stderr, "GeographicTypeGeoKey: look-up for ellipsoid with id %d not implemented\n", ellipsoid_id);
      return 0;
  }
}

// Tries the geographic system first, then the ellipsoid; every 0 result comes with a message.
// Examples: GCS 4269 zone 17 north gives 26917, GCS 4617 zone 11 gives csrs[4], which is 2955, and
// ellipsoid 23 gives 32600 + zone for any zone.
int32_t ProjectionConverter::utm_code(const ProjectionRecord& rec) const {
  const int32_t zone = rec.utm_zone;
  const bool north = rec.utm_northern;
  switch (gcs_code) {
    case 4152:
      if (north && zone >= 10 && zone <= 19) return 3730 + zone;
      if (north && zone >= 4 && zone <= 5) return 3746 + zone;
      if (!north && zone == 2) return 2195;
      break;
    case 4269:
      if (north && zone >= 1 && zone <= 23) return 26900 + zone;
      if (north && zone >= 59 && zone <= 60) return 3313 + zone;
      break;
    case 4617:
      if (north && zone >= 7 && zone <= 22) {
        static const int32_t csrs[] = {3154, 3155, 3156, 3157, 2955, 2956, 2957, 3158,
                                       3159, 3160, 2958, 2959, 2960, 2961, 2962, 3761};
        return csrs[zone - 7];
      }
      break;
    case 4759:
      if (north && zone >= 1 && zone <= 19) return 3707 + zone;
      if (north && zone >= 59 && zone <= 60) return 3647 + zone;
      break;
    case 6318:
      if (north && zone >= 1 && zone <= 19) return 6329 + zone;
      if (north && zone >= 59 && zone <= 60) return 6269 + zone;
      break;
    default:
      break;
  }
  switch (ellipsoid_id) {
    case 5:
      if (north && zone >= 3 && zone <= 22) return 26700 + zone;
      std::fprintf(stderr, north ? "get_ProjectedCSTypeGeoKey: northern UTM zone %d for NAD27 out-of-range\n"
                                 : "get_ProjectedCSTypeGeoKey: southern UTM zone %d for NAD27 does not exist\n",
                   zone);
      return 0;
    case 10:
      if (north && zone >= 18 && zone <= 22) return 29100 + zone;
      if (!north && zone >= 17 && zone <= 25) return 29160 + zone;
      std::fprintf(stderr, north ? "get_ProjectedCSTypeGeoKey: northern UTM zone %d for SAD69 out-of-range\n"
                                 : "get_ProjectedCSTypeGeoKey: southern UTM zone %d for SAD69 out-of-range\n",
                   zone);
      return 0;
    case 11:
      if (north) {
        if (zone >= 3 && zone <= 23) return 26900 + zone;
        if (zone >= 28 && zone <= 38) return 25800 + zone;
        std::fprintf(stderr, "get_ProjectedCSTypeGeoKey: northern UTM zone %d for NAD83 out-of-range\n", zone);
        return 0;
      }
      // Among southern zones of ellipsoid 11, only GCS 4283 and 7844 have codes.
      if (gcs_code == 4283) {
        if (zone >= 48 && zone <= 58) return 28300 + zone;
        std::fprintf(stderr, "get_ProjectedCSTypeGeoKey: southern MGA zone %d for GDA94 does not exist\n", zone);
        return 0;
      }
      if (gcs_code == 7844) {
        if (zone >= 46 && zone <= 59) return 7800 + zone;
        std::fprintf(stderr, "get_ProjectedCSTypeGeoKey: southern MGA zone %d for GDA2020 does not exist\n", zone);
        return 0;
      }
      std::fprintf(stderr, "get_ProjectedCSTypeGeoKey: southern UTM zone %d for NAD83 does not exist\n", zone);
      return 0;
    case 14:
      if (north && zone >= 28 && zone <= 38) return 23000 + zone;
      std::fprintf(stderr, north ? "get_ProjectedCSTypeGeoKey: northern UTM zone %d for ED50 out-of-range\n"
                                 : "get_ProjectedCSTypeGeoKey: southern UTM zone %d for ED50 does not exist\n",
                   zone);
      return 0;
    case 22:
      return (north ? 32200 : 32300) + zone;
    case 23:
      return (north ? 32600 : 32700) + zone;
    case 24:
      if (north && zone >= 46 && zone <= 53) return 23800 + zone;
      if (!north && zone >= 46 && zone <= 54) return 23840 + zone;
      std::fprintf(stderr, north ? "get_ProjectedCSTypeGeoKey: northern UTM zone %d for ID74 out-of-range\n"
                                 : "get_ProjectedCSTypeGeoKey: southern UTM zone %d for ID74 out-of-range\n",
                   zone);
      return 0;
    default:
      std::fprintf(stderr,
                   "get_ProjectedCSTypeGeoKey: look-up for UTM zone %d and ellipsoid with id %d not implemented\n",
                   zone, ellipsoid_id);
      return 0;
  }
}

// On the source side, a ProjectedCSTypeGeoKey read from a directory wins, so the code of an input
// file is written back unchanged. Parametric records without an EPSG code report KvUserDefined,
// and an auto-selected UTM zone reports 0.
int32_t ProjectionConverter::get_ProjectedCSTypeGeoKey(bool source) const {
  if (source) {
    const int32_t stored = stored_key(ProjectedCSTypeGeoKey);
    if (stored >= 0) return stored;
  }
  const ProjectionRecord* rec = get_projection(source);
  if (rec == nullptr) return 0;
  switch (rec->type) {
    case ProjectionRecord::utm:
      if (rec->epsg_code != 0) return rec->epsg_code;
      if (rec->utm_zone < 1) return 0;
      return utm_code(*rec);
    case ProjectionRecord::lambert_conformal_conic:
    case ProjectionRecord::transverse_mercator:
    case ProjectionRecord::albers_equal_area:
    case ProjectionRecord::hotine_oblique_mercator:
    case ProjectionRecord::oblique_stereographic:
      return rec->epsg_code != 0 ? rec->epsg_code : KvUserDefined;
    case ProjectionRecord::epsg_code_only:
      return rec->epsg_code;
    case ProjectionRecord::longitude_latitude:
    case ProjectionRecord::latitude_longitude:
      return 4326;
    case ProjectionRecord::earth_centered:
      return 4978;
    default:
      return 0;
  }
}

// Builds one side's key list into arrays allocated with std::malloc, which the caller owns and
// releases with std::free; the doubles array stays null when no parameter is written. On false
// both pointers are null and both counts are 0. A record with a real EPSG code is written as that
// code alone. Without one, the parametric types write their transformation and parameters, and any
// other type fails.
bool ProjectionConverter::get_geo_keys_from_projection(int32_t& number_of_keys, LASvlr_key_entry** geo_keys,
                                                       int32_t& number_of_double_params, double** geo_double_params,
                                                       bool source) {
  number_of_keys = 0;
  number_of_double_params = 0;
  *geo_keys = nullptr;
  *geo_double_params = nullptr;
  const ProjectionRecord* rec = get_projection(source);
  if (rec == nullptr || rec->type == ProjectionRecord::no_projection) return false;

  std::vector<LASvlr_key_entry> list;
  std::vector<double> doubles;
  // A vertical key read from a directory is preferred over the code set by options, on either
  // side.
  const int32_t stored_vertical = stored_key(VerticalCSTypeGeoKey);
  const int32_t vertical = stored_vertical >= 0 ? stored_vertical : vertical_code;
  const uint16_t unit = static_cast<uint16_t>(get_ProjLinearUnitsGeoKey(source));
  const uint16_t vertical_unit = static_cast<uint16_t>(get_VerticalUnitsGeoKey(source));
  const uint16_t gcs = static_cast<uint16_t>(get_GeographicTypeGeoKey());
  // Distances in the side's unit.
  const double distance = source ? 1.0 / source_unit_to_meter : meter_to_target_unit;
  auto add_double = [&](uint16_t key, double value) {
    add_key(list, key, GeoDoubleParamsTag, static_cast<uint16_t>(doubles.size()));
    doubles.push_back(value);
  };

  // A projection without an EPSG code: its transformation and parameters,
  // between the same leading and closing keys whatever the transformation.
  auto begin_user_defined = [&](uint16_t transformation) {
    add_key(list, GTModelTypeGeoKey, 0, ModelTypeProjected);
    add_key(list, ProjectedCSTypeGeoKey, 0, KvUserDefined);
    add_key(list, ProjCoordTransGeoKey, 0, transformation);
    add_key(list, ProjLinearUnitsGeoKey, 0, unit);
  };
  auto end_user_defined = [&]() {
    add_key(list, GeographicTypeGeoKey, 0, gcs);
    add_key(list, VerticalUnitsGeoKey, 0, vertical_unit);
  };

  // On the source side this may be the code from a directory read earlier.
  const int32_t code = get_ProjectedCSTypeGeoKey(source);
  switch (rec->type) {
    case ProjectionRecord::longitude_latitude:
    case ProjectionRecord::latitude_longitude:
      add_key(list, GTModelTypeGeoKey, 0, ModelTypeGeographic);
      add_key(list, GeographicTypeGeoKey, 0, gcs);
      add_key(list, VerticalUnitsGeoKey, 0, vertical_unit);
      break;
    case ProjectionRecord::earth_centered:
      add_key(list, GTModelTypeGeoKey, 0, ModelTypeGeocentric);
      add_key(list, GeographicTypeGeoKey, 0, gcs);
      break;
    default:
      // Example: UTM zone 17 north on GCS 4269 writes code 26917 with the unit keys and no
      // parameters.
      if (code != 0 && code != KvUserDefined) {
        add_key(list, GTModelTypeGeoKey, 0, ModelTypeProjected);
        add_key(list, ProjectedCSTypeGeoKey, 0, static_cast<uint16_t>(code));
        add_key(list, ProjLinearUnitsGeoKey, 0, unit);
        add_key(list, VerticalUnitsGeoKey, 0, vertical_unit);
      } else if (rec->type == ProjectionRecord::transverse_mercator) {
        begin_user_defined(CT_TransverseMercator);
        add_double(ProjCenterLongGeoKey, rec->central_meridian);
        add_double(ProjNatOriginLatGeoKey, rec->latitude_of_origin);
        add_double(ProjScaleAtNatOriginGeoKey, rec->scale_factor);
        add_double(ProjFalseEastingGeoKey, rec->false_easting * distance);
        add_double(ProjFalseNorthingGeoKey, rec->false_northing * distance);
        end_user_defined();
      } else if (rec->type == ProjectionRecord::lambert_conformal_conic ||
                 rec->type == ProjectionRecord::albers_equal_area) {
        begin_user_defined(rec->type == ProjectionRecord::lambert_conformal_conic ? CT_LambertConfConic_2SP
                                                                                   : CT_AlbersEqualArea);
        add_double(ProjStdParallel1GeoKey, rec->first_standard_parallel);
        add_double(ProjStdParallel2GeoKey, rec->second_standard_parallel);
        add_double(ProjCenterLongGeoKey, rec->central_meridian);
        add_double(ProjNatOriginLatGeoKey, rec->latitude_of_origin);
        add_double(ProjFalseEastingGeoKey, rec->false_easting * distance);
        add_double(ProjFalseNorthingGeoKey, rec->false_northing * distance);
        end_user_defined();
      } else if (rec->type == ProjectionRecord::hotine_oblique_mercator) {
        begin_user_defined(CT_ObliqueMercator);
        add_double(ProjCenterLongGeoKey, rec->central_meridian);
        add_double(ProjCenterLatGeoKey, rec->latitude_of_origin);
        add_double(ProjAzimuthAngleGeoKey, rec->azimuth);
        add_double(ProjRectifiedGridAngleGeoKey, rec->rectified_grid_angle);
        add_double(ProjScaleAtCenterGeoKey, rec->scale_factor);
        add_double(ProjFalseEastingGeoKey, rec->false_easting * distance);
        add_double(ProjFalseNorthingGeoKey, rec->false_northing * distance);
        end_user_defined();
      } else {
        std::fprintf(stderr, "get_geo_keys_from_projection for generic projection not implemented\n");
        return false;
      }
      break;
  }
  // Appended after all the other keys; earth-centered records get none.
  if (vertical != 0 && rec->type != ProjectionRecord::earth_centered) {
    add_key(list, VerticalCSTypeGeoKey, 0, static_cast<uint16_t>(vertical));
  }

  *geo_keys = static_cast<LASvlr_key_entry*>(std::malloc(sizeof(LASvlr_key_entry) * list.size()));
  if (*geo_keys == nullptr) return false;
  std::memcpy(*geo_keys, list.data(), sizeof(LASvlr_key_entry) * list.size());
  number_of_keys = static_cast<int32_t>(list.size());
  if (!doubles.empty()) {
    *geo_double_params = static_cast<double*>(std::malloc(sizeof(double) * doubles.size()));
    if (*geo_double_params == nullptr) {
      std::free(*geo_keys);
      *geo_keys = nullptr;
      number_of_keys = 0;
      return false;
    }
    std::memcpy(*geo_double_params, doubles.data(), sizeof(double) * doubles.size());
    number_of_double_params = static_cast<int32_t>(doubles.size());
  }
  return true;
}
