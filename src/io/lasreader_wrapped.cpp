/*
 * Relays another reader's points while the subclass does something with each one. wrap() takes
 * ownership of the inner reader and its header; each successful read copies the inner point,
 * counts it and hands it to pass(). The first failed read, or close(), closes and frees the inner
 * reader and runs finish() once.
 */
#include "io/lasreader_wrapped.h"

#include <cstdio>

#include "compression/qopack.h"

LASreaderWrapped::~LASreaderWrapped() = default;

bool LASreaderWrapped::wrap(LASreader* reader) {
  inner.reset(reader);
  finished = false;
  if (!inner) {
    std::fprintf(stderr, "ERROR: no lasreader\n");
    return false;
  }
  // Cached so that get_format() still answers after the inner reader is gone.
  format = inner->get_format();
  header.take_over(inner->header);
  npoints = inner->npoints;
  p_count = 0;
  // With a qopack the point layout comes from its item list, otherwise from the header's format
  // and record length.
  if (header.qopack) return point.init(&header, header.qopack->num_items, header.qopack->items, &header);
  return point.init(&header, header.point_data_format, header.point_data_record_length, &header);
}

bool LASreaderWrapped::read_point_default() {
  if (!inner) return false;
  if (inner->read_point()) {
    point = inner->point;
    p_count++;
    pass(point);
    return true;
  }
  // Read before end_inner(), which deletes the inner reader.
  incomplete_inputs = inner->get_incomplete_inputs();
  end_inner();
  point.zero();
  return false;
}

void LASreaderWrapped::end_inner() {
  if (inner) {
    inner->close();
    inner.reset();
  }
  if (!finished) {
    finished = true;
    finish();
  }
}

void LASreaderWrapped::close(bool) { end_inner(); }

int32_t LASreaderWrapped::get_format() const { return inner ? inner->get_format() : format; }

void LASreaderWrapped::set_filter(LASfilter* f) {
  if (inner) inner->set_filter(f);
}

void LASreaderWrapped::set_transform(LAStransform* t) {
  if (inner) inner->set_transform(t);
}

bool LASreaderWrapped::inside_none() { return inner ? inner->inside_none() : true; }

bool LASreaderWrapped::inside_tile(float ll_x, float ll_y, float size) {
  return inner ? inner->inside_tile(ll_x, ll_y, size) : true;
}

bool LASreaderWrapped::inside_circle(double center_x, double center_y, double radius) {
  return inner ? inner->inside_circle(center_x, center_y, radius) : true;
}

bool LASreaderWrapped::inside_rectangle(double min_x, double min_y, double max_x, double max_y) {
  return inner ? inner->inside_rectangle(min_x, min_y, max_x, max_y) : true;
}
