// Operations on coordinates: scaled x, y and z through the write-back with
// overflow counting, and the raw 32-bit integers changed directly.
#ifndef TIECHECK_FILTERS_LASOPERATION_COORDINATES_H
#define TIECHECK_FILTERS_LASOPERATION_COORDINATES_H

#include "filters/lasoperation.h"

// ---------------------------------------------------------------------------
// Translations and scalings of one axis. Axis 0 x, 1 y, 2 z.

class LASoperationTranslateX : public LASoperation {
 public:
  explicit LASoperationTranslateX(double offset) : offset(offset) {}
  const char* name() const override { return "translate_x"; }
  // Emits the option name, then the arguments in constructor order, the pattern every operation
  // here follows.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(offset); }
  // Offsets are in scaled units: 0.5 moves a point at 100.25 to 100.75.
  void transform(LASpoint* point) override { store_x(point, point->get_x() + offset); }
  double get_offset() const { return offset; }
 private:
  double offset;
};

class LASoperationTranslateY : public LASoperation {
 public:
  explicit LASoperationTranslateY(double offset) : offset(offset) {}
  const char* name() const override { return "translate_y"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(offset); }
  void transform(LASpoint* point) override { store_y(point, point->get_y() + offset); }
 private:
  double offset;
};

class LASoperationTranslateZ : public LASoperation {
 public:
  explicit LASoperationTranslateZ(double offset) : offset(offset) {}
  const char* name() const override { return "translate_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(offset); }
  // Declares z as needed because transform reads and writes it; TranslateX and TranslateY do not
  // override needed_fields.
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override { store_z(point, point->get_z() + offset); }
 private:
  double offset;
};

class LASoperationTranslateXYZ : public LASoperation {
 public:
  LASoperationTranslateXYZ(double x, double y, double z) : offset{x, y, z} {}
  const char* name() const override { return "translate_xyz"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::z; }
  // Each new value depends only on its own axis, so the order of the three stores does not change
  // the result.
  void transform(LASpoint* point) override {
    store_x(point, point->get_x() + offset[0]);
    store_y(point, point->get_y() + offset[1]);
    store_z(point, point->get_z() + offset[2]);
  }
 private:
  double offset[3];
};

class LASoperationTranslateThenScaleX : public LASoperation {
 public:
  LASoperationTranslateThenScaleX(double offset, double scale) : offset(offset), scale(scale) {}
  const char* name() const override { return "translate_then_scale_x"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(offset); c.add_double(scale); }
  // Offset first, then scale: offset -100 and scale 2 map x = 150 to (150 - 100) * 2 = 100, where
  // scaling first and then translating would give 200.
  void transform(LASpoint* point) override { store_x(point, (point->get_x() + offset) * scale); }
 private:
  double offset, scale;
};

class LASoperationTranslateThenScaleY : public LASoperation {
 public:
  LASoperationTranslateThenScaleY(double offset, double scale) : offset(offset), scale(scale) {}
  const char* name() const override { return "translate_then_scale_y"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(offset); c.add_double(scale); }
  void transform(LASpoint* point) override { store_y(point, (point->get_y() + offset) * scale); }
 private:
  double offset, scale;
};

class LASoperationTranslateThenScaleZ : public LASoperation {
 public:
  LASoperationTranslateThenScaleZ(double offset, double scale) : offset(offset), scale(scale) {}
  const char* name() const override { return "translate_then_scale_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(offset); c.add_double(scale); }
  uint32_t needed_fields() const override { return LASfield::z; }
  // Same order as the x and y variants, applied to z, which is why z is declared as needed.
  void transform(LASpoint* point) override { store_z(point, (point->get_z() + offset) * scale); }
 private:
  double offset, scale;
};

class LASoperationScaleX : public LASoperation {
 public:
  explicit LASoperationScaleX(double scale) : scale(scale) {}
  const char* name() const override { return "scale_x"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(scale); }
  // Scaling is about zero, not about the data's centre: scale 2 moves x = 10 to 20 and x = -10 to
  // -20.
  void transform(LASpoint* point) override { store_x(point, point->get_x() * scale); }
 private:
  double scale;
};

class LASoperationScaleY : public LASoperation {
 public:
  explicit LASoperationScaleY(double scale) : scale(scale) {}
  const char* name() const override { return "scale_y"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(scale); }
  void transform(LASpoint* point) override { store_y(point, point->get_y() * scale); }
 private:
  double scale;
};

class LASoperationScaleZ : public LASoperation {
 public:
  explicit LASoperationScaleZ(double scale) : scale(scale) {}
  const char* name() const override { return "scale_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(scale); }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override { store_z(point, point->get_z() * scale); }
 private:
  double scale;
};

class LASoperationScaleXYZ : public LASoperation {
 public:
  // Three independent factors; a factor of -1 mirrors that axis about zero.
  LASoperationScaleXYZ(double x, double y, double z) : scale{x, y, z} {}
  const char* name() const override { return "scale_xyz"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    store_x(point, point->get_x() * scale[0]);
    store_y(point, point->get_y() * scale[1]);
    store_z(point, point->get_z() * scale[2]);
  }
 private:
  double scale[3];
};

// ---------------------------------------------------------------------------
// Clamps: write back only when they clamp.

class LASoperationClampZ : public LASoperation {
 public:
  LASoperationClampZ(double below, double above) : below(below), above(above) {}
  const char* name() const override { return "clamp_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(below); c.add_double(above); }
  uint32_t needed_fields() const override { return LASfield::z; }
  // With bounds 0 and 10, z = -3 becomes 0, z = 12 becomes 10 and z = 5 keeps its raw Z untouched.
  // The lower bound is tested first, so with below 10 and above 0 a z of 5 becomes 10 and a z of
  // 12 becomes 0.
  void transform(LASpoint* point) override {
    const double z = point->get_z();
    if (z < below) {
      store_z(point, below);
    } else if (z > above) {
      store_z(point, above);
    }
  }
 private:
  double below, above;
};

class LASoperationClampZbelow : public LASoperation {
 public:
  explicit LASoperationClampZbelow(double below) : below(below) {}
  const char* name() const override { return "clamp_z_below"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(below); }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    // Strict comparison: a point exactly at below is not rewritten.
    if (point->get_z() < below) store_z(point, below);
  }
 private:
  double below;
};

class LASoperationClampZabove : public LASoperation {
 public:
  explicit LASoperationClampZabove(double above) : above(above) {}
  const char* name() const override { return "clamp_z_above"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_double(above); }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    // Strict comparison: a point exactly at above is not rewritten.
    if (point->get_z() > above) store_z(point, above);
  }
 private:
  double above;
};

// ---------------------------------------------------------------------------
// Rotations about a centre in one plane, and the three transformations.

class LASoperationRotate : public LASoperation {
 public:
  // angle is in degrees; center_a and center_b are the centre in the two axes each subclass names:
  // x and y, x and z, or y and z.
  LASoperationRotate(double angle, double center_a, double center_b);
  void write_command(LAScommand& c) const override;
 protected:
  // cos_angle and sin_angle are set once by the constructor and shared by the three subclasses'
  // transforms.
  double angle, center_a, center_b, cos_angle, sin_angle;
};

class LASoperationRotateXY : public LASoperationRotate {
 public:
  using LASoperationRotate::LASoperationRotate;
  const char* name() const override { return "rotate_xy"; }
  // A positive angle turns from the x axis toward the y axis: angle 90 takes a point one unit
  // along x from the centre to about one unit along y from it.
  void transform(LASpoint* point) override {
    const double dx = point->get_x() - center_a;
    const double dy = point->get_y() - center_b;
    store_x(point, dx * cos_angle - dy * sin_angle + center_a);
    store_y(point, dy * cos_angle + dx * sin_angle + center_b);
  }
};

class LASoperationRotateXZ : public LASoperationRotate {
 public:
  using LASoperationRotate::LASoperationRotate;
  const char* name() const override { return "rotate_xz"; }
  uint32_t needed_fields() const override { return LASfield::z; }
  // Same formula with z in place of y: angle 90 takes dx = 1, dz = 0 to x at the centre and z one
  // unit above it.
  void transform(LASpoint* point) override {
    const double dx = point->get_x() - center_a;
    const double dz = point->get_z() - center_b;
    store_x(point, dx * cos_angle - dz * sin_angle + center_a);
    store_z(point, dz * cos_angle + dx * sin_angle + center_b);
  }
};

class LASoperationRotateYZ : public LASoperationRotate {
 public:
  using LASoperationRotate::LASoperationRotate;
  const char* name() const override { return "rotate_yz"; }
  uint32_t needed_fields() const override { return LASfield::z; }
  // Same formula in the y-z plane, center_a being the y centre and center_b the z centre; both are
  // read before either store.
  void transform(LASpoint* point) override {
    const double dy = point->get_y() - center_a;
    const double dz = point->get_z() - center_b;
    store_y(point, dy * cos_angle - dz * sin_angle + center_a);
    store_z(point, dz * cos_angle + dy * sin_angle + center_b);
  }
};

// Seven parameters: tx, ty, tz, rx, ry, rz (arc seconds), scale difference
// (parts per million).
class LASoperationTransformHelmert : public LASoperation {
 public:
  LASoperationTransformHelmert(double tx, double ty, double tz, double rx, double ry, double rz, double ppm);
  const char* name() const override { return "transform_helmert"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override;
 private:
  // The seven arguments as given, in arc seconds and ppm, for write_command; parameters[0] to [2]
  // also serve as the translation in transform.
  double parameters[7];
  // Derived by the constructor: rx, ry and rz in radians and s the scale factor.
  double rx, ry, rz, s;
};

// Scale k, rotation w (arc seconds), tx, ty.
class LASoperationTransformAffine : public LASoperation {
 public:
  LASoperationTransformAffine(double k, double w, double tx, double ty);
  const char* name() const override { return "transform_affine"; }
  void write_command(LAScommand& c) const override;
  void transform(LASpoint* point) override;
 private:
  // k, w, tx and ty keep the arguments for write_command; cos_w and sin_w are derived from w once.
  // No z is read or written, so needed_fields is not overridden.
  double k, w, tx, ty, cos_w, sin_w;
};

// r11 r12 r13, r21 r22 r23, r31 r32 r33, tr1 tr2 tr3.
class LASoperationTransformMatrix : public LASoperation {
 public:
  explicit LASoperationTransformMatrix(const double values[12]);
  const char* name() const override { return "transform_matrix"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override;
 private:
  // m[0] to m[8] hold the rotation row by row and m[9] to m[11] the translation; each new
  // coordinate is one row dotted with (x, y, z) plus its translation entry.
  double m[12];
};

// ---------------------------------------------------------------------------
// Coordinates from attributes, registers and other fields.

class LASoperationCopyAttributeIntoX : public LASoperation {
 public:
  explicit LASoperationCopyAttributeIntoX(uint32_t index) : index(index) {}
  const char* name() const override { return "copy_attribute_into_x"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  // transform reads only the attribute, not the old x, so only the extra bytes are declared.
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    // The attribute value goes to store_x as a scaled coordinate, not as a raw integer.
    store_x(point, point->get_attribute_as_float(static_cast<int32_t>(index)));
  }
 private:
  uint32_t index;
};

class LASoperationCopyAttributeIntoY : public LASoperation {
 public:
  explicit LASoperationCopyAttributeIntoY(uint32_t index) : index(index) {}
  const char* name() const override { return "copy_attribute_into_y"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    // Same as the x variant, writing y.
    store_y(point, point->get_attribute_as_float(static_cast<int32_t>(index)));
  }
 private:
  uint32_t index;
};

class LASoperationCopyAttributeIntoZ : public LASoperation {
 public:
  explicit LASoperationCopyAttributeIntoZ(uint32_t index) : index(index) {}
  const char* name() const override { return "copy_attribute_into_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    // Same as the x variant; needed_fields names only the extra bytes, since the old z is never
    // read.
    store_z(point, point->get_attribute_as_float(static_cast<int32_t>(index)));
  }
 private:
  uint32_t index;
};

class LASoperationCopyRegisterIntoX : public LASoperation {
 public:
  LASoperationCopyRegisterIntoX(uint32_t index, LASregisters registers) : index(index), registers(registers) {}
  const char* name() const override { return "copy_register_into_x"; }
  // Only index is emitted; the registers are not part of the command.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  // registers is indexed with index as given, and the value is stored as a scaled x.
  void transform(LASpoint* point) override { store_x(point, registers[index]); }
 private:
  uint32_t index;
  LASregisters registers;
};

class LASoperationCopyRegisterIntoY : public LASoperation {
 public:
  LASoperationCopyRegisterIntoY(uint32_t index, LASregisters registers) : index(index), registers(registers) {}
  const char* name() const override { return "copy_register_into_y"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  void transform(LASpoint* point) override { store_y(point, registers[index]); }
 private:
  uint32_t index;
  LASregisters registers;
};

class LASoperationCopyRegisterIntoZ : public LASoperation {
 public:
  LASoperationCopyRegisterIntoZ(uint32_t index, LASregisters registers) : index(index), registers(registers) {}
  const char* name() const override { return "copy_register_into_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  void transform(LASpoint* point) override { store_z(point, registers[index]); }
 private:
  uint32_t index;
  LASregisters registers;
};

class LASoperationCopyIntensityIntoZ : public LASoperation {
 public:
  const char* name() const override { return "copy_intensity_into_z"; }
  uint32_t needed_fields() const override { return LASfield::intensity; }
  // The intensity integer becomes a scaled z: intensity 1200 gives z = 1200.0.
  void transform(LASpoint* point) override { store_z(point, point->intensity); }
};

class LASoperationCopyUserDataIntoZ : public LASoperation {
 public:
  const char* name() const override { return "copy_user_data_into_z"; }
  uint32_t needed_fields() const override { return LASfield::user_data; }
  // user_data 7 gives a scaled z of 7.0.
  void transform(LASpoint* point) override { store_z(point, point->user_data); }
};

// These two write back without counting overflows.
class LASoperationAddAttributeToZ : public LASoperation {
 public:
  explicit LASoperationAddAttributeToZ(uint32_t index) : index(index) {}
  const char* name() const override { return "add_attribute_to_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
  // Needs both fields because the attribute is added to the existing z, unlike the copy operations
  // that declare only the extra bytes.
  uint32_t needed_fields() const override { return LASfield::extra_bytes | LASfield::z; }
  void transform(LASpoint* point) override {
    // The attribute is added to the current scaled z before the sum is converted back to a raw
    // integer.
    const double z = point->get_z() + point->get_attribute_as_float(static_cast<int32_t>(index));
    // quantize uses the point's own z scale factor and offset, and low32 keeps the low 32 bits of
    // the result as the new raw Z.
    point->Z = low32(quantize(z, point->quantizer->z_scale_factor, point->quantizer->z_offset));
  }
 private:
  uint32_t index;
};

class LASoperationAddScaledAttributeToZ : public LASoperation {
 public:
  // scale is a float, and the product is formed before adding: attribute 4 with scale 0.5 adds 2
  // to z.
  LASoperationAddScaledAttributeToZ(uint32_t index, float scale) : index(index), scale(scale) {}
  const char* name() const override { return "add_scaled_attribute_to_z"; }
  // The scale is written with add_float_fixed, unlike the doubles of the other operations.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_float_fixed(scale); }
  uint32_t needed_fields() const override { return LASfield::extra_bytes | LASfield::z; }
  void transform(LASpoint* point) override {
    const double z = point->get_z() + point->get_attribute_as_float(static_cast<int32_t>(index)) * scale;
    point->Z = low32(quantize(z, point->quantizer->z_scale_factor, point->quantizer->z_offset));
  }
 private:
  uint32_t index;
  float scale;
};

// ---------------------------------------------------------------------------
// Raw integers: changed directly, without any check.

class LASoperationSwitchXY : public LASoperation {
 public:
  const char* name() const override { return "switch_x_y"; }
  void transform(LASpoint* point) override {
    // Exchanges only the raw integers; each axis keeps its own scale factor and offset, so the
    // scaled values swap exactly only where those match.
    const int32_t t = point->X;
    point->X = point->Y;
    point->Y = t;
  }
};

class LASoperationSwitchXZ : public LASoperation {
 public:
  const char* name() const override { return "switch_x_z"; }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    const int32_t t = point->X;
    point->X = point->Z;
    point->Z = t;
  }
};

class LASoperationSwitchYZ : public LASoperation {
 public:
  const char* name() const override { return "switch_y_z"; }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    const int32_t t = point->Y;
    point->Y = point->Z;
    point->Z = t;
  }
};

// 32-bit wrapping addition.
inline int32_t wrap_add(int32_t a, int32_t b) {
  // Adding as uint32_t wraps modulo 2^32 instead of overflowing a signed int, so 2147483647 + 1
  // gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

class LASoperationTranslateRawX : public LASoperation {
 public:
  explicit LASoperationTranslateRawX(int32_t offset) : offset(offset) {}
  const char* name() const override { return "translate_raw_x"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_int(offset); }
  // The offset is in raw units, so its scaled size depends on the x scale factor.
  void transform(LASpoint* point) override { point->X = wrap_add(point->X, offset); }
 private:
  int32_t offset;
};

class LASoperationTranslateRawY : public LASoperation {
 public:
  explicit LASoperationTranslateRawY(int32_t offset) : offset(offset) {}
  const char* name() const override { return "translate_raw_y"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_int(offset); }
  void transform(LASpoint* point) override { point->Y = wrap_add(point->Y, offset); }
 private:
  int32_t offset;
};

class LASoperationTranslateRawZ : public LASoperation {
 public:
  explicit LASoperationTranslateRawZ(int32_t offset) : offset(offset) {}
  const char* name() const override { return "translate_raw_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_int(offset); }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override { point->Z = wrap_add(point->Z, offset); }
 private:
  int32_t offset;
};

class LASoperationTranslateRawXYZ : public LASoperation {
 public:
  LASoperationTranslateRawXYZ(int32_t x, int32_t y, int32_t z) : offset{x, y, z} {}
  const char* name() const override { return "translate_raw_xyz"; }
  void write_command(LAScommand& c) const override {
    c.option(name());
    for (int32_t o : offset) c.add_int(o);
  }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    // Each axis wraps independently; no quantizer and no overflow count is involved.
    point->X = wrap_add(point->X, offset[0]);
    point->Y = wrap_add(point->Y, offset[1]);
    point->Z = wrap_add(point->Z, offset[2]);
  }
 private:
  int32_t offset[3];
};

// Per point the generator is seeded with the seed, draws r, and r becomes
// the next seed. The generator is the classic 15-bit linear congruential
// one (state × 214013 + 2531011, bits 16 to 30), the same on every
// platform.
class LASoperationTranslateRawXYatRandom : public LASoperation {
 public:
  // Each random offset lies between -max and +max raw units on its axis.
  LASoperationTranslateRawXYatRandom(int32_t max_x, int32_t max_y) : max_x(max_x), max_y(max_y) {}
  const char* name() const override { return "translate_raw_xy_at_random"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_int(max_x); c.add_int(max_y); }
  void transform(LASpoint* point) override;
  // Resetting the seed to 0 makes a new pass draw the same offsets again, so the same points in
  // the same order move the same way.
  void reset() override {
    LASoperation::reset();
    seed = 0;
  }
  // The generator: srand(seed) followed by one rand().
  static uint32_t draw(uint32_t seed) { return ((seed * 214013u + 2531011u) >> 16) & 0x7FFFu; }
 private:
  int32_t max_x, max_y;
  // Replaced by each point's draw, so the offsets depend on the order in which points arrive.
  uint32_t seed = 0;
};

class LASoperationClampRawZ : public LASoperation {
 public:
  LASoperationClampRawZ(int32_t below, int32_t above) : below(below), above(above) {}
  const char* name() const override { return "clamp_raw_z"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_int(below); c.add_int(above); }
  uint32_t needed_fields() const override { return LASfield::z; }
  void transform(LASpoint* point) override {
    // Bounds and Z are raw integers, so nothing is rounded: with 0 and 1000, raw Z -5 becomes 0
    // and 1500 becomes 1000.
    if (point->Z < below) {
      point->Z = below;
    } else if (point->Z > above) {
      point->Z = above;
    }
  }
 private:
  int32_t below, above;
};

#endif
