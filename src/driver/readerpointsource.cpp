#include "driver/readerpointsource.h"

#include <utility>

#include "io/lasreader.h"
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
  if (!reader->read_point()) {
    incomplete_inputs.clear();
    for (const LASincompleteInput& input : reader->get_incomplete_inputs()) {
      incomplete_inputs.push_back({input.file_name, input.points_read, input.points_announced});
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
  return reader->peek_records(records, record_length);
}

void ReaderPointSource::skip_records(uint32_t n) { reader->skip_records(n); }

void ReaderPointSource::select_inputs(InputSelector selector) {
  if (auto* merged = dynamic_cast<LASreaderMerged*>(reader)) merged->set_file_selector(std::move(selector));
}
