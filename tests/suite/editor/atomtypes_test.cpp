// Atom types: key codes, loading from the atom-data file, registration and deletion, the
// scattering data of a type, and the shipped atom-data file read with the same reader.
#include "suite/editor/atomtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "atomdata_fixture.h"
#include "suite/store/format.h"

using namespace tarq;
using tarq::test::atmLine;
using tarq::test::miniAtomData;

namespace {

class AtomTypes : public tarq::test::AtomDataSession {
 protected:
  int add(const std::string& name, std::string* text = nullptr) {
    int ierr = -1;
    std::string t;
    ADDATY(iexp_, name, ierr, t);
    if (text) *text = t;
    return ierr;
  }
  int iexp_ = 0;
  void SetUp() override {
    AtomDataSession::SetUp();
    iexp_ = experiment({});
  }
};

TEST(AtomKeys, CodesAndFragments) {
  struct Case {
    const char* name;
    const char* code;
    const char* frag;
  } cases[] = {
      {"H", " H  ", " H_   "},   {"H_2", " H  ", " H_2  "},  {"O-2", " O-2", " O_   "},
      {"FE", "FE  ", "FE_   "},  {"FE+3", "FE+3", "FE_   "}, {"FE_56", "FE  ", "FE_56 "},
      {"SIV", "SIV ", "SI_   "}, {"D", " D  ", " D_   "},   {"CL-1", "CL-1", "CL_   "},
  };
  for (const Case& c : cases) {
    std::string code, frag;
    ATKEYF(pad(c.name, 8), code, frag);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(frag, c.frag) << c.name;
  }
}

TEST(AtomKeys, LineFinderTakesTheFirstMatch) {
  const std::vector<std::string> lines = {atmLine("26 FE       ", "first"), atmLine("26 FE       ", "second")};
  std::string value;
  EXPECT_EQ(FNDREC(lines, "26 FE       ", value), 0);
  EXPECT_EQ(value, pad("first", 68));
  EXPECT_EQ(FNDREC(lines, "26 FE+3     ", value), 1);
  EXPECT_EQ(value, std::string(68, ' '));
  EXPECT_EQ(elementNumber(" H"), 1);
  EXPECT_EQ(elementNumber(" T"), 1);
  EXPECT_EQ(elementNumber("HE"), 2);
  EXPECT_EQ(elementNumber("CF"), 98);
  EXPECT_EQ(elementNumber("XX"), 0);
}

TEST_F(AtomTypes, IonLoadsEveryRecordOfItsElement) {
  std::string text;
  EXPECT_EQ(add("FE+3", &text), 0);
  EXPECT_EQ(text, pad("   1.26   1.17 iron size data", 53));
  EXPECT_EQ(records(" AFAC "), (std::map<std::string, std::string>{
                                    {" AFAC FE+3  ", "11.1764 4.6147 7.3863 0.3005 3.394811.6729 0.072438.5566 0.9707"},
                                    {" AFAC FE+3 M", " 0.397213.2442 0.6295 4.9034-0.0314 0.3496    0.0    0.0 0.0044"},
                                    {" AFAC FE+3 N", " 1.360211.9976 1.5188 5.0025 0.4705 1.9914    0.0    0.0 0.0038  2.0"},
                                    {" AFAC FE_   ", " 55.847  9.45   0.0 1.424"},
                                    {" AFAC FE_SIZ", "   1.26   1.17 iron size data"},
                                    {" AFAC FE_XAB", " 1042.0 657.5 304.0  37.6  19.8"},
                                    {" AFAC FE_XAN", " -1.28 0.790 -2.09 0.586 -1.11  3.19  0.35  0.85  0.29  0.55"},
                                }));
  EXPECT_EQ(shown(), "");
}

TEST_F(AtomTypes, HydrogenIsotopesUseHydrogensLines) {
  EXPECT_EQ(add("D"), 0);
  EXPECT_EQ(add("T"), 0);
  EXPECT_EQ(add("H_2"), 0);
  const auto r = records(" AFAC ");
  const std::string hx = " 0.4899 20.659 0.2620 7.7404 0.1968 49.552 0.0499 2.2016 0.0013";
  EXPECT_EQ(r.at(" AFAC  D    "), hx);
  EXPECT_EQ(r.at(" AFAC  T    "), hx);
  EXPECT_EQ(r.at(" AFAC  H    "), hx);
  EXPECT_EQ(r.at(" AFAC  D_   "), " 2.0141 6.671   0.0 0.003");
  EXPECT_EQ(r.at(" AFAC  T_   "), " 3.0160 4.792   0.0   0.0");
  EXPECT_EQ(r.at(" AFAC  H_2  "), " 2.0141 6.671   0.0 0.003");
  EXPECT_EQ(r.count(" AFAC  H_   "), 0u);
  EXPECT_EQ(r.at(" AFAC  D_XAB"), "");  // a missing line gives a blank record
}

TEST_F(AtomTypes, BadNamesAndMissingData) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"CU2", " **** Atom type CU2 improperly given ****\n"},
      {"fe", " **** Atom type fe improperly given ****\n"},
      {"XX", " **** Unknown element symbol XX ****\n"},
      {"CV", " **** Unknown element symbol CV ****\n"},
      {"O-2", " **** No X-ray scattering factors available for  O-2****\n"},
      {"CU", " **** No X-ray scattering factors available for CU  ****\n"},  // not in the file
      {"FE_54", " **** No neutron data available for isotope FE_54  ****\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add(c.name), 1) << c.name;
    EXPECT_EQ(shown(), c.message);
  }
  // The X-ray record written before the neutron data was missed stays.
  EXPECT_EQ(records(" AFAC ").size(), 1u);
  EXPECT_EQ(records(" AFAC ").count(" AFAC FE    "), 1u);
}

TEST_F(AtomTypes, ResonanceNeutronRecordGivesLengthAndAbsorption) {
  ASSERT_EQ(add("GD"), 0);
  ASSERT_EQ(add("FE"), 0);
  float aw = 0, b = 0;
  std::array<float, 9> fx{};
  std::array<float, 7> xab{};
  RDATFF(iexp_, "GD", aw, b, fx, xab);
  const double e0 = 81.80703, r1 = 1.5, r2 = 120.5, r4 = 0.108;
  const double e[3] = {31.4, 95.0, 62.2}, w[3] = {1.0, 0.33, 0.41};
  double s1 = 0, s2 = 0, s3 = 0;
  for (int k = 0; k < 3; ++k) {
    const double d = e0 - e[k], q = d * d + r4 * r4;
    s1 += w[k] * d / q;
    s2 += w[k] * d / (q * q);
    s3 += w[k] / q;
  }
  const double n1 = 6.544e6 * r2 * s2;
  EXPECT_FLOAT_EQ(aw, 157.25f);
  EXPECT_FLOAT_EQ(b, static_cast<float>(6.5 + r1 * s1));
  EXPECT_FLOAT_EQ(xab[6], static_cast<float>(n1));
  EXPECT_FLOAT_EQ(xab[5], static_cast<float>(2.0e4 * r2 * s3 - n1));
  EXPECT_FLOAT_EQ(fx[0], 25.0709f);
  // A plain record keeps its fields; the X-ray record reads with four implied decimals.
  RDATFF(iexp_, "FE", aw, b, fx, xab);
  EXPECT_FLOAT_EQ(aw, 55.847f);
  EXPECT_FLOAT_EQ(b, 9.45f);
  EXPECT_EQ(xab, (std::array<float, 7>{1042.0f, 657.5f, 304.0f, 37.6f, 19.8f, 0.0f, 1.424f}));
  EXPECT_FLOAT_EQ(fx[5], 15.3535f);
  WRITEXP(iexp_, " AFAC FE    ", "   1234 1.234 ");
  RDATFF(iexp_, "FE", aw, b, fx, xab);
  EXPECT_FLOAT_EQ(fx[0], 0.1234f);
  EXPECT_FLOAT_EQ(fx[1], 1.234f);
  // A type without records gives zeros.
  RDATFF(iexp_, "SI", aw, b, fx, xab);
  EXPECT_EQ(aw, 0.0f);
  EXPECT_EQ(fx, (std::array<float, 9>{}));
}

TEST_F(AtomTypes, RegistrationCountsAndDeletion) {
  std::string name = "D_2";
  ATYPEN(iexp_, name, 2);
  EXPECT_EQ(name, "D       ");
  name = "FE+3";
  ATYPEN(iexp_, name, 0);
  name = "D";
  ATYPEN(iexp_, name, 3);
  EXPECT_EQ(records(" EXPR "), (std::map<std::string, std::string>{
                                   {" EXPR  NATYP", "    2"},
                                   {" EXPR ATYP 1", "  D           5"},
                                   {" EXPR ATYP 2", "  FE+3        0   1.26   1.17 iron size data"},
                               }));
  name = "D";
  ATYPEN(iexp_, name, -5);  // count 0: the type goes
  name = "SI";
  ATYPEN(iexp_, name, -1);  // a new type never starts below 0; it takes the free slot 1
  EXPECT_EQ(records(" EXPR "), (std::map<std::string, std::string>{
                                   {" EXPR  NATYP", "    2"},
                                   {" EXPR ATYP 1", "  SI          0"},
                                   {" EXPR ATYP 2", "  FE+3        0   1.26   1.17 iron size data"},
                               }));
  EXPECT_EQ(shown(), "");
}

TEST_F(AtomTypes, UnknownTypeIsAskedAgain) {
  feed("XX\nSIV\n");
  std::string name = "CU2";
  ATYPEN(iexp_, name, 0);
  EXPECT_EQ(name, "SIV     ");
  EXPECT_EQ(shown(),
            " **** Atom type CU2 improperly given ****\n Atom type not in scattering factor file - ERROR\n"
            " Enter new atom type > **** Unknown element symbol XX ****\n"
            " Atom type not in scattering factor file - ERROR\n Enter new atom type >");
  EXPECT_EQ(records(" EXPR ATYP 1").at(" EXPR ATYP 1"), "  SIV         0");
  EXPECT_EQ(records(" AFAC SIV   ").size(), 1u);
}

TEST_F(AtomTypes, ThirtySevenTypesForceAChoiceAmongTheRegistered) {
  std::string heading = " Select one of the following atom types:\n";
  std::string listing;
  for (int slot = 1; slot <= 36; ++slot) {
    const std::string n = "T" + std::to_string(slot);
    WRITEXP(iexp_, " EXPR ATYP" + fmtWrite("(I2)", {slot}), "  " + pad(n, 8) + "    1");
    if ((slot - 1) % 9 == 0) listing += heading + " ";
    listing += pad(n, 8);
    if (slot % 9 == 0) listing += "\n";
  }
  WRITEXP(iexp_, " EXPR  NATYP", "   36");
  feed("t7\n");
  std::string name = "FE";
  ATYPEN(iexp_, name, 2);
  EXPECT_EQ(name, "T7      ");
  EXPECT_EQ(shown(), " No more atom types can be used - ERROR\n" + listing + " Enter new atom type >");
  EXPECT_EQ(records(" EXPR ATYP 7").at(" EXPR ATYP 7"), "  T7          3");
  EXPECT_EQ(records(" AFAC").size(), 0u);
}

TEST_F(AtomTypes, TarqIsFoundInAnyCaseAndMustBeSet) {
  const std::string value = tarq_.string();
  ::unsetenv("TARQ");
  ::setenv("Tarq", value.c_str(), 1);
  EXPECT_EQ(add("O"), 0);
  ::unsetenv("Tarq");
  EXPECT_EXIT(add("O"), ::testing::ExitedWithCode(1), "STOP ERROR - Environment variable TARQ is undefined");
  ::setenv("TARQ", "   ", 1);
  EXPECT_EXIT(add("O"), ::testing::ExitedWithCode(1), "Environment variable TARQ is undefined");
}

TEST_F(AtomTypes, GroupLimitsAndAnUnfinishedFile) {
  // 26 data lines of iron: the first 24 are kept, with a warning.
  std::vector<std::string> lines = {atmLine("26 iron")};
  for (int i = 0; i < 24; ++i) lines.push_back(atmLine("26 FE_" + std::to_string(i), " 55.847  9.45"));
  lines.push_back(atmLine("26 FE       ", "11.7695"));
  lines.push_back(atmLine("26 FE_      ", " 55.847  9.45"));
  lines.push_back("99");  // short lines are padded
  writeAtomData(lines);
  EXPECT_EQ(add("FE"), 1);
  EXPECT_EQ(shown(),
            " **** More than 24 lines for element 26 in the atom data file - the rest is ignored ****\n"
            " **** No X-ray scattering factors available for FE  ****\n");
  EXPECT_EQ(readElementGroup(26).size(), 25u);
  EXPECT_EQ(readElementGroup(26).back(), pad("99", 80));
  // A file that ends inside the group of the element read stops the run.
  writeAtomData({atmLine("26 iron"), atmLine("26 FE       ", "11.7695")});
  EXPECT_EXIT(add("FE"), ::testing::ExitedWithCode(1), "");
  writeAtomData({atmLine("x6 iron")});
  EXPECT_EXIT(add("FE"), ::testing::ExitedWithCode(1), "");
}

// The shipped file: every X-ray and neutron line it holds loads through the reader, and
// values match the published tables to the printed precision.
TEST_F(AtomTypes, ShippedAtomDataFile) {
  const std::string root = std::string(TARQ_TEST_DATA) + "/../..";
  ::setenv("TARQ", root.c_str(), 1);
  std::ifstream f(root + "/data/atmdata.dat", std::ios::binary);
  ASSERT_TRUE(f);
  std::vector<std::string> types;
  std::string line, last;
  int lineNo = 0, lastZ = 0;
  while (std::getline(f, line)) {
    ++lineNo;
    ASSERT_EQ(line.size(), 80u) << "line " << lineNo;
    int z = 0;
    ASSERT_EQ(fmtRead(line.substr(0, 2), "(I2)", {&z}), 0) << "line " << lineNo;
    ASSERT_GE(z, lastZ) << "line " << lineNo;
    const bool heading = z != lastZ;
    lastZ = z;
    last = line;
    if (heading || z == 0 || z == 99) continue;
    const std::string key = line.substr(0, 12);
    std::string symbol = key.substr(3, 2);
    if (symbol[0] == ' ') symbol.erase(0, 1);
    if (key[5] != '_') {
      if (key[8] == ' ') types.push_back(symbol + std::string(rtrim(key.substr(5, 2))));  // X-ray
      continue;
    }
    const std::string suffix(rtrim(key.substr(6)));
    if (suffix == "XAN" || suffix == "XAB" || suffix == "SIZ") continue;
    types.push_back(symbol == "H" && suffix == "2" ? "D" : symbol == "H" && suffix == "3" ? "T"
                    : suffix.empty()                ? symbol
                                                    : symbol + "_" + suffix);
  }
  EXPECT_EQ(last.substr(0, 2), "99");
  EXPECT_GE(types.size(), 40u);
  for (const std::string& t : types) EXPECT_EQ(add(t), 0) << t << shown();
  for (const char* el : {"H", "C", "N", "O", "NA", "MG", "AL", "SI", "P", "S", "CL", "K", "CA", "FE", "CU", "U"})
    EXPECT_NE(std::find(types.begin(), types.end(), el), types.end()) << el;

  struct Spot {
    const char* name;
    float aw, b;
    std::array<float, 9> fx;
  } spots[] = {
      {"FE", 55.847f, 9.45f, {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f}},
      {"O", 15.9994f, 5.803f, {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f}},
      {"CL-1", 35.4527f, 9.577f, {18.2915f, 0.0066f, 7.2084f, 1.1717f, 6.5337f, 19.5424f, 2.3386f, 60.4486f, -16.378f}},
      {"U", 238.029f, 8.417f, {36.0228f, 0.5293f, 23.4128f, 3.3253f, 14.9491f, 16.0927f, 4.188f, 100.613f, 13.3966f}},
      {"K", 39.0983f, 3.67f, {8.2186f, 12.7949f, 7.4398f, 0.7748f, 1.0519f, 213.187f, 0.8659f, 41.6841f, 1.4228f}},
  };
  for (const Spot& s : spots) {
    float aw = 0, b = 0;
    std::array<float, 9> fx{};
    std::array<float, 7> xab{};
    RDATFF(iexp_, s.name, aw, b, fx, xab);
    EXPECT_NEAR(aw, s.aw, 5e-4) << s.name;
    EXPECT_NEAR(b, s.b, 5e-4) << s.name;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(fx[i], s.fx[i], 5e-4 * std::max(1.0f, std::fabs(s.fx[i]))) << s.name;
  }
  // Iron's 1/v absorption: 2.56 barns at 1.798 Angstrom.
  float aw = 0, b = 0;
  std::array<float, 9> fx{};
  std::array<float, 7> xab{};
  RDATFF(iexp_, "FE", aw, b, fx, xab);
  EXPECT_NEAR(xab[5] + xab[6] * 1.798f, 2.56f, 1e-3);
}

}  // namespace
