// The LiDAR points a control-point run reads: the few header values it needs
// and the points one by one, as a LAS reader offers them.
#ifndef TIECHECK_DRIVER_POINTSOURCE_H
#define TIECHECK_DRIVER_POINTSOURCE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geo/projectionconverter.h"

struct PointSourceHeader {
  double x_scale_factor = 0.01;
  double y_scale_factor = 0.01;
  double z_scale_factor = 0.01;
  double x_offset = 0.0;
  double y_offset = 0.0;
  double z_offset = 0.0;
  double min_x = 0.0;
  double min_y = 0.0;
  // As announced; the points actually read may be more or fewer.
  int64_t number_of_point_records = 0;
  // Unit of x and y as a GeoTIFF linear unit code as the projection
  // converter reports it for this input; anything but metre is feet.
  int horizontal_unit_code = ProjectionConverter::unit_meter;
};

// One point: integer coordinates, real = integer * scale factor + offset.
struct PointSourcePoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Z = 0;
};

// An input of which not every announced point could be read: it ended
// early or its points were damaged.
struct IncompleteInput {
  std::string file_name;
  int64_t points_read = 0;
  int64_t points_announced = 0;
};

// A stream of LiDAR points. read_point() fills point with the next one.
class PointSource {
 public:
  PointSource() = default;
  PointSource(const PointSource&) = delete;
  PointSource& operator=(const PointSource&) = delete;
  virtual ~PointSource() = default;

  // False at the end of the points.
  virtual bool read_point() = 0;
  // Ends reading; the header stays valid.
  virtual bool close() = 0;
  // The name of the input, for messages.
  virtual const char* get_file_name() const = 0;

  // The points that the next read_point() calls would deliver, as raw
  // records at hand: how many follow at `records`, `record_length` bytes
  // apart, each beginning with X, Y and Z as little-endian 32-bit integers;
  // 0 when there are none (read_point() then goes on). skip_records(n), n
  // at most that count, passes over n of them, leaving `point` as it was.
  // None by default.
  virtual uint32_t peek_records(const uint8_t** records, uint32_t* record_length);
  virtual void skip_records(uint32_t n);

  // Asked for the bounding box (min x, min y, max x, max y) of each input
  // the source has yet to read: an input it answers false for is not read
  // and gives no point (nor is it checked for damage). A source that cannot
  // tell an input's box reads it. Null: every input is read. Ignored by
  // default.
  using InputSelector = std::function<bool(double min_x, double min_y, double max_x, double max_y)>;
  virtual void select_inputs(InputSelector selector);

  // Points outside every rectangle (half-open, in the inputs' coordinates)
  // may be left unread: a source with a spatial index reads only the
  // stretches of its input that can hold points inside. Points are still
  // delivered in input order. Empty: every point is read. Ignored by
  // default.
  struct Rectangle {
    double min_x, min_y, max_x, max_y;
  };
  virtual void select_rectangles(const std::vector<Rectangle>& rectangles);

  PointSourceHeader header;
  PointSourcePoint point;
  // The inputs that could not be read completely, known once read_point()
  // answered false: a false read_point() is also the end of a damaged input.
  std::vector<IncompleteInput> incomplete_inputs;
};

// Points held in memory.
class PointSourceMemory : public PointSource {
 public:
  PointSourceMemory(const PointSourceHeader& header, std::vector<PointSourcePoint> points,
                    const char* file_name = "memory");

  bool read_point() override;
  bool close() override;
  const char* get_file_name() const override { return file_name.c_str(); }

 private:
  std::vector<PointSourcePoint> points;
  size_t next = 0;
  std::string file_name;
};

#endif
