/*
 * Command-line writers for the colour operations that take parameters, and the file-backed
 * value-to-colour table. Each writer emits the option name first and then the parameters in
 * constructor order. The channel-indexed operations take their suffix from a table indexed by a
 * channel already masked to 0 to 3. The map operation loads its table once in the constructor and
 * picks one entry per point in transform.
 */
#include "filters/lasoperation_color.h"

#include <cmath>
#include <cstdio>

namespace {
// Indexed by channel, which every constructor masks with & 3, so indices stay within 0 to 3.
const char* const channel_letters[4] = {"R", "G", "B", "NIR"};
const char* const channel_words[4] = {"red", "green", "blue", "nir"};
}  // namespace

void LASoperationSetRGB::write_command(LAScommand& c) const {
  c.option(name());
  for (int32_t v : rgb) c.add_int(v);
}

void LASoperationSetRGBofClass::write_command(LAScommand& command) const {
  command.option(name());
  command.add_int(c);
  for (int32_t v : rgb) command.add_int(v);
}

void LASoperationScaleRGB::write_command(LAScommand& c) const {
  c.option(name());
  for (float s : scale) c.add_float(s);
}

void LASoperationMultiplyScaledIntensityIntoRGB::write_command(LAScommand& c) const {
  char word[64];
  // Channel 0 gives "multiply_scaled_intensity_into_RGB_red", well within 64 bytes.
  snprintf(word, sizeof(word), "%s_%s", name(), channel_words[channel]);
  c.option(word);
  c.add_float_fixed(factor);
}

void LASoperationCopyAttributeIntoRGBNIR::write_command(LAScommand& c) const {
  c.option(name(), channel_letters[channel]);
  c.add_unsigned(index);
}

void LASoperationCopyRegisterIntoRGBNIR::write_command(LAScommand& c) const {
  c.option(name(), channel_letters[channel]);
  c.add_unsigned(index);
}

// If the file cannot be opened the table stays empty and transform leaves points alone. Lines
// without four numbers, or with a colour above 255, are skipped. A line over 255 characters is
// read in pieces by fgets.
LASoperationMapAttributeIntoRGB::LASoperationMapAttributeIntoRGB(uint32_t index, const char* file_name)
    : index(index), file_name(file_name) {
  FILE* file = fopen(file_name, "r");
  if (file == nullptr) return;
  char line[256];
  while (fgets(line, sizeof(line), file)) {
    double value;
    unsigned r, g, b;
    if (sscanf(line, "%lf %u %u %u", &value, &r, &g, &b) == 4 && r < 256 && g < 256 && b < 256) {
      values.push_back(value);
      colors.push_back(static_cast<uint8_t>(r));
      colors.push_back(static_cast<uint8_t>(g));
      colors.push_back(static_cast<uint8_t>(b));
    }
  }
  fclose(file);
}

void LASoperationMapAttributeIntoRGB::write_command(LAScommand& c) const {
  c.option(name());
  c.add_unsigned(index);
  c.add_quoted(file_name.c_str());
}

// At or below the first file value the first entry is taken, and at or above the last value the
// last entry. Otherwise the nearest value wins: for values 0, 10, 20 and a = 14 the distances are
// 14, 4 and 6, so entry 1 is chosen.
void LASoperationMapAttributeIntoRGB::transform(LASpoint* point) {
  if (values.empty()) return;
  const double a = point->get_attribute_as_float(static_cast<int32_t>(index));
  size_t entry;
  if (a <= values.front()) {
    entry = 0;
  } else if (a >= values.back()) {
    entry = values.size() - 1;
  } else {
    // The nearest value; the first such entry on ties.
    entry = 0;
    double best = std::fabs(a - values[0]);
    for (size_t k = 1; k < values.size(); k++) {
      const double d = std::fabs(a - values[k]);
      if (d < best) {
        best = d;
        entry = k;
      }
    }
  }
  // The 0 to 255 colour is stored as is in the 16-bit channel, without scaling up.
  for (int k = 0; k < 3; k++) point->rgb[k] = colors[3 * entry + static_cast<size_t>(k)];
}
