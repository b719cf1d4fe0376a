// Exact integer arithmetic for checking the TIN and its predicates
// independently of the floating-point expansions under test.
#ifndef TIECHECK_TESTS_TIN_EXACT_ARITH_H
#define TIECHECK_TESTS_TIN_EXACT_ARITH_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace exact {

// Signed integer of up to 48 x 32 bits, enough for the in-circle
// determinant of any float coordinates scaled to integers (about 1,120 bits).
class BigInt {
 public:
  // 48 limbs of 32 bits, least significant first. Every operation calls std::abort rather than
  // exceed this.
  static constexpr int max_limbs = 48;

  BigInt() = default;
  // Taking the magnitude as 0 minus the unsigned value also handles INT64_MIN without signed
  // overflow. Zero ends with len 0.
  BigInt(int64_t v) {  // NOLINT: implicit, so integer literals mix in
    negative = v < 0;
    uint64_t m = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    while (m != 0) {
      limb[len++] = static_cast<uint32_t>(m);
      m >>= 32;
    }
  }

  // Zero is only ever len 0 with negative false, because every operation trims and clears the sign
  // of a zero result.
  int sign() const { return len == 0 ? 0 : (negative ? -1 : 1); }

  BigInt operator-() const {
    BigInt r = *this;
    if (r.len != 0) r.negative = !r.negative;
    return r;
  }

  // Equal signs add magnitudes. Otherwise the smaller magnitude is subtracted from the larger and
  // the larger one's sign is kept. Example: 5 + (-7) subtracts 5 from 7 and gives -2.
  friend BigInt operator+(const BigInt& a, const BigInt& b) {
    if (a.negative == b.negative) {
      BigInt r = add_magnitudes(a, b);
      r.negative = a.negative && r.len != 0;
      return r;
    }
    int c = compare_magnitudes(a, b);
    if (c == 0) return BigInt();
    BigInt r = c > 0 ? subtract_magnitudes(a, b) : subtract_magnitudes(b, a);
    r.negative = c > 0 ? a.negative : b.negative;
    return r;
  }

  friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }

  // Schoolbook multiplication into a double-size buffer. Each step is at most (2^32-1)^2 +
  // 2(2^32-1) = 2^64-1, so it fits in uint64_t.
  friend BigInt operator*(const BigInt& a, const BigInt& b) {
    BigInt r;
    if (a.len == 0 || b.len == 0) return r;
    if (a.len + b.len > max_limbs) std::abort();
    uint32_t out[2 * max_limbs] = {};
    for (int i = 0; i < a.len; i++) {
      uint64_t carry = 0;
      for (int j = 0; j < b.len; j++) {
        uint64_t t = static_cast<uint64_t>(a.limb[i]) * b.limb[j] + out[i + j] + carry;
        out[i + j] = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
      // out[i + b.len] is still zero here, because earlier rows wrote only up to out[i + b.len -
      // 1].
      out[i + b.len] = static_cast<uint32_t>(carry);
    }
    r.len = a.len + b.len;
    for (int i = 0; i < r.len; i++) r.limb[i] = out[i];
    r.trim();
    r.negative = (a.negative != b.negative) && r.len != 0;
    return r;
  }

  // this * 2^bits.
  BigInt shifted(int bits) const {
    // bits must be non-negative. Example: bits=40 gives words=1 and rest=8. Limbs below words stay
    // zero, and the extra top limb holds the carry until trim drops it.
    BigInt r;
    if (len == 0) return r;
    int words = bits / 32;
    int rest = bits % 32;
    if (len + words + 1 > max_limbs) std::abort();
    uint32_t carry = 0;
    for (int i = 0; i < len; i++) {
      uint64_t t = static_cast<uint64_t>(limb[i]) << rest;
      r.limb[i + words] = static_cast<uint32_t>(t) | carry;
      carry = static_cast<uint32_t>(t >> 32);
    }
    r.limb[len + words] = carry;
    r.len = len + words + 1;
    r.trim();
    r.negative = negative;
    return r;
  }

  // Both comparisons take the sign of the difference, so they cost a full subtraction.
  friend bool operator==(const BigInt& a, const BigInt& b) { return (a - b).sign() == 0; }
  friend bool operator<(const BigInt& a, const BigInt& b) { return (a - b).sign() < 0; }

 private:
  // Keeps len minimal. compare_magnitudes relies on this when it decides by length first.
  void trim() {
    while (len > 0 && limb[len - 1] == 0) len--;
  }

  static int compare_magnitudes(const BigInt& a, const BigInt& b) {
    if (a.len != b.len) return a.len < b.len ? -1 : 1;
    for (int i = a.len - 1; i >= 0; i--) {
      if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
  }

  static BigInt add_magnitudes(const BigInt& a, const BigInt& b) {
    BigInt r;
    int n = a.len > b.len ? a.len : b.len;
    if (n + 1 > max_limbs) std::abort();
    uint64_t carry = 0;
    for (int i = 0; i < n; i++) {
      uint64_t t = carry;
      if (i < a.len) t += a.limb[i];
      if (i < b.len) t += b.limb[i];
      r.limb[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r.limb[n] = static_cast<uint32_t>(carry);
    r.len = n + 1;
    r.trim();
    return r;
  }

  // |a| - |b| for |a| >= |b|.
  static BigInt subtract_magnitudes(const BigInt& a, const BigInt& b) {
    BigInt r;
    int64_t borrow = 0;
    for (int i = 0; i < a.len; i++) {
      int64_t t = static_cast<int64_t>(a.limb[i]) - borrow - (i < b.len ? b.limb[i] : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += static_cast<int64_t>(1) << 32;
      r.limb[i] = static_cast<uint32_t>(t);
    }
    r.len = a.len;
    r.trim();
    return r;
  }

  bool negative = false;
  int len = 0;
  uint32_t limb[max_limbs] = {};
};

// Overloads for __int128, BigInt and double let generic code such as Checker take the sign of
// either determinant type.
inline int sign_of(const BigInt& v) { return v.sign(); }
inline int sign_of(__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The power-of-two exponent of the lowest set bit of a finite nonzero double:
// v is an odd integer times 2^lowest_exponent(v).
inline int lowest_exponent(double v) {
  // f is in [0.5, 1), so f * 2^53 is an integer holding the whole significand. Trailing zero bits
  // are then stripped. Example: v=6 gives e=3 and m=3*2^51; 51 shifts take low from -50 to 1, and
  // 6 is 3*2^1.
  int e;
  double f = std::frexp(v, &e);
  int64_t m = static_cast<int64_t>(std::ldexp(f, 53));
  if (m < 0) m = -m;
  int low = e - 53;
  while ((m & 1) == 0) {
    m >>= 1;
    low++;
  }
  return low;
}

// v * 2^scale as an exact integer; v * 2^scale must be an integer.
inline BigInt to_big(double v, int scale) {
  // Example: v=0.75 and scale=2 give m=3*2^51 and shift=-51. Halving 51 times leaves m=3 at shift
  // 0, which equals 0.75*4. An odd bit that would be halved away aborts.
  if (v == 0.0) return BigInt();
  int e;
  double f = std::frexp(v, &e);
  int64_t m = static_cast<int64_t>(std::ldexp(f, 53));
  int shift = e - 53 + scale;
  while (shift < 0) {
    if ((m & 1) != 0) std::abort();
    m /= 2;
    shift++;
  }
  return BigInt(m).shifted(shift);
}

// The smallest scale that turns every value into an integer.
inline int common_scale(std::initializer_list<double> values) {
  // Zeros are skipped, since lowest_exponent needs a nonzero value, and the result never falls
  // below 0.
  int scale = 0;
  for (double v : values) {
    if (v != 0.0 && -lowest_exponent(v) > scale) scale = -lowest_exponent(v);
  }
  return scale;
}

// Positive when a, b, c turn counterclockwise. Example: (1,0), (0,1), (0,0) gives 1*1 - 0*0 = 1.
template <class T>
T orient_det(const T& ax, const T& ay, const T& bx, const T& by, const T& cx, const T& cy) {
  return (ax - cx) * (by - cy) - (ay - cy) * (bx - cx);
}

// Positive when d lies strictly inside the circle through counterclockwise a, b, c. Example:
// a=(1,0), b=(0,1), c=(-1,0) and d=(0,0) give 1 + 0 + 1 = 2.
template <class T>
T incircle_det(const T& ax, const T& ay, const T& bx, const T& by, const T& cx, const T& cy,
               const T& dx, const T& dy) {
  T adx = ax - dx, ady = ay - dy;
  T bdx = bx - dx, bdy = by - dy;
  T cdx = cx - dx, cdy = cy - dy;
  T alift = adx * adx + ady * ady;
  T blift = bdx * bdx + bdy * bdy;
  T clift = cdx * cdx + cdy * cdy;
  return alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
         clift * (adx * bdy - bdx * ady);
}

// Exact signs of the predicates for any finite doubles.
inline int orient_sign(double ax, double ay, double bx, double by, double cx, double cy) {
  // One common power of two multiplies the determinant by a positive factor, so its sign is
  // unchanged.
  int s = common_scale({ax, ay, bx, by, cx, cy});
  return orient_det(to_big(ax, s), to_big(ay, s), to_big(bx, s), to_big(by, s), to_big(cx, s),
                    to_big(cy, s))
      .sign();
}

inline int incircle_sign(double ax, double ay, double bx, double by, double cx, double cy,
                         double dx, double dy) {
  int s = common_scale({ax, ay, bx, by, cx, cy, dx, dy});
  return incircle_det(to_big(ax, s), to_big(ay, s), to_big(bx, s), to_big(by, s),
                      to_big(cx, s), to_big(cy, s), to_big(dx, s), to_big(dy, s))
      .sign();
}

inline int sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace exact

#endif
