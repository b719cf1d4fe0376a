// Small files of the other point and raster formats made byte by byte from
// their layouts (DTM, BIN, QFIT, PLY, shapefile), the points read back from
// any reader, and GDAL/OGR for the inputs real tools make.
#ifndef TIECHECK_TESTS_IO_OTHERFORMATS_FILES_H
#define TIECHECK_TESTS_IO_OTHERFORMATS_FILES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/lasreader_built.h"

namespace otherformats {

struct XYZ {
  double x, y, z;
  bool operator==(const XYZ& o) const { return x == o.x && y == o.y && z == o.z; }
};

inline std::ostream& operator<<(std::ostream& os, const XYZ& p) {
  return os << "(" << p.x << " " << p.y << " " << p.z << ")";
}

template <class T>
void append(std::string& bytes, T value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <class T>
void append_big(std::string& bytes, T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T); i++) bytes.push_back(raw[sizeof(T) - 1 - i]);
}

// Every point of the reader, real coordinates; the messages printed too.
inline std::vector<XYZ> read_all(LASreader& reader, std::string* messages = nullptr) {
  std::vector<XYZ> points;
  testing::internal::CaptureStderr();
  while (reader.read_point()) points.push_back({reader.point.get_x(), reader.point.get_y(), reader.point.get_z()});
  const std::string err = testing::internal::GetCapturedStderr();
  if (messages != nullptr) *messages = err;
  return points;
}

// Opens a damaged file with `reader`: it must open as `opens` says, read
// exactly `points` points (no more than it announced) and print `message`
// while opening or reading.
inline void expect_damaged(LASreaderBuilt& reader, const std::string& path, bool opens, int64_t points,
                           const char* message) {
  testing::internal::CaptureStderr();
  const bool opened = reader.open(path.c_str());
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened, opens) << messages;
  if (opened) {
    EXPECT_LE(reader.npoints, points);
    std::string more;
    EXPECT_EQ(static_cast<int64_t>(read_all(reader, &more).size()), points);
    messages += more;
  }
  EXPECT_NE(messages.find(message), std::string::npos) << messages;
}

// A PLANS-PC DTM: `values` column by column, each column from south to
// north.
inline std::string dtm_file(uint32_t cols, uint32_t rows, double origin_x, double origin_y, double spacing,
                            int16_t data_type, const std::vector<double>& values, int16_t coordinate_system = 2,
                            int16_t zone = 17, int16_t horizontal_datum = 2) {
  std::string b("PLANS-PC BINARY .DTM", 20);
  b.push_back('\0');
  b.append(61, '\0');
  append<float>(b, 3.1f);
  append<double>(b, origin_x);
  append<double>(b, origin_y);
  append<double>(b, 0.0);
  append<double>(b, 0.0);
  append<double>(b, 0.0);
  append<double>(b, spacing);
  append<double>(b, spacing);
  append<uint32_t>(b, cols);
  append<uint32_t>(b, rows);
  const int16_t shorts[7] = {1, 1, data_type, coordinate_system, zone, horizontal_datum, 2};
  for (int16_t s : shorts) append<int16_t>(b, s);
  b.append(36, '\0');
  for (double v : values) {
    switch (data_type) {
      case 0: append<int16_t>(b, static_cast<int16_t>(v)); break;
      case 1: append<int32_t>(b, static_cast<int32_t>(v)); break;
      case 2: append<float>(b, static_cast<float>(v)); break;
      default: append<double>(b, v); break;
    }
  }
  return b;
}

// A TerraScan BIN header.
inline std::string bin_header(int32_t version, int32_t count, int32_t units, const double origin[3], bool time,
                              bool color) {
  std::string b;
  append<int32_t>(b, 56);
  append<int32_t>(b, version);
  append<int32_t>(b, 970401);
  b += "CXYZ";
  append<int32_t>(b, count);
  append<int32_t>(b, units);
  for (int i = 0; i < 3; i++) append<double>(b, origin[i]);
  append<int32_t>(b, time ? 1 : 0);
  append<int32_t>(b, color ? 1 : 0);
  return b;
}

// A QFIT file of 40- or 48-byte records (time, lat, lon, elevation, start
// pulse, reflected, azimuth, pitch, roll, tenth [, pulse width]) in either
// byte order.
inline std::string qfit_file(int32_t length, bool big, const std::vector<std::vector<int32_t>>& records) {
  std::string b;
  auto put = [&](int32_t v) { big ? append_big<int32_t>(b, v) : append<int32_t>(b, v); };
  put(length);
  b.append(static_cast<size_t>(length - 4), 'h');
  put(-9000000);
  put(2 * length);
  b.append(static_cast<size_t>(length - 8), 'h');
  for (const std::vector<int32_t>& r : records) {
    for (int i = 0; i < 10; i++) put(i < static_cast<int>(r.size()) ? r[i] : 0);
    if (length == 48) {
      b.push_back(static_cast<char>(r.size() > 10 ? r[10] : 0));
      b.append(7, '\0');
    }
  }
  return b;
}

// The main file of a shapefile with the given records (shape type and
// content after it), the header's box left zero.
inline std::string shp_file(int32_t shape_type, const std::vector<std::pair<int32_t, std::string>>& records) {
  std::string body;
  int32_t number = 1;
  for (const auto& r : records) {
    append_big<int32_t>(body, number++);
    append_big<int32_t>(body, static_cast<int32_t>((r.second.size() + 4) / 2));
    append<int32_t>(body, r.first);
    body += r.second;
  }
  std::string b;
  append_big<int32_t>(b, 9994);
  b.append(20, '\0');
  append_big<int32_t>(b, static_cast<int32_t>((100 + body.size()) / 2));
  append<int32_t>(b, 1000);
  append<int32_t>(b, shape_type);
  b.append(64, '\0');
  return b + body;
}

// Whether a command of a GDAL/OGR tool is installed.
inline bool have_tool(const char* tool) {
  const std::string command = std::string(tool) + " --version >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace otherformats

#endif
