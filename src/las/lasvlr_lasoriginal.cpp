/*
 * Reads and writes this record as a fixed run of little-endian 64-bit values: the point-record
 * count, fifteen per-return counts, then the six bounds in the order of bound_fields. Reading
 * fills a local copy and assigns it to the object only when every value arrived, so a failed read
 * leaves the object as it was. Writing stops at the first value the stream refuses.
 */
#include "las/lasvlr_lasoriginal.h"

#include <cstdio>

namespace {

// The six bounds in file order, with their names for messages.
struct Bound {
  const char* name;
  double LASvlr_lasoriginal::*field;
};

// Read and write both walk this one table, so the bounds always go min_x, max_x, min_y, max_y,
// min_z, max_z; this order is the byte layout of the record.
const Bound bound_fields[6] = {
    {"min_x", &LASvlr_lasoriginal::min_x}, {"max_x", &LASvlr_lasoriginal::max_x},
    {"min_y", &LASvlr_lasoriginal::min_y}, {"max_y", &LASvlr_lasoriginal::max_y},
    {"min_z", &LASvlr_lasoriginal::min_z}, {"max_z", &LASvlr_lasoriginal::max_z},
};

}  // namespace

bool LASvlr_lasoriginal::read(ByteStreamIn& stream) {
  // Reading into a copy means a stream that throws partway changes nothing in this object.
  LASvlr_lasoriginal in;
  // get_64bits_le reports a short stream by throwing an int. The value printed is whatever the
  // copy held when the read failed.
  try { stream.get_64bits_le(reinterpret_cast<uint8_t*>(&in.number_of_point_records)); } catch (int) {
    fprintf(stderr, "ERROR: reading vlr_lasoriginal->number_of_point_records %u\n",
            static_cast<unsigned>(in.number_of_point_records));
    return false;
  }
  for (int i = 0; i < 15; i++) {
    try { stream.get_64bits_le(reinterpret_cast<uint8_t*>(&in.number_of_points_by_return[i])); } catch (int) {
      fprintf(stderr, "ERROR: reading vlr_lasoriginal->number_of_points_by_return[%d] %u\n", i,
              static_cast<unsigned>(in.number_of_points_by_return[i]));
      return false;
    }
  }
  for (const Bound& b : bound_fields) {
    try { stream.get_64bits_le(reinterpret_cast<uint8_t*>(&(in.*b.field))); } catch (int) {
      fprintf(stderr, "ERROR: reading vlr_lasoriginal->%s %g\n", b.name, in.*b.field);
      return false;
    }
  }
  // The position is not among the bytes read, so it is carried over from this object; otherwise
  // the assignment below would reset it.
  in.position = position;
  *this = in;
  return true;
}

bool LASvlr_lasoriginal::write(ByteStreamOut& stream) {
  // The offset is recorded before any value goes out, so it marks where the record starts.
  position = stream.tell();
  if (!stream.put_64bits_le(reinterpret_cast<const uint8_t*>(&number_of_point_records))) {
    fprintf(stderr, "ERROR: writing header->vlr_lasoriginal->number_of_point_records %u\n",
            static_cast<unsigned>(number_of_point_records));
    return false;
  }
  for (unsigned i = 0; i < 15; i++) {
    if (!stream.put_64bits_le(reinterpret_cast<const uint8_t*>(&number_of_points_by_return[i]))) {
      fprintf(stderr, "ERROR: writing header->vlr_lasoriginal->number_of_points_by_return[%u] %u\n", i,
              static_cast<unsigned>(number_of_points_by_return[i]));
      return false;
    }
  }
  for (const Bound& b : bound_fields) {
    if (!stream.put_64bits_le(reinterpret_cast<const uint8_t*>(&(this->*b.field)))) {
      fprintf(stderr, "ERROR: writing header->vlr_lasoriginal->%s %g\n", b.name, this->*b.field);
      return false;
    }
  }
  return true;
}
