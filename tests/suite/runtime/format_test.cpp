// Formatted reads and writes: tables of cases for every descriptor the suite uses.
#include "suite/runtime/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace tarq;

TEST(Format, WritesTable) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {fmtWrite("(I5)", {42}), "   42"},
      {fmtWrite("(I5)", {-42}), "  -42"},
      {fmtWrite("(I3)", {1000}), "***"},
      {fmtWrite("(I3)", {-100}), "***"},
      {fmtWrite("(I5.3)", {7}), "  007"},
      {fmtWrite("(I5,5X,A)", {6, "Mon Jan  1 00:00:00 2024"}),
       "    6     Mon Jan  1 00:00:00 2024"},
      {fmtWrite("(F10.3)", {3.14159}), "     3.142"},
      {fmtWrite("(F6.2)", {-0.5}), " -0.50"},
      {fmtWrite("(F4.2)", {0.5}), "0.50"},
      {fmtWrite("(F3.2)", {0.5}), ".50"},
      {fmtWrite("(F4.2)", {-0.5}), "-.50"},  // the leading 0 left out behind a sign too
      {fmtWrite("(F2.2)", {0.5}), "**"},
      {fmtWrite("(F4.1)", {-0.0}), "-0.0"},
      {fmtWrite("(F3.0)", {0.0}), " 0."},
      {fmtWrite("(F21.1)", {123456789012345678.0}), " 123456789012345680.0"},
      {fmtWrite("(F5.2)", {0.125}), " 0.13"},  // halves round away from zero
      {fmtWrite("(F5.2)", {-0.125}), "-0.13"},
      {fmtWrite("(F5.1)", {999.96}), "*****"},
      {fmtWrite("(F5.0)", {12.4}), "  12."},
      {fmtWrite("(F7.4)", {1.0f / 3.0f}), " 0.3333"},
      {fmtWrite("(E15.6)", {1234.5}), "   0.123450E+04"},
      {fmtWrite("(E15.6)", {-0.000123456789}), "  -0.123457E-03"},
      // E and G halves round away from zero, as F does (binary-exact halves).
      {fmtWrite("(E15.6)", {1234565.0}), "   0.123457E+07"},
      {fmtWrite("(E15.6)", {-1234565.0}), "  -0.123457E+07"},
      {fmtWrite("(E10.2)", {0.0625}), "  0.63E-01"},
      {fmtWrite("(1PE9.1)", {0.125}), "  1.3E-01"},
      {fmtWrite("(G16.6)", {-1234565.0}), "   -0.123457E+07"},
      {fmtWrite("(E12.4)", {0.0}), "  0.0000E+00"},
      {fmtWrite("(E12.4)", {1.0e120}), "  0.1000+121"},
      {fmtWrite("(E10.4)", {1.0}), "0.1000E+01"},
      {fmtWrite("(E9.4)", {1.0}), ".1000E+01"},
      {fmtWrite("(E9.4)", {-1.0}), "*********"},
      {fmtWrite("(1PE11.4)", {123456.0}), " 1.2346E+05"},
      {fmtWrite("(1PE11.4)", {0.099999}), " 9.9999E-02"},
      {fmtWrite("(1PE11.4,F8.2)", {1.0, 1.5}), " 1.0000E+00   15.00"},  // the scale stays for F
      {fmtWrite("(E12.4E3)", {5.0}), " 0.5000E+001"},
      {fmtWrite("(G16.6)", {1.5}), "     1.50000    "},
      {fmtWrite("(G16.6)", {0.0}), "     0.00000    "},
      {fmtWrite("(G16.6)", {1234567.0}), "    0.123457E+07"},
      {fmtWrite("(G16.6)", {0.01}), "    0.100000E-01"},
      {fmtWrite("(G16.6)", {999999.4}), "     999999.    "},
      {fmtWrite("(G16.6)", {999999.7}), "    0.100000E+07"},
      {fmtWrite("(G8.2)", {3}), "       3"},
      {fmtWrite("(A)", {"abc"}), "abc"},
      {fmtWrite("(A5)", {"abc"}), "  abc"},
      {fmtWrite("(A2)", {"abc"}), "ab"},
      {fmtWrite("(2X,12(A,1X))", {"SXCI", "PNCE"}), "  SXCI PNCE"},
      {fmtWrite("(A,2(1X,A))", {" VELNOR ", "Linux ", "Jan  1 00:00:00 2024"}),
       " VELNOR  Linux  Jan  1 00:00:00 2024"},
      {fmtWrite("(A,I3,A)", {"It is version", 4}), "It is version  4"},
      {fmtWrite("(/I5,A)", {3, " x"}), "\n    3 x"},
      {fmtWrite("(3I3)", {1, 2, 3, 4, 5}), "  1  2  3\n  4  5"},
      {fmtWrite("(1X,I2,2(I2,I1))", {1, 2, 3, 4, 5, 6, 7}),
       "  1 23 45\n 67"},  // reversion to the group
      {fmtWrite("(8X,'( enter / if current values are OK )')", {}),
       "        ( enter / if current values are OK )"},
      {fmtWrite("('it''s',I2)", {5}), "it's 5"},
      {fmtWrite("(A,T2,A)", {"abc", "X"}), "aXc"},
      {fmtWrite("(9I5)", {1, 0, 0, 0, 0, 0, 0, 0, 0}),
       "    1    0    0    0    0    0    0    0    0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ReadsTable) {
  int i = -1;
  double x = -1;
  float f = -1;
  EXPECT_EQ(fmtRead("   42", "(I5)", {&i}), 0);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(fmtRead(" 4 2 ", "(I5)", {&i}), 0);  // blanks inside numbers are ignored
  EXPECT_EQ(i, 42);
  EXPECT_EQ(fmtRead("     ", "(I5)", {&i}), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(fmtRead("", "(I5)", {&i}), 0);  // short records are blank-padded
  EXPECT_EQ(i, 0);
  EXPECT_EQ(fmtRead("  -7", "(I5)", {&i}), 0);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(fmtRead("   ab", "(I5)", {&i}), 1);
  EXPECT_EQ(fmtRead("    7abc", "(I5)", {&i}), 0);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(fmtRead("1", "(E15.4)", {&x}), 0);  // implied decimals
  EXPECT_DOUBLE_EQ(x, 0.0001);
  EXPECT_EQ(fmtRead("  12345", "(F7.2)", {&x}), 0);
  EXPECT_DOUBLE_EQ(x, 123.45);
  EXPECT_EQ(fmtRead("  1.5", "(F7.2)", {&x}), 0);
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_EQ(fmtRead(" 1 . 2 5", "(F8.0)", {&x}), 0);
  EXPECT_DOUBLE_EQ(x, 1.25);
  EXPECT_EQ(fmtRead("1.5E2", "(F10.0)", {&x}), 0);
  EXPECT_DOUBLE_EQ(x, 150.0);
  EXPECT_EQ(fmtRead("1.5-3", "(F10.0)", {&x}), 0);
  EXPECT_DOUBLE_EQ(x, 0.0015);
  EXPECT_EQ(fmtRead("15D1", "(F10.1)", {&x}), 0);  // implied decimals and an exponent
  EXPECT_DOUBLE_EQ(x, 15.0);
  EXPECT_EQ(fmtRead("-.5", "(F10.4)", {&f}), 0);
  EXPECT_FLOAT_EQ(f, -0.5f);
  EXPECT_EQ(fmtRead("0.1", "(F10.4)", {&f}), 0);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(fmtRead("1.2.3", "(F10.4)", {&x}), 1);
  EXPECT_EQ(fmtRead("1.5E", "(F10.4)", {&x}), 1);
  EXPECT_EQ(fmtRead("abc", "(F10.4)", {&x}), 1);
}

// F output of values of every size, halves among them, against their exact decimal expansion
// rounded half away from zero.
TEST(Format, WritesFixedRoundedHalfAway) {
  std::mt19937_64 random(36);
  auto expected = [](double v, int d) {
    char exact[512];
    std::snprintf(exact, sizeof exact, "%.200f", std::fabs(v));
    std::string digits(exact);
    const std::size_t dot = digits.find('.');
    std::string kept = digits.substr(0, dot) + digits.substr(dot + 1, static_cast<std::size_t>(d));
    if (digits[dot + 1 + static_cast<std::size_t>(d)] >= '5') {
      std::size_t i = kept.size();
      while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
      if (i == 0)
        kept.insert(kept.begin(), '1');
      else
        ++kept[i - 1];
    }
    const std::size_t ip = kept.size() - static_cast<std::size_t>(d);
    const std::string text =
        (std::signbit(v) ? "-" : "") + kept.substr(0, ip) + "." + kept.substr(ip);
    return std::string(40 - text.size(), ' ') + text;
  };
  for (int n = 0; n < 20000; ++n) {
    const int d = static_cast<int>(random() % 9);
    double v;
    switch (n % 4) {
      case 0:
        v = std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 12));
        break;  // halves
      case 1:
        v = static_cast<float>(
            std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 70)));
        break;
      case 2:
        v = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 100));
        break;
      default: v = (random() % 1000) / std::pow(10.0, d + 1); break;  // near halves at d decimals
    }
    if (random() % 2) v = -v;
    const std::string format = "(F40." + std::to_string(d) + ")";
    EXPECT_EQ(fmtWrite(format, {v}), expected(v, d)) << std::hexfloat << v << " with " << format;
  }
}

// Fields of digits with signs, points, blanks, implied decimals and scale factors, in float and
// double targets: each value must be the correctly rounded one, as strtof and strtod give for the
// same number written with an exponent.
TEST(Format, ReadsRealsAsCorrectlyRounded) {
  std::mt19937 random(12211);
  const std::string digits = "0123456789";
  for (int n = 0; n < 20000; ++n) {
    const int length = 1 + static_cast<int>(random() % 12);
    std::string mantissa;
    for (int j = 0; j < length; ++j) mantissa += digits[random() % 10];
    const int point = static_cast<int>(random() % (length + 2)) - 1;  // -1: no point
    const int d = static_cast<int>(random() % 7);
    const int scale = static_cast<int>(random() % 5) - 2;
    const bool neg = random() % 3 == 0;
    std::string field = neg ? "-" : (random() % 4 == 0 ? "+" : "");
    for (int j = 0; j < length; ++j) {
      if (j == point) field += '.';
      if (random() % 6 == 0) field += ' ';
      field += mantissa[static_cast<std::size_t>(j)];
    }
    if (point == length) field += '.';
    // The value: the digits as an integer times ten to the power the point, d and scale give.
    const long long ten = (point < 0 ? -d : -(length - point)) - scale;
    const std::string text = (neg ? "-" : "") + mantissa + "e" + std::to_string(ten);
    const std::string format = "(" + std::to_string(scale) + "PF30." + std::to_string(d) + ")";
    float f = -1;
    double x = -1;
    SCOPED_TRACE(field + " read with " + format);
    ASSERT_EQ(fmtRead(field, format, {&f}), 0);
    ASSERT_EQ(fmtRead(field, format, {&x}), 0);
    const float wantF = std::strtof(text.c_str(), nullptr);
    const double wantX = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&f, &wantF, sizeof f), 0) << f << " != " << wantF;
    EXPECT_EQ(std::memcmp(&x, &wantX, sizeof x), 0) << x << " != " << wantX;
  }
}

// Numeric fields of every shape, those with blanks behind or inside the number, tabs, a lone sign
// or point and long digit strings among them: each read as the field's number (or refused).
TEST(Format, NumericFieldsOfEveryShape) {
  const struct {
    const char* field;
    const char* format;
    int status;
    long long want;
  } integers[] = {
      {"+", "(I3)", 0, 0},
      {"-", "(I3)", 0, 0},
      {"- 5", "(I3)", 0, -5},
      {"\t 12", "(I4)", 0, 12},
      {"12  ", "(I4)", 0, 12},
      {"1 2", "(I3)", 0, 12},
      {"12a", "(I3)", 1, 0},
      {"-+1", "(I3)", 1, 0},
      {"1-", "(I2)", 1, 0},
      {"999999999999999999", "(I18)", 0, 999999999999999999LL},
      {"-999999999999999999", "(I19)", 0, -999999999999999999LL},
      {"  -0000000000000000007", "(I22)", 0, -7},
  };
  for (const auto& t : integers) {
    if (t.want > LONG_MAX || t.want < LONG_MIN) continue;  // where a long has 32 bits
    long got = -1;
    EXPECT_EQ(fmtRead(t.field, t.format, {&got}), t.status) << t.field;
    if (t.status == 0) {
      EXPECT_EQ(got, t.want) << t.field;
    }
  }
  const struct {
    const char* field;
    const char* format;
    int status;
    const char* want;  // for strtod
  } reals[] = {
      {"1.5 ", "(F4.0)", 0, "1.5"},
      {" \t1.5", "(F5.0)", 0, "1.5"},
      {"+.5", "(F3.0)", 0, "0.5"},
      {"5.", "(F2.0)", 0, "5"},
      {"  -5", "(F4.2)", 0, "-0.05"},
      {".", "(F1.0)", 1, ""},
      {"-", "(F1.0)", 1, ""},
      {"1.2.3", "(F5.0)", 1, ""},
      {"1 .5", "(F4.0)", 0, "1.5"},
      {"123456789012345678", "(F18.0)", 0, "123456789012345678"},
      {"1234567890123456789", "(F19.0)", 0, "1234567890123456789"},
      {"0.000000000000000001", "(F20.0)", 0, "1e-18"},
  };
  for (const auto& t : reals) {
    double x = -1;
    float f = -1;
    EXPECT_EQ(fmtRead(t.field, t.format, {&x}), t.status) << t.field;
    EXPECT_EQ(fmtRead(t.field, t.format, {&f}), t.status) << t.field;
    if (t.status != 0) continue;
    const double wantX = std::strtod(t.want, nullptr);
    const float wantF = std::strtof(t.want, nullptr);
    EXPECT_EQ(std::memcmp(&x, &wantX, sizeof x), 0) << t.field;
    EXPECT_EQ(std::memcmp(&f, &wantF, sizeof f), 0) << t.field;
  }
}

// Float fields of up to 2^24 in their digits with 1 to 10 decimals: each value as strtof gives it,
// at the ends of the range and through it.
TEST(Format, FloatFieldsWithDecimalsReadAsStrtof) {
  std::mt19937 random(2411);
  std::vector<std::uint32_t> mantissas = {0,       1,       5,        9,        10,       99,
                                          101,     12345,   999999,   1000001,  8388607,  8388608,
                                          8388609, 9999999, 10000000, 16777213, 16777215, 16777216};
  for (int j = 0; j < 20000; ++j)
    mantissas.push_back(static_cast<std::uint32_t>(random() % 16777217u));
  for (int k = 1; k <= 10; ++k) {
    const std::string format = "(F20." + std::to_string(k) + ")";
    for (const std::uint32_t m : mantissas) {
      const std::string digits = std::to_string(m);
      const float want = std::strtof((digits + "e-" + std::to_string(k)).c_str(), nullptr);
      float got = -1;
      ASSERT_EQ(fmtRead(digits, format, {&got}), 0);  // implied decimals
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << digits << " with " << format;
      std::string pointed = digits;
      const auto decimals = static_cast<std::size_t>(k);
      if (pointed.size() <= decimals) pointed.insert(0, decimals + 1 - pointed.size(), '0');
      pointed.insert(pointed.size() - decimals, 1, '.');
      ASSERT_EQ(fmtRead("-" + pointed, "(F20.0)", {&got}), 0);  // the point in the field
      const float negated = -want;
      EXPECT_EQ(std::memcmp(&got, &negated, sizeof got), 0) << pointed;
    }
  }
}

TEST(Format, ReadsRecordsGroupsAndText) {
  int a[9] = {};
  EXPECT_EQ(fmtRead("  1  2  4  0  0  0  0  0  0", "(15I3)",
                    {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8]}),
            0);
  EXPECT_EQ(a[2], 4);
  std::string t1(4, ' '), t2(4, ' '), t3(4, ' ');
  EXPECT_EQ(fmtRead("  SXCI PNCE", "(2X,12(A,1X))", {&t1, &t2, &t3}), 0);
  EXPECT_EQ(t1, "SXCI");
  EXPECT_EQ(t2, "PNCE");
  EXPECT_EQ(t3, "    ");
  std::string s2(2, '?'), s6(6, '?');
  EXPECT_EQ(fmtRead("ABCDEFG", "(A4,A4)", {&s2, &s6}), 0);
  EXPECT_EQ(s2, "CD");      // a field wider than the text keeps its right end
  EXPECT_EQ(s6, "EFG   ");  // a narrower one is blank-padded
  std::string rest;
  EXPECT_EQ(fmtRead("ab cd", "(1X,A)", {&rest}), 0);
  EXPECT_EQ(rest, "b cd");
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(fmtRead("1\n2\n3", "(I3/I3)", {&x, &y, &z}), 0);  // slash, then reversion
  EXPECT_EQ(z, 3);
  EXPECT_EQ(fmtRead("1", "(I3/I3)", {&x, &y}), -1);
  EXPECT_EQ(fmtRead("", "(I3)", {}), 0);
  int n = 0;
  EXPECT_EQ(fmtRead("    5", "(9X,I3)", {&n}), 0);
  // A text read into the string it is read from: later fields still come from the record as it was.
  std::string line = "ABCDEF";
  std::string tail(3, ' ');
  EXPECT_EQ(fmtRead(line, "(A3,A3)", {&line, &tail}), 0);
  EXPECT_EQ(line, "ABC   ");
  EXPECT_EQ(tail, "DEF");
}

TEST(Format, OneIntegerFieldReadsAsTheFormatDoes) {
  for (const char* text : {"", " 1", "21 rest", " -7", "+", "- ", "1 2", "\t3", "x1", "12345678901",
                           "-2147483649", "9\n8", " \n5", "  ", "99999999999999999999"}) {
    for (const auto& [col, width, format] :
         {std::tuple{0, 2, "(I2)"}, std::tuple{1, 3, "(T2,I3)"}, std::tuple{0, 11, "(I11)"},
          std::tuple{0, 20, "(I20)"}, std::tuple{4, 1, "(4X,I1)"}}) {
      SCOPED_TRACE(std::string(text) + " " + format);
      int expected = -99, got = -99;
      const int r = fmtRead(text, format, {&expected});
      EXPECT_EQ(fmtReadInt(text, static_cast<std::size_t>(col), width, got), r);
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(Format, ProgrammingErrorsThrow) {
  int i = 0;
  double x = 0;
  EXPECT_THROW(fmtWrite("(I5)", {1.5}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("(A)", {1}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("I5", {1}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("(I5", {1}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("('x')", {1}), std::invalid_argument);
  EXPECT_THROW(fmtRead("1", "(F5.1)", {&i}), std::invalid_argument);
  EXPECT_THROW(fmtRead("1", "(I5)", {&x}), std::invalid_argument);
  std::string t;
  EXPECT_THROW(fmtRead("1.5", "(F5.1)", {&t}), std::invalid_argument);
}

TEST(Format, WideFieldsGiveExactDigitsWithinBounds) {
  // 0.1 as a double is exactly 0.1000000000000000055511151231257827021181583404541015625: every
  // further digit of a wide field is 0, however wide the field.
  const std::string exact = "1000000000000000055511151231257827021181583404541015625";
  for (const char* format : {"(E1000.990)", "(D1000.990)", "(G1000.990)"}) {
    const std::string e = fmtWrite(format, {0.1});
    ASSERT_EQ(e.size(), 1000u) << format;
    EXPECT_EQ(e.substr(e.find('.') + 1, exact.size() + 5), exact + "00000") << format;
  }
  const std::string f = fmtWrite("(F1300.1200)", {0.1});
  ASSERT_EQ(f.size(), 1300u);
  EXPECT_EQ(f.substr(f.find('.') + 1, exact.size() + 1), exact + "0");
  EXPECT_EQ(f.back(), '0');
  // The smallest double, whose exact expansion is the longest of all.
  const std::string tiny = fmtWrite("(E240.200)", {4.9406564584124654e-324});
  EXPECT_EQ(tiny.substr(tiny.size() - 4), "-323");
  // A scale factor beyond any double: asterisks, and zero stays zero.
  EXPECT_EQ(fmtWrite("(99999P,F10.2)", {1.5}), "**********");
  EXPECT_EQ(fmtWrite("(99999P,F10.2)", {0.0}), "      0.00");
}

TEST(Format, RepeatCountsAreCountedNotExpanded) {
  // 10^15 repeats of one descriptor in three nested groups: parsed at once, walked as far as the
  // items go.
  EXPECT_EQ(fmtWrite("(100000(100000(100000I1)))", {1, 2, 3}), "123");
  int a = 0, b = 0;
  EXPECT_EQ(fmtRead("12345", "(100000(100000(100000I1)))", {&a, &b}), 0);
  EXPECT_EQ(b, 2);
  // Groups keep their counts through reversion, and a group repeated 0 times does nothing.
  EXPECT_EQ(fmtWrite("(A,2(I2,1X))", {"x", 1, 2, 3, 4, 5}), "x 1  2\n 3  4\n 5");
  EXPECT_EQ(fmtWrite("(I1,0(I5),I2)", {1, 2}), "1 2");
  EXPECT_EQ(fmtWrite("(2(1X,2(A1)))", {"a", "b", "c", "d"}), " ab cd");
  // A format that would run or write without end is a programming error.
  EXPECT_THROW(fmtWrite("(100000(100000(100000TL1)))", {}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("(100000(100000(1X)),I1)", {5}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("(100000(100000('abc')))", {}), std::invalid_argument);
  EXPECT_THROW(fmtRead("1", "(100000(100000(100000TL1)),I1)", {&a}), std::invalid_argument);
  EXPECT_THROW(fmtWrite("(" + std::string(40, '(') + "I1" + std::string(41, ')'), {1}),
               std::invalid_argument);
  EXPECT_EQ(fmtWrite("(" + std::string(20, '(') + "I1" + std::string(21, ')'), {1}), "1");
}
