// The common part of readers that pass the points of another reader on
// while doing something with each of them (keeping a copy, piping them).
#ifndef TIECHECK_IO_LASREADER_WRAPPED_H
#define TIECHECK_IO_LASREADER_WRAPPED_H

#include <cstdint>
#include <memory>

#include "io/lasreader.h"

// The wrapper takes over the inner reader's header (with its records) and
// delivers the inner reader's points; filter, transform and area queries go
// to the inner reader. At the end of the points the inner reader is closed
// and deleted and finish() runs once.
class LASreaderWrapped : public LASreader {
 public:
  ~LASreaderWrapped() override;

  int32_t get_format() const override;
  void set_filter(LASfilter* filter) override;
  void set_transform(LAStransform* transform) override;
  bool inside_none() override;
  bool inside_tile(float ll_x, float ll_y, float size) override;
  bool inside_circle(double center_x, double center_y, double radius) override;
  bool inside_rectangle(double min_x, double min_y, double max_x, double max_y) override;
  bool seek(int64_t) override { return false; }
  ByteStreamIn* get_stream() const override { return nullptr; }
  void close(bool close_stream = true) override;

 protected:
  LASreaderWrapped() = default;
  // Takes the reader and its header; false after "ERROR: no lasreader\n"
  // or when the point cannot be bound to the header.
  [[nodiscard]] bool wrap(LASreader* reader);
  // Does what the wrapper does with a point delivered. A failure there is
  // the wrapper's to report: the point is delivered all the same, so that
  // the run reads what it would read without the wrapper.
  virtual void pass(const LASpoint& point) = 0;
  // Once, after the last point or when closed early.
  virtual void finish() = 0;

  bool read_point_default() override;

 private:
  void end_inner();

  std::unique_ptr<LASreader> inner;
  int32_t format = format_las;
  bool finished = false;
};

#endif
