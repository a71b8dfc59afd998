// Origin freedom and the printed summary of an interpreted space group.
#include "suite/xtal/symlst.h"

#include <string>

#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

namespace {

// Works out in which directions a group's origin may be moved and prints a readable summary of the
// group. SYMLST first lets origin() reduce the operator list to a bit code kept in sg.IORIG, then,
// if it has a channel, writes the header and the positions. An operator is a flat run of words:
// op[i + 3*j] is the rotation element of row i and column j, and op[9 + i] the translation of row
// i in twelfths. The tables turn such codes into text, mostly through pick().
const char* const kLattice[7] = {"  primitive ", " A-centered ", " B-centered ", " C-centered ",
                                 " I-centered ", " F-centered ", " R-centered "};
const char* const kSystem[7] = {"triclinic   ", "monoclinic  ", "orthorhombic", "tetragonal  ",
                                "trigonal    ", "hexagonal   ", "cubic       "};
const char* const kLaue[14] = {"1bar  ", "2/m   ", "mmm   ", "4/m   ", "4/mmm ",
                               "3bar  ", "3bar m", "3bar  ", "3barm1", "3bar1m",
                               "6/m   ", "6/mmm ", "m 3   ", "m3m   "};
const char* const kOrigin[8] = {"x  ", "y  ", "x y", "z  ", "x z", "y z", "xyz", "111"};
const char* const kAxis[3] = {"a", "b", "c"};
// By row code -4..4.
const char* const kCoord[9] = {"-Z ", "-Y ", "-X ", "X-Y", "ERR", "Y-X", " X ", " Y ", " Z "};
const char* const kCoordShifted[3] = {"+X ", "+Y ", "+Z "};
// By twelfths 0..11.
const char* const kShift[12] = {"   ", "ERR", "1/6", "1/4", "1/3", "ERR",
                                "1/2", "ERR", "2/3", "3/4", "5/6", "ERR"};

// Crystal system (0-based) of a Laue class 1..14.
int crystalSystem(int laue) {
  if (laue <= 3) return laue - 1;
  if (laue <= 5) return 3;
  if (laue <= 10) return 4;
  if (laue <= 12) return 5;
  return 6;
}

template <std::size_t N>
const char* pick(const char* const (&table)[N], int index, const char* bad = "   ") {
  // An index outside the table yields bad, so an unset LATT or LAUE of 0 prints blanks instead of
  // reading before the array.
  return index >= 0 && index < static_cast<int>(N) ? table[index] : bad;
}

const char* shiftText(int twelfths) { return pick(kShift, twelfths, "ERR"); }

const char* coordText(int code, int twelfths) {
  // After a fraction, X, Y and Z carry a plus sign in place of the leading blank: code 4 with 6
  // twelfths prints as 1/2+Z.
  if (twelfths != 0 && code >= 2 && code <= 4) return kCoordShifted[code - 2];
  return pick(kCoord, code + 4, "ERR");
}

int origin(const SpaceGroup& sg) {
  bool x = true, y = true, z = true, diagNonNegative = true, diagPositive = false;
  for (int k = 0; k < sg.NOPS; ++k) {
    const SymOpWords& op = sg.OPS[k];
    // An axis direction stays free if its diagonal element is 1 in every operator. With x,y,z and
    // -x,y,-z only y passes, so the code is 2.
    x = x && op[0] > 0;
    y = y && op[4] >= 1;
    z = z && op[8] >= 1;
    // op[6] is the share of z in the new x. For x,y,z; z,x,y; y,z,x it is 0, 1, 0, so the body
    // diagonal is free; x, y and z fail on their zero diagonal elements, and the code is 8.
    diagNonNegative = diagNonNegative && op[6] >= 0;
    diagPositive = diagPositive || op[6] > 0;
  }
  const int free =
      (x ? 1 : 0) + (y ? 2 : 0) + (z ? 4 : 0) + (diagNonNegative && diagPositive ? 8 : 0);
  return free * (1 - sg.ICEN);
}

}  // namespace

void SYMLST(std::string_view symbol, SpaceGroup& sg, int lunit) {
  sg.IORIG = origin(sg);
  if (lunit <= 0) return;

  // The list holds neither centring copies nor inversion partners, so both are multiplied back in:
  // 2 operators with NCENT 2 and ICEN 1 make 8.
  const int multiplicity = sg.NOPS * sg.NCENT * (sg.ICEN + 1);
  writeFmt(lunit,
           "(/,' Space group ',A,/,' The lattice is',A,'centric ',2A,'  Laue symmetry ',A6,/,"
           "'  Multiplicity of a general site is',I4)",
           {pad(symbol, 20), sg.ICEN == 1 ? " " : " a", pick(kLattice, sg.LATT - 1, "            "),
            sg.LAUE >= 1 && sg.LAUE <= 14 ? kSystem[crystalSystem(sg.LAUE)] : "            ",
            pick(kLaue, sg.LAUE - 1, "      "), multiplicity});
  if (sg.IAXIS > 0 && sg.IAXIS <= 3)
    writeFmt(lunit, "('  The unique axis is ',A1)", {kAxis[sg.IAXIS - 1]});
  if (sg.ICEN == 1) writeLine(lunit, "  The symmetry of the point 0,0,0 contains 1bar");
  if (sg.IORIG > 0)
    writeFmt(lunit, "('  The location of the origin is arbitrary in ',A)",
             {pick(kOrigin, sg.IORIG - 1)});
  writeFmt(lunit, "(/,' The equivalent positions are:',/)", {});

  // Two operators to a line up to tetragonal, three from trigonal on; a partial last line is
  // written too.
  const int perLine = sg.LAUE <= 5 ? 2 : 3;
  std::string line;
  int onLine = 0;
  for (int k = 0; k < sg.NOPS; ++k) {
    const SymOpWords& op = sg.OPS[k];
    std::string texts[6];
    for (int i = 0; i < 3; ++i) {
      const int t = op[9 + i];
      texts[2 * i] = shiftText(t);
      texts[2 * i + 1] = coordText(2 * op[i] + 3 * op[i + 3] + 4 * op[i + 6], t);
    }
    line += fmtWrite("(1X,'(',I2,')',3(1X,2A3))",
                     {k + 1, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]});
    if (++onLine == perLine) {
      writeLine(lunit, line);
      line.clear();
      onLine = 0;
    }
  }
  if (onLine > 0) writeLine(lunit, line);
  writeLine(lunit, " ");
}

}  // namespace tarq
