// Form-factor editing: data files, the data-point editor, the least-squares fit, the X-ray and
// magnetic editors with their stored coefficients, and the neutron scattering length.
#include "suite/editor/formfactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atomdata_fixture.h"
#include "suite/editor/atomtypes.h"
#include "suite/plot/device.h"
#include "suite/runtime/format.h"
#include "suite/store/runstart.h"
#include "tests/suite/runtime/test_platform.h"

using namespace tarq;

namespace {

using Coef = std::array<float, 9>;

const Coef kFe = {11.7695f, 4.7611f, 7.3573f,  0.3072f, 3.5222f,
                  15.3535f, 2.3045f, 76.8805f, 1.0369f};

float formFactor(const Coef& c, float s) {
  float f = c[8];
  for (int k = 0; k < 4; ++k) f += c[2 * k] * std::exp(-c[2 * k + 1] * s * s);
  return f;
}

class FormFactor : public tarq::test::AtomDataSession {
 protected:
  // A data file with a short path: the file-name answer holds 80 characters.
  std::string dataFile(const std::string& name, const std::string& content) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ff" + std::to_string(tarq::test::processId()) + name))
                                 .string();
    std::ofstream(path, std::ios::binary) << content;
    files_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& f : files_) std::filesystem::remove(f);
    AtomDataSession::TearDown();
  }
  std::vector<std::string> files_;
  int withIron() {
    return experiment(
        {{" AFAC FE    ", "11.7695 4.7611 7.3573 0.3072 3.522215.3535 2.304576.8805 1.0369"},
         {" AFAC FE_   ", " 55.847  9.45   0.0 1.424 rest of the record"},
         {" AFAC FE+3  ", "11.1764 4.6147 7.3863 0.3005 3.394811.6729 0.072438.5566 0.9707"},
         {" AFAC FE+3 M", " 0.397213.2442 0.6295 4.9034-0.0314 0.3496    0.0    0.0 0.0044"}});
  }
  static Coef readBack(const std::string& text, const char* format = "(9F7.4)") {
    Coef c{};
    EXPECT_EQ(
        fmtRead(text, format, {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]}), 0);
    return c;
  }
};

const std::string kXrayHelpNoFit =
    "  <?> - Type this help listing\n"
    "  A a - Edit X-ray form factor data for atom type \"a\"\n"
    "  C   - Change values of coefficients \n"
    "  E   - Edit form factor data\n"
    "  L   - List the current values and information\n"
    "  R   - Read form factor data from file \n"
    "  P   - Plot form factor curve\n"
    "  U   - Update experiment file with coefficients\n"
    "  X   - Exit to least squares editing menu\n";
const std::string kXrayList =
    " F-factor is expressed in the form : \n"
    " A(I)*EXP(-B(I)*SQ) + C , I=1 to 4\n"
    " where SQ is (Sin theta/lambda)**2 \n"
    " X-ray form-factor coeffs.  for FE are\n"
    " A1,B1,A2,B2  =  11.76950   4.76110   7.35730   0.30720\n"
    " A3,B3,A4,B4,C=   3.52220  15.35350   2.30450  76.88050   1.03690\n"
    " ff(0) =   25.99040\n";
const std::string kXrayMenu = "  X-ray form factor editing options - (<?>,A,C,E,L,P,R,U,X) >";

TEST_F(FormFactor, DataFileStopsAtTheFirstLineThatIsNotTwoNumbers) {
  const int u = withIron();
  const std::string file = dataFile("fe.dat", "0.10 5.2 extra\r\n0.20,4.8\nx y\n0.30 4.0\n");
  feed("FE\nR\n" + file + "\nE\nL\nX\nX\n");
  EDTXFF(u);
  EXPECT_EQ(shown(), "  Enter atom type  >" + kXrayList + kXrayMenu +
                         "  Enter form factor file name ($,QUIT) >" +
                         " Reading from data file: " + pad(file, 80) + "\n  2 points in file.\n" +
                         "  X-ray form factor editing options - (<?>,A,C,E,F,L,P,R,U,X) >"
                         "  Form factor data editing options - (<?>,D,I,L,M,R,X) >"
                         " #  Sin-theta/lambda   Form factor\n"
                         "  1           0.1000           5.2000\n"
                         "  2           0.2000           4.8000\n"
                         "  Form factor data editing options - (<?>,D,I,L,M,R,X) >"
                         "  X-ray form factor editing options - (<?>,A,C,E,F,L,P,R,U,X) >");
}

// Blanks around a comma belong to that one separator, as in free-format reading.
TEST_F(FormFactor, DataFileCommasWithBlanksAroundThem) {
  const int u = withIron();
  const std::string file =
      dataFile("commas.dat", "0.1 , 5.2\n0.2 ,4.8\n0.3,  4.4\n0.4\t,\t4.0\n 0.5 , 3.6 , 9\nx y\n");
  feed("FE\nR\n" + file + "\nE\nL\nX\nX\n");
  EDTXFF(u);
  const std::string said = shown();
  EXPECT_NE(said.find("\n  5 points in file.\n"), std::string::npos) << said;
  EXPECT_NE(said.find(" #  Sin-theta/lambda   Form factor\n"
                      "  1           0.1000           5.2000\n"
                      "  2           0.2000           4.8000\n"
                      "  3           0.3000           4.4000\n"
                      "  4           0.4000           4.0000\n"
                      "  5           0.5000           3.6000\n"),
            std::string::npos)
      << said;
}

TEST_F(FormFactor, MissingFilesAreAskedAgainAndAtMostOneHundredPointsKept) {
  const int u = withIron();
  std::string lines;
  for (int i = 0; i < 120; ++i)
    lines += std::to_string(0.01 * i) + " " + std::to_string(20.0 - 0.1 * i) + "\n";
  const std::string file = dataFile("many.dat", lines);
  feed("FE\nR\nnone.dat\n" + file + "\nE\nI\nL\nX\nX\n");
  EDTXFF(u);
  const std::string said = shown();
  EXPECT_NE(said.find(" File does not exist\n  Enter form factor file name ($,QUIT) > Reading from "
                      "data file: "),
            std::string::npos);
  EXPECT_NE(said.find(" Only the first 100 points are kept\n100 points in file.\n"),
            std::string::npos);
  EXPECT_NE(said.find(" No more points can be added.\n"), std::string::npos);
  EXPECT_NE(said.find(" *** Illegal option - I - try again ***\n"), std::string::npos);
  EXPECT_NE(
      said.find(" 99           0.9800          10.2000\n100           0.9900          10.1000\n"),
      std::string::npos);
  EXPECT_EQ(said.find("101 "), std::string::npos);
}

TEST_F(FormFactor, QuitAtTheFileQuestionEndsTheRun) {
  const int u = withIron();
  feed("FE\nR\nQUIT\n");
  EXPECT_EXIT(EDTXFF(u), ::testing::ExitedWithCode(0),
              "STOP Run terminated in EDTMFF statement executed");
  feed("FE+3\nR\nquit\n");
  EXPECT_EXIT(EDTMFF(u), ::testing::ExitedWithCode(0),
              "STOP Run terminated in EDTMFF statement executed");
}

TEST_F(FormFactor, FitWithoutPointsIsRefusedAndTheListingFollows) {
  const int u = withIron();
  feed("FE\nF\nX\n");
  EDTXFF(u);
  EXPECT_EQ(shown(), "  Enter atom type  >" + kXrayList + kXrayMenu +
                         " *** Illegal option - F - try again ***\n" + kXrayHelpNoFit + kXrayList +
                         kXrayMenu);
}

TEST_F(FormFactor, CoefficientsThatOverflowTheirFieldsAreStoredWithFewerDecimals) {
  const int u = withIron();
  struct Case {
    std::string type, answers;
    Coef expect;
  } cases[] = {
      {"K",
       "8.2186 12.7949 7.4398 0.7748 1.0519 213.187 0.8659 41.6841 1.4228",
       {8.2186f, 12.7949f, 7.4398f, 0.7748f, 1.0519f, 213.187f, 0.8659f, 41.6841f, 1.4228f}},
      {"N",
       "12.2126 0.0057 3.1322 9.8933 2.0125 28.9975 1.1663 0.5826 -11.529",
       {12.2126f, 0.0057f, 3.1322f, 9.8933f, 2.0125f, 28.9975f, 1.1663f, 0.5826f, -11.529f}},
      {"U",
       "36.0228 0.5293 23.4128 3.3253 14.9491 16.0927 4.188 100.613 13.3966",
       {36.0228f, 0.5293f, 23.4128f, 3.3253f, 14.9491f, 16.0927f, 4.188f, 100.613f, 13.3966f}},
      {"CL-1",
       "18.2915 0.0066 7.2084 1.1717 6.5337 19.5424 2.3386 60.4486 -16.378",
       {18.2915f, 0.0066f, 7.2084f, 1.1717f, 6.5337f, 19.5424f, 2.3386f, 60.4486f, -16.378f}},
      {"FE",
       "12345 1 1 1 1 1 1 1 2",
       {12345.0f, 1, 1, 1, 1, 1, 1, 1, 2}},  // no decimals, a point kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    feed(c.type + "\nC\n" + c.answers + "\nU\nX\n");
    EDTXFF(u);
    std::string code, frag;
    ATKEYF(c.type, code, frag);
    const std::string text = records(" AFAC " + code + "  ").at(" AFAC " + code + "  ");
    EXPECT_EQ(text.find('*'), std::string::npos) << text;
    const Coef back = readBack(text);
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(back[i], c.expect[i], 1e-3 * std::max(1.0f, std::fabs(c.expect[i])));
  }
  EXPECT_EQ(records(" AFAC  K    ").at(" AFAC  K    "),
            " 8.218612.7949 7.4398 0.7748 1.0519213.187 0.865941.6841 1.4228");
  // A value that fits no field is not stored.
  feed("FE\nC\n1e9 1 1 1 1 1 1 1 2\nU\nX\n");
  EDTXFF(u);
  EXPECT_NE(shown().find(" Coefficients too large to be stored - experiment file not updated\n"),
            std::string::npos);
  EXPECT_EQ(readBack(records(" AFAC FE    ").at(" AFAC FE    "))[0], 12345.0f);
}

TEST_F(FormFactor, FitRecoversKnownCoefficients) {
  std::vector<float> x, y;
  for (int i = 0; i < 50; ++i) {
    x.push_back(0.02f * static_cast<float>(i + 1));
    y.push_back(formFactor(kFe, x.back()));
  }
  Coef c = {11.0f, 5.0f, 7.8f, 0.35f, 3.2f, 14.0f, 2.5f, 70.0f, 1.2f};
  std::string answers;
  for (int i = 0; i < 39; ++i) answers += "\n";
  feed(answers + "N\n");
  FITFFC(50, x, y, c);
  const std::string said = shown();
  // The cycle line: (' Cycle',I4,' RP= ',G10.3,' RPW= ',G10.3,' CHISQ= ',G10.3,' DAMP= ',F6.4).
  const std::size_t at = said.find('\n') + 1;
  const std::string cycle0 = said.substr(at, said.find('\n', at) - at);
  EXPECT_EQ(cycle0.size(), 72u) << cycle0;
  EXPECT_EQ(cycle0.substr(0, 15), " Cycle   0 RP= ");
  EXPECT_EQ(cycle0.substr(25, 6), " RPW= ");
  EXPECT_EQ(cycle0.substr(41, 8), " CHISQ= ");
  EXPECT_EQ(cycle0.substr(59, 7), " DAMP= ");
  EXPECT_NE(said.find(" Do you want another cycle (<Y>/N)? >"), std::string::npos);
  // The last cycle's weighted R is below 0.1 %.
  const std::size_t last = said.rfind(" Cycle");
  std::istringstream line(said.substr(last + 6));
  int cycle = 0;
  std::string rp, rpLabel, rpw, rpwLabel;
  line >> cycle >> rpLabel >> rp >> rpwLabel >> rpw;
  EXPECT_EQ(cycle, 39);
  EXPECT_LT(std::stof(rpw), 0.1f);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(formFactor(c, 0.1f * i), formFactor(kFe, 0.1f * i), 2e-3) << i;
}

// Cycle 0 of a fit on noisy points, before any shift: R, the weighted R with the weights
// exp(-(s - 0.5)^2), chi-squared over N - NP and the damping, each as a separate calculation of
// the same sums gives them (RP 3.7437, RPW 4.0095, CHISQ 0.085848, DAMP 0.70669).
TEST_F(FormFactor, FitWeightsOnNoisyPoints) {
  const std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
                                0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
  const std::vector<float> y = {11.1421f, 9.6654f, 8.2059f, 6.2672f, 5.0896f, 3.8803f,
                                3.5890f,  2.8244f, 2.8618f, 2.4308f, 2.5346f, 2.0278f};
  Coef c = {7.5f, 5.5f, 3.2f, 0.5f, 0, 0, 0, 0, 0.6f};
  feed("N\n");
  FITFFC(12, x, y, c);
  const std::string said = shown();
  const std::size_t at = said.find(" Cycle   0 RP= ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::string line = said.substr(at, said.find('\n', at) - at);
  // Each value as printed, to within half a unit of its last printed digit.
  const struct {
    std::size_t from, width;
    double want, halfUnit;
  } values[] = {{15, 10, 3.743692, 0.005},
                {31, 10, 4.009474, 0.005},
                {49, 10, 0.0858481, 0.00005},
                {66, 6, 0.706689, 0.00005}};
  for (const auto& v : values)
    EXPECT_NEAR(std::stod(line.substr(v.from, v.width)), v.want, v.halfUnit * 1.001) << line;
}

TEST_F(FormFactor, FitLimitsAndItsOutput) {
  std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f}, y = {5, 4, 3, 2};
  Coef none{};
  none[1] = 3.0f;
  FITFFC(4, x, y, none);
  EXPECT_EQ(shown(), " Insufficient no. of terms\n");
  Coef two = {1, 1, 1, 1, 0, 0, 0, 0, 0};
  const Coef before = two;
  FITFFC(4, x, y, two);
  EXPECT_EQ(shown(), " Least squares fit for 2 terms\n Only  4 points for 5 parameters - no fit\n");
  EXPECT_EQ(two, before);
  // As many points as parameters leave chi-squared no degree of freedom: refused as well.
  // (A fit that ran anyway would show its cycle and take the N.)
  const std::vector<float> x5 = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, y5 = {5, 4, 3, 2, 1};
  feed("N\n");
  FITFFC(5, x5, y5, two);
  EXPECT_EQ(shown(), " Least squares fit for 2 terms\n Only  5 points for 5 parameters - no fit\n");
  EXPECT_EQ(two, before);

  // A1 = 0 with A2 set: one term, fitted on C, A1 and B1; B1 is undetermined in the first cycle.
  Coef first = {0.0f, 2.0f, 3.0f, 1.0f, 0, 0, 0, 0, 1.0f};
  feed("N\n");
  FITFFC(4, x, y, first);
  const std::string said = shown();
  EXPECT_NE(said.find(" Least squares fit for 1 terms\n Cycle   0 RP= "), std::string::npos);
  EXPECT_NE(said.find("Columns of the"), std::string::npos);
  EXPECT_NE(said.find(" PARM.NO.   NEW VALUE     SHIFT        ERROR       SHIFT/ERROR\n"),
            std::string::npos);
  EXPECT_NE(said.find("      3   0.200000E+01   0.000000E+00   0.000000E+00      0.00\n"),
            std::string::npos);
  EXPECT_NE(first[0], 0.0f);
  EXPECT_EQ(first[2], 3.0f);  // the second term takes no part
}

TEST_F(FormFactor, DataPointEditor) {
  int nobs = 2;
  FFPoints x{}, y{};
  x[0] = 0.10f, y[0] = 5.2f, x[1] = 0.20f, y[1] = 4.8f;
  feed("I 0.05 6.0\nM 3 0.01 7\nD\n0\nD 2\nL\nR\nL\nX\n");
  EDTFFD(nobs, x, y);
  const std::string said = shown();
  EXPECT_NE(said.find(" Item number to delete ? > There is no point   0 - nothing changed\n"),
            std::string::npos);
  EXPECT_NE(said.find(" #  Sin-theta/lambda   Form factor\n"
                      "  1           0.0100           7.0000\n"
                      "  2           0.1000           5.2000\n"),
            std::string::npos);
  // R brings back the points of the entry.
  EXPECT_EQ(nobs, 2);
  EXPECT_EQ(x[0], 0.10f);
  EXPECT_EQ(y[1], 4.8f);

  nobs = 0;
  feed("R\nD\nM\nX\n");
  EDTFFD(nobs, x, y);
  const std::string empty = shown();
  for (const char* c : {"R", "D", "M"})
    EXPECT_NE(empty.find(std::string(" *** Illegal option - ") + c + " - try again ***\n"),
              std::string::npos);
}

TEST_F(FormFactor, MagneticEditorGFactorFitAndUpdate) {
  const int u = withIron();
  std::string lines;
  for (int i = 0; i < 30; ++i) {
    const float s = 0.02f * static_cast<float>(i);
    lines +=
        std::to_string(s) + " " +
        std::to_string(0.3972 * std::exp(-13.2442 * s * s) + 0.6295 * std::exp(-4.9034 * s * s) -
                       0.0314 * std::exp(-0.3496 * s * s) + 0.0044) +
        "\n";
  }
  const std::string file = dataFile("j0.dat", lines);
  feed("CO\nFE+3\nG 2.5\n1.5\nR\n" + file + "\nF\nN\nU\nX\n");
  EDTMFF(u);
  const std::string said = shown();
  EXPECT_NE(said.find(" Enter atom type  > Atom CO   not found - try again\n Enter atom type  >"),
            std::string::npos);
  EXPECT_NE(said.find(" No <j2> form factor information for FE+3 is present.\n"),
            std::string::npos);
  EXPECT_NE(said.find(" Current Lande g factor =  0.000\n Value 2.500 too large\n"
                      " Enter new Lande g factor (0-2) > New Lande g factor =  1.500\n"),
            std::string::npos);
  EXPECT_NE(said.find("   30 points in file.\n"), std::string::npos);
  EXPECT_NE(said.find(" Lande g factor =  2.000\n"), std::string::npos);
  const auto r = records(" AFAC FE+3 ");
  EXPECT_EQ(r.at(" AFAC FE+3 N"),
            " 0.0000  0.000 0.0000  0.000 0.0000  0.000 0.0000  0.000 0.00002.000");
  const Coef j0 = readBack(r.at(" AFAC FE+3 M"), "(9F7.0)");
  EXPECT_NEAR(j0[0] + j0[2] + j0[4] + j0[6] + j0[8], 1.0, 2e-3);
}

TEST_F(FormFactor, MagneticEditorIsLeftByAnEmptyAnswerXOrQuitAtTheTypeQuestion) {
  const int u = withIron();
  for (const char* answer : {"", "X", "quit"}) {
    shown();
    feed(std::string("CO\n") + answer + "\nnot read\n");
    EDTMFF(u);
    EXPECT_EQ(shown(), " Enter atom type  > Atom CO   not found - try again\n Enter atom type  >")
        << answer;
  }
  // The same at a later A command, after a type was chosen: the editor is left, nothing is stored.
  feed("FE+3\nA\n\nnot read\n");
  EDTMFF(u);
  EXPECT_EQ(records(" AFAC FE+3 N").count(" AFAC FE+3 N"), 0u);
  EXPECT_EQ(shown().find("Illegal option"), std::string::npos);
}

TEST_F(FormFactor, MagneticGFactorBoundsAndUpdateFollows) {
  const int u = withIron();
  feed("FE+3\nG 0\nX\n");
  EDTMFF(u);
  EXPECT_EQ(records(" AFAC FE+3 N").at(" AFAC FE+3 N"),
            " 0.0000  0.000 0.0000  0.000 0.0000  0.000 0.0000  0.000 0.00000.000");
  feed("FE+3\nG 2\nX\n");
  EDTMFF(u);
  EXPECT_EQ(records(" AFAC FE+3 N").at(" AFAC FE+3 N").substr(63), "2.000");
  float g = 1.0f;
  shown();
  feed("-0.5\n0\n2\n");
  RDLIMR("Enter g", 1, 0.0f, 2.0f, 1, g);  // bit 0 excludes the lower bound
  EXPECT_EQ(shown(),
            " Enter g > Value-0.500 too small\n Enter g > Value 0.000 too small\n Enter g >");
  EXPECT_EQ(g, 2.0f);
}

TEST_F(FormFactor, MenuAndNeutronScatteringLength) {
  const int u = withIron();
  feed("N FE\nFE\n-3.5\nN\nXX\n\nX\n");
  FFMENU(u, 1);
  const std::string said = shown();
  EXPECT_NE(said.find("  Enter atom type  > The current neutron scattering length is 9.450\n"
                      " Enter new neutron scattering length >"),
            std::string::npos);
  EXPECT_NE(said.find(" Atom XX_    is not known\n"), std::string::npos);
  EXPECT_NE(said.find("  N a _ Edit the neutron scattering length of atom type \"a\"\n"),
            std::string::npos);
  EXPECT_EQ(records(" AFAC FE_   ").at(" AFAC FE_   "),
            "  55.85-3.500   0.0 1.424 rest of the record");
}

TEST_F(FormFactor, PlotHardcopyGoesToTheExperimentsFile) {
  // The first plot of the run names the hardcopy file for every later plot: it is NAME.PS, the
  // stored experiment name's, not a name of the editor's own.
  // The editor runs in a folder of its own, beside the experiment's, removed with it: a file it
  // made there by mistake fails this run only.
  const std::filesystem::path work = dir_ / "work";
  std::filesystem::create_directory(work);
  struct InFolder {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { std::filesystem::current_path(old); }
  } inWork(work);
  const int u = withIron();
  runStart().name = (dir_ / "TEST").string();
  feed("FE\nP\nZ\nB\n\nX\nX\n");
  EDTXFF(u);
  PLCLOS();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "TEST.PS"));
  EXPECT_NE(tarq::test::slurp(dir_ / "TEST.PS").find("(Sin theta/lambda) s"), std::string::npos);
  for (const auto& folder : {work, dir_})
    for (const auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string().find("Form Factor"), std::string::npos)
          << folder.string();
}

}  // namespace
