/*
 * Codes each point record against the point before it with one arithmetic coder, the reader
 * mirroring the writer step for step. X and Y are coded as differences predicted by the median of
 * the last three differences, and Z against the last Z, with contexts taken from the magnitude
 * classes of the X and Y corrections. A six-bit mask then says which of the other fields changed,
 * so that only those are coded. init must see each chunk's first point before any write or read;
 * both sides keep last_item and the difference history the same way, so any change of order or
 * context on one side must be made on the other.
 */
#include "compression/itemcompressed_point10_v1.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

using namespace point10_item;

// Median of three values without sorting: for {5, 1, 3} the first test fails, 5 < 3 fails, and 1 <
// 3 gives 3.
int32_t median3(const int32_t v[3]) {
  if (v[0] < v[1]) {
    if (v[1] < v[2]) return v[1];
    return v[0] < v[2] ? v[2] : v[0];
  }
  if (v[0] < v[2]) return v[0];
  return v[1] < v[2] ? v[2] : v[1];
}

}  // namespace

LASwriteItemCompressed_POINT10_v1::LASwriteItemCompressed_POINT10_v1(ArithEncoder* enc)
    : enc(enc),
      ic_dx(enc, 32, 1, 8, 0),
      ic_dy(enc, 32, 20, 8, 0),
      ic_z(enc, 32, 20, 8, 0),
      m_changed_values(enc->create_symbol_model(64)),
      ic_intensity(enc, 16, 1, 8, 0),
      ic_scan_angle_rank(enc, 8, 2, 8, 0),
      ic_point_source_ID(enc, 16, 1, 8, 0) {
  memset(last_item, 0, sizeof(last_item));
}

LASwriteItemCompressed_POINT10_v1::~LASwriteItemCompressed_POINT10_v1() = default;

// Called at a chunk start with its first point, which is not coded here: the difference history
// restarts at zero, every coder and created model starts over, and the point becomes the reference
// for the next write.
bool LASwriteItemCompressed_POINT10_v1::init(const uint8_t* item, uint32_t& /*context*/) {
  for (int i = 0; i < 3; i++) last_x_diff[i] = last_y_diff[i] = 0;
  last_incr = 0;
  ic_dx.init_encoding();
  ic_dy.init_encoding();
  ic_z.init_encoding();
  enc->init_symbol_model(*m_changed_values);
  ic_intensity.init_encoding();
  ic_scan_angle_rank.init_encoding();
  ic_point_source_ID.init_encoding();
  // The per-byte model arrays are filled only when a model is first used, so only the models
  // created so far need a restart.
  reinit_created(enc, m_bit_byte);
  reinit_created(enc, m_classification);
  reinit_created(enc, m_user_data);
  memcpy(last_item, item, sizeof(last_item));
  return true;
}

bool LASwriteItemCompressed_POINT10_v1::write(const uint8_t* item, uint32_t& /*context*/) {
  const int32_t x_diff = i32_sub(load_i32(item + x_byte_offset), load_i32(last_item + x_byte_offset));
  const int32_t y_diff = i32_sub(load_i32(item + y_byte_offset), load_i32(last_item + y_byte_offset));

  // The dx correction's magnitude class sets the context of dy, capped at 19; the average of both
  // classes then sets Z's context, so k_dx = 6 and k_dy = 10 give 8.
  ic_dx.compress(median3(last_x_diff), x_diff, 0);
  uint32_t k_bits = ic_dx.get_k();
  ic_dy.compress(median3(last_y_diff), y_diff, k_bits < 19 ? k_bits : 19);
  k_bits = (k_bits + ic_dy.get_k()) / 2;
  // Z is predicted from the last Z itself, not from a difference.
  ic_z.compress(load_i32(last_item + z_byte_offset), load_i32(item + z_byte_offset), k_bits < 19 ? k_bits : 19);

  const uint16_t last_intensity = load_u16(last_item + intensity_byte_offset);
  const uint16_t intensity = load_u16(item + intensity_byte_offset);
  const uint16_t last_point_source = load_u16(last_item + point_source_byte_offset);
  const uint16_t point_source = load_u16(item + point_source_byte_offset);
  // Bits 5 to 0 flag intensity, returns byte, classification, scan angle rank, user data and point
  // source; if only intensity and classification changed, the symbol is 32 | 8 = 40, one of the 64
  // symbols.
  const uint32_t changed_values = ((last_intensity != intensity) << 5) |
                                  ((last_item[returns_byte_offset] != item[returns_byte_offset]) << 4) |
                                  ((last_item[classification_byte_offset] != item[classification_byte_offset]) << 3) |
                                  ((last_item[scan_angle_rank_byte_offset] != item[scan_angle_rank_byte_offset]) << 2) |
                                  ((last_item[user_data_byte_offset] != item[user_data_byte_offset]) << 1) |
                                  (last_point_source != point_source);
  enc->encode_symbol(*m_changed_values, changed_values);
  if (changed_values & 32) ic_intensity.compress(last_intensity, intensity, 0);
  if (changed_values & 16) {
    // The returns, classification and user data bytes each use a model chosen by the field's
    // previous value and created when first needed.
    enc->encode_symbol(model_on_first_use(enc, m_bit_byte[last_item[returns_byte_offset]]), item[returns_byte_offset]);
  }
  if (changed_values & 8) {
    enc->encode_symbol(model_on_first_use(enc, m_classification[last_item[classification_byte_offset]]),
                       item[classification_byte_offset]);
  }
  if (changed_values & 4) {
    // The context is 1 only while the averaged coordinate class is below 3, else 0.
    ic_scan_angle_rank.compress(last_item[scan_angle_rank_byte_offset], item[scan_angle_rank_byte_offset], k_bits < 3);
  }
  if (changed_values & 2) {
    enc->encode_symbol(model_on_first_use(enc, m_user_data[last_item[user_data_byte_offset]]),
                       item[user_data_byte_offset]);
  }
  if (changed_values & 1) ic_point_source_ID.compress(last_point_source, point_source, 0);

  // The ring of three differences is written at last_incr, which cycles 0, 1, 2, so median3 sees
  // the three latest differences (zeros at the chunk start).
  last_x_diff[last_incr] = x_diff;
  last_y_diff[last_incr] = y_diff;
  last_incr = last_incr == 2 ? 0 : last_incr + 1;
  memcpy(last_item, item, sizeof(last_item));
  return true;
}

LASreadItemCompressed_POINT10_v1::LASreadItemCompressed_POINT10_v1(ArithDecoder* dec)
    : dec(dec),
      ic_dx(dec, 32, 1, 8, 0),
      ic_dy(dec, 32, 20, 8, 0),
      ic_z(dec, 32, 20, 8, 0),
      m_changed_values(dec->create_symbol_model(64)),
      ic_intensity(dec, 16, 1, 8, 0),
      ic_scan_angle_rank(dec, 8, 2, 8, 0),
      ic_point_source_ID(dec, 16, 1, 8, 0) {
  memset(last_item, 0, sizeof(last_item));
}

LASreadItemCompressed_POINT10_v1::~LASreadItemCompressed_POINT10_v1() = default;

bool LASreadItemCompressed_POINT10_v1::init(const uint8_t* item, uint32_t& /*context*/) {
  for (int i = 0; i < 3; i++) last_x_diff[i] = last_y_diff[i] = 0;
  last_incr = 0;
  ic_dx.init_decoding();
  ic_dy.init_decoding();
  ic_z.init_decoding();
  dec->init_symbol_model(*m_changed_values);
  ic_intensity.init_decoding();
  ic_scan_angle_rank.init_decoding();
  ic_point_source_ID.init_decoding();
  reinit_created(dec, m_bit_byte);
  reinit_created(dec, m_classification);
  reinit_created(dec, m_user_data);
  memcpy(last_item, item, sizeof(last_item));
  return true;
}

// Decodes in exactly the writer's order: coordinates first, then the mask, then the flagged
// fields. Each result goes into last_item at once because later steps predict from it, and fields
// not flagged keep the previous point's value.
void LASreadItemCompressed_POINT10_v1::read(uint8_t* item, uint32_t& /*context*/) {
  const int32_t x_diff = ic_dx.decompress(median3(last_x_diff), 0);
  store_i32(last_item + x_byte_offset, i32_add(load_i32(last_item + x_byte_offset), x_diff));
  uint32_t k_bits = ic_dx.get_k();
  const int32_t y_diff = ic_dy.decompress(median3(last_y_diff), k_bits < 19 ? k_bits : 19);
  store_i32(last_item + y_byte_offset, i32_add(load_i32(last_item + y_byte_offset), y_diff));
  k_bits = (k_bits + ic_dy.get_k()) / 2;
  store_i32(last_item + z_byte_offset, ic_z.decompress(load_i32(last_item + z_byte_offset), k_bits < 19 ? k_bits : 19));

  const uint32_t changed_values = dec->decode_symbol(*m_changed_values);
  if (changed_values & 32) {
    store_u16(last_item + intensity_byte_offset,
              static_cast<uint16_t>(ic_intensity.decompress(load_u16(last_item + intensity_byte_offset), 0)));
  }
  if (changed_values & 16) {
    last_item[returns_byte_offset] =
        static_cast<uint8_t>(dec->decode_symbol(model_on_first_use(dec, m_bit_byte[last_item[returns_byte_offset]])));
  }
  if (changed_values & 8) {
    last_item[classification_byte_offset] = static_cast<uint8_t>(
        dec->decode_symbol(model_on_first_use(dec, m_classification[last_item[classification_byte_offset]])));
  }
  if (changed_values & 4) {
    last_item[scan_angle_rank_byte_offset] =
        static_cast<uint8_t>(ic_scan_angle_rank.decompress(last_item[scan_angle_rank_byte_offset], k_bits < 3) & 0xFF);
  }
  if (changed_values & 2) {
    last_item[user_data_byte_offset] = static_cast<uint8_t>(
        dec->decode_symbol(model_on_first_use(dec, m_user_data[last_item[user_data_byte_offset]])));
  }
  if (changed_values & 1) {
    store_u16(last_item + point_source_byte_offset,
              static_cast<uint16_t>(ic_point_source_ID.decompress(load_u16(last_item + point_source_byte_offset), 0)));
  }

  last_x_diff[last_incr] = x_diff;
  last_y_diff[last_incr] = y_diff;
  last_incr = last_incr == 2 ? 0 : last_incr + 1;
  // The rebuilt record is both the output and the next point's reference.
  memcpy(item, last_item, sizeof(last_item));
}
