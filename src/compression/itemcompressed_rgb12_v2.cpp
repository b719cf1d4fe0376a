/*
 * Codes RGB colours one item at a time against the previous colour. The writer and the reader each
 * keep the last colour in last_item and share one set of models, LASrgbModels. init resets the
 * models and seeds last_item with the given item without coding anything. Each write or read then
 * codes one colour through write_rgb_change or read_rgb_change and replaces last_item with it.
 * Both sides must call init and then write/read in the same order, so that their models stay in
 * step.
 */
#include "compression/itemcompressed_rgb12_v2.h"

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

inline void load_rgb(const uint8_t* item, uint16_t rgb[3]) {
  for (int i = 0; i < 3; i++) rgb[i] = load_u16(item + 2 * i);
}

}  // namespace

LASrgbModels::~LASrgbModels() = default;

// Resets every model to its starting state. The codecs call this at each init, so a chunk's
// statistics never carry into the next.
void LASrgbModels::init() {
  byte_used->init();
  for (auto& m : diff) m->init();
}

// Example: the last colour is (0x1234, 0x1234, 0x1234) and the new one is (0x1235, 0x1235,
// 0x1235). The low bytes of all three change, giving bits 1, 4 and 16. The colour is grey, so bit
// 64 stays clear and sym = 21. Only red's low difference follows, and the reader copies red into
// green and blue.
uint32_t write_rgb_change(ArithEncoder* enc, LASrgbModels& models, const uint16_t q[3], const uint16_t c[3]) {
  // Bits 1..32: red lo/hi, green lo/hi, blue lo/hi differ from the last
  // colour; 64: the colour is not grey.
  uint32_t sym = 0;
  for (int i = 0; i < 3; i++) {
    if (rgb_lo(q[i]) != rgb_lo(c[i])) sym |= 1u << (2 * i);
    if (rgb_hi(q[i]) != rgb_hi(c[i])) sym |= 2u << (2 * i);
  }
  if (c[0] != c[1] || c[0] != c[2]) sym |= 64;
  enc->encode_symbol(*models.byte_used, sym);
  int32_t diff_l = 0;
  int32_t diff_h = 0;
  // Red's differences stay 0 when its byte is unchanged. The reader computes the same 0 from the
  // byte it kept, so the later predictions agree.
  if (sym & 1) {
    diff_l = rgb_lo(c[0]) - rgb_lo(q[0]);
    enc->encode_symbol(*models.diff[0], u8_fold(diff_l));
  }
  if (sym & 2) {
    diff_h = rgb_hi(c[0]) - rgb_hi(q[0]);
    enc->encode_symbol(*models.diff[1], u8_fold(diff_h));
  }
  // The coding order here is low green, low blue, high green, high blue, and read_rgb_change
  // decodes in exactly this order. Reordering either side breaks decoding.
  if (sym & 64) {
    // Green follows red's change, blue the mean of red's and green's.
    if (sym & 4) enc->encode_symbol(*models.diff[2], u8_fold(rgb_lo(c[1]) - u8_clamp(diff_l + rgb_lo(q[1]))));
    if (sym & 16) {
      // With no green low change (bit 4 clear), green's term is 0. Example: a red change of 3 and
      // a green change of 4 gives (3+4)/2 = 3, because integer division truncates.
      diff_l = (diff_l + rgb_lo(c[1]) - rgb_lo(q[1])) / 2;
      enc->encode_symbol(*models.diff[4], u8_fold(rgb_lo(c[2]) - u8_clamp(diff_l + rgb_lo(q[2]))));
    }
    if (sym & 8) enc->encode_symbol(*models.diff[3], u8_fold(rgb_hi(c[1]) - u8_clamp(diff_h + rgb_hi(q[1]))));
    if (sym & 32) {
      diff_h = (diff_h + rgb_hi(c[1]) - rgb_hi(q[1])) / 2;
      enc->encode_symbol(*models.diff[5], u8_fold(rgb_hi(c[2]) - u8_clamp(diff_h + rgb_hi(q[2]))));
    }
  }
  // Callers may use a nonzero result to tell that something was coded beyond a zero mask.
  return sym;
}

LASwriteItemCompressed_RGB12_v2::LASwriteItemCompressed_RGB12_v2(ArithEncoder* enc) : enc(enc), models(enc) {}

LASwriteItemCompressed_RGB12_v2::~LASwriteItemCompressed_RGB12_v2() = default;

bool LASwriteItemCompressed_RGB12_v2::init(const uint8_t* item, uint32_t& /*context*/) {
  models.init();
  // The first item is not coded here; it only becomes the base for the next write.
  load_rgb(item, last_item);
  return true;
}

bool LASwriteItemCompressed_RGB12_v2::write(const uint8_t* item, uint32_t& /*context*/) {
  uint16_t c[3];
  load_rgb(item, c);
  // The returned mask is not needed, since this codec has no layer to mark as changed.
  write_rgb_change(enc, models, last_item, c);
  for (int i = 0; i < 3; i++) last_item[i] = c[i];
  return true;
}

LASreadItemCompressed_RGB12_v2::LASreadItemCompressed_RGB12_v2(ArithDecoder* dec) : dec(dec), models(dec) {}

LASreadItemCompressed_RGB12_v2::~LASreadItemCompressed_RGB12_v2() = default;

bool LASreadItemCompressed_RGB12_v2::init(const uint8_t* item, uint32_t& /*context*/) {
  models.init();
  load_rgb(item, last_item);
  return true;
}

// Decodes against last_item, then updates it before storing, so the next read predicts from this
// colour.
void LASreadItemCompressed_RGB12_v2::read(uint8_t* item, uint32_t& /*context*/) {
  uint16_t c[3];
  read_rgb_change(dec, models, last_item, c);
  for (int i = 0; i < 3; i++) {
    last_item[i] = c[i];
    store_u16(item + 2 * i, c[i]);
  }
}
