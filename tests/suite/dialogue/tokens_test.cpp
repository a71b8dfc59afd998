// Tests of the answer tokeniser, case conversion and the free-format number parsers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "suite/dialogue/tokens.h"
#include "suite/runtime/text.h"

namespace tarq {
namespace {

struct TokCase {
  std::string line;
  int ipos;
  std::string token;  // item and separator, trailing blanks cut
  int ltok;
  int nextPos;
};

TEST(Nxttok, ItemsSeparatorsAndBounds) {
  const TokCase cases[] = {
      {"abc def   ", 1, "abc", 3, 5},  // the blank behind the item is taken with it
      {"abc def   ", 5, "def", 3, 9},
      {"  \tx,y     ", 1, "x,", 1, 6},  // blanks and tabs passed over; comma ends the item
      {"1,,3      ", 3, ",", 0, 4},     // empty item between commas
      {"1,,3      ", 4, "3", 1, 6},
      {"a\tb      ", 1, "a\t", 1, 3},  // tab separator kept behind the item
      {"          ", 1, "", 0, 11},    // nothing left: last column, not a comma
      {"abcdef", 1, "abcdef", 5, 7},   // the last column is never counted in the item
      {"abc   ", 1, "abc", 3, 5},
      {"abc", 9, "", 0, 9},  // start beyond the line
      {"", 1, "", 0, 1},
      {"x y", 0, "x", 1, 3},  // a start before column 1 counts as column 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.line << "\" from " << c.ipos);
    std::string token(255, '?');
    int ipos = c.ipos, ltok = -1;
    NXTTOK(c.line, ipos, token, ltok);
    EXPECT_EQ(token.size(), 255u);
    EXPECT_EQ(std::string(rtrim(token)), c.token);
    EXPECT_EQ(ltok, c.ltok);
    EXPECT_EQ(ipos, c.nextPos);
  }
}

TEST(Nxttok, ShortTokenFieldCutsTheItem) {
  std::string token(3, ' ');
  int ipos = 1, ltok = 0;
  NXTTOK("abcdefgh  ", ipos, token, ltok);
  EXPECT_EQ(token, "abc");
  EXPECT_EQ(ltok, 3);
  EXPECT_EQ(ipos, 10);
}

TEST(CaseConversion, UpcaseAndCasemt) {
  std::string s = "abz AZ 09 \xe9!";
  UPCASE(s);
  EXPECT_EQ(s, "ABZ AZ 09 \xe9!");

  std::string sg = "P 42/MNM r B D c";
  CASEMT(sg, "abcdmnR");
  EXPECT_EQ(sg, "P 42/mnm R b d c");
  // Only letters change, and only into letters of the set.
  std::string odd = "A@`a";
  CASEMT(odd, "!@`");
  EXPECT_EQ(odd, "A@`a");
}

struct NumCase {
  std::string text;
  float value;
  int ierr;
};

TEST(Txtrel, FreeFormatNumbers) {
  const float d = 7.25f;  // default
  // clang-format off
  const NumCase cases[] = {
      {"3/4", 0.75f, 0},     {"1E2", 100.0f, 0},    {"1+2", 100.0f, 0},
      {"2.5e-1", 0.25f, 0},  {"1.5-3", 1.5e-3f, 0}, {"S30", 0.5f, 0},
      {"T45", 1.0f, 0},      {"-C60", -0.5f, 0},    {"C-60", -0.5f, 0},
      {"-S30", -0.5f, 0},    {"s30", 0.5f, 0},      {"12 34", 12.0f, 0},
      {"- 5", -5.0f, 0},     {"12,34", 12.0f, 0},   {"  42", 42.0f, 0},
      {"-12.5", -12.5f, 0},  {"+.5", 0.5f, 0},      {"1E", 1.0f, 0},
      {"", d, 0},            {"   ", d, 0},          {".", d, 0},
      {"+", d, 0},           {"-", d, 0},           {"/4", d, 0},
      {"1.5/2", 0, 1},       {"3/0", 0, 1},         {"3/", 0, 1},
      {"1.2.3", 0, 1},       {"S", 0, 1},           {"  S30", 0, 1},
      {"SC30", 0, 1},        {"12S", 0, 1},  {"3S", 0.0523360f, 0},        {"E5", 0, 1},
      {"1E2E3", 0, 1},       {"1-2-3", 0, 1},       {"+-5", 0, 1},
      {"2*3", 0, 1},         {"1x", 0, 1},          {"1\t2", 0, 1},
      {"1E40", 0, 1},        {"1E99999999999", 0, 1}, {"1E-99999999999", 0, 1},
      {"1" + std::string(60, '0'), 0, 1},           {"C90", 1, 0},  // C90: see below
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    int ipos = 1, ierr = -1;
    const float v = TXTREL(c.text, ipos, static_cast<int>(c.text.size()), 0, d, ierr);
    EXPECT_EQ(ierr, c.ierr);
    if (c.text == "C90") {
      EXPECT_NE(v, 0.0f);  // the rounded degree constant leaves a small cosine
      EXPECT_LT(std::fabs(v), 1e-6f);
    } else if (c.ierr == 0) {
      EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-6f);
    } else {
      EXPECT_EQ(v, 0.0f);
    }
  }
}

// The degree functions give the exact values of these angles, the sign applied after them.
TEST(Txtrel, DegreeFunctionsGiveExactValues) {
  const std::pair<std::string, float> cases[] = {{"C60", 0.5f},   {"-C60", -0.5f}, {"C-60", -0.5f},
                                                 {"S30", 0.5f},   {"-S30", -0.5f}, {"S150", 0.5f},
                                                 {"C120", -0.5f}, {"T45", 1.0f}};
  for (const auto& [text, want] : cases) {
    int ipos = 1, ierr = -1;
    EXPECT_EQ(TXTREL(text, ipos, static_cast<int>(text.size()), 0, 0.0f, ierr), want) << text;
    EXPECT_EQ(ierr, 0) << text;
  }
}

TEST(Txtrel, PositionsAndImpliedDecimals) {
  int ipos = 1, ierr = 0;
  // The blank ends the first number; the next call reads the second one.
  const std::string two = "12 34";
  EXPECT_EQ(TXTREL(two, ipos, 5, 0, 0.0f, ierr), 12.0f);
  EXPECT_EQ(ipos, 4);
  EXPECT_EQ(TXTREL(two, ipos, 5 - 3, 0, 0.0f, ierr), 34.0f);
  EXPECT_EQ(ipos, 6);
  // On an error ipos stands past the offending character.
  ipos = 1;
  TXTREL("12x45", ipos, 5, 0, 0.0f, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ipos, 4);
  // Only n characters are read, and never beyond the text.
  ipos = 2;
  EXPECT_EQ(TXTREL("91234", ipos, 2, 0, 0.0f, ierr), 12.0f);
  EXPECT_EQ(ipos, 4);
  ipos = 4;
  EXPECT_EQ(TXTREL("912", ipos, 50, 0, 3.0f, ierr), 3.0f);
  EXPECT_EQ(ierr, 0);
  // n of 0 or less gives the default without reading.
  ipos = 1;
  EXPECT_EQ(TXTREL("5", ipos, 0, 0, -1.0f, ierr), -1.0f);
  EXPECT_EQ(ipos, 1);
  // Implied decimals apply only without point, exponent or fraction.
  ipos = 1;
  EXPECT_NEAR(TXTREL("1234", ipos, 4, 2, 0.0f, ierr), 12.34f, 1e-5f);
  ipos = 1;
  EXPECT_EQ(TXTREL("1234.", ipos, 5, 2, 0.0f, ierr), 1234.0f);
  ipos = 1;
  EXPECT_EQ(TXTREL("3/4", ipos, 3, 2, 0.0f, ierr), 0.75f);
}

TEST(Txtrel, ExactFloatArithmetic) {
  // Mantissa accumulated in 32 bits, power by repeated squaring of 0.1 in 32 bits.
  int ipos = 1, ierr = 0;
  const float v = TXTREL("2.5e-1", ipos, 6, 0, 0.0f, ierr);
  const float p = (0.1f * 0.1f);
  EXPECT_EQ(v, 25.0f * p);
  ipos = 1;
  EXPECT_EQ(TXTREL("0.1", ipos, 3, 0, 0.0f, ierr), 0.1f);
}

TEST(Rdcnum, ReadsTheFirstColumns) {
  int ierr = -1;
  const std::string s = pad("1.5-3 and more", 80);
  EXPECT_FLOAT_EQ(RDCNUM(s, 5, ierr), 1.5e-3f);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(RDCNUM(s, 80, ierr), 1.5e-3f);  // the blank ends the number
  EXPECT_EQ(RDCNUM(pad("", 80), 80, ierr), 0.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(RDCNUM(pad("abc", 80), 80, ierr), 0.0f);
  EXPECT_EQ(ierr, 1);
}

}  // namespace
}  // namespace tarq
