// Untrusted bytes read by the readers of the other formats. The first byte
// chooses the reader (its value modulo 7: ASC, BIL, DTM, BIN, SHP, QFIT,
// PLY) and, with bit 3, requested scale factors and offsets; the rest is
// the file (for BIL: the header text up to the first zero byte, then the
// data).
//
// Opening fails only with a message. Once open, no more points are read
// than the header announces, every point lies in the header's box (within
// one scale factor), and seeking back to the first point reads it again.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "io/lasreader_kinds.h"

namespace {

struct Kind {
  LASinputKind kind;
  const char* file;
};

const Kind kinds[7] = {{LASinputKind::asc, "in.asc"}, {LASinputKind::bil, "in.bil"}, {LASinputKind::dtm, "in.dtm"},
                       {LASinputKind::bin, "in.bin"}, {LASinputKind::shp, "in.shp"}, {LASinputKind::qfit, "in.qi"},
                       {LASinputKind::ply, "in.ply"}};

bool within(double v, double min, double max, double scale) {
  return v >= min - std::fabs(scale) && v <= max + std::fabs(scale);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Kind& kind = kinds[data[0] % 7];
  const TempFolder folder;
  const uint8_t* body = data + 1;
  size_t body_size = size - 1;
  if (kind.kind == LASinputKind::bil) {
    const void* zero = std::memchr(body, 0, body_size);
    const size_t hdr = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - body) : body_size;
    folder.write("in.hdr", body, hdr);
    body += hdr < body_size ? hdr + 1 : hdr;
    body_size -= hdr < body_size ? hdr + 1 : hdr;
  }
  const std::string path = folder.write(kind.file, body, body_size);
  const QuietStderr quiet;
  const double scale[3] = {0.5, 0.25, 0.125};
  const double offset[3] = {1000.0, -2000.0, 3.0};
  LASbuiltSettings settings;
  if (data[0] & 8) {
    settings.scale_factor = scale;
    settings.offset = offset;
  }
  std::unique_ptr<LASreaderBuilt> reader = make_built_reader(kind.kind, settings);
  if (!reader->open(path.c_str())) return 0;
  const LASheader& h = reader->header;
  int64_t count = 0;
  double first[3] = {0.0, 0.0, 0.0};
  while (reader->read_point()) {
    const double x = reader->point.get_x();
    const double y = reader->point.get_y();
    const double z = reader->point.get_z();
    if (count == 0) {
      first[0] = x;
      first[1] = y;
      first[2] = z;
    }
    if (!within(x, h.min_x, h.max_x, h.x_scale_factor) || !within(y, h.min_y, h.max_y, h.y_scale_factor) ||
        !within(z, h.min_z, h.max_z, h.z_scale_factor)) {
      std::abort();
    }
    if (++count > reader->npoints && reader->npoints >= 0) std::abort();
  }
  if (count > 0 && reader->seek(0)) {
    if (!reader->read_point()) std::abort();
    if (reader->point.get_x() != first[0] || reader->point.get_y() != first[1] || reader->point.get_z() != first[2]) {
      std::abort();
    }
  }
  reader->close();
  return 0;
}
