/*
 * Sends each point the wrapped reader passes on through an uncompressed LAS writer on the given
 * stream, which open() creates after wrap() has taken the reader. A failed write discards the
 * writer, so later points pass through unwritten; finish() closes the writer.
 */
#include "io/lasreader_pipeon.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "io/laswriter_las.h"

LASreaderPipeOn::LASreaderPipeOn() = default;

LASreaderPipeOn::~LASreaderPipeOn() { close(); }

bool LASreaderPipeOn::open(LASreader* reader, FILE* out) {
  if (!wrap(reader)) return false;
  writer.reset(new (std::nothrow) LASwriterLAS());
  if (!writer) {
    std::fprintf(stderr, "ERROR: allocating laswriterlas\n");
    return false;
  }
  // The writer is opened with the header as wrap() left it, so wrap() has to come first.
  if (!writer->open(out, &header, 0, 0, 50000)) {
    std::fprintf(stderr, "ERROR: opening laswriterlas to stdout\n");
    writer.reset();
    return false;
  }
  return true;
}

void LASreaderPipeOn::pass(const LASpoint& p) {
  if (!writer || writer->write_point(&p)) return;
  // Nothing more goes out: a stream that lost a point must not end as if
  // it were whole.
  std::fprintf(stderr, "ERROR: piping point %" PRId64 " to stdout failed. no more points are piped\n", p_count);
  writer->discard();
  writer.reset();
}

void LASreaderPipeOn::finish() {
  if (!writer) return;
  (void)writer->close();
  writer.reset();
}
