// The base of all transform operations: one change of one point record in
// place, together with the command-line text that rebuilds it, and the
// conversions and the coordinate write-back that many operations share.
//
// The concrete operations are split by group:
//   lasoperation_coordinates.h  x, y, z (scaled and raw)
//   lasoperation_values.h       intensity, scan angle, GPS time, returns,
//                               classification, flags, user data, point source
//   lasoperation_color.h        RGB, NIR, wave packets
//   lasoperation_registers.h    registers and extra-bytes attributes
#ifndef TIECHECK_FILTERS_LASOPERATION_H
#define TIECHECK_FILTERS_LASOPERATION_H

#include <cstddef>
#include <cstdint>

#include "filters/lascriterion.h"
#include "las/laspoint.h"
#include "las/lasquantizer.h"

// The sixteen registers of a transform, which the register operations share.
constexpr int LASregister_count = 16;
using LASregisters = double*;

class LASoperation {
 public:
  LASoperation() = default;
  LASoperation(const LASoperation&) = delete;
  LASoperation& operator=(const LASoperation&) = delete;
  virtual ~LASoperation() = default;

  // The fixed name, such as "translate_z".
  virtual const char* name() const = 0;

  // The command-line form ("-name " and the parameters, each followed by a
  // blank) into `string`, with snprintf semantics; returns its full length.
  int format_command(char* string, size_t size) const;
  // The same into a builder; by default "-name " without parameters.
  virtual void write_command(LAScommand& command) const;

  // Selective-decompression mask of the fields transform() reads (LASfield).
  virtual uint32_t needed_fields() const { return 0; }

  // Changes the point. Called once per point in stream order.
  virtual void transform(LASpoint* point) = 0;

  // Before each input file: the overflow counter back to 0 (and the
  // per-operation resets of the stateful operations).
  virtual void reset() { overflow = 0; }

  // Coordinates that did not fit into 32 bits since the last reset.
  int64_t get_overflow() const { return overflow; }

 protected:
  // The coordinate write-back: rounds the real coordinate half away from
  // zero (deciding by the value against the offset) into 64 bits, stores
  // the low 32 bits and counts an overflow when it does not fit.
  static int64_t quantize(double value, double scale, double offset) {
    return LASquantizer::quantize64(value, scale, offset);
  }
  static int32_t low32(int64_t q) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q))); }
  void store_x(LASpoint* point, double x) {
    const int64_t q = quantize(x, point->quantizer->x_scale_factor, point->quantizer->x_offset);
    point->X = low32(q);
    if (!LASquantizer::fits_int32(q)) overflow++;
  }
  void store_y(LASpoint* point, double y) {
    const int64_t q = quantize(y, point->quantizer->y_scale_factor, point->quantizer->y_offset);
    point->Y = low32(q);
    if (!LASquantizer::fits_int32(q)) overflow++;
  }
  void store_z(LASpoint* point, double z) {
    const int64_t q = quantize(z, point->quantizer->z_scale_factor, point->quantizer->z_offset);
    point->Z = low32(q);
    if (!LASquantizer::fits_int32(q)) overflow++;
  }

  int64_t overflow = 0;
};

// Operations without parameters, and with one or two parameters printed by
// the named LAScommand adders (add_double, add_float, add_int, ...), whose
// whole effect is the statements that end the macro's arguments, on `point`.
#define LAS_OPERATION_0(CLASS, NAME, MASK, ...)                            \
  class CLASS : public LASoperation {                                       \
   public:                                                                  \
    const char* name() const override { return NAME; }                      \
    uint32_t needed_fields() const override { return MASK; }                \
    void transform(LASpoint* point) override { (void)point; __VA_ARGS__; }                      \
  }

#define LAS_OPERATION_1(CLASS, NAME, MASK, TYPE1, P1, ADD1, ...)           \
  class CLASS : public LASoperation {                                       \
   public:                                                                  \
    explicit CLASS(TYPE1 P1) : P1(P1) {}                                    \
    const char* name() const override { return NAME; }                      \
    void write_command(LAScommand& out) const override {                    \
      out.option(name());                                                   \
      out.ADD1(P1);                                                         \
    }                                                                       \
    uint32_t needed_fields() const override { return MASK; }                \
    void transform(LASpoint* point) override { (void)point; __VA_ARGS__; }                      \
                                                                            \
   private:                                                                 \
    TYPE1 P1;                                                               \
  }

#define LAS_OPERATION_2(CLASS, NAME, MASK, TYPE1, P1, ADD1, TYPE2, P2, ADD2, ...) \
  class CLASS : public LASoperation {                                              \
   public:                                                                         \
    CLASS(TYPE1 P1, TYPE2 P2) : P1(P1), P2(P2) {}                                  \
    const char* name() const override { return NAME; }                             \
    void write_command(LAScommand& out) const override {                           \
      out.option(name());                                                          \
      out.ADD1(P1);                                                                \
      out.ADD2(P2);                                                                \
    }                                                                              \
    uint32_t needed_fields() const override { return MASK; }                       \
    void transform(LASpoint* point) override { (void)point; __VA_ARGS__; }                             \
                                                                                   \
   private:                                                                        \
    TYPE1 P1;                                                                      \
    TYPE2 P2;                                                                      \
  }

// Conversions shared by many operations.
namespace LASconvert {
// <= 0 gives 0, >= 65535 gives 65535, otherwise truncated toward zero
// (NaN gives 0).
inline uint16_t clamp16(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<uint16_t>(v);
}
inline uint16_t clamp16f(float v) { return clamp16(static_cast<double>(v)); }
// <= 0 gives 0, >= 255 gives 255, otherwise truncated (NaN gives 0).
inline uint8_t clamp8u(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}
// Rounded half away from zero, then clamped to -128 .. 127 (NaN gives 0).
inline int8_t clamp8s(float v) {
  if (v != v) return 0;
  const float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
  if (r <= -128.0f) return -128;
  if (r >= 127.0f) return 127;
  return static_cast<int8_t>(r);
}
// Half away from zero into 64 bits with the out-of-range cases defined.
inline int64_t round64(double v) { return LASquantizer::round64(v); }
// The classification of a point as the copy operations read it: the legacy
// class, or the extended class when the legacy class is 0.
inline uint8_t class_of(const LASpoint* point) {
  return point->classification ? point->classification : point->extended_classification;
}
}  // namespace LASconvert

#endif
