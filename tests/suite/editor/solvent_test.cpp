// Solvent scattering editor: listing, histogram choice, values, flags, damping and constraints,
// with the "FSOLV " records checked in the experiment file.
#include "suite/editor/solvent.h"

#include <gtest/gtest.h>

#include "editor_session.h"
#include "suite/runtime/text.h"

using namespace tarq;
using tarq::test::Records;

namespace {

// Each test builds an experiment file, scripts the typed answers with feed, runs EDTSLV on the
// returned unit, then compares the whole dialogue from shown and the stored records. Both the file
// and the answers must be ready before EDTSLV starts, because it reads them as it runs.
class Solvent : public tarq::test::EditorSession {
 protected:
  // Histograms: 1 powder X-ray, 2 single crystal, 3 powder neutron, 4 powder TOF not in use.
  int setUpExperiment(const Records& more = {}) {
    // Histogram 1 gets a title and two wavelengths, histogram 3 one wavelength and no title. The
    // expected headings below depend on this: "Lambda1,lambda2" against "Lambda", and a title of
    // 60 blanks.
    Records recs = {{"HST  1  HNAM", "  Quartz"},
                    {"HST  1 ICONS", "   1.54050   1.54430"},
                    {"HST  3 ICONS", "   1.90000"}};
    recs.insert(recs.end(), more.begin(), more.end());
    const int u = experiment(recs);
    HistTypes htyp{"PXC ", "SXCI", "PNC ", "PNT*"};
    PUTHTP(u, 4, htyp);
    return u;
  }
};

// There is no newline at the end because the cursor stays on the prompt line. Typed answers are
// not echoed into shown, so the next expected text follows the ">" directly.
const std::string kMenu =
    "  Solvent scattering correction editing options - (<?>,C,D,H,K,L,N,V,X) >";
const std::string kHeading = "   Asolv     Usolv    ref.flag damp\n";
const std::string kFirst =
    " Histogram no.   1 Bank no.  0 Lambda1,lambda2 =  1.54050 1.54430\n Title: " +
    tarq::pad("Quartz", 60) + "\n **** Histogram will be used in least-squares\n";
const std::string kSecond = " Histogram no.   2\n Title: " + std::string(60, ' ') +
                            "\n Histogram intensity data has been generated with QUILTRAVE\n";
const std::string kThird =
    " Histogram no.   3 Bank no.  0 Lambda =  1.90000\n Title: " + std::string(60, ' ') +
    "\n **** Histogram will be used in least-squares\n";
// The values listed when a histogram has no "FSOLV " record: zeros, both flags N, damping 0.
const std::string kNothing = "      0.000     0.000       NN    0\n";

}  // namespace

TEST_F(Solvent, MissingRecordListsDefaultsAndIsNotWritten) {
  const int u = setUpExperiment();
  // Taken after the setup has written its records, so that a difference can only come from EDTSLV.
  const std::string before = bytes();
  feed("L\nX\n");
  EDTSLV(u);
  EXPECT_EQ(shown(), " Editing solvent scattering factors\n" + kFirst + kHeading + kNothing +
                         kMenu + kFirst + kHeading + kNothing + kMenu);
  EXPECT_EQ(bytes(), before);
}

TEST_F(Solvent, HistogramChosenByTypedAheadNumberOrByQuestion) {
  const int u = setUpExperiment({{"HST  3FSOLV ", "     0.250    12.000   YY    2"}});
  // "H 2" carries its number and raises no question, while the bare "H" asks and takes 3 from the
  // next line. Histogram 2 can be chosen this way although N passes over it.
  feed("H 2\nH\n3\nX\n");
  EDTSLV(u);
  EXPECT_EQ(shown(), " Editing solvent scattering factors\n" + kFirst + kHeading + kNothing +
                         kMenu + " New histogram selected\n" + kSecond + kHeading + kNothing +
                         kMenu + "  Enter histogram number > New histogram selected\n" + kThird +
                         kHeading + "      0.250    12.000       YY    2\n" + kMenu);
}

TEST_F(Solvent, ValuesFlagsAndDampingAreStored) {
  // Each value fills ten columns, with three decimals where they fit. 1234567.5 would need eleven
  // as 1234567.500, so it is stored as 1234567.50, while -99999.500 just fits. 2e9 has ten digits
  // before its point and is refused. A "/" keeps the flags not yet answered, and damping 12 is not
  // accepted, so the 3 after it is used.
  struct Case {
    std::string input;
    std::string record;
  } cases[] = {
      {"C\n1.5 -2.25\nX\n", "     1.500    -2.250   NN    0"},
      {"V\nY\n/\nX\n", "     0.000     0.000   YN    0"},
      {"V Y Y\nV /\nX\n", "     0.000     0.000   YY    0"},
      {"V N\n\nX\n", "     0.000     0.000   N     0"},  // a blank answer is stored as it is
      {"D 7\nX\n", "     0.000     0.000   NN    7"},
      {"D 12\n3\nX\n", "     0.000     0.000   NN    3"},
      {"C\n1234567.5 -99999.5\nX\n", "1234567.50-99999.500   NN    0"},
      {"C\n2e9 1\n5 1\nX\n", "     5.000     1.000   NN    0"},  // refused, asked again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The fixture is rebuilt by hand so that no case sees the record or the dialogue of the one
    // before.
    TearDown();
    SetUp();
    const int u = setUpExperiment();
    feed(c.input);
    EDTSLV(u);
    EXPECT_EQ(records("HST  1FSOLV ").at("HST  1FSOLV "), c.record);
    // The key is matched as a prefix, so leaving off the final blank also catches a second record
    // written under a slightly different name.
    EXPECT_EQ(records("HST  1FSOLV").size(), 1u);
  }
  // This reads the dialogue of the last case only, so the refused 2e9 must stay at the end of the
  // table.
  EXPECT_NE(shown().find(" Value too large to be stored - try again\n Enter Asolv & Usolv >"),
            std::string::npos);
}

TEST_F(Solvent, ChangedValuesAreListedAtOnce) {
  const int u =
      setUpExperiment({{"HST  1FSOLV ", "     0.100     0.200"}});  // blank flags read as NN
  // No L is typed: the second listing comes from C itself. The rewritten record also gains the
  // flags and damping that the old one left blank.
  feed("C\n3 4\nX\n");
  EDTSLV(u);
  EXPECT_EQ(shown(), " Editing solvent scattering factors\n" + kFirst + kHeading +
                         "      0.100     0.200       NN    0\n" + kMenu +
                         " Enter Asolv & Usolv >" + kFirst + kHeading +
                         "      3.000     4.000       NN    0\n" + kMenu);
  EXPECT_EQ(records("HST  1FSOLV ").at("HST  1FSOLV "), "     3.000     4.000   NN    0");
}

TEST_F(Solvent, NextPowderHistogramSkipsUnusedAndSingleCrystal) {
  const int u = setUpExperiment();
  // The first N goes from 1 to 3. The second finds only the unused 4 and returns to histogram 1
  // after the message.
  feed("N\nN\nX\n");
  EDTSLV(u);
  EXPECT_EQ(shown(), " Editing solvent scattering factors\n" + kFirst + kHeading + kNothing +
                         kMenu + kThird + kHeading + kNothing + kMenu +
                         " **** No more histograms available ****\n" + kFirst + kHeading +
                         kNothing + kMenu);
}

TEST_F(Solvent, IllegalOptionShowsTheHelp) {
  const int u = setUpExperiment();
  // "$" gives the error message and then the help, an empty line the help alone.
  feed("$\n\nX\n");
  EDTSLV(u);
  const std::string help =
      " Solvent scattering correction editing options\n"
      "  <?> - Type this help listing\n"
      "  C   - Change solvent scat. facs.\n"
      "  D   - Change damping factors\n"
      "  H m - Select new histogram \"m\"\n"
      "  K t - Set constraints on solvent scat. facs.\n"
      "  L   - List the current values and refinement flags\n"
      "  N   - Select next histogram\n"
      "  V   - Set refinement flags\n"
      "  X   - Exit to overall parameter editing menu\n";
  EXPECT_EQ(shown(), " Editing solvent scattering factors\n" + kFirst + kHeading + kNothing +
                         kMenu + " *** Illegal option - $ - try again ***\n" + help + kMenu + help +
                         kMenu);
}

TEST_F(Solvent, ConstraintsOfBothParameters) {
  const int u = setUpExperiment();
  feed("K\nI 1:3 1\n\nX\nX\nX\n");
  EDTSLV(u);
  const std::string said = shown();
  EXPECT_NE(said.find(" There are no constraints for Asolv coefficients\n"), std::string::npos);
  EXPECT_NE(said.find(" There are no constraints for Usolv coefficients\n"), std::string::npos);
  // The whole set of LEQV records is compared, so a stray record for the other parameter would
  // fail. The range 1:3 is stored as typed, not expanded, and the 1 becomes 1.0000.
  EXPECT_EQ(records("LEQV"), (std::map<std::string, std::string>{
                                 {"LEQV FS1    ", "    1    1"},
                                 {"LEQV FS1  11", "  1:3           1.0000"},
                             }));
}

TEST_F(Solvent, NoHistogramsNothingToEdit) {
  const int u = experiment({});
  const std::string before = bytes();
  // These answers must go unused: the expected text has no menu, so EDTSLV returns before asking
  // for an option.
  feed("C 1 2\nX\n");
  EDTSLV(u);
  EXPECT_EQ(shown(), " Editing solvent scattering factors\n No histograms present\n");
  EXPECT_EQ(bytes(), before);
}
