/*
 * Compresses items of `number` bytes by coding, for each byte position, the change from the same
 * byte of the previous item modulo 256. Each position has its own 256-symbol model and its own
 * layer, so a reader can load or skip positions independently. The writer encodes every byte of
 * every item into its layer. At chunk end, chunk_sizes finishes the layers and writes their sizes,
 * and chunk_bytes then writes their data. The reader decodes only the layers present in the loaded
 * chunk, and on both sides init_context creates a context's models on first use and reseeds its
 * models and last item.
 */
#include "compression/itemcompressed_byte14_v3.h"

#include <cstring>
#include <vector>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

// Bytes 0 to 15 have a selective-decompression bit each.
constexpr uint32_t selective_byte0_bit = 0x10000;
// Only bytes 0 to 15 can be selected; a higher byte in the reader keeps the request flag its layer
// was constructed with.
constexpr uint32_t selective_byte_count = 16;

// The writer's layers start small: an item may have thousands of bytes.
constexpr int64_t layer_alloc_bytes = 1024;

}  // namespace

struct LASwriteItemCompressed_BYTE14_v3::Context {
  bool vacant = true;
  std::vector<uint8_t> last_item;
  std::vector<std::unique_ptr<SymbolModel>> m_byte;  // one per byte
  explicit Context(uint32_t number) : last_item(number), m_byte(number) {}
  uint8_t* last() { return last_item.data(); }
};

struct LASreadItemCompressed_BYTE14_v3::Context {
  bool vacant = true;
  std::vector<uint8_t> last_item;
  // One per byte, created when its layer is first present: the models of
  // bytes that are never decoded cost nothing.
  std::vector<std::unique_ptr<SymbolModel>> m_byte;
  explicit Context(uint32_t number) : last_item(number), m_byte(number) {}
  uint8_t* last() { return last_item.data(); }
};

// Writer.

LASwriteItemCompressed_BYTE14_v3::LASwriteItemCompressed_BYTE14_v3(ArithEncoder* enc, uint32_t number)
    : LASwriteItemCompressed_BYTE14_v3(enc, number, false) {}

// Every byte position gets a layer with its own encoder and a small starting buffer; with a kept
// count of 0, no layer is constructed as kept.
LASwriteItemCompressed_BYTE14_v3::LASwriteItemCompressed_BYTE14_v3(ArithEncoder* enc, uint32_t number,
                                                                   bool own_last_value)
    : enc(enc), number(number), own_last_value(own_last_value), layers(number, 0, layer_alloc_bytes) {}

LASwriteItemCompressed_BYTE14_v3::~LASwriteItemCompressed_BYTE14_v3() = default;

void LASwriteItemCompressed_BYTE14_v3::init_context(uint32_t k, const uint8_t* from) {
  // Models are created only the first time context k is used, each on the encoder of its own
  // byte's layer; later starts only re-initialise them.
  if (!contexts[k]) {
    contexts[k] = std::make_unique<Context>(number);
    for (uint32_t i = 0; i < number; i++) contexts[k]->m_byte[i].reset(layers[i].encoder()->create_symbol_model(256));
  }
  Context& ctx = *contexts[k];
  for (auto& m : ctx.m_byte) m->init();
  // Seeds the previous item, so the first difference coded in this context is taken against
  // `from`.
  memcpy(ctx.last(), from, number);
  ctx.vacant = false;
}

bool LASwriteItemCompressed_BYTE14_v3::init(const uint8_t* item, uint32_t& context) {
  if (!layers.start()) return false;
  restart_contexts(contexts, current_context, context, item,
                   [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  return true;
}

bool LASwriteItemCompressed_BYTE14_v3::write(const uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_context(contexts, current_context, context, own_last_value,
                                 [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  Context& ctx = *contexts[current_context];
  for (uint32_t i = 0; i < number; i++) {
    // The difference wraps modulo 256: item byte 3 after last byte 250 gives 3 - 250 = -247,
    // folded to 9.
    const uint8_t diff = u8_fold(item[i] - last[i]);
    layers[i].encoder()->encode_symbol(*ctx.m_byte[i], diff);
    if (diff) layers[i].set_changed();
    last[i] = item[i];
  }
  return true;
}

bool LASwriteItemCompressed_BYTE14_v3::chunk_sizes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_sizes(out);
}

// Must follow chunk_sizes: start leaves a layer's size at 0 until finish, run inside write_sizes,
// sets it, and a size of 0 writes no bytes.
bool LASwriteItemCompressed_BYTE14_v3::chunk_bytes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_bytes(out);
}

// Reader.

LASreadItemCompressed_BYTE14_v3::LASreadItemCompressed_BYTE14_v3(ArithDecoder* dec, uint32_t number,
                                                                 uint32_t decompress_selective)
    : LASreadItemCompressed_BYTE14_v3(dec, number, decompress_selective, false) {}

LASreadItemCompressed_BYTE14_v3::LASreadItemCompressed_BYTE14_v3(ArithDecoder* dec, uint32_t number,
                                                                 uint32_t decompress_selective, bool own_last_value)
    : dec(dec), number(number), own_last_value(own_last_value), layers(number) {
  for (uint32_t i = 0; i < number && i < selective_byte_count; i++) {
    // Byte i is requested when bit 16 + i of the mask is set: a mask of 0x30000 requests bytes 0
    // and 1 only.
    layers[i].requested = (decompress_selective & (selective_byte0_bit << i)) != 0;
  }
}

LASreadItemCompressed_BYTE14_v3::~LASreadItemCompressed_BYTE14_v3() = default;

void LASreadItemCompressed_BYTE14_v3::init_context(uint32_t k, const uint8_t* from) {
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(number);
  Context& ctx = *contexts[k];
  for (uint32_t i = 0; i < number; i++) {
    // A layer not loaded for this chunk gets no model, so a byte that is never requested costs no
    // model memory; a model created in an earlier chunk is left as it was.
    if (!layers[i].present) continue;
    if (!ctx.m_byte[i]) ctx.m_byte[i].reset(layers[i].dec.create_symbol_model(256));
    ctx.m_byte[i]->init();
  }
  memcpy(ctx.last(), from, number);
  ctx.vacant = false;
}

bool LASreadItemCompressed_BYTE14_v3::chunk_sizes() { return read_layer_sizes(dec, layers); }

bool LASreadItemCompressed_BYTE14_v3::init(const uint8_t* item, uint32_t& context) {
  return start_layered_chunk(dec, layers, contexts, current_context, context, item,
                             [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
}

void LASreadItemCompressed_BYTE14_v3::read(uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_context(contexts, current_context, context, own_last_value,
                                 [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  Context& ctx = *contexts[current_context];
  for (uint32_t i = 0; i < number; i++) {
    LASlayerIn& layer = layers[i];
    // Adding the decoded difference folds modulo 256, mirroring the writer: last 250 plus 9 gives
    // 259, stored as 3. A byte whose layer is absent keeps its previous value.
    if (layer.present) last[i] = u8_fold(last[i] + static_cast<int32_t>(layer.dec.decode_symbol(*ctx.m_byte[i])));
  }
  memcpy(item, last, number);
}
