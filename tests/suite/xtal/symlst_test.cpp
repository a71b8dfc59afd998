// Tests of the operation flags, the origin freedom and the printed group summary.
#include "suite/xtal/symlst.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "suite/xtal/symint.h"
#include "suite/xtal/symop.h"

using namespace tarq;

namespace {
// Rotation from its text "-y,x-y,z" by rows.
Rot3 parseRot(const std::string& text) {
  // Starts all zero, so a coordinate that a row does not name keeps the entry 0. The comma count
  // picks the row and the letter picks the column.
  Rot3 r{};
  int row = 0, sign = 1;
  for (char c : text) {
    if (c == ',') {
      ++row;
      sign = 1;
    } else if (c == '-' || c == '+') {
      sign = c == '-' ? -1 : 1;
    } else {
      r[row][c - 'x'] = sign;
      // Without this reset, a letter with no sign of its own would inherit the last minus. Row 2
      // of "-y,x-y,z" gives x +1, y -1, z 0.
      sign = 1;
    }
  }
  return r;
}

// Both channels are 6, so the listing and any error text reach the captured standard output. The
// return code is dropped: a symbol that fails shows only in the text.
std::string listing(const char* symbol) {
  SpaceGroup sg;
  testing::internal::CaptureStdout();
  SYMINT(symbol, sg, 6, 6);
  return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(Symlst, OperationFlagsOfAllRotations) {
  struct Row {
    const char* rot;
    int flag, negFlag;
  };
  // Each row holds the flag expected for the code of rot and for that code negated. For the four
  // diagonal matrices the two add up to 7, as with x,y,-z: 1 and 6.
  const Row rows[] = {
      {"x,y,z", 0, 7},     {"x,y,-z", 1, 6},    {"x,-y,z", 2, 5},     {"-x,y,z", 4, 3},
      {"-y,-x,z", 98, 99}, {"y,x,z", 8, 12},    {"-z,y,-x", 8, 12},   {"z,y,x", 8, 12},
      {"x,-z,-y", 8, 12},  {"x,z,y", 8, 12},    {"-y,x,z", 16, 23},   {"y,-x,z", 16, 23},
      {"-z,y,x", 16, 23},  {"z,y,-x", 16, 23},  {"x,-z,y", 16, 23},   {"x,z,-y", 16, 23},
      {"z,x,y", 0, 7},     {"y,z,x", 0, 7},     {"-z,x,-y", 0, 7},    {"y,-z,-x", 0, 7},
      {"z,-x,-y", 0, 7},   {"-y,-z,x", 0, 7},   {"-z,-x,y", 0, 7},    {"-y,z,-x", 0, 7},
      {"-y,x-y,z", 0, 7},  {"-x+y,-x,z", 0, 7}, {"x-y,x,z", 16, 23},  {"y,-x+y,z", 16, 23},
      {"-x+y,y,z", 4, 3},  {"x,x-y,z", 4, 3},   {"-x,-x+y,z", 8, 12}, {"x-y,-y,z", 8, 12},
  };
  std::set<int> codes;
  for (const Row& r : rows) {
    const int code = rotationCode(parseRot(r.rot));
    codes.insert(code);
    codes.insert(-code);
    EXPECT_EQ(SYOPFL(code), r.flag) << r.rot;
    EXPECT_EQ(SYOPFL(-code), r.negFlag) << r.rot;
  }
  // The set drops duplicates, so 32 rows with two signs give 64 only if no two matrices share a
  // code and no code is the negative of another.
  EXPECT_EQ(codes.size(), 64u);
  EXPECT_EQ(SYOPFL(193), 0);
  EXPECT_EQ(SYOPFL(-193), 7);
  EXPECT_EQ(SYOPFL(-257), 98);
  // Codes that belong to no listed rotation must give -1, since 0 is a real flag, that of the
  // identity.
  EXPECT_EQ(SYOPFL(0), -1);
  EXPECT_EQ(SYOPFL(1), -1);
}

// IORIG adds 1, 2 and 4 for an origin free along x, y and z: P 1 gives 7, P 1 m 1 gives 1 + 4 = 5.
// R 3 R has its own value 8, because its 3-fold axis runs along the cell diagonal and not along
// one cell axis.
TEST(Symlst, OriginFreedom) {
  const std::pair<const char*, int> cases[] = {
      {"P 21 21 21", 0}, {"P 1", 7},     {"P 4", 4},    {"R 3 R", 8},   {"R 3", 4},
      {"P 1 2 1", 2},    {"P 1 m 1", 5}, {"P 21/c", 0}, {"P m m 2", 4}, {"P -1", 0},
  };
  for (const auto& [symbol, iorig] : cases) {
    SpaceGroup sg;
    ASSERT_EQ(SYMINT(symbol, sg, 0, 0), 0) << symbol;
    EXPECT_EQ(sg.IORIG, iorig) << symbol;
  }
}

// The multiplicity 4 is 2 operators times 2 for the centre of symmetry. Only the 2 operators are
// printed as positions; their inverted mates are not.
TEST(Symlst, ListingOfP21c) {
  EXPECT_EQ(listing("P 21/c"),
            "\n"
            " Space group P 21/c              \n"
            " The lattice is centric   primitive monoclinic    Laue symmetry 2/m   \n"
            "  Multiplicity of a general site is   4\n"
            "  The unique axis is b\n"
            "  The symmetry of the point 0,0,0 contains 1bar\n"
            "\n"
            " The equivalent positions are:\n"
            "\n"
            " ( 1)     X      Y      Z  ( 2)    -X  1/2+Y  1/2-Z \n"
            " \n");
}

// P 4 has IORIG 4, which brings the line about z. The unique axis and 1bar lines of P 21/c must be
// absent here.
TEST(Symlst, ListingOfAnAcentricGroupWithFreeOrigin) {
  EXPECT_EQ(listing("P 4"),
            "\n"
            " Space group P 4                 \n"
            " The lattice is acentric   primitive tetragonal    Laue symmetry 4/m   \n"
            "  Multiplicity of a general site is   4\n"
            "  The location of the origin is arbitrary in z  \n"
            "\n"
            " The equivalent positions are:\n"
            "\n"
            " ( 1)     X      Y      Z  ( 2)    -Y      X      Z \n"
            " ( 3)    -X     -Y      Z  ( 4)     Y     -X      Z \n"
            " \n");
}

TEST(Symlst, HexagonalLinesAndShiftedDifferenceTexts) {
  const std::string p622 = listing("P 6 2 2");
  EXPECT_NE(
      p622.find(" ( 1)     X      Y      Z  ( 2)    X-Y     X      Z  ( 3)    -Y     X-Y     Z \n"),
      std::string::npos)
      << p622;
  EXPECT_NE(
      p622.find(" (10)    Y-X     Y     -Z  (11)    -X     Y-X    -Z  (12)    -Y     -X     -Z \n"),
      std::string::npos)
      << p622;
  int lines = 0;
  // Counts the lines that open with an operator number. With three to a line, 12 operators fill 4
  // lines.
  for (std::size_t pos = 0; (pos = p622.find("\n (", pos)) != std::string::npos; ++pos) ++lines;
  EXPECT_EQ(lines, 4);
  // A difference coordinate keeps its text behind a translation.
  const std::string p61 = listing("P 61");
  EXPECT_NE(p61.find(" ( 2)    X-Y     X  1/6+Z "), std::string::npos) << p61;
  // The 31 screw applied twice moves z by 2 x 1/3, hence 2/3+Z beside Y-X.
  const std::string p3112 = listing("P 31 1 2");
  EXPECT_NE(p3112.find("    Y-X    -X  2/3+Z "), std::string::npos) << p3112;
}

TEST(Symlst, PartialLastLineIsWritten) {
  // One operator with two to a line, and 3-fold groups with three to a line.
  EXPECT_NE(listing("P -1").find(" ( 1)     X      Y      Z \n \n"), std::string::npos);
  // The line must end right after its single operator, before the closing blank line.
  EXPECT_NE(listing("P 1").find(" ( 1)     X      Y      Z \n \n"), std::string::npos);
  const std::string p4mm = listing("P 4 m m");
  EXPECT_NE(p4mm.find("( 8)"), std::string::npos);
}

TEST(Symlst, TextGuardsPrintErr) {
  SpaceGroup sg;
  // The group is filled by hand and given straight to SYMLST, so that it can hold an operator the
  // printer has no text for.
  sg.NOPS = 1;
  sg.NCENT = 1;
  sg.LATT = 1;
  sg.LAUE = 1;
  // Row codes outside -4..4 and translations that are not listed fractions.
  sg.OPS[0] = {1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 5, 11, 0, 0, 0};
  testing::internal::CaptureStdout();
  SYMLST("P 1", sg, 6);
  const std::string out = testing::internal::GetCapturedStdout();
  // The rotation words run by columns, so the rows are x, x+y and x+z with translations 1/12, 5/12
  // and 11/12. Row 1 has a valid coordinate but an unlisted fraction, giving ERR+X; the other two
  // fail in both parts, giving ERRERR.
  EXPECT_NE(out.find(" ( 1) ERR+X  ERRERR ERRERR\n"), std::string::npos) << out;
}
