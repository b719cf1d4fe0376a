/*
 * Wraps another reader and, while that reader's points pass through, writes each one into an
 * in-memory compressed LAS stream. open() wraps the inner reader, sizes the byte array and opens a
 * LAS writer on it. pass() writes each delivered point, and finish() closes the writer, which is
 * the only place complete can become true. If a write fails, the writer is dropped and no further
 * points are stored.
 */
#include "io/lasreader_stored.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "io/laswriter_las.h"
#include "las/bytestreamout_array.h"

LASreaderStored::LASreaderStored() = default;

LASreaderStored::~LASreaderStored() { close(); }

bool LASreaderStored::open(LASreader* reader) {
  if (!wrap(reader)) return false;
  // Room for about two bytes a point, what compressed points mostly take.
  const int64_t capacity = npoints > 0 && npoints < (INT64_MAX / 2) ? 2 * npoints : 4096;
  stream.reset(new (std::nothrow) ByteStreamOutArrayLE(capacity));
  if (!stream) {
    std::fprintf(stderr, "ERROR: allocating streamoutarray\n");
    return false;
  }
  writer.reset(new (std::nothrow) LASwriterLAS());
  if (!writer) {
    std::fprintf(stderr, "ERROR: allocating laswriterlas\n");
    return false;
  }
  // The stream is owned by the unique_ptr here, so the writer must not delete it.
  writer->set_delete_stream(false);
  // LAS 1.4 point types compress only in layers.
  const uint32_t compressor = (header.point_data_format & 0x3F) > 5 ? 3 : 2;
  if (!writer->open(stream.get(), &header, compressor, 0, 50000)) {
    std::fprintf(stderr, "ERROR: opening laswriterlas to streamoutarray\n");
    writer.reset();
    return false;
  }
  complete = false;
  return true;
}

void LASreaderStored::pass(const LASpoint& p) {
  if (!writer || writer->write_point(&p)) return;
  // A copy that lost a point is no copy: it is given up.
  std::fprintf(stderr, "ERROR: storing point %" PRId64 " failed. the stored copy is incomplete\n", p_count);
  writer->discard();
  writer.reset();
}

void LASreaderStored::finish() {
  if (!writer) return;
  // Only a close() that returns more than zero counts as a finished copy.
  complete = writer->close() > 0;
  writer.reset();
}

const uint8_t* LASreaderStored::get_stored_data() const { return stream ? stream->get_data() : nullptr; }

int64_t LASreaderStored::get_stored_size() const { return stream ? stream->get_size() : 0; }
