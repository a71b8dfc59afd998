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

// Token numbers of the symbol alphabet. In the lattice field C, B, A, P, F, I and R name the
// lattice; in an operator field C, B, A, M, N and D name a mirror or glide plane (F, I and R
// count as A, B and C) and the digits an axis: its order first, then a screw digit or the bar.
// clang-format off
enum : int {
  BLANK = 1,
  TC = 2, TB, TA, TP, TF, TI, TR, TM, TN, TD,  // letters 2..11
  D1 = 12, D2, D3, D4, D5, D6,                 // digits 1..6
  MINUS = 18, SLASH = 19, TH = 20, DOT = 21,   // bar, "/", hexagonal axes, "."
};
// clang-format on

// Lattice index LATT.
enum : int { LP = 1, LA = 2, LB = 3, LC = 4, LI = 5, LF = 6, LR = 7 };

// Laue classes LAUE, grouped by crystal family.
enum : int {
  kLaue1bar = 1,  // triclinic
  kLaue2m = 2,    // monoclinic
  kLaueMmm = 3,   // orthorhombic
  kLaue4m = 4,
  kLaue4mmm = 5,  // tetragonal
  kLaue3barRh = 6,
  kLaue3barmRh = 7,  // trigonal on rhombohedral axes
  kLaue3bar = 8,
  kLaue3barm1 = 9,
  kLaue3bar1m = 10,  // trigonal on hexagonal axes
  kLaue6m = 11,
  kLaue6mmm = 12,  // hexagonal
  kLaueM3 = 13,
  kLaueM3m = 14,  // cubic
};

// Crystal axes a, b, c: the unique axis IAXIS of a monoclinic group, and the indices of S.
enum : int { kAxisA = 1, kAxisB = 2, kAxisC = 3 };
// IAXIS of an R lattice on hexagonal axes, and after any error.
enum : int { kIaxisRHexagonal = -1, kIaxisFailed = 4 };

// Bits of the orthorhombic masks, one per operator field: field 2 (along a), 3 (b) and 4 (c).
enum : int {
  kBitA = 4,
  kBitB = 2,
  kBitC = 1,
  kBitsAB = kBitA | kBitB,
  kBitsAC = kBitA | kBitC,
  kBitsBC = kBitB | kBitC,
  kBitsABC = kBitA | kBitB | kBitC,
};

// Translations in twelfths of a lattice translation.
enum : int {
  kSixth = 2,
  kQuarter = 3,
  kThird = 4,
  kHalf = 6,
  kTwoThirds = 8,
  kThreeQuarters = 9,
};

// Error codes; message() gives the text of each.
enum : int {
  kErrTooFewFields = 1,     // fewer than two operator fields
  kErrLattice = 2,          // the first field is not a lattice letter
  kErrRhombohedralNo3 = 3,  // R lattice without a 3 in field 2
  kErrBar = 4,              // "-" not before a digit 1-6
  kErrLatticeRule = 5,
  kErrEmptyField = 6,
  kErrPOrDot = 7,  // P or "." in an operator field
  kErrAGlideNormalA = 8,
  kErrBGlideNormalB = 9,
  kErrCGlideNormalC = 10,
  kErrDGlidePrimitive = 11,
  kErr4NotField2 = 12,
  kErr6NotField2 = 13,
  kErrTooManyGenerators = 14,
  kErrTooManyProducts = 15,  // more than MAXOPS operators
  kErrLetterInAxis = 16,     // a letter before the "/" of an axis field
  kErrNothingAfterSlash = 17,
  kErrConflict = 18,  // a translation conflict between operators
  kErr2Bar = 19,
  kErrThreeFields = 20,        // three fields other than R or a cubic m 3 group
  kErrNotI43d = 21,            // -4 3 d outside the I lattice
  kErrCentredTetragonal = 23,  // A or B lattice of a tetragonal group
  kErr3InField4 = 25,          // a 3 in field 4 of a group on hexagonal axes
  kErrCharacter = 29,          // a character outside the alphabet
};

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
constexpr int half(bool b) { return b ? kHalf : 0; }

// The token sum of the third token of field 2 and the first of field 3 that shifts the 4-axis
// of a tetragonal F group: no third token and d (0 + D), or the planes c and m (C + M).
constexpr int kTokenSumDOrCM = 11;

// The 48-character messages by error code; codes 22 and 24-28 print a blank line.
std::string_view message(int code) {
  switch (code) {
    case kErrTooFewFields: return "Less than 2 operator fields were found";
    case kErrLattice: return "Illegal Lattice type, not P, A, B, C, I, F or R";
    case kErrRhombohedralNo3: return "Rhombohedral lattice without a 3-axis";
    case kErrBar: return "Minus sign does not preceed 1, 2, 3, 4 or 6";
    case kErrLatticeRule: return "Lattice S.R. found an error";
    case kErrEmptyField: return "1st operator in a field was a space. Impossible";
    case kErrPOrDot: return "I for COMPUTED GO TO out of range.";
    case kErrAGlideNormalA: return "An A-glide mirror normal to A";
    case kErrBGlideNormalB: return "A B-glide mirror normal to B";
    case kErrCGlideNormalC: return "A C-glide mirror normal to C";
    case kErrDGlidePrimitive: return "D-glide in a primitive lattice";
    case kErr4NotField2: return "A 4-axis not in the 2nd operator field";
    case kErr6NotField2: return "A 6-axis not in the 2nd operator field";
    case kErrTooManyGenerators:
    case kErrTooManyProducts: return "More than 24 matrices needed to define group";
    case kErrLetterInAxis: return "Improper construction of a rotation operator";
    case kErrNothingAfterSlash: return "No mirror following a /";
    case kErrConflict: return "A translation conflict between operators";
    case kErr2Bar: return "The 2bar operator is not allowed";
    case kErrThreeFields: return "3 fields are legal only in R & m3 cubic groups";
    case kErrNotI43d: return "Syntax error. Expected I-43d at this point.";
    case kErrCentredTetragonal: return "A or B centered tetragonal?   IMPOSSIBLE";
    case kErrCharacter: return "Illegal character in the space group symbol";
    default: return "";
  }
}

// Rotations written as the images of (x, y, z), by rows.
namespace rot {
constexpr Rot3 E{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Rot3 ZXY{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};        // z, x, y
constexpr Rot3 YZX{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};        // y, z, x
constexpr Rot3 MX{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};        // -x, y, z
constexpr Rot3 MY{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};        // x, -y, z
constexpr Rot3 MZ{{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};        // x, y, -z
constexpr Rot3 MXY{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};        // y, x, z
constexpr Rot3 MHEX{{{-1, 1, 0}, {0, 1, 0}, {0, 0, 1}}};      // -x+y, y, z
constexpr Rot3 TWOX{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};     // x, -y, -z
constexpr Rot3 TWOY{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};     // -x, y, -z
constexpr Rot3 TWOZ{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};     // -x, -y, z
constexpr Rot3 TWOXY{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};     // y, x, -z
constexpr Rot3 TWOXMY{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}};  // -y, -x, -z
constexpr Rot3 TWOH1{{{1, -1, 0}, {0, -1, 0}, {0, 0, -1}}};   // x-y, -y, -z
constexpr Rot3 TWOH2{{{1, 0, 0}, {1, -1, 0}, {0, 0, -1}}};    // x, x-y, -z
constexpr Rot3 THREE{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}};    // -y, x-y, z
constexpr Rot3 FOUR{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};      // -y, x, z
constexpr Rot3 FOURBAR{{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}};  // y, -x, -z
constexpr Rot3 SIX{{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}};       // x-y, x, z
constexpr Rot3 SIXBAR{{{-1, 1, 0}, {-1, 0, 0}, {0, 0, -1}}};  // -x+y, -x, -z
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

// Centring vectors beyond (0,0,0), in twelfths: A, B, C, I, then the two of R.
constexpr std::array<std::array<int, 3>, 6> kCentring{{{0, kHalf, kHalf},
                                                       {kHalf, 0, kHalf},
                                                       {kHalf, kHalf, 0},
                                                       {kHalf, kHalf, kHalf},
                                                       {kThird, kTwoThirds, kTwoThirds},
                                                       {kTwoThirds, kThird, kThird}}};

class Interpreter {
 public:
  Interpreter(std::string_view symbol, SpaceGroup& sg, int eunit)
      : symbol_(pad(symbol, 20)), sg_(sg), eunit_(eunit) {}

  int run(int lunit);

 private:
  int& F(int f, int k) { return fields_[f][k]; }  // token k of field f, both 1-based
  int first(int f) { return fields_[f][1]; }
  // Shift S(i, j): translation component i, in twelfths, of the generator that belongs to axis
  // j; set by the Laue-class rules so that the generators meet at the conventional origin.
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
  bool axis111_ = false;  // the three-folds along [111] head the operator list
  int nD_ = 0;            // d glides of an orthorhombic symbol
  int err_ = 0;
  bool conflict_ = false;
  int latt_ = 0, laue_ = 0, iaxis_ = 0, icen_ = 0;
  std::array<std::array<int, 3>, 4> cenv_{};
  int ncent_ = 0;
  std::array<Op, MAXOPS + 1> ops_{};  // 1-based
  int nops_ = 0;
};

// Splits the symbol into at most four fields of at most four tokens; a letter or a fourth token
// ends its field as a blank does. No axis of order 5 exists: a 5 is read only as the screw digit
// of a 6-axis (6 5), and anywhere else it is no character of a symbol.
void Interpreter::tokenize() {
  int ntok = 0;
  for (int pos = 0; pos < 20 && err_ == 0 && nf_ < 4; ++pos) {
    const int tok = tokenOf(symbol_[pos]);
    if (tok == 0 || (tok == D5 && !(ntok == 1 && fields_[nf_ + 1][1] == D6))) {
      fail(kErrCharacter);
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

// Monoclinic: field f holds the symbol along the unique axis j. A 21 screw moves the plane
// normal to it by half along the axis; a glide moves the 2-axis by half along the glide
// direction (both other axes for n).
void Interpreter::monoclinic(int f, int j) {
  laue_ = kLaue2m;
  iaxis_ = j;
  if (F(f, 2) == D1) S(j, j) = kHalf;
  for (int k = 3; k <= 4; ++k) {
    const int t = F(f, k);
    if (t == TA && j != kAxisA) S(kAxisA, j) = kHalf;
    if (t == TB && j != kAxisB) S(kAxisB, j) = kHalf;
    if (t == TC && j != kAxisC) S(kAxisC, j) = kHalf;
    if (t == TN)
      for (int i = kAxisA; i <= kAxisC; ++i)
        if (i != j) S(i, j) = kHalf;
  }
}

// Orthorhombic: fields 2, 3, 4 along a, b, c. The shifts make the generators meet at the
// conventional origin: each glide along an axis (a, b, c or n) in another field moves the plane
// normal to that axis by half along it; a 21 screw moves the other two fields' generators by half
// along the screw; with three planes, A, B, C and I lattices move two or three planes by half
// more; with fewer planes the screw and mirror masks (a bit per field: kBitA, kBitB, kBitC)
// decide which shifts stay.
void Interpreter::orthorhombic() {
  laue_ = kLaueMmm;
  const int l = first(2), m = first(3), p = first(4);
  const int l2 = F(2, 2), m2 = F(3, 2), p2 = F(4, 2);
  const int planes = (l != D2) + (m != D2) + (p != D2);
  const int wM = kBitA * (l == TM) + kBitB * (m == TM) + kBitC * (p == TM);  // the mirrors
  const int nA = (m == TA) + (p == TA);
  const int nB = (l == TB) + (p == TB);
  const int nC = (l == TC) + (m == TC);
  nD_ = (l == TD) + (m == TD) + (p == TD);
  const int screws =  // the 21 axes
      kBitA * (l == D2 && l2 == D1) + kBitB * (m == D2 && m2 == D1) + kBitC * (p == D2 && p2 == D1);
  auto aOrN = [](int t) { return t == TA || t == TN; };
  auto bOrN = [](int t) { return t == TB || t == TN; };
  auto cOrN = [](int t) { return t == TC || t == TN; };

  if (l != D2) {
    S(1, 1) = half(aOrN(m)) + half(aOrN(p));
  } else if (l2 == D1) {
    S(1, 2) = kHalf;
    S(1, 3) = kHalf;
  }
  if (m != D2) {
    S(2, 2) = half(bOrN(l)) + half(bOrN(p));
  } else if (m2 == D1) {
    S(2, 1) = kHalf;
    S(2, 3) = kHalf;
  }
  if (p != D2) {
    S(3, 3) = half(cOrN(l)) + half(cOrN(m));
  } else if (p2 == D1) {
    S(3, 1) = kHalf;
    S(3, 2) = kHalf;
  }

  if (planes == 3) {
    if (latt_ == LA && nC + nB == 1 && nA != 2) {
      S(2, 2) += kHalf;
      S(3, 3) += kHalf;
    } else if (latt_ == LB && nC + nA == 1 && nB != 2) {
      S(1, 1) += kHalf;
      S(3, 3) += kHalf;
    } else if (latt_ == LC && nB + nA == 1 && nC != 2) {
      S(1, 1) += kHalf;
      S(2, 2) += kHalf;
    } else if (latt_ == LI && nA + nB + nC == 1) {
      S(1, 1) += kHalf;
      S(2, 2) += kHalf;
      S(3, 3) += kHalf;
    }
    return;
  }
  // One or two planes: the 21 screws decide which of their shifts stay.
  if (screws == kBitA || screws == kBitsAC || screws == kBitsABC) S(1, 2) = 0;
  if (screws == kBitsAB || screws == kBitsABC) S(1, 3) = 0;
  if (screws == kBitsBC) S(2, 1) = 0;
  if (screws == kBitB || screws == kBitsAB || screws == kBitsABC) S(2, 3) = 0;
  if (screws == kBitC || screws == kBitsBC || screws == kBitsABC) S(3, 1) = 0;
  if (screws == kBitsAC) S(3, 2) = 0;
  if (wM == kBitC && (screws == kBitA || screws == kBitB) && S(3, 3) != 0) {
    S(3, 3) = 0;
    S(3, 2) += kHalf;
  }
  if (wM == kBitB && (screws == kBitA || screws == kBitC) && S(2, 2) != 0) {
    S(2, 2) = 0;
    S(2, 1) += kHalf;
  }
  if (wM == kBitA && (screws == kBitC || screws == kBitB) && S(1, 1) != 0) {
    S(1, 1) = 0;
    S(1, 3) += kHalf;
  }
}

// Tetragonal with three operator fields (4/mmm): field 2 the 4-axis with its screw or bar and
// the plane across it, field 3 the symbols along a, field 4 those along [110]. The shifts place
// the 4-axis and the 2-axes so that the glides and screws meet at the conventional origin; the
// -4 axes and the primitive lattice end here, centred lattices go on to centredTetragonal().
void Interpreter::tetragonal() {
  laue_ = kLaue4mmm;
  const int c2 = F(2, 2), e = F(2, 3), b = F(2, 4);
  const int m = first(3), m2 = F(3, 2), p = first(4), p2 = F(4, 2);
  const int n2 = c2 >= D1 && c2 <= D3 ? digitValue(c2) : 0;  // the screw of a 41, 42 or 43
  if (e == TN || b == TN) S(1, 1) = kHalf;
  if (e == TA || b == TA) S(2, 2) = kQuarter;
  if (m == D2 && m2 == D1) S(1, 2) = kHalf;
  // A b or n glide in the third field moves the 4-axis off the mirror's plane.
  if (m == TB || m == TN) S(1, 1) += kHalf;
  if (p == TC || p == TN) S(2, 2) += kQuarter;
  if (latt_ == LP && n2 != 0) {
    if (m2 != D1) S(3, 1) = -kQuarter * n2;
    if (p == D2 && p2 == D1) S(3, 1) = kQuarter * n2;
    if (m == D2 && m2 == D1) S(3, 2) = kQuarter * n2;
  }
  if (latt_ == LF) {
    if (e + m == kTokenSumDOrCM) S(2, 1) = kThreeQuarters;
    if (p == TC) S(1, 1) = kHalf;
  }
  if (c2 == MINUS) {
    if (m == TD && latt_ == LF) S(3, 1) = kQuarter;
    if (p == D2 && p2 == D1) S(1, 1) = kHalf;
    if (p == TC || p == TN) S(3, 2) = kHalf;
    if (p == TB || p == TN) S(1, 2) = kHalf;
    if (p == TD) {
      if (latt_ == LI) S(1, 2) = kHalf;
      S(3, 2) = kThreeQuarters;
    }
    return;
  }
  if (latt_ == LP) {
    if (e == TN || b == TN) {
      S(1, 3) = kHalf;
    } else if ((m == D2 && m2 == D1) || (m == TN && c2 >= BLANK && c2 <= D4)) {  // a screw, not "/"
      S(1, 3) = kHalf;
      S(2, 3) = kHalf;
    }
    return;
  }
  centredTetragonal();
}

// Tetragonal on a centred lattice: C (a P group on axes turned by 45 degrees), I or F; A and B
// are refused. The shifts move the 4-axis for a and d glides normal to it and for the 41
// screws.
void Interpreter::centredTetragonal() {
  const int c2 = F(2, 2), e = F(2, 3), b = F(2, 4);
  const int p = first(4), p2 = F(4, 2);
  if (latt_ == LA || latt_ == LB) {
    fail(kErrCentredTetragonal);
  } else if (latt_ == LC) {
    if (e == TA || b == TA) {
      S(1, 3) = kQuarter;
      S(2, 3) = kQuarter;
      if (p == TB || p == TN) S(1, 1) = kHalf;
    } else {
      if (S(1, 1) == 0) S(1, 1) = 2 * S(2, 2);
      if (p == D2 && p2 == D1) {
        S(1, 3) = kHalf;
      } else if (p == TN && c2 >= BLANK && c2 <= D4) {  // a screw, not "/"
        S(1, 1) -= 2 * S(2, 2);
        S(1, 3) = kHalf;
      }
    }
  } else {  // I or F
    if (p == TC) S(2, 1) += kHalf;
    if (b == TA || b == TD) {
      S(1, 3) = kQuarter;
      if (latt_ == LI) S(2, 3) = kThreeQuarters;
    } else if (c2 == D1) {
      if (latt_ == LF) {
        S(1, 3) = kQuarter;
        S(2, 3) = kThreeQuarters;
      } else {
        S(2, 3) = kHalf;
        S(1, 2) = kHalf;
        S(3, 2) = kThreeQuarters;
      }
    }
  }
}

// Cubic with three operator fields (m3m): the three-fold axes along [111] are the operators put
// at the head of the list; the shifts place the 4-axis (4, 41, 42, 43 or -4) of field 2 and the
// mirror normal to c.
void Interpreter::cubic() {
  laue_ = kLaueM3m;
  axis111_ = true;
  if (first(2) == TB || first(2) == TA) S(3, 3) = kHalf;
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
        all(kHalf, kHalf, kHalf);
      } else if (latt_ != LI) {
        fail(kErrNotI43d);
      } else {
        all(kThreeQuarters, kQuarter, kThreeQuarters);
      }
      break;
    case D1: all(latt_ == LF ? kThreeQuarters : kQuarter, kThreeQuarters, kQuarter); break;
    case D2: all(kHalf, kHalf, kHalf); break;
    case D3: all(kThreeQuarters, kQuarter, kThreeQuarters); break;
    default: break;
  }
}

// The Laue class from the first tokens of the operator fields (all lattices but R), and the
// shifts its generator rules read.
void Interpreter::laueAnalysis() {
  const int f2 = first(2), f3 = first(3), f4 = first(4);
  if (nf_ == 2) {
    // One operator field: triclinic, trigonal or hexagonal (3, 6), tetragonal 4/m, or
    // monoclinic along b in short notation ("P 21/c").
    if (f2 == D6) {
      laue_ = kLaue6m;
    } else if (f2 == D3) {
      laue_ = kLaue3bar;
    } else if (f2 == D1) {
      laue_ = kLaue1bar;
    } else if (f2 == D4) {
      // Tetragonal 4/m: an n, a or d glide normal to the 4-axis moves the axis off the origin.
      laue_ = kLaue4m;
      const int e = F(2, 3), b = F(2, 4);
      if (latt_ == LP || latt_ == LA || latt_ == LB) {
        if (e == TN)
          S(1, 3) = kHalf;
        else if (b == TN)
          S(2, 3) = kHalf;
      } else if (latt_ == LC) {
        if (e == TA || b == TA) {
          S(1, 3) = kQuarter;
          S(2, 3) = b == TA ? kThreeQuarters : kQuarter;
        }
      } else if (b == TA || b == TD) {  // I or F
        S(1, 3) = kThreeQuarters;
        if (latt_ == LI) S(2, 3) = kQuarter;
      } else {
        centredTetragonal();
      }
    } else {
      monoclinic(2, kAxisB);
    }
  } else if (nf_ == 3) {
    // Two operator fields: only the cubic m 3 groups ("P m -3", "F d -3", "I 21 3").
    if (f3 != D3) {
      fail(kErrThreeFields);
      return;
    }
    laue_ = kLaueM3;
    axis111_ = true;
    if (F(2, 2) == D1) S(2, 1) = kHalf;
    if (f2 == TB || f2 == TA) S(3, 3) = kHalf;
  } else if (f3 == D3) {
    cubic();
  } else if (f2 == D6) {
    // Hexagonal: 6/m when the other two fields are 1, else 6/mmm.
    laue_ = f3 == D1 && f4 == D1 ? kLaue6m : kLaue6mmm;
  } else if (f2 == D3) {
    // Trigonal on hexagonal axes: 3bar with 1 in fields 3 and 4, 3barm1 with a symbol along a
    // only (field 3), 3bar1m with one in field 4 only; symbols in both fields give 6/mmm.
    if (f3 == D1)
      laue_ = f4 == D1 ? kLaue3bar : kLaue3bar1m;
    else
      laue_ = f4 == D1 ? kLaue3barm1 : kLaue6mmm;
  } else if (f2 == D4) {
    tetragonal();
  } else if (f2 == D1) {
    // Triclinic or monoclinic in full notation, with 1 along a: the field that is not 1 is the
    // unique axis (c or b); with neither field 1 the group is orthorhombic.
    if (f3 == D1) {
      if (f4 == D1)
        laue_ = kLaue1bar;
      else
        monoclinic(4, kAxisC);
    } else if (f4 == D1) {
      monoclinic(3, kAxisB);
    } else {
      orthorhombic();
    }
  } else if (f3 == D1 && f4 == D1) {
    // Monoclinic in full notation with the unique axis a.
    monoclinic(2, kAxisA);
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
    case LF:
      add(1);
      add(2);
      add(3);
      break;
    case LR:
      add(5);
      add(6);
      break;
    default: break;
  }
}

// The translation-conflict test of a new operator n (number nIndex, from field f) that equals or
// opposes operator k: their summed translations, up to a lattice translation, must vanish in the
// components where the diagonal entries of the two rotations add up to more than 0 (x + y for
// field 4 past the orthorhombic classes).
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
    if (laue_ > kLaueMmm && f == 4) {  // field 4 along [110] or [1-10]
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

// Adds a generator from field f unless an equal or opposite operator is known (an opposite one
// makes the group centric), then closes the list under products.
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
    fail(kErrTooManyGenerators);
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
          fail(kErrTooManyProducts);
          return;
        }
        ops_[++nops_] = p;
      }
    if (nops_ == d) return;
    h = d + 1;
    d = nops_;
  }
}

// A mirror or glide plane (M, N, A, B, C) of field f, its normal given by the field and the
// family: monoclinic and orthorhombic groups have field 2 normal to a (to b in the short
// monoclinic form), 3 to b and 4 to c; tetragonal, trigonal and hexagonal groups field 3 normal
// to a and field 4 to [1-10], as cubic groups field 4; on rhombohedral axes fields 2 and 3 are
// normal to [1-10]. A plane in field 2 of the other families is normal to c.
void Interpreter::plane(int f, int tok) {
  // Letter class: F, I and R in an operator field count as A, B and C.
  int cls = tok;
  if (tok == TF) cls = TA;
  if (tok == TI) cls = TB;
  if (tok == TR) cls = TC;
  const int an = half(cls == TA || cls == TN), bn = half(cls == TB || cls == TN),
            cn = half(cls == TC || cls == TN);
  const int f2 = first(2), f3 = first(3);
  // One branch per rule, in the rules' order: rules that add the same generator stay apart.
  // NOLINTBEGIN(bugprone-branch-clone)
  if (f == 2 && laue_ <= kLaueMmm && nf_ == 2) {  // monoclinic, short form: normal to b
    if (cls == TB) return fail(kErrBGlideNormalB);
    addGenerator(f, rot::MY, {an, S(2, 2), cn});
  } else if (f == 2 && laue_ <= kLaueMmm) {  // normal to a
    if (cls == TA) return fail(kErrAGlideNormalA);
    addGenerator(f, rot::MX, {S(1, 1), bn, cn});
  } else if (f == 3 && laue_ != kLaue3barmRh && (f2 == D3 || f2 == D6)) {  // hexagonal axes
    addGenerator(f, rot::MHEX, {0, 0, half(cls == TC)});
  } else if (f == 3 && laue_ != kLaue3barmRh && f2 == D4) {  // tetragonal: normal to a
    if (cls == TA) return fail(kErrAGlideNormalA);
    addGenerator(f, rot::MX, {S(1, 1), bn, cn});
  } else if (f == 3 && laue_ != kLaue3barmRh) {  // normal to b
    if (cls == TB) return fail(kErrBGlideNormalB);
    addGenerator(f, rot::MY, {an, S(2, 2), cn});
  } else if ((f == 4 && (f3 == D3 || f2 == D3 || f2 == D4 || f2 == D6)) ||
             ((f == 2 || f == 3) && laue_ == kLaue3barmRh)) {  // diagonal: normal to [1-10]
    std::array<int, 3> t{S(2, 2), -S(2, 2), cn};
    if (cls == TA || cls == TB || cls == TN || (cls == TC && laue_ == kLaue3barmRh)) {
      const int u = latt_ == LF || latt_ == LC ? kQuarter : kHalf;
      t[0] += u;
      t[1] += u;
    }
    addGenerator(f, rot::MXY, t);
  } else {  // normal to c
    if (cls == TC) return fail(kErrCGlideNormalC);
    std::array<int, 3> t{an, bn, S(3, 3)};
    if (f2 == D6 && F(2, 2) == D3) t[2] = kHalf;
    addGenerator(f, rot::MZ, t);
  }
  // NOLINTEND(bugprone-branch-clone)
}

// A d (diamond) glide of field f, only in centred lattices: the glide is half a centring vector
// within the plane, normal to the same axes as for the other planes; with two d planes
// (orthorhombic Fdd2) a quarter along the normal too.
void Interpreter::dGlide(int f) {
  if (latt_ == LP) return fail(kErrDGlidePrimitive);
  auto c = [&](int i, int k) { return cenv_[k - 1][i - 1] / 2; };  // half a centring component
  const int k = latt_ == LF ? 3 : 2;
  const int quarter = nD_ == 2 ? kQuarter : 0;
  if (f == 2 && laue_ <= kLaueMmm && nf_ == 2) {
    addGenerator(f, rot::MY, {c(1, k), 0, c(3, k)});
  } else if (f == 2 && laue_ <= kLaueMmm) {
    addGenerator(f, rot::MX, {quarter, c(2, 2), c(3, 2)});
  } else if (f == 3) {
    addGenerator(f, rot::MY, {c(1, k), laue_ == kLaue4mmm ? S(2, 1) : quarter, c(3, k)});
  } else if (f == 4 && (first(2) == D4 || first(3) == D3)) {  // tetragonal, cubic: [1-10]
    if (first(3) == D2)
      addGenerator(f, rot::MXY, {0, kHalf, kQuarter});
    else
      addGenerator(f, rot::MXY, {kQuarter, kQuarter, kQuarter});
  } else {
    const int kk = latt_ == LF ? 4 : 2;
    addGenerator(f, rot::MZ, {c(1, kk), c(2, kk), quarter});
  }
}

// Handles token k of field f by the generator rules: a plane letter, or an axis by its order.
void Interpreter::handle(int f, int k) {
  const int tok = F(f, k);
  const int next = F(f, k + 1);
  const int f2 = first(2), f3 = first(3), f4 = first(4);
  switch (tok) {
    case TC:
    case TB:
    case TA:
    case TF:
    case TI:
    case TR:
    case TM:
    case TN: return plane(f, tok);
    case TP:
    case DOT: return fail(kErrPOrDot);
    case TD: return dGlide(f);
    case D1:
    case D3:
      // 1 and -1 only make the group centric. A 3 in field 2 generates for the classes on
      // hexagonal axes, where one in field 4 is refused; the three-folds of cubic groups and of
      // R on rhombohedral axes are the [111] operators.
      if (tok == D3 && f == 2 && laue_ > kLaue3barmRh) {
        addGenerator(f, rot::THREE, {0, 0, next == D1 ? kThird : next == D2 ? kTwoThirds : 0});
      } else if (tok == D3 && f == 4 && laue_ > kLaue3barmRh) {
        return fail(kErr3InField4);
      }
      if (next == MINUS) icen_ = 1;
      return;
    case D2: {
      // A 2-axis along the direction its field stands for in the group's family: b in the
      // short monoclinic form, a, b, c in the other monoclinic and orthorhombic ones, an axis or
      // a diagonal in the tetragonal, trigonal, hexagonal and cubic ones.
      if (next == MINUS) return fail(kErr2Bar);
      const int screw = half(next == D1);
      if (f == 2 && nf_ == 2) {
        addGenerator(f, rot::TWOY, {S(1, 2), screw, S(3, 2)});
      } else if (f == 2) {
        addGenerator(f, rot::TWOX, {half(next == D1 || next == D3), S(2, 1), S(3, 1)});
      } else if (f == 3 && laue_ == kLaue3barmRh) {
        addGenerator(f, rot::TWOXMY, {0, 0, 0});
      } else if (f == 3 && f2 == D6 && f4 != D1) {
        addGenerator(f, rot::TWOH1, {0, 0, 0});
      } else if (f == 3 && f2 == D3) {  // NOLINT(bugprone-branch-clone): rules kept apart
        addGenerator(f, rot::TWOXY, {S(2, 1) + screw, -S(2, 1), S(3, 1)});
      } else if (f == 3) {
        addGenerator(f, rot::TWOY, {f2 == TM && f4 == TN ? kHalf : S(1, 2), screw, S(3, 2)});
      } else if ((isLetter(f2) || f2 == D1 || f2 == D2) && f3 != D3) {
        addGenerator(f, rot::TWOZ,
                     {S(1, 3), S(2, 3), half(next == D1 || next == D3 || next == D5)});
      } else if (f2 == D4) {
        addGenerator(f, rot::TWOXY, {S(2, 1) + screw, -S(2, 1), S(3, 1)});
      } else {
        addGenerator(f, rot::TWOH2, {0, 0, 0});
      }
      return;
    }
    case D4:
      // The 4-axis along c of tetragonal and cubic groups, placed by the shifts; 4n screws
      // translate by n quarters.
      if (f != 2) return fail(kErr4NotField2);
      if (next == MINUS)
        addGenerator(f, rot::FOURBAR, {S(1, 3), S(2, 3), S(3, 3)});
      else
        addGenerator(
            f, rot::FOUR,
            {S(1, 3), S(2, 3), next >= D1 && next <= D3 ? kQuarter * digitValue(next) : 0});
      return;
    case D6:
      // The 6-axis along c of hexagonal groups; 6n screws translate by n sixths.
      if (f != 2) return fail(kErr6NotField2);
      if (next == MINUS)
        addGenerator(f, rot::SIXBAR, {0, 0, half(f3 == TC || f4 == TC)});
      else
        addGenerator(f, rot::SIX, {0, 0, next >= D1 && next <= D5 ? kSixth * digitValue(next) : 0});
      return;
    default:  // "-", "/", H generate nothing
      return;
  }
}

// Each operator field's axis symbol, and its plane after a "/", in turn.
void Interpreter::generators() {
  for (int f = 2; f <= nf_ && err_ == 0; ++f) {
    if (F(f, 1) == 0) return fail(kErrEmptyField);
    handle(f, 1);
    for (int k = 2; k <= 3 && err_ == 0; ++k) {
      const int tok = F(f, k);
      if (isLetter(tok)) return fail(kErrLetterInAxis);
      if (tok == SLASH) {
        if (F(f, k + 1) == 0) return fail(kErrNothingAfterSlash);
        handle(f, k + 1);
        break;
      }
    }
  }
}

int Interpreter::run(int lunit) {
  tokenize();
  if (err_ == 0 && nf_ <= 1) fail(kErrTooFewFields);
  if (err_ == 0 && first(1) > TR) fail(kErrLattice);
  // Bar rule: "-4" is stored as 4 followed by "-".
  for (int f = 2; f <= nf_ && err_ == 0; ++f)
    if (F(f, 1) == MINUS) {
      if (digitValue(F(f, 2)) == 0) {
        fail(kErrBar);
      } else {
        F(f, 1) = F(f, 2);
        F(f, 2) = MINUS;
      }
    }
  if (err_ == 0) {
    static constexpr int kLatt[] = {0, 0, LC, LB, LA, LP, LF, LI, LR};
    latt_ = kLatt[first(1)];
    if (latt_ == LR) {
      // Trigonal R groups: on rhombohedral axes (a last field R) a primitive lattice with the
      // [111] three-folds, 3bar for one operator field and 3bar m for two; on hexagonal axes
      // (a last field H, or none) the R centring, and 3bar, 3barm1, 3bar1m by the fields.
      if (first(2) != D3) {
        fail(kErrRhombohedralNo3);
      } else if (first(nf_) == TR) {  // rhombohedral axes
        latt_ = LP;
        laue_ = kLaue3barRh + (nf_ - 3);
        F(nf_, 1) = 0;
        --nf_;
        axis111_ = true;
      } else {
        if (first(nf_) == TH) {
          F(nf_, 1) = 0;
          --nf_;
        }
        laue_ = kLaue3bar + (nf_ - 2);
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
    if (latt_ == LR) sg_.IAXIS = kIaxisRHexagonal;
    if (conflict_) err_ = kErrConflict;
  }
  if (err_ != 0) {
    if (eunit_ > 0)
      writeFmt(eunit_, "(1X,A)",
               {"****** Error processing symbol " + symbol_, pad(message(err_), 48)});
    sg_.IAXIS = kIaxisFailed;
  }
  return err_;
}

}  // namespace

int SYMINT(std::string_view symbol, SpaceGroup& sg, int lunit, int eunit) {
  return Interpreter(symbol, sg, eunit).run(lunit);
}

}  // namespace tarq
