/*
 * Keeps the per-cell storage of raster tiles. A cell type name is parsed into a family, a source
 * field, a statistic and a list of layer widths, and from these each layer's byte offset in a tile
 * buffer and the buffer's size are worked out. add folds one point into the cell at a given place,
 * read returns its numbered components, and clear and set write cells directly for the families
 * that allow it. The object also holds state shared by these calls: the current value stamped into
 * index and value cells, the cell sizes used by mean_xyz, an optional running value range and a
 * count of saturated updates. A buffer laid out for one type does not match the offsets of
 * another, so the type must stay fixed while its buffers are in use.
 */
#include "driver/lasraster_cells.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/lasraster_tilestore.h"
#include "las/laspoint.h"

namespace {

// A z cell size at or above this value switches the z binning of mean_xyz off.
constexpr double no_z_binning = 2e307;

// Copies through memcpy so unaligned offsets inside a tile buffer can be read without breaking
// alignment or aliasing rules.
template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Counterpart of load; writes the value's bytes at any offset.
template <typename T>
void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Fields of 1, 2 or 4 bits packed into little 32-bit words; they never
// straddle a word because the width divides 32.
uint32_t get_field(const uint8_t* layer, uint32_t place, uint32_t bits) {
  // Bit index of the field across the whole layer; for example place 13 with 2 bits gives index
  // 26, so the field sits in word 0 at shift 26.
  const uint32_t index = place * bits;
  const uint32_t word = load<uint32_t>(layer + 4 * (index / 32));
  return (word >> (index % 32)) & ((1u << bits) - 1);
}

void put_field(uint8_t* layer, uint32_t place, uint32_t bits, uint32_t value) {
  const uint32_t index = place * bits;
  uint8_t* p = layer + 4 * (index / 32);
  // The mask covers only this field, so the neighbouring fields in the same word keep their bits;
  // value bits above the width are dropped.
  const uint32_t mask = ((1u << bits) - 1) << (index % 32);
  const uint32_t word = load<uint32_t>(p);
  store<uint32_t>(p, (word & ~mask) | ((value << (index % 32)) & mask));
}

// Keyword test by substring, so a keyword also matches inside a longer word of the name.
bool has(const char* name, const char* keyword) { return std::strstr(name, keyword) != nullptr; }

// Bits per stored value of a statistic's source field.
uint32_t source_bits(uint8_t source) {
  // Indexed by the Source enumerators in declaration order, so the table must change with any
  // reordering of Source: z 32, intensity 16, scan angle and its absolute value 8, user data 8,
  // point source 16, GPS time 64, number of returns 4.
  static const uint32_t bits[] = {32, 16, 8, 8, 8, 16, 64, 4};
  return bits[source];
}

// Stored value of a statistic: the width follows the source field; only the
// elevation and the signed scan angle are signed, only GPS time is a double.
double load_value(const uint8_t* layer, uint32_t place, uint32_t bits, bool is_signed) {
  // The 32-bit case is read as signed and the 16-bit case as unsigned, which matches the only
  // sources of those widths (z, and intensity or point source).
  switch (bits) {
    case 4: return get_field(layer, place, 4);
    // A signed 8-bit value is reinterpreted through int8_t, so a stored byte 0xF6 reads as -10.
    case 8: return is_signed ? static_cast<double>(static_cast<int8_t>(layer[place])) : layer[place];
    case 16: return load<uint16_t>(layer + 2 * place);
    case 32: return load<int32_t>(layer + 4 * place);
    default: return load<double>(layer + 8 * place);
  }
}

// Writes back in the same encoding load_value reads; the callers pass values that already fit the
// field's width and signedness.
void store_value(uint8_t* layer, uint32_t place, uint32_t bits, bool is_signed, double v) {
  switch (bits) {
    case 4: put_field(layer, place, 4, static_cast<uint32_t>(v)); break;
    case 8:
      layer[place] = is_signed ? static_cast<uint8_t>(static_cast<int8_t>(v)) : static_cast<uint8_t>(v);
      break;
    case 16: store<uint16_t>(layer + 2 * place, static_cast<uint16_t>(v)); break;
    case 32: store<int32_t>(layer + 4 * place, static_cast<int32_t>(v)); break;
    default: store<double>(layer + 8 * place, v); break;
  }
}

}  // namespace

// set_type cannot fail for this built-in name, so the assert only checks the parser; the cast
// keeps the result from being reported as unused when assertions are off.
LASrasterCells::LASrasterCells() {
  const bool known = set_type("elevation_lowest");
  assert(known);
  static_cast<void>(known);
}

// Parses into a local first, so a name that matches no type leaves the type, the layout and the
// range untouched.
bool LASrasterCells::set_type(const char* name) {
  CellType parsed;
  if (!parse_cell_type(name, &parsed)) return false;
  type = parsed;
  // The offsets must be rebuilt whenever the type changes, since the layer widths differ between
  // types.
  lay_out_layers();
  // The tracked range restarts from the type's own limits: fixed bounds for counters, pairs and
  // occupancy, and an empty range (min above max) for the others, so their first tracked value
  // sets both ends.
  value_min = type.range_min;
  value_max = type.range_max;
  return true;
}

void LASrasterCells::lay_out_layers() {
  uint64_t offset = 0;
  // Stops at the first zero width or after five layers; any offsets past the end of the list are
  // left as they were.
  for (int i = 0; i < 5 && type.layer_bits[i]; i++) {
    layer_offset[i] = static_cast<uint32_t>(offset);
    // Each layer is rounded up to whole 32-bit words; for example a 1-bit layer over 100 cells
    // takes (100 + 31) / 32 * 4 = 16 bytes.
    offset += (static_cast<uint64_t>(type.layer_bits[i]) * LASrasterTileStore::tile_cells + 31) / 32 * 4;
  }
  tile_bytes = static_cast<uint32_t>(offset);
}

// Occupancy only sets a bit, so its add never reads the point.
bool LASrasterCells::needs_point() const { return type.family != Family::occupancy; }

// Only occupancy cells have a plain bit that clear can unset.
bool LASrasterCells::can_clear() const { return type.family == Family::occupancy; }

// Counters of 2 or 4 bits are excluded because set writes only whole bytes, half-words or words.
bool LASrasterCells::can_set() const {
  return type.family == Family::value || (type.family == Family::counter && type.counter_bits >= 8);
}

void LASrasterCells::set_cell_sizes(double x_size, double y_size, double z_size) {
  cell_size[0] = x_size;
  cell_size[1] = y_size;
  cell_size[2] = z_size;
}

bool LASrasterCells::parse_cell_type(const char* name, CellType* t) {
  // Statistic of a point field with its layers: the value, then a valid bit;
  // a range keeps two values; means and deviations keep floats and a count.
  auto statistic = [t](Source source, Stat stat) {
    // b is the width of the source field, used by the single and twin layouts below.
    const uint32_t b = source_bits(static_cast<uint8_t>(source));
    t->family = Family::statistic;
    t->source = source;
    t->stat = stat;
    const uint32_t* chosen = nullptr;
    static const uint32_t mean[] = {32, 16, 0};
    static const uint32_t stddev[] = {64, 16, 0};
    // A lowest or highest statistic keeps the value and one valid bit; a range keeps low, high and
    // a valid bit; an index keeps a 32-bit value, a 32-bit current value and a valid bit.
    const uint32_t single[] = {b, 1, 0};
    const uint32_t twin[] = {b, b, 1, 0};
    static const uint32_t index[] = {32, 32, 1, 0};
    switch (stat) {
      case Stat::mean: chosen = mean; break;
      case Stat::stddev: chosen = stddev; break;
      case Stat::range: chosen = twin; break;
      case Stat::index: chosen = index; break;
      default: chosen = single; break;
    }
    // Copies up to and including the terminating zero, so the list always ends within the five
    // entries.
    for (int i = 0; i < 5; i++) {
      t->layer_bits[i] = chosen[i];
      if (chosen[i] == 0) break;
    }
  };
  // Sets up to three layers and ends the list after them; unused widths default to zero, which
  // ends the list early.
  auto layers = [t](uint32_t b0, uint32_t b1 = 0, uint32_t b2 = 0) {
    t->layer_bits[0] = b0;
    t->layer_bits[1] = b1;
    t->layer_bits[2] = b2;
    t->layer_bits[3] = 0;
  };
  auto counter = [&](uint32_t bits) {
    t->family = Family::counter;
    t->counter_bits = bits;
    layers(bits);
    t->range_min = 0;
    // The fixed range of a counter is 0 up to the largest count its width holds, for example 0 to
    // 255 for 8 bits.
    t->range_max = bits == 32 ? 4294967295LL : (1LL << bits) - 1;
  };
  // A pair holds two counters in one cell, 8-bit halves by default and 16-bit halves when wide;
  // its range is that of one half.
  auto pair = [&](bool wide, uint32_t quotient_class) {
    t->family = Family::pair;
    t->wide_pair = wide;
    t->quotient_class = quotient_class;
    layers(wide ? 32 : 16);
    t->range_min = 0;
    t->range_max = wide ? 65535 : 255;
  };
  // Sub-keywords for fields whose default statistic is the highest value.
  auto highest_by_default = [&](Source source, bool mean_and_stddev) {
    // Lowest is tested first, so a name with both "min" and "range" gives the lowest value; fields
    // without mean_and_stddev skip the mean and deviation keywords.
    if (has(name, "lowest") || has(name, "min")) {
      statistic(source, Stat::lowest);
    } else if (mean_and_stddev && (has(name, "average") || has(name, "avg") || has(name, "mean"))) {
      statistic(source, Stat::mean);
    } else if (mean_and_stddev && (has(name, "stddev") || has(name, "std"))) {
      statistic(source, Stat::stddev);
    } else if (has(name, "range")) {
      statistic(source, Stat::range);
    } else {
      statistic(source, Stat::highest);
    }
  };

  *t = CellType();
  // The order of these tests decides between names that hold several keywords; a name with
  // "counter" takes this branch even if it also holds "classification".
  if (has(name, "counter")) {
    if (has(name, "quotient")) {
      pair(has(name, "16bit"), 0);
    } else if (has(name, "16bit")) {
      counter(16);
    } else if (has(name, "32bit")) {
      counter(32);
    } else if (has(name, "2bit")) {
      // "32bit" contains "2bit", so the 32-bit test must stay ahead of this one.
      counter(2);
    } else if (has(name, "4bit")) {
      counter(4);
    } else {
      counter(8);
    }
  } else if (has(name, "elevation")) {
    // The default elevation statistic is the lowest; only elevation offers the index statistic.
    if (has(name, "highest") || has(name, "max")) {
      statistic(Source::z, Stat::highest);
    } else if (has(name, "average") || has(name, "avg") || has(name, "mean")) {
      statistic(Source::z, Stat::mean);
    } else if (has(name, "stddev") || has(name, "std")) {
      statistic(Source::z, Stat::stddev);
    } else if (has(name, "range")) {
      statistic(Source::z, Stat::range);
    } else if (has(name, "index")) {
      statistic(Source::z, Stat::index);
    } else {
      statistic(Source::z, Stat::lowest);
    }
  } else if (has(name, "intensity")) {
    highest_by_default(Source::intensity, true);
  } else if (has(name, "xyz_random")) {
    // 96 bits hold the X, Y and Z of the kept point and 16 bits the count of points seen.
    t->family = Family::xyz_random;
    layers(96, 16);
  } else if (has(name, "scan_angle")) {
    // The combined abs keywords are tested before plain "highest" and "abs", since each of those
    // also matches these names.
    if (has(name, "highest_abs") || has(name, "abs_highest") || has(name, "max_abs") || has(name, "abs_max")) {
      statistic(Source::scan_angle_abs, Stat::highest);
    } else if (has(name, "average_abs") || has(name, "abs_average") || has(name, "avg_abs") ||
               has(name, "abs_avg")) {
      statistic(Source::scan_angle_abs, Stat::mean);
    } else if (has(name, "highest") || has(name, "max")) {
      statistic(Source::scan_angle, Stat::highest);
    } else if (has(name, "abs")) {
      statistic(Source::scan_angle_abs, Stat::lowest);
    } else if (has(name, "range")) {
      statistic(Source::scan_angle, Stat::range);
    } else {
      statistic(Source::scan_angle, Stat::lowest);
    }
  } else if (has(name, "user_data")) {
    highest_by_default(Source::user_data, true);
  } else if (has(name, "point_source")) {
    highest_by_default(Source::point_source, false);
  } else if (has(name, "gps_time")) {
    highest_by_default(Source::gps_time, false);
  } else if (has(name, "number_returns")) {
    if (has(name, "lowest") || has(name, "min")) {
      statistic(Source::number_returns, Stat::lowest);
    } else if (has(name, "highest") || has(name, "max")) {
      statistic(Source::number_returns, Stat::highest);
    } else if (has(name, "stddev") || has(name, "std")) {
      statistic(Source::number_returns, Stat::stddev);
    } else {
      statistic(Source::number_returns, Stat::mean);
    }
  } else if (has(name, "return_type")) {
    t->family = Family::return_type;
    layers(32, 2, 1);
    if (has(name, "lowest") || has(name, "min")) {
      t->stat = Stat::lowest;
    } else if (has(name, "highest") || has(name, "max") || std::strcmp(name, "return_type") == 0) {
      t->stat = Stat::highest;
    } else {
      return false;
    }
  } else if (has(name, "rgb")) {
    t->family = Family::rgb;
    layers(24, 1);
  } else if (has(name, "occupancy")) {
    t->family = Family::occupancy;
    layers(1);
    t->range_min = 0;
    t->range_max = 1;
  } else if (has(name, "classification")) {
    if (has(name, "variety")) {
      t->family = Family::variety;
      // The extended variety keeps 256 bits per cell (8 words), the legacy one 32 bits (1 word).
      t->extended_variety = has(name, "extended_classification");
      layers(t->extended_variety ? 256 : 32);
    } else if (has(name, "quotient")) {
      // The underscores keep, for example, "_1_" from matching a "16bit" or "32bit" suffix; the
      // lowest listed class found in the name wins.
      static const char* const class_names[] = {"_1_", "_2_", "_3_", "_4_", "_5_", "_6_", "_7_", "_8_"};
      uint32_t quotient_class = 0;
      for (uint32_t c = 0; c < 8 && quotient_class == 0; c++) {
        if (has(name, class_names[c])) quotient_class = c + 1;
      }
      // A class quotient names no default class, so a name without one fails.
      if (quotient_class == 0) return false;
      pair(has(name, "16bit"), quotient_class);
    } else if (has(name, "majority")) {
      // The majority counter shares the plain counter layout, 8 bits unless the name asks for 16
      // or 32.
      counter(has(name, "16bit") ? 16 : has(name, "32bit") ? 32 : 8);
    } else {
      return false;
    }
  } else if (has(name, "value")) {
    t->family = Family::value;
    layers(32, 1);
  } else if (has(name, "mean_xyz")) {
    t->family = Family::mean_xyz;
    layers(128);
  } else {
    // Unknown names fail here; the caller's type is partly overwritten, which is why set_type
    // parses into a local.
    return false;
  }
  return true;
}

// Only the fields add reads are copied; X, Y and Z stay the record's raw integers.
void LASrasterCells::get_point_values(const LASpoint* point, PointValues* v) {
  v->X = point->X;
  v->Y = point->Y;
  v->Z = point->Z;
  v->intensity = point->intensity;
  // Points filled from LAS 1.4 records carry up to 15 returns and 256
  // classes in their extended fields; the legacy fields are clamped copies.
  const bool extended = point->extended_point_type != 0;
  v->return_number = extended ? point->extended_return_number : point->return_number;
  v->number_of_returns = extended ? point->extended_number_of_returns : point->number_of_returns;
  v->scan_angle_rank = point->scan_angle_rank;
  v->user_data = point->user_data;
  v->point_source_ID = point->point_source_ID;
  v->gps_time = point->gps_time;
  for (int i = 0; i < 3; i++) v->rgb[i] = point->rgb[i];
  v->classification = point->classification;
  v->extended_classification = extended ? point->extended_classification : point->classification;
}

// Widens the tracked range to include floor(v); a no-op unless tracking is on.
void LASrasterCells::track(double v) {
  // NaN (a GPS time, say) is not a value; huge values are clamped so the
  // conversion stays defined.
  if (!track_range || std::isnan(v)) return;
  // Clamping to about plus or minus 9e18 keeps the floor within int64_t, where the conversion is
  // defined.
  const double clamped = v < -9.0e18 ? -9.0e18 : v > 9.0e18 ? 9.0e18 : v;
  // floor rounds toward minus infinity, so -0.5 is tracked as -1.
  const int64_t i = static_cast<int64_t>(std::floor(clamped));
  if (i < value_min) value_min = i;
  if (i > value_max) value_max = i;
}

// Increments the first, the second or both halves of a pair cell; true when either increment took
// place.
bool LASrasterCells::add_pair(uint8_t* cell, bool first, bool second) {
  // full and half are the largest count of one half and about half of it.
  const uint32_t full = type.wide_pair ? 65535 : 255;
  const uint32_t half = type.wide_pair ? 32767 : 127;
  uint32_t a, b;
  if (type.wide_pair) {
    a = load<uint16_t>(cell);
    b = load<uint16_t>(cell + 2);
  } else {
    a = cell[0];
    b = cell[1];
  }
  // A full counter is halved together with the other one, which keeps their
  // quotient while making room.
  auto increment = [&](uint32_t& counter, uint32_t& other) {
    // For example in 8 bits a = 255, b = 100 becomes a = 127, b = 50, then a goes to 128; each
    // halving counts as one overflow.
    if (counter == full) {
      counter = half;
      other /= 2;
      overflow++;
    }
    counter++;
  };
  // The second increment sees the first's effect, so when both are true a halving by one can also
  // halve the other counter just raised.
  if (first) increment(a, b);
  if (second) increment(b, a);
  if (type.wide_pair) {
    store<uint16_t>(cell, static_cast<uint16_t>(a));
    store<uint16_t>(cell + 2, static_cast<uint16_t>(b));
  } else {
    cell[0] = static_cast<uint8_t>(a);
    cell[1] = static_cast<uint8_t>(b);
  }
  // The cell always changes when either flag is set, as a halving is followed by an increment.
  return first || second;
}

// Updates the statistic cell at place with v using the layers laid out for type.stat; true when
// anything stored changed.
bool LASrasterCells::add_statistic(uint8_t* buffer, uint32_t place, double v) {
  const uint32_t bits = source_bits(static_cast<uint8_t>(type.source));
  // Only z and the signed scan angle are signed; the absolute scan angle is stored unsigned.
  const bool is_signed = type.source == Source::z || type.source == Source::scan_angle;
  uint8_t* values = buffer + layer_offset[0];
  switch (type.stat) {
    case Stat::lowest:
    case Stat::highest: {
      uint8_t* valid = buffer + layer_offset[1];
      // A cell without its valid bit takes the first value as is.
      if (get_field(valid, place, 1)) {
        const double kept = load_value(values, place, bits, is_signed);
        // The negated comparisons also reject NaN and equal values, so ties keep the earlier point
        // and the cell stays unchanged.
        if (type.stat == Stat::lowest ? !(v < kept) : !(v > kept)) return false;
      }
      store_value(values, place, bits, is_signed, v);
      put_field(valid, place, 1, 1);
      return true;
    }
    case Stat::range: {
      uint8_t* highs = buffer + layer_offset[1];
      uint8_t* valid = buffer + layer_offset[2];
      // The first value is both the low and the high end.
      if (!get_field(valid, place, 1)) {
        store_value(values, place, bits, is_signed, v);
        store_value(highs, place, bits, is_signed, v);
        put_field(valid, place, 1, 1);
        return true;
      }
      // A value below the low end cannot also be above the high end, so only one side is updated.
      if (v < load_value(values, place, bits, is_signed)) {
        store_value(values, place, bits, is_signed, v);
        return true;
      }
      if (v > load_value(highs, place, bits, is_signed)) {
        store_value(highs, place, bits, is_signed, v);
        return true;
      }
      return false;
    }
    case Stat::index: {
      uint8_t* indices = buffer + layer_offset[1];
      uint8_t* valid = buffer + layer_offset[2];
      // The index keeps the lowest z in the cell; ties and larger values keep the earlier point.
      if (get_field(valid, place, 1) && !(v < load<int32_t>(values + 4 * place))) return false;
      store<int32_t>(values + 4 * place, static_cast<int32_t>(v));
      // The current value, set through set_current_value before add, is stored next to the lowest
      // z, so each cell remembers the current value that was set when its lowest point came.
      store<int32_t>(indices + 4 * place, current_value);
      put_field(valid, place, 1, 1);
      return true;
    }
    case Stat::mean:
    case Stat::stddev: {
      // Welford's update; once the 16-bit count is full the mean keeps
      // moving with a weight of 1/65536.
      uint8_t* counts = buffer + layer_offset[1];
      // The count layer is shared by mean and stddev; zero means no value yet.
      const uint16_t n = load<uint16_t>(counts + 2 * place);
      const double weight = static_cast<double>(n) + 1.0;
      // At a full count the count stays at 65535 while weight stays 65536.
      if (n == 65535) {
        overflow++;
      } else {
        store<uint16_t>(counts + 2 * place, static_cast<uint16_t>(n + 1));
      }
      if (type.stat == Stat::mean) {
        float mean = load<float>(values + 4 * place);
        // The mean is stored as a float, so it carries float precision even though the update is
        // done in double.
        mean = static_cast<float>(mean + (v - mean) / weight);
        store<float>(values + 4 * place, mean);
      } else {
        float mean = load<float>(values + 8 * place);
        float m2 = load<float>(values + 8 * place + 4);
        const double delta = v - mean;
        const double new_mean = mean + delta / weight;
        // m2 is the sum of squared deviations; read_statistic divides it by the count to get the
        // population variance.
        m2 = static_cast<float>(m2 + delta * (v - new_mean));
        store<float>(values + 8 * place, static_cast<float>(new_mean));
        store<float>(values + 8 * place + 4, m2);
      }
      return true;
    }
  }
  return false;
}

// Dispatches on the family; place is the cell's position within the tile buffer, while col and row
// are used only by mean_xyz.
bool LASrasterCells::add(uint8_t* buffer, uint32_t col, uint32_t row, uint32_t place, const LASpoint* point) {
  PointValues p;
  // p keeps its zero defaults for occupancy, whose add never reads the point.
  if (needs_point()) get_point_values(point, &p);
  uint8_t* layer0 = buffer + layer_offset[0];
  switch (type.family) {
    case Family::occupancy:
      // An occupancy cell holds only 1, so 1 is its tracked value.
      track(1);
      if (get_field(layer0, place, 1)) return false;
      put_field(layer0, place, 1, 1);
      return true;

    case Family::counter: {
      const uint32_t bits = type.counter_bits;
      // The 32-bit maximum is spelled out because 1u << 32 would be undefined.
      const uint32_t full = bits == 32 ? UINT32_MAX : (1u << bits) - 1;
      uint32_t count;
      switch (bits) {
        case 8: count = layer0[place]; break;
        case 16: count = load<uint16_t>(layer0 + 2 * place); break;
        case 32: count = load<uint32_t>(layer0 + 4 * place); break;
        default: count = get_field(layer0, place, bits); break;
      }
      // A saturated counter stays at its maximum, counts one overflow and reports no change, but
      // its value is still tracked.
      if (count == full) {
        overflow++;
        track(count);
        return false;
      }
      count++;
      track(count);
      switch (bits) {
        case 8: layer0[place] = static_cast<uint8_t>(count); break;
        case 16: store<uint16_t>(layer0 + 2 * place, static_cast<uint16_t>(count)); break;
        case 32: store<uint32_t>(layer0 + 4 * place, count); break;
        default: put_field(layer0, place, bits, count); break;
      }
      return true;
    }

    case Family::pair: {
      // Each pair cell takes 4 bytes when wide, else 2.
      uint8_t* cell = layer0 + (type.wide_pair ? 4 : 2) * place;
      if (type.quotient_class) {
        // For a class quotient the first half counts points of the class and the second all other
        // points, so each point raises exactly one half.
        const bool of_class = p.classification == type.quotient_class;
        return add_pair(cell, of_class, !of_class);
      }
      // Here the first half counts single-return points and the second first returns; a single
      // return raises both halves.
      return add_pair(cell, p.number_of_returns == 1, p.return_number == 1);
    }

    case Family::statistic: {
      double v = 0.0;
      switch (type.source) {
        case Source::z: v = p.Z; break;
        case Source::intensity: v = p.intensity; break;
        case Source::scan_angle: v = p.scan_angle_rank; break;
        // Taken through int so that -128 becomes 128 rather than overflowing int8_t.
        case Source::scan_angle_abs: v = std::abs(static_cast<int>(p.scan_angle_rank)); break;
        case Source::user_data: v = p.user_data; break;
        case Source::point_source: v = p.point_source_ID; break;
        case Source::gps_time: v = p.gps_time; break;
        // Masked to four bits to fit the 4-bit stored field.
        case Source::number_returns: v = p.number_of_returns & 15; break;
      }
      track(v);
      return add_statistic(buffer, place, v);
    }

    case Family::xyz_random: {
      // Reservoir sampling of one point: the n-th point replaces the kept
      // one with chance 1/n, so every point is kept with equal chance.
      uint8_t* counts = buffer + layer_offset[1];
      // n counts the points seen, including this one once incremented.
      uint16_t n = load<uint16_t>(counts + 2 * place);
      // The count stops at 32767 and each later point only adds to overflow; from then on each
      // point replaces the sample with chance 1/32767.
      if (n == 32767) {
        overflow++;
      } else {
        n++;
        store<uint16_t>(counts + 2 * place, n);
      }
      track(p.Z);
      // The first point is always kept; for n = 3 std::rand() % 3 == 0 keeps the new point about
      // one time in three.
      if (n == 1 || std::rand() % n == 0) {
        uint8_t* cell = layer0 + 12 * place;
        store<int32_t>(cell, p.X);
        store<int32_t>(cell + 4, p.Y);
        store<int32_t>(cell + 8, p.Z);
      }
      return true;
    }

    case Family::return_type: {
      uint8_t* types = buffer + layer_offset[1];
      uint8_t* valid = buffer + layer_offset[2];
      track(p.Z);
      if (get_field(valid, place, 1)) {
        const int32_t kept = load<int32_t>(layer0 + 4 * place);
        // Ties keep the earlier point for both lowest and highest.
        if (type.stat == Stat::lowest ? p.Z >= kept : p.Z <= kept) return false;
      }
      // Bit 0 marks a first return and bit 1 a last return, so a single return gets 3; return
      // number 0 also counts as first.
      uint32_t return_type = 0;
      if (p.return_number <= 1) return_type |= 1;
      if (p.return_number >= p.number_of_returns) return_type |= 2;
      store<int32_t>(layer0 + 4 * place, p.Z);
      put_field(types, place, 2, return_type);
      put_field(valid, place, 1, 1);
      return true;
    }

    case Family::rgb: {
      uint8_t* valid = buffer + layer_offset[1];
      if (get_field(valid, place, 1)) return false;
      uint8_t* cell = layer0 + 3 * place;
      // Only the low byte of each 16-bit channel is kept; the first point of a cell wins and later
      // points change nothing.
      for (int i = 0; i < 3; i++) cell[i] = static_cast<uint8_t>(p.rgb[i] & 0xFF);
      put_field(valid, place, 1, 1);
      return true;
    }

    case Family::variety: {
      // Legacy classes are masked to five bits so they index the 32-bit single word.
      const uint32_t c = type.extended_variety ? p.extended_classification : p.classification & 31u;
      track(c);
      // The word holding class c is c / 32 and its bit is c % 32; for example class 40 sets bit 8
      // of the second word.
      uint8_t* cell = layer0 + (type.extended_variety ? 32 : 4) * place;
      uint8_t* word = cell + 4 * (c / 32);
      const uint32_t mask = 1u << (c % 32);
      const uint32_t bits = load<uint32_t>(word);
      if (bits & mask) return false;
      store<uint32_t>(word, bits | mask);
      return true;
    }

    case Family::value: {
      uint8_t* valid = buffer + layer_offset[1];
      // The value cell is overwritten by every point, so the last point's current value wins; add
      // always reports a change.
      track(current_value);
      store<int32_t>(layer0 + 4 * place, current_value);
      put_field(valid, place, 1, 1);
      return true;
    }

    case Family::mean_xyz: {
      uint8_t* cell = layer0 + 16 * place;
      // Cell layout: a 32-bit count, then the running means of the x, y and z offsets as floats.
      uint32_t n = load<uint32_t>(cell);
      const double weight = static_cast<double>(n) + 1.0;
      if (n == UINT32_MAX) {
        overflow++;
      } else {
        store<uint32_t>(cell, n + 1);
      }
      // Offsets from the cell centre; cell indices are signed here so that
      // cells left of or below the origin get their true centre.
      double offset[3];
      // The centre of column col is (col + 0.5) * size; with col read as -1, the centre is -0.5 *
      // size.
      offset[0] = p.X - (static_cast<int32_t>(col) + 0.5) * cell_size[0];
      offset[1] = p.Y - (static_cast<int32_t>(row) + 0.5) * cell_size[1];
      if (cell_size[2] < no_z_binning) {
        // The z offset is taken from the centre of the point's z bin: Z = 7 with size 5 gives
        // floor(1.4) = 1, centre 7.5 and offset -0.5.
        offset[2] = p.Z - (std::floor(p.Z / cell_size[2]) + 0.5) * cell_size[2];
      } else {
        offset[2] = p.Z;
      }
      track(p.Z);
      for (int i = 0; i < 3; i++) {
        float mean = load<float>(cell + 4 + 4 * i);
        store<float>(cell + 4 + 4 * i, static_cast<float>(mean + (offset[i] - mean) / weight));
      }
      return true;
    }
  }
  return false;
}

// Reads component extra of a statistic cell; false when it holds no value yet or extra is out of
// range.
bool LASrasterCells::read_statistic(const uint8_t* buffer, uint32_t place, uint32_t extra, double* value) const {
  const uint32_t bits = source_bits(static_cast<uint8_t>(type.source));
  const bool is_signed = type.source == Source::z || type.source == Source::scan_angle;
  const uint8_t* values = buffer + layer_offset[0];
  switch (type.stat) {
    case Stat::lowest:
    case Stat::highest:
      // A lowest or highest cell has only component 0.
      if (extra != 0 || !get_field(buffer + layer_offset[1], place, 1)) return false;
      *value = load_value(values, place, bits, is_signed);
      return true;
    case Stat::range:
      if (extra > 1 || !get_field(buffer + layer_offset[2], place, 1)) return false;
      *value = load_value(buffer + layer_offset[extra], place, bits, is_signed);
      return true;
    case Stat::index:
      if (extra > 1 || !get_field(buffer + layer_offset[2], place, 1)) return false;
      *value = load<int32_t>(buffer + layer_offset[extra] + 4 * place);
      return true;
    case Stat::mean:
    case Stat::stddev: {
      const uint16_t n = load<uint16_t>(buffer + layer_offset[1] + 2 * place);
      if (n == 0) return false;
      if (type.stat == Stat::mean) {
        if (extra > 1) return false;
        *value = extra == 0 ? static_cast<double>(load<float>(values + 4 * place)) : n;
        return true;
      }
      const float mean = load<float>(values + 8 * place);
      const float m2 = load<float>(values + 8 * place + 4);
      switch (extra) {
        // The population deviation sqrt(m2 / n); a slightly negative m2 from float rounding is
        // read as 0.
        case 0: *value = std::sqrt(m2 > 0.0f ? m2 / static_cast<double>(n) : 0.0); return true;
        case 1: *value = mean; return true;
        case 2: *value = n; return true;
        default: return false;
      }
    }
  }
  return false;
}

// Reads component extra of the cell at place; which components exist depends on the family, and
// false means the cell holds nothing or has no such component.
bool LASrasterCells::read(const uint8_t* buffer, uint32_t place, uint32_t extra, double* value) const {
  const uint8_t* layer0 = buffer + layer_offset[0];
  switch (type.family) {
    case Family::occupancy:
      if (extra != 0 || !get_field(layer0, place, 1)) return false;
      *value = 1;
      return true;

    case Family::counter: {
      uint32_t count;
      switch (type.counter_bits) {
        case 8: count = layer0[place]; break;
        case 16: count = load<uint16_t>(layer0 + 2 * place); break;
        case 32: count = load<uint32_t>(layer0 + 4 * place); break;
        default: count = get_field(layer0, place, type.counter_bits); break;
      }
      // A zero count is read as an empty cell.
      if (extra != 0 || count == 0) return false;
      *value = count;
      return true;
    }

    case Family::pair: {
      uint32_t a, b;
      if (type.wide_pair) {
        a = load<uint16_t>(layer0 + 4 * place);
        b = load<uint16_t>(layer0 + 4 * place + 2);
      } else {
        a = layer0[2 * place];
        b = layer0[2 * place + 1];
      }
      // extra 0 is the first half and extra 1 the second; a cell with both at zero is empty.
      if (extra > 1 || (a == 0 && b == 0)) return false;
      *value = extra == 0 ? a : b;
      return true;
    }

    case Family::statistic:
      return read_statistic(buffer, place, extra, value);

    case Family::xyz_random: {
      const uint16_t n = load<uint16_t>(buffer + layer_offset[1] + 2 * place);
      if (extra > 3 || n == 0) return false;
      *value = extra == 3 ? n : load<int32_t>(layer0 + 12 * place + 4 * extra);
      return true;
    }

    case Family::return_type:
      if (extra > 1 || !get_field(buffer + layer_offset[2], place, 1)) return false;
      *value = extra == 0 ? static_cast<double>(load<int32_t>(layer0 + 4 * place))
                          : static_cast<double>(get_field(buffer + layer_offset[1], place, 2));
      return true;

    case Family::rgb:
      if (extra > 2 || !get_field(buffer + layer_offset[1], place, 1)) return false;
      *value = layer0[3 * place + extra];
      return true;

    case Family::variety: {
      const uint32_t words = type.extended_variety ? 8 : 1;
      const uint8_t* cell = layer0 + 4 * words * place;
      bool any = false;
      // A cell with no class bit set is empty; each component is one 32-bit word of class bits.
      for (uint32_t i = 0; i < words; i++) any = any || load<uint32_t>(cell + 4 * i) != 0;
      if (extra >= words || !any) return false;
      *value = load<uint32_t>(cell + 4 * extra);
      return true;
    }

    case Family::value:
      if (extra != 0 || !get_field(buffer + layer_offset[1], place, 1)) return false;
      *value = load<int32_t>(layer0 + 4 * place);
      return true;

    case Family::mean_xyz: {
      const uint8_t* cell = layer0 + 16 * place;
      const uint32_t n = load<uint32_t>(cell);
      if (extra > 3 || n == 0) return false;
      *value = extra == 0 ? static_cast<double>(n) : load<float>(cell + 4 * extra);
      return true;
    }
  }
  return false;
}

// Unsets bit place of the first layer; meaningful only for occupancy, as can_clear tells.
bool LASrasterCells::clear(uint8_t* buffer, uint32_t place) const {
  uint8_t* layer0 = buffer + layer_offset[0];
  if (!get_field(layer0, place, 1)) return false;
  put_field(layer0, place, 1, 0);
  return true;
}

// Only for types can_set allows; a value cell also gets its valid bit, while counters store the
// value clamped to their width.
void LASrasterCells::set(uint8_t* buffer, uint32_t place, int32_t value) const {
  uint8_t* layer0 = buffer + layer_offset[0];
  if (type.family == Family::value) {
    store<int32_t>(layer0 + 4 * place, value);
    put_field(buffer + layer_offset[1], place, 1, 1);
  } else if (type.counter_bits == 8) {
    // For example -5 stores 0 and 300 stores 255.
    layer0[place] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  } else if (type.counter_bits == 16) {
    store<uint16_t>(layer0 + 2 * place, static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value));
  } else {
    // The full 32-bit range is reachable only through the bit pattern.
    store<uint32_t>(layer0 + 4 * place, static_cast<uint32_t>(value));
  }
}
