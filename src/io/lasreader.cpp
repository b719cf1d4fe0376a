/*
 * Implements the reader base: header box plausibility, index ownership, and the choice of read
 * path. Filter, transform and area query each replace member-function pointers, so read_point
 * makes one indirect call per point. An area query rewrites the header's x/y box to the area and
 * picks a scanning or index-driven reader for it. It reads nothing at all when the file's saved
 * box cannot meet the area.
 */
#include "io/lasreader.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "filters/lasfilter.h"
#include "filters/lastransform.h"
#include "index/lasindex.h"

namespace {

// Both bounds are converted into quantized units, and a negative scale swaps their order, hence
// the min and max of a and b. Infinite or NaN bounds, a reversed box, and a zero or NaN scale fail
// the first test.
bool is_plausible_range(double min, double max, double scale, double offset) {
  if (!std::isfinite(min) || !std::isfinite(max) || !(min <= max) || !(scale != 0.0)) return false;
  const double a = (min - offset) / scale;
  const double b = (max - offset) / scale;
  // One unit of slack for the rounding of the bounds.
  constexpr double lowest = -2147483649.0;
  constexpr double highest = 2147483648.0;
  return lowest <= std::min(a, b) && std::max(a, b) <= highest;
}

}  // namespace

bool is_plausible_xy_box(const LASheader& h) {
  return is_plausible_range(h.min_x, h.max_x, h.x_scale_factor, h.x_offset) &&
         is_plausible_range(h.min_y, h.max_y, h.y_scale_factor, h.y_offset);
}

LASreader::LASreader() = default;

// The transform is borrowed and is only asked for its overflow report. The index is owned and is
// deleted here.
LASreader::~LASreader() {
  if (transform != nullptr) transform->check_for_overflow();
  delete index;
}

void LASreader::set_index(LASindex* new_index) {
  // Setting the index already held must not delete it, or the reader would keep a freed pointer.
  if (new_index == index) return;
  delete index;
  index = new_index;
}

// On a null or mismatching index, the early return lets the unique_ptr delete it, and the index
// held before stays in place.
bool LASreader::take_index(std::unique_ptr<LASindex> new_index, const char* name) {
  if (!new_index) return false;
  if (!new_index->matches(npoints, header.min_x, header.min_y, header.max_x, header.max_y, name)) return false;
  set_index(new_index.release());
  return true;
}

bool LASreader::read_index_beside(const char* file_name) {
  auto beside = std::make_unique<LASindex>();
  if (!beside->read(file_name)) return false;
  return take_index(std::move(beside), file_name);
}

uint32_t LASreader::buffered_records(const uint8_t**, uint32_t*) { return 0; }

void LASreader::skip_records([[maybe_unused]] uint32_t n) { assert(n == 0); }

void LASreader::set_filter(LASfilter* new_filter) {
  filter = new_filter;
  choose_read_path();
}

void LASreader::set_transform(LAStransform* new_transform) {
  transform = new_transform;
  choose_read_path();
}

// With a filter or transform, the area reader becomes the source (read_complex) and read_simple
// wraps it. Without either, read_point calls the area reader directly. Only then, with no area
// query, is read_simple read_point_default, the one case in which peek_records can offer records.
void LASreader::choose_read_path() {
  if (filter != nullptr || transform != nullptr) {
    read_complex = area_read;
    if (transform == nullptr) {
      read_simple = &LASreader::read_point_filtered;
    } else if (filter == nullptr) {
      read_simple = &LASreader::read_point_transformed;
    } else {
      read_simple = &LASreader::read_point_filtered_and_transformed;
    }
  } else {
    read_complex = &LASreader::read_point_default;
    read_simple = area_read;
  }
}

bool LASreader::read_point_filtered() {
  while ((this->*read_complex)()) {
    if (!filter->rejects(&point)) return true;
  }
  return false;
}

bool LASreader::read_point_transformed() {
  if (!(this->*read_complex)()) return false;
  transform->transform(&point);
  return true;
}

bool LASreader::read_point_filtered_and_transformed() {
  if (!read_point_filtered()) return false;
  transform->transform(&point);
  return true;
}

// This is the area reader for a query that cannot meet the file's box: it ends at once without
// touching the source.
bool LASreader::read_point_none() { return false; }

// The tile is half-open, so a point exactly on t_ur_x belongs to the next tile and two adjacent
// tiles never both deliver it.
bool LASreader::is_inside_tile() const {
  const double x = point.get_x();
  const double y = point.get_y();
  return t_ll_x <= x && x < t_ur_x && t_ll_y <= y && y < t_ur_y;
}

bool LASreader::is_inside_circle() const {
  const double dx = c_center_x - point.get_x();
  const double dy = c_center_y - point.get_y();
  return dx * dx + dy * dy < c_radius_squared;
}

bool LASreader::is_inside_rectangle() const {
  const double x = point.get_x();
  const double y = point.get_y();
  return r_min_x <= x && x < r_max_x && r_min_y <= y && y < r_max_y;
}

bool LASreader::read_point_inside_tile() {
  while (read_point_default()) {
    if (is_inside_tile()) return true;
  }
  return false;
}

bool LASreader::read_point_inside_circle() {
  while (read_point_default()) {
    if (is_inside_circle()) return true;
  }
  return false;
}

bool LASreader::read_point_inside_rectangle() {
  while (read_point_default()) {
    if (is_inside_rectangle()) return true;
  }
  return false;
}

// seek_next positions the reader at the next candidate. A failed read there ends the query instead
// of moving on to further candidates.
bool LASreader::read_point_inside_tile_indexed() {
  while (index->seek_next(*this)) {
    if (!read_point_default()) return false;
    if (is_inside_tile()) return true;
  }
  return false;
}

bool LASreader::read_point_inside_circle_indexed() {
  while (index->seek_next(*this)) {
    if (!read_point_default()) return false;
    if (is_inside_circle()) return true;
  }
  return false;
}

bool LASreader::read_point_inside_rectangle_indexed() {
  while (index->seek_next(*this)) {
    if (!read_point_default()) return false;
    if (is_inside_rectangle()) return true;
  }
  return false;
}

void LASreader::save_box() {
  // Only the first query after none saves the box, because later queries have already overwritten
  // the header's box with their own area. Saving again would lose the file's box.
  if (inside != inside_is_none) return;
  orig_min_x = header.min_x;
  orig_min_y = header.min_y;
  orig_max_x = header.max_x;
  orig_max_y = header.max_y;
}

bool LASreader::inside_none() {
  if (inside != inside_is_none) {
    header.min_x = orig_min_x;
    header.min_y = orig_min_y;
    header.max_x = orig_max_x;
    header.max_y = orig_max_y;
    inside = inside_is_none;
  }
  area_read = &LASreader::read_point_default;
  choose_read_path();
  return true;
}

bool LASreader::inside_tile(float ll_x, float ll_y, float size) {
  save_box();
  inside = inside_is_tile;
  t_ll_x = ll_x;
  t_ll_y = ll_y;
  t_size = size;
  t_ur_x = ll_x + size;
  t_ur_y = ll_y + size;
  header.min_x = ll_x;
  header.min_y = ll_y;
  // The box ends one scale factor short of the excluded upper edge. For a tile from 0 to 1000 with
  // scale 0.01, max_x is 999.99, the last quantized x inside the tile.
  header.max_x = static_cast<double>(t_ur_x) - header.x_scale_factor;
  header.max_y = static_cast<double>(t_ur_y) - header.y_scale_factor;
  // The tile's header box is compared with the saved file box. A file that reaches the tile only
  // at its excluded upper edge counts as a miss, because orig_min_x equal to t_ur_x exceeds
  // header.max_x.
  const bool misses = orig_min_x > header.max_x || orig_min_y > header.max_y || orig_max_x < ll_x ||
                      orig_max_y < ll_y;
  if (misses) {
    area_read = &LASreader::read_point_none;
  } else if (index != nullptr) {
    // The index is asked for the tile widened by one scale unit on every
    // side: a reader that rescales or reoffsets moves points by up to half a
    // unit from where the index saw them. More candidates, same answer.
    index->intersect_rectangle(static_cast<double>(t_ll_x) - header.x_scale_factor,
                               static_cast<double>(t_ll_y) - header.y_scale_factor,
                               static_cast<double>(t_ur_x) + header.x_scale_factor,
                               static_cast<double>(t_ur_y) + header.y_scale_factor);
    area_read = &LASreader::read_point_inside_tile_indexed;
  } else {
    area_read = &LASreader::read_point_inside_tile;
  }
  choose_read_path();
  return true;
}

bool LASreader::inside_circle(double center_x, double center_y, double radius) {
  save_box();
  inside = inside_is_circle;
  c_center_x = center_x;
  c_center_y = center_y;
  c_radius = radius;
  c_radius_squared = radius * radius;
  header.min_x = center_x - radius;
  header.min_y = center_y - radius;
  header.max_x = center_x + radius;
  header.max_y = center_y + radius;
  // The circle's bounding square is compared with the file's box. A square that overlaps while the
  // circle itself does not still reads and tests the points.
  const bool misses = orig_min_x > center_x + radius || orig_min_y > center_y + radius ||
                      center_x - radius > orig_max_x || center_y - radius > orig_max_y;
  if (misses) {
    area_read = &LASreader::read_point_none;
  } else if (index != nullptr) {
    // Widened as for the tile.
    index->intersect_circle(center_x, center_y,
                            std::fabs(radius) + std::max(header.x_scale_factor, header.y_scale_factor));
    area_read = &LASreader::read_point_inside_circle_indexed;
  } else {
    area_read = &LASreader::read_point_inside_circle;
  }
  choose_read_path();
  return true;
}

bool LASreader::inside_rectangle(double min_x, double min_y, double max_x, double max_y) {
  save_box();
  inside = inside_is_rectangle;
  r_min_x = min_x;
  r_min_y = min_y;
  r_max_x = max_x;
  r_max_y = max_y;
  header.min_x = min_x;
  header.min_y = min_y;
  header.max_x = max_x;
  header.max_y = max_y;
  const bool misses = max_x < orig_min_x || max_y < orig_min_y || min_x > orig_max_x || min_y > orig_max_y;
  if (misses) {
    area_read = &LASreader::read_point_none;
  } else if (index != nullptr) {
    // Widened as for the tile.
    index->intersect_rectangle(min_x - header.x_scale_factor, min_y - header.y_scale_factor,
                               max_x + header.x_scale_factor, max_y + header.y_scale_factor);
    area_read = &LASreader::read_point_inside_rectangle_indexed;
  } else {
    area_read = &LASreader::read_point_inside_rectangle;
  }
  choose_read_path();
  return true;
}
