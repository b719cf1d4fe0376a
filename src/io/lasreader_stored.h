// Points passed through from another reader while a compressed copy of
// them is written into memory.
#ifndef TIECHECK_IO_LASREADER_STORED_H
#define TIECHECK_IO_LASREADER_STORED_H

#include <cstdint>
#include <memory>

#include "io/lasreader_wrapped.h"

class ByteStreamOutArrayLE;
class LASwriterLAS;

// The copy is a complete compressed LAS file (chunks of 50000 points) once
// the inner reader has delivered its last point; it holds exactly the
// points delivered, after the inner reader's filter, transform and area
// query. Legacy point types are compressed pointwise, LAS 1.4 point types
// in layers (the only way they compress).
class LASreaderStored : public LASreaderWrapped {
 public:
  LASreaderStored();
  ~LASreaderStored() override;

  // Takes the reader (also when it fails). Prints "ERROR: no lasreader\n",
  // "ERROR: allocating streamoutarray\n", "ERROR: allocating
  // laswriterlas\n" or "ERROR: opening laswriterlas to streamoutarray\n"
  // and fails.
  [[nodiscard]] bool open(LASreader* reader);

  // The copy written so far; a whole file once is_stored_complete().
  const uint8_t* get_stored_data() const;
  int64_t get_stored_size() const;
  bool is_stored_complete() const { return complete; }

 protected:
  void pass(const LASpoint& point) override;
  void finish() override;

 private:
  std::unique_ptr<ByteStreamOutArrayLE> stream;
  std::unique_ptr<LASwriterLAS> writer;
  bool complete = false;
};

#endif
