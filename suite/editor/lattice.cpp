// Lattice and space-group editing of a phase: SGEDT, CELEDT, SIGEDT, CELENT, SIGENT, LATCHK,
// CELSYM and PHSSYM.
#include "suite/editor/lattice.h"

#include <cmath>
#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/fields.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/xtal/symint.h"

namespace tarq {

namespace {

constexpr std::size_t kSymbolLength = 20;
const char* const kRefuseLines[2] = {
    " You cannot proceed under these conditions - ",
    " enter more appropriate lattice parameters and/or space group"};

std::string phaseKey(std::string_view prefix, std::string_view suffix) {
  return pad(prefix, 6) + std::string(suffix);
}

// Reads a record by full key into a text of n characters: 0 found, 1 not (text blank).
int readRecord(int iexp, const std::string& key, std::string& text, std::size_t n = 68) {
  std::string k = key;
  text.assign(n, ' ');
  return READEXP(iexp, k, text);
}

// Reads the three reals of "(3F10.0...)" and, for the edge records, the flag and the damping.
void readTriple(const std::string& key, const std::string& text, Vec3& v) {
  if (fmtRead(text, "(3F10.0)", {&v[0], &v[1], &v[2]}) != 0) KEYERR(key);
}

void readEdges(const std::string& key, const std::string& text, Vec3& v, std::string& flag,
               int& damp) {
  flag.assign(1, ' ');
  if (fmtRead(text, "(3F10.0,4X,A,I5)", {&v[0], &v[1], &v[2], &flag, &damp}) != 0) KEYERR(key);
}

// Three reals in fields of 10 columns with at most d decimals each; empty when one cannot fit.
std::string storedTriple(const Vec3& v, int d) {
  std::string text;
  for (float x : v) {
    const auto field = fixedField(x, 10, d);
    if (!field) return {};
    text += *field;
  }
  return text;
}

void refuseUnstorable() {
  writeLine(TERMOUT, " *** These values are too large to be stored - enter other values");
}

void showNewCell(const Vec3& abc, const Vec3& ang, float vol) {
  writeFmt(TERMOUT,
           "(' Lattice parameters are',/,5X,'a,b,c  =',3F10.6,/,5X,'angles =',3F10.3,/,5X,'volume "
           "=',F10.3)",
           {abc[0], abc[1], abc[2], ang[0], ang[1], ang[2], vol});
}

// Asks for the values in turn. The first is asked with the whole first prompt (a new line);
// each further one with head + the tail of the first prompt from that value's name, so that a
// user who types every value at once sees the first prompt only.
struct Ask {
  float* value;
  std::size_t tail;  // where the value's name begins in the first prompt
};

void askValues(const std::string& first, std::string_view head, int firstMode,
               const std::vector<Ask>& asks) {
  for (std::size_t i = 0; i < asks.size(); ++i) {
    const std::string prompt = i == 0 ? first : std::string(head) + first.substr(asks[i].tail);
    GETREL(prompt, i == 0 ? firstMode : 1, *asks[i].value);
  }
}

// The unique-axis name of a monoclinic group, six characters.
std::string uniqueAngleName(int iaxis, bool capital) {
  static const char* const kNames[2][3] = {{"alpha ", "beta  ", "gamma "},
                                           {"Alpha ", "Beta  ", "Gamma "}};
  const int k = iaxis >= 1 && iaxis <= 3 ? iaxis - 1 : 0;
  return kNames[capital ? 1 : 0][k];
}

// The values that the Laue class of SPGCOM leaves free, asked in turn with the current values as
// defaults; the others follow from them. edges/angles are the cell (sigma false: the first value
// asked on a new line, fixed angles 90, or 120 for gamma in hexagonal classes) or its sigmas
// (sigma true: every value in mode 1, fixed sigmas 0).
void askFree(bool sigma, Vec3& e, Vec3& g) {
  const int laue = SPGCOM.group.LAUE;
  const std::string head = sigma ? "Enter Sigmas for " : "Enter ";
  const std::size_t h = head.size();
  const int mode = sigma ? 1 : 0;
  const float right = sigma ? 0.0f : 90.0f;
  if (laue == 1) {
    askValues(head + "a, b, c, alpha, beta and gamma", head, mode,
              {{&e[0], 0},
               {&e[1], h + 3},
               {&e[2], h + 6},
               {&g[0], h + 9},
               {&g[1], h + 16},
               {&g[2], h + 25}});
  } else if (laue == 2) {
    // The unique angle's name is six characters, cut by one in the prompt.
    const int iaxis = SPGCOM.group.IAXIS;
    const int k = iaxis >= 1 && iaxis <= 3 ? iaxis - 1 : 0;
    std::string first = head + "a, b, c and " + uniqueAngleName(iaxis, !sigma);
    first.pop_back();
    for (int i = 0; i < 3; ++i)
      if (i != k) g[i] = right;
    askValues(first, head, mode, {{&e[0], 0}, {&e[1], h + 3}, {&e[2], h + 6}, {&g[k], h + 12}});
  } else if (laue == 3) {
    askValues(head + "a, b and c", head, mode, {{&e[0], 0}, {&e[1], h + 3}, {&e[2], h + 9}});
    g = {right, right, right};
  } else if ((laue >= 4 && laue <= 5) || (laue >= 8 && laue <= 12)) {
    askValues(head + "a and c", head, mode, {{&e[0], 0}, {&e[2], h + 6}});
    e[1] = e[0];
    g = {right, right, sigma || laue <= 5 ? right : 120.0f};
  } else if (laue == 13 || laue == 14) {
    askValues(sigma ? "Enter Sigma(a)" : "Enter a", "Enter ", mode, {{&e[0], 0}});
    e[1] = e[2] = e[0];
    g = {right, right, right};
  } else {
    askValues(sigma ? "Enter Sigma(a) and Sigma(alpha)" : "Enter a and alpha", "Enter ", mode,
              {{&e[0], 0}, {&g[0], sigma ? 19u : 12u}});
    e[1] = e[2] = e[0];
    g[1] = g[2] = g[0];
  }
}

// The lattice symmetry of a cell from its reciprocal-metric coefficients A..F, each compared
// within 1.0E-6.
struct Lattice {
  enum Kind {
    Orthorhombic,
    Tetragonal,
    Cubic,
    Hexagonal,
    Rhombohedral,
    Monoclinic,
    Triclinic
  } kind;
  int axis = 0;  // the unique axis of a monoclinic lattice
};

Lattice classify(const std::array<float, 6>& coef) {
  const float A = coef[0], B = coef[1], C = coef[2], D = coef[3], E = coef[4], F = coef[5];
  auto near = [](float x, float y) { return std::fabs(x - y) <= 1.0E-6f; };
  if (near(D, 0) && near(E, 0) && near(F, 0)) {
    if (!near(A, B)) return {Lattice::Orthorhombic};
    if (!near(A, C)) return {Lattice::Tetragonal};
    return {Lattice::Cubic};
  }
  if (near(A, B)) {
    if (near(A, D)) return {Lattice::Hexagonal};
    if (!near(A, C) || !near(D, E) || !near(D, F)) return {Lattice::Triclinic};
    return {Lattice::Rhombohedral};
  }
  if (near(D, 0) && near(E, 0)) return {Lattice::Monoclinic, 1};
  if (near(D, 0) && near(F, 0)) return {Lattice::Monoclinic, 2};
  if (near(E, 0) && near(F, 0)) return {Lattice::Monoclinic, 3};
  return {Lattice::Triclinic};
}

}  // namespace

StoredSymbol expandStoredSymbol(int iexp, std::string_view prefix, int eunit) {
  std::string text;
  const bool missing = readRecord(iexp, phaseKey(prefix, "SG SYM"), text, 2 + kSymbolLength) != 0;
  SPGCOM.symbol = text.substr(2, kSymbolLength);
  SYMINT(SPGCOM.symbol, SPGCOM.group, 0, missing ? 0 : eunit);
  if (missing) return StoredSymbol::Missing;
  return SPGCOM.group.IAXIS > 3 ? StoredSymbol::NoGroup : StoredSymbol::Group;
}

void PHSSYM(int iexp, int iphase, SpaceGroup& sg, std::string& sgsym) {
  const std::string key = CRSKEY(iphase) + "SG SYM";
  std::string text;
  if (readRecord(iexp, key, text, 2 + kSymbolLength) != 0) KEYERR(key);
  sgsym = text.substr(2, kSymbolLength);
  SYMINT(sgsym, sg, 0, 0);
}

void SGEDT(int iexp, int iunit, std::string_view prefix) {
  const std::string key = phaseKey(prefix, "SG SYM");
  std::string text;
  bool mustGive = false;
  if (readRecord(iexp, key, text, 2 + kSymbolLength) != 0) {
    writeLine(TERMOUT, " No space group information found");
    mustGive = true;
  } else {
    writeLine(TERMOUT, " The space group for this phase is :" + text.substr(2, kSymbolLength));
    // A stored symbol that names no group cannot be kept: the cell questions and the check
    // would have no Laue class to go by. The interpreter says why.
    mustGive = expandStoredSymbol(iexp, prefix, iunit) != StoredSymbol::Group;
  }

  std::string symbol(kSymbolLength, ' ');
  for (;;) {
    const char* prompt = mustGive ? "R -3 m R for rhombohedral setting)`"
                                  : "R -3 m R for rhombohedral setting)  ( / if OK)`";
    std::string answer(kSymbolLength, ' ');
    do {
      writeLine(TERMOUT, " Enter space group symbol (ex:  P n a 21, P 42/n c m, R -3 c, P 42/m,");
      GETLIN(prompt, answer);
    } while (rtrim(answer).empty());

    int ipos = 1, ltok = 0;
    std::string token(kSymbolLength, ' ');
    NXTTOK(answer, ipos, token, ltok);
    if (token[0] == '/') {
      if (mustGive) {
        writeLine(TERMOUT, " *** A space group symbol must be given - ERROR - ***");
        continue;
      }
      writeLine(TERMOUT, " Space group information not changed");
      SYMINT(SPGCOM.symbol, SPGCOM.group, iunit, iunit);
      return;
    }

    // The symbol runs from the item's first character: lattice letter upper case, glide and
    // mirror letters lower case, and the rhombohedral-axes R upper case.
    symbol = pad(std::string_view(answer).substr(answer.find_first_not_of(" \t")), kSymbolLength);
    std::string first = symbol.substr(0, 1), rest = symbol.substr(1);
    UPCASE(first);
    CASEMT(rest, "abcdmnR");
    symbol = first + rest;
    SYMINT(symbol, SPGCOM.group, iunit, iunit);
    if (SPGCOM.group.IAXIS <= 3) break;
  }
  SPGCOM.symbol = symbol;
  WRITEXP(iexp, key, "  " + symbol);
}

void CELENT(int /*iexp*/, std::string_view /*prefix*/, Vec3& abc, Vec3& ang) {
  const int laue = SPGCOM.group.LAUE;
  const bool angles = laue < 3 || laue == 6 || laue == 7;
  writeLine(TERMOUT, angles ? " Enter real lattice parameters (Angstroms & degrees)"
                            : " Enter real lattice parameters (Angstroms)");
  if (abc[0] > 0.0f) writeLine(TERMOUT, "        ( enter / if current values are OK )");
  askFree(false, abc, ang);
}

void SIGENT(int iexp, std::string_view prefix, Vec3& sabc, Vec3& sang) {
  if (SPGCOM.group.LAUE <= 0) expandStoredSymbol(iexp, prefix, 0);
  writeLine(TERMOUT, " Enter real lattice parameter Sigmas (Angstroms & degrees)");
  writeLine(TERMOUT, "        ( enter / if current values are OK )");
  askFree(true, sabc, sang);
}

void CELEDT(int iexp, std::string_view prefix) {
  const std::string abcKey = phaseKey(prefix, "ABC   ");
  const std::string angKey = phaseKey(prefix, "ANGLES");
  Vec3 abc{}, ang{};
  std::array<float, 6> coef{};
  std::string flag = "N";
  int damp = 0;
  float vol = 0.0f, oldVol = 0.0f;
  std::string text;
  const bool existing = readRecord(iexp, abcKey, text) == 0;
  if (existing) {
    readEdges(abcKey, text, abc, flag, damp);
    writeFmt(TERMOUT, "(' Lattice parameters:',/,' a,b,c = ',3F12.6)", {abc[0], abc[1], abc[2]});
    if (readRecord(iexp, angKey, text) != 0) KEYERR(angKey);
    readTriple(angKey, text, ang);
    writeFmt(TERMOUT, "(' alpha,beta,gamma = ',3F12.3)", {ang[0], ang[1], ang[2]});
    CELVMT(abc, ang, coef, oldVol);
  }

  std::string abcText, angText, volText;
  for (;;) {
    CELENT(iexp, prefix, abc, ang);
    CELVMT(abc, ang, coef, vol);
    if (vol == 0.0f) continue;
    abcText = storedTriple(abc, 6);
    angText = storedTriple(ang, 4);
    volText = fixedField(vol, 10, 3).value_or("");
    if (!abcText.empty() && !angText.empty() && !volText.empty()) break;
    refuseUnstorable();
  }
  if (!existing || vol != oldVol) showNewCell(abc, ang, vol);

  WRITEXP(iexp, abcKey, abcText + "    " + flag + fmtWrite("(I5)", {damp}));
  WRITEXP(iexp, angKey, angText);
  WRITEXP(iexp, phaseKey(prefix, "CELVOL"), volText);
}

void SIGEDT(int iexp, std::string_view prefix) {
  const std::string abcKey = phaseKey(prefix, "ABCSIG");
  const std::string angKey = phaseKey(prefix, "ANGSIG");
  // The free sigmas follow this phase's own group, whichever group was expanded last. Without one
  // there is nothing to go by: the reason is shown, and nothing asked or written.
  if (const StoredSymbol stored = expandStoredSymbol(iexp, prefix, TERMOUT);
      stored != StoredSymbol::Group) {
    if (stored == StoredSymbol::Missing) writeLine(TERMOUT, " No space group information found");
    writeLine(TERMOUT, " *** Give the phase its space group with E before its sigmas ***");
    return;
  }
  Vec3 sabc{}, sang{};
  std::string text;
  if (readRecord(iexp, abcKey, text) != 0) {
    writeLine(TERMOUT, " All sigmas for lattice parameters = 0.00");
  } else {
    readTriple(abcKey, text, sabc);
    writeFmt(TERMOUT, "(' Lattice parameter Sigmas:',/,' a,b,c = ',3F12.6)",
             {sabc[0], sabc[1], sabc[2]});
    if (readRecord(iexp, angKey, text) != 0) KEYERR(angKey);
    readTriple(angKey, text, sang);
    writeFmt(TERMOUT, "(' Sigma(alpha),Sigma(beta),Sigma(gamma) = ',3F12.3)",
             {sang[0], sang[1], sang[2]});
  }

  std::string abcText, angText;
  for (;;) {
    SIGENT(iexp, prefix, sabc, sang);
    abcText = storedTriple(sabc, 6);
    angText = storedTriple(sang, 4);
    if (!abcText.empty() && !angText.empty()) break;
    refuseUnstorable();
  }
  WRITEXP(iexp, abcKey, abcText + "    N    0");
  WRITEXP(iexp, angKey, angText);
}

void LATCHK(int iexp, int& ierr, std::string_view prefix) {
  ierr = 0;
  auto refuse = [&ierr] {
    for (const char* line : kRefuseLines) writeLine(TERMOUT, line);
    ierr = 1;
  };

  Vec3 abc{}, ang{};
  std::string abcText, angText;
  const bool haveAbc = readRecord(iexp, phaseKey(prefix, "ABC   "), abcText) == 0;
  const bool haveAng = readRecord(iexp, phaseKey(prefix, "ANGLES"), angText) == 0;
  std::array<float, 6> coef{};
  float vol = 0.0f;
  if (haveAbc && haveAng) {
    readTriple(phaseKey(prefix, "ABC   "), abcText, abc);
    readTriple(phaseKey(prefix, "ANGLES"), angText, ang);
    CELVMT(abc, ang, coef, vol);
  }
  // Without a cell there is no lattice to classify: ask for one rather than judge zeros.
  if (vol == 0.0f) {
    writeLine(TERMOUT, haveAbc && haveAng
                           ? " *** The lattice parameters of this phase give no cell volume"
                           : " *** No lattice parameters found for this phase");
    refuse();
    return;
  }

  const Lattice lattice = classify(coef);
  const int laue = SPGCOM.group.LAUE;
  const int iaxis = SPGCOM.group.IAXIS;
  // The second line and what it means, by the Laue class of the group.
  struct Verdict {
    const char* line;
    enum { Agree, Lower, Refused } kind;
  };
  const char* first = "";
  Verdict v{nullptr, Verdict::Agree};
  switch (lattice.kind) {
    case Lattice::Orthorhombic:
      first = " Lattice symmetry is orthorhombic";
      v = laue == 3 ? Verdict{" Space group symmetry is orthorhombic", Verdict::Agree}
          : laue >= 4
              ? Verdict{" Space group symmetry is higher than orthorhombic", Verdict::Refused}
              : Verdict{" Space group symmetry is lower than orthorhombic", Verdict::Lower};
      break;
    case Lattice::Tetragonal:
      first = " Lattice symmetry is tetragonal";
      v = laue == 4 || laue == 5 ? Verdict{" Space group symmetry is tetragonal", Verdict::Agree}
          : laue >= 6 ? Verdict{" Space group symmetry is higher than tetragonal", Verdict::Refused}
                      : Verdict{" Space group symmetry is lower than tetragonal", Verdict::Lower};
      break;
    case Lattice::Cubic:
      first = " Lattice symmetry is cubic";
      v = laue >= 13 ? Verdict{" Space group symmetry is cubic", Verdict::Agree}
                     : Verdict{" Space group symmetry is lower than cubic", Verdict::Lower};
      break;
    case Lattice::Hexagonal:
      first = " Lattice is hexagonal/trigonal";
      v = laue == 1 || (laue == 2 && iaxis == 3)
              ? Verdict{" Space group symmetry is lower than hexagonal/trigonal", Verdict::Lower}
          : laue >= 8 && laue <= 12
              ? Verdict{" Space group symmetry is hexagonal/trigonal", Verdict::Agree}
              : Verdict{" Space group symmetry is not consistent with hexagonal/trigonal lattice",
                        Verdict::Refused};
      break;
    case Lattice::Rhombohedral:
      first = " Lattice symmetry is rhombohedral";
      v = laue == 1 ? Verdict{" Space group symmetry is lower than rhombohedral", Verdict::Lower}
          : laue == 6 || laue == 7
              ? Verdict{" Space group symmetry is rhombohedral", Verdict::Agree}
              : Verdict{" Space group symmetry is not consistent with rhombohedral lattice",
                        Verdict::Refused};
      break;
    case Lattice::Monoclinic:
      first = " Lattice symmetry is monoclinic";
      v = laue == 2 && iaxis == lattice.axis
              ? Verdict{" Space group symmetry is monoclinic", Verdict::Agree}
          : laue == 2 ? Verdict{" Unique axis not properly defined", Verdict::Refused}
          : laue == 1
              ? Verdict{" Space group symmetry is lower than monoclinic lattice", Verdict::Lower}
          : laue >= 3
              ? Verdict{" Space group symmetry is higher than monoclinic lattice", Verdict::Refused}
              : Verdict{nullptr, Verdict::Agree};
      break;
    case Lattice::Triclinic:
      first = " Lattice is triclinic";
      v = laue == 1
              ? Verdict{" Space group symmetry is triclinic", Verdict::Agree}
              : Verdict{" Space group symmetry is higher than triclinic lattice", Verdict::Refused};
      break;
  }
  writeLine(TERMOUT, first);
  if (v.line) writeLine(TERMOUT, v.line);
  if (v.kind == Verdict::Lower)
    writeLine(TERMOUT, " You may have to manually distort your lattice before refinement");
  if (v.kind == Verdict::Refused) refuse();
}

void CELSYM(int iunit, int laue, int iaxis, Vec3& abc, Vec3& ang) {
  Vec3 a = abc, g = ang;
  if (laue == 13 || laue == 14) {
    a[0] = a[1] = a[2] = (abc[0] + abc[1] + abc[2]) / 3.0f;
    g = {90.0f, 90.0f, 90.0f};
  } else if (laue >= 8 && laue <= 12) {
    a[0] = a[1] = (abc[0] + abc[1]) / 2.0f;
    g = {90.0f, 90.0f, 120.0f};
  } else if (laue == 6 || laue == 7) {
    a[0] = a[1] = a[2] = (abc[0] + abc[1] + abc[2]) / 3.0f;
    g[0] = g[1] = g[2] = (ang[0] + ang[1] + ang[2]) / 3.0f;
  } else if (laue == 4 || laue == 5) {
    a[0] = a[1] = (abc[0] + abc[1]) / 2.0f;
    g = {90.0f, 90.0f, 90.0f};
  } else if (laue == 3) {
    g = {90.0f, 90.0f, 90.0f};
  } else if (laue == 2) {
    for (int i = 0; i < 3; ++i)
      if (i != iaxis - 1) g[i] = 90.0f;
  }
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(1.0f - abc[i] / a[i]) > 1.0E-4f)
      writeFmt(iunit, "(A,I1,A,F10.5)", {" *** WARNING *** ABC(", i + 1, ") was changed to", a[i]});
    if (std::fabs(ang[i] - g[i]) > 0.01f)
      writeFmt(iunit, "(A,I1,A,F10.5)", {" *** WARNING *** ANG(", i + 1, ") was changed to", g[i]});
  }
  abc = a;
  ang = g;
}

}  // namespace tarq
