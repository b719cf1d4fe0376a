// The spatial index of a point file: a quadtree over the points' bounding
// box and, for every cell that holds points, the intervals of their indices
// in the file. An area query asks it for the intervals of the cells the area
// touches (merged into one ascending list, small gaps closed) and reads only
// those stretches of the file, testing every point as without the index.
//
// The index lies beside the point file ("points.lax") or inside it (an
// extended record); its layout is in FORMAT.md.
#ifndef TIECHECK_INDEX_LASINDEX_H
#define TIECHECK_INDEX_LASINDEX_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index/lasinterval.h"
#include "index/lasquadtree.h"

class ByteStreamIn;
class ByteStreamOut;

class LASindex {
 public:
  // The gap between intervals a query's merge closes: reading up to this
  // many points more is cheaper than a seek (which in a compressed file may
  // decode up to a chunk).
  static constexpr uint32_t default_threshold = 1000;

  // User id and record id of the extended record that holds an index inside
  // a LAS file.
  static constexpr const char* record_user_id = "Quillbox";
  static constexpr uint16_t record_id = 30;

  LASindex();
  ~LASindex();
  LASindex(const LASindex&) = delete;
  LASindex& operator=(const LASindex&) = delete;

  // The name of the index beside a point file: "x.las" -> "x.lax", "x.qpk"
  // -> "x.lax", "X.LAS" -> "X.LAX", "X.QPK" -> "X.LAX", any other name with
  // its last three characters replaced by "lax".
  static std::string get_index_name(const char* file_name);

  // Reads the index beside the point file `file_name`. A missing index file
  // is silent and gives false; one that cannot be read prints its field's
  // message and then "ERROR (LASindex): cannot read '%s'\n".
  [[nodiscard]] bool read(const char* file_name);
  // Reads an index at the stream's position; prints "ERROR (LASindex):
  // ...\n" (after the message of the part that failed) and fails for a
  // signature that is not "LASX", a field the data end in, and a cell index
  // the quadtree cannot hold (negative, or below its deepest level).
  [[nodiscard]] bool read(ByteStreamIn& stream);
  // Writes the index; false when a write failed.
  [[nodiscard]] bool write(ByteStreamOut& stream) const;
  // Writes the index into a file, which appears complete or not at all;
  // prints "ERROR (LASindex): cannot write '%s'\n" and fails otherwise.
  [[nodiscard]] bool write(const char* index_file_name) const;

  // Whether the index can serve a file of `npoints` points whose header box
  // is the given one: every interval lies inside the points, together they
  // cover every point, and the quadtree's bounds contain the box. Otherwise
  // prints why ("ERROR (LASindex): ... of '%s' ...\n" with `name`) and says
  // no: an index that does not fit its file would lose points.
  [[nodiscard]] bool matches(int64_t npoints, double min_x, double min_y, double max_x, double max_y,
                             const char* name) const;

  // Select the candidate intervals of an area (rectangle [min, max) in both
  // axes, tile [ll, ll + size), circle); false when no point can lie inside.
  // Each query replaces the previous selection.
  bool intersect_rectangle(double r_min_x, double r_min_y, double r_max_x, double r_max_y);
  bool intersect_tile(float ll_x, float ll_y, float size);
  bool intersect_circle(double center_x, double center_y, double radius);
  // Many rectangles in one query: the intervals of every cell that one of
  // them meets, each cell once, merged into one list in file order. Only
  // intervals that overlap or touch are joined (gap at most
  // rectangles_threshold): their reader passes over a gap no slower than it
  // would read it (raw records are read exactly after a seek, and a seek
  // inside a chunk decodes on from where it stands), and the cells of many
  // small rectangles lie close to each other in the file, so that closing
  // gaps would read most of it.
  static constexpr uint32_t rectangles_threshold = 1;
  struct Rectangle {
    double min_x, min_y, max_x, max_y;
  };
  bool intersect_rectangles(const std::vector<Rectangle>& rectangles);

  // The selected intervals, as pairs of first and last point index, in file
  // order (after one of the queries above).
  std::vector<std::pair<uint32_t, uint32_t>> selected_intervals();

  // Positions `reader` (its seek(index) and its p_count, the index of the
  // next point it reads) at the next candidate point: at the start of the
  // next interval when the current one is used up. False when no candidate
  // is left, or when the reader cannot seek (after "ERROR (LASindex): cannot
  // seek to point %u\n").
  template <class Reader>
  bool seek_next(Reader& reader);

  uint32_t get_full() const { return full; }
  uint64_t get_total() const { return total; }
  uint32_t get_cells() const { return cells; }

  LASquadtree* get_spatial() const { return spatial.get(); }
  LASinterval* get_interval() const { return interval.get(); }

 private:
  // The cells of the last quadtree query into the merged list.
  bool merge_intervals();
  // The merge set into the merged list (full and total with it); false,
  // with an empty list, when nothing was selected.
  bool merge_cell_set();
  // The point indices below npoints that some interval covers.
  int64_t count_covered(int64_t npoints) const;

  std::unique_ptr<LASquadtree> spatial;
  std::unique_ptr<LASinterval> interval;
  uint32_t full = 0;
  uint64_t total = 0;
  uint32_t cells = 0;
  bool have_interval = false;
  uint32_t start = 0;
  uint32_t end = 0;
};

template <class Reader>
bool LASindex::seek_next(Reader& reader) {
  if (!have_interval) {
    if (!interval->has_intervals()) return false;
    start = interval->start;
    end = interval->end;
    have_interval = true;
    if (!reader.seek(start)) {
      fprintf(stderr, "ERROR (LASindex): cannot seek to point %u\n", start);
      have_interval = false;
      return false;
    }
  }
  // The point at the end index is the last one read from the interval.
  if (reader.p_count == static_cast<int64_t>(end)) have_interval = false;
  return true;
}

#endif
