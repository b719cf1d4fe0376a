/*
 * Codes 8-byte RGB plus near-infrared items in two layers, each with its own coder. This lets a
 * reader decode colour, NIR, both or neither. Per context, LASrgbModels code the first six bytes
 * through write_rgb_change/read_rgb_change, and NirModels code the last two bytes as a
 * changed-bytes mask plus byte differences. The writer marks each layer changed on its own. The
 * reader updates the context's last item in place for each present layer and then copies all eight
 * bytes out. Bytes of an absent layer therefore keep the context's stored values.
 */
#include "compression/itemcompressed_rgbnir14_v3.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"
#include "compression/itemcompressed_rgb14_v3.h"

namespace {

// Six RGB bytes followed by one u16 near-infrared value.
constexpr uint32_t rgbnir_item_bytes = 8;
constexpr int nir_byte_offset = 6;
// Indexes into layers; layer_count sizes them at construction.
enum Layer : uint32_t { layer_rgb, layer_nir, layer_count };
constexpr uint32_t selective_rgb_bit = 0x100;
// The bit in decompress_selective that asks for the NIR layer, alongside the RGB bit.
constexpr uint32_t selective_nir_bit = 0x200;

inline void load_rgb(const uint8_t* item, uint16_t rgb[3]) {
  for (int i = 0; i < 3; i++) rgb[i] = load_u16(item + 2 * i);
}
inline void store_rgb(uint8_t* item, const uint16_t rgb[3]) {
  for (int i = 0; i < 3; i++) store_u16(item + 2 * i, rgb[i]);
}

// The near-infrared models of one context.
struct NirModels {
  // Four symbols: no change, low byte, high byte, or both.
  std::unique_ptr<SymbolModel> byte_used;  // bit 1 low byte, bit 2 high byte changed
  std::unique_ptr<SymbolModel> diff[2];    // low byte, high byte
  template <typename Coder>
  explicit NirModels(Coder* coder) : byte_used(coder->create_symbol_model(4)) {
    for (auto& m : diff) m.reset(coder->create_symbol_model(256));
  }
  // Resets the mask model and both difference models.
  void init() {
    byte_used->init();
    for (auto& m : diff) m->init();
  }
};

}  // namespace

// Writer per-context state. rgb and nir are tied to different encoders, so each layer's bytes go
// to its own stream.
struct LASwriteItemCompressed_RGBNIR14_v3::Context {
  bool vacant = true;
  uint8_t last_item[rgbnir_item_bytes] = {};
  LASrgbModels rgb;
  NirModels nir;
  Context(ArithEncoder* rgb_coder, ArithEncoder* nir_coder) : rgb(rgb_coder), nir(nir_coder) {}
  uint8_t* last() { return last_item; }
};

// Reader counterpart, tied to the two layers' decoders.
struct LASreadItemCompressed_RGBNIR14_v3::Context {
  bool vacant = true;
  uint8_t last_item[rgbnir_item_bytes] = {};
  LASrgbModels rgb;
  NirModels nir;
  Context(ArithDecoder* rgb_coder, ArithDecoder* nir_coder) : rgb(rgb_coder), nir(nir_coder) {}
  uint8_t* last() { return last_item; }
};

// Writer.

LASwriteItemCompressed_RGBNIR14_v3::LASwriteItemCompressed_RGBNIR14_v3(ArithEncoder* enc)
    : LASwriteItemCompressed_RGBNIR14_v3(enc, false) {}

LASwriteItemCompressed_RGBNIR14_v3::LASwriteItemCompressed_RGBNIR14_v3(ArithEncoder* enc, bool own_last_value)
    : enc(enc), own_last_value(own_last_value), layers(layer_count, 0) {}

LASwriteItemCompressed_RGBNIR14_v3::~LASwriteItemCompressed_RGBNIR14_v3() = default;

void LASwriteItemCompressed_RGBNIR14_v3::init_context(uint32_t k, const uint8_t* from) {
  // The context is allocated once, with rgb tied to the RGB layer's encoder and nir to the NIR
  // layer's encoder.
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(layers[layer_rgb].encoder(), layers[layer_nir].encoder());
  contexts[k]->rgb.init();
  contexts[k]->nir.init();
  memcpy(contexts[k]->last_item, from, rgbnir_item_bytes);
  contexts[k]->vacant = false;
}

bool LASwriteItemCompressed_RGBNIR14_v3::init(const uint8_t* item, uint32_t& context) {
  if (!layers.start()) return false;
  restart_contexts(contexts, current_context, context, item,
                   [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  return true;
}

bool LASwriteItemCompressed_RGBNIR14_v3::write(const uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_context(contexts, current_context, context, own_last_value,
                                 [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  Context& ctx = *contexts[current_context];
  uint16_t q[3], c[3];
  load_rgb(last, q);
  load_rgb(item, c);
  // Only the RGB layer is marked here; the NIR layer is judged separately below.
  if (write_rgb_change(layers[layer_rgb].encoder(), ctx.rgb, q, c)) layers[layer_rgb].set_changed();

  ArithEncoder* e = layers[layer_nir].encoder();
  const uint8_t* nir = item + nir_byte_offset;
  const uint8_t* last_nir = last + nir_byte_offset;
  // Example: the last NIR bytes are (0x10, 0x20) and the new ones are (0x12, 0x20). sym = 1, so
  // only the low byte's difference, 2, is coded.
  const uint32_t sym = (nir[0] != last_nir[0] ? 1u : 0u) | (nir[1] != last_nir[1] ? 2u : 0u);
  e->encode_symbol(*ctx.nir.byte_used, sym);
  if (sym & 1) e->encode_symbol(*ctx.nir.diff[0], u8_fold(nir[0] - last_nir[0]));
  if (sym & 2) e->encode_symbol(*ctx.nir.diff[1], u8_fold(nir[1] - last_nir[1]));
  // The NIR mask has no grey bit, so a zero mask means both bytes are unchanged.
  if (sym) layers[layer_nir].set_changed();

  // last_nir points into last, so this copy must come after both layers are coded.
  memcpy(last, item, rgbnir_item_bytes);
  return true;
}

bool LASwriteItemCompressed_RGBNIR14_v3::chunk_sizes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_sizes(out);
}

bool LASwriteItemCompressed_RGBNIR14_v3::chunk_bytes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_bytes(out);
}

// Reader.

LASreadItemCompressed_RGBNIR14_v3::LASreadItemCompressed_RGBNIR14_v3(ArithDecoder* dec, uint32_t decompress_selective)
    : LASreadItemCompressed_RGBNIR14_v3(dec, decompress_selective, false) {}

LASreadItemCompressed_RGBNIR14_v3::LASreadItemCompressed_RGBNIR14_v3(ArithDecoder* dec,
                                                                     uint32_t decompress_selective,
                                                                     bool own_last_value)
    : dec(dec), own_last_value(own_last_value), layers(layer_count) {
  // Each layer is requested only by its own bit, so colour and NIR can be decoded independently.
  layers[layer_rgb].requested = (decompress_selective & selective_rgb_bit) != 0;
  layers[layer_nir].requested = (decompress_selective & selective_nir_bit) != 0;
}

LASreadItemCompressed_RGBNIR14_v3::~LASreadItemCompressed_RGBNIR14_v3() = default;

void LASreadItemCompressed_RGBNIR14_v3::init_context(uint32_t k, const uint8_t* from) {
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(&layers[layer_rgb].dec, &layers[layer_nir].dec);
  // Each model set is reset only when its layer is present, since an absent layer's models are
  // never used.
  if (layers[layer_rgb].present) contexts[k]->rgb.init();
  if (layers[layer_nir].present) contexts[k]->nir.init();
  memcpy(contexts[k]->last_item, from, rgbnir_item_bytes);
  contexts[k]->vacant = false;
}

bool LASreadItemCompressed_RGBNIR14_v3::chunk_sizes() { return read_layer_sizes(dec, layers); }

bool LASreadItemCompressed_RGBNIR14_v3::init(const uint8_t* item, uint32_t& context) {
  return start_layered_chunk(dec, layers, contexts, current_context, context, item,
                             [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
}

void LASreadItemCompressed_RGBNIR14_v3::read(uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_context(contexts, current_context, context, own_last_value,
                                 [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  Context& ctx = *contexts[current_context];
  if (layers[layer_rgb].present) {
    uint16_t q[3], c[3];
    load_rgb(last, q);
    // Uses the default unpadded decoding path.
    read_rgb_change(&layers[layer_rgb].dec, ctx.rgb, q, c);
    store_rgb(last, c);
  }
  if (layers[layer_nir].present) {
    ArithDecoder* d = &layers[layer_nir].dec;
    uint8_t* nir = last + nir_byte_offset;
    const uint32_t sym = d->decode_symbol(*ctx.nir.byte_used);
    // Each difference is added to the byte already held in last and written back in place. An
    // unchanged byte keeps its previous value.
    if (sym & 1) nir[0] = u8_fold(static_cast<int32_t>(d->decode_symbol(*ctx.nir.diff[0])) + nir[0]);
    if (sym & 2) nir[1] = u8_fold(static_cast<int32_t>(d->decode_symbol(*ctx.nir.diff[1])) + nir[1]);
  }
  // Copies all eight bytes, so the bytes of a layer that was not decoded come from the context's
  // last item.
  memcpy(item, last, rgbnir_item_bytes);
}
