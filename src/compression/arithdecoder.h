// Adaptive arithmetic (range) decoder, the mirror of ArithEncoder: every
// decode call must match the encode call made at the same place, with a
// model in the same state.
//
// The decoder throws, as an int, what its stream throws at the end of the
// data (byte_stream_end_of_data) and arith_corrupt_data (4711) when the code
// holds a value no encoder can have produced. Corrupt input otherwise gives
// wrong symbols but never reads outside the models or the stream.
#ifndef TIECHECK_COMPRESSION_ARITHDECODER_H
#define TIECHECK_COMPRESSION_ARITHDECODER_H

#include <cassert>
#include <cstdint>
#include <cstring>

#include "compression/arithmodel.h"
#include "las/bytestreamin.h"

// The decode calls on a State the caller holds are always inlined: a call
// that is not would take the state's address and move it out of registers.
#if defined(__GNUC__)
#define ARITH_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ARITH_ALWAYS_INLINE inline
#endif

class ArithDecoder {
 public:
  // The moving parts of a decoder: its interval and, for a code in memory,
  // where the code goes on. A codec that makes many decode calls for one
  // item takes a copy (state()), passes it to the calls below that take a
  // State, and hands it back (set_state()) when it is done: held in local
  // variables, the interval stays in registers, where the decoder's own
  // fields would go through memory around every store the codec makes.
  // Between state() and set_state() the decoder itself must not be used.
  struct State {
    uint32_t value;
    uint32_t length;
    // A code in memory: the bytes from next on are still to come. Null
    // while the code comes from the stream.
    const uint8_t* next;
  };

  ArithDecoder() = default;
  ArithDecoder(const ArithDecoder&) = delete;
  ArithDecoder& operator=(const ArithDecoder&) = delete;

  // Attaches the stream (not owned) and restarts the interval. With
  // really_init, also reads the first four code bytes (and throws at the end
  // of the data, or arith_corrupt_data for FF FF FF FF, above every code);
  // without, the code bytes are read by a later init. False for a null
  // stream, which changes nothing.
  [[nodiscard]] bool init(ByteStreamIn* instream, bool really_init = true);

  // Decodes a code held in memory (not owned, it must outlive the decoding)
  // instead of one read from a stream, which saves a call per code byte. The
  // memory is the stream's next `size` bytes read ahead: a code that wants
  // more goes on reading from `rest`, the stream standing right after them,
  // or, without one, throws the end of the data. Reads the first four code
  // bytes (and throws arith_corrupt_data for FF FF FF FF).
  void init(const uint8_t* code, uint32_t size, ByteStreamIn* rest);
  // Whether the code ended exactly at the end of the memory given to init.
  bool used_exactly_the_memory() const { return st.next != nullptr && st.next == code_end; }

  State state() const { return st; }
  void set_state(const State& s) { st = s; }

  // Decoding from padded memory. A code in memory followed by at least
  // padding_bytes readable bytes (the rest of its buffer, or padding) can
  // be decoded with Padded = true: the steps then read four code bytes
  // ahead without checking where the code ends, as a step takes at most
  // three. The caller hands the state back with set_padded_state at least
  // every max_padded_steps steps; it throws arith_corrupt_data when the
  // code has run past its end, which only a corrupt code does (the bytes
  // read beyond it are never used before that). An empty layer's decoder
  // (no memory) must not be used so.
  static constexpr uint32_t padding_bytes = 128;
  static constexpr uint32_t max_padded_steps = (padding_bytes - 4) / 3;
  void set_padded_state(const State& s) {
    st = s;
    if (s.next > code_end) throw arith_corrupt_data;
  }
  // set_padded_state with Padded, else set_state.
  template <bool Padded>
  void hand_back_state(const State& s) {
    if (Padded) {
      set_padded_state(s);
    } else {
      set_state(s);
    }
  }

  // The calls made for every coded value are defined below, inline: the
  // item codecs make a dozen of them per point. Each comes in two forms:
  // on the decoder's own state, and on a State the caller holds.
  template <bool Padded = false>
  uint32_t decode_bit(BitModel& model) {
    return on_own_state<uint32_t, Padded>([&](State& s) { return decode_bit<Padded>(s, model); });
  }
  template <bool Padded = false>
  uint32_t decode_symbol(SymbolModel& model) {
    return on_own_state<uint32_t, Padded>([&](State& s) { return decode_symbol<Padded>(s, model); });
  }
  // A value of 1 to 32 bits coded by write_bits.
  uint32_t read_bits(uint32_t bits) {
    return on_own_state<uint32_t, false>([&](State& s) { return read_bits(s, bits); });
  }
  uint16_t read_short() {
    return on_own_state<uint16_t, false>([&](State& s) { return read_short(s); });
  }
  uint32_t read_int();
  uint64_t read_int64();

  template <bool Padded = false>
  uint32_t decode_bit(State& s, BitModel& model);
  template <bool Padded = false>
  uint32_t decode_symbol(State& s, SymbolModel& model);
  template <bool Padded = false>
  uint32_t read_bits(State& s, uint32_t bits);
  template <bool Padded = false>
  uint16_t read_short(State& s);

  // Detaches the stream or the memory; reads nothing.
  void done() {
    instream = rest = nullptr;
    st.next = fast_end = code_end = nullptr;
  }

  // The attached stream, or null. Layered codecs read their layer sizes and
  // bytes from it directly.
  ByteStreamIn* get_instream() const { return instream; }

  // Model factory, as for the encoder; symbol models made here are decoding
  // models.
  SymbolModel* create_symbol_model(uint32_t symbols);
  int init_symbol_model(SymbolModel& model);
  void destroy_symbol_model(SymbolModel* model);
  BitModel* create_bit_model();
  void init_bit_model(BitModel& model);
  void destroy_bit_model(BitModel* model);

 private:
  // Runs a decode call on a copy of the decoder's own state and keeps the
  // copy. A lambda, not a member pointer: the call must stay inline.
  template <typename R, bool Padded, typename Decode>
  R on_own_state(Decode decode) {
    State s = st;
    const R result = decode(s);
    hand_back_state<Padded>(s);
    return result;
  }

  // Throws arith_corrupt_data for a first code value no encoder produces.
  void refuse_impossible_value() const;
  // Brings the interval back to at least arith_min_length.
  template <bool Padded>
  void renormalise(State& s);
  // The same when the code comes from the stream or the memory is nearly
  // used up. Takes and gives the state by value: the caller's copy stays
  // where it is.
  State renormalise_slowly(State s);
  // The next code byte, from the memory or the stream after it.
  uint32_t next_byte(State& s);

  ByteStreamIn* instream = nullptr;
  ByteStreamIn* rest = nullptr;
  const uint8_t* code_end = nullptr;  // of the code in memory
  // Four code bytes can be read at once while next < fast_end (the end of
  // the memory less three); null while the code comes from the stream.
  const uint8_t* fast_end = nullptr;
  State st = {0, 0, nullptr};
};

template <bool Padded>
ARITH_ALWAYS_INLINE void ArithDecoder::renormalise(State& s) {
  // From memory with four bytes at hand, shift in whole bytes until the
  // interval is at least 2^24 again, without branching on how many: as
  // many bytes as length has leading zero bytes (length is never 0).
  assert(!Padded || s.next);
  if (Padded || __builtin_expect(s.next < fast_end, 1)) {
    const uint32_t shift = static_cast<uint32_t>(__builtin_clz(s.length)) & ~7u;
    uint32_t ahead;
    memcpy(&ahead, s.next, 4);
    const uint64_t window = (static_cast<uint64_t>(s.value) << 32) | __builtin_bswap32(ahead);
    s.value = static_cast<uint32_t>((window << shift) >> 32);
    s.length = static_cast<uint32_t>(static_cast<uint64_t>(s.length) << shift);
    s.next += shift >> 3;
    return;
  }
  if (s.length < arith_min_length) s = renormalise_slowly(s);
}

template <bool Padded>
ARITH_ALWAYS_INLINE uint32_t ArithDecoder::decode_bit(State& s, BitModel& m) {
  const uint32_t x = m.bit_0_prob * (s.length >> bit_model_length_shift);
  uint32_t sym;
  if (s.value < x) {
    sym = 0;
    s.length = x;
    ++m.bit_0_count;
  } else {
    sym = 1;
    s.value -= x;
    s.length -= x;
  }
  renormalise<Padded>(s);
  if (--m.bits_until_update == 0) m.update();
  return sym;
}

template <bool Padded>
ARITH_ALWAYS_INLINE uint32_t ArithDecoder::decode_symbol(State& s, SymbolModel& m) {
  assert(m.cells);
  // The (start, count) pairs of SymbolModel::start() and count(), through a
  // pointer held here: through the model, the compiler reloads it after
  // every store and the search costs a load more per step.
  uint16_t* const cells = m.cells;
  uint32_t sym, x, y = s.length;
  const uint32_t length = s.length >> symbol_model_length_shift;
  // The symbol is the last one whose interval starts at or below the code
  // value: distribution[sym] x length <= value. Every decoding model has a
  // table (a branch on whether it has one costs more than the small
  // models' tables). When more than one symbol starts in the bucket, the
  // search keeps a symbol that starts at or below the value and halves the
  // span above it without a branch on the data, which the processor could
  // not predict.
  assert(m.decoder_table);
  // value < length holds for every code (init refuses a first value that
  // breaks it, and every step keeps it), so dv exceeds 2^15 by at most
  // 63 and t stays at most table_size (see SymbolModel::init).
  const uint32_t dv = s.value / length;
  const uint32_t t = dv >> m.table_shift;
  assert(t <= m.table_size);
  // The table narrows the search to the symbols whose interval starts in
  // bucket t: from table[t] to table[t + 1].
  sym = m.decoder_table[t];
  const uint32_t end = m.decoder_table[t + 1];
  if (end > sym) {
    uint32_t span = end + 1 - sym;
    do {
      const uint32_t half = span >> 1;
      sym = cells[2 * (sym + half)] <= dv ? sym + half : sym;
      span -= half;
    } while (span > 1);
  }
  uint16_t* const cell = cells + 2 * static_cast<size_t>(sym);
  x = cell[0] * length;
  if (sym != m.last_symbol) y = cell[2] * length;
  s.value -= x;
  s.length = y - x;
  renormalise<Padded>(s);
  ++cell[1];
  if (--m.symbols_until_update == 0) m.update();
  return sym;
}

template <bool Padded>
ARITH_ALWAYS_INLINE uint16_t ArithDecoder::read_short(State& s) {
  s.length >>= 16;
  const uint32_t sym = s.value / s.length;
  s.value -= s.length * sym;
  renormalise<Padded>(s);
  if (sym >= (1u << 16)) throw arith_corrupt_data;
  return static_cast<uint16_t>(sym);
}

template <bool Padded>
ARITH_ALWAYS_INLINE uint32_t ArithDecoder::read_bits(State& s, uint32_t bits) {
  assert(bits >= 1 && bits <= 32);
  // Beyond 19 bits, the low 16 come first, on their own.
  uint32_t lower = 0;
  uint32_t lower_bits = 0;
  if (bits > 19) {
    lower = read_short<Padded>(s);
    lower_bits = 16;
    bits -= 16;
  }
  s.length >>= bits;
  const uint32_t sym = s.value / s.length;
  s.value -= s.length * sym;
  renormalise<Padded>(s);
  if (sym >= (1u << bits)) throw arith_corrupt_data;
  return (sym << lower_bits) | lower;
}

#endif
