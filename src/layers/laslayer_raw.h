// The layer kinds whose point-wise data is stored without coding, and the
// kinds that change only the header: replace Z, add RGB, replace
// classification, replace user data, append points, change header and add
// a variable-length record.
#ifndef TIECHECK_LAYERS_LASLAYER_RAW_H
#define TIECHECK_LAYERS_LASLAYER_RAW_H

#include <cstdint>
#include <memory>
#include <vector>

#include "layers/laslayer.h"
#include "layers/layerio.h"

// A new Z per point, as a signed 16-bit or 32-bit value.
class LASlayerReplaceZRaw : public LASlayer {
 public:
  // Writing: `max_value_bits` 16 or 32.
  explicit LASlayerReplaceZRaw(uint8_t max_value_bits = 32)
      : LASlayer(type_replace, 4, compression_none), bits(max_value_bits) {}
  bool read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) override;
  bool write_specialized_header(ByteStreamOut& out) const override;
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  Applied apply(LASpoint& point, int64_t index) override;
  bool take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) override;

 private:
  uint8_t bits;
  ByteStreamIn* data = nullptr;
};

// Red, green and blue per point; a point format without colour becomes the
// one with colour.
class LASlayerAddRGBRaw : public LASlayer {
 public:
  LASlayerAddRGBRaw() : LASlayer(type_add, 131072, compression_none) {}
  bool read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) override;
  bool write_specialized_header(ByteStreamOut& out) const override;
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  bool check_header(const LASheader& header) const override;
  bool update_header_for_reading(LASheader& header) const override;
  Applied apply(LASpoint& point, int64_t index) override;
  bool take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) override;

 private:
  ByteStreamIn* data = nullptr;
};

// Values coded through a dictionary: the index of a value seen before, or
// the index one past the last entry followed by a new value.
class LASdictionaryCode {
 public:
  explicit LASdictionaryCode(uint32_t max_value_bits) : value_bits(max_value_bits) {}
  // Throws at the end of the data; false after a message for an index
  // beyond the entries or a dictionary past max_entries.
  [[nodiscard]] bool read(layerio::BitReader& in, uint32_t* value);
  [[nodiscard]] bool write(layerio::BitWriter& out, uint32_t value);

  static constexpr uint32_t max_entries = 1u << 16;

 private:
  // Bits of an index: 1 for up to two entries, growing by one each time
  // the entries reach a power of two.
  uint32_t index_bits() const;

  uint32_t value_bits;
  std::vector<uint32_t> entries;
};

// A classification per point; values of 32 and more leave the point
// unchanged.
class LASlayerReplaceClassificationRaw : public LASlayer {
 public:
  explicit LASlayerReplaceClassificationRaw(uint8_t max_value_bits = 8)
      : LASlayer(type_replace, 256, compression_none), bits(max_value_bits) {}
  bool read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) override;
  bool write_specialized_header(ByteStreamOut& out) const override;
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  Applied apply(LASpoint& point, int64_t index) override;
  bool take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) override;
  bool end_writing(ByteStreamOut& out) override;

 private:
  uint8_t bits;
  std::unique_ptr<layerio::BitReader> reader;
  std::unique_ptr<layerio::BitWriter> writer;
  std::unique_ptr<LASdictionaryCode> code;
};

// User data per point: a field of max-value-bits bits (8 above 7), or with
// "few values" a dictionary code.
class LASlayerReplaceUserDataRaw : public LASlayer {
 public:
  LASlayerReplaceUserDataRaw(bool few_values = false, uint8_t max_value_bits = 8)
      : LASlayer(type_replace, 16384, compression_none), few_values(few_values), bits(max_value_bits) {}
  bool read_specialized_header(ByteStreamIn& in, uint16_t offset_to_data) override;
  bool write_specialized_header(ByteStreamOut& out) const override;
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  Applied apply(LASpoint& point, int64_t index) override;
  bool take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) override;
  bool end_writing(ByteStreamOut& out) override;

 private:
  uint32_t field_bits() const { return bits > 7 ? 8 : bits; }

  bool few_values;
  uint8_t bits;
  std::unique_ptr<layerio::BitReader> reader;
  std::unique_ptr<layerio::BitWriter> writer;
  std::unique_ptr<LASdictionaryCode> code;
};

// Points after the last point of the file: the index where appending starts
// and where it ends (u64 each), then per point X, Y, Z, record bytes 12 to
// 19 as two u32 and the GPS time when the format has one.
class LASlayerAppendPointsRaw : public LASlayer {
 public:
  // Writing: the points from index `first` on are appended.
  explicit LASlayerAppendPointsRaw(int64_t first = 0)
      : LASlayer(type_append, 0, compression_none), first(first) {}
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  bool next_appended(LASpoint& point) override;
  bool take_point(const LASpoint& point, int64_t index, ByteStreamOut& out) override;
  bool end_writing(ByteStreamOut& out) override;

  uint64_t get_count() const { return remaining; }

 private:
  int64_t first;
  int64_t taken = 0;
  uint64_t remaining = 0;
  ByteStreamIn* data = nullptr;
  std::vector<uint8_t> records;
};

// Header changes only.
class LASlayerChangeHeader : public LASlayer {
 public:
  LASlayerChangeHeader() : LASlayer(type_header, 0, compression_none) {}
};

// A variable-length record added to the header. Data: u16 reserved, user
// id (16 bytes), u16 record id, u16 payload length, description (32
// bytes), the payload.
class LASlayerAddVLR : public LASlayer {
 public:
  LASlayerAddVLR() : LASlayer(type_add_vlr, 0, compression_none) {}
  void set_record(const char* user_id, uint16_t record_id, const char* description, const uint8_t* payload,
                  uint16_t length);
  bool init_reading(ByteStreamIn* data, int64_t data_bytes) override;
  bool update_header_for_reading(LASheader& header) const override;
  bool end_writing(ByteStreamOut& out) override;

 private:
  char user_id[16] = {};
  uint16_t record_id = 0;
  char record_description[32] = {};
  std::vector<uint8_t> payload;
};

#endif
