// Cross-check of the symbol interpreter against gemmi's table of space-group settings: every
// setting written in plain Hermann-Mauguin notation must give gemmi's operator set, exactly or,
// for origin choice 1 and two non-standard settings, after a shift of the origin.
#include <gemmi/symmetry.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "suite/xtal/symint.h"

using namespace tarq;

namespace {

// An operation with the translation in 24ths, reduced to 0..23.
using Key = std::pair<std::array<int, 9>, std::array<int, 3>>;
using OpSet = std::set<Key>;

int mod24(int v) { return ((v % 24) + 24) % 24; }

// Everything the interpreter's result stands for: operators x centring x (1 or -1).
OpSet expand(const SpaceGroup& sg) {
  OpSet out;
  for (int n = 0; n < sg.NOPS; ++n)
    for (int c = 0; c < sg.NCENT; ++c)
      for (int sign : {1, -1}) {
        if (sign == -1 && sg.ICEN != 1) continue;
        Key k;
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) k.first[3 * i + j] = sign * sg.OPS[n][i + 3 * j];
          k.second[i] = mod24(sign * 2 * sg.OPS[n][9 + i] +
                              static_cast<int>(std::lround(sg.CENV[c][i] * 24)));
        }
        out.insert(k);
      }
  return out;
}

OpSet reference(const gemmi::SpaceGroup& sg) {
  OpSet out;
  for (const gemmi::Op& op : sg.operations().all_ops_sorted()) {
    Key k;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) k.first[3 * i + j] = op.rot[i][j] / gemmi::Op::DEN;
      k.second[i] = mod24(op.tran[i]);
    }
    out.insert(k);
  }
  return out;
}

// The set seen from an origin moved by s (24ths): t' = t + R s - s.
OpSet shifted(const OpSet& ops, const std::array<int, 3>& s) {
  OpSet out;
  for (Key k : ops) {
    for (int i = 0; i < 3; ++i) {
      int rs = 0;
      for (int j = 0; j < 3; ++j) rs += k.first[3 * i + j] * s[j];
      k.second[i] = mod24(k.second[i] + rs - s[i]);
    }
    out.insert(k);
  }
  return out;
}

bool matchesAfterShift(const OpSet& ours, const OpSet& ref) {
  for (int x = 0; x < 24; x += 3)
    for (int y = 0; y < 24; y += 3)
      for (int z = 0; z < 24; z += 3)
        if (shifted(ours, {x, y, z}) == ref) return true;
  return false;
}

std::string symbolOf(const gemmi::SpaceGroup& sg) {
  std::string s = sg.hm;
  if (sg.ext == 'R') s += " R";
  return s;
}

}  // namespace

TEST(GemmiReference, EverySettingGivesGemmisOperators) {
  // Settings gemmi writes in forms of its own, not in Hermann-Mauguin notation.
  const std::set<std::string> gemmiOnly{"P 21212(a)", "C 2 2 21a)", "C 2 2 2a", "F 2 2 2a",
                                        "I 2 2 2a",   "P 42 21 2a", "I 2 3a"};
  // Settings whose conventional origin differs from the interpreter's (besides origin choice 1).
  const std::set<std::string> otherOrigin{"P 21 n m", "A b a m"};
  int exact = 0, shiftedCount = 0;
  std::map<std::string, int> refused;
  for (const gemmi::SpaceGroup& g : gemmi::spacegroup_tables::main) {
    const std::string symbol = symbolOf(g);
    SpaceGroup sg;
    const int code = SYMINT(symbol, sg, 0, 0);
    SCOPED_TRACE(symbol + (g.ext ? std::string(":") + g.ext : std::string()));
    EXPECT_NE(code, 18) << "translation conflict";
    if (code != 0) {
      refused[symbol] = code;
      EXPECT_TRUE(gemmiOnly.count(symbol)) << "refused with code " << code;
      continue;
    }
    const OpSet ours = expand(sg), ref = reference(g);
    EXPECT_EQ(static_cast<int>(ours.size()), sg.NOPS * sg.NCENT * (sg.ICEN + 1))
        << "operators repeat";
    if (ours == ref) {
      ++exact;
      continue;
    }
    const bool mayShift = g.ext == '1' || otherOrigin.contains(symbol);
    EXPECT_TRUE(mayShift) << "differs from gemmi";
    EXPECT_TRUE(matchesAfterShift(ours, ref)) << "no origin shift matches";
    ++shiftedCount;
  }
  std::printf("settings: %d identical, %d after an origin shift, %zu refused:", exact, shiftedCount,
              refused.size());
  for (const auto& [symbol, code] : refused) std::printf(" \"%s\" (code %d)", symbol.c_str(), code);
  std::printf("\n");
  EXPECT_EQ(exact + shiftedCount + static_cast<int>(refused.size()), 559);
}
