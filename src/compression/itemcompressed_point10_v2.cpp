/*
 * Codes point records with predictions kept per return position. The number_return_map slot of a
 * point's return number and number of returns selects its intensity memory and its X and Y
 * difference medians (Median5), and the |n - r| level selects its Z memory. The change mask is
 * coded first, then only the flagged fields; the coordinates follow for every point. The writer
 * compares intensity with the value remembered for the slot rather than the last point's, and the
 * reader relies on that. Writer and reader must keep the same order of steps and the same
 * contexts.
 */
#include "compression/itemcompressed_point10_v2.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

using namespace point10_item;

// [number of returns][return number]: which intensity memory and coordinate
// medians a point uses. Single returns (1 of 1) get slot 0; first, last and
// intermediate returns of multi-return pulses get their own slots; invalid
// combinations share the upper slots.
constexpr uint8_t number_return_map[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8}, {14, 0, 1, 3, 6, 10, 10, 9},   {13, 1, 2, 4, 7, 11, 11, 10},
    {12, 3, 4, 5, 8, 12, 12, 11},   {11, 6, 7, 8, 9, 13, 13, 12},  {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};

// [number of returns][return number]: |n - r|, the height memory.
constexpr uint8_t number_return_level[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5}, {3, 2, 1, 0, 1, 2, 3, 4},
    {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2}, {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};

// Context of dy and z from the magnitude class k of earlier coordinates:
// even classes only, capped.
inline uint32_t k_context(uint32_t k, uint32_t cap) { return k < cap ? (k & ~1u) : cap; }

}  // namespace

LASwriteItemCompressed_POINT10_v2::LASwriteItemCompressed_POINT10_v2(ArithEncoder* enc)
    : enc(enc),
      m_changed_values(enc->create_symbol_model(64)),
      ic_intensity(enc, 16, 4, 8, 0),
      m_scan_angle_rank{std::unique_ptr<SymbolModel>(enc->create_symbol_model(256)),
                        std::unique_ptr<SymbolModel>(enc->create_symbol_model(256))},
      ic_point_source_ID(enc, 16, 1, 8, 0),
      ic_dx(enc, 32, 2, 8, 0),
      ic_dy(enc, 32, 22, 8, 0),
      ic_z(enc, 32, 20, 8, 0) {
  memset(last_item, 0, sizeof(last_item));
}

LASwriteItemCompressed_POINT10_v2::~LASwriteItemCompressed_POINT10_v2() = default;

// Called with a chunk's first point: restarts all 16 medians and intensity memories and every
// coder and created model. last_height has 8 entries, so i / 2 clears each of them twice.
bool LASwriteItemCompressed_POINT10_v2::init(const uint8_t* item, uint32_t& /*context*/) {
  for (int i = 0; i < 16; i++) {
    last_x_diff_median5[i].init();
    last_y_diff_median5[i].init();
    last_intensity[i] = 0;
    last_height[i / 2] = 0;
  }
  enc->init_symbol_model(*m_changed_values);
  ic_intensity.init_encoding();
  enc->init_symbol_model(*m_scan_angle_rank[0]);
  enc->init_symbol_model(*m_scan_angle_rank[1]);
  ic_point_source_ID.init_encoding();
  reinit_created(enc, m_bit_byte);
  reinit_created(enc, m_classification);
  reinit_created(enc, m_user_data);
  ic_dx.init_encoding();
  ic_dy.init_encoding();
  ic_z.init_encoding();
  memcpy(last_item, item, sizeof(last_item));
  return true;
}

bool LASwriteItemCompressed_POINT10_v2::write(const uint8_t* item, uint32_t& /*context*/) {
  // The return number is in bits 0-2 and the number of returns in bits 3-5 of the returns byte;
  // return 1 of 2 reads number_return_map[2][1] = 1 and level |2 - 1| = 1, while a single return
  // (1 of 1) gets slot 0 and level 0.
  const uint32_t r = item[returns_byte_offset] & 7;
  const uint32_t n = (item[returns_byte_offset] >> 3) & 7;
  const uint32_t m = number_return_map[n][r];
  const uint32_t l = number_return_level[n][r];
  const uint16_t intensity = load_u16(item + intensity_byte_offset);
  const uint16_t last_point_source = load_u16(last_item + point_source_byte_offset);
  const uint16_t point_source = load_u16(item + point_source_byte_offset);

  // Bit 5 flags the returns byte and bit 4 the intensity, which is compared with
  // last_intensity[m], so a return position that keeps its intensity costs no intensity bits even
  // when the point before had another.
  const uint32_t changed_values = ((last_item[returns_byte_offset] != item[returns_byte_offset]) << 5) |
                                  ((last_intensity[m] != intensity) << 4) |
                                  ((last_item[classification_byte_offset] != item[classification_byte_offset]) << 3) |
                                  ((last_item[scan_angle_rank_byte_offset] != item[scan_angle_rank_byte_offset]) << 2) |
                                  ((last_item[user_data_byte_offset] != item[user_data_byte_offset]) << 1) |
                                  (last_point_source != point_source);
  enc->encode_symbol(*m_changed_values, changed_values);

  if (changed_values & 32) {
    enc->encode_symbol(model_on_first_use(enc, m_bit_byte[last_item[returns_byte_offset]]), item[returns_byte_offset]);
  }
  if (changed_values & 16) {
    // The intensity context is the slot capped at 3, so slots 3 to 15 share one context.
    ic_intensity.compress(last_intensity[m], intensity, m < 3 ? m : 3);
    last_intensity[m] = intensity;
  }
  if (changed_values & 8) {
    enc->encode_symbol(model_on_first_use(enc, m_classification[last_item[classification_byte_offset]]),
                       item[classification_byte_offset]);
  }
  if (changed_values & 4) {
    // The scan angle rank is coded as its difference to the last one, folded by u8_fold into a
    // byte symbol, with one of two models chosen by bit 6 of the new returns byte.
    enc->encode_symbol(*m_scan_angle_rank[(item[returns_byte_offset] >> 6) & 1],
                       u8_fold(item[scan_angle_rank_byte_offset] - last_item[scan_angle_rank_byte_offset]));
  }
  if (changed_values & 2) {
    enc->encode_symbol(model_on_first_use(enc, m_user_data[last_item[user_data_byte_offset]]),
                       item[user_data_byte_offset]);
  }
  if (changed_values & 1) {
    ic_point_source_ID.compress(last_point_source, point_source, 0);
  }

  const int32_t dx = i32_sub(load_i32(item + x_byte_offset), load_i32(last_item + x_byte_offset));
  // X is predicted by the median of the slot's recent X differences, with context 1 for single
  // returns and 0 otherwise.
  ic_dx.compress(last_x_diff_median5[m].get(), dx, n == 1);
  last_x_diff_median5[m].add(dx);

  const uint32_t k_dx = ic_dx.get_k();
  const int32_t dy = i32_sub(load_i32(item + y_byte_offset), load_i32(last_item + y_byte_offset));
  // The dy context is the single flag plus k_dx rounded down to even and capped at 20: k_dx = 7
  // for a single return gives 6 + 1 = 7, and any k_dx of 20 or more gives 20 or 21.
  ic_dy.compress(last_y_diff_median5[m].get(), dy, (n == 1) + k_context(k_dx, 20));
  last_y_diff_median5[m].add(dy);

  const uint32_t k_z = (ic_dx.get_k() + ic_dy.get_k()) / 2;
  const int32_t z = load_i32(item + z_byte_offset);
  // Z is predicted from the last Z at the same level; with k_z capped at 18 its context stays
  // below 20.
  ic_z.compress(last_height[l], z, (n == 1) + k_context(k_z, 18));
  last_height[l] = z;

  memcpy(last_item, item, sizeof(last_item));
  return true;
}

LASreadItemCompressed_POINT10_v2::LASreadItemCompressed_POINT10_v2(ArithDecoder* dec)
    : dec(dec),
      m_changed_values(dec->create_symbol_model(64)),
      ic_intensity(dec, 16, 4, 8, 0),
      m_scan_angle_rank{std::unique_ptr<SymbolModel>(dec->create_symbol_model(256)),
                        std::unique_ptr<SymbolModel>(dec->create_symbol_model(256))},
      ic_point_source_ID(dec, 16, 1, 8, 0),
      ic_dx(dec, 32, 2, 8, 0),
      ic_dy(dec, 32, 22, 8, 0),
      ic_z(dec, 32, 20, 8, 0) {
  memset(last_item, 0, sizeof(last_item));
}

LASreadItemCompressed_POINT10_v2::~LASreadItemCompressed_POINT10_v2() = default;

bool LASreadItemCompressed_POINT10_v2::init(const uint8_t* item, uint32_t& /*context*/) {
  for (int i = 0; i < 16; i++) {
    last_x_diff_median5[i].init();
    last_y_diff_median5[i].init();
    last_intensity[i] = 0;
    last_height[i / 2] = 0;
  }
  dec->init_symbol_model(*m_changed_values);
  ic_intensity.init_decoding();
  dec->init_symbol_model(*m_scan_angle_rank[0]);
  dec->init_symbol_model(*m_scan_angle_rank[1]);
  ic_point_source_ID.init_decoding();
  reinit_created(dec, m_bit_byte);
  reinit_created(dec, m_classification);
  reinit_created(dec, m_user_data);
  ic_dx.init_decoding();
  ic_dy.init_decoding();
  ic_z.init_decoding();
  memcpy(last_item, item, sizeof(last_item));
  return true;
}

void LASreadItemCompressed_POINT10_v2::read(uint8_t* item, uint32_t& /*context*/) {
  // The decoder state is copied into s, passed through every call and written back only by
  // set_state at the end; dec's own state is out of date until then, so nothing may decode through
  // it in between.
  ArithDecoder::State s = dec->state();
  const uint32_t changed_values = dec->decode_symbol(s, *m_changed_values);
  uint32_t r, n, m, l;
  if (changed_values) {
    // The returns byte comes first: the return position and the scan
    // direction of the new point select what follows.
    if (changed_values & 32) {
      last_item[returns_byte_offset] = static_cast<uint8_t>(
          dec->decode_symbol(s, model_on_first_use(dec, m_bit_byte[last_item[returns_byte_offset]])));
    }
    // m and l come from the returns byte after its update, the same byte the writer took them
    // from.
    r = last_item[returns_byte_offset] & 7;
    n = (last_item[returns_byte_offset] >> 3) & 7;
    m = number_return_map[n][r];
    l = number_return_level[n][r];
    if (changed_values & 16) {
      last_intensity[m] = static_cast<uint16_t>(ic_intensity.decompress(s, last_intensity[m], m < 3 ? m : 3));
    }
    if (changed_values & 8) {
      last_item[classification_byte_offset] = static_cast<uint8_t>(
          dec->decode_symbol(s, model_on_first_use(dec, m_classification[last_item[classification_byte_offset]])));
    }
    if (changed_values & 4) {
      const int32_t diff =
          static_cast<int32_t>(dec->decode_symbol(s, *m_scan_angle_rank[(last_item[returns_byte_offset] >> 6) & 1]));
      // Adds the decoded difference back to the last rank and folds it as the writer did.
      last_item[scan_angle_rank_byte_offset] = u8_fold(diff + last_item[scan_angle_rank_byte_offset]);
    }
    if (changed_values & 2) {
      last_item[user_data_byte_offset] = static_cast<uint8_t>(
          dec->decode_symbol(s, model_on_first_use(dec, m_user_data[last_item[user_data_byte_offset]])));
    }
    if (changed_values & 1) {
      store_u16(last_item + point_source_byte_offset,
                static_cast<uint16_t>(
                    ic_point_source_ID.decompress(s, load_u16(last_item + point_source_byte_offset), 0)));
    }
  } else {
    // With nothing changed, the returns byte is the previous one, so the slots are computed from
    // it directly.
    r = last_item[returns_byte_offset] & 7;
    n = (last_item[returns_byte_offset] >> 3) & 7;
    m = number_return_map[n][r];
    l = number_return_level[n][r];
  }
  // Unchanged means equal to the intensity remembered for this return
  // position, which is what the writer compared against.
  store_u16(last_item + intensity_byte_offset, last_intensity[m]);

  // Coordinates are decoded in the writer's order X, Y, Z, because dy's context needs the class
  // from dx and Z's needs both.
  const int32_t dx = ic_dx.decompress(s, last_x_diff_median5[m].get(), n == 1);
  store_i32(last_item + x_byte_offset, i32_add(load_i32(last_item + x_byte_offset), dx));
  last_x_diff_median5[m].add(dx);

  const uint32_t k_dx = ic_dx.get_k();
  const int32_t dy = ic_dy.decompress(s, last_y_diff_median5[m].get(), (n == 1) + k_context(k_dx, 20));
  store_i32(last_item + y_byte_offset, i32_add(load_i32(last_item + y_byte_offset), dy));
  last_y_diff_median5[m].add(dy);

  const uint32_t k_z = (ic_dx.get_k() + ic_dy.get_k()) / 2;
  const int32_t z = ic_z.decompress(s, last_height[l], (n == 1) + k_context(k_z, 18));
  store_i32(last_item + z_byte_offset, z);
  last_height[l] = z;

  // Only after set_state does dec hold the advanced state; the record then goes out and stays as
  // the next reference.
  dec->set_state(s);
  memcpy(item, last_item, sizeof(last_item));
}
