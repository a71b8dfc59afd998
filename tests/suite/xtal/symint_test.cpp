// Tests of the space-group symbol interpreter: the documented examples and every error code.
#include "suite/xtal/symint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarq;

namespace {

// Operator written as crystallographers do, "-x+1/2,y,z+3/4", in the interpreter's words 1-12
// (rotation by columns, translation in twelfths).
std::array<int, 12> parseOp(const std::string& text) {
  std::array<int, 12> w{};
  int row = 0, sign = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',') {
      ++row;
      sign = 1;
    } else if (c == '-' || c == '+') {
      sign = c == '-' ? -1 : 1;
    } else if (c >= 'x' && c <= 'z') {
      w[row + 3 * (c - 'x')] = sign;
    } else if (c >= '1' && c <= '9') {
      const int num = c - '0', den = text[i + 2] - '0';
      w[9 + row] = ((sign * 12 * num / den) % 12 + 12) % 12;
      i += 2;
    }
  }
  return w;
}

std::vector<std::array<int, 12>> opsOf(const SpaceGroup& sg) {
  std::vector<std::array<int, 12>> out;
  for (int n = 0; n < sg.NOPS; ++n) {
    std::array<int, 12> w;
    std::copy(sg.OPS[n].begin(), sg.OPS[n].begin() + 12, w.begin());
    out.push_back(w);
  }
  return out;
}

struct Expected {
  const char* symbol;
  int latt, laue, icen, iaxis, nops, ncent;
  std::vector<std::string> ops;  // the whole list in order, or empty when not checked here
};

}  // namespace

TEST(Symint, DocumentedGroups) {
  // clang-format off
  const Expected cases[] = {
      {"P 21/c", 1, 2, 1, 2, 2, 1, {"x,y,z", "-x,y+1/2,-z+1/2"}},
      {"P n m a", 1, 3, 1, 0, 4, 1, {"x,y,z", "-x+1/2,y+1/2,z+1/2", "x,-y+1/2,z", "-x+1/2,-y,z+1/2"}},
      {"P 21 21 21", 1, 3, 0, 0, 4, 1,
       {"x,y,z", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2", "-x+1/2,-y,z+1/2"}},
      {"R -3 c", 7, 9, 1, -1, 6, 3, {}},
      {"R -3 c H", 7, 9, 1, -1, 6, 3, {}},
      {"R -3 c h", 7, 9, 1, -1, 6, 3, {}},
      {"R -3 c R", 1, 7, 1, 0, 6, 1,
       {"x,y,z", "z,x,y", "y,z,x", "y+1/2,x+1/2,z+1/2", "z+1/2,y+1/2,x+1/2", "x+1/2,z+1/2,y+1/2"}},
      {"R 3 R", 1, 6, 0, 0, 3, 1, {"x,y,z", "z,x,y", "y,z,x"}},
      {"F d -3 m", 6, 14, 1, 0, 24, 4, {}},
      {"I -4 3 d", 5, 14, 0, 0, 24, 2, {}},
      {"P 4/n", 1, 4, 1, 0, 4, 1, {}},
      {"P 1", 1, 1, 0, 0, 1, 1, {"x,y,z"}},
      {"P -1", 1, 1, 1, 0, 1, 1, {"x,y,z"}},
      {"C 1 2/c 1", 4, 2, 1, 2, 2, 2, {"x,y,z", "-x,y,-z+1/2"}},
      {"P 1 1 21/b", 1, 2, 1, 3, 2, 1, {"x,y,z", "-x,-y+1/2,z+1/2"}},
      {"P 21/b 1 1", 1, 2, 1, 1, 2, 1, {"x,y,z", "x+1/2,-y+1/2,-z"}},
      {"P 61 2 2", 1, 12, 0, 0, 12, 1, {}},
      {"P 63/m", 1, 11, 1, 0, 6, 1, {}},
      // A 5 is read only as the screw digit of a 6-axis.
      {"P 65", 1, 11, 0, 0, 6, 1, {}},
      {"P 65 2 2", 1, 12, 0, 0, 12, 1, {}},
      // The fix of the tetragonal rule: a b or n glide in the third field.
      {"P 4 b m", 1, 5, 0, 0, 8, 1,
       {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z", "-x+1/2,y+1/2,z", "-y+1/2,-x+1/2,z",
        "x+1/2,-y+1/2,z", "y+1/2,x+1/2,z"}},
      {"I 4/m c m", 5, 5, 1, 0, 8, 2, {}},
  };
  // clang-format on
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.symbol);
    SpaceGroup sg;
    ASSERT_EQ(SYMINT(e.symbol, sg, 0, 0), 0);
    EXPECT_EQ(sg.LATT, e.latt);
    EXPECT_EQ(sg.LAUE, e.laue);
    EXPECT_EQ(sg.ICEN, e.icen);
    EXPECT_EQ(sg.IAXIS, e.iaxis);
    EXPECT_EQ(sg.NOPS, e.nops);
    EXPECT_EQ(sg.NCENT, e.ncent);
    if (!e.ops.empty()) {
      std::vector<std::array<int, 12>> want;
      for (const std::string& op : e.ops) want.push_back(parseOp(op));
      EXPECT_EQ(opsOf(sg), want);
    }
  }
}

TEST(Symint, OriginChoiceTwoOperatorsAndWords) {
  SpaceGroup sg;
  ASSERT_EQ(SYMINT("I 41/a m d", sg, 0, 0), 0);
  const auto ops = opsOf(sg);
  EXPECT_NE(std::find(ops.begin(), ops.end(), parseOp("-y+1/4,x+3/4,z+1/4")), ops.end());
  ASSERT_EQ(SYMINT("P 4/n", sg, 0, 0), 0);
  EXPECT_EQ(opsOf(sg)[1], parseOp("-y+1/2,x,z"));
  // Words 13-15: rotation code, translation code (twelfths as base-12 digits), flag.
  const SymOpWords& four = sg.OPS[1];
  EXPECT_EQ(four[12], -221);
  EXPECT_EQ(four[13], 6 * 144);
  EXPECT_EQ(four[14], 16);
  // Centring vectors.
  ASSERT_EQ(SYMINT("F d -3 m", sg, 0, 0), 0);
  const std::array<std::array<float, 3>, 4> fc{
      {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}};
  EXPECT_EQ(sg.CENV, fc);
  ASSERT_EQ(SYMINT("R 3", sg, 0, 0), 0);
  EXPECT_FLOAT_EQ(sg.CENV[1][0], 1.0f / 3);
  EXPECT_FLOAT_EQ(sg.CENV[1][1], 2.0f / 3);
  EXPECT_FLOAT_EQ(sg.CENV[2][2], 1.0f / 3);
}

TEST(Symint, SpellingsOfOneSymbol) {
  auto same = [](const char* a, const char* b) {
    SpaceGroup x, y;
    EXPECT_EQ(SYMINT(a, x, 0, 0), 0) << a;
    EXPECT_EQ(SYMINT(b, y, 0, 0), 0) << b;
    EXPECT_EQ(opsOf(x), opsOf(y)) << a << " / " << b;
    EXPECT_EQ(x.LAUE, y.LAUE);
    EXPECT_EQ(x.ICEN, y.ICEN);
  };
  same("p 21/C", "P 21/c");
  same("P21/c", "P 21/c");
  same("P\t21/c", "P 21/c");
  same("R 3 h", "R 3 H");
  same("R 3 h", "R 3");
  same("  P   21 21 21  ", "P 21 21 21");
  // A fifth field is never read.
  same("P 21 21 21 X", "P 21 21 21");
  // Characters after the 20th are not read.
  same("P 21 21 21          junk", "P 21 21 21");
  // A symbol that fills all 20 characters keeps its last field.
  same("P 21 21           21", "P 21 21 21");
}

TEST(Symint, ErrorCodes) {
  const std::pair<const char*, int> cases[] = {
      {"P 21/x", 29},    {"C m m e", 29},   {"P 2_1", 29},   {"P", 1},          {"", 1},
      {"M m m", 2},      {"2 2 2", 2},      {"R 4", 3},      {"P -m", 4},       {"P 2/p", 7},
      {"P 2/.", 7},      {"P a m m", 8},    {"P 2/b", 9},    {"P 1 1 2/c", 10}, {"P d d d", 11},
      {"P 2/m 4 4", 12}, {"P 4 6 2", 13},   {"P 2 3 2", 15}, {"P 2c", 16},      {"P 2/", 17},
      {"P 2 m a", 18},   {"P 1 -2 1", 19},  {"P 4/m 4", 20}, {"P -4 3 d", 21},  {"A 4 2 2", 23},
      {"P 6 2 3", 25},   {"P21212121", 20},
  };
  for (const auto& [symbol, code] : cases) {
    SpaceGroup sg;
    EXPECT_EQ(SYMINT(symbol, sg, 0, 0), code) << symbol;
    EXPECT_EQ(sg.IAXIS, 4) << symbol;
  }
  // No axis of order 5 exists: a 5 other than the screw digit after a 6 is no character of a
  // space-group symbol.
  for (const char* symbol :
       {"P 5", "I 5", "P -5", "P 6 5", "P 2 5 2", "P 25", "P 4/m 5", "5 2", "P 655"}) {
    SpaceGroup sg;
    EXPECT_EQ(SYMINT(symbol, sg, 0, 0), 29) << symbol;
    EXPECT_EQ(sg.IAXIS, 4) << symbol;
  }
}

TEST(Symint, ErrorMessagesAndConflictReport) {
  SpaceGroup sg;
  testing::internal::CaptureStdout();
  SYMINT("P 21/x", sg, 0, 6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " ****** Error processing symbol P 21/x              \n"
            " Illegal character in the space group symbol     \n");
  testing::internal::CaptureStdout();
  SYMINT("P 6 2 3", sg, 0, 6);  // code 25 has a blank message line
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " ****** Error processing symbol P 6 2 3             \n" + std::string(49, ' ') + "\n");
  // Without an error channel nothing is written.
  testing::internal::CaptureStdout();
  SYMINT("P 21/x", sg, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // A conflict is reported with both operators, then the code after the listing.
  testing::internal::CaptureStdout();
  EXPECT_EQ(SYMINT("P 2 m a", sg, 0, 6), 18);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find(" Operator  4 generates Matrix  5 which has a translation conflict with matrix "),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("  Matrix  5 is"), std::string::npos) << out;
  EXPECT_NE(out.find(" A translation conflict between operators        \n"), std::string::npos);
  // The operator list stays complete.
  EXPECT_EQ(sg.NOPS, 4);
}
