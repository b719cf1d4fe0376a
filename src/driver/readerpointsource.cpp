/*
 * Adapts a LAS reader to PointSource: the constructor copies the header values, and read_point
 * copies X, Y and Z of each point. select_rectangles may switch on sparse reading, where the
 * index's selected point intervals are walked in order and the reader seeks to the start of each.
 * Peeked raw records are cut at the end of the current interval, so a caller never skips past it.
 * A failed seek ends reading and marks the input incomplete even when the reader itself reports
 * nothing.
 */
#include "driver/readerpointsource.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "index/lasindex.h"
#include "io/lasreader.h"
#include "io/lasreader_las.h"
#include "io/lasreader_merged.h"

ReaderPointSource::ReaderPointSource(LASreader* reader, const char* file_name, int horizontal_unit_code)
    : reader(reader), file_name(file_name != nullptr ? file_name : "") {
  const LASheader& h = reader->header;
  header.x_scale_factor = h.x_scale_factor;
  header.y_scale_factor = h.y_scale_factor;
  header.z_scale_factor = h.z_scale_factor;
  header.x_offset = h.x_offset;
  header.y_offset = h.y_offset;
  header.z_offset = h.z_offset;
  header.min_x = h.min_x;
  header.min_y = h.min_y;
  header.number_of_point_records = reader->npoints;
  header.horizontal_unit_code = horizontal_unit_code;
}

bool ReaderPointSource::read_point() {
  // In sparse mode the reader is first moved into the next selected interval; ending there and
  // ending at the reader's own last point both collect the incomplete inputs.
  if ((sparse && !to_next_selected()) || !reader->read_point()) {
    incomplete_inputs.clear();
    for (const LASincompleteInput& input : reader->get_incomplete_inputs()) {
      incomplete_inputs.push_back({input.file_name, input.points_read, input.points_announced});
    }
    // The reader does not know of a failed seek, so the input is reported here with the points
    // read so far against those announced.
    if (sparse_failed && incomplete_inputs.empty()) {
      incomplete_inputs.push_back({file_name, reader->p_count, reader->npoints});
    }
    return false;
  }
  point.X = reader->point.X;
  point.Y = reader->point.Y;
  point.Z = reader->point.Z;
  return true;
}

bool ReaderPointSource::close() {
  reader->close(true);
  return true;
}

uint32_t ReaderPointSource::peek_records(const uint8_t** records, uint32_t* record_length) {
  if (!sparse) return reader->peek_records(records, record_length);
  if (!to_next_selected()) return 0;
  const uint32_t count = reader->peek_records(records, record_length);
  // Points left in the current interval: with interval (100, 149) and p_count 120, left is 149 + 1
  // - 120 = 30, so at most 30 of the peeked records are offered.
  const int64_t left = static_cast<int64_t>(intervals[next_interval].second) + 1 - reader->p_count;
  return static_cast<uint32_t>(std::min<int64_t>(count, left));
}

void ReaderPointSource::select_rectangles(const std::vector<Rectangle>& rectangles) {
  // Sparse state is reset first, so a second call does not keep the intervals of the first.
  sparse = false;
  intervals.clear();
  next_interval = 0;
  std::vector<LASindex::Rectangle> query;
  query.reserve(rectangles.size());
  for (const Rectangle& r : rectangles) query.push_back({r.min_x, r.min_y, r.max_x, r.max_y});
  if (auto* merged = dynamic_cast<LASreaderMerged*>(reader)) {
    // Each file with an index is read sparsely on its own.
    merged->set_selected_rectangles(std::move(query));
    return;
  }
  LASindex* index = reader->get_index();
  if (rectangles.empty() || index == nullptr) return;
  if (reader->get_transform() != nullptr || reader->get_inside() != LASreader::inside_is_none) return;
  if (reader->p_count != 0) return;
  // A file that does not hold every point it announces is read in full,
  // so that its damage is told as when it is read without the index.
  auto* las = dynamic_cast<LASreaderLAS*>(reader);
  if (las == nullptr || !las->holds_announced_points()) return;
  // No cell met: nothing to read.
  if (index->intersect_rectangles(query)) intervals = index->selected_intervals();
  sparse = true;
}

bool ReaderPointSource::to_next_selected() {
  if (sparse_failed) return false;
  while (next_interval < intervals.size()) {
    const std::pair<uint32_t, uint32_t>& interval = intervals[next_interval];
    // Intervals the reader has already passed are dropped; after this the reader is inside or
    // before the current one.
    if (reader->p_count > static_cast<int64_t>(interval.second)) {
      ++next_interval;
      continue;
    }
    if (reader->p_count < static_cast<int64_t>(interval.first) && !reader->seek(interval.first)) {
      std::fprintf(stderr, "ERROR (LASindex): cannot seek to point %u\n", interval.first);
      sparse_failed = true;
      return false;
    }
    return true;
  }
  return false;
}

void ReaderPointSource::skip_records(uint32_t n) { reader->skip_records(n); }

void ReaderPointSource::select_inputs(InputSelector selector) {
  if (auto* merged = dynamic_cast<LASreaderMerged*>(reader)) merged->set_file_selector(std::move(selector));
}
