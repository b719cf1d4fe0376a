#include "filters/lasoperation_values.h"

#include <cmath>
#include <cstdio>

namespace {

// Reads "from to" pairs, one a line (lines up to 127 characters), into the
// table; pairs with a value at or beyond `size` and lines that do not scan
// are ignored. A file that cannot be opened leaves the table as it is (the
// option parser checks the file beforehand).
template <typename Entry>
void read_map(const char* file_name, Entry* table, uint32_t size) {
  FILE* file = fopen(file_name, "r");
  if (file == nullptr) return;
  char line[128];
  while (fgets(line, sizeof(line), file)) {
    unsigned from, to;
    if (sscanf(line, "%u %u", &from, &to) == 2 && from < size && to < size) table[from] = static_cast<Entry>(to);
  }
  fclose(file);
}

}  // namespace

LASoperationMapIntensity::LASoperationMapIntensity(const char* file_name) : file_name(file_name), map(65536) {
  for (uint32_t k = 0; k < 65536; k++) map[k] = static_cast<uint16_t>(k);
  read_map(file_name, map.data(), 65536);
}

LASoperationMapPointSource::LASoperationMapPointSource(const char* file_name) : file_name(file_name), map(65536) {
  for (uint32_t k = 0; k < 65536; k++) map[k] = static_cast<uint16_t>(k);
  read_map(file_name, map.data(), 65536);
}

LASoperationMapUserData::LASoperationMapUserData(const char* file_name) : file_name(file_name) {
  for (uint32_t k = 0; k < 256; k++) map[k] = static_cast<uint8_t>(k);
  read_map(file_name, map, 256);
}

void LASoperationSetScanAngle::transform(LASpoint* point) {
  if (point->extended_point_type != 0) {
    const float units = angle / 0.006f;
    point->extended_scan_angle = static_cast<int16_t>(units >= 0.0f ? units + 0.5f : units - 0.5f);
  } else {
    point->scan_angle_rank = LASconvert::clamp8s(angle);
  }
}

void LASoperationBinAbsScanAngleIntoPointSource::transform(LASpoint* point) {
  const float a = point->extended_point_type != 0 ? std::fabs(point->extended_scan_angle * 0.006f)
                                                  : std::fabs(static_cast<float>(point->scan_angle_rank));
  const float v = a / bin;
  if (!(v > 0.0f)) {
    point->point_source_ID = 0;
  } else if (v >= 65535.0f) {
    point->point_source_ID = 65535;
  } else {
    point->point_source_ID = static_cast<uint16_t>(v);
  }
}

void LASoperationConvertAdjustedGpsToWeek::transform(LASpoint* point) {
  const double w = point->gps_time / 604800.0 + 1653.4391534391534;
  // Out of the 32-bit range (absurd times) the week saturates.
  const int32_t week = w >= 2147483647.0 ? INT32_MAX : (w <= -2147483648.0 || w != w) ? INT32_MIN
                                                                                     : static_cast<int32_t>(w);
  point->gps_time -= static_cast<double>(static_cast<int64_t>(week) * 604800 - 1000000000);
}

void LASoperationClassifyAttributeBelowAs::write_command(LAScommand& command) const {
  command.option(name());
  command.add_int(index);
  command.add_double(value);
  command.add_int(c);
}

void LASoperationClassifyAttributeAboveAs::write_command(LAScommand& command) const {
  command.option(name());
  command.add_int(index);
  command.add_double(value);
  command.add_int(c);
}

void LASoperationClassifyAttributeBetweenAs::write_command(LAScommand& command) const {
  command.option(name());
  command.add_int(index);
  command.add_double(min);
  command.add_double(max);
  command.add_int(c);
}
