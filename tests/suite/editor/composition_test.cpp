// Unit-cell composition menu: entering and editing a composition, the computed formula weight,
// F(000), density and absorption, and the records in the experiment file.
#include "suite/editor/composition.h"

#include <gtest/gtest.h>

#include "atomdata_fixture.h"
#include "suite/runtime/format.h"

using namespace tarq;
using tarq::test::Records;

namespace {

const std::string kMenu = " Enter unit cell composition edit command (<?>,$,C,E,F,L,X) >";
const std::string kHelp =
    " Unit cell composition editing commands:\n"
    "  <?> - Type this help listing\n"
    "  $   - Enter DCL command\n"
    "  C   - Change unit cell composition\n"
    "  E   - Edit unit cell composition data\n"
    "  F   - Edit form factor information\n"
    "  L   - List unit cell composition\n"
    "  X   - Exit to phase editing menu\n"
    " You are limited to 36 atom types for all phases\n";

// A cell of 100 cubic Angstrom for phase 1.
const Records kCell = {{"CRS1  ABC   ", "    10.000    10.000     1.000"},
                       {"CRS1  ANGLES", "    90.000    90.000    90.000"}};

class Composition : public tarq::test::AtomDataSession {};

TEST_F(Composition, IronOxideInAKnownCell) {
  const int u = experiment(kCell);
  feed("C\nFE 2\nO\n3\n\nX\n");
  CMPEDT(u, 1, 1);
  // 2 Fe + 3 O: W = 2 * 55.847 + 3 * 15.999 = 159.691; density W / (100 * 0.60228) = 2.6514;
  // F(000) neutrons 2 * 9.45 + 3 * 5.803 = 36.309; X-rays 2 * 25.9904 + 3 * 7.9994 = 75.979;
  // X-ray absorption (2 * 1042 + 3 * 11.6) / 100 = 21.188 ...; neutron n1 (2 * 1.424 + 3 * 0.001) /
  // 100.
  EXPECT_EQ(shown(), " Unit cell contents not known\n" + kMenu +
                         " Enter atom type for type( 1) (<CR> to quit) >"
                         " Enter atom type for type( 2) (<CR> to quit) >"
                         " How many O       atoms are in the unit cell? >"
                         " Enter atom type for type( 3) (<CR> to quit) >"
                         " Unit cell contents for phase 1:\n"
                         " FE          2.00 O           3.00\n"
                         " F(000) neutrons =   36.31               Formula weight =    159.69\n"
                         " F(000) xrays    =   75.98               The density is       2.651\n"
                         "   X-Ray Abs. Coefs.   21.19  13.23   6.19   0.89   0.56\n"
                         " Neutron Abs. Coef.     0.00 +   0.03 Lambda\n" +
                         kMenu);
  EXPECT_EQ(records("CRS1"),
            (std::map<std::string, std::string>{
                {"CRS1  ABC   ", "    10.000    10.000     1.000"},
                {"CRS1  ANGLES", "    90.000    90.000    90.000"},
                {"CRS1  CELVOL", "   100.000"},
                {"CRS1   ATYPS", "    2"},
                {"CRS1   FRML1", "FE          2.00O           3.00"},
                {"CRS1   F000 ", "    36.309    75.979"},
                {"CRS1  DENSTY", "     2.651"},
                {"CRS1   ABSCO", "    21.19    13.23     6.19     0.89     0.56     0.00     0.03"},
            }));
  EXPECT_EQ(records(" EXPR "), (std::map<std::string, std::string>{
                                   {" EXPR  NATYP", "    2"},
                                   {" EXPR ATYP 1", "  FE          0   1.26   1.17 iron size data"},
                                   {" EXPR ATYP 2", "  O           0"},
                               }));
}

TEST_F(Composition, EditingCountsAndInsertingTypes) {
  const int u = experiment({{"CRS2  CELVOL", "   200.000"},
                            {"CRS2   ATYPS", "    1"},
                            {"CRS2   FRML1", "O           4.00"}});
  // Type and count on one line, as the prompt asks: the count is taken, then the insert question
  // is shown. A type alone asks its count, then the question.
  feed("E O 6\nE SIV 1.5\nY\nE FE 2\nN\nE SI\n3\n\nX\n");
  CMPEDT(u, 2, 2);
  EXPECT_EQ(records("CRS2   FRML1").at("CRS2   FRML1"), "O           6.00SIV         1.50");
  EXPECT_EQ(records("CRS2   ATYPS").at("CRS2   ATYPS"), "    2");
  const std::string said = shown();
  EXPECT_NE(said.find(kMenu + " Insert new atom type SIV     ? (Y,<N>) >"), std::string::npos)
      << said;
  EXPECT_NE(said.find(kMenu + " Insert new atom type FE      ? (Y,<N>) >"), std::string::npos);
  EXPECT_NE(said.find(kMenu + " How many SI      atoms are in the unit cell? >"
                              " Insert new atom type SI      ? (Y,<N>) >"),
            std::string::npos);
  EXPECT_NE(said.find(" O           6.00 SIV         1.50\n"), std::string::npos);
  EXPECT_EQ(said.find("Illegal option"), std::string::npos);
  // SIV was registered when inserted; FE was declined and is not.
  EXPECT_EQ(records(" EXPR ATYP"),
            (std::map<std::string, std::string>{{" EXPR ATYP 1", "  SIV         0"}}));
}

TEST_F(Composition, EmptyCompositionAndMissingCell) {
  const int u = experiment({});
  feed("C\n\nX\n");
  CMPEDT(u, 1, 1);
  EXPECT_EQ(shown(), " Unit cell contents not known\n" + kMenu +
                         " Enter atom type for type( 1) (<CR> to quit) >" + kMenu);
  EXPECT_EQ(records("CRS1"),
            (std::map<std::string, std::string>{{"CRS1   ATYPS", "    0"}, {"CRS1   FRML1", ""}}));

  // Without a cell there is no volume: no density, no absorption, and no CELVOL record.
  feed("C FE 1\n\nX\n");
  CMPEDT(u, 1, 1);
  EXPECT_EQ(shown(), kMenu +
                         " Enter atom type for type( 2) (<CR> to quit) >"
                         " Unit cell contents for phase 1:\n"
                         " FE          1.00\n"
                         " F(000) neutrons =    9.45               Formula weight =     55.85\n"
                         " F(000) xrays    =   25.99\n"
                         " Cell volume not known - no density or absorption coefficients\n" +
                         kMenu);
  const auto r = records("CRS1");
  EXPECT_EQ(r.count("CRS1  CELVOL") + r.count("CRS1  DENSTY") + r.count("CRS1   ABSCO"), 0u);
  EXPECT_EQ(r.at("CRS1   F000 "), "     9.450    25.990");
}

TEST_F(Composition, ThirtySixEntriesAtMost) {
  Records recs = kCell;
  std::string answers = "C\n";
  std::string frml[9];
  for (int i = 1; i <= 36; ++i) {
    const std::string n = "T" + std::to_string(i);
    recs.push_back({" EXPR ATYP" + fmtWrite("(I2)", {i}), "  " + pad(n, 8) + "    0"});
    answers += n + " " + std::to_string(i) + "\n";
    frml[(i - 1) / 4] += pad(n, 8) + fmtWrite("(F8.2)", {static_cast<float>(i)});
  }
  const int u = experiment(recs);
  feed(answers + "X\n");
  CMPEDT(u, 1, 1);
  const std::string said = shown();
  EXPECT_NE(said.find(" No more atom types can be entered\n Unit cell contents for phase 1:\n"),
            std::string::npos);
  EXPECT_EQ(said.find("type(37)"), std::string::npos);
  EXPECT_EQ(records("CRS1   ATYPS").at("CRS1   ATYPS"), "   36");
  for (int m = 1; m <= 9; ++m)
    EXPECT_EQ(records("CRS1   FRML" + std::to_string(m)).begin()->second, frml[m - 1]);
}

TEST_F(Composition, HelpIllegalOptionAndCountsThatCannotBeStored) {
  const int u = experiment(kCell);
  feed("\nQ\nC O 123456789\n12.5\n\nX\n");
  CMPEDT(u, 1, 1);
  const std::string said = shown();
  EXPECT_NE(said.find(kMenu + kHelp + kMenu + " *** Illegal option - Q - try again ***\n" + kHelp +
                      kMenu),
            std::string::npos);
  EXPECT_NE(said.find(" Value too large to be stored - try again\n How many O       atoms are in "
                      "the unit cell? >"),
            std::string::npos);
  EXPECT_EQ(records("CRS1   FRML1").at("CRS1   FRML1"), "O          12.50");
}

}  // namespace
