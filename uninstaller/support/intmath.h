// Signed 32-bit integer helpers: rounding division, scaling, clamping and span placement.
#pragma once
#include <cstdint>
#include <utility>

namespace tideout {

// Quotient and remainder of a truncating division (the remainder has the sign of the dividend).
struct IntQuotRem {
  int32_t quot = 0;
  int32_t rem = 0;
};

// IntDivChecked's answer: error is set (and the result 0) when the divisor was 0.
struct IntDivResult {
  int32_t quot = 0;
  int32_t rem = 0;
  bool error = false;
};

// Placement flags of SpanAlign.
enum : uint32_t {
  saFar = 0x01,       // at the far edge
  saCentre = 0x02,    // centred (the offset is not applied)
  saClipNear = 0x04,  // cut the span at the near edge
  saClipFar = 0x08,   // cut the span at the far edge
  saOutside =
      0x10,  // outside the container: before the near edge, or with saFar after the far edge
  saSwapEdges = 0x20,  // accept a reversed container by exchanging its edges
  saInward = 0x40,     // with saFar: the offset counts inward from the far edge
};

// SpanAlign's results.
enum : int32_t { spanPlaced = 0, spanReversed = 1, spanCut = 2 };

// value becomes the low 32 bits of value * factor; returns the full product.
int64_t IntMulEx(int32_t& value, int32_t factor);
// Truncated quotient and remainder; b = 0 gives 0 and 0, INT32_MIN / -1 gives INT32_MIN and 0.
IntQuotRem IntDivMod(int32_t a, int32_t b);
// def when b = 0, else the truncated quotient.
int32_t IntDivDef(int32_t a, int32_t b, int32_t def);
// b = 0: result 0 with the error set; else quotient and remainder.
IntDivResult IntDivChecked(int32_t a, int32_t b);
// Truncated quotient moved by one toward the remainder's sign; 0 when b = 0.
int32_t IntDivRound(int32_t a, int32_t b);
// IntDivRound of the low 32 bits of a * b by c.
int32_t IntMulDiv(int32_t a, int32_t b, int32_t c);
// a * b / c in extended precision, rounded to the nearest integer (ties to even); 0 when c = 0.
long double FloatMulDiv(int64_t a, int64_t b, int64_t c);
// FloatMulDiv as a 32-bit integer (saturated to the 32-bit range).
int32_t IntMulDivF(int32_t a, int32_t b, int32_t c);
// FloatMulDiv plus 1 as a 32-bit integer (saturated to the 32-bit range).
int32_t IntMulDivRound(int32_t a, int32_t b, int32_t c);
// Orders the bounds and moves value into them; returns the new value.
int32_t IntClamp(int32_t& value, int32_t bound1, int32_t bound2);
// Orders the bounds; below lo value becomes hi with 0x2 or 0x4 (else lo), above hi it becomes lo
// with 0x1 or 0x4 (else hi); returns the new value.
int32_t IntClampFlags(int32_t& value, int32_t bound1, int32_t bound2, uint32_t flags);
// lo <= a <= hi, the bounds taken as given.
bool IntInRange(int32_t a, int32_t lo, int32_t hi);
// (smaller, larger) and (larger, smaller).
std::pair<int32_t, int32_t> IntMinMax(int32_t a, int32_t b);
std::pair<int32_t, int32_t> IntMaxMin(int32_t a, int32_t b);
// Places a span of |length| in the container [low, high] by the sa* flags; returns spanPlaced,
// spanCut or spanReversed (then start = end = 0).
int32_t SpanAlign(int32_t length, int32_t offset, int32_t low, int32_t high, int32_t& start,
                  int32_t& end, uint32_t flags);

}  // namespace tideout
