// Space-group symbol interpreter: a Hermann-Mauguin symbol into lattice, Laue class and operators.
//
// Translations are held as integer twelfths throughout, so the translation codes and the
// conflict test are exact.
#include "suite/xtal/symint.h"

#include <array>
#include <string>

#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/xtal/symlst.h"
#include "suite/xtal/symop.h"

namespace tarq {

namespace {

// Token numbers of the symbol alphabet.
enum : int {
  BLANK = 1,
  TC = 2, TB, TA, TP, TF, TI, TR, TM, TN, TD,  // letters 2..11
  D1 = 12, D2, D3, D4, D5, D6,                 // digits 1..6
  MINUS = 18, SLASH = 19, TH = 20, DOT = 21,
};

// Lattice index LATT.
enum : int { LP = 1, LA = 2, LB = 3, LC = 4, LI = 5, LF = 6, LR = 7 };

constexpr std::string_view kAlphabet = " CBAPFIRMND123456-/H.cbapfirmndh\t";

int tokenOf(char ch) {
  const std::size_t pos = kAlphabet.find(ch);
  if (pos == std::string_view::npos) return 0;
  if (pos < 21) return static_cast<int>(pos) + 1;
  if (pos < 31) return static_cast<int>(pos) - 19;  // lower-case letters
  return pos == 31 ? TH : BLANK;                    // h, tab
}

constexpr bool isLetter(int t) { return t >= TC && t <= TD; }
constexpr int digitValue(int t) { return t >= D1 && t <= D6 ? t - 11 : 0; }
constexpr int half(bool b) { return b ? 6 : 0; }

// The 48-character messages by error code; codes 22 and 24-28 print a blank line.
std::string_view message(int code) {
  switch (code) {
    case 1: return "Less than 2 operator fields were found";
    case 2: return "Illegal Lattice type, not P, A, B, C, I, F or R";
    case 3: return "Rhombohedral lattice without a 3-axis";
    case 4: return "Minus sign does not preceed 1, 2, 3, 4 or 6";
    case 5: return "Lattice S.R. found an error";
    case 6: return "1st operator in a field was a space. Impossible";
    case 7: return "I for COMPUTED GO TO out of range.";
    case 8: return "An A-glide mirror normal to A";
    case 9: return "A B-glide mirror normal to B";
    case 10: return "A C-glide mirror normal to C";
    case 11: return "D-glide in a primitive lattice";
    case 12: return "A 4-axis not in the 2nd operator field";
    case 13: return "A 6-axis not in the 2nd operator field";
    case 14: case 15: return "More than 24 matrices needed to define group";
    case 16: return "Improper construction of a rotation operator";
    case 17: return "No mirror following a /";
    case 18: return "A translation conflict between operators";
    case 19: return "The 2bar operator is not allowed";
    case 20: return "3 fields are legal only in R & m3 cubic groups";
    case 21: return "Syntax error. Expected I-43d at this point.";
    case 23: return "A or B centered tetragonal?   IMPOSSIBLE";
    case 29: return "Illegal character in the space group symbol";
    default: return "";
  }
}

// Rotations written as the images of (x, y, z), by rows.
namespace rot {
constexpr Rot3 E{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Rot3 ZXY{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};       // z, x, y
constexpr Rot3 YZX{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};       // y, z, x
constexpr Rot3 MX{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};       // -x, y, z
constexpr Rot3 MY{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};       // x, -y, z
constexpr Rot3 MZ{{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};       // x, y, -z
constexpr Rot3 MXY{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};       // y, x, z
constexpr Rot3 MHEX{{{-1, 1, 0}, {0, 1, 0}, {0, 0, 1}}};     // -x+y, y, z
constexpr Rot3 TWOX{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};    // x, -y, -z
constexpr Rot3 TWOY{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};    // -x, y, -z
constexpr Rot3 TWOZ{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};    // -x, -y, z
constexpr Rot3 TWOXY{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};    // y, x, -z
constexpr Rot3 TWOXMY{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}}; // -y, -x, -z
constexpr Rot3 TWOH1{{{1, -1, 0}, {0, -1, 0}, {0, 0, -1}}};  // x-y, -y, -z
constexpr Rot3 TWOH2{{{1, 0, 0}, {1, -1, 0}, {0, 0, -1}}};   // x, x-y, -z
constexpr Rot3 THREE{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}};   // -y, x-y, z
constexpr Rot3 FOUR{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};     // -y, x, z
constexpr Rot3 FOURBAR{{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}}; // y, -x, -z
constexpr Rot3 SIX{{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}};      // x-y, x, z
constexpr Rot3 SIXBAR{{{-1, 1, 0}, {-1, 0, 0}, {0, 0, -1}}}; // -x+y, -x, -z
}  // namespace rot

// One operator: rotation, translation in twelfths (0..11), rotation and translation codes.
struct Op {
  Rot3 r{};
  std::array<int, 3> t{};
  int rc = 0, tc = 0;
};

constexpr int mod12(int v) { return ((v % 12) + 12) % 12; }

Op makeOp(const Rot3& r, std::array<int, 3> t) {
  Op op;
  op.r = r;
  for (int i = 0; i < 3; ++i) op.t[i] = mod12(t[i]);
  op.rc = rotationCode(r);
  op.tc = 144 * op.t[0] + 12 * op.t[1] + op.t[2];
  return op;
}

// Operator i applied first, then j.
Op product(const Op& j, const Op& i) {
  Rot3 r{};
  std::array<int, 3> t{};
  for (int a = 0; a < 3; ++a) {
    t[a] = j.t[a];
    for (int b = 0; b < 3; ++b) {
      t[a] += j.r[a][b] * i.t[b];
      for (int c = 0; c < 3; ++c) r[a][b] += j.r[a][c] * i.r[c][b];
    }
  }
  return makeOp(r, t);
}

// Centring vectors beyond (0,0,0), in twelfths.
constexpr std::array<std::array<int, 3>, 6> kCentring{
    {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {4, 8, 8}, {8, 4, 4}}};

class Interpreter {
 public:
  Interpreter(std::string_view symbol, SpaceGroup& sg, int eunit)
      : symbol_(pad(symbol, 20)), sg_(sg), eunit_(eunit) {}

  int run(int lunit);

 private:
  int& F(int f, int k) { return fields_[f][k]; }  // token k of field f, both 1-based
  int first(int f) { return fields_[f][1]; }
  int& S(int i, int j) { return shift_[i][j]; }

  void tokenize();
  void laueAnalysis();
  void monoclinic(int f, int j);
  void orthorhombic();
  void tetragonal();
  void centredTetragonal();
  void cubic();
  void centring();
  void generators();
  void handle(int f, int k);
  void plane(int f, int tok);
  void dGlide(int f);
  void addGenerator(int f, const Rot3& r, std::array<int, 3> t);
  void checkTranslations(int f, const Op& n, int nIndex, int k);
  void fail(int code) {
    if (err_ == 0) err_ = code;
  }

  std::string symbol_;
  SpaceGroup& sg_;
  int eunit_;
  int fields_[5][6]{};  // room for a zero token after the fourth
  int nf_ = 0;
  int shift_[4][4]{};
  bool axis111_ = false;
  int nD_ = 0;
  int err_ = 0;
  bool conflict_ = false;
  int latt_ = 0, laue_ = 0, iaxis_ = 0, icen_ = 0;
  std::array<std::array<int, 3>, 4> cenv_{};
  int ncent_ = 0;
  std::array<Op, MAXOPS + 1> ops_{};  // 1-based
  int nops_ = 0;
};

void Interpreter::tokenize() {
  int ntok = 0;
  for (int pos = 0; pos < 20 && err_ == 0 && nf_ < 4; ++pos) {
    const int tok = tokenOf(symbol_[pos]);
    if (tok == 0) {
      fail(29);
      break;
    }
    if (tok == BLANK) {
      if (ntok > 0) {
        ++nf_;
        ntok = 0;
      }
      continue;
    }
    fields_[nf_ + 1][++ntok] = tok;
    if (isLetter(tok) || ntok == 4) {
      ++nf_;
      ntok = 0;
    }
  }
  // A field still open at the end of the 20 characters counts like any other.
  if (ntok > 0 && nf_ < 4) ++nf_;
}

void Interpreter::monoclinic(int f, int j) {
  laue_ = 2;
  iaxis_ = j;
  if (F(f, 2) == D1) S(j, j) = 6;
  for (int k = 3; k <= 4; ++k) {
    const int t = F(f, k);
    if (t == TA && j != 1) S(1, j) = 6;
    if (t == TB && j != 2) S(2, j) = 6;
    if (t == TC && j != 3) S(3, j) = 6;
    if (t == TN)
      for (int i = 1; i <= 3; ++i)
        if (i != j) S(i, j) = 6;
  }
}

void Interpreter::orthorhombic() {
  laue_ = 3;
  const int l = first(2), m = first(3), p = first(4);
  const int l2 = F(2, 2), m2 = F(3, 2), p2 = F(4, 2);
  const int planes = (l != D2) + (m != D2) + (p != D2);
  const int wM = 4 * (l == TM) + 2 * (m == TM) + (p == TM);
  const int nA = (m == TA) + (p == TA);
  const int nB = (l == TB) + (p == TB);
  const int nC = (l == TC) + (m == TC);
  nD_ = (l == TD) + (m == TD) + (p == TD);
  const int screws = 4 * (l == D2 && l2 == D1) + 2 * (m == D2 && m2 == D1) + (p == D2 && p2 == D1);
  auto aOrN = [](int t) { return t == TA || t == TN; };
  auto bOrN = [](int t) { return t == TB || t == TN; };
  auto cOrN = [](int t) { return t == TC || t == TN; };

  if (l != D2) {
    S(1, 1) = half(aOrN(m)) + half(aOrN(p));
  } else if (l2 == D1) {
    S(1, 2) = 6;
    S(1, 3) = 6;
  }
  if (m != D2) {
    S(2, 2) = half(bOrN(l)) + half(bOrN(p));
  } else if (m2 == D1) {
    S(2, 1) = 6;
    S(2, 3) = 6;
  }
  if (p != D2) {
    S(3, 3) = half(cOrN(l)) + half(cOrN(m));
  } else if (p2 == D1) {
    S(3, 1) = 6;
    S(3, 2) = 6;
  }

  if (planes == 3) {
    if (latt_ == LA && nC + nB == 1 && nA != 2) {
      S(2, 2) += 6;
      S(3, 3) += 6;
    } else if (latt_ == LB && nC + nA == 1 && nB != 2) {
      S(1, 1) += 6;
      S(3, 3) += 6;
    } else if (latt_ == LC && nB + nA == 1 && nC != 2) {
      S(1, 1) += 6;
      S(2, 2) += 6;
    } else if (latt_ == LI && nA + nB + nC == 1) {
      S(1, 1) += 6;
      S(2, 2) += 6;
      S(3, 3) += 6;
    }
    return;
  }
  if (screws == 4 || screws == 5 || screws == 7) S(1, 2) = 0;
  if (screws == 6 || screws == 7) S(1, 3) = 0;
  if (screws == 3) S(2, 1) = 0;
  if (screws == 2 || screws == 6 || screws == 7) S(2, 3) = 0;
  if (screws == 1 || screws == 3 || screws == 7) S(3, 1) = 0;
  if (screws == 5) S(3, 2) = 0;
  if (wM == 1 && (screws == 4 || screws == 2) && S(3, 3) != 0) {
    S(3, 3) = 0;
    S(3, 2) += 6;
  }
  if (wM == 2 && (screws == 4 || screws == 1) && S(2, 2) != 0) {
    S(2, 2) = 0;
    S(2, 1) += 6;
  }
  if (wM == 4 && (screws == 1 || screws == 2) && S(1, 1) != 0) {
    S(1, 1) = 0;
    S(1, 3) += 6;
  }
}

void Interpreter::tetragonal() {
  laue_ = 5;
  const int c2 = F(2, 2), e = F(2, 3), b = F(2, 4);
  const int m = first(3), m2 = F(3, 2), p = first(4), p2 = F(4, 2);
  const int n2 = c2 >= D1 && c2 <= D3 ? digitValue(c2) : 0;  // the screw of a 41, 42 or 43
  if (e == TN || b == TN) S(1, 1) = 6;
  if (e == TA || b == TA) S(2, 2) = 3;
  if (m == D2 && m2 == D1) S(1, 2) = 6;
  // A b or n glide in the third field moves the 4-axis off the mirror's plane.
  if (m == TB || m == TN) S(1, 1) += 6;
  if (p == TC || p == TN) S(2, 2) += 3;
  if (latt_ == LP && n2 != 0) {
    if (m2 != D1) S(3, 1) = -3 * n2;
    if (p == D2 && p2 == D1) S(3, 1) = 3 * n2;
    if (m == D2 && m2 == D1) S(3, 2) = 3 * n2;
  }
  if (latt_ == LF) {
    if (e + m == 11) S(2, 1) = 9;
    if (p == TC) S(1, 1) = 6;
  }
  if (c2 == MINUS) {
    if (m == TD && latt_ == LF) S(3, 1) = 3;
    if (p == D2 && p2 == D1) S(1, 1) = 6;
    if (p == TC || p == TN) S(3, 2) = 6;
    if (p == TB || p == TN) S(1, 2) = 6;
    if (p == TD) {
      if (latt_ == LI) S(1, 2) = 6;
      S(3, 2) = 9;
    }
    return;
  }
  if (latt_ == LP) {
    if (e == TN || b == TN) {
      S(1, 3) = 6;
    } else if ((m == D2 && m2 == D1) || (m == TN && c2 >= 1 && c2 <= 15)) {
      S(1, 3) = 6;
      S(2, 3) = 6;
    }
    return;
  }
  centredTetragonal();
}

void Interpreter::centredTetragonal() {
  const int c2 = F(2, 2), e = F(2, 3), b = F(2, 4);
  const int p = first(4), p2 = F(4, 2);
  if (latt_ == LA || latt_ == LB) {
    fail(23);
  } else if (latt_ == LC) {
    if (e == TA || b == TA) {
      S(1, 3) = 3;
      S(2, 3) = 3;
      if (p == TB || p == TN) S(1, 1) = 6;
    } else {
      if (S(1, 1) == 0) S(1, 1) = 2 * S(2, 2);
      if (p == D2 && p2 == D1) {
        S(1, 3) = 6;
      } else if (p == TN && c2 >= 1 && c2 <= 15) {
        S(1, 1) -= 2 * S(2, 2);
        S(1, 3) = 6;
      }
    }
  } else {  // I or F
    if (p == TC) S(2, 1) += 6;
    if (b == TA || b == TD) {
      S(1, 3) = 3;
      if (latt_ == LI) S(2, 3) = 9;
    } else if (c2 == D1) {
      if (latt_ == LF) {
        S(1, 3) = 3;
        S(2, 3) = 9;
      } else {
        S(2, 3) = 6;
        S(1, 2) = 6;
        S(3, 2) = 9;
      }
    }
  }
}

void Interpreter::cubic() {
  laue_ = 14;
  axis111_ = true;
  if (first(2) == TB || first(2) == TA) S(3, 3) = 6;
  if (first(2) != D4) return;
  auto all = [&](int x, int y, int z) {
    S(1, 3) = x;
    S(2, 3) = y;
    S(3, 3) = z;
  };
  switch (F(2, 2)) {
    case MINUS:
      if (first(4) == TM) break;
      if (first(4) != TD) {
        all(6, 6, 6);
      } else if (latt_ != LI) {
        fail(21);
      } else {
        all(9, 3, 9);
      }
      break;
    case D1: all(latt_ == LF ? 9 : 3, 9, 3); break;
    case D2: all(6, 6, 6); break;
    case D3: all(9, 3, 9); break;
    default: break;
  }
}

void Interpreter::laueAnalysis() {
  const int f2 = first(2), f3 = first(3), f4 = first(4);
  if (nf_ == 2) {
    if (f2 == D6) {
      laue_ = 11;
    } else if (f2 == D3) {
      laue_ = 8;
    } else if (f2 == D1) {
      laue_ = 1;
    } else if (f2 == D4) {
      laue_ = 4;
      const int e = F(2, 3), b = F(2, 4);
      if (latt_ == LP || latt_ == LA || latt_ == LB) {
        if (e == TN)
          S(1, 3) = 6;
        else if (b == TN)
          S(2, 3) = 6;
      } else if (latt_ == LC) {
        if (e == TA || b == TA) {
          S(1, 3) = 3;
          S(2, 3) = b == TA ? 9 : 3;
        }
      } else if (b == TA || b == TD) {  // I or F
        S(1, 3) = 9;
        if (latt_ == LI) S(2, 3) = 3;
      } else {
        centredTetragonal();
      }
    } else {
      monoclinic(2, 2);
    }
  } else if (nf_ == 3) {
    if (f3 != D3) {
      fail(20);
      return;
    }
    laue_ = 13;
    axis111_ = true;
    if (F(2, 2) == D1) S(2, 1) = 6;
    if (f2 == TB || f2 == TA) S(3, 3) = 6;
  } else if (f3 == D3) {
    cubic();
  } else if (f2 == D6) {
    laue_ = f3 == D1 && f4 == D1 ? 11 : 12;
  } else if (f2 == D3) {
    if (f3 == D1)
      laue_ = f4 == D1 ? 8 : 10;
    else
      laue_ = f4 == D1 ? 9 : 12;
  } else if (f2 == D4) {
    tetragonal();
  } else if (f2 == D1) {
    if (f3 == D1) {
      if (f4 == D1)
        laue_ = 1;
      else
        monoclinic(4, 3);
    } else if (f4 == D1) {
      monoclinic(3, 2);
    } else {
      orthorhombic();
    }
  } else if (f3 == D1 && f4 == D1) {
    monoclinic(2, 1);
  } else {
    orthorhombic();
  }
}

void Interpreter::centring() {
  ncent_ = 1;
  cenv_ = {};
  auto add = [&](int row) { cenv_[ncent_++] = kCentring[row - 1]; };
  switch (latt_) {
    case LA: add(1); break;
    case LB: add(2); break;
    case LC: add(3); break;
    case LI: add(4); break;
    case LF: add(1); add(2); add(3); break;
    case LR: add(5); add(6); break;
    default: break;
  }
}

void Interpreter::checkTranslations(int f, const Op& n, int nIndex, int k) {
  const Op& kop = ops_[k];
  const bool opposite = n.rc == -kop.rc;
  const Rot3& u = opposite ? rot::E : kop.r;
  static constexpr std::array<int, 3> kZero{0, 0, 0};
  std::array<std::array<int, 3>, 4> lattice{};
  int count = 1;
  lattice[0] = kZero;
  if (latt_ >= LA && latt_ <= LI) {
    lattice[1] = kCentring[latt_ == LI ? 3 : (latt_ == LA ? 0 : latt_ == LB ? 1 : 2)];
    count = 2;
  } else if (latt_ == LF) {
    for (int i = 0; i < 3; ++i) lattice[i + 1] = kCentring[i];
    count = 4;
  }
  int test = 1;
  for (int v = 0; v < count && test != 0; ++v) {
    int x = mod12(n.t[0] + kop.t[0] + lattice[v][0]);
    int y = mod12(n.t[1] + kop.t[1] + lattice[v][1]);
    int z = mod12(n.t[2] + kop.t[2] + lattice[v][2]);
    if (n.r[2][2] + u[2][2] <= 0) z = 0;
    if (laue_ > 3 && f == 4) {
      x = mod12(x + y);
      y = 0;
    } else {
      if (n.r[0][0] + u[0][0] <= 0) x = 0;
      if (n.r[1][1] + u[1][1] <= 0) y = 0;
    }
    test = 144 * x + 12 * y + z;
  }
  if (test == 0) return;
  conflict_ = true;
  if (eunit_ <= 0) return;
  writeFmt(eunit_,
           "(' Operator ',I2,' generates Matrix',I3,' which has a translation conflict with',"
           "' matrix ',I2)",
           {f, nIndex, k});
  auto show = [&](const Op& op, int index) {
    writeFmt(eunit_, "(A,I3,A,3(I4,2I3),3F5.2,F8.1)",
             {"  Matrix", index, " is", op.r[0][0], op.r[0][1], op.r[0][2], op.r[1][0], op.r[1][1],
              op.r[1][2], op.r[2][0], op.r[2][1], op.r[2][2], op.t[0] / 12.0f, op.t[1] / 12.0f,
              op.t[2] / 12.0f, static_cast<float>(op.tc)});
  };
  show(n, nIndex);
  show(kop, k);
}

void Interpreter::addGenerator(int f, const Rot3& r, std::array<int, 3> t) {
  const Op op = makeOp(r, t);
  for (int k = 1; k <= nops_; ++k) {
    if (ops_[k].rc == op.rc || ops_[k].rc == -op.rc) {
      if (ops_[k].tc != op.tc) checkTranslations(f, op, nops_ + 1, k);
      if (ops_[k].rc == -op.rc) icen_ = 1;
      return;
    }
  }
  if (nops_ == MAXOPS) {
    fail(14);
    return;
  }
  ops_[++nops_] = op;
  // Close the set: products op(j) o op(i), op(i) applied first, for the operators just added.
  int h = nops_, d = nops_;
  for (;;) {
    for (int i = h; i <= d; ++i)
      for (int j = 2; j <= i; ++j) {
        const Op p = product(ops_[j], ops_[i]);
        bool known = false;
        for (int k = 1; k <= nops_ && !known; ++k) {
          if (ops_[k].rc == p.rc) {
            known = true;
            if (ops_[k].tc != p.tc) checkTranslations(f, p, nops_ + 1, k);
          } else if (ops_[k].rc == -p.rc) {
            known = true;
            icen_ = 1;
          }
        }
        if (known) continue;
        if (nops_ == MAXOPS) {
          fail(15);
          return;
        }
        ops_[++nops_] = p;
      }
    if (nops_ == d) return;
    h = d + 1;
    d = nops_;
  }
}

void Interpreter::plane(int f, int tok) {
  // Letter class: F, I and R in an operator field count as A, B and C.
  int cls = tok;
  if (tok == TF) cls = TA;
  if (tok == TI) cls = TB;
  if (tok == TR) cls = TC;
  const int an = half(cls == TA || cls == TN), bn = half(cls == TB || cls == TN),
            cn = half(cls == TC || cls == TN);
  const int f2 = first(2), f3 = first(3);
  if (f == 2 && laue_ <= 3 && nf_ == 2) {
    if (cls == TB) return fail(9);
    addGenerator(f, rot::MY, {an, S(2, 2), cn});
  } else if (f == 2 && laue_ <= 3) {
    if (cls == TA) return fail(8);
    addGenerator(f, rot::MX, {S(1, 1), bn, cn});
  } else if (f == 3 && laue_ != 7 && (f2 == D3 || f2 == D6)) {
    addGenerator(f, rot::MHEX, {0, 0, half(cls == TC)});
  } else if (f == 3 && laue_ != 7 && f2 == D4) {
    if (cls == TA) return fail(8);
    addGenerator(f, rot::MX, {S(1, 1), bn, cn});
  } else if (f == 3 && laue_ != 7) {
    if (cls == TB) return fail(9);
    addGenerator(f, rot::MY, {an, S(2, 2), cn});
  } else if ((f == 4 && (f3 == D3 || f2 == D3 || f2 == D4 || f2 == D6)) ||
             ((f == 2 || f == 3) && laue_ == 7)) {
    std::array<int, 3> t{S(2, 2), -S(2, 2), cn};
    if (cls == TA || cls == TB || cls == TN || (cls == TC && laue_ == 7)) {
      const int u = latt_ == LF || latt_ == LC ? 3 : 6;
      t[0] += u;
      t[1] += u;
    }
    addGenerator(f, rot::MXY, t);
  } else {
    if (cls == TC) return fail(10);
    std::array<int, 3> t{an, bn, S(3, 3)};
    if (f2 == D6 && F(2, 2) == D3) t[2] = 6;
    addGenerator(f, rot::MZ, t);
  }
}

void Interpreter::dGlide(int f) {
  if (latt_ == LP) return fail(11);
  auto c = [&](int i, int k) { return cenv_[k - 1][i - 1] / 2; };  // half a centring component
  const int k = latt_ == LF ? 3 : 2;
  const int quarter = nD_ == 2 ? 3 : 0;
  if (f == 2 && laue_ <= 3 && nf_ == 2) {
    addGenerator(f, rot::MY, {c(1, k), 0, c(3, k)});
  } else if (f == 2 && laue_ <= 3) {
    addGenerator(f, rot::MX, {quarter, c(2, 2), c(3, 2)});
  } else if (f == 3) {
    addGenerator(f, rot::MY, {c(1, k), laue_ == 5 ? S(2, 1) : quarter, c(3, k)});
  } else if (f == 4 && (first(2) == D4 || first(3) == D3)) {
    if (first(3) == D2)
      addGenerator(f, rot::MXY, {0, 6, 3});
    else
      addGenerator(f, rot::MXY, {3, 3, 3});
  } else {
    const int kk = latt_ == LF ? 4 : 2;
    addGenerator(f, rot::MZ, {c(1, kk), c(2, kk), quarter});
  }
}

// Handles token k of field f by the generator rules.
void Interpreter::handle(int f, int k) {
  const int tok = F(f, k);
  const int next = F(f, k + 1);
  const int f2 = first(2), f3 = first(3), f4 = first(4);
  switch (tok) {
    case TC: case TB: case TA: case TF: case TI: case TR: case TM: case TN:
      return plane(f, tok);
    case TP: case DOT:
      return fail(7);
    case TD:
      return dGlide(f);
    case D1:
    case D3:
      if (tok == D3 && f == 2 && laue_ > 7) {
        addGenerator(f, rot::THREE, {0, 0, next == D1 ? 4 : next == D2 ? 8 : 0});
      } else if (tok == D3 && f == 4 && laue_ > 7) {
        return fail(25);
      }
      if (next == MINUS) icen_ = 1;
      return;
    case D2: {
      if (next == MINUS) return fail(19);
      const int screw = half(next == D1);
      if (f == 2 && nf_ == 2) {
        addGenerator(f, rot::TWOY, {S(1, 2), screw, S(3, 2)});
      } else if (f == 2) {
        addGenerator(f, rot::TWOX, {half(next == D1 || next == D3), S(2, 1), S(3, 1)});
      } else if (f == 3 && laue_ == 7) {
        addGenerator(f, rot::TWOXMY, {0, 0, 0});
      } else if (f == 3 && f2 == D6 && f4 != D1) {
        addGenerator(f, rot::TWOH1, {0, 0, 0});
      } else if (f == 3 && f2 == D3) {
        addGenerator(f, rot::TWOXY, {S(2, 1) + screw, -S(2, 1), S(3, 1)});
      } else if (f == 3) {
        addGenerator(f, rot::TWOY, {f2 == TM && f4 == TN ? 6 : S(1, 2), screw, S(3, 2)});
      } else if ((isLetter(f2) || f2 == D1 || f2 == D2) && f3 != D3) {
        addGenerator(f, rot::TWOZ, {S(1, 3), S(2, 3), half(next == D1 || next == D3 || next == D5)});
      } else if (f2 == D4) {
        addGenerator(f, rot::TWOXY, {S(2, 1) + screw, -S(2, 1), S(3, 1)});
      } else {
        addGenerator(f, rot::TWOH2, {0, 0, 0});
      }
      return;
    }
    case D4:
      if (f != 2) return fail(12);
      if (next == MINUS)
        addGenerator(f, rot::FOURBAR, {S(1, 3), S(2, 3), S(3, 3)});
      else
        addGenerator(f, rot::FOUR, {S(1, 3), S(2, 3), next >= D1 && next <= D3 ? 3 * digitValue(next) : 0});
      return;
    case D6:
      if (f != 2) return fail(13);
      if (next == MINUS)
        addGenerator(f, rot::SIXBAR, {0, 0, half(f3 == TC || f4 == TC)});
      else
        addGenerator(f, rot::SIX, {0, 0, next >= D1 && next <= D5 ? 2 * digitValue(next) : 0});
      return;
    default:  // 5, "-", "/", H generate nothing
      return;
  }
}

void Interpreter::generators() {
  for (int f = 2; f <= nf_ && err_ == 0; ++f) {
    if (F(f, 1) == 0) return fail(6);
    handle(f, 1);
    for (int k = 2; k <= 3 && err_ == 0; ++k) {
      const int tok = F(f, k);
      if (isLetter(tok)) return fail(16);
      if (tok == SLASH) {
        if (F(f, k + 1) == 0) return fail(17);
        handle(f, k + 1);
        break;
      }
    }
  }
}

int Interpreter::run(int lunit) {
  tokenize();
  if (err_ == 0 && nf_ <= 1) fail(1);
  if (err_ == 0 && first(1) > TR) fail(2);
  // Bar rule: "-4" is stored as 4 followed by "-".
  for (int f = 2; f <= nf_ && err_ == 0; ++f)
    if (F(f, 1) == MINUS) {
      if (digitValue(F(f, 2)) == 0) {
        fail(4);
      } else {
        F(f, 1) = F(f, 2);
        F(f, 2) = MINUS;
      }
    }
  if (err_ == 0) {
    static constexpr int kLatt[] = {0, 0, LC, LB, LA, LP, LF, LI, LR};
    latt_ = kLatt[first(1)];
    if (latt_ == LR) {
      if (first(2) != D3) {
        fail(3);
      } else if (first(nf_) == TR) {  // rhombohedral axes
        latt_ = LP;
        laue_ = nf_ + 3;
        F(nf_, 1) = 0;
        --nf_;
        axis111_ = true;
      } else {
        if (first(nf_) == TH) {
          F(nf_, 1) = 0;
          --nf_;
        }
        laue_ = nf_ + 6;
      }
    } else {
      laueAnalysis();
    }
  }
  if (err_ == 0) {
    centring();
    ops_[1] = makeOp(rot::E, {0, 0, 0});
    nops_ = 1;
    if (axis111_) {
      ops_[2] = makeOp(rot::ZXY, {0, 0, 0});
      ops_[3] = makeOp(rot::YZX, {0, 0, 0});
      nops_ = 3;
    }
    generators();
  }

  sg_ = SpaceGroup{};
  sg_.LATT = latt_;
  sg_.LAUE = laue_;
  sg_.ICEN = icen_;
  sg_.IAXIS = iaxis_;
  sg_.NCENT = ncent_;
  sg_.NOPS = nops_;
  for (int k = 0; k < ncent_; ++k)
    for (int i = 0; i < 3; ++i) sg_.CENV[k][i] = static_cast<float>(cenv_[k][i]) / 12.0f;
  for (int n = 1; n <= nops_; ++n) {
    const Op& op = ops_[n];
    SymOpWords& w = sg_.OPS[n - 1];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) w[i + 3 * j] = op.r[i][j];
    for (int i = 0; i < 3; ++i) w[9 + i] = op.t[i];
    w[12] = op.rc;
    w[13] = op.tc;
    w[14] = err_ == 0 ? SYOPFL(op.rc) : 0;
    if (w[14] < 0) writeFmt(TERMOUT, "(A,I3)", {" ***** ERROR in defining operation flags", n});
  }

  if (err_ == 0) {
    SYMLST(symbol_, sg_, lunit);
    if (latt_ == LR) sg_.IAXIS = -1;
    if (conflict_) err_ = 18;
  }
  if (err_ != 0) {
    if (eunit_ > 0)
      writeFmt(eunit_, "(1X,A)", {"****** Error processing symbol " + symbol_, pad(message(err_), 48)});
    sg_.IAXIS = 4;
  }
  return err_;
}

}  // namespace

int SYMINT(std::string_view symbol, SpaceGroup& sg, int lunit, int eunit) {
  return Interpreter(symbol, sg, eunit).run(lunit);
}

}  // namespace tarq
