// Entropy-coding throughput: integers through the IntegerCoder at the
// corrector sizes the codecs see (coordinate differences of a few units up
// to random 32-bit values), symbols through models with and without a
// decoder table (also one to three codes decoded in turn), and whole chunks
// of point type 3 records (POINT10, GPSTIME11, RGB12, version 2) through the
// item codecs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/integercoder.h"
#include "compression/itemcompressed_gpstime11_v2.h"
#include "compression/itemcompressed_point10_v2.h"
#include "compression/itemcompressed_rgb12_v2.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"

namespace {

// 1 << 16 gives 65,536 integers or symbols per pass in every benchmark below.
constexpr int value_count = 1 << 16;

// Values whose differences to the previous one have about `spread` bits.
std::vector<int32_t> walk(int spread) {
  // The seed is fixed, so compression and decompression, and every run, see the same values.
  std::mt19937 rng(42);
  std::vector<int32_t> v(value_count);
  uint32_t x = 0;
  for (int32_t& e : v) {
    // Below 32 bits the step is uniform in [0, 2^spread). At 32 it is the full 32-bit output of
    // mt19937.
    const uint32_t step = spread >= 32 ? rng() : rng() & ((1u << spread) - 1);
    // Subtracting half the range centres the steps on zero. With spread 4, steps 0..15 become
    // -8..7. The sum wraps in uint32_t, so x can go below zero and come back as a negative
    // int32_t. At spread 32 there is no centring, and the wrap makes every 32-bit difference
    // possible.
    x += step - (spread >= 32 ? 0 : (1u << spread) / 2);
    e = static_cast<int32_t>(x);
  }
  return v;
}

// This builds the code that BM_IntegerDecompress replays. It uses the same coder construction and
// the same order of calls as BM_IntegerCompress, so the decoder sees the stream the timed encoder
// writes.
std::vector<uint8_t> compress_all(const std::vector<int32_t>& values) {
  ArithEncoder enc;
  // The output starts at five bytes per value plus 4096. For 65,536 values that is 331,776 bytes.
  ByteStreamOutArrayLE out(static_cast<int64_t>(values.size()) * 5 + 4096);
  // These construction arguments must match the decoder's in BM_IntegerDecompress, or the code
  // will not decode back to the values.
  IntegerCoder ic(&enc, 32, 2, 8, 0);
  (void)enc.init(&out);
  ic.init_encoding();
  int32_t last = 0;
  for (int32_t v : values) {
    // Each value is coded against the one before it, in context 0. The first value is coded
    // against 0, and the decoder starts from 0 too.
    ic.compress(last, v, 0);
    last = v;
  }
  (void)enc.done();
  // Only get_size() bytes are copied: the code written, not the whole capacity.
  return std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size());
}

void BM_IntegerCompress(benchmark::State& state) {
  const std::vector<int32_t> values = walk(static_cast<int>(state.range(0)));
  ArithEncoder enc;
  // Encoder, stream and coder are made once, outside the timed loop. Each pass rewinds the stream
  // and starts the encoder and the coder's encoding again.
  ByteStreamOutArrayLE out(static_cast<int64_t>(values.size()) * 5 + 4096);
  IntegerCoder ic(&enc, 32, 2, 8, 0);
  int64_t bytes = 0;
  for (auto _ : state) {
    (void)out.seek(0);
    (void)enc.init(&out);
    ic.init_encoding();
    int32_t last = 0;
    for (int32_t v : values) {
      ic.compress(last, v, 0);
      last = v;
    }
    (void)enc.done();
    // tell() after done() is the length of this pass's code. Summing it makes the bytes per second
    // report code written, not input read.
    bytes += out.tell();
  }
  state.SetItemsProcessed(state.iterations() * value_count);
  state.SetBytesProcessed(bytes);
}
// The arguments are the spreads: small differences of about 4 and 12 bits, and random 32-bit
// values.
BENCHMARK(BM_IntegerCompress)->Arg(4)->Arg(12)->Arg(32);

void BM_IntegerDecompress(benchmark::State& state) {
  const std::vector<int32_t> values = walk(static_cast<int>(state.range(0)));
  const std::vector<uint8_t> code = compress_all(values);
  ArithDecoder dec;
  IntegerCoder ic(&dec, 32, 2, 8, 0);
  for (auto _ : state) {
    // A new input stream over the same code each pass restarts decoding at its first byte.
    ByteStreamInArrayLE in(code.data(), static_cast<int64_t>(code.size()));
    (void)dec.init(&in);
    ic.init_decoding();
    int32_t last = 0;
    // Each decoded value becomes the prediction for the next, just as compress was given the
    // previous value.
    for (int i = 0; i < value_count; i++) last = ic.decompress(last, 0);
    benchmark::DoNotOptimize(last);
    // Only the final value is compared. A mismatch marks the run as an error, so a wrong decode
    // cannot pass as a fast one.
    if (last != values.back()) state.SkipWithError("decoded values differ");
  }
  state.SetItemsProcessed(state.iterations() * value_count);
  // Bytes processed counts compressed code bytes, so the figure differs by spread even for equal
  // item rates.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(code.size()));
}
BENCHMARK(BM_IntegerDecompress)->Arg(4)->Arg(12)->Arg(32);

std::vector<uint32_t> skewed_symbols(uint32_t symbols) {
  std::mt19937 rng(7);
  // A geometric distribution with p = 0.05 has mean 19, so small symbols dominate. The % symbols
  // fold the tail into the alphabet; with 16 symbols every draw of 16 or more wraps back.
  std::geometric_distribution<uint32_t> g(0.05);
  std::vector<uint32_t> v(value_count);
  for (uint32_t& s : v) s = g(rng) % symbols;
  return v;
}

// The code of the input symbols through one model, starting at input[first]
// and wrapping around.
std::vector<uint8_t> encode_symbols(uint32_t symbols, const std::vector<uint32_t>& input, size_t first) {
  ArithEncoder enc;
  std::unique_ptr<SymbolModel> model(enc.create_symbol_model(symbols));
  enc.init_symbol_model(*model);
  ByteStreamOutArrayLE out(value_count * 2 + 4096);
  (void)enc.init(&out);
  // The input is read from input[first] and wraps around. With first 7919 and 65,536 symbols, the
  // 57,617th symbol coded is input[0].
  for (size_t i = 0; i < input.size(); i++) enc.encode_symbol(*model, input[(first + i) % input.size()]);
  (void)enc.done();
  return std::vector<uint8_t>(out.get_data(), out.get_data() + out.get_size());
}

void BM_SymbolEncode(benchmark::State& state) {
  const uint32_t symbols = static_cast<uint32_t>(state.range(0));
  const std::vector<uint32_t> input = skewed_symbols(symbols);
  ArithEncoder enc;
  // The model is created once, and init_symbol_model resets it on each pass, so every pass encodes
  // from the same starting statistics.
  std::unique_ptr<SymbolModel> model(enc.create_symbol_model(symbols));
  ByteStreamOutArrayLE out(value_count * 2 + 4096);
  for (auto _ : state) {
    (void)out.seek(0);
    (void)enc.init(&out);
    enc.init_symbol_model(*model);
    for (uint32_t s : input) enc.encode_symbol(*model, s);
    (void)enc.done();
  }
  state.SetItemsProcessed(state.iterations() * value_count);
}
// Alphabets of 16, 256 and 2048 symbols.
BENCHMARK(BM_SymbolEncode)->Arg(16)->Arg(256)->Arg(2048);

void BM_SymbolDecode(benchmark::State& state) {
  const uint32_t symbols = static_cast<uint32_t>(state.range(0));
  const std::vector<uint32_t> input = skewed_symbols(symbols);
  // The code comes from first index 0, so it decodes to exactly the input that BM_SymbolEncode
  // codes.
  const std::vector<uint8_t> code = encode_symbols(symbols, input, 0);
  ArithDecoder dec;
  std::unique_ptr<SymbolModel> model(dec.create_symbol_model(symbols));
  for (auto _ : state) {
    ByteStreamInArrayLE in(code.data(), static_cast<int64_t>(code.size()));
    (void)dec.init(&in);
    // The model is reset before each pass, because decoding must start from the statistics the
    // encoder started from.
    dec.init_symbol_model(*model);
    uint32_t sum = 0;
    for (int i = 0; i < value_count; i++) sum += dec.decode_symbol(*model);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * value_count);
}
BENCHMARK(BM_SymbolDecode)->Arg(16)->Arg(256)->Arg(2048);

// K codes of a 256-symbol model decoded in turn from memory, each decoder's
// state held in registers as the layered codecs hold theirs: with one code
// the time per symbol is the latency of a decode (the division, the table
// and distribution loads, the multiply), with two or three it is the
// throughput reached when the layers of a point overlap.
template <int K>
void BM_SymbolDecodeInterleaved(benchmark::State& state) {
  const std::vector<uint32_t> input = skewed_symbols(256);
  // Each code starts elsewhere in the symbols, so that the decoders do not
  // run in step.
  std::vector<uint8_t> codes[K];
  // The starts are 0, 7919 and 15838 for k = 0, 1, 2. All codes hold the same symbols, rotated.
  for (int k = 0; k < K; k++) codes[k] = encode_symbols(256, input, 7919 * static_cast<size_t>(k));
  ArithDecoder dec[K];
  std::unique_ptr<SymbolModel> models[K];
  for (int k = 0; k < K; k++) models[k].reset(dec[k].create_symbol_model(256));
  for (auto _ : state) {
    // Each decoder's state is copied into a local, so the inner loop works on values the compiler
    // can keep in registers.
    ArithDecoder::State s[K];
    for (int k = 0; k < K; k++) {
      dec[k].init(codes[k].data(), static_cast<uint32_t>(codes[k].size()), nullptr);
      dec[k].init_symbol_model(*models[k]);
      s[k] = dec[k].state();
    }
    uint32_t sum = 0;
    for (int i = 0; i < value_count; i++) {
      // k is the inner loop, so the K decodes of one index do not depend on each other and can run
      // side by side.
      for (int k = 0; k < K; k++) sum += dec[k].decode_symbol(s[k], *models[k]);
    }
    // The advanced states are written back into the decoders after the pass.
    for (int k = 0; k < K; k++) dec[k].set_state(s[k]);
    benchmark::DoNotOptimize(sum);
  }
  // Each pass decodes 65,536 symbols from each of the K codes.
  state.SetItemsProcessed(state.iterations() * value_count * K);
}
BENCHMARK_TEMPLATE(BM_SymbolDecodeInterleaved, 1);
BENCHMARK_TEMPLATE(BM_SymbolDecodeInterleaved, 2);
BENCHMARK_TEMPLATE(BM_SymbolDecodeInterleaved, 3);

// Point type 3 records (20 + 8 + 6 bytes) of a scan: lines of pulses with
// one to three returns, steady GPS time, smoothly varying colour.
constexpr int point_count = 50000;
// 34 bytes is 20 for POINT10, 8 for GPS time and 6 for RGB. Fields sit at offsets 0, 20 and 28.
constexpr size_t point3_record_bytes = 34;

std::vector<uint8_t> scan_records() {
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(point_count * point3_record_bytes);
  double t = 412345.678;
  int i = 0;
  // The outer loop stops once i reaches point_count. The inner test lets the last pulse be cut
  // short.
  for (int pulse = 0; i < point_count; pulse++) {
    // There are 400 pulses per line, 25 units apart in x. Lines are 120 units apart in y, and each
    // point gets 0 to 4 units of jitter.
    const int along = pulse % 400, line = pulse / 400;
    const int32_t x = 100000 + along * 25 + static_cast<int32_t>(rng() % 5);
    const int32_t y = 500000 + line * 120 + static_cast<int32_t>(rng() % 5);
    const int32_t ground = 2000 + static_cast<int32_t>(300 * std::sin(x * 1e-4));
    // Seven draws in ten give one return. The rest draw 1 to 3 again, so n can still be 1.
    const int n = rng() % 10 < 7 ? 1 : 1 + static_cast<int>(rng() % 3);
    for (int r = 1; r <= n && i < point_count; r++, i++) {
      uint8_t* p = &bytes[i * point3_record_bytes];
      // Earlier returns are higher. With n = 3, return 1 sits 800 above ground and the last return
      // sits on it, give or take up to 6 units.
      const int32_t z = ground + (n - r) * 400 + static_cast<int32_t>(rng() % 7);
      const uint16_t intensity = static_cast<uint16_t>(100 + rng() % 200);
      memcpy(p, &x, 4);
      memcpy(p + 4, &y, 4);
      memcpy(p + 8, &z, 4);
      memcpy(p + 12, &intensity, 2);
      // The return number goes in the low three bits, the number of returns from bit 3, and the
      // line's parity in bit 6. For r = 2, n = 3 on an odd line the byte is 2 | 24 | 64 = 90.
      p[14] = static_cast<uint8_t>(r | (n << 3) | ((line & 1) << 6));
      // Last returns get class 2 and the others class 5.
      p[15] = r == n ? 2 : 5;
      // along / 10 runs 0 to 39, so the byte holds -20 to 19 as a signed value.
      p[16] = static_cast<uint8_t>(along / 10 - 20);
      p[17] = 0;
      // Bytes 18 and 19 hold the 16-bit value 1 in little-endian order.
      p[18] = 1;
      p[19] = 0;
      memcpy(p + 20, &t, 8);
      // Each channel swings around 128 and is scaled by 256 into 16 bits. For example, 128 + 100
      // gives 58,368.
      const uint16_t rgb[3] = {static_cast<uint16_t>((128 + 100 * std::sin(i * 0.01)) * 256),
                               static_cast<uint16_t>((128 + 90 * std::sin(i * 0.013)) * 256),
                               static_cast<uint16_t>((128 + 80 * std::sin(i * 0.017)) * 256)};
      memcpy(p + 28, rgb, 6);
    }
    // GPS time advances once per pulse, so all returns of a pulse share one time.
    t += 1e-5;
  }
  return bytes;
}

struct Point3Writer {
  // All three item writers share one encoder, so their outputs interleave in a single code. The
  // reader must call its items in the same order.
  explicit Point3Writer(ArithEncoder* enc) : point(enc), gpstime(enc), rgb(enc) {}
  LASwriteItemCompressed_POINT10_v2 point;
  LASwriteItemCompressed_GPSTIME11_v2 gpstime;
  LASwriteItemCompressed_RGB12_v2 rgb;
};

struct Point3Reader {
  explicit Point3Reader(ArithDecoder* dec) : point(dec), gpstime(dec), rgb(dec) {}
  LASreadItemCompressed_POINT10_v2 point;
  LASreadItemCompressed_GPSTIME11_v2 gpstime;
  LASreadItemCompressed_RGB12_v2 rgb;
};

// One chunk: the first record starts the models, the rest is coded.
void encode_chunk(Point3Writer& w, ArithEncoder& enc, ByteStreamOutArrayLE& out, const std::vector<uint8_t>& bytes) {
  uint32_t context = 0;
  (void)out.seek(0);
  (void)w.point.init(&bytes[0], context);
  (void)w.gpstime.init(&bytes[20], context);
  (void)w.rgb.init(&bytes[28], context);
  (void)enc.init(&out);
  // The loop starts at 1 because record 0 only started the models through init.
  for (size_t i = 1; i < point_count; i++) {
    // For every record, the point, GPS time and colour are written in that order, at offsets 0, 20
    // and 28.
    const uint8_t* p = &bytes[i * point3_record_bytes];
    (void)w.point.write(p, context);
    (void)w.gpstime.write(p + 20, context);
    (void)w.rgb.write(p + 28, context);
  }
  (void)enc.done();
}

void BM_Point3ChunkEncode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = scan_records();
  ArithEncoder enc;
  Point3Writer w(&enc);
  // The output starts at the size of the raw records.
  ByteStreamOutArrayLE out(static_cast<int64_t>(bytes.size()));
  for (auto _ : state) encode_chunk(w, enc, out, bytes);
  // The counter uses the final pass's tell(). Every pass codes the same input, so every pass gives
  // the same value.
  state.counters["bytes_per_point"] = static_cast<double>(out.tell()) / point_count;
  state.SetItemsProcessed(state.iterations() * point_count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Point3ChunkEncode);

void BM_Point3ChunkDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = scan_records();
  std::vector<uint8_t> code;
  {
    ArithEncoder enc;
    Point3Writer w(&enc);
    ByteStreamOutArrayLE out(static_cast<int64_t>(bytes.size()));
    encode_chunk(w, enc, out, bytes);
    // Exactly tell() bytes are kept: the code written by done().
    code.assign(out.get_data(), out.get_data() + out.tell());
  }
  ArithDecoder dec;
  Point3Reader r(&dec);
  std::vector<uint8_t> decoded(bytes.size());
  for (auto _ : state) {
    ByteStreamInArrayLE in(code.data(), static_cast<int64_t>(code.size()));
    uint32_t context = 0;
    // Record 0 is not decoded. It is copied from the source, because the models start from it just
    // as the writer's did.
    memcpy(decoded.data(), bytes.data(), point3_record_bytes);
    (void)r.point.init(&decoded[0], context);
    (void)r.gpstime.init(&decoded[20], context);
    (void)r.rgb.init(&decoded[28], context);
    (void)dec.init(&in);
    // Reading starts at record 1, in the writer's order of point, GPS time and colour.
    for (size_t i = 1; i < point_count; i++) {
      uint8_t* p = &decoded[i * point3_record_bytes];
      r.point.read(p, context);
      r.gpstime.read(p + 20, context);
      r.rgb.read(p + 28, context);
    }
    benchmark::DoNotOptimize(decoded.data());
  }
  // The whole decoded buffer from the final pass is compared with the source.
  if (decoded != bytes) state.SkipWithError("decoded records differ");
  state.SetItemsProcessed(state.iterations() * point_count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Point3ChunkDecode);

}  // namespace

BENCHMARK_MAIN();
