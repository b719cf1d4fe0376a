// Adaptive probability models of the arithmetic coder: SymbolModel over an
// alphabet of 2 to 2048 symbols and BitModel over {0, 1}. Both adapt by
// counting the symbols coded and rescaling their distribution on a cycle that
// lengthens geometrically. Encoder and decoder must drive their models
// through the same sequence of symbols to stay in lock step.
#ifndef TIECHECK_COMPRESSION_ARITHMODEL_H
#define TIECHECK_COMPRESSION_ARITHMODEL_H

#include <cstdint>
#include <memory>

// Fixed by the compressed format: changing any of them breaks every file.
constexpr uint32_t arith_buffer_block_bytes = 4096;   // encoder output block; its ring holds two
constexpr uint32_t arith_min_length = 0x01000000;     // renormalise below this interval length
constexpr uint32_t arith_max_length = 0xFFFFFFFF;     // interval length at (re)start
constexpr uint32_t bit_model_length_shift = 13;       // bit_0_prob is a 13-bit fraction
constexpr uint32_t bit_model_max_count = 1u << 13;    // bit counts are halved above this
constexpr uint32_t symbol_model_length_shift = 15;    // distribution is a 15-bit fraction
constexpr uint32_t symbol_model_max_count = 1u << 15; // symbol counts are halved above this
constexpr uint32_t symbol_model_min_symbols = 2;
constexpr uint32_t symbol_model_max_symbols = 2048;

// Thrown as an int by the arithmetic decoder when the code holds a value that
// no encoder can have produced.
constexpr int arith_corrupt_data = 4711;

class alignas(64) SymbolModel {
 public:
  // A model is created empty; init() allocates it on first use. A model that
  // serves a decoder (compress false) also gets a look-up table that narrows
  // the search for a decoded symbol: the table only speeds the search up,
  // the symbols decoded are those of the distribution.
  SymbolModel(uint32_t symbols, bool compress);
  SymbolModel(const SymbolModel&) = delete;
  SymbolModel& operator=(const SymbolModel&) = delete;
  // Movable, so that models can lie side by side in a vector.
  SymbolModel(SymbolModel&&) noexcept = default;
  SymbolModel& operator=(SymbolModel&&) noexcept = default;

  // Restarts the model with every symbol counted once. Returns 0, or -1 (and
  // allocates nothing) when the alphabet is outside 2..2048.
  int init();

  uint32_t get_symbols() const { return symbols; }
  uint32_t get_table_size() const { return table_size; }
  uint32_t get_table_shift() const { return table_shift; }

 private:
  friend class ArithEncoder;
  friend class ArithDecoder;

  // Rescales the distribution (and table) from the counts.
  void update();
  // The state init() restarts from: every symbol counted once.
  void count_every_symbol_once();
  // Distribution and counts, then the table.
  uint32_t storage_words() const { return 2 * symbols + (table_size ? table_size + 2 : 0); }

  // Where symbol sym's interval starts (a 15-bit fraction), and how often
  // it was coded since the last update. start(symbols) does not exist.
  uint16_t start(uint32_t sym) const { return cells[2 * sym]; }
  uint16_t& start(uint32_t sym) { return cells[2 * sym]; }
  uint16_t& count(uint32_t sym) { return cells[2 * sym + 1]; }

  // One block: a (distribution, count) pair per symbol, then table_size + 2
  // table words. A coded symbol touches its start, the next symbol's start
  // and its count, which the pairs keep on one cache line. 16-bit words:
  // distribution values stay below 2^15, counts below 2^15 plus an update
  // cycle (at most 8 x 2054) and symbols below 2^11, and the smaller models
  // stay in the processor's nearest cache. The fields a decoded symbol
  // reads come first, and the model is aligned so that they lie on one
  // cache line.
  uint16_t* cells = nullptr;
  uint16_t* decoder_table = nullptr;
  uint32_t table_shift = 0;
  uint32_t last_symbol = 0;
  uint32_t symbols_until_update = 0;
  uint32_t symbols = 0;
  uint32_t table_size = 0;
  uint32_t total_count = 0;
  uint32_t update_cycle = 0;
  bool compress = true;
  std::unique_ptr<uint16_t[]> storage;
};

class BitModel {
 public:
  // A new model is already initialised.
  BitModel() { init(); }

  // Restarts the model at probability one half.
  void init();

 private:
  friend class ArithEncoder;
  friend class ArithDecoder;

  void update();

  uint32_t update_cycle = 0;
  uint32_t bits_until_update = 0;
  uint32_t bit_0_prob = 0;
  uint32_t bit_0_count = 0;
  uint32_t bit_count = 0;
};

#endif
