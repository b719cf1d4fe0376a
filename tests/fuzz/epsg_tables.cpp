// The EPSG tables from untrusted bytes: the input, after a two-byte code, is
// written as "pcs.csv", "gcs.csv" and "vertcs.csv" into serf/geo/ beside a
// program path, and the converter looks the code up in them as a projected,
// geographic and vertical CRS.
//
// No read may go past a line or a field. A projected CRS taken must leave
// the side with a projection of that code in a unit the converter knows; a
// refused one must leave the unit as it was and say why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "geo/epsgtables.h"
#include "geo/projectionconverter.h"

namespace {

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t code = data[0] | data[1] << 8;
  data += 2;
  size -= 2;

  static const TempFolder folder;
  const std::string tables = folder.file("serf/geo/");
  std::error_code error;
  std::filesystem::create_directories(tables, error);
  for (const char* name : {"pcs.csv", "gcs.csv", "vertcs.csv"}) {
    if (!write_file(tables + name, data, size)) abort();
  }

  // Every line splits into fields no longer than the line.
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    size_t characters = 0;
    for (const std::string& field : split_csv_fields(line)) characters += field.size();
    if (characters > line.size()) abort();
    start = end + 1;
  }

  const QuietStderr quiet;
  ProjectionConverter converter;
  converter.set_program_name(folder.file("tiecheck").c_str());
  const bool taken = converter.set_ProjectedCSTypeGeoKey(code);
  const int32_t unit = converter.get_ProjLinearUnitsGeoKey();
  if (taken) {
    const ProjectionRecord* rec = converter.get_projection();
    if (rec == nullptr || rec->epsg_code != code || converter.get_ProjectedCSTypeGeoKey() != code) abort();
    if (unit != ProjectionConverter::unit_meter && unit != ProjectionConverter::unit_foot &&
        unit != ProjectionConverter::unit_survey_foot) {
      abort();
    }
  } else if (converter.has_projection() || unit != ProjectionConverter::unit_meter || !quiet.printed()) {
    abort();
  }
  (void)converter.set_gcs(code);
  (void)converter.set_VerticalCSTypeGeoKey(code);
  const int32_t vertical_unit = converter.get_VerticalUnitsGeoKey();
  if (vertical_unit != ProjectionConverter::unit_meter && vertical_unit != ProjectionConverter::unit_foot &&
      vertical_unit != ProjectionConverter::unit_survey_foot) {
    abort();
  }
  return 0;
}
