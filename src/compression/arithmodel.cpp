#include "compression/arithmodel.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

SymbolModel::SymbolModel(uint32_t symbols, bool compress) : symbols(symbols), compress(compress) {}

namespace {

// Every model restarts with each symbol counted once, at every chunk start:
// hundreds of models a chunk, and for a given alphabet (and table) always
// the same words. They are computed once per alphabet and copied.
std::mutex initial_words_mutex;
std::unordered_map<uint32_t, std::vector<uint16_t>> initial_words_cache;

// Replaces each of the n words from w on with the largest word up to it
// (words below 2^15). Eight words at a time where SSE2 is at hand: the
// tables are rebuilt at every model update.
void carry_largest_forward(uint16_t* w, uint32_t n) {
  uint16_t largest = 0;
  uint32_t i = 0;
#if defined(__SSE2__)
  __m128i carry = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    // Signed maxima are right: the words stay below 2^15.
    v = _mm_max_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_max_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_max_epi16(v, _mm_slli_si128(v, 8));
    v = _mm_max_epi16(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), v);
    // The last word in every lane.
    carry = _mm_shufflehi_epi16(v, 0xFF);
    carry = _mm_unpackhi_epi64(carry, carry);
  }
  if (i > 0) largest = w[i - 1];
#endif
  for (; i < n; i++) {
    largest = w[i] > largest ? w[i] : largest;
    w[i] = largest;
  }
}

}  // namespace

int SymbolModel::init() {
  if (!storage) {
    if (symbols < symbol_model_min_symbols || symbols > symbol_model_max_symbols) return -1;
    last_symbol = symbols - 1;
    if (!compress) {
      // One to two table entries per symbol: the symbol decoded is then
      // mostly the only one starting in its bucket, and the search after
      // the look-up has little left to do; more entries make more cache
      // misses than they save searching. At most 2^9 entries: the index
      // value / (length >> 15) >> table_shift of a valid code can exceed
      // 2^(15 - table_shift) by 63 >> table_shift, which must stay 0 for
      // the index to stay inside the table.
      uint32_t table_bits = 1;
      while (symbols > (1u << table_bits) && table_bits < 9) table_bits++;
      table_size = 1u << table_bits;
      table_shift = symbol_model_length_shift - table_bits;
    } else {
      table_size = 0;
      table_shift = 0;
    }
    storage.reset(new uint16_t[storage_words()]());
    cells = storage.get();
    decoder_table = table_size ? cells + 2 * symbols : nullptr;
  }
  const uint32_t words = storage_words();
  {
    const std::lock_guard<std::mutex> lock(initial_words_mutex);
    std::vector<uint16_t>& initial = initial_words_cache[(symbols << 1) | (table_size ? 1 : 0)];
    if (initial.empty()) {
      count_every_symbol_once();
      initial.assign(storage.get(), storage.get() + words);
    } else {
      memcpy(storage.get(), initial.data(), words * sizeof(uint16_t));
    }
  }
  total_count = symbols;
  update_cycle = symbols_until_update = (symbols + 6) >> 1;
  return 0;
}

void SymbolModel::count_every_symbol_once() {
  total_count = 0;
  update_cycle = symbols;
  for (uint32_t k = 0; k < symbols; k++) count(k) = 1;
  update();
}

void SymbolModel::update() {
  total_count += update_cycle;
  if (total_count > symbol_model_max_count) {
    total_count = 0;
    for (uint32_t k = 0; k < symbols; k++) {
      count(k) = static_cast<uint16_t>((count(k) + 1) >> 1);
      total_count += count(k);
    }
  }
  // total_count <= 2^15, so scale * sum stays below 2^31 and every symbol,
  // counted at least once, gets a distribution step of at least 1.
  const uint32_t scale = 0x80000000u / total_count;
  uint32_t sum = 0;
  if (decoder_table) {
    // table[t] for t >= 1 is the last symbol whose interval starts in a
    // bucket below t (table[0] = 0): mark each bucket after the one a
    // symbol starts in with that symbol, the last symbol winning, then
    // carry the largest mark forward. No branch on the data.
    memset(decoder_table, 0, (table_size + 2) * sizeof(uint16_t));
    uint16_t* const marks = decoder_table + 1;
    uint16_t* cell = cells;
    for (uint32_t k = 0; k < symbols; k++, cell += 2) {
      const uint32_t d = (scale * sum) >> 16;
      cell[0] = static_cast<uint16_t>(d);  // start(k)
      sum += cell[1];                      // count(k)
      marks[d >> table_shift] = static_cast<uint16_t>(k);
    }
    carry_largest_forward(decoder_table + 1, table_size + 1);
  } else {
    for (uint32_t k = 0; k < symbols; k++) {
      start(k) = static_cast<uint16_t>((scale * sum) >> 16);
      sum += count(k);
    }
  }
  update_cycle = (5 * update_cycle) >> 2;
  const uint32_t max_cycle = (symbols + 6) << 3;
  if (update_cycle > max_cycle) update_cycle = max_cycle;
  symbols_until_update = update_cycle;
}

void BitModel::init() {
  bit_0_count = 1;
  bit_count = 2;
  bit_0_prob = 1u << (bit_model_length_shift - 1);
  update_cycle = bits_until_update = 4;
}

void BitModel::update() {
  bit_count += update_cycle;
  if (bit_count > bit_model_max_count) {
    bit_count = (bit_count + 1) >> 1;
    bit_0_count = (bit_0_count + 1) >> 1;
    // Keep the probability of 0 strictly below 1 so that a 1 stays codable.
    if (bit_0_count == bit_count) ++bit_count;
  }
  bit_0_prob = ((0x80000000u / bit_count) * bit_0_count) >> (31 - bit_model_length_shift);
  update_cycle = (5 * update_cycle) >> 2;
  if (update_cycle > 64) update_cycle = 64;
  bits_until_update = update_cycle;
}
