/*
 * Reads point shapes from a shapefile stream and hands them one at a time to the base reader's
 * quantizer. open_stream() opens or reopens the file and checks its 100-byte main header.
 * read_record() fills the points vector with the next record that has points. read_point_default()
 * walks that vector and pulls a new record when it runs dry. open() first makes a full counting
 * pass to fix the header's point count and box, then calls rewind(), which reopens the stream so
 * delivery starts again at the first record; points, next and ended are reset on every reopen.
 */
#include "io/lasreader_shp.h"

#include <cmath>
#include <cstring>

#include "io/open_compressed.h"

namespace {

// The file code and the record header words are big-endian; the bytes are joined as uint32_t and
// only then cast, so a first byte of 0x80 or more does not shift into a signed int.
int32_t big_endian_i32(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

// Shape types and coordinates are little-endian and are copied bytewise with memcpy, so the
// pointer needs no alignment; no bytes are swapped, so the host must itself be little-endian.
template <class T>
T little(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Of the accepted types only 11 and 18 carry Z; the M values of 21 and 28 are skipped by length.
bool has_z(int32_t type) { return type == 11 || type == 18; }
// Multipoint records put a 32-byte box and a 4-byte point count before their points.
bool is_multi(int32_t type) { return type == 8 || type == 18 || type == 28; }
// The types open_stream() accepts for the whole file; read_record() skips any record whose own
// type is outside this set.
bool is_point_type(int32_t type) {
  return type == 1 || type == 8 || type == 11 || type == 18 || type == 21 || type == 28;
}

}  // namespace

// Fails on any short read, the end of the file included, so callers treat false as the end of the
// data.
bool LASreaderSHP::read_bytes(void* data, size_t size) { return std::fread(data, 1, size, file) == size; }

// Discards by reading in 4096-byte pieces, because a stream from a decompressor cannot seek; for
// example, 10000 bytes are read as 4096, 4096 and 1808.
bool LASreaderSHP::skip_bytes(uint64_t size) {
  uint8_t scratch[4096];
  while (size > 0) {
    const size_t n = size < sizeof(scratch) ? static_cast<size_t>(size) : sizeof(scratch);
    if (!read_bytes(scratch, n)) return false;
    size -= n;
  }
  return true;
}

bool LASreaderSHP::open_stream(bool quiet) {
  // Closes any stream from an earlier open, so that rewind() can call this again without leaking
  // the old stream.
  close_file();
  file = open_compressed(file_name.c_str(), "rb", &piped);
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", file_name.c_str());
    return false;
  }
  // The file code is at byte 0 and must be 9994; the version is at 28 and the shape type at 32.
  // The stated file length and box are not used, because open() works out its own count and box.
  uint8_t raw[100];
  if (!read_bytes(raw, sizeof(raw))) return false;
  const int32_t code = big_endian_i32(raw);
  const int32_t version = little<int32_t>(raw + 28);
  shape_type = little<int32_t>(raw + 32);
  if (code != 9994) {
    if (!quiet) std::fprintf(stderr, "ERROR: wrong shapefile code %d != 9994\n", code);
    return false;
  }
  if (version != 1000) {
    if (!quiet) std::fprintf(stderr, "ERROR: wrong shapefile version %d != 1000\n", version);
    return false;
  }
  if (!is_point_type(shape_type)) {
    if (!quiet) std::fprintf(stderr, "ERROR: wrong shape type %d != 1,11,21,8,18,28\n", shape_type);
    return false;
  }
  // Empties the per-record state, so the first read_point_default() call pulls a fresh record.
  points.clear();
  next = 0;
  ended = false;
  return true;
}

// Each record is an 8-byte big-endian header (record number, then content length) followed by
// content that starts with its own shape type. Records with no points are looped past, so true
// always leaves at least one point in points.
bool LASreaderSHP::read_record() {
  points.clear();
  next = 0;
  while (true) {
    uint8_t head[12];
    if (!read_bytes(head, 8)) return false;
    const int32_t words = big_endian_i32(head + 4);
    if (words < 2) return false;  // not even a shape type
    // The length counts 16-bit words: a point record of 10 words is 20 bytes, 4 for the type and
    // 16 for x and y.
    const uint64_t content = uint64_t{static_cast<uint32_t>(words)} * 2;
    if (!read_bytes(head + 8, 4)) return false;
    const int32_t type = little<int32_t>(head + 8);
    // Counts the content bytes consumed so far, so the remainder can be skipped exactly and the
    // next header stays aligned.
    uint64_t used = 4;
    // A mismatch only warns; the record is still read by its own type.
    if (type != shape_type && type != 0) {
      std::fprintf(stderr, "WARNING: wrong shape type %d != %d in record\n", type, shape_type);
    }
    // Null shapes and any non-point type are skipped whole by their stated length.
    if (!is_point_type(type)) {
      if (!skip_bytes(content - used)) return false;
      continue;
    }
    uint64_t count = 1;
    if (is_multi(type)) {
      uint8_t box_count[36];
      if (content < used + 36 || !read_bytes(box_count, 36)) return false;
      used += 36;
      // The count is read signed and taken as unsigned, so a negative count becomes huge and fails
      // the length check below.
      count = static_cast<uint32_t>(little<int32_t>(box_count + 32));
    }
    // For multipoint Z this is a 16-byte z range plus 8 bytes per point, and for point Z just 8
    // bytes; for example, a multipoint Z of 3 points needs 16 + 24 = 40 bytes.
    const uint64_t z_part = has_z(type) ? (is_multi(type) ? 16 : 0) + 8 * count : 0;
    // The points must lie inside the record: a count beyond it allocates
    // nothing.
    if (content < used + 16 * count + z_part) return false;
    for (uint64_t i = 0; i < count; i++) {
      uint8_t xy[16];
      if (!read_bytes(xy, 16)) return false;
      points.push_back({little<double>(xy), little<double>(xy + 8), 0.0});
    }
    used += 16 * count;
    // All x and y pairs come first and the z values follow as one block, so z is filled into
    // points afterwards.
    if (has_z(type)) {
      if (is_multi(type)) {
        uint8_t range[16];
        if (!read_bytes(range, 16)) return false;
      }
      for (Point& p : points) {
        uint8_t z[8];
        if (!read_bytes(z, 8)) return false;
        p.z = little<double>(z);
      }
      used += z_part;
    }
    // Skipping the rest (M range and values, or padding) keeps the next read at a record header.
    if (!skip_bytes(content - used)) return false;  // M values and the rest
    // A multipoint with a count of zero gives no points, so the loop moves on to the next record.
    if (!points.empty()) return true;
  }
}

bool LASreaderSHP::open(const char* name) {
  close_file();
  if (name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  file_name = name;
  begin_header("SHP", name);
  if (!open_stream(false)) {
    close_file();
    return false;
  }
  // Count and box of every point that reads.
  uint64_t count = 0;
  while (read_record()) {
    for (const Point& p : points) {
      // Non-finite points are left out of the count, just as read_point_default() drops them, so
      // npoints matches the finite points that are later delivered.
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
      // The flag tells widen_box() to start the box afresh at the first counted point.
      widen_box(p.x, p.y, p.z, count == 0);
      count++;
    }
  }
  set_point_count(count);
  choose_quantization();
  // The point is set up only after choose_quantization() has fixed the header's scale and offset.
  if (!point.init(&header, header.point_data_format, header.point_data_record_length)) return false;
  if (!rewind()) {
    close_file();
    return false;
  }
  return true;
}

// Reopens the file instead of seeking, which also works for a decompressor pipe. It runs quietly
// because open() has already reported any header errors.
bool LASreaderSHP::rewind() {
  if (!open_stream(true)) {
    std::fprintf(stderr, "ERROR: cannot reopen file '%s'\n", file_name.c_str());
    close_file();
    return false;
  }
  // p_count counts the points delivered; consumed also counts the finite points that quantize()
  // rejected.
  p_count = 0;
  consumed = 0;
  return true;
}

bool LASreaderSHP::read_point_default() {
  while (file != nullptr && !ended) {
    // When the current record is used up, the next one is read. At the end, ended is set, so later
    // calls return false without touching the file.
    if (next == points.size() && !read_record()) {
      ended = true;
      // Fewer finite points than the counting pass found means the stream ended early; the
      // shortfall is noted in incomplete_inputs, and npoints is lowered to the count actually
      // delivered.
      if (static_cast<int64_t>(consumed) < npoints) {
        incomplete_inputs.push_back({file_name, p_count, npoints});
        npoints = p_count;
      }
      return false;
    }
    const Point& p = points[next++];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    consumed++;
    // A point that quantize() rejects is skipped but stays counted in consumed.
    if (!quantize(p.x, p.y, p.z)) continue;
    p_count++;
    return true;
  }
  return false;
}
