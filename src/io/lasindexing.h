// Indexing a LAS file: its points read (twice: their box, then their
// cells) into the spatial index of our writer.
#ifndef TIECHECK_IO_LASINDEXING_H
#define TIECHECK_IO_LASINDEXING_H

#include <memory>

#include "index/lasindexbuilder.h"

class LASindex;

// The index of the points of the LAS file `file_name`, read as they are
// (no rescaling, no filter). The quadtree's box holds the header's box and
// every point. Null when the file cannot be opened or read to its end (after
// the reader's message and "ERROR: cannot index '%s'\n").
std::unique_ptr<LASindex> build_index(const char* file_name, const LASindexSettings& settings);

#endif
