// Geo keys as a LAS file carries them, from untrusted bytes: "LASF_Projection"
// records (key directory, doubles, ASCII parameters or any other id) written
// by our writer into a file and read back by our reader, whose header is
// handed to the projection converter as a run hands it
// (set_projection_from_header).
//
// No read may go past a record. The converter must answer a horizontal unit
// it knows. And the records must describe the same projection whether they
// come as variable-length records of a LAS 1.2 file or, in the same order,
// as extended ones after the points of a LAS 1.4 file: the reader links both
// lists alike.
//
// Input: records of a kind byte (bits 0 and 1: directory, doubles, ASCII, or
// a record id in the next two bytes), a 16-bit payload length and the
// payload.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/tiecheckmain.h"
#include "fuzz/quiet_stderr.h"
#include "geo/geokeys.h"
#include "geo/projectionconverter.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "las/lasheader.h"

namespace {

constexpr int max_records = 8;

struct Record {
  uint16_t id;
  const uint8_t* payload;
  uint16_t length;
};

// What the converter made of a file's keys.
struct Description {
  bool projected = false;
  ProjectionRecord projection;
  int32_t unit = 0;
  int32_t vertical_unit = 0;
  int32_t code = 0;
  int32_t gcs = 0;
};

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool operator==(const Description& a, const Description& b) {
  const ProjectionRecord& p = a.projection;
  const ProjectionRecord& q = b.projection;
  return a.projected == b.projected && a.unit == b.unit && a.vertical_unit == b.vertical_unit && a.code == b.code &&
         a.gcs == b.gcs && p.type == q.type && p.epsg_code == q.epsg_code && p.gcs_code == q.gcs_code &&
         p.description == q.description && p.utm_zone == q.utm_zone && p.utm_northern == q.utm_northern &&
         same(p.false_easting, q.false_easting) && same(p.false_northing, q.false_northing) &&
         same(p.latitude_of_origin, q.latitude_of_origin) && same(p.central_meridian, q.central_meridian) &&
         same(p.first_standard_parallel, q.first_standard_parallel) &&
         same(p.second_standard_parallel, q.second_standard_parallel) && same(p.scale_factor, q.scale_factor) &&
         same(p.azimuth, q.azimuth) && same(p.rectified_grid_angle, q.rectified_grid_angle);
}

uint8_t* payload_copy(const Record& r) {
  uint8_t* copy = static_cast<uint8_t*>(malloc(r.length > 0 ? r.length : 1));
  if (copy == nullptr) abort();
  if (r.length > 0) memcpy(copy, r.payload, r.length);
  return copy;
}

// The records written into a file (as extended records of a LAS 1.4 file,
// or as variable-length records of a LAS 1.2 file), read back and handed to
// a converter; false when our writer or reader refuses them.
bool describe(const Record* records, int count, bool extended, Description& d) {
  LASheader header;
  if (extended) {
    header.version_minor = 4;
    header.header_size = LASheader::header_size_14;
    header.offset_to_point_data = LASheader::header_size_14;
  }
  for (int i = 0; i < count; i++) {
    const Record& r = records[i];
    const bool added = extended ? header.add_evlr("LASF_Projection", r.id, r.length, payload_copy(r))
                                : header.add_vlr("LASF_Projection", r.id, r.length, payload_copy(r), false,
                                                 nullptr, true);
    if (!added) return false;
  }
  ByteStreamOutArrayLE file;
  LASwriterLAS writer;
  writer.set_delete_stream(false);
  if (!writer.open(&file, &header) || writer.close() <= 0) return false;
  LASreaderLAS reader;
  if (!reader.open(new ByteStreamInArrayLE(file.get_data(), file.get_size()))) return false;

  ProjectionConverter converter;
  set_projection_from_header(converter, reader.header);
  d.projected = converter.has_projection();
  if (const ProjectionRecord* p = converter.get_projection()) d.projection = *p;
  d.unit = converter.get_ProjLinearUnitsGeoKey();
  d.vertical_unit = converter.get_VerticalUnitsGeoKey();
  d.code = converter.get_ProjectedCSTypeGeoKey();
  d.gcs = converter.get_GeographicTypeGeoKey();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QuietStderr quiet;
  Record records[max_records];
  int count = 0;
  size_t pos = 0;
  while (count < max_records && pos + 3 <= size) {
    Record& r = records[count];
    const uint8_t kind = data[pos++];
    switch (kind & 3) {
      case 0: r.id = GeoKeyDirectoryTag; break;
      case 1: r.id = GeoDoubleParamsTag; break;
      case 2: r.id = GeoAsciiParamsTag; break;
      default:
        r.id = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        break;
    }
    if (pos + 2 > size) break;
    const size_t length = std::min<size_t>(data[pos] | data[pos + 1] << 8, size - pos - 2);
    pos += 2;
    r.payload = data + pos;
    r.length = static_cast<uint16_t>(length);
    pos += length;
    count++;
  }

  Description as_vlrs;
  Description as_evlrs;
  if (!describe(records, count, false, as_vlrs)) return 0;
  const int32_t unit = as_vlrs.unit;
  if (unit != ProjectionConverter::unit_degree && unit != ProjectionConverter::unit_meter &&
      unit != ProjectionConverter::unit_foot && unit != ProjectionConverter::unit_survey_foot) {
    abort();
  }
  if (!describe(records, count, true, as_evlrs)) return 0;
  if (!(as_vlrs == as_evlrs)) abort();
  return 0;
}
