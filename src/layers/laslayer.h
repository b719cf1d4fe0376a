// One layer of a layer file: the changes it makes to the header of the point
// file (header modifications), the points it leaves alone (ignore mask and
// classification masks), its description and its kind. Every kind of layer
// derives from LASlayer; layerkinds.h names the kinds and creates them.
#ifndef TIECHECK_LAYERS_LASLAYER_H
#define TIECHECK_LAYERS_LASLAYER_H

#include <cstdint>
#include <memory>
#include <string>

#include "filters/lasignore.h"
#include "las/lasheader.h"
#include "las/laspoint.h"

class ByteStreamIn;
class ByteStreamOut;

// The header values a layer can change, one group per bit of the
// modification mask.
struct LASheaderValues {
  uint16_t file_source_ID = 0;
  uint16_t global_encoding = 0;
  uint8_t version_major = 1;
  uint8_t version_minor = 2;
  char system_identifier[32] = {};
  char generating_software[32] = {};
  uint16_t file_creation_day = 0;
  uint16_t file_creation_year = 0;
  uint16_t header_size = 0;
  uint32_t offset_to_point_data = 0;
  uint32_t number_of_variable_length_records = 0;
  uint8_t point_data_format = 0;
  uint16_t point_data_record_length = 0;
  uint32_t number_of_point_records = 0;
  uint32_t number_of_points_by_return[5] = {};
  double scale_factor[3] = {0.01, 0.01, 0.01};
  double offset[3] = {};
  double max_x = 0, min_x = 0, max_y = 0, min_y = 0, max_z = 0, min_z = 0;
  uint32_t number_of_extended_variable_length_records = 0;
  uint64_t extended_number_of_point_records = 0;
  uint64_t extended_number_of_points_by_return[15] = {};

  // The values of `header`.
  void take(const LASheader& header);
  // Puts the values that `mask` selects into `header`.
  void apply(uint32_t mask, LASheader& header) const;
  // Writes, then reads, the values `mask` selects in bit order. Writing
  // prints "ERROR: writing modified <field>\n" and reading throws at the end
  // of the data (the caller names the failure).
  [[nodiscard]] bool write(uint32_t mask, ByteStreamOut& out) const;
  void read(uint32_t mask, ByteStreamIn& in);
};

class LASlayer {
 public:
  // Types (bits), as in the layer header.
  static constexpr uint32_t type_replace = 1;
  static constexpr uint32_t type_diff = 2;
  static constexpr uint32_t type_add = 4;
  static constexpr uint32_t type_header = 8;
  static constexpr uint32_t type_delete = 16;
  static constexpr uint32_t type_append = 32;
  static constexpr uint32_t type_filter = 64;
  static constexpr uint32_t type_transform = 128;
  static constexpr uint32_t type_add_vlr = 256;
  // Compressions.
  static constexpr uint32_t compression_none = 1;
  static constexpr uint32_t compression_pointwise = 2;
  // Bytes of the fixed layer header before the header modifications.
  static constexpr uint32_t fixed_header_size = 44;

  // What apply() did with a point.
  enum class Applied { kept, deleted, failed };

  LASlayer(uint32_t type, uint32_t fields, uint32_t compression)
      : type(type), fields(fields), compression(compression) {}
  virtual ~LASlayer() = default;
  LASlayer(const LASlayer&) = delete;
  LASlayer& operator=(const LASlayer&) = delete;

  uint32_t get_type() const { return type; }
  uint32_t get_fields() const { return fields; }
  uint32_t get_compression() const { return compression; }
  uint32_t get_modification_mask() const { return modification_mask; }
  uint32_t get_ignore_mask() const { return ignore_mask; }
  const uint32_t* get_ignore_classification_masks() const { return ignore_classes; }
  const std::string& get_description() const { return description; }
  const LASheaderValues& get_header_values() const { return values; }
  int64_t get_start() const { return start; }
  int64_t get_size() const { return size; }

  void set_modification_mask(uint32_t mask) { modification_mask = mask; }
  void set_description(const std::string& text) { description = text; }
  // The points the point-wise data skips, as the conditions and class words
  // of the classification ignore set.
  void set_ignore(uint32_t mask, const uint32_t classification_masks[8]);
  // Prints "layer of type %u (name) fields %u (name) compression %u:
  // description" to stderr.
  void print_description() const;

  // Writes the layer header (fixed part, header modifications, ignore masks,
  // description, specialized header); false after the message of the
  // failing field. `start` is where the layer begins.
  [[nodiscard]] bool write_layer_header(ByteStreamOut& out, int64_t start);
  // Reads the layer header after the fixed part that `read_layer` read
  // (header modifications, ignore masks, description); throws at the end of
  // the data.
  void read_variable_header(ByteStreamIn& in);

  // Reading: the specialized header after its u16 offset to data; false
  // after its message. Throws at the end of the data.
  [[nodiscard]] virtual bool read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data);
  // Reading: takes the layer's point-wise data (`data_bytes` bytes, the
  // stream stays alive while the layer is used); false after the message.
  [[nodiscard]] virtual bool init_reading(ByteStreamIn* data, int64_t data_bytes);
  // Reading: can this layer apply to points of `header`? False after the
  // message (checked before any header is changed).
  [[nodiscard]] virtual bool check_header(const LASheader& header) const;
  // Reading: the header modifications, and whatever the kind changes in the
  // header (point format, records).
  [[nodiscard]] virtual bool update_header_for_reading(LASheader& header) const;
  // Reading: changes point `index` (0-based, counting every point this
  // layer sees) as the layer says.
  [[nodiscard]] virtual Applied apply(LASpoint& point, int64_t index);
  // Appended points (append layers only): the next one into `point`,
  // false when there is none or after a message.
  [[nodiscard]] virtual bool next_appended(LASpoint& point);

  // Writing: records point `index` into `out`; false after the message.
  [[nodiscard]] virtual bool take_point(const LASpoint& point, int64_t index, ByteStreamOut& out);
  // Writing: whether the layers after this one leave the point alone.
  virtual bool skips_later(const LASpoint& point) const;
  // Writing: the point-wise data is complete (flushes bit buffers).
  [[nodiscard]] virtual bool end_writing(ByteStreamOut& out);
  // Writing: the header modifications take the values of `header`.
  virtual void update_header_for_writing(const LASheaderValues& header) { values = header; }
  // Writing: the specialized header, starting with its u16 offset to data.
  [[nodiscard]] virtual bool write_specialized_header(ByteStreamOut& out) const;

  // Where the layer was found or written, and its size in bytes.
  void set_position(int64_t start, int64_t size) {
    this->start = start;
    this->size = size;
  }

 protected:
  // Whether the point-wise data skips this point.
  bool ignores(const LASpoint& point) const { return ignore.ignores(&point); }

  uint32_t type;
  uint32_t fields;
  uint32_t compression;
  uint32_t modification_mask = 0;
  uint32_t ignore_mask = 0;
  uint32_t ignore_classes[8] = {};
  LASignore ignore;
  std::string description;
  LASheaderValues values;
  int64_t start = 0;
  int64_t size = 0;
};

// The name of a layer type and of a fields value as printed ("replace",
// "Z"); "unknown" for others.
const char* layer_type_name(uint32_t type);
const char* layer_fields_name(uint32_t fields);

#endif
