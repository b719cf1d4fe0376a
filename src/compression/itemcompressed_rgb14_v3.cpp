/*
 * Codes colours as RGB12_v2 does, but in one layer per chunk and with one context per
 * caller-supplied context index. Each context owns its last colour bytes and its own LASrgbModels,
 * and these are created on first use and reset by init_context. The writer codes into layers[0]'s
 * encoder and marks the layer changed whenever a nonzero mask was coded. The reader decodes only
 * when that layer is present in the chunk. Otherwise it returns the context's stored colour
 * unchanged. init must succeed before write or read, because it starts the layers and restarts the
 * contexts.
 */
#include "compression/itemcompressed_rgb14_v3.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

// Three little-endian u16 values: red, green and blue.
constexpr uint32_t rgb_item_bytes = 6;
// The bit in decompress_selective that asks for the colour layer.
constexpr uint32_t selective_rgb_bit = 0x100;
// A colour takes at most seven decoding steps (the changed bytes and six
// differences), decoded unchecked in the layer's padded memory.
static_assert(7 <= ArithDecoder::max_padded_steps, "the layer's padding must cover a colour");

inline void load_rgb(const uint8_t* item, uint16_t rgb[3]) {
  for (int i = 0; i < 3; i++) rgb[i] = load_u16(item + 2 * i);
}
inline void store_rgb(uint8_t* item, const uint16_t rgb[3]) {
  for (int i = 0; i < 3; i++) store_u16(item + 2 * i, rgb[i]);
}

}  // namespace

// Per-context writer state. vacant stays true until init_context has seeded it.
struct LASwriteItemCompressed_RGB14_v3::Context {
  bool vacant = true;
  uint8_t last_item[rgb_item_bytes] = {};
  LASrgbModels models;
  explicit Context(ArithEncoder* coder) : models(coder) {}
  uint8_t* last() { return last_item; }
};

// Per-context reader state, with the same layout as the writer's, so both predict from the same
// bytes.
struct LASreadItemCompressed_RGB14_v3::Context {
  bool vacant = true;
  uint8_t last_item[rgb_item_bytes] = {};
  LASrgbModels models;
  explicit Context(ArithDecoder* coder) : models(coder) {}
  uint8_t* last() { return last_item; }
};

// Writer.

LASwriteItemCompressed_RGB14_v3::LASwriteItemCompressed_RGB14_v3(ArithEncoder* enc)
    : LASwriteItemCompressed_RGB14_v3(enc, false) {}

LASwriteItemCompressed_RGB14_v3::LASwriteItemCompressed_RGB14_v3(ArithEncoder* enc, bool own_last_value)
    : enc(enc), own_last_value(own_last_value), layers(1, 0) {}

LASwriteItemCompressed_RGB14_v3::~LASwriteItemCompressed_RGB14_v3() = default;

// The context is allocated once, with its models tied to layers[0]'s encoder. Reuse only resets
// those models and reseeds the last colour from `from`.
void LASwriteItemCompressed_RGB14_v3::init_context(uint32_t k, const uint8_t* from) {
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(layers[0].encoder());
  contexts[k]->models.init();
  memcpy(contexts[k]->last_item, from, rgb_item_bytes);
  contexts[k]->vacant = false;
}

bool LASwriteItemCompressed_RGB14_v3::init(const uint8_t* item, uint32_t& context) {
  // When the layers fail to start, the contexts are left untouched and init reports failure.
  if (!layers.start()) return false;
  restart_contexts(contexts, current_context, context, item,
                   [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  return true;
}

bool LASwriteItemCompressed_RGB14_v3::write(const uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_context(contexts, current_context, context, own_last_value,
                                 [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  uint16_t q[3], c[3];
  load_rgb(last, q);
  load_rgb(item, c);
  // A colour that is unchanged but not grey still codes mask 64, so the layer counts as changed.
  // Only an unchanged grey colour codes 0.
  if (write_rgb_change(layers[0].encoder(), contexts[current_context]->models, q, c)) layers[0].set_changed();
  // q was loaded from last before this copy, so overwriting last here does not affect the coding
  // above.
  memcpy(last, item, rgb_item_bytes);
  return true;
}

bool LASwriteItemCompressed_RGB14_v3::chunk_sizes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_sizes(out);
}

bool LASwriteItemCompressed_RGB14_v3::chunk_bytes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_bytes(out);
}

// Reader.

LASreadItemCompressed_RGB14_v3::LASreadItemCompressed_RGB14_v3(ArithDecoder* dec, uint32_t decompress_selective)
    : LASreadItemCompressed_RGB14_v3(dec, decompress_selective, false) {}

LASreadItemCompressed_RGB14_v3::LASreadItemCompressed_RGB14_v3(ArithDecoder* dec, uint32_t decompress_selective,
                                                               bool own_last_value)
    : dec(dec), own_last_value(own_last_value), layers(1) {
  // Without this bit, layers[0].requested is false.
  layers[0].requested = (decompress_selective & selective_rgb_bit) != 0;
}

LASreadItemCompressed_RGB14_v3::~LASreadItemCompressed_RGB14_v3() = default;

void LASreadItemCompressed_RGB14_v3::init_context(uint32_t k, const uint8_t* from) {
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(&layers[0].dec);
  // Models are reset only when the layer is present, since reading never touches them otherwise.
  // The last colour is still seeded, so read can return it.
  if (layers[0].present) contexts[k]->models.init();
  memcpy(contexts[k]->last_item, from, rgb_item_bytes);
  contexts[k]->vacant = false;
}

bool LASreadItemCompressed_RGB14_v3::chunk_sizes() { return read_layer_sizes(dec, layers); }

bool LASreadItemCompressed_RGB14_v3::init(const uint8_t* item, uint32_t& context) {
  return start_layered_chunk(dec, layers, contexts, current_context, context, item,
                             [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
}

void LASreadItemCompressed_RGB14_v3::read(uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_context(contexts, current_context, context, own_last_value,
                                 [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  if (layers[0].present) {
    uint16_t q[3], c[3];
    load_rgb(last, q);
    // Uses the padded decoding path. The static_assert above guarantees that the padding covers a
    // colour's seven steps.
    read_rgb_change<true>(&layers[0].dec, contexts[current_context]->models, q, c);
    // Writes back into the context so that the next colour in this context is predicted from this
    // one.
    store_rgb(last, c);
    // From the values: reloading the bytes just stored in pieces would wait
    // for the stores.
    store_rgb(item, c);
    return;
  }
  // The layer is absent or not requested, so the item gets the context's stored colour.
  memcpy(item, last, rgb_item_bytes);
}
