// Operations on colours (16-bit red, green, blue and near infrared) and
// wave packets.
#ifndef TIECHECK_FILTERS_LASOPERATION_COLOR_H
#define TIECHECK_FILTERS_LASOPERATION_COLOR_H

#include <string>
#include <vector>

#include "filters/lasoperation.h"

// needed_fields stays 0 because nothing is read. Values are converted to uint16_t, so 70000 wraps
// to 4464.
class LASoperationSetRGB : public LASoperation {
 public:
  LASoperationSetRGB(int32_t r, int32_t g, int32_t b) : rgb{r, g, b} {}
  const char* name() const override { return "set_RGB"; }
  void write_command(LAScommand& c) const override;
  void transform(LASpoint* point) override {
    for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(rgb[k]);
  }
 private:
  int32_t rgb[3];
};

// For a class below 32 the legacy class is compared (LASoperationSetRGBofClass),
// above it the extended class (LASoperationSetRGBofExtendedClass).
class LASoperationSetRGBofClass : public LASoperation {
 public:
  // Only the legacy classification is compared here.
  LASoperationSetRGBofClass(int32_t c, int32_t r, int32_t g, int32_t b) : c(c), rgb{r, g, b} {}
  const char* name() const override { return "set_RGB_of_class"; }
  void write_command(LAScommand& command) const override;
  uint32_t needed_fields() const override { return LASfield::classification; }
  void transform(LASpoint* point) override {
    if (point->classification == c) {
      for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(rgb[k]);
    }
  }
 protected:
  int32_t c;
  int32_t rgb[3];
};

// Inherits constructor, parameters and command text, and compares the extended classification
// instead.
class LASoperationSetRGBofExtendedClass : public LASoperationSetRGBofClass {
 public:
  using LASoperationSetRGBofClass::LASoperationSetRGBofClass;
  void transform(LASpoint* point) override {
    if (point->extended_classification == c) {
      for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(rgb[k]);
    }
  }
};

// The product is computed in float and clamped, so 40000 × 2 gives 65535 and a negative scale
// gives 0.
class LASoperationScaleRGB : public LASoperation {
 public:
  LASoperationScaleRGB(float r, float g, float b) : scale{r, g, b} {}
  const char* name() const override { return "scale_RGB"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::rgb; }
  void transform(LASpoint* point) override {
    for (int k = 0; k < 3; k++) point->rgb[k] = LASconvert::clamp16f(point->rgb[k] * scale[k]);
  }
 private:
  float scale[3];
};

// Right shift by 8, so 0xFF00 becomes 0xFF.
LAS_OPERATION_0(LASoperationScaleRGBdown, "scale_RGB_down", LASfield::rgb,
                for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(point->rgb[k] >> 8));
// The shift keeps only the low 16 bits, so 300 becomes 76800 and is stored as 11264.
LAS_OPERATION_0(LASoperationScaleRGBup, "scale_RGB_up", LASfield::rgb,
                for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(point->rgb[k] << 8));
// The three channels are shifted together only when any of them is 256 or more, which keeps their
// ratio; (300, 10, 10) becomes (1, 0, 0).
LAS_OPERATION_0(LASoperationScaleRGBto8bit, "scale_RGB_to_8bit", LASfield::rgb, {
  if (point->rgb[0] >= 256 || point->rgb[1] >= 256 || point->rgb[2] >= 256) {
    for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(point->rgb[k] >> 8);
  }
});
// Shifted only when all three channels are below 256, so colours already in 16 bits stay
// untouched.
LAS_OPERATION_0(LASoperationScaleRGBto16bit, "scale_RGB_to_16bit", LASfield::rgb, {
  if (point->rgb[0] < 256 && point->rgb[1] < 256 && point->rgb[2] < 256) {
    for (int k = 0; k < 3; k++) point->rgb[k] = static_cast<uint16_t>(point->rgb[k] << 8);
  }
});
// Values of 256 or more are set to 255, not scaled, so other channels keep their value.
LAS_OPERATION_0(LASoperationClampRGBto8Bit, "clamp_RGB_to_8bit", LASfield::rgb,
                for (int k = 0; k < 3; k++) if (point->rgb[k] >= 256) point->rgb[k] = 255);

// Reads nothing, hence mask 0; the value wraps into 16 bits like set_RGB.
LAS_OPERATION_1(LASoperationSetNIR, "set_NIR", 0, int32_t, value, add_int,
                point->rgb[3] = static_cast<uint16_t>(value));
LAS_OPERATION_1(LASoperationScaleNIR, "scale_NIR", LASfield::nir, float, scale, add_float,
                point->rgb[3] = LASconvert::clamp16f(point->rgb[3] * scale));
LAS_OPERATION_0(LASoperationScaleNIRdown, "scale_NIR_down", LASfield::nir,
                point->rgb[3] = static_cast<uint16_t>(point->rgb[3] >> 8));
LAS_OPERATION_0(LASoperationScaleNIRup, "scale_NIR_up", LASfield::nir,
                point->rgb[3] = static_cast<uint16_t>(point->rgb[3] << 8));
// NIR is tested on its own, with no regard to the RGB channels.
LAS_OPERATION_0(LASoperationScaleNIRto8bit, "scale_NIR_to_8bit", LASfield::nir,
                if (point->rgb[3] >= 256) point->rgb[3] = static_cast<uint16_t>(point->rgb[3] >> 8));
LAS_OPERATION_0(LASoperationScaleNIRto16bit, "scale_NIR_to_16bit", LASfield::nir,
                if (point->rgb[3] < 256) point->rgb[3] = static_cast<uint16_t>(point->rgb[3] << 8));

LAS_OPERATION_0(LASoperationSwitchRG, "switch_R_G", LASfield::rgb, {
  const uint16_t t = point->rgb[0];
  point->rgb[0] = point->rgb[1];
  point->rgb[1] = t;
});
LAS_OPERATION_0(LASoperationSwitchRB, "switch_R_B", LASfield::rgb, {
  const uint16_t t = point->rgb[0];
  point->rgb[0] = point->rgb[2];
  point->rgb[2] = t;
});
LAS_OPERATION_0(LASoperationSwitchGB, "switch_G_B", LASfield::rgb, {
  const uint16_t t = point->rgb[1];
  point->rgb[1] = point->rgb[2];
  point->rgb[2] = t;
});
// Red and green are saved first because they are overwritten. NIR moves to red, red to green and
// green to blue, so blue is lost and NIR stays as it was.
LAS_OPERATION_0(LASoperationSwitchRGBItoCIR, "switch_RGBI_into_CIR", LASfield::rgb | LASfield::nir, {
  const uint16_t red = point->rgb[0];
  const uint16_t green = point->rgb[1];
  point->rgb[0] = point->rgb[3];
  point->rgb[1] = red;
  point->rgb[2] = green;
});
// The same rotation with intensity in place of NIR, so the fourth channel is left as it was.
LAS_OPERATION_0(LASoperationSwitchRGBIntensitytoCIR, "switch_RGB_intensity_into_CIR",
                LASfield::rgb | LASfield::intensity, {
                  const uint16_t red = point->rgb[0];
                  const uint16_t green = point->rgb[1];
                  point->rgb[0] = point->intensity;
                  point->rgb[1] = red;
                  point->rgb[2] = green;
                });
// The R, G and B copies leave the source channel unchanged.
LAS_OPERATION_0(LASoperationCopyRintoNIR, "copy_R_into_NIR", LASfield::rgb, point->rgb[3] = point->rgb[0]);
LAS_OPERATION_0(LASoperationCopyGintoNIR, "copy_G_into_NIR", LASfield::rgb, point->rgb[3] = point->rgb[1]);
LAS_OPERATION_0(LASoperationCopyBintoNIR, "copy_B_into_NIR", LASfield::rgb, point->rgb[3] = point->rgb[2]);
LAS_OPERATION_0(LASoperationCopyIntensityIntoNIR, "copy_intensity_into_NIR", LASfield::intensity,
                point->rgb[3] = point->intensity);

// Channel 0 red, 1 green, 2 blue, 3 NIR: clamp16(intensity × factor ×
// channel) in single precision. Printed "-multiply_scaled_intensity_into_RGB_red 0.500000 ".
class LASoperationMultiplyScaledIntensityIntoRGB : public LASoperation {
 public:
  // The channel is masked to 0 to 3. transform multiplies in float, so intensity 1000 × factor
  // 0.001 × channel 300 gives 300.
  LASoperationMultiplyScaledIntensityIntoRGB(uint32_t channel, float factor) : channel(channel & 3), factor(factor) {}
  const char* name() const override { return "multiply_scaled_intensity_into_RGB"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::rgb | LASfield::intensity; }
  void transform(LASpoint* point) override {
    point->rgb[channel] = LASconvert::clamp16f(static_cast<float>(point->intensity) * factor * point->rgb[channel]);
  }
 private:
  uint32_t channel;
  float factor;
};

// Printed "-copy_attribute_into_R 0 " (G, B, NIR by channel).
class LASoperationCopyAttributeIntoRGBNIR : public LASoperation {
 public:
  // The index comes first and the channel second. The attribute value is clamped, so 70000 gives
  // 65535, -5 gives 0 and 12.9 gives 12.
  LASoperationCopyAttributeIntoRGBNIR(uint32_t index, uint32_t channel) : index(index), channel(channel & 3) {}
  const char* name() const override { return "copy_attribute_into_"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override {
    point->rgb[channel] = LASconvert::clamp16(point->get_attribute_as_float(static_cast<int32_t>(index)));
  }
 private:
  uint32_t index, channel;
};

class LASoperationCopyRegisterIntoRGBNIR : public LASoperation {
 public:
  // The register array is only referenced, so it must outlive the operation, and its current value
  // is read on every call. needed_fields stays 0 because no point field is read.
  LASoperationCopyRegisterIntoRGBNIR(uint32_t index, uint32_t channel, LASregisters registers)
      : index(index), channel(channel & 3), registers(registers) {}
  const char* name() const override { return "copy_register_into_"; }
  void write_command(LAScommand& c) const override;
  void transform(LASpoint* point) override { point->rgb[channel] = LASconvert::clamp16(registers[index]); }
 private:
  uint32_t index, channel;
  LASregisters registers;
};

// Value-to-colour entries read from a file ("value R G B" a line).
class LASoperationMapAttributeIntoRGB : public LASoperation {
 public:
  LASoperationMapAttributeIntoRGB(uint32_t index, const char* file_name);
  const char* name() const override { return "map_attribute_into_RGB"; }
  void write_command(LAScommand& c) const override;
  uint32_t needed_fields() const override { return LASfield::extra_bytes; }
  void transform(LASpoint* point) override;
  // Returns 0 when the file could not be opened or held no valid line, which is the case where
  // transform does nothing.
  size_t get_number_of_entries() const { return values.size(); }
 private:
  uint32_t index;
  std::string file_name;
  std::vector<double> values;
  // Entry k's colour sits at 3·k to 3·k + 2, matching values[k].
  std::vector<uint8_t> colors;  // R, G, B per entry
};

// Only the flag is set; the colour channels keep their contents.
LAS_OPERATION_0(LASoperationForceRGB, "force_RGB", 0, point->have_rgb = true);
// The three direction components are negated, and the other wave packet fields are left as they
// were.
LAS_OPERATION_0(LASoperationFlipWaveformDirection, "flip_waveform_direction", LASfield::wavepacket, {
  point->wavepacket.x_t = -point->wavepacket.x_t;
  point->wavepacket.y_t = -point->wavepacket.y_t;
  point->wavepacket.z_t = -point->wavepacket.z_t;
});

#endif
