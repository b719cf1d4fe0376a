// The filter layer and the transform layer: an option text in the filter or
// the transform language, applied to every point.
#ifndef TIECHECK_LAYERS_LASLAYER_OPTIONS_H
#define TIECHECK_LAYERS_LASLAYER_OPTIONS_H

#include <memory>
#include <string>

#include "filters/lasfilter.h"
#include "filters/lastransform.h"
#include "layers/laslayer.h"

// The common part: the specialized header holds the option text
// (u16 offset to data = length + 4, u16 length, the text).
class LASlayerOptionText : public LASlayer {
 public:
  const std::string& get_text() const { return text; }
  void set_text(const std::string& text) { this->text = text; }

  bool read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) override;
  bool write_specialized_header(ByteStreamOut& out) const override;

 protected:
  // `kind` is "filter" or "transform", as the messages name it.
  LASlayerOptionText(uint32_t type, const char* kind) : LASlayer(type, 0, compression_none), kind(kind) {}

  const char* kind;
  std::string text;
};

class LASlayerFilter : public LASlayerOptionText {
 public:
  LASlayerFilter() : LASlayerOptionText(type_filter, "filter") {}
  // Parses the text: "ERROR: parsing layer filter '%s'\n" after the
  // language's own message.
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  Applied apply(LASpoint& point, int64_t index) override;
  // Points the filter rejects do not reach the later layers.
  bool skips_later(const LASpoint& point) const override;

 private:
  std::unique_ptr<LASfilter> filter;
};

class LASlayerTransform : public LASlayerOptionText {
 public:
  LASlayerTransform() : LASlayerOptionText(type_transform, "transform") {}
  // Parses the text; a text with "-filtered_transform" is also parsed as the
  // filter that chooses the points it changes. "ERROR: parsing layer
  // transform '%s'\n" after the language's own message.
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  Applied apply(LASpoint& point, int64_t index) override;

 private:
  std::unique_ptr<LAStransform> transform;
  std::unique_ptr<LASfilter> filter;
};

#endif
