/*
 * Codes 29-byte wave packet items as WAVEPACKET13 does, but in one layer per chunk and with one
 * context per caller-supplied context index. Here the index byte is part of the stored item. A
 * WavepacketContext template holds each context's last item, offset-kind history, symbol models
 * and integer coders for either the encoder or the decoder. The writer codes into layers[0]'s
 * encoder and marks the layer changed when the item differs from the context's last one in any
 * byte. The reader decodes into the context's last item only when the layer is present, and then
 * copies that item out. init must start the layers before write or read, and writer and reader
 * must reset each context's state identically.
 */
#include "compression/itemcompressed_wavepacket14_v3.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/integercoder.h"
#include "compression/itemcompressed_helpers.h"

namespace {

// One index byte, an 8-byte offset, and five 4-byte fields.
constexpr uint32_t wavepacket_item_bytes = 29;
// The bit in decompress_selective that asks for the wave packet layer.
constexpr uint32_t selective_wavepacket_bit = 0x400;

// Offsets inside the item (index at 0).
constexpr int data_offset_byte_offset = 1;
// The offset occupies bytes 1..8, so each field sits one byte later than in WAVEPACKET13.
constexpr int packet_size_byte_offset = 9;
constexpr int return_point_byte_offset = 13;
constexpr int x_t_byte_offset = 17;
constexpr int y_t_byte_offset = 21;
constexpr int z_t_byte_offset = 25;

// Offset kinds.
constexpr uint32_t offset_kind_same = 0;
constexpr uint32_t offset_kind_back_to_back = 1;  // offset = last offset + last packet size
constexpr uint32_t offset_kind_difference = 2;  // 32-bit difference to the last offset
constexpr uint32_t offset_kind_raw = 3;

// One channel's models and state; Coder is ArithEncoder or ArithDecoder.
template <typename Coder>
struct WavepacketContext {
  // True until init_context seeds the context.
  bool vacant = true;
  uint8_t last_item[wavepacket_item_bytes] = {};
  // The last difference coded with offset_kind_difference, used to predict the next one.
  int32_t last_diff_32 = 0;
  // The previous offset kind, which picks the m_offset_diff model for the next kind.
  uint32_t sym_last_offset_diff = 0;

  std::unique_ptr<SymbolModel> m_packet_index;
  // Four models of four symbols each.
  std::unique_ptr<SymbolModel> m_offset_diff[4];  // by the previous offset kind
  IntegerCoder ic_offset_diff;
  IntegerCoder ic_packet_size;
  IntegerCoder ic_return_point;
  // Shared by x, y and z through contexts 0, 1 and 2.
  IntegerCoder ic_xyz;

  explicit WavepacketContext(Coder* coder)
      : m_packet_index(coder->create_symbol_model(256)),
        ic_offset_diff(coder, 32, 1, 8, 0),
        ic_packet_size(coder, 32, 1, 8, 0),
        ic_return_point(coder, 32, 1, 8, 0),
        ic_xyz(coder, 32, 3, 8, 0) {
    for (auto& m : m_offset_diff) m.reset(coder->create_symbol_model(4));
  }

  // Resets every symbol model and integer coder for a new chunk, through the given coder.
  void init_models(Coder* coder) {
    m_packet_index->init();
    for (auto& m : m_offset_diff) m->init();
    init_integer_coder(ic_offset_diff, coder);
    init_integer_coder(ic_packet_size, coder);
    init_integer_coder(ic_return_point, coder);
    init_integer_coder(ic_xyz, coder);
  }

  uint8_t* last() { return last_item; }
};

}  // namespace

struct LASwriteItemCompressed_WAVEPACKET14_v3::Context : WavepacketContext<ArithEncoder> {
  using WavepacketContext::WavepacketContext;
};

struct LASreadItemCompressed_WAVEPACKET14_v3::Context : WavepacketContext<ArithDecoder> {
  using WavepacketContext::WavepacketContext;
};

// Writer.

LASwriteItemCompressed_WAVEPACKET14_v3::LASwriteItemCompressed_WAVEPACKET14_v3(ArithEncoder* enc)
    : LASwriteItemCompressed_WAVEPACKET14_v3(enc, false) {}

LASwriteItemCompressed_WAVEPACKET14_v3::LASwriteItemCompressed_WAVEPACKET14_v3(ArithEncoder* enc,
                                                                               bool own_last_value)
    : enc(enc), own_last_value(own_last_value), layers(1, 0) {}

LASwriteItemCompressed_WAVEPACKET14_v3::~LASwriteItemCompressed_WAVEPACKET14_v3() = default;

// Allocates the context once, on first use. Every call resets the models and also the offset-kind
// history, which the reader resets the same way.
void LASwriteItemCompressed_WAVEPACKET14_v3::init_context(uint32_t k, const uint8_t* from) {
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(layers[0].encoder());
  Context& ctx = *contexts[k];
  ctx.init_models(layers[0].encoder());
  memcpy(ctx.last_item, from, wavepacket_item_bytes);
  ctx.last_diff_32 = 0;
  ctx.sym_last_offset_diff = 0;
  ctx.vacant = false;
}

bool LASwriteItemCompressed_WAVEPACKET14_v3::init(const uint8_t* item, uint32_t& context) {
  // When the layers fail to start, the contexts are left untouched.
  if (!layers.start()) return false;
  restart_contexts(contexts, current_context, context, item,
                   [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  return true;
}

bool LASwriteItemCompressed_WAVEPACKET14_v3::write(const uint8_t* item, uint32_t& context) {
  uint8_t* q = switch_context(contexts, current_context, context, own_last_value,
                              [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  Context& ctx = *contexts[current_context];
  ArithEncoder* e = layers[0].encoder();
  // Compared before q is overwritten at the end. An item equal to the last one in every byte
  // leaves the layer unmarked.
  if (memcmp(item, q, wavepacket_item_bytes) != 0) layers[0].set_changed();

  // The index byte is now at offset 0 of the stored item and is coded without prediction.
  e->encode_symbol(*ctx.m_packet_index, item[0]);
  const int64_t diff_64 = i64_diff(load_u64(item + data_offset_byte_offset), load_u64(q + data_offset_byte_offset));
  const int32_t diff_32 = static_cast<int32_t>(diff_64);
  uint32_t kind;
  if (!i64_fits_i32(diff_64)) {
    kind = offset_kind_raw;
  } else if (diff_64 == 0) {
    kind = offset_kind_same;
  } else if (diff_64 == static_cast<int64_t>(load_u32(q + packet_size_byte_offset))) {
    // Compared in 64 bits, as for WAVEPACKET13: a 32-bit comparison would
    // also match a packet of 2^31 bytes or more followed by one 2^32 bytes
    // further back, which the reader rebuilds as last offset + size.
    kind = offset_kind_back_to_back;
  } else {
    kind = offset_kind_difference;
  }
  // The previous kind picks the model, and the new kind then becomes the history.
  e->encode_symbol(*ctx.m_offset_diff[ctx.sym_last_offset_diff], kind);
  ctx.sym_last_offset_diff = kind;
  if (kind == offset_kind_difference) {
    // last_diff_32 changes only for this kind, as in the reader.
    ctx.ic_offset_diff.compress(ctx.last_diff_32, diff_32, 0);
    ctx.last_diff_32 = diff_32;
  } else if (kind == offset_kind_raw) {
    e->write_int64(load_u64(item + data_offset_byte_offset));
  }
  // q still holds the last packet size here, which is what the back-to-back test used.
  ctx.ic_packet_size.compress(load_i32(q + packet_size_byte_offset), load_i32(item + packet_size_byte_offset), 0);
  ctx.ic_return_point.compress(load_i32(q + return_point_byte_offset), load_i32(item + return_point_byte_offset), 0);
  ctx.ic_xyz.compress(load_i32(q + x_t_byte_offset), load_i32(item + x_t_byte_offset), 0);
  ctx.ic_xyz.compress(load_i32(q + y_t_byte_offset), load_i32(item + y_t_byte_offset), 1);
  ctx.ic_xyz.compress(load_i32(q + z_t_byte_offset), load_i32(item + z_t_byte_offset), 2);

  // The whole 29 bytes, index included, become the context's base for its next item.
  memcpy(q, item, wavepacket_item_bytes);
  return true;
}

bool LASwriteItemCompressed_WAVEPACKET14_v3::chunk_sizes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_sizes(out);
}

bool LASwriteItemCompressed_WAVEPACKET14_v3::chunk_bytes() {
  ByteStreamOut* out = enc->get_outstream();
  return out != nullptr && layers.write_bytes(out);
}

// Reader.

LASreadItemCompressed_WAVEPACKET14_v3::LASreadItemCompressed_WAVEPACKET14_v3(ArithDecoder* dec,
                                                                             uint32_t decompress_selective)
    : LASreadItemCompressed_WAVEPACKET14_v3(dec, decompress_selective, false) {}

LASreadItemCompressed_WAVEPACKET14_v3::LASreadItemCompressed_WAVEPACKET14_v3(ArithDecoder* dec,
                                                                             uint32_t decompress_selective,
                                                                             bool own_last_value)
    : dec(dec), own_last_value(own_last_value), layers(1) {
  // Without this bit, the layer is not requested.
  layers[0].requested = (decompress_selective & selective_wavepacket_bit) != 0;
}

LASreadItemCompressed_WAVEPACKET14_v3::~LASreadItemCompressed_WAVEPACKET14_v3() = default;

void LASreadItemCompressed_WAVEPACKET14_v3::init_context(uint32_t k, const uint8_t* from) {
  if (!contexts[k]) contexts[k] = std::make_unique<Context>(&layers[0].dec);
  Context& ctx = *contexts[k];
  // Models are reset only when the layer is present. The offset-kind history and last item are
  // reset regardless, so the context matches the writer's whenever decoding does happen.
  if (layers[0].present) ctx.init_models(&layers[0].dec);
  memcpy(ctx.last_item, from, wavepacket_item_bytes);
  ctx.last_diff_32 = 0;
  ctx.sym_last_offset_diff = 0;
  ctx.vacant = false;
}

bool LASreadItemCompressed_WAVEPACKET14_v3::chunk_sizes() { return read_layer_sizes(dec, layers); }

bool LASreadItemCompressed_WAVEPACKET14_v3::init(const uint8_t* item, uint32_t& context) {
  return start_layered_chunk(dec, layers, contexts, current_context, context, item,
                             [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
}

void LASreadItemCompressed_WAVEPACKET14_v3::read(uint8_t* item, uint32_t& context) {
  uint8_t* q = switch_context(contexts, current_context, context, own_last_value,
                              [this](uint32_t k, const uint8_t* from) { init_context(k, from); });
  // Decodes in place into the context's last item, in the writer's order.
  if (layers[0].present) {
    Context& ctx = *contexts[current_context];
    ArithDecoder* d = &layers[0].dec;
    q[0] = static_cast<uint8_t>(d->decode_symbol(*ctx.m_packet_index));
    const uint32_t kind = d->decode_symbol(*ctx.m_offset_diff[ctx.sym_last_offset_diff]);
    ctx.sym_last_offset_diff = kind;
    const uint64_t last_offset = load_u64(q + data_offset_byte_offset);
    if (kind == offset_kind_back_to_back) {
      // Uses the previous packet size, so the offset must be rebuilt before the packet size is
      // decoded below.
      store_u64(q + data_offset_byte_offset, last_offset + load_u32(q + packet_size_byte_offset));
    } else if (kind == offset_kind_difference) {
      ctx.last_diff_32 = ctx.ic_offset_diff.decompress(ctx.last_diff_32, 0);
      // Sign-extends the 32-bit difference and adds it in unsigned 64 bits.
      store_u64(q + data_offset_byte_offset,
                last_offset + static_cast<uint64_t>(static_cast<int64_t>(ctx.last_diff_32)));
    } else if (kind == offset_kind_raw) {
      // The same kind leaves the stored offset untouched.
      store_u64(q + data_offset_byte_offset, d->read_int64());
    }
    // Each field is decoded against the last value and stored back in place, so the next item in
    // this context predicts from it.
    store_i32(q + packet_size_byte_offset, ctx.ic_packet_size.decompress(load_i32(q + packet_size_byte_offset), 0));
    store_i32(q + return_point_byte_offset, ctx.ic_return_point.decompress(load_i32(q + return_point_byte_offset), 0));
    store_i32(q + x_t_byte_offset, ctx.ic_xyz.decompress(load_i32(q + x_t_byte_offset), 0));
    store_i32(q + y_t_byte_offset, ctx.ic_xyz.decompress(load_i32(q + y_t_byte_offset), 1));
    store_i32(q + z_t_byte_offset, ctx.ic_xyz.decompress(load_i32(q + z_t_byte_offset), 2));
  }
  // When the layer is absent, this returns the context's stored item unchanged.
  memcpy(item, q, wavepacket_item_bytes);
}
