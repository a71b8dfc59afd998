// An expanded space group as the symbol interpreter returns it, and the shared record SPGCOM.
#pragma once
#include <array>
#include <string>

namespace tarq {

// One symmetry operator, 15 integers (0-based index w holds word w+1):
// words 1-9 the rotation by columns (word i+3(j-1) = R(i,j)), 10-12 the translation in twelfths
// (0..11), 13 the rotation code, 14 the translation code, 15 the operation flag.
using SymOpWords = std::array<int, 15>;

inline constexpr int MAXOPS = 24;

// Lattice types LATT: P 1, A 2, B 3, C 4, I 5, F 6, R 7 (on hexagonal axes).
// Laue classes LAUE 1-14: 1bar, 2/m, mmm, 4/m, 4/mmm, 3bar (R axes), 3bar m (R axes), 3bar,
// 3barm1, 3bar1m, 6/m, 6/mmm, m 3, m3m.
struct SpaceGroup {
  int ICEN = 0;  // 1 when centrosymmetric
  int NOPS = 0;  // operators listed, one of each centrosymmetric pair, without the centring
  int LATT = 0;
  int NCENT = 0;  // centring vectors, the first (0,0,0)
  int LAUE = 0;   // 0: no group expanded
  int IORIG = 0;  // origin freedom: 1 x, 2 y, 4 z, 8 [111], summed; 0 for centric groups
  int IAXIS = 0;  // monoclinic unique axis 1..3, -1 R on hexagonal axes, 4 after an error
  std::array<SymOpWords, MAXOPS> OPS{};
  std::array<std::array<float, 3>, 4> CENV{};  // CENV[k][i]: component i+1 of vector k+1
};

// Shared space-group record: goniometer axis sense factors and the current phase's group.
struct SpgCom {
  float CHIR = 1.0f, PHIR = 1.0f, OMGR = 1.0f;
  SpaceGroup group;
  std::string symbol = std::string(20, ' ');  // the current symbol, 20 characters
};

// The program's one record, kept for the run.
extern SpgCom SPGCOM;

}  // namespace tarq
