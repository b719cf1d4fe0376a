// The companion program tieindex: writes the spatial index of each input
// LAS file beside it ("points.lax" for "points.las"), for the area queries
// ("-inside", "-inside_tile", "-inside_circle") of later runs.
#ifndef TIECHECK_DRIVER_TIEINDEX_H
#define TIECHECK_DRIVER_TIEINDEX_H

// Takes the read opener's input options (names, wildcards, "-lof") and
// "-tile_size S", "-threshold N", "-minimum_points N". Point files are only
// read. 0 when every input was indexed; 1 after a printed error (an input
// that cannot be indexed is named, and the others are still indexed).
int tieindex_main(int argc, char* argv[]);

#endif
