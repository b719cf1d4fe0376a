// Byte streams under the access pattern of the codecs: one fixed-width field
// per virtual call, into and out of memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "las/bytestreamin_array.h"
#include "las/bytestreamout_array.h"
#include "las/bytestreamout_nil.h"

namespace {

// 1 << 20 is 1,048,576 fields per pass, so each pass of a 32-bit benchmark moves 4 MiB and each
// pass of a byte benchmark moves 1 MiB.
constexpr int64_t field_count = 1 << 20;

void BM_InArrayGet32(benchmark::State& state) {
  std::vector<uint8_t> data(field_count * 4, 0x5A);
  for (auto _ : state) {
    // A new stream is built on each pass, so every pass reads the same buffer from its first byte,
    // and the field_count reads of four bytes end exactly at its last byte.
    ByteStreamInArrayLE in(data.data(), static_cast<int64_t>(data.size()));
    uint32_t sum = 0;
    for (int64_t i = 0; i < field_count; i++) {
      uint32_t v;
      // The four bytes land in v through its address, and v feeds the sum, so the compiler must
      // keep every call.
      in.get_32bits_le(reinterpret_cast<uint8_t*>(&v));
      sum += v;
    }
    // The sum is used only here. DoNotOptimize keeps it, and with it the whole read loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * field_count);
  state.SetBytesProcessed(state.iterations() * field_count * 4);
}
BENCHMARK(BM_InArrayGet32);

void BM_InArrayGetByte(benchmark::State& state) {
  std::vector<uint8_t> data(field_count, 0x5A);
  for (auto _ : state) {
    ByteStreamInArrayLE in(data.data(), static_cast<int64_t>(data.size()));
    uint32_t sum = 0;
    // Each byte is a separate get_byte call. This measures the per-call cost at the smallest field
    // width.
    for (int64_t i = 0; i < field_count; i++) sum += in.get_byte();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * field_count);
}
BENCHMARK(BM_InArrayGetByte);

// Growth from the default 4096 bytes in steps of 4096, as the codecs' layer
// streams grow within a chunk.
void BM_OutArrayPut32(benchmark::State& state) {
  for (auto _ : state) {
    // The stream is built inside the timed loop, so every pass pays for all of its growth, not
    // only the first pass.
    ByteStreamOutArrayLE out;
    for (int64_t i = 0; i < field_count; i++) {
      uint32_t v = static_cast<uint32_t>(i);
      // Passing the return value to DoNotOptimize keeps each put call from being dropped as
      // unused.
      benchmark::DoNotOptimize(out.put_32bits_le(reinterpret_cast<uint8_t*>(&v)));
    }
    // Asking for the data after the loop keeps the written buffer observable, so the stores into
    // it cannot be removed.
    benchmark::DoNotOptimize(out.get_data());
  }
  state.SetItemsProcessed(state.iterations() * field_count);
  state.SetBytesProcessed(state.iterations() * field_count * 4);
}
BENCHMARK(BM_OutArrayPut32);

void BM_OutArrayPutByte(benchmark::State& state) {
  for (auto _ : state) {
    ByteStreamOutArrayLE out;
    for (int64_t i = 0; i < field_count; i++) benchmark::DoNotOptimize(out.put_byte(static_cast<uint8_t>(i)));
    benchmark::DoNotOptimize(out.get_data());
  }
  state.SetBytesProcessed(state.iterations() * field_count);
}
BENCHMARK(BM_OutArrayPutByte);

void BM_OutNilPut32(benchmark::State& state) {
  for (auto _ : state) {
    // This is the same loop as BM_OutArrayPut32 but on ByteStreamOutNil. The gap between the two
    // times is the cost of storing into the growing array.
    ByteStreamOutNil out;
    for (int64_t i = 0; i < field_count; i++) {
      uint32_t v = static_cast<uint32_t>(i);
      benchmark::DoNotOptimize(out.put_32bits_le(reinterpret_cast<uint8_t*>(&v)));
    }
    // tell() is taken after the loop so that the position the calls advanced stays observable.
    benchmark::DoNotOptimize(out.tell());
  }
  state.SetItemsProcessed(state.iterations() * field_count);
}
BENCHMARK(BM_OutNilPut32);

void BM_PutBits(benchmark::State& state) {
  for (auto _ : state) {
    ByteStreamOutArrayLE out;
    // Each call asks for a width of 13 bits, which is not a multiple of eight.
    for (int64_t i = 0; i < field_count; i++) benchmark::DoNotOptimize(out.put_bits(static_cast<uint32_t>(i), 13));
    benchmark::DoNotOptimize(out.get_data());
  }
  state.SetItemsProcessed(state.iterations() * field_count);
}
BENCHMARK(BM_PutBits);

}  // namespace

// BENCHMARK_MAIN supplies main(): it parses the benchmark flags and runs every benchmark
// registered above.
BENCHMARK_MAIN();
