// Which of many axis-aligned rectangles (the bounding boxes of input files)
// overlap a query rectangle: a kd-tree whose inner nodes split the range of
// their rectangles in half, alternating x and y.
#ifndef TIECHECK_INDEX_LASKDTREERECTANGLES_H
#define TIECHECK_INDEX_LASKDTREERECTANGLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

class LASkdtreeRectangles {
 public:
  // A node holding more than this many rectangles is split...
  static constexpr size_t max_leaf_rectangles = 4;
  // ...unless this many levels above it split without any rectangle
  // leaving its side (identical or wide rectangles never separate).
  static constexpr uint32_t max_stalled_levels = 4;

  LASkdtreeRectangles();

  // Forgets rectangles, tree and results; the bounds start empty
  // (min 2e307, max -2e307).
  bool init();
  // Appends a rectangle; its index is the number of rectangles added
  // before it. The bounds grow to hold it. A rectangle that is no box
  // (a NaN bound, or min above max) is kept aside and tested on every
  // query with the same closed rule, so that the tree never loses it.
  void add(double min_x, double min_y, double max_x, double max_y);
  // Builds the tree over every rectangle added so far.
  bool build();
  bool was_built() const { return built; }
  size_t get_number_rectangles() const { return rectangles.size(); }

  // The rectangles that overlap the query, bounds included (two boxes that
  // only touch along an edge or at a corner overlap). True when there is
  // at least one; build() must have been called.
  bool overlap(double min_x, double min_y, double max_x, double max_y);
  // Whether the last query found any, and back to the first of them.
  bool has_overlaps();
  // The next index found, in ascending order; false after the last.
  bool get_overlap(uint32_t& index);

  double get_min_x() const { return bounds[0]; }
  double get_min_y() const { return bounds[1]; }
  double get_max_x() const { return bounds[2]; }
  double get_max_y() const { return bounds[3]; }

 private:
  struct Rectangle {
    double min[2];  // x, y
    double max[2];
  };
  struct Node {
    // Inner node: split value along `dimension` and both children;
    // leaf: left = right = -1 and its rectangles.
    double split = 0.0;
    int32_t left = -1;
    int32_t right = -1;
    uint8_t dimension = 0;
    std::vector<uint32_t> list;
  };

  static bool overlaps(const Rectangle& r, const double query_min[2], const double query_max[2]);

  std::vector<Rectangle> rectangles;
  std::vector<uint32_t> misfits;  // rectangles that are no box
  double bounds[4];               // min_x, min_y, max_x, max_y
  std::vector<Node> nodes;        // nodes[0] is the root
  bool built = false;
  std::vector<uint32_t> results;
  size_t cursor = 0;
};

#endif
