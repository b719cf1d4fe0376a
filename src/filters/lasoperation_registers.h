// Operations on the sixteen registers of a transform and on extra-bytes
// attributes: values in and out of registers, arithmetic between
// registers, attributes set, scaled, copied and loaded from a text file.
#ifndef TIECHECK_FILTERS_LASOPERATION_REGISTERS_H
#define TIECHECK_FILTERS_LASOPERATION_REGISTERS_H

#include <cstdio>
#include <string>

#include "filters/lasoperation.h"

// An operation on registers: holds the transform's register array.
class LASoperationRegister : public LASoperation {
 public:
  // Each subclass forwards its last constructor argument here. The transform() methods index this
  // member directly with their stored register numbers; no constructor in this header checks those
  // numbers.
  explicit LASoperationRegister(LASregisters registers) : registers(registers) {}
 protected:
  LASregisters registers;
};

class LASoperationSetRegister : public LASoperationRegister {
 public:
  LASoperationSetRegister(uint32_t index, double value, LASregisters r)
      : LASoperationRegister(r), index(index), value(value) {}
  const char* name() const override { return "set_register"; }
  // The value is printed with add_double_g, while translate_register prints its offset with
  // add_double, so the two commands can format their numbers differently.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_double_g(value); }
  // The point is ignored. The register is overwritten with the same constant on every call, so
  // nothing another operation left in it survives this operation.
  void transform(LASpoint*) override { registers[index] = value; }
 private:
  uint32_t index;
  double value;
};

class LASoperationTranslateRegister : public LASoperationRegister {
 public:
  LASoperationTranslateRegister(uint32_t index, double offset, LASregisters r)
      : LASoperationRegister(r), index(index), offset(offset) {}
  const char* name() const override { return "translate_register"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_double(offset); }
  // This accumulates across points because nothing here restores the register. For example,
  // register 0 at 5 with offset 2 holds 7 after the first point and 9 after the second.
  void transform(LASpoint*) override { registers[index] += offset; }
 private:
  uint32_t index;
  double offset;
};

class LASoperationScaleRegister : public LASoperationRegister {
 public:
  LASoperationScaleRegister(uint32_t index, float factor, LASregisters r)
      : LASoperationRegister(r), index(index), factor(factor) {}
  const char* name() const override { return "scale_register"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_float(factor); }
  // Like translate_register, this compounds per point. For example, 3 scaled by 0.5 gives 1.5
  // after the first point and 0.75 after the second.
  void transform(LASpoint*) override { registers[index] *= factor; }
 private:
  uint32_t index;
  // Stored as float, so a factor passed in is rounded to single precision before any
  // multiplication, and add_float prints that rounded value.
  float factor;
};

// output = input1 (op) input2.
class LASoperationRegisterArithmetic : public LASoperationRegister {
 public:
  // The argument order is input1, input2, output, and write_command prints them in that same order
  // after the name.
  LASoperationRegisterArithmetic(uint32_t input1, uint32_t input2, uint32_t output, LASregisters r)
      : LASoperationRegister(r), input1(input1), input2(input2), output(output) {}
  // name() is virtual, so this one printer serves all four arithmetic subclasses, each of which
  // only supplies its name and its transform().
  void write_command(LAScommand& c) const override {
    c.option(name());
    c.add_unsigned(input1);
    c.add_unsigned(input2);
    c.add_unsigned(output);
  }
 protected:
  uint32_t input1, input2, output;
};

class LASoperationAddRegisters : public LASoperationRegisterArithmetic {
 public:
  using LASoperationRegisterArithmetic::LASoperationRegisterArithmetic;
  const char* name() const override { return "add_registers"; }
  // Both inputs are read before output is written, so output may equal an input. For example,
  // "add_registers 0 0 0" doubles register 0.
  void transform(LASpoint*) override { registers[output] = registers[input1] + registers[input2]; }
};

class LASoperationSubtractRegisters : public LASoperationRegisterArithmetic {
 public:
  using LASoperationRegisterArithmetic::LASoperationRegisterArithmetic;
  const char* name() const override { return "subtract_registers"; }
  // The order matters: with 5 in input1 and 3 in input2 the output gets 2, and with the two
  // swapped it gets -2.
  void transform(LASpoint*) override { registers[output] = registers[input1] - registers[input2]; }
};

class LASoperationMultiplyRegisters : public LASoperationRegisterArithmetic {
 public:
  using LASoperationRegisterArithmetic::LASoperationRegisterArithmetic;
  const char* name() const override { return "multiply_registers"; }
  // Same read-then-write order as add_registers. For example, "multiply_registers 1 1 1" squares
  // register 1.
  void transform(LASpoint*) override { registers[output] = registers[input1] * registers[input2]; }
};

class LASoperationDivideRegisters : public LASoperationRegisterArithmetic {
 public:
  using LASoperationRegisterArithmetic::LASoperationRegisterArithmetic;
  const char* name() const override { return "divide_registers"; }
  // The output is input1 divided by input2. For example, 9 in input1 and 3 in input2 store 3 in
  // output.
  void transform(LASpoint*) override { registers[output] = registers[input1] / registers[input2]; }
};

// ---------------------------------------------------------------------------
// Copies into registers.

class LASoperationCopyAttributeIntoRegister : public LASoperationRegister {
 public:
  // The argument order is attribute then register, the reverse of copy_register_into_attribute,
  // which takes the register first.
  LASoperationCopyAttributeIntoRegister(uint32_t attribute, uint32_t index, LASregisters r)
      : LASoperationRegister(r), attribute(attribute), index(index) {}
  const char* name() const override { return "copy_attribute_into_register"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(attribute); c.add_unsigned(index); }
  // Reports the extra-bytes field because transform() reads an attribute. The reverse copy only
  // writes one and does not override needed_fields().
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    // The unsigned attribute number is cast to int32_t to match the signature of
    // get_attribute_as_float.
    registers[index] = point->get_attribute_as_float(static_cast<int32_t>(attribute));
  }
 private:
  uint32_t attribute, index;
};

// A register operation with one register index printed "%u".
class LASoperationOneRegister : public LASoperationRegister {
 public:
  // Subclasses inherit this constructor with a using-declaration and add only name(),
  // needed_fields() and transform().
  LASoperationOneRegister(uint32_t index, LASregisters r) : LASoperationRegister(r), index(index) {}
  // Prints just the operation name and the one register number. Subclasses that need more
  // parameters derive from LASoperationRegister instead.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); }
 protected:
  uint32_t index;
};

class LASoperationCopyIntensityIntoRegister : public LASoperationOneRegister {
 public:
  using LASoperationOneRegister::LASoperationOneRegister;
  const char* name() const override { return "copy_intensity_into_register"; }
  uint32_t needed_fields() const override { return LASfield::intensity; }
  // The intensity is read as a number into the register, where later arithmetic operations can
  // work on it.
  void transform(LASpoint* point) override { registers[index] = point->intensity; }
};

class LASoperationCopyUserDataIntoRegister : public LASoperationOneRegister {
 public:
  using LASoperationOneRegister::LASoperationOneRegister;
  const char* name() const override { return "copy_user_data_into_register"; }
  uint32_t needed_fields() const override { return LASfield::user_data; }
  // Pairs with copy_register_into_user_data, which writes a register back into user_data through
  // clamp8u.
  void transform(LASpoint* point) override { registers[index] = point->user_data; }
};

class LASoperationCopyPointSourceIntoRegister : public LASoperationOneRegister {
 public:
  using LASoperationOneRegister::LASoperationOneRegister;
  const char* name() const override { return "copy_point_source_into_register"; }
  uint32_t needed_fields() const override { return LASfield::point_source; }
  // Reads point_source_ID. The reverse operation, copy_register_into_point_source, writes it back
  // through clamp16.
  void transform(LASpoint* point) override { registers[index] = point->point_source_ID; }
};

// Channel 0 to 3 (R, G, B, NIR); the name follows the channel.
class LASoperationCopyRBGNIRintoRegister : public LASoperationOneRegister {
 public:
  // channel & 3 keeps the channel in 0..3, so both names[channel] and rgb[channel] stay in range.
  // For example, channel 5 becomes 1 and is treated as G.
  LASoperationCopyRBGNIRintoRegister(uint32_t channel, uint32_t index, LASregisters r)
      : LASoperationOneRegister(index, r), channel(channel & 3) {}
  const char* name() const override {
    static const char* const names[4] = {"copy_R_into_register", "copy_G_into_register", "copy_B_into_register",
                                         "copy_NIR_into_register"};
    // The printed name encodes the channel, so the channel itself never appears as a separate
    // argument in write_command.
    return names[channel];
  }
  // Only channel 3 reads the near-infrared value, so it alone asks for the nir field; channels
  // 0..2 ask for rgb.
  uint32_t needed_fields() const override { return channel == 3 ? LASfield::nir : LASfield::rgb; }
  // rgb[3] holds NIR, the same element that copy_NIR_into_intensity reads.
  void transform(LASpoint* point) override { registers[index] = point->rgb[channel]; }
 private:
  uint32_t channel;
};

// ---------------------------------------------------------------------------
// Copies out of registers.

class LASoperationCopyRegisterIntoIntensity : public LASoperationOneRegister {
 public:
  using LASoperationOneRegister::LASoperationOneRegister;
  const char* name() const override { return "copy_register_into_intensity"; }
  // The register value goes through LASconvert::clamp16 before it is stored in intensity. Like the
  // other copies out of registers, this operation does not override needed_fields(), because it
  // only writes the point.
  void transform(LASpoint* point) override { point->intensity = LASconvert::clamp16(registers[index]); }
};

class LASoperationCopyRegisterIntoUserData : public LASoperationOneRegister {
 public:
  using LASoperationOneRegister::LASoperationOneRegister;
  const char* name() const override { return "copy_register_into_user_data"; }
  // The user_data counterpart of the intensity copy, converted with clamp8u instead of clamp16.
  void transform(LASpoint* point) override { point->user_data = LASconvert::clamp8u(registers[index]); }
};

class LASoperationCopyRegisterIntoPointSource : public LASoperationOneRegister {
 public:
  using LASoperationOneRegister::LASoperationOneRegister;
  const char* name() const override { return "copy_register_into_point_source"; }
  // Uses clamp16 like the intensity copy, since point_source_ID is filled in the same way.
  void transform(LASpoint* point) override { point->point_source_ID = LASconvert::clamp16(registers[index]); }
};

class LASoperationCopyRegisterIntoAttribute : public LASoperationRegister {
 public:
  // The register comes first and the attribute second, which is the opposite of
  // copy_attribute_into_register.
  LASoperationCopyRegisterIntoAttribute(uint32_t index, uint32_t attribute, LASregisters r)
      : LASoperationRegister(r), index(index), attribute(attribute) {}
  const char* name() const override { return "copy_register_into_attribute"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_unsigned(attribute); }
  void transform(LASpoint* point) override {
    // The register value is passed unchanged to set_attribute_as_float, so any conversion to the
    // attribute's stored type happens inside LASpoint.
    point->set_attribute_as_float(static_cast<int32_t>(attribute), registers[index]);
  }
 private:
  uint32_t index, attribute;
};

// ---------------------------------------------------------------------------
// Attributes.

class LASoperationSetAttribute : public LASoperation {
 public:
  // Derives from LASoperation directly, since no register is involved, and takes no LASregisters
  // argument.
  LASoperationSetAttribute(uint32_t index, double value) : index(index), value(value) {}
  const char* name() const override { return "set_attribute"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_double_g(value); }
  // Only writes the attribute, so there is no needed_fields() override, unlike the translate and
  // scale variants below.
  void transform(LASpoint* point) override { point->set_attribute_as_float(static_cast<int32_t>(index), value); }
 private:
  uint32_t index;
  double value;
};

class LASoperationTranslateAttribute : public LASoperation {
 public:
  LASoperationTranslateAttribute(uint32_t index, double offset) : index(index), offset(offset) {}
  const char* name() const override { return "translate_attribute"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_double(offset); }
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  // This is read-modify-write on the same attribute. For example, a value of 10 with offset 2.5
  // becomes 12.5.
  void transform(LASpoint* point) override {
    const int32_t i = static_cast<int32_t>(index);
    point->set_attribute_as_float(i, point->get_attribute_as_float(i) + offset);
  }
 private:
  uint32_t index;
  double offset;
};

class LASoperationScaleAttribute : public LASoperation {
 public:
  LASoperationScaleAttribute(uint32_t index, float factor) : index(index), factor(factor) {}
  const char* name() const override { return "scale_attribute"; }
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_float(factor); }
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  // Same read-modify-write pattern with a float factor. For example, 4 scaled by 0.5 becomes 2.
  void transform(LASpoint* point) override {
    const int32_t i = static_cast<int32_t>(index);
    point->set_attribute_as_float(i, point->get_attribute_as_float(i) * factor);
  }
 private:
  uint32_t index;
  float factor;
};

// The attribute receives get_z(), the z value returned by LASpoint, and the operation reports the
// z field as needed.
LAS_OPERATION_1(LASoperationCopyZIntoAttribute, "copy_z_into_attribute", LASfield::z, uint32_t, index, add_unsigned,
                point->set_attribute_as_float(static_cast<int32_t>(index), point->get_z()));
// The intensity integer is stored as the attribute's float value.
LAS_OPERATION_1(LASoperationCopyIntensityIntoAttribute, "copy_intensity_into_attribute", LASfield::intensity,
                uint32_t, index, add_unsigned,
                point->set_attribute_as_float(static_cast<int32_t>(index), point->intensity));
// The user_data byte is stored as the attribute's float value.
LAS_OPERATION_1(LASoperationCopyUserDataIntoAttribute, "copy_user_data_into_attribute", LASfield::user_data,
                uint32_t, index, add_unsigned,
                point->set_attribute_as_float(static_cast<int32_t>(index), point->user_data));

// One value a point from a text file: lines that do not scan as a number
// are skipped; at the end of the file points stay unchanged. reset() reads
// the file again from its first line.
class LASoperationLoadAttributeFromText : public LASoperation {
 public:
  // Opens the file at once. If fopen fails, file stays null and every transform() returns without
  // touching the point.
  LASoperationLoadAttributeFromText(uint32_t index, const char* file_name);
  // Closes the file if it is still open. After end of file transform() has already closed it and
  // set it to null.
  ~LASoperationLoadAttributeFromText() override;
  const char* name() const override { return "load_attribute_from_text"; }
  // The file name is printed with add_quoted, as the map operations in the values header also do.
  void write_command(LAScommand& c) const override { c.option(name()); c.add_unsigned(index); c.add_quoted(file_name.c_str()); }
  void transform(LASpoint* point) override;
  // Calls the base reset() first, then closes any open handle and reopens the file by its stored
  // name, so the next point again receives the first number in the file.
  void reset() override;
 private:
  uint32_t index;
  std::string file_name;
  // Null both when the file could not be opened and after it has been read to the end.
  FILE* file = nullptr;
};

#endif
