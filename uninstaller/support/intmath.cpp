// Signed 32-bit integer helpers: no routine traps, overflows or keeps state.
#include "uninstaller/support/intmath.h"

#include <cmath>
#include <limits>

namespace tideout {

namespace {

// Does 32-bit arithmetic by widening to 64 bits or long double, then brings the result back by
// wrapping (Low32) or by saturating (Saturate, SaturateFloat). The division helpers build on
// IntDivMod and test for a zero divisor before dividing; the scaling helpers build on IntDivRound
// or FloatMulDiv. IntClamp and IntClampFlags order their bounds through IntMinMax. SpanAlign
// computes both ends of a span in 64 bits, cuts them at the container's edges on request and
// saturates them last.
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

// The low 32 bits of a 64-bit value, reinterpreted as signed.
int32_t Low32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(v < kMin32 ? kMin32 : v > kMax32 ? kMax32 : v);
}

int32_t SaturateFloat(long double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for a value that
  // int32_t can't hold.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<long double>(kMin32)) return static_cast<int32_t>(kMin32);
  if (v >= static_cast<long double>(kMax32)) return static_cast<int32_t>(kMax32);
  return static_cast<int32_t>(v);
}

}  // namespace

int64_t IntMulEx(int32_t& value, int32_t factor) {
  const int64_t product = static_cast<int64_t>(value) * factor;
  value = Low32(product);
  return product;
}

IntQuotRem IntDivMod(int32_t a, int32_t b) {
  if (b == 0) return {};
  // Dividing in 64 bits keeps INT32_MIN / -1 from trapping; its quotient wraps to INT32_MIN.
  const int64_t q = static_cast<int64_t>(a) / b;
  // The remainder is smaller in magnitude than b, so it fits 32 bits without wrapping: -7 by 2
  // gives -3 and -1.
  const int64_t r = static_cast<int64_t>(a) % b;
  return {Low32(q), static_cast<int32_t>(r)};
}

int32_t IntDivDef(int32_t a, int32_t b, int32_t def) { return b == 0 ? def : IntDivMod(a, b).quot; }

IntDivResult IntDivChecked(int32_t a, int32_t b) {
  if (b == 0) return {0, 0, true};
  const IntQuotRem qr = IntDivMod(a, b);
  return {qr.quot, qr.rem, false};
}

int32_t IntDivRound(int32_t a, int32_t b) {
  if (b == 0) return 0;
  const IntQuotRem qr = IntDivMod(a, b);
  // A non-zero remainder means |b| >= 2, so the quotient is far from the range's ends.
  return qr.quot + (qr.rem > 0) - (qr.rem < 0);
}

int32_t IntMulDiv(int32_t a, int32_t b, int32_t c) {
  // The product wraps before the division: 65536 * 65536 has 0 in its low 32 bits, so the answer
  // is 0, while IntMulDivF scales the full product.
  return IntDivRound(Low32(static_cast<int64_t>(a) * b), c);
}

long double FloatMulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const long double v =
      static_cast<long double>(a) * static_cast<long double>(b) / static_cast<long double>(c);
  return std::nearbyint(v);
}

int32_t IntMulDivF(int32_t a, int32_t b, int32_t c) { return SaturateFloat(FloatMulDiv(a, b, c)); }

int32_t IntMulDivRound(int32_t a, int32_t b, int32_t c) {
  const long double v = FloatMulDiv(a, b, c);
  return SaturateFloat(v + 1);
}

int32_t IntClamp(int32_t& value, int32_t bound1, int32_t bound2) {
  const auto [lo, hi] = IntMinMax(bound1, bound2);
  if (value < lo)
    value = lo;
  else if (value > hi)
    value = hi;
  return value;
}

int32_t IntClampFlags(int32_t& value, int32_t bound1, int32_t bound2, uint32_t flags) {
  const auto [lo, hi] = IntMinMax(bound1, bound2);
  // Bit 0x4 wraps in both directions: with bounds 1 and 5, value 0 becomes 5 and value 6 becomes
  // 1.
  if (value < lo)
    value = (flags & 0x6) ? hi : lo;
  else if (value > hi)
    value = (flags & 0x5) ? lo : hi;
  return value;
}

bool IntInRange(int32_t a, int32_t lo, int32_t hi) { return lo <= a && a <= hi; }

std::pair<int32_t, int32_t> IntMinMax(int32_t a, int32_t b) {
  return a <= b ? std::pair{a, b} : std::pair{b, a};
}

std::pair<int32_t, int32_t> IntMaxMin(int32_t a, int32_t b) {
  return a >= b ? std::pair{a, b} : std::pair{b, a};
}

int32_t SpanAlign(int32_t length, int32_t offset, int32_t low, int32_t high, int32_t& start,
                  int32_t& end, uint32_t flags) {
  if (high < low) {
    if (!(flags & saSwapEdges)) {
      start = end = 0;
      return spanReversed;
    }
    std::swap(low, high);
  }
  // Sums are taken in 64 bits and saturated when stored.
  const int64_t len = length < 0 ? -static_cast<int64_t>(length) : length;
  const int64_t lo = low, hi = high;
  int64_t s, e;
  if (flags & saCentre) {
    // The halving truncates toward zero: length 15 in [0, 10] gives s = -2 and e = 13.
    s = lo + (hi - lo - len) / 2;
    e = s + len;
  } else {
    if ((flags & (saOutside | saFar)) == (saOutside | saFar)) {
      s = hi;
      e = hi + len;
    } else if (flags & saFar) {
      e = hi;
      s = hi - len;
    } else if (flags & saOutside) {
      e = lo;
      s = lo - len;
    } else {
      s = lo;
      e = lo + len;
    }
    const int64_t shift =
        (flags & (saInward | saFar)) == (saInward | saFar) ? -int64_t{offset} : offset;
    s += shift;
    e += shift;
  }
  int32_t result = spanPlaced;
  // A span wholly before lo collapses to zero length at lo rather than ending before it starts:
  // -5..-2 in [0, 10] becomes 0..0.
  if ((flags & saClipNear) && s < lo) {
    s = lo;
    if (e < s) e = s;
    result = spanCut;
  }
  if ((flags & saClipFar) && e > hi) {
    e = hi;
    if (s > e) s = e;
    result = spanCut;
  }
  start = Saturate(s);
  end = Saturate(e);
  return result;
}

}  // namespace tideout
