// Atom types: key codes, loading from the atom-data file, registration and deletion, the
// scattering data of a type, and the shipped atom-data file read with the same reader.
#include "suite/editor/atomtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "atomdata_fixture.h"
#include "suite/runtime/format.h"
#include "tests/suite/runtime/test_platform.h"

using namespace tarq;
using tarq::test::atmLine;
using tarq::test::miniAtomData;

namespace {

// Gives each test a fresh experiment on top of the small atom-data file. The base SetUp must run
// first, because it writes that file and sets TARQ before anything can be loaded; iexp_ then names
// the experiment that every ADDATY, ATYPEN and RDATFF call here works on.
class AtomTypes : public tarq::test::AtomDataSession {
 protected:
  int add(const std::string& name, std::string* text = nullptr) const {
    // The start value of -1 is neither of the results the tests expect (0 loaded, 1 refused), so a
    // call that failed to set ierr would show up.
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

// The code is the 4-column key of the X-ray line and the fragment the 6-column key of the neutron
// line. One-letter symbols stand right-aligned behind a blank. A charge or valence mark stays in
// the code only, an isotope number in the fragment only: FE+3 gives "FE+3" and "FE_   ", FE_56
// gives "FE  " and "FE_56 ".
TEST(AtomKeys, CodesAndFragments) {
  struct Case {
    const char* name;
    const char* code;
    const char* frag;
  } cases[] = {
      {"H", " H  ", " H_   "},   {"H_2", " H  ", " H_2  "},  {"O-2", " O-2", " O_   "},
      {"FE", "FE  ", "FE_   "},  {"FE+3", "FE+3", "FE_   "}, {"FE_56", "FE  ", "FE_56 "},
      {"SIV", "SIV ", "SI_   "}, {"D", " D  ", " D_   "},    {"CL-1", "CL-1", "CL_   "},
  };
  for (const Case& c : cases) {
    std::string code, frag;
    ATKEYF(pad(c.name, 8), code, frag);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(frag, c.frag) << c.name;
  }
}

TEST(AtomKeys, LineFinderTakesTheFirstMatch) {
  const std::vector<std::string> lines = {atmLine("26 FE       ", "first"),
                                          atmLine("26 FE       ", "second")};
  std::string value;
  // On a match the value is the 68 columns behind the 12-column key, blanks included.
  EXPECT_EQ(FNDREC(lines, "26 FE       ", value), 0);
  EXPECT_EQ(value, pad("first", 68));
  // The value still holds "first" from the call before, so the blank result shows that a miss
  // clears it and does not leave old data behind.
  EXPECT_EQ(FNDREC(lines, "26 FE+3     ", value), 1);
  EXPECT_EQ(value, std::string(68, ' '));
  // Symbols are passed as two columns, one-letter ones behind a blank. T counts as hydrogen, and 0
  // means that the symbol is unknown.
  EXPECT_EQ(elementNumber(" H"), 1);
  EXPECT_EQ(elementNumber(" T"), 1);
  EXPECT_EQ(elementNumber("HE"), 2);
  EXPECT_EQ(elementNumber("CF"), 98);
  EXPECT_EQ(elementNumber("XX"), 0);
}

TEST_F(AtomTypes, IonLoadsEveryRecordOfItsElement) {
  std::string text;
  // The map compared below is the full set of records, so it also fixes what is left out: the
  // neutral FE X-ray line and the isotope line FE_56 are in the file but are not loaded for FE+3.
  // The returned text is the size line, cut or padded to 53 columns.
  EXPECT_EQ(add("FE+3", &text), 0);
  EXPECT_EQ(text, pad("   1.26   1.17 iron size data", 53));
  EXPECT_EQ(
      records(" AFAC "),
      (std::map<std::string, std::string>{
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

// D and T are stored under their own symbols with values taken from hydrogen's lines: the X-ray
// line of H for both, H_2 for the neutron data of D, H_3 for that of T. H_2 keeps hydrogen's X-ray
// key and its own isotope key, so the natural H_ record is not written by any of the three.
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
  // The cases share one experiment. Each shown() returns only the output since the last call, so
  // each message is compared alone, while the records add up and are counted after the loop.
  for (const Case& c : cases) {
    EXPECT_EQ(add(c.name), 1) << c.name;
    EXPECT_EQ(shown(), c.message);
  }
  // The X-ray record written before the neutron data was missed stays.
  EXPECT_EQ(records(" AFAC ").size(), 1u);
  // This record comes from FE_54: its X-ray data sits under the plain FE code and is found, and
  // only then is the isotope line missed. The other refused names leave nothing behind.
  EXPECT_EQ(records(" AFAC ").count(" AFAC FE    "), 1u);
}

TEST_F(AtomTypes, ResonanceNeutronRecordGivesLengthAndAbsorption) {
  ASSERT_EQ(add("GD"), 0);
  ASSERT_EQ(add("FE"), 0);
  float aw = 0, b = 0;
  std::array<float, 9> fx{};
  std::array<float, 7> xab{};
  RDATFF(iexp_, "GD", aw, b, fx, xab);
  // The fields of the GD_ line behind weight and b0 are R1 to R8. R3, R6 and R8 are the three
  // resonance positions, with weights 1, R5 and R7, and R4 is the width common to them.
  const double e0 = 81.80703, r1 = 1.5, r2 = 120.5, r4 = 0.108;
  const double e[3] = {31.4, 95.0, 62.2}, w[3] = {1.0, 0.33, 0.41};
  double s1 = 0, s2 = 0, s3 = 0;
  // Here s1 is about 0.01984 - 0.02501 + 0.02091 = 0.01574, so the scattering length expected
  // below is 6.5 + 1.5 * 0.01574, about 6.5236.
  for (int k = 0; k < 3; ++k) {
    const double d = e0 - e[k], q = d * d + r4 * r4;
    s1 += w[k] * d / q;
    s2 += w[k] * d / (q * q);
    s3 += w[k] / q;
  }
  // The absorption is returned as a constant part in xab[5] and a part proportional to the
  // wavelength in xab[6]. n1 is the second, and is taken off the first, so that at wavelength 1
  // the two add up to 2.0e4 * r2 * s3.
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
  // The first five values come from the FE_XAB line. A plain neutron line has a single absorption
  // value, 1.424, which goes to xab[6]; xab[5] must be 0 here, not the value left from GD.
  EXPECT_EQ(xab, (std::array<float, 7>{1042.0f, 657.5f, 304.0f, 37.6f, 19.8f, 0.0f, 1.424f}));
  // Fields are cut by columns, seven each, not at blanks: the line runs "3.522215.3535" together,
  // and the sixth field is 15.3535.
  EXPECT_FLOAT_EQ(fx[5], 15.3535f);
  // The first field, "   1234", has no point and is scaled by four decimals to 0.1234; the second
  // has its own point and is read as 1.234.
  WRITEXP(iexp_, " AFAC FE    ", "   1234 1.234 ");
  RDATFF(iexp_, "FE", aw, b, fx, xab);
  EXPECT_FLOAT_EQ(fx[0], 0.1234f);
  EXPECT_FLOAT_EQ(fx[1], 1.234f);
  // A type without records gives zeros.
  RDATFF(iexp_, "SI", aw, b, fx, xab);
  EXPECT_EQ(aw, 0.0f);
  EXPECT_EQ(fx, (std::array<float, 9>{}));
}

// The last argument of ATYPEN is a change to the type's use count, not a new count: D is
// registered with 2 and then raised by 3 to 5. A slot record holds two blanks, the name in 8
// columns, the count in 5, then the size text. FE+3 shows that a type registered with a change of
// 0 stays, with count 0.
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

// ATYPEN asks until a name loads, then puts the accepted name, padded to 8 columns, back into the
// argument. The typed answers are not part of the captured output, which is why the next error
// follows the prompt on the same line.
TEST_F(AtomTypes, UnknownTypeIsAskedAgain) {
  feed("XX\nSIV\n");
  std::string name = "CU2";
  ATYPEN(iexp_, name, 0);
  EXPECT_EQ(name, "SIV     ");
  EXPECT_EQ(shown(),
            " **** Atom type CU2 improperly given ****\n Atom type not in scattering factor file - "
            "ERROR\n"
            " Enter new atom type > **** Unknown element symbol XX ****\n"
            " Atom type not in scattering factor file - ERROR\n Enter new atom type >");
  EXPECT_EQ(records(" EXPR ATYP 1").at(" EXPR ATYP 1"), "  SIV         0");
  EXPECT_EQ(records(" AFAC SIV   ").size(), 1u);
}

TEST_F(AtomTypes, ThirtySevenTypesForceAChoiceAmongTheRegistered) {
  std::string heading = " Select one of the following atom types:\n";
  std::string listing;
  // All 36 slots are filled by writing their records directly. The names T1 to T36 are not in the
  // atom-data file, so the answer can only be accepted because it is registered.
  for (int slot = 1; slot <= 36; ++slot) {
    const std::string n = "T" + std::to_string(slot);
    WRITEXP(iexp_, " EXPR ATYP" + fmtWrite("(I2)", {slot}), "  " + pad(n, 8) + "    1");
    // The heading comes again before every nine names, at slots 1, 10, 19 and 28, so the expected
    // text has four blocks.
    if ((slot - 1) % 9 == 0) listing += heading + " ";
    listing += pad(n, 8);
    if (slot % 9 == 0) listing += "\n";
  }
  WRITEXP(iexp_, " EXPR  NATYP", "   36");
  feed("t7\n");
  std::string name = "FE";
  ATYPEN(iexp_, name, 2);
  EXPECT_EQ(name, "T7      ");
  EXPECT_EQ(shown(),
            " No more atom types can be used - ERROR\n" + listing + " Enter new atom type >");
  // The lower-case answer finds T7, and the change asked for FE goes to it: 1 + 2 = 3. No
  // scattering data is loaded for a type picked this way.
  EXPECT_EQ(records(" EXPR ATYP 7").at(" EXPR ATYP 7"), "  T7          3");
  EXPECT_EQ(records(" AFAC").size(), 0u);
}

TEST_F(AtomTypes, TarqIsFoundInAnyCaseAndMustBeSet) {
  const std::string value = tarq_.string();
  tarq::test::unsetEnv("TARQ");
  tarq::test::setEnv("Tarq", value.c_str());
  EXPECT_EQ(add("O"), 0);
  tarq::test::unsetEnv("Tarq");
  // The statement runs in a child process, so the stop does not end the test, which goes on with a
  // TARQ of blanks only; that counts as undefined too.
  EXPECT_EXIT(add("O"), ::testing::ExitedWithCode(1),
              "STOP ERROR - Environment variable TARQ is undefined");
  tarq::test::setEnv("TARQ", "   ");
  EXPECT_EXIT(add("O"), ::testing::ExitedWithCode(1), "Environment variable TARQ is undefined");
}

TEST_F(AtomTypes, GroupLimitsAndAnUnfinishedFile) {
  // 26 data lines of iron: the first 24 are kept, with a warning.
  std::vector<std::string> lines = {atmLine("26 iron")};
  // These 24 isotope lines use up the limit, so the X-ray line of FE that follows is number 25 and
  // is dropped. That is why add("FE") fails with two messages, although the line is in the file.
  for (int i = 0; i < 24; ++i)
    lines.push_back(atmLine("26 FE_" + std::to_string(i), " 55.847  9.45"));
  lines.push_back(atmLine("26 FE       ", "11.7695"));
  lines.push_back(atmLine("26 FE_      ", " 55.847  9.45"));
  lines.push_back("99");  // short lines are padded
  writeAtomData(lines);
  EXPECT_EQ(add("FE"), 1);
  EXPECT_EQ(
      shown(),
      " **** More than 24 lines for element 26 in the atom data file - the rest is ignored ****\n"
      " **** No X-ray scattering factors available for FE  ****\n");
  // 24 kept lines and the line that ended the group, which is returned last.
  EXPECT_EQ(readElementGroup(26).size(), 25u);
  EXPECT_EQ(readElementGroup(26).back(), pad("99", 80));
  // A file that ends inside the group of the element read stops the run.
  writeAtomData({atmLine("26 iron"), atmLine("26 FE       ", "11.7695")});
  EXPECT_EXIT(add("FE"), ::testing::ExitedWithCode(1), "");
  writeAtomData({atmLine("x6 iron")});
  EXPECT_EXIT(add("FE"), ::testing::ExitedWithCode(1), "");
}

// Half a unit of the last decimal printed in each fixed-width field of a record text: the
// precision a published value can be checked to.
std::vector<double> printedPrecision(const std::string& text, std::initializer_list<int> widths,
                                     std::size_t start = 0) {
  std::vector<double> out;
  for (int w : widths) {
    // Trailing blanks must go first, since every character behind the point counts as a decimal.
    // "11.7695" has four and gives 0.00005, "  9.45" gives 0.005, and a field without a point 0.5.
    // The start must not lie beyond the end of the text, or substr throws.
    const std::string f(rtrim(text.substr(start, static_cast<std::size_t>(w))));
    start += static_cast<std::size_t>(w);
    const std::size_t point = f.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(f.size() - point - 1);
    out.push_back(0.5 * std::pow(10.0, -decimals));
  }
  return out;
}

void expectPublished(float value, double published, double printed, const std::string& what) {
  // The second term leaves room for float rounding: it grows with values above 1 and is never less
  // than 2e-6.
  EXPECT_NEAR(value, published, printed + 2e-6 * std::max(1.0, std::fabs(published))) << what;
}

// The shipped file: every line reads with the program's reader, every element of the element
// table and every ion and isotope it lists loads, and values match the public tables (CCP4's
// atomsf.lib, periodictable, xraylib) to the precision they are printed with.
TEST_F(AtomTypes, ShippedAtomDataFile) {
  // Replaces the scratch directory of the fixture, so that add() reads the same shipped file that
  // is scanned below.
  const std::string root = std::string(TARQ_TEST_DATA) + "/../..";
  tarq::test::setEnv("TARQ", root.c_str());
  std::ifstream f(root + "/data/atmdata.dat", std::ios::binary);
  ASSERT_TRUE(f);
  std::vector<std::string> types;                         // every X-ray and neutron line as a type
  std::vector<std::pair<std::string, std::string>> mags;  // magnetic lines: stored key and value
  std::map<int, int> groupLines;
  std::map<int, std::string>
      elementLines;  // "X" and "N" for its neutral X-ray and natural neutron lines
  std::string line, last;
  int lineNo = 0, lastZ = 0;
  while (std::getline(f, line)) {
    ++lineNo;
    // The file is read in binary, so a carriage return would count as column 81 and fail here.
    ASSERT_EQ(line.size(), 80u) << "line " << lineNo;
    int z = 0;
    ASSERT_EQ(fmtRead(line.substr(0, 2), "(I2)", {&z}), 0) << "line " << lineNo;
    ASSERT_GE(z, lastZ) << "line " << lineNo;
    // The first line of each element is its heading. It holds no data and is not counted against
    // the limit of 24.
    const bool heading = z != lastZ;
    lastZ = z;
    last = line;
    if (heading || z == 0 || z == 99) continue;
    ++groupLines[z];
    const std::string key = line.substr(0, 12);
    EXPECT_EQ(key.substr(0, 3), fmtWrite("(I2)", {z}) + " ") << "line " << lineNo;
    std::string symbol = key.substr(3, 2);
    if (symbol[0] == ' ') symbol.erase(0, 1);
    // Column 6 tells the kinds apart: an underscore marks neutron and other element data, anything
    // else an X-ray or magnetic line, with the M or N of a magnetic one in column 9.
    if (key[5] != '_') {
      const std::string type = symbol + std::string(rtrim(key.substr(5, 2)));
      if (key[8] == ' ') {
        types.push_back(type);  // X-ray
        if (type == symbol) elementLines[z] += "X";
        // Nine fields of seven columns. Each needs its own point, because the reader would scale a
        // field without one by four decimals.
        for (std::size_t c = 12; c < 75; c += 7)
          EXPECT_NE(line.substr(c, 7).find('.'), std::string::npos) << line;
      } else {
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end())
            << "no X-ray line before " << line;
        mags.emplace_back(" AFAC " + key.substr(3, 4) + " " + key[8], line.substr(12));
      }
      continue;
    }
    const std::string suffix(rtrim(key.substr(6)));
    if (suffix == "XAN" || suffix == "XAB" || suffix == "SIZ") continue;
    EXPECT_EQ(line.substr(64, 2), "  ") << line;  // the plain neutron form
    if (suffix.empty()) elementLines[z] += "N";
    // Hydrogen's isotopes are tried under the names D and T, whose records are made from the H_2
    // and H_3 lines.
    types.push_back(symbol == "H" && suffix == "2"   ? "D"
                    : symbol == "H" && suffix == "3" ? "T"
                    : suffix.empty()                 ? symbol
                                                     : symbol + "_" + suffix);
  }
  EXPECT_EQ(last.substr(0, 2), "99");
  // Every element from hydrogen to californium, each group within what the reader holds.
  EXPECT_EQ(groupLines.size(), 98u);
  for (const auto& [z, n] : groupLines) EXPECT_LE(n, 24) << z;
  for (const std::string& t : types) EXPECT_EQ(add(t), 0) << t << shown();
  // "XN" means exactly one neutral X-ray line and, after it, exactly one natural neutron line.
  for (const auto& [z, kinds] : elementLines)
    EXPECT_EQ(kinds, "XN") << z;  // the element's own lines
  for (const char* t :
       {"H", "D", "T", "H-1", "O-1", "SIV", "SI+4", "FE+2", "FE+3", "CL-1", "U+6", "CF", "FE_56"})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  // Magnetic lines are copied for the types that reach them.
  const auto stored = records(" AFAC ");
  // Keeps the loop below from passing on an empty or nearly empty list.
  EXPECT_GE(mags.size(), 100u);
  for (const auto& [k, v] : mags) {
    const auto it = stored.find(k);
    ASSERT_NE(it, stored.end()) << k;
    EXPECT_EQ(rtrim(it->second), rtrim(v)) << k;
  }

  // clang-format off
  struct Spot {
    const char* name;
    double aw, b;
    std::array<double, 9> fx;
  } spots[] = {
      {"FE", 55.845, 9.45, {11.7695, 4.7611, 7.3573, 0.3072, 3.5222, 15.3535, 2.3045, 76.8805, 1.0369}},
      {"O", 15.9994, 5.805, {3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.867, 32.9089, 0.2508}},
      {"CL-1", 35.453, 9.5792, {18.2915, 0.0066, 7.2084, 1.1717, 6.5337, 19.5424, 2.3386, 60.4486, -16.378}},
      {"U", 238.02891, 8.417, {36.0228, 0.5293, 23.4128, 3.3253, 14.9491, 16.0927, 4.188, 100.613, 13.3966}},
      {"K", 39.0983, 3.67, {8.2186, 12.7949, 7.4398, 0.7748, 1.0519, 213.187, 0.8659, 41.6841, 1.4228}},
      {"FE_56", 55.9349421, 10.1, {11.7695, 4.7611, 7.3573, 0.3072, 3.5222, 15.3535, 2.3045, 76.8805, 1.0369}},
      {"D", 2.014101778, 6.674, {0.493002, 10.5109, 0.322912, 26.1257, 0.140191, 3.14236, 0.04081, 57.7997, 0.003038}},
  };
  // clang-format on
  for (const Spot& s : spots) {
    float aw = 0, b = 0;
    std::array<float, 9> fx{};
    std::array<float, 7> xab{};
    ASSERT_EQ(add(s.name), 0) << s.name;
    RDATFF(iexp_, s.name, aw, b, fx, xab);
    std::string code, frag;
    ATKEYF(pad(s.name, 8), code, frag);
    // The tolerances are taken from the stored texts themselves, so each value is held to the
    // decimals that its own field prints.
    const auto x =
        printedPrecision(records(" AFAC ").at(" AFAC " + code + "  "), {7, 7, 7, 7, 7, 7, 7, 7, 7});
    const auto n = printedPrecision(records(" AFAC ").at(" AFAC " + frag), {7, 6});
    expectPublished(aw, s.aw, n[0], std::string(s.name) + " weight");
    expectPublished(b, s.b, n[1], std::string(s.name) + " b");
    for (int i = 0; i < 9; ++i)
      expectPublished(fx[i], s.fx[i], x[i], std::string(s.name) + " X-ray " + std::to_string(i));
  }
  float aw = 0, b = 0;
  std::array<float, 9> fx{};
  std::array<float, 7> xab{};
  // Iron's 1/v absorption: 2.56 barns at 1.798 Angstrom; its total X-ray cross-section at Cu
  // K-alpha1, 301.07 cm2/g (xraylib), in barns per atom.
  RDATFF(iexp_, "FE", aw, b, fx, xab);
  EXPECT_NEAR(xab[5] + xab[6] * 1.798f, 2.56f, 1e-3);
  // 301.07 cm2/g times the weight 55.845, divided by 0.60221, is about 27919 barns per atom; the
  // tolerance of 0.5 fits a value printed in whole barns.
  expectPublished(xab[2], 27918.7, 0.5, "Fe cross-section at Cu K-alpha1");
  // Magnetic <j0> and <j2> of Fe3+ (A a B b C c, a fourth term 0, D; then g).
  const auto stored2 = records(" AFAC ");
  // Nine published values stand for a record of 7-column fields only; a tenth adds the 5-column
  // field at the end of the N line. A failed ASSERT in here leaves only the lambda, and the checks
  // after the call still run.
  const auto magnetic = [&](const std::string& k, std::initializer_list<double> published) {
    const std::string text = stored2.at(k);
    std::vector<int> widths(9, 7);
    if (published.size() == 10) widths.push_back(5);
    std::size_t start = 0;
    int i = 0;
    for (double p : published) {
      const int w = widths[static_cast<std::size_t>(i)];
      float v = 0;
      ASSERT_EQ(fmtRead(text.substr(start, static_cast<std::size_t>(w)),
                        "(F" + std::to_string(w) + ".0)", {&v}),
                0);
      expectPublished(v, p, printedPrecision(text, {w}, start)[0],
                      k + " field " + std::to_string(i));
      start += static_cast<std::size_t>(w);
      ++i;
    }
  };
  magnetic(" AFAC FE+3 M", {0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0, 0, 0.0044});
  magnetic(" AFAC FE+3 N", {1.3602, 11.998, 1.5188, 5.003, 0.4705, 1.991, 0, 0, 0.0038, 2.0});
  // Copper's anomalous dispersion at Cu K-alpha1 (the third pair): f' -2.0071, f'' 0.6045.
  const std::string xan = stored2.at(" AFAC CU_XAN");
  float fp = 0, fpp = 0;
  ASSERT_EQ(fmtRead(xan.substr(25, 12), "(2F6.0)", {&fp, &fpp}), 0);
  const auto xp = printedPrecision(xan, {6, 6}, 25);
  expectPublished(fp, -2.00709, xp[0], "Cu f' at Cu K-alpha1");
  expectPublished(fpp, 0.604531, xp[1], "Cu f'' at Cu K-alpha1");
}

}  // namespace
