// The write path of "-adjust_z", from untrusted bytes: a LAS or compressed
// LAS input is read by the read opener and written by the z adjustment pass
// through the write opener into the input's folder. The first byte is a
// flags byte (bit 0: compressed output, bit 1: "-compatible"); the next
// eight are the average error (a double; the shift is its negative); the
// rest is the input file.
//
// The pass either ends with exit code 1 after a message, or writes a file
// that our reader opens and that holds every point the input delivers, in
// order, with X and Y as they were and z moved by the shift (to the nearest
// unit of the file's z scale, where the records hold coordinates and the
// scale is positive).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/protectedfiles.h"
#include "driver/runsettings.h"
#include "driver/zadjustpass.h"
#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "io/lasreader_las.h"
#include "io/lasreadopener.h"
#include "io/laswriteopener.h"
#include "las/lasitem.h"
#include "las/laspoint.h"

namespace {

// A few bytes of a compressed file can announce billions of points; inputs
// that deliver more than this are passed over.
constexpr int64_t max_points = 5000;

struct Point {
  int32_t X, Y, Z;
};

// The points the input delivers when read alone; false when it cannot be
// opened or delivers more than max_points.
bool read_points(const std::string& name, std::vector<Point>& points) {
  LASreaderLAS reader;
  if (!reader.open(name.c_str())) return false;
  while (reader.read_point()) {
    if (static_cast<int64_t>(points.size()) == max_points) return false;
    points.push_back({reader.point.X, reader.point.Y, reader.point.Z});
  }
  return true;
}

// Whether the point's records hold coordinates: an item list without a
// core item (a compressed file's descriptor may list only extra bytes and
// GPS time) stores none, and every point reads as (0, 0, 0).
bool has_coordinates(const LASpoint& point) {
  for (uint16_t i = 0; i < point.num_items; i++) {
    if (point.items[i].type == LASitem::POINT10 || point.items[i].type == LASitem::POINT14) return true;
  }
  return false;
}

// Consumes the arguments of a command line through a parser.
template <typename Parser>
bool parse(Parser& parser, std::vector<std::string> args) {
  args.insert(args.begin(), "tiecheck");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return parser.parse(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 65536) return 0;
  const uint8_t flags = data[0];
  double average;
  std::memcpy(&average, data + 1, sizeof(average));
  const TempFolder folder;
  const std::string input = folder.write("in.las", data + 9, size - 9);
  const std::string output = folder.file(flags & 1 ? "out.qpk" : "out.las");

  const QuietStderr quiet;
  std::vector<Point> expected;
  if (!read_points(input, expected)) return 0;

  RunSettings settings;
  settings.adjust_z = true;
  LASreadOpener read_opener;
  LASwriteOpener write_opener;
  if (!parse(read_opener, {"-i", input})) abort();
  std::vector<std::string> output_args = {"-o", output};
  if (flags & 2) output_args.push_back("-compatible");
  if (!parse(write_opener, output_args)) abort();
  ProtectedFiles inputs;
  if (!inputs.add(input.c_str())) abort();
  ZAdjustPass pass(settings, read_opener, write_opener, inputs);
  if (!pass.check_outputs(nullptr).goes_on()) abort();
  const StepResult result = pass.run(average);
  if (!result.goes_on()) {
    if (result.get_exit_code() != 1 || !quiet.printed()) abort();
    return 0;
  }

  LASreaderLAS adjusted;
  if (!adjusted.open(output.c_str())) abort();
  const double scale = adjusted.header.z_scale_factor;
  const double offset = adjusted.header.z_offset;
  const double shift = -average;
  const bool shifted = has_coordinates(adjusted.point);
  for (const Point& p : expected) {
    if (!adjusted.read_point()) abort();
    const LASpoint& q = adjusted.point;
    if (q.X != p.X || q.Y != p.Y) abort();
    // The quantizer rounds half away from the offset, deciding by the side
    // of the offset the value lies on: for a negative scale factor that
    // rounds toward the offset instead, one unit off.
    if (!(scale > 0.0) || !shifted) continue;
    const double wanted = p.Z * scale + offset + shift;
    const double got = q.Z * scale + offset;
    const double rounding = 1e-9 * (std::fabs(wanted) + std::fabs(offset));
    if (!(std::fabs(got - wanted) <= 0.5 * scale + rounding)) abort();
  }
  if (adjusted.read_point()) abort();
  return 0;
}
