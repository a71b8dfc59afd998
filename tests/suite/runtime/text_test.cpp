/*
 * Checks the helpers for blank-filled, fixed-width text on literals alone, with no files and no
 * state shared between the tests.
 */
#include "suite/runtime/text.h"

#include <gtest/gtest.h>

using namespace tarq;

TEST(Text, PadCutsAndFills) {
  EXPECT_EQ(pad("AB", 4), "AB  ");
  EXPECT_EQ(pad("ABCDEF", 4), "ABCD");
  EXPECT_EQ(pad("", 2), "  ");
}

TEST(Text, PaddedComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool eq;
  };
  // Trailing blanks do not count but case does: "A " equals "A", "a" does not.
  for (const Case& c : {Case{"NEW", "NEW   ", true}, Case{"NEW", "NEWX", false},
                        Case{"", "   ", true}, Case{"A ", "A", true}, Case{"a", "A", false}})
    EXPECT_EQ(eqPadded(c.a, c.b), c.eq) << c.a << "|" << c.b;
  EXPECT_EQ(rtrim("AB  "), "AB");
  EXPECT_EQ(upcase("test.exp"), "TEST.EXP");
}
