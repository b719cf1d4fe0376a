/*
 * Compresses an 8-byte time stamp per item from one of four sequences, each with its own last
 * time, reference difference and extreme counter. `last` is the sequence currently coded against,
 * and `next` is the slot most recently started. The model used depends on whether the current
 * sequence's reference is 0. A time whose difference from the current sequence exceeds 32 bits
 * either switches to another sequence it fits, coded as the distance 1 to 3, or starts a new
 * sequence in the next slot. The reader decodes the same symbols through a local copy of the
 * decoder state.
 */
#include "compression/itemcompressed_gpstime11_v2.h"

#include <cstring>

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

// Symbols of the multiplier model.
constexpr uint32_t largest_multiplier = 500;           // 2..499 multiplier, 500 for 500 and more
constexpr int32_t smallest_multiplier = -10;       // 501..509 for -1..-9, 510 for -10 and less
constexpr uint32_t multi_symbol_unchanged = 511;  // largest_multiplier - smallest_multiplier + 1
constexpr uint32_t multi_symbol_new_sequence = 512;   // new sequence; 513..515 switch sequence
constexpr uint32_t multi_symbol_count = 516;

// Symbols of the zero-difference model: 0 unchanged, 1 difference, 2 new
// sequence, 3..5 switch sequence.
constexpr uint32_t zero_diff_symbol_count = 6;

// Contexts of the integer coder.
constexpr uint32_t integer_context_count = 9;
// Context 8 codes the upper half of a new sequence's time; differences use 0 after a zero
// reference, 1 for ratio 1, 2 and 3 for ratios 2 to 9 and 10 to 499, 4 for 500 and more, 5 for -1
// to -9, 6 for -10 and less, and 7 for ratio 0.
constexpr uint32_t upper_half_context = 8;

// The multiplier of the last difference nearest to d: the quotient in single
// precision, rounded half away from zero in double precision.
int32_t multiplier(int32_t d, int32_t last_d) {
  // Example: d = 250 and last_d = 100 give 2.5, rounded to 3; d = -250 gives -3; d = 40 gives 0.4
  // + 0.5 = 0.9, truncated to 0. A quotient outside the i32 range becomes INT32_MIN, coded as -10
  // and less.
  const double q = static_cast<float>(d) / static_cast<float>(last_d);
  return i32_truncate(q >= 0 ? q + 0.5 : q - 0.5);
}

int32_t upper_half(uint64_t t) { return static_cast<int32_t>(t >> 32); }

}  // namespace

LASwriteItemCompressed_GPSTIME11_v2::LASwriteItemCompressed_GPSTIME11_v2(ArithEncoder* enc)
    : enc(enc),
      m_gpstime_multi(enc->create_symbol_model(multi_symbol_count)),
      m_gpstime_0diff(enc->create_symbol_model(zero_diff_symbol_count)),
      ic_gpstime(enc, 32, integer_context_count, 8, 0) {}

LASwriteItemCompressed_GPSTIME11_v2::~LASwriteItemCompressed_GPSTIME11_v2() = default;

bool LASwriteItemCompressed_GPSTIME11_v2::init(const uint8_t* item, uint32_t& /*context*/) {
  // Only sequence 0 is seeded, with the first item's time; the others start at time 0 with no
  // reference.
  last = next = 0;
  for (int i = 0; i < 4; i++) {
    last_gpstime[i] = 0;
    last_gpstime_diff[i] = 0;
    multi_extreme_counter[i] = 0;
  }
  enc->init_symbol_model(*m_gpstime_multi);
  enc->init_symbol_model(*m_gpstime_0diff);
  ic_gpstime.init_encoding();
  last_gpstime[0] = load_u64(item);
  return true;
}

bool LASwriteItemCompressed_GPSTIME11_v2::write(const uint8_t* item, uint32_t& /*context*/) {
  const uint64_t this_gpstime = load_u64(item);
  // At most one switch: the sequence switched to fits by construction.
  for (;;) {
    if (last_gpstime_diff[last] == 0) {
      if (this_gpstime == last_gpstime[last]) {
        enc->encode_symbol(*m_gpstime_0diff, 0);
        return true;
      }
      const int64_t diff64 = i64_diff(this_gpstime, last_gpstime[last]);
      if (i64_fits_i32(diff64)) {
        const int32_t diff = static_cast<int32_t>(diff64);
        enc->encode_symbol(*m_gpstime_0diff, 1);
        ic_gpstime.compress(0, diff, 0);
        last_gpstime_diff[last] = diff;
        multi_extreme_counter[last] = 0;
        last_gpstime[last] = this_gpstime;
        return true;
      }
      bool switched = false;
      // Tries the other sequences at distance 1, 2 and 3 in turn and takes the first whose
      // difference fits. From last = 2, it tries 3, then 0, then 1; switching to 0 (distance 2)
      // codes symbol 4 here or 514 in the multiplier model.
      for (uint32_t i = 1; i < 4 && !switched; i++) {
        const uint32_t other = (last + i) & 3;
        if (i64_fits_i32(i64_diff(this_gpstime, last_gpstime[other]))) {
          enc->encode_symbol(*m_gpstime_0diff, i + 2);
          last = other;
          switched = true;
        }
      }
      // The second pass codes the item against the new sequence, with the model chosen by that
      // sequence's reference.
      if (switched) continue;
      enc->encode_symbol(*m_gpstime_0diff, 2);
    } else {
      if (this_gpstime == last_gpstime[last]) {
        enc->encode_symbol(*m_gpstime_multi, multi_symbol_unchanged);
        return true;
      }
      const int64_t diff64 = i64_diff(this_gpstime, last_gpstime[last]);
      if (i64_fits_i32(diff64)) {
        const int32_t diff = static_cast<int32_t>(diff64);
        const int32_t last_diff = last_gpstime_diff[last];
        const int32_t multi = multiplier(diff, last_diff);
        bool extreme = false;
        // Ratio 1 clears the extreme counter but leaves the reference as it is: the reference
        // changes only after a zero-reference difference or a run of extreme ratios.
        if (multi == 1) {
          enc->encode_symbol(*m_gpstime_multi, 1);
          ic_gpstime.compress(last_diff, diff, 1);
          multi_extreme_counter[last] = 0;
        } else if (multi > 0) {
          if (multi < static_cast<int32_t>(largest_multiplier)) {
            enc->encode_symbol(*m_gpstime_multi, static_cast<uint32_t>(multi));
            ic_gpstime.compress(i32_mul(multi, last_diff), diff, multi < 10 ? 2 : 3);
          } else {
            enc->encode_symbol(*m_gpstime_multi, largest_multiplier);
            ic_gpstime.compress(i32_mul(largest_multiplier, last_diff), diff, 4);
            extreme = true;
          }
        } else if (multi < 0) {
          if (multi > smallest_multiplier) {
            enc->encode_symbol(*m_gpstime_multi,
                               static_cast<uint32_t>(static_cast<int32_t>(largest_multiplier) - multi));
            ic_gpstime.compress(i32_mul(multi, last_diff), diff, 5);
          } else {
            enc->encode_symbol(*m_gpstime_multi, largest_multiplier - smallest_multiplier);
            // Ratios of -10 and less, including an out-of-range quotient, predict -10 times the
            // reference.
            ic_gpstime.compress(i32_mul(smallest_multiplier, last_diff), diff, 6);
            extreme = true;
          }
        } else {
          enc->encode_symbol(*m_gpstime_multi, 0);
          ic_gpstime.compress(0, diff, 7);
          extreme = true;
        }
        // A run of extreme multipliers means the difference itself changed.
        if (extreme && ++multi_extreme_counter[last] > 3) {
          last_gpstime_diff[last] = diff;
          multi_extreme_counter[last] = 0;
        }
        last_gpstime[last] = this_gpstime;
        return true;
      }
      bool switched = false;
      for (uint32_t i = 1; i < 4 && !switched; i++) {
        const uint32_t other = (last + i) & 3;
        if (i64_fits_i32(i64_diff(this_gpstime, last_gpstime[other]))) {
          enc->encode_symbol(*m_gpstime_multi, multi_symbol_new_sequence + i);
          last = other;
          switched = true;
        }
      }
      if (switched) continue;
      enc->encode_symbol(*m_gpstime_multi, multi_symbol_new_sequence);
    }
    // A new sequence: upper half predicted from the current one, lower half raw.
    ic_gpstime.compress(upper_half(last_gpstime[last]), upper_half(this_gpstime), upper_half_context);
    enc->write_int(static_cast<uint32_t>(this_gpstime));
    // The new sequence takes the slot after the one started most recently, cycling 0, 1, 2, 3, 0:
    // from next = 3 it overwrites slot 0, whatever that held.
    next = (next + 1) & 3;
    last = next;
    last_gpstime_diff[last] = 0;
    multi_extreme_counter[last] = 0;
    last_gpstime[last] = this_gpstime;
    return true;
  }
}

LASreadItemCompressed_GPSTIME11_v2::LASreadItemCompressed_GPSTIME11_v2(ArithDecoder* dec)
    : dec(dec),
      m_gpstime_multi(dec->create_symbol_model(multi_symbol_count)),
      m_gpstime_0diff(dec->create_symbol_model(zero_diff_symbol_count)),
      ic_gpstime(dec, 32, integer_context_count, 8, 0) {}

LASreadItemCompressed_GPSTIME11_v2::~LASreadItemCompressed_GPSTIME11_v2() = default;

bool LASreadItemCompressed_GPSTIME11_v2::init(const uint8_t* item, uint32_t& /*context*/) {
  last = next = 0;
  for (int i = 0; i < 4; i++) {
    last_gpstime[i] = 0;
    last_gpstime_diff[i] = 0;
    multi_extreme_counter[i] = 0;
  }
  dec->init_symbol_model(*m_gpstime_multi);
  dec->init_symbol_model(*m_gpstime_0diff);
  ic_gpstime.init_decoding();
  last_gpstime[0] = load_u64(item);
  return true;
}

void LASreadItemCompressed_GPSTIME11_v2::read(uint8_t* item, uint32_t& /*context*/) {
  // All symbols of one item are decoded through this copy, and set_state stores it back only on
  // the normal return after the whole item.
  ArithDecoder::State s = dec->state();
  for (int pass = 0;; pass++) {
    bool new_sequence = false;
    uint32_t switch_by = 0;
    if (last_gpstime_diff[last] == 0) {
      const uint32_t multi = dec->decode_symbol(s, *m_gpstime_0diff);
      if (multi == 1) {
        const int32_t diff = ic_gpstime.decompress(s, 0, 0);
        last_gpstime_diff[last] = diff;
        multi_extreme_counter[last] = 0;
        last_gpstime[last] += static_cast<uint64_t>(static_cast<int64_t>(diff));
      } else if (multi == 2) {
        new_sequence = true;
      } else if (multi > 2) {
        // Symbols 3 to 5 switch by distance 1 to 3, as the writer's i + 2.
        switch_by = multi - 2;
      }
    } else {
      const uint32_t multi = dec->decode_symbol(s, *m_gpstime_multi);
      const int32_t last_diff = last_gpstime_diff[last];
      if (multi == 1) {
        // Ratio 1 adds a difference predicted from the reference without changing the reference,
        // matching the writer.
        last_gpstime[last] += static_cast<uint64_t>(static_cast<int64_t>(ic_gpstime.decompress(s, last_diff, 1)));
        multi_extreme_counter[last] = 0;
      } else if (multi < multi_symbol_unchanged) {
        int32_t diff;
        bool extreme = false;
        if (multi == 0) {
          diff = ic_gpstime.decompress(s, 0, 7);
          extreme = true;
        } else if (multi < largest_multiplier) {
          diff = ic_gpstime.decompress(s, i32_mul(static_cast<int32_t>(multi), last_diff), multi < 10 ? 2 : 3);
        } else if (multi == largest_multiplier) {
          diff = ic_gpstime.decompress(s, i32_mul(largest_multiplier, last_diff), 4);
          extreme = true;
        } else if (multi < largest_multiplier - smallest_multiplier) {
          const int32_t negative = static_cast<int32_t>(largest_multiplier) - static_cast<int32_t>(multi);
          diff = ic_gpstime.decompress(s, i32_mul(negative, last_diff), 5);
        } else {
          diff = ic_gpstime.decompress(s, i32_mul(smallest_multiplier, last_diff), 6);
          extreme = true;
        }
        if (extreme && ++multi_extreme_counter[last] > 3) {
          last_gpstime_diff[last] = diff;
          multi_extreme_counter[last] = 0;
        }
        last_gpstime[last] += static_cast<uint64_t>(static_cast<int64_t>(diff));
      } else if (multi == multi_symbol_new_sequence) {
        new_sequence = true;
      } else if (multi > multi_symbol_new_sequence) {
        switch_by = multi - multi_symbol_new_sequence;
      }
    }
    if (switch_by) {
      // The writer never codes two switches for one item, so a second one on the next pass marks
      // the data as corrupt.
      if (pass > 0) throw arith_corrupt_data;
      last = (last + switch_by) & 3;
      // Decodes again against the sequence switched to, whose reference decides which model comes
      // next.
      continue;
    }
    if (new_sequence) {
      const uint32_t upper =
          static_cast<uint32_t>(ic_gpstime.decompress(s, upper_half(last_gpstime[last]), upper_half_context));
      // The lower 32 bits come from two 16-bit reads, low half first: 0x5678 then 0x1234 give
      // 0x12345678.
      const uint32_t low = dec->read_short(s);
      const uint32_t lower = low | static_cast<uint32_t>(dec->read_short(s)) << 16;
      next = (next + 1) & 3;
      last = next;
      last_gpstime_diff[last] = 0;
      multi_extreme_counter[last] = 0;
      last_gpstime[last] = (static_cast<uint64_t>(upper) << 32) | lower;
    }
    dec->set_state(s);
    store_u64(item, last_gpstime[last]);
    return;
  }
}
