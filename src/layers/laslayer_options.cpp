/*
 * Stores the option text of filter and transform layers in the specialized header and turns it
 * into a filter or a transform when reading starts. The header holds the offset to data, the text
 * length and the text. Reading checks both lengths, cuts the text at its first zero byte and skips
 * any bytes after it. init_reading parses the text, and apply then deletes the points the filter
 * rejects or transforms every point.
 */
#include "layers/laslayer_options.h"

#include <cstdio>
#include <vector>

#include "layers/layerio.h"

bool LASlayerOptionText::read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) {
  // The offset counts itself and the length field, 4 bytes, before any text.
  if (offset_to_data < 4) {
    std::fprintf(stderr, "ERROR: layer %s specialized header has offset_to_data %d < 4\n", kind, offset_to_data);
    return false;
  }
  const uint16_t length = layerio::get<uint16_t>(in);
  // With offset 20 the text may be up to 16 bytes long; a length of 10 leaves 6 bytes to skip at
  // the end.
  if (length > offset_to_data - 4) {
    std::fprintf(stderr, "ERROR: layer %s specialized header has %s string of length %u beyond offset_to_data %d\n",
                 kind, kind, length, offset_to_data);
    return false;
  }
  std::vector<uint8_t> bytes(length);
  if (length > 0) in.get_bytes(bytes.data(), length);
  text.assign(bytes.begin(), bytes.end());
  // A zero byte ends the text, as it ends any option text.
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  const uint32_t rest = offset_to_data - 4u - length;
  return rest == 0 || in.skip_bytes(rest);
}

bool LASlayerOptionText::write_specialized_header(ByteStreamOut& out) const {
  // 0xFFFF - 4 = 65531 keeps length + 4 within the u16 offset to data.
  if (text.size() > 0xFFFF - 4) {
    std::fprintf(stderr, "ERROR: layer %s string of %u bytes is too long\n", kind, static_cast<uint32_t>(text.size()));
    return false;
  }
  const uint16_t length = static_cast<uint16_t>(text.size());
  if (!layerio::put(out, static_cast<uint16_t>(length + 4))) {
    std::fprintf(stderr, "ERROR: writing layer %s specialized header offset_to_data\n", kind);
    return false;
  }
  if (!layerio::put(out, length)) {
    std::fprintf(stderr, "ERROR: writing layer %s specialized header length of %s string\n", kind, kind);
    return false;
  }
  if (length > 0 && !out.put_bytes(reinterpret_cast<const uint8_t*>(text.data()), length)) {
    std::fprintf(stderr, "ERROR: writing layer %s specialized header %s string\n", kind, kind);
    return false;
  }
  return true;
}

bool LASlayerFilter::init_reading(ByteStreamIn*, int64_t) {
  filter = std::make_unique<LASfilter>();
  if (!filter->parse(text)) {
    std::fprintf(stderr, "ERROR: parsing layer filter '%s'\n", text.c_str());
    return false;
  }
  return true;
}

LASlayer::Applied LASlayerFilter::apply(LASpoint& point, int64_t) {
  // Rejected points are reported as deleted rather than changed.
  return filter->rejects(&point) ? Applied::deleted : Applied::kept;
}

// False before init_reading has built the filter.
bool LASlayerFilter::skips_later(const LASpoint& point) const { return filter && filter->rejects(&point); }

bool LASlayerTransform::init_reading(ByteStreamIn*, int64_t) {
  transform = std::make_unique<LAStransform>();
  if (!transform->parse(text)) {
    std::fprintf(stderr, "ERROR: parsing layer transform '%s'\n", text.c_str());
    return false;
  }
  // A filtered transform parses the same text a second time as a filter and hands it to the
  // transform, which uses it to choose the points to change.
  if (transform->is_filtered()) {
    auto chooser = std::make_unique<LASfilter>();
    if (!chooser->parse(text)) {
      std::fprintf(stderr, "ERROR: parsing layer transform '%s'\n", text.c_str());
      return false;
    }
    transform->set_filter(chooser.release());
  }
  return true;
}

LASlayer::Applied LASlayerTransform::apply(LASpoint& point, int64_t) {
  transform->transform(&point);
  return Applied::kept;
}
