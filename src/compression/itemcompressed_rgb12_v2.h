// RGB12 codec, version 2: three u16 colours coded byte by byte against the
// last colour; green and blue are predicted from red's change, and a grey
// colour (all three equal) codes red only.
#ifndef TIECHECK_COMPRESSION_ITEMCOMPRESSED_RGB12_V2_H
#define TIECHECK_COMPRESSION_ITEMCOMPRESSED_RGB12_V2_H

#include <cstdint>
#include <memory>

#include "compression/arithdecoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"
#include "compression/lasreaditem.h"
#include "compression/laswriteitem.h"

class ArithEncoder;

// The colour models: the changed-bytes model and one model per byte
// difference. The layered RGB14 and RGBNIR14 codecs keep one set per
// scanner channel and code each colour as this codec does.
struct LASrgbModels {
  std::unique_ptr<SymbolModel> byte_used;  // 128 symbols
  std::unique_ptr<SymbolModel> diff[6];    // 256 symbols each

  template <typename Coder>
  explicit LASrgbModels(Coder* coder) : byte_used(coder->create_symbol_model(128)) {
    for (auto& m : diff) m.reset(coder->create_symbol_model(256));
  }
  ~LASrgbModels();
  void init();
};

// Codes colour rgb (three u16) against the last colour; returns the
// changed-bytes mask coded (0 when nothing changed and the colour is grey).
uint32_t write_rgb_change(ArithEncoder* enc, LASrgbModels& models, const uint16_t last[3], const uint16_t rgb[3]);

// The low and high byte of a colour value.
inline int32_t rgb_lo(uint16_t v) { return v & 0xFF; }
inline int32_t rgb_hi(uint16_t v) { return v >> 8; }

// Decodes a colour coded by write_rgb_change into rgb. Throws what the
// decoder throws. Inline: the colour codecs call it for every point, and
// the colour then stays in registers until they store it. With Padded, the
// decoder's code is in padded memory (see ArithDecoder::set_padded_state;
// a colour takes at most seven steps).
template <bool Padded = false>
ARITH_ALWAYS_INLINE void read_rgb_change(ArithDecoder* dec, LASrgbModels& models, const uint16_t q[3], uint16_t rgb[3]) {
  ArithDecoder::State s = dec->state();
  const uint32_t sym = dec->decode_symbol<Padded>(s, *models.byte_used);
  int32_t r_lo = rgb_lo(q[0]);
  int32_t r_hi = rgb_hi(q[0]);
  if (sym & 1) r_lo = u8_fold(static_cast<int32_t>(dec->decode_symbol<Padded>(s, *models.diff[0])) + rgb_lo(q[0]));
  if (sym & 2) r_hi = u8_fold(static_cast<int32_t>(dec->decode_symbol<Padded>(s, *models.diff[1])) + rgb_hi(q[0]));
  const uint16_t red = static_cast<uint16_t>((r_hi << 8) | r_lo);
  uint16_t green = red;
  uint16_t blue = red;
  if (sym & 64) {
    int32_t diff = r_lo - rgb_lo(q[0]);
    int32_t g_lo = rgb_lo(q[1]);
    int32_t b_lo = rgb_lo(q[2]);
    if (sym & 4) {
      g_lo = u8_fold(static_cast<int32_t>(dec->decode_symbol<Padded>(s, *models.diff[2])) + u8_clamp(diff + rgb_lo(q[1])));
    }
    if (sym & 16) {
      const int32_t corr = static_cast<int32_t>(dec->decode_symbol<Padded>(s, *models.diff[4]));
      diff = (diff + g_lo - rgb_lo(q[1])) / 2;
      b_lo = u8_fold(corr + u8_clamp(diff + rgb_lo(q[2])));
    }
    diff = r_hi - rgb_hi(q[0]);
    int32_t g_hi = rgb_hi(q[1]);
    int32_t b_hi = rgb_hi(q[2]);
    if (sym & 8) {
      g_hi = u8_fold(static_cast<int32_t>(dec->decode_symbol<Padded>(s, *models.diff[3])) + u8_clamp(diff + rgb_hi(q[1])));
    }
    if (sym & 32) {
      const int32_t corr = static_cast<int32_t>(dec->decode_symbol<Padded>(s, *models.diff[5]));
      diff = (diff + g_hi - rgb_hi(q[1])) / 2;
      b_hi = u8_fold(corr + u8_clamp(diff + rgb_hi(q[2])));
    }
    green = static_cast<uint16_t>((g_hi << 8) | g_lo);
    blue = static_cast<uint16_t>((b_hi << 8) | b_lo);
  }
  dec->hand_back_state<Padded>(s);
  rgb[0] = red;
  rgb[1] = green;
  rgb[2] = blue;
}

class LASwriteItemCompressed_RGB12_v2 : public LASwriteItemCompressed {
 public:
  explicit LASwriteItemCompressed_RGB12_v2(ArithEncoder* enc);
  ~LASwriteItemCompressed_RGB12_v2() override;

  bool init(const uint8_t* item, uint32_t& context) override;
  bool write(const uint8_t* item, uint32_t& context) override;

 private:
  ArithEncoder* enc;
  uint16_t last_item[3];
  LASrgbModels models;
};

class LASreadItemCompressed_RGB12_v2 : public LASreadItemCompressed {
 public:
  explicit LASreadItemCompressed_RGB12_v2(ArithDecoder* dec);
  ~LASreadItemCompressed_RGB12_v2() override;

  bool init(const uint8_t* item, uint32_t& context) override;
  // Throws what the decoder throws.
  void read(uint8_t* item, uint32_t& context) override;

 private:
  ArithDecoder* dec;
  uint16_t last_item[3];
  LASrgbModels models;
};

#endif
