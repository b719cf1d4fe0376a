// The converter against the EPSG registry itself: PROJ's proj.db, asked
// with the sqlite3 tool, and PROJ's projinfo. Skipped when they or the
// generated tables are absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geo/projectionconverter.h"
#include "geo/tables_beside_program.h"

namespace {

std::string proj_db() { return TIECHECK_PROJ_DB; }

bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
std::string output_of(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// What the registry states of a projected CRS.
struct RegistryCrs {
  int32_t unit = 0;       // of its first axis
  int32_t method = 0;     // of its conversion
  int32_t gcs = 0;        // its geographic CRS
  int32_t ellipsoid = 0;  // that CRS's datum's ellipsoid
};

std::map<int32_t, RegistryCrs> registry_projected_crs() {
  const std::string query =
      "SELECT p.code, a.uom_code, c.method_code, p.geodetic_crs_code, d.ellipsoid_code FROM projected_crs p "
      "JOIN axis a ON a.coordinate_system_auth_name = p.coordinate_system_auth_name "
      "AND a.coordinate_system_code = p.coordinate_system_code AND a.coordinate_system_order = 1 "
      "JOIN conversion_table c ON c.auth_name = p.conversion_auth_name AND c.code = p.conversion_code "
      "JOIN geodetic_crs g ON g.auth_name = p.geodetic_crs_auth_name AND g.code = p.geodetic_crs_code "
      "JOIN geodetic_datum d ON d.auth_name = g.datum_auth_name AND d.code = g.datum_code "
      "WHERE p.auth_name = 'EPSG';";
  std::istringstream rows(output_of("sqlite3 -batch -separator ' ' '" + proj_db() + "' \"" + query + "\""));
  std::map<int32_t, RegistryCrs> crs;
  int32_t code = 0;
  RegistryCrs r;
  while (rows >> code >> r.unit >> r.method >> r.gcs >> r.ellipsoid) crs[code] = r;
  return crs;
}

// The codes of the generated pcs.csv, in its order.
std::vector<int32_t> table_codes() {
  std::ifstream table(geotest::table_folder() + "pcs.csv");
  std::vector<int32_t> codes;
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) codes.push_back(std::atoi(line.c_str()));
  return codes;
}

// Whether the converter knows the geographic CRS: built in, or by the
// ellipsoid of its datum.
bool known_gcs(const RegistryCrs& r) {
  static const std::set<int32_t> built_in = {4149, 4152, 4167, 4237, 4258, 4267, 4269, 4277, 4283,
                                             4291, 4322, 4324, 4326, 4617, 4759, 6318, 6322, 7844};
  static const std::set<int32_t> ellipsoids = {7001, 7002, 7003, 7004, 7005, 7006, 7046, 7008, 7009,
                                               7010, 7011, 7012, 7013, 7014, 7034, 7015, 7016, 7017,
                                               7018, 7019, 7020, 7021, 7022, 7023, 7024, 7030, 7043};
  return built_in.count(r.gcs) != 0 || ellipsoids.count(r.ellipsoid) != 0;
}

bool linear_unit_known(int32_t unit) { return unit == 9001 || unit == 9002 || unit == 9003; }

class EpsgRegistry : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_EPSG_TABLES();
    if (access(proj_db().c_str(), R_OK) != 0) GTEST_SKIP() << "no proj.db (Debian package proj-data)";
    if (!have_program("sqlite3")) GTEST_SKIP() << "no sqlite3 tool (Debian package sqlite3)";
    registry = registry_projected_crs();
    ASSERT_GT(registry.size(), 1000u);
  }
  std::map<int32_t, RegistryCrs> registry;
};

// Every projected CRS of the table: the converter takes it exactly when its
// unit and geographic CRS are known here, and then answers the registry's
// unit and the code.
TEST_F(EpsgRegistry, EveryTableCodeHasTheRegistrysUnit) {
  const std::vector<int32_t> codes = table_codes();
  ASSERT_GT(codes.size(), 4000u);
  std::map<int32_t, int> taken_by_unit;
  std::vector<std::string> wrong;
  for (int32_t code : codes) {
    const auto found = registry.find(code);
    if (found == registry.end()) continue;  // a CRS without conversion or axis in the registry
    const RegistryCrs& r = found->second;
    ProjectionConverter converter;
    geotest::find_tables(converter);
    testing::internal::CaptureStderr();
    const bool taken = converter.set_ProjectedCSTypeGeoKey(code);
    const std::string err = testing::internal::GetCapturedStderr();
    const bool expected = linear_unit_known(r.unit) && known_gcs(r);
    std::ostringstream problem;
    if (taken != expected) {
      problem << code << ": taken " << taken << ", expected " << expected << " (" << err << ")";
    } else if (taken && (converter.get_ProjLinearUnitsGeoKey() != r.unit ||
                         converter.get_ProjectedCSTypeGeoKey() != code)) {
      problem << code << ": unit " << converter.get_ProjLinearUnitsGeoKey() << " code "
              << converter.get_ProjectedCSTypeGeoKey() << ", registry unit " << r.unit;
    } else if (!taken && converter.get_ProjLinearUnitsGeoKey() != 9001) {
      problem << code << ": a refused code changed the unit";
    }
    if (!problem.str().empty()) wrong.push_back(problem.str());
    if (taken) taken_by_unit[r.unit]++;
  }
  std::string list;
  for (size_t k = 0; k < wrong.size() && k < 20; k++) list += wrong[k] + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " codes disagree, for example:\n" << list;
  EXPECT_GT(taken_by_unit[9001], 3000);
  EXPECT_GT(taken_by_unit[9002], 50);
  EXPECT_GT(taken_by_unit[9003], 500);
}

// projinfo's PROJ string of a CRS as its parameters ("+lat_0" -> value); a
// UTM zone as the Transverse Mercator parameters it stands for.
std::map<std::string, double> projinfo_parameters(int32_t code, std::string* projection) {
  std::istringstream words(output_of("projinfo -o PROJ -q EPSG:" + std::to_string(code) + " 2>/dev/null"));
  std::map<std::string, double> parameters;
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (word == "+south") parameters["+y_0"] = 10000000.0;
    if (equals == std::string::npos) continue;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "+proj") {
      *projection = value;
    } else {
      char* end = nullptr;
      const double number = std::strtod(value.c_str(), &end);
      if (end != value.c_str() && *end == '\0') parameters[key] = number;
    }
  }
  if (*projection == "utm" && parameters.count("+zone") != 0) {
    *projection = "tmerc";
    parameters["+lat_0"] = 0.0;
    parameters["+lon_0"] = 6.0 * parameters["+zone"] - 183.0;
    parameters["+k"] = 0.9996;
    parameters["+x_0"] = 500000.0;
  }
  // Swiss Oblique Mercator: the Hotine case of an azimuth and grid angle of
  // 90 degrees, centred on lon_0.
  if (*projection == "somerc") {
    *projection = "omerc";
    parameters["+lonc"] = parameters["+lon_0"];
    parameters["+alpha"] = 90.0;
    parameters["+gamma"] = 90.0;
    parameters["+k"] = parameters.count("+k_0") != 0 ? parameters["+k_0"] : 1.0;
  }
  return parameters;
}

// For 50 codes of each method (all when fewer), spread over the table, the
// parameters the converter reads agree with projinfo's.
TEST_F(EpsgRegistry, ParametersAgreeWithProjinfo) {
  if (!have_program("projinfo")) GTEST_SKIP() << "no projinfo (Debian package proj-bin)";
  struct Method {
    int32_t code;
    const char* projection;
  };
  const Method methods[] = {{9807, "tmerc"}, {9802, "lcc"},   {9801, "lcc"},   {9822, "aea"},
                            {9812, "omerc"}, {9815, "omerc"}, {9809, "sterea"}};
  const std::vector<int32_t> codes = table_codes();
  for (const Method& m : methods) {
    SCOPED_TRACE(m.code);
    std::vector<int32_t> eligible;
    for (int32_t code : codes) {
      const auto found = registry.find(code);
      if (found != registry.end() && found->second.method == m.code && linear_unit_known(found->second.unit) &&
          known_gcs(found->second)) {
        eligible.push_back(code);
      }
    }
    ASSERT_FALSE(eligible.empty());
    const size_t samples = std::min<size_t>(50, eligible.size());
    size_t compared = 0;
    for (size_t s = 0; s < samples; s++) {
      const int32_t code = eligible[s * eligible.size() / samples];
      SCOPED_TRACE(code);
      ProjectionConverter converter;
      geotest::find_tables(converter);
      testing::internal::CaptureStderr();
      const bool taken = converter.set_ProjectedCSTypeGeoKey(code);
      const std::string err = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(taken) << err;
      ProjectionRecord rec = *converter.get_projection();
      if (rec.type == ProjectionRecord::utm) {  // a built-in UTM code
        rec.latitude_of_origin = 0.0;
        rec.central_meridian = 6.0 * rec.utm_zone - 183.0;
        rec.scale_factor = 0.9996;
        rec.false_easting = 500000.0;
        rec.false_northing = rec.utm_northern ? 0.0 : 10000000.0;
      }
      std::string projection;
      std::map<std::string, double> p = projinfo_parameters(code, &projection);
      if (projection.empty()) continue;  // projinfo cannot give a PROJ string for it
      EXPECT_EQ(projection, m.projection);
      auto expect_angle = [&](const char* key, double value) {
        if (p.count(key) == 0) {
          ADD_FAILURE() << "projinfo gives no " << key;
          return;
        }
        EXPECT_NEAR(value, p[key], 1e-8) << key;
      };
      auto expect_length = [&](const char* key, double value) {
        EXPECT_NEAR(value, p.count(key) ? p[key] : 0.0, 1e-3) << key;  // projinfo leaves out zeros
      };
      switch (m.code) {
        case 9807:
        case 9809:
          expect_angle("+lat_0", rec.latitude_of_origin);
          expect_angle("+lon_0", rec.central_meridian);
          expect_angle("+k", rec.scale_factor);
          break;
        case 9802:
        case 9822:
          expect_angle("+lat_0", rec.latitude_of_origin);
          expect_angle("+lon_0", rec.central_meridian);
          expect_angle("+lat_1", rec.first_standard_parallel);
          expect_angle("+lat_2", rec.second_standard_parallel);
          break;
        case 9801:
          expect_angle("+lat_0", rec.latitude_of_origin);
          expect_angle("+lat_1", rec.first_standard_parallel);
          expect_angle("+lon_0", rec.central_meridian);
          break;
        default:  // Hotine
          expect_angle("+lat_0", rec.latitude_of_origin);
          expect_angle("+lonc", rec.central_meridian);
          // 21781 and 23700 are built in as Transverse Mercator records of
          // the same centre and scale, without the angles.
          if (rec.type == ProjectionRecord::hotine_oblique_mercator) {
            expect_angle("+alpha", rec.azimuth);
            expect_angle("+gamma", rec.rectified_grid_angle);
          }
          expect_angle("+k", rec.scale_factor);
          break;
      }
      expect_length("+x_0", rec.false_easting);
      expect_length("+y_0", rec.false_northing);
      compared++;
    }
    EXPECT_GE(compared, samples * 9 / 10) << "projinfo gave too few PROJ strings";
  }
}

}  // namespace
