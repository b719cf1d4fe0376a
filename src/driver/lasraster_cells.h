// The cells of a LASraster: which statistic a cell keeps (the cell type,
// chosen by name), how the cells of a tile are packed into layers of its
// buffer, and the operations on one cell of a tile buffer.
#ifndef TIECHECK_DRIVER_LASRASTER_CELLS_H
#define TIECHECK_DRIVER_LASRASTER_CELLS_H

#include <cstdint>

class LASpoint;

// A tile buffer holds up to five layers one after the other, each with a
// field of 1 to 256 bits for every cell of the tile, padded to whole 32-bit
// words. Fields of 1, 2 or 4 bits share 32-bit words (in the host's byte
// order), the first cell in the lowest bits.
class LASrasterCells {
public:
  // The default cell type is the 32-bit lowest elevation with a valid bit.
  LASrasterCells();

  // Selects the cell type by the keywords found in name (see
  // LASraster::set_cell_type) and starts the value range from the type's.
  // False, with nothing changed and no message, when no type matches.
  [[nodiscard]] bool set_type(const char* name);
  // Bytes of a tile buffer for the type.
  uint32_t get_tile_bytes() const { return tile_bytes; }
  // Whether add() needs a point (every type but occupancy).
  bool needs_point() const;
  bool can_clear() const;
  bool can_set() const;

  // Updates the cell at `place` (col % side + row % side * side) of a tile
  // buffer with the point, which may be null when no point is needed. True
  // when the buffer changed.
  bool add(uint8_t* buffer, uint32_t col, uint32_t row, uint32_t place, const LASpoint* point);
  // The component `extra` of the cell, as LASraster::read describes; false
  // when the cell holds nothing or has no such component.
  bool read(const uint8_t* buffer, uint32_t place, uint32_t extra, double* value) const;
  // Unsets an occupancy cell; true when it was set.
  bool clear(uint8_t* buffer, uint32_t place) const;
  // Stores the value for the types can_set() allows (see LASraster::set).
  void set(uint8_t* buffer, uint32_t place, int32_t value) const;

  void set_current_value(int32_t value) { current_value = value; }
  int32_t get_current_value() const { return current_value; }
  void set_cell_sizes(double x_size, double y_size, double z_size);
  void set_range_tracking(bool on) { track_range = on; }
  int64_t get_value_min() const { return value_min; }
  int64_t get_value_max() const { return value_max; }
  uint64_t get_overflow() const { return overflow; }

private:
  enum class Family : uint8_t {
    counter, pair, statistic, xyz_random, return_type, rgb, occupancy, variety, value, mean_xyz
  };
  // Point field a statistic is taken of.
  enum class Source : uint8_t {
    z, intensity, scan_angle, scan_angle_abs, user_data, point_source, gps_time, number_returns
  };
  enum class Stat : uint8_t { lowest, highest, range, index, mean, stddev };
  struct CellType {
    Family family = Family::statistic;
    Source source = Source::z;
    Stat stat = Stat::lowest;
    uint32_t layer_bits[5] = {32, 1, 0, 0, 0};  // 0 ends the list
    uint32_t counter_bits = 0;     // plain counters: 2, 4, 8, 16 or 32
    bool wide_pair = false;        // pair counters: 16-bit halves, else 8-bit
    uint32_t quotient_class = 0;   // pair counters of a class (1 to 8); 0: of returns
    bool extended_variety = false; // classification variety over 256 classes
    int64_t range_min = 2147483647;
    int64_t range_max = -2147483648LL;
  };
  // The point fields the add operations use.
  struct PointValues {
    int32_t X = 0, Y = 0, Z = 0;
    uint16_t intensity = 0;
    uint8_t return_number = 0, number_of_returns = 0;
    int8_t scan_angle_rank = 0;
    uint8_t user_data = 0;
    uint16_t point_source_ID = 0;
    double gps_time = 0.0;
    uint16_t rgb[3] = {0, 0, 0};
    uint8_t classification = 0;           // legacy 5-bit class
    uint8_t extended_classification = 0;  // 0 to 255, also for legacy points
  };

  static bool parse_cell_type(const char* name, CellType* type);
  void lay_out_layers();
  bool add_statistic(uint8_t* buffer, uint32_t place, double v);
  bool read_statistic(const uint8_t* buffer, uint32_t place, uint32_t extra, double* value) const;
  bool add_pair(uint8_t* cell, bool first, bool second);
  void track(double v);
  // Copies the fields the add operations use out of the point record.
  static void get_point_values(const LASpoint* point, PointValues* values);

  CellType type;
  uint32_t layer_offset[5] = {0, 0, 0, 0, 0};
  uint32_t tile_bytes = 0;
  int64_t value_min = 2147483647;
  int64_t value_max = -2147483648LL;
  bool track_range = false;
  uint64_t overflow = 0;

  int32_t current_value = 0;
  double cell_size[3] = {1.0, 1.0, 1.0};
};

#endif  // TIECHECK_DRIVER_LASRASTER_CELLS_H
