// Untrusted bytes read as a text point file. The first byte chooses the
// parse string (bits 0-2), the populate pass (bit 3), a PTS (bit 4) or PTX
// (bit 5) header block, one skipped line (bit 6) and forced point type 6
// (bit 7); the rest is the file.
//
// Opening fails only with a message. Once open, every point read must lie
// in the header's box (after the end of the file for an unpopulated
// header, which grows while reading); a populated header announces what is
// delivered unless a message says otherwise; the points written back as
// text with the same letters read again as the same points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "io/lasreader_txt.h"
#include "io/laswriter_txt.h"

namespace {

const char* const parse_strings[8] = {"xyz", "xyzic", "xyztRGB", "sxyzarnc",
                                      "xyzupdehkgl", "xyzIRGBo", "xyzHJs", "xyz0(1)"};

struct Xyz {
  int32_t X, Y, Z;
};

// The letters of `parse` that the writer writes as the reader reads them.
std::string round_trip_letters(const std::string& parse) {
  std::string kept;
  for (char c : parse) {
    if (c == 'x' || c == 'y' || c == 'z') kept += c;
  }
  return kept;
}

void open_reader(LASreaderTXT& reader, uint8_t flags) {
  if (flags & 0x10) reader.set_pts(true);
  if (flags & 0x20) reader.set_ptx(true);
  if ((flags & 7) == 7) {
    (void)reader.add_attribute(3, "zero", "unsigned short", 0.1, 5.0);
    (void)reader.add_attribute(9, "one", "float");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const TempFolder folder;
  const std::string path = folder.write("points.txt", data + 1, size - 1);
  const std::string parse = parse_strings[flags & 7];
  const QuietStderr quiet;
  LASreaderTXT reader;
  open_reader(reader, flags);
  const uint8_t type = (flags & 0x80) ? 6 : 0;
  if (!reader.open(path.c_str(), type, parse.c_str(), (flags & 0x40) ? 1 : 0, (flags & 0x08) != 0)) {
    if (!quiet.printed()) abort();
    return 0;
  }
  const bool populated = reader.is_populated();
  std::vector<Xyz> points;
  std::vector<double> real[3];
  while (reader.read_point()) {
    points.push_back({reader.point.X, reader.point.Y, reader.point.Z});
    real[0].push_back(reader.point.get_x());
    real[1].push_back(reader.point.get_y());
    real[2].push_back(reader.point.get_z());
  }
  const LASheader& h = reader.header;
  if (populated && static_cast<int64_t>(points.size()) != reader.npoints && !quiet.printed()) abort();
  // Every point within the box, give or take the half unit of rounding.
  const double mins[3] = {h.min_x, h.min_y, h.min_z};
  const double maxs[3] = {h.max_x, h.max_y, h.max_z};
  const double scales[3] = {h.x_scale_factor, h.y_scale_factor, h.z_scale_factor};
  for (size_t i = 0; i < points.size(); i++) {
    for (int a = 0; a < 3; a++) {
      const double slack = scales[a] + 1e-9 * std::fabs(real[a][i]);
      if (real[a][i] < mins[a] - slack || real[a][i] > maxs[a] + slack) abort();
    }
  }

  // Written as text and read back into the same quantization: the same
  // integer coordinates.
  const std::string letters = round_trip_letters(parse);
  if (letters != "xyz" || points.empty()) return 0;
  // Beyond about 1e9 a double no longer holds offset plus integer times
  // scale exactly enough to come back: not checked.
  for (int a = 0; a < 3; a++) {
    if (!(std::fabs(mins[a]) < 1e9 && std::fabs(maxs[a]) < 1e9)) return 0;
  }
  const std::string out = folder.file("out.txt");
  {
    LASwriterTXT writer;
    if (!writer.open(out.c_str(), &h, "xyz")) abort();
    LASreaderTXT again_source;
    open_reader(again_source, flags);
    if (!again_source.open(path.c_str(), type, parse.c_str(), (flags & 0x40) ? 1 : 0, (flags & 0x08) != 0)) abort();
    // The quantization of the first reading, whatever this one chose.
    again_source.header.x_scale_factor = h.x_scale_factor;
    again_source.header.y_scale_factor = h.y_scale_factor;
    again_source.header.z_scale_factor = h.z_scale_factor;
    again_source.header.x_offset = h.x_offset;
    again_source.header.y_offset = h.y_offset;
    again_source.header.z_offset = h.z_offset;
    while (again_source.read_point()) {
      if (!writer.write_point(&again_source.point)) abort();
    }
    if (writer.close() <= 0) abort();
  }
  const double scale[3] = {h.x_scale_factor, h.y_scale_factor, h.z_scale_factor};
  const double offset[3] = {h.x_offset, h.y_offset, h.z_offset};
  LASreaderTXTrescalereoffset back(scale[0], scale[1], scale[2], offset[0], offset[1], offset[2]);
  if (!back.open(out.c_str(), 0, "xyz", 0, false)) abort();
  size_t i = 0;
  while (back.read_point()) {
    if (i >= points.size()) abort();
    const Xyz& p = points[i++];
    if (back.point.X != p.X || back.point.Y != p.Y || back.point.Z != p.Z) abort();
  }
  if (i != points.size()) abort();
  return 0;
}
