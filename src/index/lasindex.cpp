/*
 * Implements reading, writing and querying of the index. Reading takes the LASX signature and
 * version, then the quadtree, then the interval section in that order, and checks that every
 * interval cell fits the tree; writing emits the same order. Each area query asks the quadtree for
 * the cells it touches and puts those cells that hold intervals into the interval section's merge
 * set. It then merges them, so full, total and cells describe that selection. matches and
 * count_covered decide whether a read index fits the point file it is meant for.
 */
#include "index/lasindex.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "index/indexstream.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_file.h"
#include "las/stagedfile.h"

using indexstream::read_32;
using indexstream::read_bytes;
using indexstream::write_32;
using indexstream::write_signature;

// spatial and interval are never null: both the constructor and read give them fresh objects.
LASindex::LASindex()
    : spatial(std::make_unique<LASquadtree>()), interval(std::make_unique<LASinterval>(default_threshold)) {}

LASindex::~LASindex() = default;

std::string LASindex::get_index_name(const char* file_name) {
  std::string name = file_name;
  const size_t length = name.size();
  // Names under three characters get ".lax" appended, so "ab" becomes "ab.lax", because the
  // replacements below need three characters to replace.
  if (length < 3) return name + ".lax";
  // The searches look anywhere in the name, not only at its end; a match of ".las" changes just
  // the last character, so "x.las" becomes "x.lax".
  if (name.find(".las") != std::string::npos) {
    name[length - 1] = 'x';
  } else if (name.find(".qpk") != std::string::npos) {
    name.replace(length - 3, 3, "lax");
  } else if (name.find(".LAS") != std::string::npos) {
    name[length - 1] = 'X';
  } else if (name.find(".QPK") != std::string::npos) {
    name.replace(length - 3, 3, "LAX");
  } else {
    name.replace(length - 3, 3, "lax");
  }
  return name;
}

bool LASindex::read(const char* file_name) {
  if (file_name == nullptr) return false;
  const std::string name = get_index_name(file_name);
  FILE* file = fopen(name.c_str(), "rb");
  // A missing index returns here before any message is printed.
  if (file == nullptr) return false;
  // Read whole and parsed from memory: an index holds many small fields.
  std::vector<uint8_t> bytes;
  // The file is copied in 64 KiB chunks; fread gives 0 both at the end and on an error, and ferror
  // below tells the two apart.
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool read_error = ferror(file) != 0;
  fclose(file);
  bool ok = !read_error;
  if (ok) {
    ByteStreamInArrayLE stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    ok = read(stream);
  }
  if (!ok) {
    fprintf(stderr, "ERROR (LASindex): cannot read '%s'\n", name.c_str());
    return false;
  }
  return true;
}

bool LASindex::read(ByteStreamIn& stream) {
  char signature[5] = {0, 0, 0, 0, 0};
  if (!read_bytes(stream, signature, 4)) {
    fprintf(stderr, "ERROR (LASindex): reading signature\n");
    return false;
  }
  if (memcmp(signature, "LASX", 4) != 0) {
    fprintf(stderr, "ERROR (LASindex): wrong signature %4s instead of 'LASX'\n", signature);
    return false;
  }
  uint32_t version;
  if (!read_32(stream, version)) {
    fprintf(stderr, "ERROR (LASindex): reading version\n");
    return false;
  }
  // Query state is reset before the parts are read, so a failure midway leaves no selection from
  // an earlier query.
  have_interval = false;
  full = 0;
  total = 0;
  cells = 0;
  spatial = std::make_unique<LASquadtree>();
  if (!spatial->read(stream)) {
    fprintf(stderr, "ERROR (LASindex): cannot read LASspatial (LASquadtree)\n");
    return false;
  }
  interval = std::make_unique<LASinterval>(default_threshold);
  if (!interval->read(stream)) {
    fprintf(stderr, "ERROR (LASindex): reading LASinterval\n");
    return false;
  }
  // A cell the descent can never reach would hide its points from every
  // query.
  const uint32_t cells_in_tree = spatial->level_offset[spatial->levels + 1];
  for (const auto& [index, cell] : interval->get_cells()) {
    if (index < 0 || static_cast<uint32_t>(index) >= cells_in_tree) {
      fprintf(stderr, "ERROR (LASindex): cell %d lies outside the %u levels of the quadtree\n", index,
              spatial->levels);
      return false;
    }
    // A cell reaches manage_cell only after its range check passes.
    spatial->manage_cell(static_cast<uint32_t>(index));
  }
  return true;
}

bool LASindex::write(ByteStreamOut& stream) const {
  // The version is written as 0; the order signature, version, quadtree, intervals is the one
  // read(ByteStreamIn&) expects.
  return write_signature(stream, "LASX") && write_32(stream, uint32_t{0}) && spatial->write(stream) &&
         interval->write(stream);
}

bool LASindex::write(const char* index_file_name) const {
  StagedFile staged;
  FILE* file = staged.open(index_file_name, "wb");
  bool ok = file != nullptr;
  if (ok) {
    ByteStreamOutFileLE stream(file);
    ok = write(stream);
  }
  // commit is tried only after every write and the close succeeded; any failure, commit's own
  // included, discards the staged file.
  ok = ok && staged.close() && staged.commit();
  if (!ok) {
    staged.discard();
    fprintf(stderr, "ERROR (LASindex): cannot write '%s'\n", index_file_name);
  }
  return ok;
}

bool LASindex::matches(int64_t npoints, double min_x, double min_y, double max_x, double max_y,
                       const char* name) const {
  // This range check must come first: count_covered indexes its bitmap by start and end and relies
  // on start <= end and end < npoints.
  for (const auto& [index, cell] : interval->get_cells()) {
    for (const LASinterval::Interval& i : cell.intervals) {
      if (i.start > i.end || static_cast<int64_t>(i.end) >= npoints) {
        fprintf(stderr,
                "ERROR (LASindex): interval %u to %u of cell %d lies outside the %" PRId64 " points of '%s'\n",
                i.start, i.end, index, npoints, name);
        return false;
      }
    }
  }
  // With every interval inside [0, npoints), covering npoints distinct indices means covering each
  // point; overlapping intervals count a point once.
  const int64_t covered = count_covered(npoints);
  if (covered != npoints) {
    fprintf(stderr, "ERROR (LASindex): the intervals cover %" PRId64 " of the %" PRId64 " points of '%s'\n", covered,
            npoints, name);
    return false;
  }
  const LASquadtree& q = *spatial;
  // With no points the box is not checked, as no point can fall outside the quadtree.
  if (npoints > 0 && !(q.min_x <= min_x && q.min_y <= min_y && max_x <= q.max_x && max_y <= q.max_y)) {
    fprintf(stderr,
            "ERROR (LASindex): the quadtree's bounds %g %g %g %g do not contain the bounding box %g %g %g %g of "
            "'%s'\n",
            q.min_x, q.min_y, q.max_x, q.max_y, min_x, min_y, max_x, max_y, name);
    return false;
  }
  return true;
}

int64_t LASindex::count_covered(int64_t npoints) const {
  // Up to 2^28 points a bitmap of the points (32 MiB at most) is faster
  // than ordering the intervals; every interval lies below npoints here.
  constexpr int64_t max_bitmap_points = int64_t(1) << 28;
  if (npoints <= max_bitmap_points) {
    // One bit per point, rounded up to whole words: 100 points take two words.
    std::vector<uint64_t> bits(static_cast<size_t>((npoints + 63) / 64), 0);
    for (const auto& [index, cell] : interval->get_cells()) {
      for (const LASinterval::Interval& i : cell.intervals) {
        // The bits from start to end, a word at a time.
        const uint32_t first_word = i.start >> 6;
        const uint32_t last_word = i.end >> 6;
        const uint64_t first_mask = ~uint64_t(0) << (i.start & 63);
        // last_mask keeps bits 0 to end & 63. For start 5 and end 70: word 0 gets bits 5 to 63
        // (59), word 1 bits 0 to 6 (7), 66 in all, which is 70 - 5 + 1.
        const uint64_t last_mask = ~uint64_t(0) >> (63 - (i.end & 63));
        if (first_word == last_word) {
          bits[first_word] |= first_mask & last_mask;
          continue;
        }
        bits[first_word] |= first_mask;
        for (uint32_t w = first_word + 1; w < last_word; w++) bits[w] = ~uint64_t(0);
        bits[last_word] |= last_mask;
      }
    }
    int64_t covered = 0;
    for (uint64_t word : bits) covered += __builtin_popcountll(word);
    return covered;
  }
  // Above the bitmap limit the intervals are sorted by start and swept once, counting only what
  // lies beyond reached: [0,9] then [5,14] give 10, then 5 more from 10, 15 in all.
  std::vector<LASinterval::Interval> all;
  for (const auto& [index, cell] : interval->get_cells()) all.insert(all.end(), cell.intervals.begin(), cell.intervals.end());
  std::sort(all.begin(), all.end(),
            [](const LASinterval::Interval& a, const LASinterval::Interval& b) { return a.start < b.start; });
  int64_t covered = 0;
  int64_t reached = 0;  // every index below is covered or passed
  for (const LASinterval::Interval& i : all) {
    const int64_t from = std::max<int64_t>(reached, i.start);
    const int64_t to = static_cast<int64_t>(i.end) + 1;
    if (to > from) covered += to - from;
    reached = std::max(reached, to);
  }
  return covered;
}

bool LASindex::merge_intervals() {
  // Only cells that hold intervals join the merge set; merge_cell_set runs even when none did, so
  // a query that finds nothing clears the previous selection.
  if (spatial->get_intersected_cells()) {
    while (spatial->has_more_cells()) {
      if (interval->get_cell(static_cast<int32_t>(spatial->current_cell))) {
        interval->add_current_cell_to_merge_cell_set();
      }
    }
  }
  return merge_cell_set();
}

bool LASindex::merge_cell_set() {
  // On success the merge's full and total become the index's.
  if (interval->merge()) {
    full = interval->full;
    total = interval->total;
    interval->get_merged_cell();
    return true;
  }
  // On failure the merged list and its counts are emptied, so seek_next finds no interval left
  // from an earlier query.
  interval->clear_merged();
  full = 0;
  total = 0;
  return false;
}

bool LASindex::intersect_rectangle(double r_min_x, double r_min_y, double r_max_x, double r_max_y) {
  // Each query clears have_interval first, so seek_next does not carry on with an interval of the
  // previous selection.
  have_interval = false;
  cells = spatial->intersect_rectangle(r_min_x, r_min_y, r_max_x, r_max_y);
  return merge_intervals();
}

bool LASindex::intersect_rectangles(const std::vector<Rectangle>& rectangles) {
  have_interval = false;
  std::set<uint32_t> found;
  for (const Rectangle& r : rectangles) {
    // Rectangles that meet no cell are skipped; the set drops cells several rectangles share and
    // yields the rest in ascending order.
    if (spatial->intersect_rectangle(r.min_x, r.min_y, r.max_x, r.max_y) == 0 || !spatial->get_intersected_cells()) {
      continue;
    }
    while (spatial->has_more_cells()) found.insert(spatial->current_cell);
  }
  cells = static_cast<uint32_t>(found.size());
  for (const uint32_t cell : found) {
    if (interval->get_cell(static_cast<int32_t>(cell))) interval->add_current_cell_to_merge_cell_set();
  }
  // The threshold is swapped for rectangles_threshold during this one merge and restored
  // afterwards, so later single-area queries keep their own. With 1, [0,9] and [10,20] join (gap
  // 1), while [0,9] and [11,20] stay apart (gap 2).
  const uint32_t threshold = interval->threshold;
  interval->threshold = rectangles_threshold;
  const bool selected = merge_cell_set();
  interval->threshold = threshold;
  return selected;
}

std::vector<std::pair<uint32_t, uint32_t>> LASindex::selected_intervals() {
  std::vector<std::pair<uint32_t, uint32_t>> list;
  // The list is drained through has_intervals, which advances one merged interval per call;
  // have_interval is cleared so a later seek_next takes a new interval.
  interval->get_merged_cell();
  while (interval->has_intervals()) list.emplace_back(interval->start, interval->end);
  interval->get_merged_cell();
  have_interval = false;
  return list;
}

bool LASindex::intersect_tile(float ll_x, float ll_y, float size) {
  have_interval = false;
  cells = spatial->intersect_tile(ll_x, ll_y, size);
  return merge_intervals();
}

bool LASindex::intersect_circle(double center_x, double center_y, double radius) {
  // Same sequence as the rectangle query: the quadtree selects cells, then merge_intervals builds
  // the list from those that hold intervals.
  have_interval = false;
  cells = spatial->intersect_circle(center_x, center_y, radius);
  return merge_intervals();
}
