// The merged reader's header merging, from untrusted bytes cut into two or
// three LAS files. The first byte is a flags byte (bit 0: three files, bit 1:
// requested scale factors, bit 2: requested offsets); each file but the last
// follows as a 16-bit length and its bytes, the last takes the rest.
//
// Opening fails only with a message. Once open, the merged header must
// announce the points of all files, hold every box of a file with points,
// and (after fitting) hold its box in 32-bit integers of its own
// quantization. Reading must deliver the points of the files in order, each
// where it was (exactly, or within half a unit when the merged reader
// converts into its quantization); a file that cannot be opened when its
// turn comes gives none and the next file follows. A file whose header-only
// open finds it bare and whole (passed over unopened when far) opens
// completely and reads every announced point without a word.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "io/lasreader_las.h"
#include "io/lasreader_merged.h"

namespace {

// A few bytes of a compressed file can announce billions of points; inputs
// with more points than this in one file are passed over.
constexpr int64_t max_points = 5000;

struct Point {
  int32_t X, Y, Z;
  double x, y, z;
};

// What a file gives when opened alone: the header counts and box as the
// merged reader's first look sees them, and the points of a complete open.
struct File {
  bool peeked = false;
  int64_t npoints = 0;
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
  bool opened = false;
  std::vector<Point> points;
};

File look_at(const std::string& name) {
  File f;
  LASreaderLAS peek;
  f.peeked = peek.open(name.c_str(), 512, true);
  if (!f.peeked) return f;
  f.npoints = peek.npoints;
  const LASheader& h = peek.header;
  const double min[3] = {h.min_x, h.min_y, h.min_z};
  const double max[3] = {h.max_x, h.max_y, h.max_z};
  for (int a = 0; a < 3; a++) {
    f.min[a] = min[a];
    f.max[a] = max[a];
  }
  if (peek.is_bare_and_whole()) {
    // The merged reader passes such a file over without opening it again:
    // a complete open must say nothing and succeed, and reading must give
    // every point announced, quietly and without an incomplete input.
    const QuietStderr check;
    LASreaderLAS whole;
    if (!whole.open(name.c_str()) || !whole.holds_announced_points()) abort();
    LASreaderLAS all;
    if (!all.open(name.c_str())) abort();
    int64_t read = 0;
    while (all.read_point()) read++;
    if (read != peek.npoints || !all.get_incomplete_inputs().empty() || check.printed()) abort();
  }
  LASreaderLAS reader;
  f.opened = reader.open(name.c_str());
  while (f.opened && static_cast<int64_t>(f.points.size()) <= max_points && reader.read_point()) {
    const LASpoint& p = reader.point;
    f.points.push_back({p.X, p.Y, p.Z, p.get_x(), p.get_y(), p.get_z()});
  }
  return f;
}

bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

// Whether the real coordinate of integer v at the merged quantization lies
// within half a unit of `expected`. Saturated integers and coordinates that
// are no numbers tell nothing, and neither does a scale factor of zero (a
// damaged first file's): the readers take a requested scale of zero as
// "keep the file's own".
bool near(int32_t v, double scale, double offset, double expected) {
  if (v == INT32_MIN || v == INT32_MAX || !std::isfinite(expected) || !std::isfinite(scale) || scale == 0.0) {
    return true;
  }
  const double got = v * scale + offset;
  if (!std::isfinite(got)) return true;
  const double rounding = 1e-9 * (std::fabs(expected) + std::fabs(offset) + std::fabs(v * scale));
  return std::fabs(got - expected) <= 0.5 * std::fabs(scale) + rounding;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t flags = data[0];
  const size_t count = flags & 1 ? 3 : 2;
  size_t pos = 1;
  const TempFolder folder;
  std::vector<std::string> names;
  for (size_t i = 0; i < count; i++) {
    size_t length = size - pos;
    if (i + 1 < count) {
      if (size - pos < 2) return 0;
      length = std::min<size_t>(data[pos] | data[pos + 1] << 8, size - pos - 2);
      pos += 2;
    }
    names.push_back(folder.write("f" + std::to_string(i) + ".las", data + pos, length));
    pos += length;
  }

  const QuietStderr quiet;
  std::vector<File> files;
  for (const std::string& name : names) {
    files.push_back(look_at(name));
    if (static_cast<int64_t>(files.back().points.size()) > max_points) return 0;
  }

  LASreaderMerged merged;
  for (const std::string& name : names) {
    if (!merged.add_file_name(name.c_str())) abort();
  }
  const double scale[3] = {0.001, 0.001, 0.0};
  const double offset[3] = {1000.0, -2000.0, 0.0};
  if (flags & 2) merged.set_scale_factor(scale);
  if (flags & 4) merged.set_offset(offset);
  if (!merged.open()) {
    if (!quiet.printed()) abort();
    return 0;
  }
  const LASheader& h = merged.header;

  bool counts_known = true;
  int64_t announced = 0;
  for (const File& f : files) {
    counts_known = counts_known && f.peeked && f.npoints >= 0 && f.npoints < (int64_t{1} << 60);
    announced += counts_known ? f.npoints : 0;
  }
  if (counts_known && merged.npoints != announced) abort();

  const double merged_min[3] = {h.min_x, h.min_y, h.min_z};
  const double merged_max[3] = {h.max_x, h.max_y, h.max_z};
  const double scales[3] = {h.x_scale_factor, h.y_scale_factor, h.z_scale_factor};
  const double offsets[3] = {h.x_offset, h.y_offset, h.z_offset};
  for (int a = 0; a < 3; a++) {
    for (const File& f : files) {
      if (f.npoints <= 0 || !std::isfinite(f.min[a]) || !std::isfinite(f.max[a])) continue;
      if (merged_min[a] > f.min[a] || merged_max[a] < f.max[a]) abort();
    }
    // Boxes and quantizations of ordinary magnitude; extremes can take more
    // than the fitting's steps of ten.
    if (merged.npoints != 0 && finite_within(merged_min[a], 1e290) && finite_within(merged_max[a], 1e290) &&
        scales[a] >= 1e-10 && scales[a] <= 1e10 && finite_within(offsets[a], 1e290)) {
      if ((merged_max[a] - offsets[a]) / scales[a] > 2147483647.0) abort();
      if ((merged_min[a] - offsets[a]) / scales[a] < -2147483648.0) abort();
    }
  }

  const bool converted = merged.is_rescaled() || merged.is_reoffset();
  for (const File& f : files) {
    for (const Point& expected : f.points) {
      if (!merged.read_point()) abort();
      const LASpoint& p = merged.point;
      if (!converted) {
        if (p.X != expected.X || p.Y != expected.Y || p.Z != expected.Z) abort();
      } else if (!near(p.X, scales[0], offsets[0], expected.x) || !near(p.Y, scales[1], offsets[1], expected.y) ||
                 !near(p.Z, scales[2], offsets[2], expected.z)) {
        abort();
      }
    }
  }
  // Reading ends after the last file.
  if (merged.read_point()) abort();
  return 0;
}
