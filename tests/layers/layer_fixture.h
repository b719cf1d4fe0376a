// Point files for layer tests: LAS 1.2 (format 1) and LAS 1.4 (format 6),
// raw or compressed, whose points vary every field a layer can change, and
// the points as read back in a form that compares field by field.
#ifndef TIECHECK_TESTS_LAYERS_LAYER_FIXTURE_H
#define TIECHECK_TESTS_LAYERS_LAYER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "io/lasreader.h"
#include "io/laswriter_las.h"
#include "las/lasheader.h"
#include "las/laspoint.h"

namespace laytest {

// One kind of test point file: LAS minor version, point data format, compressor (0 for raw), and
// the file extension used for it.
struct PointFile {
  const char* name;
  uint8_t minor;
  uint8_t format;
  uint32_t compressor;  // 0 raw
  const char* extension;
};

// Layer tests loop over these four; layfile tests use the first, raw LAS 1.2 format 1.
inline const PointFile point_files[] = {
    {"las12_raw", 2, 1, 0, ".las"},
    {"las12_compressed", 2, 1, 2, ".qpk"},
    {"las14_raw", 4, 6, 0, ".las"},
    {"las14_compressed", 4, 6, 3, ".qpk"},
};

// Each fixture file holds this many points, and tests compare read counts against it.
constexpr int number_of_points = 300;

// The fields a layer may change.
struct Record {
  // Coordinates are kept as the stored integers, so comparisons stay exact.
  int32_t X, Y, Z;
  uint16_t intensity;
  uint8_t return_number, number_of_returns, classification, user_data;
  uint16_t rgb[3];
  double gps_time;
  // Every listed field must match exactly, gps_time included; rgb is compared as raw bytes.
  bool operator==(const Record& o) const {
    return X == o.X && Y == o.Y && Z == o.Z && intensity == o.intensity && return_number == o.return_number &&
           number_of_returns == o.number_of_returns && classification == o.classification &&
           user_data == o.user_data && std::memcmp(rgb, o.rgb, sizeof(rgb)) == 0 && gps_time == o.gps_time;
  }
};

// Lets gtest print a Record on failure. The 8-bit fields are cast to int so they print as numbers,
// not characters.
inline std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "{X " << r.X << " Y " << r.Y << " Z " << r.Z << " i " << r.intensity << " ret "
            << int(r.return_number) << "/" << int(r.number_of_returns) << " class " << int(r.classification)
            << " user " << int(r.user_data) << " rgb " << r.rgb[0] << "," << r.rgb[1] << "," << r.rgb[2] << " gps "
            << r.gps_time << "}";
}

// Maps both point layouts onto one Record. An extended point contributes its extended return and
// class fields. A format lacking rgb or GPS time contributes zeros, so records from different
// formats can be compared.
inline Record record_of(const LASpoint& p) {
  Record r{};
  r.X = p.X;
  r.Y = p.Y;
  r.Z = p.Z;
  r.intensity = p.intensity;
  r.return_number = p.extended_point_type ? p.extended_return_number : p.return_number;
  r.number_of_returns = p.extended_point_type ? p.extended_number_of_returns : p.number_of_returns;
  r.classification = p.extended_point_type ? p.extended_classification : p.classification;
  r.user_data = p.user_data;
  for (int c = 0; c < 3; c++) r.rgb[c] = p.have_rgb ? p.rgb[c] : 0;
  r.gps_time = p.have_gps_time ? p.gps_time : 0.0;
  return r;
}

// The fields of point `i`: classes 0 to 6, one to three returns, every
// value different from its neighbours'.
inline void fill_point(LASpoint& p, int i) {
  // The coordinate formulas make neighbouring points differ. Z stays within 750 to 1249.
  p.X = i * 7 - 1000;
  p.Y = i * 3 + 5;
  p.Z = 1000 + (i * 37) % 500 - 250;
  p.intensity = static_cast<uint16_t>(i * 11);
  // For example, i = 4 gives 2 returns, and number 1 + (4/3) % 2 = 2, so every point has a return
  // number between 1 and its return count.
  const int returns = 1 + i % 3;
  const int number = 1 + (i / 3) % returns;
  p.return_number = static_cast<uint8_t>(number);
  p.number_of_returns = static_cast<uint8_t>(returns);
  // Both the legacy and extended fields are set, so the same filler serves formats 1 and 6.
  p.extended_return_number = static_cast<uint8_t>(number);
  p.extended_number_of_returns = static_cast<uint8_t>(returns);
  p.set_classification(static_cast<uint8_t>(i % 7));
  p.user_data = static_cast<uint8_t>(i % 13);
  p.gps_time = 1000.0 + i * 0.5;
}

// clean() resets the header before the version-specific sizes are set: 375 bytes for LAS 1.4 and
// 227 for 1.2. Points start right after the header, so there are no VLRs. The layfile damage tests
// quote the file source ID and GUID values in their mismatch messages.
inline void make_header(LASheader& h, const PointFile& f) {
  h.clean();
  h.version_minor = f.minor;
  h.header_size = f.minor >= 4 ? 375 : 227;
  h.offset_to_point_data = h.header_size;
  h.point_data_format = f.format;
  h.point_data_record_length = LASitem::base_size(f.format);
  h.file_source_ID = 4711;
  h.project_ID_GUID_data_1 = 0xDEADBEEF;
  h.project_ID_GUID_data_2 = 0x1234;
  h.project_ID_GUID_data_3 = 0x5678;
  std::memcpy(h.project_ID_GUID_data_4, "guid-end", 8);
  h.x_scale_factor = h.y_scale_factor = h.z_scale_factor = 0.01;
}

// Writes the point file; false when it could not be written.
inline bool write_point_file(const std::string& path, const PointFile& f) {
  // The point's layout comes from the header, so make_header must run before init.
  LASheader header;
  make_header(header, f);
  LASpoint point;
  if (!point.init(&header, f.format, header.point_data_record_length)) return false;
  LASwriterLAS writer;
  if (!writer.open(path.c_str(), &header, f.compressor)) return false;
  for (int i = 0; i < number_of_points; i++) {
    fill_point(point, i);
    // Each point is counted into the inventory before it is written, so update_header(&header,
    // true) can store the final counts.
    writer.update_inventory(&point);
    if (!writer.write_point(&point)) return false;
  }
  if (!writer.update_header(&header, true)) return false;
  // close() reports success with a positive value.
  return writer.close() > 0;
}

// Reads to the end of the reader, whatever source it wraps, such as a plain reader or a layer
// applier.
inline std::vector<Record> read_all(LASreader& reader) {
  std::vector<Record> records;
  while (reader.read_point()) records.push_back(record_of(reader.point));
  return records;
}

}  // namespace laytest

#endif
