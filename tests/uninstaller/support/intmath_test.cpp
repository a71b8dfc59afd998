// Tests of the integer helpers: rounding tables, division by zero and -1, clamping, span placement.
#include "uninstaller/support/intmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace tideout;

TEST(IntMath, DivRoundTable) {
  struct Case {
    int32_t a, b, want;
  };
  // For positive divisors the rows round away from zero: 1 / 3 gives 1 and -7 / 2 gives -4.
  // Negative divisors do not mirror this: 7 / -2 gives -2, which fits adding b - 1 before a
  // truncating division, (7 - 3) / -2. The INT_MAX row fails if such a sum wraps in 32 bits.
  const Case cases[] = {
      {7, 2, 4},
      {-7, 2, -4},
      {6, 2, 3},
      {1, 3, 1},
      {5, 0, 0},
      {7, -2, -2},
      {-7, -2, 2},
      {0, 5, 0},
      {INT_MIN, -1, INT_MIN},
      {INT_MIN, 1, INT_MIN},
      {INT_MAX, 2, 1073741824},
  };
  for (const Case& c : cases) EXPECT_EQ(IntDivRound(c.a, c.b), c.want) << c.a << " / " << c.b;
}

// C++ leaves both INT_MIN / -1 and division by zero undefined, so the helpers must handle these
// divisors apart from the plain operator. The first wraps to INT_MIN with remainder 0; ordinary
// quotients truncate toward zero, so -7 / 2 leaves -1.
TEST(IntMath, DivisionNeverTraps) {
  EXPECT_EQ(IntDivMod(INT_MIN, -1).quot, INT_MIN);
  EXPECT_EQ(IntDivMod(INT_MIN, -1).rem, 0);
  EXPECT_EQ(IntDivMod(-7, 2).quot, -3);
  EXPECT_EQ(IntDivMod(-7, 2).rem, -1);
  EXPECT_EQ(IntDivMod(9, 0).quot, 0);
  EXPECT_EQ(IntDivDef(9, 0, 42), 42);
  // The default stands in for a zero divisor, not for an overflowing quotient; IntDivChecked below
  // sets its error flag by the same rule.
  EXPECT_EQ(IntDivDef(INT_MIN, -1, 42), INT_MIN);
  EXPECT_EQ(IntDivDef(-9, 2, 42), -4);

  IntDivResult r = IntDivChecked(9, 0);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.quot, 0);
  r = IntDivChecked(-9, 4);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.quot, -2);
  EXPECT_EQ(r.rem, -1);
  r = IntDivChecked(INT_MIN, -1);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.quot, INT_MIN);
}

TEST(IntMath, MultiplyKeepsLow32Bits) {
  int32_t v = 0x10000;
  // The full 64-bit product is returned while v keeps its low half: INT_MAX * 2 is 0xFFFFFFFE,
  // which reads back as -2.
  EXPECT_EQ(IntMulEx(v, 0x10001), int64_t{0x100010000});
  EXPECT_EQ(v, 0x10000);
  v = INT_MAX;
  EXPECT_EQ(IntMulEx(v, 2), int64_t{INT_MAX} * 2);
  EXPECT_EQ(v, -2);
  v = -3;
  EXPECT_EQ(IntMulEx(v, 4), -12);
  EXPECT_EQ(v, -12);

  EXPECT_EQ(IntMulDiv(10, 24, 32), 8);
  EXPECT_EQ(IntMulDiv(3, 5, 4), 4);
  EXPECT_EQ(IntMulDiv(3, 5, 0), 0);
  EXPECT_EQ(IntMulDiv(0x10000, 0x10000, 1), 0);  // the product wraps to 0 in 32 bits
}

TEST(IntMath, FloatScaling) {
  // The plain quotient is about 1.53, so 3 is neither its nearest integer nor its ceiling. Adding
  // the divisor minus one first gives 165534 / 65535, about 2.53, which rounds to 3.
  EXPECT_EQ(IntMulDivRound(1000, 100, 65535), 3);
  EXPECT_EQ(IntMulDivF(1, 1, 2), 0);  // ties to even
  EXPECT_EQ(IntMulDivF(3, 1, 2), 2);
  EXPECT_EQ(IntMulDivF(5, 1, 2), 2);
  EXPECT_EQ(IntMulDivF(-3, 1, 2), -2);
  EXPECT_EQ(IntMulDivF(INT_MAX, 100, 100), INT_MAX);    // the product does not overflow
  EXPECT_EQ(IntMulDivF(INT_MAX, INT_MAX, 1), INT_MAX);  // saturated, no undefined conversion
  EXPECT_EQ(IntMulDivF(7, 7, 0), 0);
  EXPECT_EQ(IntMulDivRound(INT_MAX, 1, 1), INT_MAX);
  EXPECT_EQ(FloatMulDiv(int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 30),
            std::ldexp(1.0L, 50));
}

TEST(IntMath, ClampTables) {
  struct Case {
    int32_t v, b1, b2;
    uint32_t flags;
    int32_t want;
  };
  // Flag 1 sends an outside value to the lower bound, 2 to the upper, and 4 to the bound opposite
  // the side it left: 13 becomes 0 and -3 becomes 10. A value inside stays, whatever the flags.
  const Case cases[] = {
      {13, 0, 10, 0, 10}, {13, 0, 10, 0x1, 0},  {13, 0, 10, 0x4, 0},  {13, 0, 10, 0x2, 10},
      {-3, 0, 10, 0, 0},  {-3, 0, 10, 0x2, 10}, {-3, 0, 10, 0x4, 10}, {-3, 0, 10, 0x1, 0},
      {13, 10, 0, 0, 10}, {13, 10, 0, 0x1, 0},  {-3, 10, 0, 0x2, 10}, {5, 10, 0, 0x7, 5},
  };
  for (const Case& c : cases) {
    int32_t v = c.v;
    EXPECT_EQ(IntClampFlags(v, c.b1, c.b2, c.flags), c.want) << c.v << " flags " << c.flags;
    EXPECT_EQ(v, c.want);
  }
  int32_t v = 50;
  EXPECT_EQ(IntClamp(v, 10, 0), 10);
  v = -50;
  EXPECT_EQ(IntClamp(v, 10, 0), 0);
  v = 5;
  EXPECT_EQ(IntClamp(v, 0, 10), 5);

  EXPECT_TRUE(IntInRange(0, 0, 10));
  EXPECT_TRUE(IntInRange(10, 0, 10));
  EXPECT_FALSE(IntInRange(11, 0, 10));
  EXPECT_FALSE(IntInRange(5, 10, 0));  // bounds are not reordered
  EXPECT_EQ(IntMinMax(7, 3), std::make_pair(3, 7));
  EXPECT_EQ(IntMaxMin(3, 7), std::make_pair(7, 3));
}

TEST(IntMath, SpanAlignTable) {
  struct Case {
    int32_t length, offset, low, high;
    uint32_t flags;
    int32_t start, end, result;
  };
  // Centering (0x02) ignores the offset and rounds the start down: (0 + 100 - 11) / 2 gives 44,
  // and the full int range gives -6. Flags 0x04 and 0x08 cut at the low and high bound and report
  // 2. Reversed bounds report 1 unless 0x20 is set.
  const Case cases[] = {
      {10, 5, 0, 100, 0x00, 5, 15, 0},
      {10, 5, 0, 100, 0x01, 95, 105, 0},
      {10, 5, 0, 100, 0x41, 85, 95, 0},
      {10, 5, 0, 100, 0x02, 45, 55, 0},
      {11, 0, 0, 100, 0x02, 44, 55, 0},
      {10, 0, 0, 100, 0x10, -10, 0, 0},
      {10, 0, 0, 100, 0x11, 100, 110, 0},
      {-10, 5, 0, 100, 0x00, 5, 15, 0},
      {10, -15, 0, 100, 0x04, 0, 0, 2},
      {10, 95, 0, 100, 0x08, 95, 100, 2},
      {120, 0, 0, 100, 0x0E, 0, 100, 2},
      {10, 5, 0, 100, 0x0C, 5, 15, 0},
      {10, 5, 100, 0, 0x00, 0, 0, 1},
      {10, 5, 100, 0, 0x20, 5, 15, 0},
      {10, 0, 100, 0, 0x21, 90, 100, 0},
      {INT_MIN, 0, 0, INT_MAX, 0x00, 0, INT_MAX, 0},
      {10, 0, INT_MIN, INT_MAX, 0x02, -6, 4, 0},
  };
  for (const Case& c : cases) {
    // The odd start values show that both outputs are written even in the row that reports 1,
    // where they become 0.
    int32_t start = -99, end = -99;
    EXPECT_EQ(SpanAlign(c.length, c.offset, c.low, c.high, start, end, c.flags), c.result)
        << "length " << c.length << " offset " << c.offset << " flags " << c.flags;
    EXPECT_EQ(start, c.start) << "length " << c.length << " flags " << c.flags;
    EXPECT_EQ(end, c.end) << "length " << c.length << " flags " << c.flags;
  }
}
