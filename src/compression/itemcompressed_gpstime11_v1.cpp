/*
 * Compresses an 8-byte time stamp per item by predicting its change from a reference difference.
 * While that reference is 0, a three-symbol model says whether the time is unchanged, changed by a
 * 32-bit difference, or stored raw. Otherwise, a 512-symbol model codes the ratio of the new
 * difference to the reference, limited to 0..509, and the integer coder codes the difference
 * against the prediction the ratio gives. Writer and reader must update the last time, the
 * reference and the extreme counter identically to stay in step, and init resets them from the
 * chunk's first item.
 */
#include "compression/itemcompressed_gpstime11_v1.h"

#include "compression/arithdecoder.h"
#include "compression/arithencoder.h"
#include "compression/arithmodel.h"
#include "compression/itemcompressed_helpers.h"

namespace {

// Multiplier model: 0..509 multipliers (limited), 510 raw time, 511 unchanged.
constexpr uint32_t multi_symbol_count = 512;
constexpr int32_t largest_multiplier = 509;
constexpr uint32_t multi_symbol_raw_time = 510;
constexpr uint32_t multi_symbol_unchanged = 511;
// Zero-difference model: 0 unchanged, 1 difference, 2 raw time.
constexpr uint32_t zero_diff_symbol_count = 3;
// Contexts of the integer coder: 0 after a zero reference, 1 for ratio 1, 2 for ratio 0, and 3 to
// 5 by the size of other ratios (7 uses 3, 20 uses 4, 509 uses 5).
constexpr uint32_t integer_context_count = 6;

// The multiplier of the last difference: the single-precision quotient plus
// one half, truncated, limited to 0..509.
int32_t multiplier(int32_t d, int32_t last_d) {
  // Example: d = 250 and last_d = 100 give 2.5 + 0.5 = 3.0, multiplier 3, while d = 40 gives 0.9,
  // multiplier 0; any negative quotient ends at 0. Only the writer computes this, and the reader
  // decodes the symbol.
  const float q = static_cast<float>(d) / static_cast<float>(last_d) + 0.5f;
  const int32_t m = i32_truncate(q);
  return m < 0 ? 0 : (m > largest_multiplier ? largest_multiplier : m);
}

// Context of the integer coder for multipliers other than 0 and 1.
uint32_t multiplier_context(int32_t m) { return m < 10 ? 3 : (m < 50 ? 4 : 5); }

}  // namespace

LASwriteItemCompressed_GPSTIME11_v1::LASwriteItemCompressed_GPSTIME11_v1(ArithEncoder* enc)
    : enc(enc),
      m_gpstime_multi(enc->create_symbol_model(multi_symbol_count)),
      m_gpstime_0diff(enc->create_symbol_model(zero_diff_symbol_count)),
      ic_gpstime(enc, 32, integer_context_count, 8, 0) {}

LASwriteItemCompressed_GPSTIME11_v1::~LASwriteItemCompressed_GPSTIME11_v1() = default;

bool LASwriteItemCompressed_GPSTIME11_v1::init(const uint8_t* item, uint32_t& /*context*/) {
  last_gpstime_diff = 0;
  multi_extreme_counter = 0;
  enc->init_symbol_model(*m_gpstime_multi);
  enc->init_symbol_model(*m_gpstime_0diff);
  ic_gpstime.init_encoding();
  last_gpstime = load_u64(item);
  return true;
}

bool LASwriteItemCompressed_GPSTIME11_v1::write(const uint8_t* item, uint32_t& /*context*/) {
  const uint64_t this_gpstime = load_u64(item);
  const int64_t diff64 = i64_diff(this_gpstime, last_gpstime);
  // A difference beyond 32 bits cannot be predicted, so that time is written raw as 64 bits.
  const bool fits = i64_fits_i32(diff64);
  const int32_t diff = static_cast<int32_t>(diff64);
  if (last_gpstime_diff == 0) {
    if (this_gpstime == last_gpstime) {
      enc->encode_symbol(*m_gpstime_0diff, 0);
    } else if (fits) {
      enc->encode_symbol(*m_gpstime_0diff, 1);
      ic_gpstime.compress(0, diff, 0);
      // The first difference after a zero reference becomes the reference; a raw time leaves it at
      // 0.
      last_gpstime_diff = diff;
    } else {
      enc->encode_symbol(*m_gpstime_0diff, 2);
      enc->write_int64(this_gpstime);
    }
  } else {
    if (this_gpstime == last_gpstime) {
      enc->encode_symbol(*m_gpstime_multi, multi_symbol_unchanged);
    } else if (fits) {
      const int32_t multi = multiplier(diff, last_gpstime_diff);
      enc->encode_symbol(*m_gpstime_multi, static_cast<uint32_t>(multi));
      // Ratio 1 replaces the reference and clears the extreme counter; other ratios keep the
      // reference for the items after this one.
      if (multi == 1) {
        ic_gpstime.compress(last_gpstime_diff, diff, 1);
        last_gpstime_diff = diff;
        multi_extreme_counter = 0;
      } else if (multi == 0) {
        // Ratio 0 predicts a quarter of the reference: a reference of 100 predicts 25.
        ic_gpstime.compress(last_gpstime_diff / 4, diff, 2);
        // The counter is shared by ratios 0 and 509 and cleared only by ratio 1 or on passing 3,
        // so the fourth extreme ratio since a clear makes the current difference the new
        // reference.
        if (++multi_extreme_counter > 3) {
          last_gpstime_diff = diff;
          multi_extreme_counter = 0;
        }
      } else {
        // The prediction multiplies in wrapping 32-bit arithmetic, which the reader repeats
        // exactly.
        ic_gpstime.compress(i32_mul(multi, last_gpstime_diff), diff, multiplier_context(multi));
        if (multi == largest_multiplier && ++multi_extreme_counter > 3) {
          last_gpstime_diff = diff;
          multi_extreme_counter = 0;
        }
      }
    } else {
      enc->encode_symbol(*m_gpstime_multi, multi_symbol_raw_time);
      enc->write_int64(this_gpstime);
    }
  }
  last_gpstime = this_gpstime;
  return true;
}

LASreadItemCompressed_GPSTIME11_v1::LASreadItemCompressed_GPSTIME11_v1(ArithDecoder* dec)
    : dec(dec),
      m_gpstime_multi(dec->create_symbol_model(multi_symbol_count)),
      m_gpstime_0diff(dec->create_symbol_model(zero_diff_symbol_count)),
      ic_gpstime(dec, 32, integer_context_count, 8, 0) {}

LASreadItemCompressed_GPSTIME11_v1::~LASreadItemCompressed_GPSTIME11_v1() = default;

bool LASreadItemCompressed_GPSTIME11_v1::init(const uint8_t* item, uint32_t& /*context*/) {
  last_gpstime_diff = 0;
  multi_extreme_counter = 0;
  dec->init_symbol_model(*m_gpstime_multi);
  dec->init_symbol_model(*m_gpstime_0diff);
  ic_gpstime.init_decoding();
  last_gpstime = load_u64(item);
  return true;
}

void LASreadItemCompressed_GPSTIME11_v1::read(uint8_t* item, uint32_t& /*context*/) {
  if (last_gpstime_diff == 0) {
    // In this model, 0 leaves the time as it was, and the reference stays 0 until a symbol 1
    // supplies one.
    const uint32_t multi = dec->decode_symbol(*m_gpstime_0diff);
    if (multi == 1) {
      last_gpstime_diff = ic_gpstime.decompress(0, 0);
      last_gpstime += static_cast<uint64_t>(static_cast<int64_t>(last_gpstime_diff));
    } else if (multi == 2) {
      last_gpstime = dec->read_int64();
    }
  } else {
    const uint32_t multi = dec->decode_symbol(*m_gpstime_multi);
    // Symbols below 510 are ratios; 511 falls through every branch and leaves the time unchanged.
    if (multi < multi_symbol_raw_time) {
      int32_t diff;
      if (multi == 1) {
        diff = ic_gpstime.decompress(last_gpstime_diff, 1);
        last_gpstime_diff = diff;
        multi_extreme_counter = 0;
      } else if (multi == 0) {
        diff = ic_gpstime.decompress(last_gpstime_diff / 4, 2);
        if (++multi_extreme_counter > 3) {
          last_gpstime_diff = diff;
          multi_extreme_counter = 0;
        }
      } else {
        const int32_t m = static_cast<int32_t>(multi);
        diff = ic_gpstime.decompress(i32_mul(m, last_gpstime_diff), multiplier_context(m));
        if (m == largest_multiplier && ++multi_extreme_counter > 3) {
          last_gpstime_diff = diff;
          multi_extreme_counter = 0;
        }
      }
      // The 32-bit difference is sign-extended and added modulo 2^64, matching the writer's
      // wrapping subtraction.
      last_gpstime += static_cast<uint64_t>(static_cast<int64_t>(diff));
    } else if (multi == multi_symbol_raw_time) {
      last_gpstime = dec->read_int64();
    }
  }
  store_u64(item, last_gpstime);
}
