/*
 * Codes 29-byte wave packet items: an index byte followed by 28 bytes holding a u64 data offset, a
 * u32 packet size, and four 32-bit fields (return point, x, y, z). The index is coded with a
 * 256-symbol model. The offset is coded as one of four kinds, with a model picked by the previous
 * kind. The remaining fields go through IntegerCoder against the previous item's values. Writer
 * and reader must keep identical last_item, last_diff_32 and sym_last_offset_diff. init resets all
 * three and seeds last_item from the item, skipping its index byte.
 */
#include "compression/itemcompressed_wavepacket13_v1.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

// Offsets inside the 28 bytes after the descriptor index.
constexpr int data_offset_byte_offset = 0;
// 0..7 holds the u64 data offset.
constexpr int packet_size_byte_offset = 8;
constexpr int return_point_byte_offset = 12;
constexpr int x_t_byte_offset = 16;
constexpr int y_t_byte_offset = 20;
constexpr int z_t_byte_offset = 24;

// Offset kinds.
constexpr uint32_t offset_kind_same = 0;
constexpr uint32_t offset_kind_back_to_back = 1;  // offset = last offset + last packet size
constexpr uint32_t offset_kind_difference = 2;  // 32-bit difference to the last offset
// The full 64-bit offset is written as is.
constexpr uint32_t offset_kind_raw = 3;

}  // namespace

LASwriteItemCompressed_WAVEPACKET13_v1::LASwriteItemCompressed_WAVEPACKET13_v1(ArithEncoder* enc)
    : enc(enc),
      m_packet_index(enc->create_symbol_model(256)),
      ic_offset_diff(enc, 32, 1, 8, 0),
      ic_packet_size(enc, 32, 1, 8, 0),
      ic_return_point(enc, 32, 1, 8, 0),
      ic_xyz(enc, 32, 3, 8, 0) {
  // One model per previous offset kind: four kinds, four symbols each.
  for (auto& m : m_offset_diff) m.reset(enc->create_symbol_model(4));
  memset(last_item, 0, sizeof(last_item));
}

LASwriteItemCompressed_WAVEPACKET13_v1::~LASwriteItemCompressed_WAVEPACKET13_v1() = default;

bool LASwriteItemCompressed_WAVEPACKET13_v1::init(const uint8_t* item, uint32_t& /*context*/) {
  last_diff_32 = 0;
  sym_last_offset_diff = 0;
  enc->init_symbol_model(*m_packet_index);
  for (auto& m : m_offset_diff) enc->init_symbol_model(*m);
  ic_offset_diff.init_encoding();
  ic_packet_size.init_encoding();
  ic_return_point.init_encoding();
  ic_xyz.init_encoding();
  // item + 1 skips the index byte; last_item holds only the 28 bytes after it.
  memcpy(last_item, item + 1, sizeof(last_item));
  return true;
}

bool LASwriteItemCompressed_WAVEPACKET13_v1::write(const uint8_t* item, uint32_t& /*context*/) {
  // The index is coded on its own, without prediction from the last index.
  enc->encode_symbol(*m_packet_index, item[0]);
  const uint8_t* p = item + 1;
  const uint8_t* q = last_item;

  // The signed offset change, worked out in 64 bits so that a change too big for 32 bits can be
  // detected.
  const int64_t diff_64 = i64_diff(load_u64(p + data_offset_byte_offset), load_u64(q + data_offset_byte_offset));
  const int32_t diff_32 = static_cast<int32_t>(diff_64);
  uint32_t kind;
  // Example with a last offset of 1000 and a packet size of 200: 1000 is same, 1200 is
  // back_to_back, 1500 is difference (500), and an offset 2^33 higher is raw.
  if (!i64_fits_i32(diff_64)) {
    kind = offset_kind_raw;
  } else if (diff_64 == 0) {
    kind = offset_kind_same;
  } else if (diff_64 == static_cast<int64_t>(load_u32(q + packet_size_byte_offset))) {
    // Compared in 64 bits: a 32-bit comparison would also match a packet of
    // 2^31 bytes or more followed by one 2^32 bytes further back, which the
    // reader rebuilds as last offset + size.
    kind = offset_kind_back_to_back;
  } else {
    kind = offset_kind_difference;
  }
  // The model is picked by the previous kind, and the reader does the same before it updates
  // sym_last_offset_diff.
  enc->encode_symbol(*m_offset_diff[sym_last_offset_diff], kind);
  sym_last_offset_diff = kind;
  if (kind == offset_kind_difference) {
    // The difference is predicted from the last coded difference. last_diff_32 changes only for
    // this kind, on both sides.
    ic_offset_diff.compress(last_diff_32, diff_32, 0);
    last_diff_32 = diff_32;
  } else if (kind == offset_kind_raw) {
    enc->write_int64(load_u64(p + data_offset_byte_offset));
  }

  // Reads q's packet size, which the back-to-back test above also relied on. Both reads happen
  // before last_item is overwritten.
  ic_packet_size.compress(load_i32(q + packet_size_byte_offset), load_i32(p + packet_size_byte_offset), 0);
  ic_return_point.compress(load_i32(q + return_point_byte_offset), load_i32(p + return_point_byte_offset), 0);
  // One IntegerCoder serves x, y and z, with contexts 0, 1 and 2 keeping their statistics apart.
  ic_xyz.compress(load_i32(q + x_t_byte_offset), load_i32(p + x_t_byte_offset), 0);
  ic_xyz.compress(load_i32(q + y_t_byte_offset), load_i32(p + y_t_byte_offset), 1);
  ic_xyz.compress(load_i32(q + z_t_byte_offset), load_i32(p + z_t_byte_offset), 2);

  // All 28 bytes become the base for the next item.
  memcpy(last_item, p, sizeof(last_item));
  return true;
}

LASreadItemCompressed_WAVEPACKET13_v1::LASreadItemCompressed_WAVEPACKET13_v1(ArithDecoder* dec)
    : dec(dec),
      m_packet_index(dec->create_symbol_model(256)),
      ic_offset_diff(dec, 32, 1, 8, 0),
      ic_packet_size(dec, 32, 1, 8, 0),
      ic_return_point(dec, 32, 1, 8, 0),
      ic_xyz(dec, 32, 3, 8, 0) {
  for (auto& m : m_offset_diff) m.reset(dec->create_symbol_model(4));
  memset(last_item, 0, sizeof(last_item));
}

LASreadItemCompressed_WAVEPACKET13_v1::~LASreadItemCompressed_WAVEPACKET13_v1() = default;

bool LASreadItemCompressed_WAVEPACKET13_v1::init(const uint8_t* item, uint32_t& /*context*/) {
  last_diff_32 = 0;
  sym_last_offset_diff = 0;
  dec->init_symbol_model(*m_packet_index);
  for (auto& m : m_offset_diff) dec->init_symbol_model(*m);
  ic_offset_diff.init_decoding();
  ic_packet_size.init_decoding();
  ic_return_point.init_decoding();
  ic_xyz.init_decoding();
  memcpy(last_item, item + 1, sizeof(last_item));
  return true;
}

void LASreadItemCompressed_WAVEPACKET13_v1::read(uint8_t* item, uint32_t& /*context*/) {
  item[0] = static_cast<uint8_t>(dec->decode_symbol(*m_packet_index));
  uint8_t* q = last_item;

  // Decoded with the model picked by the previous kind, as the writer did.
  const uint32_t kind = dec->decode_symbol(*m_offset_diff[sym_last_offset_diff]);
  sym_last_offset_diff = kind;
  const uint64_t last_offset = load_u64(q + data_offset_byte_offset);
  if (kind == offset_kind_back_to_back) {
    // Uses the previous packet size. The offset must therefore be rebuilt before the packet size
    // is decoded and overwritten below.
    store_u64(q + data_offset_byte_offset, last_offset + load_u32(q + packet_size_byte_offset));
  } else if (kind == offset_kind_difference) {
    last_diff_32 = ic_offset_diff.decompress(last_diff_32, 0);
    // The 32-bit difference is sign-extended and then added in unsigned 64 bits, which gives the
    // same offset the writer started from.
    store_u64(q + data_offset_byte_offset, last_offset + static_cast<uint64_t>(static_cast<int64_t>(last_diff_32)));
  } else if (kind == offset_kind_raw) {
    // The same kind leaves the stored offset as it was.
    store_u64(q + data_offset_byte_offset, dec->read_int64());
  }

  store_i32(q + packet_size_byte_offset, ic_packet_size.decompress(load_i32(q + packet_size_byte_offset), 0));
  store_i32(q + return_point_byte_offset, ic_return_point.decompress(load_i32(q + return_point_byte_offset), 0));
  store_i32(q + x_t_byte_offset, ic_xyz.decompress(load_i32(q + x_t_byte_offset), 0));
  store_i32(q + y_t_byte_offset, ic_xyz.decompress(load_i32(q + y_t_byte_offset), 1));
  store_i32(q + z_t_byte_offset, ic_xyz.decompress(load_i32(q + z_t_byte_offset), 2));

  // Copies the 28 bytes into the item after its index byte.
  memcpy(item + 1, last_item, sizeof(last_item));
}
