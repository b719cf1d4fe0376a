/*
 * Keeps the shared state of readers that build a LAS header from another format: requested scale
 * factors and offsets, the header's identity and creation date, its box, quantization and point
 * counts, and per-axis counts of skipped points. A derived reader first calls begin_binary_file or
 * begin_header, which cleans the header and arms the overflow report. It then widens the box with
 * widen_box, fixes scale and offset with choose_quantization or apply_requested_quantization, and
 * quantizes each point with quantize. close reports the counts gathered by quantize once and
 * releases the file through close_file.
 */
#include "io/lasreader_built.h"

#include <sys/stat.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "io/lasidentity.h"
#include "io/open_compressed.h"

namespace {

// Days before each month of a common year.
constexpr int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

// Both strings must end together, so a prefix never matches. Only `key` is folded, so `lower` must
// already be lowercase: "NCols" matches "ncols" but never "NCOLS".
bool key_is(const char* key, const char* lower) {
  for (; *key != '\0' && *lower != '\0'; key++, lower++) {
    if (std::tolower(static_cast<unsigned char>(*key)) != *lower) return false;
  }
  return *key == '\0' && *lower == '\0';
}

// Returns -1 for a null file, a failed fstat or anything that is not a regular file, such as a
// pipe from a decompressor.
int64_t built_file_size(FILE* file) {
  struct stat info;
  if (file == nullptr || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

void LASreaderBuilt::set_scale_factor(const double* scale) {
  // A null pointer clears the request and zeroes the stored values, so a later call can drop an
  // earlier request.
  have_scale_factor = scale != nullptr;
  for (int i = 0; i < 3; i++) requested_scale[i] = scale != nullptr ? scale[i] : 0.0;
}

void LASreaderBuilt::set_offset(const double* offset) {
  have_offset = offset != nullptr;
  for (int i = 0; i < 3; i++) requested_offset[i] = offset != nullptr ? offset[i] : 0.0;
}

void LASreaderBuilt::begin_header(const char* software, const char* file_name) {
  header.clean();
  point.clean();
  npoints = 0;
  p_count = 0;
  incomplete_inputs.clear();
  for (int64_t& o : overflows) o = 0;
  overflows_reported = false;
  // snprintf truncates to the field's size, so a long software name is cut short instead of
  // running past the fixed header field.
  std::snprintf(header.system_identifier, sizeof(header.system_identifier), "%s", suite_system_identifier);
  std::snprintf(header.generating_software, sizeof(header.generating_software), "via LASreader%s (%d)", software,
                build_number);
  // POSIX keeps no creation time: the last modification is the closest.
  struct stat info;
  struct tm utc;
  // Without a name or a stat result, the creation day and year stay as header.clean left them.
  if (file_name != nullptr && stat(file_name, &info) == 0) {
    const time_t t = info.st_mtime;
    if (gmtime_r(&t, &utc) != nullptr) {
      const int year = utc.tm_year + 1900;
      // The day of year counts from 1. For 1 March 2024 it is 59 + 1 = 60, plus the leap day
      // below, giving 61.
      int day = days_before_month[utc.tm_mon] + utc.tm_mday;
      if (utc.tm_mon >= 2 && year % 4 == 0) day++;
      header.file_creation_day = static_cast<uint16_t>(day);
      header.file_creation_year = static_cast<uint16_t>(year);
    }
  }
}

void LASreaderBuilt::choose_quantization() {
  // A box within ±360 in x and y is taken as degrees and gets 1e-7 on those axes; z always gets
  // 0.01.
  const bool geographic =
      header.min_x >= -360.0 && header.max_x <= 360.0 && header.min_y >= -360.0 && header.max_y <= 360.0;
  const double chosen[3] = {geographic ? 1e-7 : 0.01, geographic ? 1e-7 : 0.01, 0.01};
  double* scales[3] = {&header.x_scale_factor, &header.y_scale_factor, &header.z_scale_factor};
  double* offsets[3] = {&header.x_offset, &header.y_offset, &header.z_offset};
  double* mins[3] = {&header.min_x, &header.min_y, &header.min_z};
  double* maxs[3] = {&header.max_x, &header.max_y, &header.max_z};
  for (int a = 0; a < 3; a++) {
    *scales[a] = have_scale_factor && requested_scale[a] != 0.0 ? requested_scale[a] : chosen[a];
    if (have_offset) {
      *offsets[a] = requested_offset[a];
    } else if (*mins[a] > -2e307 && *maxs[a] < 2e307) {
      // The centre, snapped toward zero to a multiple of ten million units.
      *offsets[a] = std::trunc((*mins[a] + *maxs[a]) / *scales[a] / 2e7) * 10000000.0 * *scales[a];
    } else {
      *offsets[a] = 0.0;
    }
  }
  static const char* const names[3][2] = {{"min_x", "max_x"}, {"min_y", "max_y"}, {"min_z", "max_z"}};
  static const char axis_letter[3] = {'x', 'y', 'z'};
  for (int a = 0; a < 3; a++) {
    double* bounds[2] = {mins[a], maxs[a]};
    for (int b = 0; b < 2; b++) {
      const double v = *bounds[b];
      // Each bound is replaced by the value its integer stands for, so the header box agrees with
      // the quantized points.
      const int64_t q = LASquantizer::quantize64(v, *scales[a], *offsets[a]);
      const double back = static_cast<double>(q) * *scales[a] + *offsets[a];
      // A bound whose rounded value lands on the other side of zero keeps its real value, and a
      // warning is printed.
      if ((v > 0.0 && back < 0.0) || (v < 0.0 && back > 0.0)) {
        std::fprintf(stderr, "WARNING: quantization sign flip for %s from %g to %g.\n", names[a][b], v, back);
        std::fprintf(stderr, "         set scale factor for %c coarser than %g with '-rescale'\n", axis_letter[a],
                     *scales[a]);
      } else if (LASquantizer::fits_int32(q)) {
        *bounds[b] = back;
      }
    }
  }
}

bool LASreaderBuilt::quantize(double x, double y, double z) {
  const int64_t X = header.get_X64(x);
  const int64_t Y = header.get_Y64(y);
  const int64_t Z = header.get_Z64(z);
  // The 64-bit values are checked before the narrowing casts below.
  const bool fits[3] = {LASquantizer::fits_int32(X), LASquantizer::fits_int32(Y), LASquantizer::fits_int32(Z)};
  if (!fits[0] || !fits[1] || !fits[2]) {
    // A wrapped integer would put the point elsewhere: it is skipped.
    for (int a = 0; a < 3; a++) overflows[a] += fits[a] ? 0 : 1;
    return false;
  }
  point.X = static_cast<int32_t>(X);
  point.Y = static_cast<int32_t>(Y);
  point.Z = static_cast<int32_t>(Z);
  return true;
}

void LASreaderBuilt::widen_box(double x, double y, double z, bool first) {
  // The first point sets the box, so no sentinel bounds are needed before it.
  if (first) {
    header.min_x = header.max_x = x;
    header.min_y = header.max_y = y;
    header.min_z = header.max_z = z;
    return;
  }
  if (x < header.min_x) header.min_x = x;
  if (x > header.max_x) header.max_x = x;
  if (y < header.min_y) header.min_y = y;
  if (y > header.max_y) header.max_y = y;
  if (z < header.min_z) header.min_z = z;
  if (z > header.max_z) header.max_z = z;
}

FILE* LASreaderBuilt::open_binary_file(const char* name) {
  if (name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return nullptr;
  }
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", name);
    return nullptr;
  }
  constexpr size_t buffer_bytes = 524288;
  // setvbuf must come right after fopen, because the C library allows it only before any other
  // operation on the stream. If it fails, the default buffer stays and only a warning is printed.
  if (std::setvbuf(file, nullptr, _IOFBF, buffer_bytes) != 0) {
    std::fprintf(stderr, "WARNING: setvbuf() failed with buffer size %d\n", static_cast<int>(buffer_bytes));
  }
  return file;
}

bool LASreaderBuilt::apply_requested_quantization() {
  bool differs = false;
  double* scales[3] = {&header.x_scale_factor, &header.y_scale_factor, &header.z_scale_factor};
  double* offsets[3] = {&header.x_offset, &header.y_offset, &header.z_offset};
  for (int a = 0; a < 3; a++) {
    // A zero requested scale leaves the file's scale in place. A requested value equal to the
    // file's does not count as a difference, so the file's integers are used unchanged.
    if (have_scale_factor && requested_scale[a] != 0.0 && requested_scale[a] != *scales[a]) {
      *scales[a] = requested_scale[a];
      differs = true;
    }
    if (have_offset && requested_offset[a] != *offsets[a]) {
      *offsets[a] = requested_offset[a];
      differs = true;
    }
  }
  return differs;
}

void LASreaderBuilt::set_point_count(uint64_t count) {
  npoints = static_cast<int64_t>(count);
  // Beyond 32 bits the legacy counts are zeroed, and the header becomes LAS 1.4, whose larger
  // header holds 64-bit counts.
  if (count > 0xFFFFFFFFu) {
    const uint16_t old_size = header.header_size;
    header.version_minor = 4;
    header.header_size = LASheader::header_size_14;
    // The start of the point data moves by the change in header size, so whatever lies between the
    // header and the points keeps its length.
    header.offset_to_point_data = header.offset_to_point_data - old_size + header.header_size;
    header.number_of_point_records = 0;
    header.number_of_points_by_return[0] = 0;
  } else {
    header.number_of_point_records = static_cast<uint32_t>(count);
    header.number_of_points_by_return[0] = static_cast<uint32_t>(count);
  }
  // The 64-bit counts are set in both branches.
  header.extended_number_of_point_records = count;
  header.extended_number_of_points_by_return[0] = count;
}

bool LASreaderBuilt::add_raster_vlr(uint32_t ncols, uint32_t nrows, double stepx, double stepy, double llx,
                                    double lly) {
  // Six uint32 fields (24 bytes) followed by seven doubles at byte 24 (56 bytes) fill exactly 80
  // bytes.
  constexpr uint16_t size = 80;
  // calloc zeroes the record, and a null result makes the call return false.
  auto* data = static_cast<uint8_t*>(std::calloc(size, 1));
  if (data == nullptr) return false;
  const uint32_t ints[6] = {1, 32, ncols, nrows, 0, 0};
  const double doubles[7] = {stepx, 0.0, stepy, 0.0, llx, lly, 0.0};
  std::memcpy(data, ints, sizeof(ints));
  std::memcpy(data + 24, doubles, sizeof(doubles));
  return header.add_vlr("Raster QPK", 7113, size, data);
}

bool LASreaderBuilt::seek(int64_t index) {
  if (index < 0) return false;
  // Going backwards needs a rewind to the first point. Going forwards reads points one at a time
  // from the current one.
  if (index < p_count) {
    if (!rewind()) return false;
    p_count = 0;
  }
  // The loop ends only when read_point_default advances p_count or fails. With the default rewind,
  // a reader can only seek forwards.
  while (p_count < index) {
    if (!read_point_default()) return false;
  }
  return true;
}

bool LASreaderBuilt::begin_binary_file(const char* software, const char* name) {
  // Any earlier file is closed first, so a reader can be reopened.
  close_file();
  file = open_binary_file(name);
  if (file == nullptr) return false;
  // begin_header runs only after a successful open, so a failed open leaves the header as it was.
  file_name = name;
  begin_header(software, name);
  return true;
}

void LASreaderBuilt::close_file() {
  // close_compressed receives piped, so a file opened through a decompressor is closed the same
  // way it was opened.
  if (file != nullptr) (void)close_compressed(file, piped);
  file = nullptr;
  piped = false;
}

void LASreaderBuilt::close(bool close_stream) {
  (void)close_stream;
  close_file();
  // overflows_reported starts true, and only begin_header clears it. A reader that was never begun
  // therefore prints nothing, and repeated closes print the counts once.
  if (!overflows_reported) {
    static const char axis[3] = {'x', 'y', 'z'};
    for (int a = 0; a < 3; a++) {
      if (overflows[a] > 0) {
        std::fprintf(stderr, "WARNING: total of %" PRId64 " integer overflows in %c\n", overflows[a], axis[a]);
      }
    }
    overflows_reported = true;
  }
}
