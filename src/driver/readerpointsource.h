// The points of a LAS reader as the control-point run reads them.
#ifndef TIECHECK_DRIVER_READERPOINTSOURCE_H
#define TIECHECK_DRIVER_READERPOINTSOURCE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/pointsource.h"

class LASreader;

// Borrows the reader; its header gives scale factors, offsets, minimum x
// and y and the announced point count. The horizontal unit is the one the
// projection converter found for the input.
class ReaderPointSource : public PointSource {
 public:
  ReaderPointSource(LASreader* reader, const char* file_name, int horizontal_unit_code);

  bool read_point() override;
  // Closes the reader's stream; the reader stays allocated.
  bool close() override;
  const char* get_file_name() const override { return file_name.c_str(); }
  // The reader's raw records (LASreader::peek_records).
  uint32_t peek_records(const uint8_t** records, uint32_t* record_length) override;
  void skip_records(uint32_t n) override;
  // A merged reader asks about each file's box from its populate pass
  // (LASreaderMerged::set_file_selector). One input alone is always read:
  // skipping it would save little, and would no longer tell a damaged
  // input from one far from every control point.
  void select_inputs(InputSelector selector) override;
  // With a spatial index (no transform, no area query): only the intervals
  // of the index cells the rectangles meet are read, which the index
  // guarantees to hold every point inside them; of merged inputs, each
  // file with its own index. An input that does not hold every point it
  // announces is read in full, and tells its damage.
  void select_rectangles(const std::vector<Rectangle>& rectangles) override;

 private:
  LASreader* reader;
  std::string file_name;

  // Moves the reader to the next point of the selected intervals; false
  // when none is left or the reader cannot get there (after its message,
  // and the input is incomplete).
  bool to_next_selected();
  bool sparse = false;
  std::vector<std::pair<uint32_t, uint32_t>> intervals;  // first, last point
  size_t next_interval = 0;
  bool sparse_failed = false;
};

#endif
