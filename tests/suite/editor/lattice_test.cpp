// Lattice and space-group editing: scripted dialogues on a one-phase experiment, records read
// back as bytes, and tables of cases for the prompts, the consistency check and the cell
// symmetrisation.
#include "suite/editor/lattice.h"

#include <gtest/gtest.h>

#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/runtime/format.h"
#include "suite/xtal/state.h"
#include "suite/xtal/symint.h"
#include "tests/suite/editor/editor_session.h"

using namespace tarq;

namespace {

// Eight characters, which "PNAM" completes to a 12-character key. Keys such as "CRS1  SG SYM"
// share only the first six, their own part starting where the prefix still has blanks.
const char* const kPrefix = "CRS1    ";

// Puts the shared SPGCOM into the state left by an accepted symbol, without going through the
// SGEDT dialogue. A failed assertion here ends this helper but not the calling test, which would
// go on with an incomplete group.
void expand(const std::string& symbol) {
  // Clears the group of the previous case first, so that an empty symbol really leaves none
  // behind.
  resetXtalState();
  if (symbol.empty()) return;  // no group expanded: Laue class 0
  SPGCOM.symbol = pad(symbol, 20);
  ASSERT_EQ(SYMINT(symbol, SPGCOM.group, 0, 0), 0) << symbol;
}

// The screen text of prompts answered one per line.
std::string prompts(const std::vector<std::string>& texts) {
  // The prompts follow each other without line breaks because the screen text does not contain the
  // typed answers or their newlines.
  std::string out;
  for (const auto& t : texts) out += " " + t + " >";
  return out;
}

}  // namespace

// A one-phase experiment; SPGCOM starts empty.
class Lattice : public tarq::test::EditorSession {
 protected:
  // The phase has a name but neither symbol nor cell, which is the state of a new phase. Tests
  // that need a stored symbol or cell add it with put(), while the group in memory comes from
  // expand() or from the routine under test.
  void SetUp() override {
    EditorSession::SetUp();
    iexp_ = experiment({{"CRS1    PNAM", "  Test phase"}});
  }

  // Writes straight to the experiment, past the editing dialogue, so a test can also store what
  // the dialogue would refuse, such as the symbol "P 5".
  void put(const std::string& key, const std::string& text) const { WRITEXP(iexp_, key, text); }

  // The text of a record as the file holds it (trailing blanks dropped).
  std::string record(const std::string& key) const {
    const auto all = records();
    // The map is keyed by the full 12 characters, so a shorter key has to be padded before the
    // search.
    const auto it = all.find(pad(key, 12));
    // A marker instead of an empty string, since a record may exist and be blank.
    return it == all.end() ? "<missing>" : it->second;
  }

  // The transcript expected in tests/data/editor/<name>.
  static std::string expected(const std::string& name) {
    // The longer transcripts are kept as files and compared whole, so a changed blank or line
    // break in a dialogue fails the test.
    return tarq::test::slurp(std::string(TARQ_TEST_DATA) + "/editor/" + name);
  }

  // The unit of the open experiment, handed to each routine under test.
  int iexp_ = 0;
};

// "/" without a stored symbol is refused, an empty answer asks again, and the accepted symbol is
// stored without its leading blanks, lattice letter upper case and glide letter lower case.
TEST_F(Lattice, SymbolGivenForNewPhase) {
  // Three answers for three rounds: "/" with nothing stored to keep, an empty line, then a symbol
  // in mixed case.
  feed("/\n\n  p 21/C\n");
  SGEDT(iexp_, TERMOUT, kPrefix);
  EXPECT_EQ(shown(), expected("sgedt_new.txt"));
  // The record begins with two blanks of its own; they are not left over from the blanks typed
  // before the symbol.
  EXPECT_EQ(record("CRS1  SG SYM"), "  P 21/c");
  EXPECT_EQ(SPGCOM.symbol, pad("P 21/c", 20));
  EXPECT_EQ(SPGCOM.group.LAUE, 2);
  // Axis 2 is b, the unique axis of this monoclinic group, which leaves beta as its free angle.
  EXPECT_EQ(SPGCOM.group.IAXIS, 2);
}

TEST_F(Lattice, StoredSymbolKeptWithSlash) {
  put("CRS1  SG SYM", "  P n m a");
  // Taken after the symbol is stored, so the later comparison covers the dialogue alone.
  const std::string before = bytes();
  feed("/\n");
  SGEDT(iexp_, TERMOUT, kPrefix);
  EXPECT_EQ(shown(), expected("sgedt_keep.txt"));
  EXPECT_EQ(bytes(), before);
  // Keeping the symbol still expands it: no symbol was typed, yet the group is ready for the cell
  // prompts that depend on it.
  EXPECT_EQ(SPGCOM.group.LAUE, 3);
}

// A symbol the interpreter rejects shows its error and is asked again; "r -3 c r" is taken as
// rhombohedral axes.
TEST_F(Lattice, RejectedSymbolAskedAgain) {
  put("CRS1  SG SYM", "  P 21/c");
  feed("P 21/x\nr -3 c r\n");
  SGEDT(iexp_, TERMOUT, kPrefix);
  EXPECT_EQ(shown(), expected("sgedt_error.txt"));
  // The leading lattice letter and the closing R that selects rhombohedral axes become upper case,
  // while the glide letter c stays lower case.
  EXPECT_EQ(record("CRS1  SG SYM"), "  R -3 c R");
  // Class 7 is the rhombohedral setting, with one edge and one angle free. In the CELSYM table
  // below it is the class that makes the three edges equal and the three angles equal.
  EXPECT_EQ(SPGCOM.group.LAUE, 7);
}

// No axis of order 5 exists: "P 5" and "I 5" draw the interpreter's error and the question again.
TEST_F(Lattice, FiveFoldAxisRefusedAndAskedAgain) {
  // "P 65" ends the dialogue because its 5 belongs to the screw axis 6 sub 5, not to an axis of
  // order 5.
  feed("P 5\ni 5\nP 65\n");
  SGEDT(iexp_, TERMOUT, kPrefix);
  // Kept in a variable because a second shown() would no longer return this text.
  const std::string t = shown();
  // The second symbol was typed as "i 5"; the error line already shows it with the lattice letter
  // in upper case.
  for (const char* symbol : {"P 5", "I 5"})
    EXPECT_NE(
        t.find(" ****** Error processing symbol " + pad(symbol, 20) +
               "\n Illegal character in the space group symbol     \n Enter space group symbol"),
        std::string::npos)
        << symbol << "\n"
        << t;
  EXPECT_EQ(record("CRS1  SG SYM"), "  P 65");
  EXPECT_EQ(SPGCOM.group.LAUE, 11);
}

// A stored symbol that no longer names a group cannot be kept with "/": one must be given.
TEST_F(Lattice, StoredSymbolThatNamesNoGroupMustBeReplaced) {
  put("CRS1  SG SYM", "  P 5");
  // The "/" is there to be refused. "P 2/m" then ends the loop, which would otherwise have no
  // answer left.
  feed("/\nP 2/m\n");
  SGEDT(iexp_, TERMOUT, kPrefix);
  const std::string t = shown();
  EXPECT_NE(t.find(" The space group for this phase is :P 5                 \n"
                   " ****** Error processing symbol P 5                 \n"
                   " Illegal character in the space group symbol     \n"),
            std::string::npos)
      << t;
  // This is the reply to the "/": a stored symbol that fails to expand is handled as if none were
  // stored.
  EXPECT_NE(t.find(" *** A space group symbol must be given - ERROR - ***\n"), std::string::npos)
      << t;
  // The question must not offer the "/" that it would refuse.
  EXPECT_EQ(t.find("( / if OK)"), std::string::npos) << t;
  EXPECT_EQ(record("CRS1  SG SYM"), "  P 2/m");
  EXPECT_EQ(SPGCOM.group.LAUE, 2);
}

TEST_F(Lattice, CellPromptsByLaueClass) {
  struct Case {
    std::string symbol;
    std::string answers;
    bool angles;  // the heading names degrees
    // The prompts one by one. Each lists the values still open, so with one answer per line the
    // list shrinks by one name each time.
    std::vector<std::string> prompts;
    // The complete cell, including what the class fixes. For "P 4/m" the answers 5 and 7 give
    // edges 5, 5, 7 and three right angles, though just a and c were asked.
    Vec3 abc, ang;
  };
  // clang-format off
  const Case cases[] = {
      {"P -1", "5\n6\n7\n80\n85\n95\n", true,
       {"Enter a, b, c, alpha, beta and gamma", "Enter b, c, alpha, beta and gamma", "Enter c, alpha, beta and gamma",
        "Enter alpha, beta and gamma", "Enter beta and gamma", "Enter gamma"},
       {5, 6, 7}, {80, 85, 95}},
      {"P 2/m 1 1", "5\n6\n7\n100\n", true,
       {"Enter a, b, c and Alpha", "Enter b, c and Alpha", "Enter c and Alpha", "Enter Alpha"}, {5, 6, 7}, {100, 90, 90}},
      {"P 21/c", "5\n6\n7\n100\n", true,
       {"Enter a, b, c and Beta ", "Enter b, c and Beta ", "Enter c and Beta ", "Enter Beta "}, {5, 6, 7}, {90, 100, 90}},
      {"P 1 1 21/b", "5\n6\n7\n100\n", true,
       {"Enter a, b, c and Gamma", "Enter b, c and Gamma", "Enter c and Gamma", "Enter Gamma"}, {5, 6, 7}, {90, 90, 100}},
      {"P m m m", "5\n6\n7\n", false, {"Enter a, b and c", "Enter b and c", "Enter c"}, {5, 6, 7}, {90, 90, 90}},
      {"P 4/m", "5\n7\n", false, {"Enter a and c", "Enter c"}, {5, 5, 7}, {90, 90, 90}},
      {"P 4/m m m", "5\n7\n", false, {"Enter a and c", "Enter c"}, {5, 5, 7}, {90, 90, 90}},
      {"P -3", "5\n7\n", false, {"Enter a and c", "Enter c"}, {5, 5, 7}, {90, 90, 120}},
      {"P 63/m m c", "5\n7\n", false, {"Enter a and c", "Enter c"}, {5, 5, 7}, {90, 90, 120}},
      {"F m 3 m", "5\n", false, {"Enter a"}, {5, 5, 5}, {90, 90, 90}},
      {"R -3 m R", "5\n80\n", true, {"Enter a and alpha", "Enter alpha"}, {5, 5, 5}, {80, 80, 80}},
      {"", "5\n80\n", true, {"Enter a and alpha", "Enter alpha"}, {5, 5, 5}, {80, 80, 80}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    // The group in memory decides which values are asked. The empty symbol leaves Laue class 0,
    // which is asked for the same two values as the rhombohedral class 7.
    expand(c.symbol);
    feed(c.answers);
    // A cell of zeros stands for a new phase, and for it the hint about "/" is not shown.
    Vec3 abc{}, ang{};
    CELENT(iexp_, kPrefix, abc, ang);
    EXPECT_EQ(shown(),
              std::string(c.angles ? " Enter real lattice parameters (Angstroms & degrees)\n"
                                   : " Enter real lattice parameters (Angstroms)\n") +
                  prompts(c.prompts));
    // Exact comparison works because the typed numbers are small whole numbers, which a float
    // holds without rounding.
    EXPECT_EQ(abc, c.abc);
    EXPECT_EQ(ang, c.ang);
  }
}

// Values typed on one line answer every prompt after the first; "/" keeps the current values.
TEST_F(Lattice, CellValuesTypedAhead) {
  expand("P -1");
  // Six values for the six free parameters of a triclinic cell, so the first prompt is also the
  // last one.
  feed("5 6 7 80 85 95\n");
  Vec3 abc{}, ang{};
  CELENT(iexp_, kPrefix, abc, ang);
  EXPECT_EQ(shown(),
            " Enter real lattice parameters (Angstroms & degrees)\n Enter a, b, c, alpha, beta and "
            "gamma >");
  EXPECT_EQ(ang, (Vec3{80, 85, 95}));
  // Replaces a and stops there: b, c and the angles keep the values from the first call. The hint
  // about "/" now appears because there is a cell to keep.
  feed("4.5 /\n");
  CELENT(iexp_, kPrefix, abc, ang);
  EXPECT_EQ(shown(),
            " Enter real lattice parameters (Angstroms & degrees)\n"
            "        ( enter / if current values are OK )\n"
            " Enter a, b, c, alpha, beta and gamma >");
  EXPECT_EQ(abc, (Vec3{4.5f, 6, 7}));
  EXPECT_EQ(ang, (Vec3{80, 85, 95}));
}

TEST_F(Lattice, CellEnteredForNewPhase) {
  put("CRS1  SG SYM", "  P 21/c");
  // CELEDT takes the free parameters from the expanded group, so storing the symbol alone would
  // not prepare this test.
  expand("P 21/c");
  // In the second round "5 /" corrects the edge, while 6, 7 and 100 are kept from the refused
  // line.
  feed("0 6 7 100\n5 /\n");  // a zero edge gives no volume: asked again
  CELEDT(iexp_, kPrefix);
  EXPECT_EQ(shown(), expected("celedt_new.txt"));
  // A new cell gets the refinement flag N and damping 0.
  EXPECT_EQ(record("CRS1  ABC   "), "  5.000000  6.000000  7.000000    N    0");
  EXPECT_EQ(record("CRS1  ANGLES"), "   90.0000  100.0000   90.0000");
  // For a monoclinic cell the volume is abc sin(beta): 5 x 6 x 7 x sin(100) = 210 x 0.98481 =
  // 206.810.
  EXPECT_EQ(record("CRS1  CELVOL"), "   206.810");
}

// An existing cell is shown; kept values show no new block and keep the flag and damping;
// changed ones show the new cell.
TEST_F(Lattice, StoredCellKeptOrChanged) {
  // Y and 3 differ from the N and 0 of a new cell, so a record written with defaults would be
  // noticed.
  put("CRS1  ABC   ", "  5.000000  5.000000  7.000000    Y    3");
  put("CRS1  ANGLES", "   90.0000   90.0000   90.0000");
  expand("P 4/m m m");
  feed("/\n");
  CELEDT(iexp_, kPrefix);
  EXPECT_EQ(shown(),
            " Lattice parameters:\n a,b,c =     5.000000    5.000000    7.000000\n"
            " alpha,beta,gamma =       90.000      90.000      90.000\n"
            " Enter real lattice parameters (Angstroms)\n"
            "        ( enter / if current values are OK )\n Enter a and c >");
  EXPECT_EQ(record("CRS1  ABC   "), "  5.000000  5.000000  7.000000    Y    3");
  // No volume was stored before. Accepting the old cell with "/" still writes it: 5 x 5 x 7 = 175.
  EXPECT_EQ(record("CRS1  CELVOL"), "   175.000");
  // Two answers are enough for a tetragonal group. The 5.5 is used for both a and b, and the
  // volume becomes 5.5 x 5.5 x 7 = 211.75.
  feed("5.5 7\n");
  CELEDT(iexp_, kPrefix);
  const std::string out = shown();
  EXPECT_NE(out.find(" Lattice parameters are\n     a,b,c  =  5.500000  5.500000  7.000000\n"
                     "     angles =    90.000    90.000    90.000\n     volume =   211.750\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(record("CRS1  ABC   "), "  5.500000  5.500000  7.000000    Y    3");
}

// Values that do not fit a stored field with its decimals are stored with fewer; a volume that
// cannot be stored at all is refused and the cell asked again.
TEST_F(Lattice, LargeValuesStoredWithoutAsterisks) {
  expand("P m m m");
  // The first volume, 2000 cubed or 8000000000, does not fit the ten columns of its field even
  // without decimals. The second cell has a volume of 1234.5 x 2 x 0.5 = 1234.5, which fits.
  feed("2000 2000 2000\n1234.5 2 0.5\n");
  CELEDT(iexp_, kPrefix);
  const std::string out = shown();
  EXPECT_NE(out.find(" *** These values are too large to be stored - enter other values\n"),
            std::string::npos)
      << out;
  // 1234.5 with six decimals would take eleven columns, so it is written with five. The other two
  // edges keep six: the decimals are reduced for each value on its own.
  EXPECT_EQ(record("CRS1  ABC   "), "1234.50000  2.000000  0.500000    N    0");
  EXPECT_EQ(record("CRS1  CELVOL"), "  1234.500");
  // A formatted field that overflows is filled with asterisks, and such a record could not be read
  // back as a number.
  EXPECT_EQ(bytes().find('*'), std::string::npos);
}

TEST_F(Lattice, MissingAnglesStopTheRun) {
  // Edges without angles are half a cell. That is not taken as a new phase: the missing record is
  // named and the run ends.
  put("CRS1  ABC   ", "  5.000000  5.000000  7.000000    N    0");
  expand("P 4/m m m");
  feed("/\n");
  EXPECT_EXIT(CELEDT(iexp_, kPrefix), ::testing::ExitedWithCode(1), "");
  // The message was written by the child process of the exit check and is read here by the parent.
  EXPECT_NE(shown().find(" ISAM record with KEY = \"CRS1  ANGLES\" has problems."),
            std::string::npos);
}

TEST_F(Lattice, SigmasForNewAndStoredPhase) {
  put("CRS1  SG SYM", "  P 21/c");
  // No group expanded yet: the stored symbol decides the prompts.
  feed("0.001 0.002 0.003 0.05\n");
  SIGEDT(iexp_, kPrefix);
  EXPECT_EQ(shown(),
            " All sigmas for lattice parameters = 0.00\n"
            " Enter real lattice parameter Sigmas (Angstroms & degrees)\n"
            "        ( enter / if current values are OK )\n"
            " Enter Sigmas for a, b, c and beta  >");
  // Laue class 2 can come only from the stored symbol, since the test itself expanded none.
  EXPECT_EQ(SPGCOM.group.LAUE, 2);
  EXPECT_EQ(record("CRS1  ABCSIG"), "  0.001000  0.002000  0.003000    N    0");
  // The fourth answer belongs to the free angle and lands in the beta column. Alpha and gamma are
  // fixed by the group and get zero sigmas.
  EXPECT_EQ(record("CRS1  ANGSIG"), "    0.0000    0.0500    0.0000");
  // The second call finds the sigmas of the first, so it lists them instead of reporting that they
  // are zero, and "/" must leave them as they are.
  feed("/\n");
  SIGEDT(iexp_, kPrefix);
  EXPECT_EQ(shown(),
            " Lattice parameter Sigmas:\n a,b,c =     0.001000    0.002000    0.003000\n"
            " Sigma(alpha),Sigma(beta),Sigma(gamma) =        0.000       0.050       0.000\n"
            " Enter real lattice parameter Sigmas (Angstroms & degrees)\n"
            "        ( enter / if current values are OK )\n"
            " Enter Sigmas for a, b, c and beta  >");
  EXPECT_EQ(record("CRS1  ANGSIG"), "    0.0000    0.0500    0.0000");
}

// Without a group of its own (no symbol, or one that names no group, as files written before such
// symbols were refused hold) a phase has no free sigmas to ask: the reason, the way to E, and
// nothing asked or written, whichever group was expanded last.
TEST_F(Lattice, SigmasWithoutTheirGroupSendTheUserToE) {
  struct Case {
    const char* stored;  // the "SG SYM" text, nullptr for none
    std::string reason;
  };
  // The case without a record has to come first, because the cases share one experiment and a
  // stored symbol stays there.
  const Case cases[] = {
      {nullptr, " No space group information found\n"},
      {"  P 5",
       " ****** Error processing symbol P 5                 \n"
       " Illegal character in the space group symbol     \n"},
      {"  ", " ****** Error processing symbol                     \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    if (c.stored) put("CRS1  SG SYM", c.stored);
    // Leaves a usable monoclinic group in memory. If SIGEDT relied on it, the four answers below
    // would be accepted and stored.
    expand("P 21/c");
    feed("0.001 0.002 0.003 0.05\n");
    SIGEDT(iexp_, kPrefix);
    const std::string t = shown();
    // Position 0 means that the reason opens the output, ahead of the advice to use E.
    EXPECT_EQ(t.find(c.reason), 0u) << t;
    EXPECT_NE(t.find(" *** Give the phase its space group with E before its sigmas ***\n"),
              std::string::npos)
        << t;
    // Both question and heading contain "Enter", so its absence shows that the answers were not
    // asked for.
    EXPECT_EQ(t.find("Enter"), std::string::npos) << t;
    EXPECT_EQ(record("CRS1  ABCSIG"), "<missing>");
    EXPECT_EQ(record("CRS1  ANGSIG"), "<missing>");
  }
}

// The sigmas follow the phase's own group, not the group expanded last for another phase. A group
// whose unique axis is c is a group like the others (only an axis past c names none).
TEST_F(Lattice, SigmasFollowThePhasesOwnGroup) {
  struct Case {
    const char* stored;
    const char* prompt;
    const char* angsig;
  };
  const Case cases[] = {
      {"  P 21/c", " Enter Sigmas for a, b, c and beta  >", "    0.0000    0.0500    0.0000"},
      {"  P 1 1 21/b", " Enter Sigmas for a, b, c and gamma >", "    0.0000    0.0000    0.0500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    put("CRS1  SG SYM", c.stored);
    // A cubic group would ask for a single sigma, so the four-value prompt shows that the phase's
    // own symbol was expanded.
    expand("F m 3 m");
    feed("0.001 0.002 0.003 0.05\n");
    SIGEDT(iexp_, kPrefix);
    const std::string t = shown();
    // Searched for rather than compared whole, because the second case finds sigmas stored by the
    // first and its output starts differently.
    EXPECT_NE(t.find(c.prompt), std::string::npos) << t;
    EXPECT_EQ(record("CRS1  ABCSIG"), "  0.001000  0.002000  0.003000    N    0");
    // The second case starts with 0.0500 stored for beta and must end with 0.0000 there: sigmas
    // that the new group does not leave free are cleared.
    EXPECT_EQ(record("CRS1  ANGSIG"), c.angsig);
    // The shared group is now that of this phase; the cubic one expanded above has been replaced.
    EXPECT_EQ(SPGCOM.group.LAUE, 2);
  }
}

TEST_F(Lattice, SigmaPromptsByLaueClass) {
  struct Case {
    std::string symbol;
    std::string answers;
    std::vector<std::string> prompts;
    // Sigmas of equal edges are copied, so the answers 1 and 3 for "P 63/m m c" give 1, 1, 3. In
    // the rhombohedral case the single angle sigma is copied to all three angles.
    Vec3 sabc, sang;
  };
  // clang-format off
  const Case cases[] = {
      {"P -1", "1\n2\n3\n4\n5\n6\n",
       {"Enter Sigmas for a, b, c, alpha, beta and gamma", "Enter Sigmas for b, c, alpha, beta and gamma",
        "Enter Sigmas for c, alpha, beta and gamma", "Enter Sigmas for alpha, beta and gamma",
        "Enter Sigmas for beta and gamma", "Enter Sigmas for gamma"},
       {1, 2, 3}, {4, 5, 6}},
      {"P 2/m 1 1", "1\n2\n3\n4\n",
       {"Enter Sigmas for a, b, c and alpha", "Enter Sigmas for b, c and alpha", "Enter Sigmas for c and alpha",
        "Enter Sigmas for alpha"},
       {1, 2, 3}, {4, 0, 0}},
      {"P 1 1 21/b", "1\n2\n3\n4\n",
       {"Enter Sigmas for a, b, c and gamma", "Enter Sigmas for b, c and gamma", "Enter Sigmas for c and gamma",
        "Enter Sigmas for gamma"},
       {1, 2, 3}, {0, 0, 4}},
      {"P n m a", "1\n2\n3\n", {"Enter Sigmas for a, b and c", "Enter Sigmas for b and c", "Enter Sigmas for c"},
       {1, 2, 3}, {0, 0, 0}},
      {"P 63/m m c", "1\n3\n", {"Enter Sigmas for a and c", "Enter Sigmas for c"}, {1, 1, 3}, {0, 0, 0}},
      {"I a -3 d", "1\n", {"Enter Sigma(a)"}, {1, 1, 1}, {0, 0, 0}},
      {"R -3 c R", "1\n4\n", {"Enter Sigma(a) and Sigma(alpha)", "Enter Sigma(alpha)"}, {1, 1, 1}, {4, 4, 4}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    expand(c.symbol);
    feed(c.answers);
    // Starting from 9 shows which values are really set: a sigma fixed by symmetry has to come
    // back as 0, not as it was.
    Vec3 sabc{9, 9, 9}, sang{9, 9, 9};
    SIGENT(iexp_, kPrefix, sabc, sang);
    // Unlike the cell prompts, the heading names degrees even when no angle is asked, and the hint
    // about "/" is always present.
    EXPECT_EQ(shown(),
              " Enter real lattice parameter Sigmas (Angstroms & degrees)\n"
              "        ( enter / if current values are OK )\n" +
                  prompts(c.prompts));
    EXPECT_EQ(sabc, c.sabc);
    EXPECT_EQ(sang, c.sang);
  }
}

// Laue class and free angle both count. With a = b and gamma 120, "P 1 1 21/b" is accepted with a
// warning because its gamma is free, while "P 21/c" is refused because it requires gamma to be 90.
TEST_F(Lattice, ConsistencyOfCellAndGroup) {
  // Goes with ierr 0: a group of lower symmetry still allows the cell, so the user is warned but
  // may go on.
  const std::string lower = " You may have to manually distort your lattice before refinement\n";
  // Goes with ierr 1, when the group demands more symmetry than the cell has or a different kind
  // of it.
  const std::string refused =
      " You cannot proceed under these conditions - \n"
      " enter more appropriate lattice parameters and/or space group\n";
  struct Case {
    Vec3 abc, ang;
    const char* symbol;
    std::string lines;
    int ierr;
  };
  // These lines name the class found from the edges and angles alone. The group is compared with
  // it afterwards, so the same tetragonal line opens three cases with different groups.
  const std::string tet = " Lattice symmetry is tetragonal\n";
  const std::string ortho = " Lattice symmetry is orthorhombic\n";
  const std::string cubic = " Lattice symmetry is cubic\n";
  const std::string hex = " Lattice is hexagonal/trigonal\n";
  const std::string rho = " Lattice symmetry is rhombohedral\n";
  const std::string mono = " Lattice symmetry is monoclinic\n";
  const std::string tri = " Lattice is triclinic\n";
  // clang-format off
  const Case cases[] = {
      {{5, 5, 7}, {90, 90, 90}, "P 4/m m m", tet + " Space group symmetry is tetragonal\n", 0},
      {{5, 5, 7}, {90, 90, 90}, "P m m m", tet + " Space group symmetry is lower than tetragonal\n" + lower, 0},
      {{5, 5, 7}, {90, 90, 90}, "F m 3 m", tet + " Space group symmetry is higher than tetragonal\n" + refused, 1},
      {{5, 6, 7}, {90, 90, 90}, "P n m a", ortho + " Space group symmetry is orthorhombic\n", 0},
      {{5, 6, 7}, {90, 90, 90}, "P 21/c", ortho + " Space group symmetry is lower than orthorhombic\n" + lower, 0},
      {{5, 6, 7}, {90, 90, 90}, "P 4/m", ortho + " Space group symmetry is higher than orthorhombic\n" + refused, 1},
      {{5, 5, 5}, {90, 90, 90}, "F m 3 m", cubic + " Space group symmetry is cubic\n", 0},
      {{5, 5, 5}, {90, 90, 90}, "P 4/m m m", cubic + " Space group symmetry is lower than cubic\n" + lower, 0},
      {{5, 5, 7}, {90, 90, 120}, "P 63/m m c", hex + " Space group symmetry is hexagonal/trigonal\n", 0},
      {{5, 5, 7}, {90, 90, 120}, "R -3 c", hex + " Space group symmetry is hexagonal/trigonal\n", 0},
      {{5, 5, 7}, {90, 90, 120}, "P 1 1 21/b", hex + " Space group symmetry is lower than hexagonal/trigonal\n" + lower, 0},
      {{5, 5, 7}, {90, 90, 120}, "P -1", hex + " Space group symmetry is lower than hexagonal/trigonal\n" + lower, 0},
      {{5, 5, 7}, {90, 90, 120}, "P 21/c",
       hex + " Space group symmetry is not consistent with hexagonal/trigonal lattice\n" + refused, 1},
      {{5, 5, 5}, {80, 80, 80}, "R -3 m R", rho + " Space group symmetry is rhombohedral\n", 0},
      {{5, 5, 5}, {80, 80, 80}, "P -1", rho + " Space group symmetry is lower than rhombohedral\n" + lower, 0},
      {{5, 5, 5}, {80, 80, 80}, "P m m m",
       rho + " Space group symmetry is not consistent with rhombohedral lattice\n" + refused, 1},
      {{5, 6, 7}, {90, 100, 90}, "P 21/c", mono + " Space group symmetry is monoclinic\n", 0},
      {{5, 6, 7}, {100, 90, 90}, "P 2/m 1 1", mono + " Space group symmetry is monoclinic\n", 0},
      {{5, 6, 7}, {90, 90, 100}, "P 1 1 21/b", mono + " Space group symmetry is monoclinic\n", 0},
      {{5, 6, 7}, {90, 100, 90}, "P 1 1 21/b", mono + " Unique axis not properly defined\n" + refused, 1},
      {{5, 6, 7}, {90, 100, 90}, "P -1", mono + " Space group symmetry is lower than monoclinic lattice\n" + lower, 0},
      {{5, 6, 7}, {90, 100, 90}, "P m m m", mono + " Space group symmetry is higher than monoclinic lattice\n" + refused, 1},
      {{5, 6, 7}, {80, 85, 95}, "P -1", tri + " Space group symmetry is triclinic\n", 0},
      {{5, 6, 7}, {80, 85, 95}, "P 21/c", tri + " Space group symmetry is higher than triclinic lattice\n" + refused, 1},
      // a = b with gamma neither 90 nor 120 is classed triclinic, even for a monoclinic group.
      {{5, 5, 7}, {90, 90, 100}, "P 1 1 21/b", tri + " Space group symmetry is higher than triclinic lattice\n" + refused, 1},
      {{5, 5, 7}, {90, 90, 100}, "P 1", tri + " Space group symmetry is triclinic\n", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The symbol alone would not identify a case, since several cells are tried with "P -1" and "P
    // 21/c". The first edge and gamma are added to narrow it down.
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.abc[0]) + " " +
                 std::to_string(c.ang[2]));
    // LATCHK gets no cell as an argument but reads it from the experiment, so each case overwrites
    // both records in their stored layout.
    put("CRS1  ABC   ", fmtWrite("(3F10.6,4X,A1,I5)", {c.abc[0], c.abc[1], c.abc[2], "N", 0}));
    put("CRS1  ANGLES", fmtWrite("(3F10.4)", {c.ang[0], c.ang[1], c.ang[2]}));
    expand(c.symbol);
    // Neither of the two results, so both acceptance and refusal have to be set by the call.
    int ierr = -1;
    LATCHK(iexp_, ierr, kPrefix);
    EXPECT_EQ(shown(), c.lines);
    EXPECT_EQ(ierr, c.ierr);
  }
}

// Without a cell (or with one of no volume) nothing is classified: the user is sent back.
TEST_F(Lattice, ConsistencyWithoutCell) {
  expand("P 4/m m m");
  int ierr = 0;
  LATCHK(iexp_, ierr, kPrefix);
  EXPECT_EQ(shown(),
            " *** No lattice parameters found for this phase\n"
            " You cannot proceed under these conditions - \n"
            " enter more appropriate lattice parameters and/or space group\n");
  EXPECT_EQ(ierr, 1);
  // Here both records exist, but a zero edge makes the volume zero. That gets a message of its
  // own, different from the one for a missing cell.
  put("CRS1  ABC   ", "  0.000000  5.000000  7.000000    N    0");
  put("CRS1  ANGLES", "   90.0000   90.0000   90.0000");
  LATCHK(iexp_, ierr, kPrefix);
  // 63 characters cover the first line, its newline and the blank that opens the next line.
  EXPECT_EQ(shown().substr(0, 63),
            " *** The lattice parameters of this phase give no cell volume\n ");
  EXPECT_EQ(ierr, 1);
}

TEST_F(Lattice, CellForcedToLaueClass) {
  struct Case {
    int laue, iaxis;
    // The cell before and after. Edges that must be equal are replaced by their mean: 5.0 and 5.2
    // both become 5.1, and 5, 5.1, 4.9 all become 5.
    Vec3 abc, ang, wantAbc, wantAng;
    // Small corrections are silent: 90.005 becomes 90 without a word, while 119.5 becoming 120 is
    // reported. In the Laue class 7 case the first edge already equals the mean, so just the
    // second and third are named.
    std::string warnings;
  };
  const std::string w = " *** WARNING *** ";
  // clang-format off
  const Case cases[] = {
      {5, 0, {5.0f, 5.2f, 7}, {90, 90, 90}, {5.1f, 5.1f, 7}, {90, 90, 90},
       w + "ABC(1) was changed to   5.10000\n" + w + "ABC(2) was changed to   5.10000\n"},
      {12, 0, {5, 5, 7}, {90.005f, 89.995f, 119.5f}, {5, 5, 7}, {90, 90, 120}, w + "ANG(3) was changed to 120.00000\n"},
      {2, 2, {5, 6, 7}, {91, 100, 89}, {5, 6, 7}, {90, 100, 90},
       w + "ANG(1) was changed to  90.00000\n" + w + "ANG(3) was changed to  90.00000\n"},
      {14, 0, {5, 5.0002f, 4.9998f}, {90, 90, 90}, {5, 5, 5}, {90, 90, 90}, ""},
      {7, 0, {5, 5.1f, 4.9f}, {80, 81, 79}, {5, 5, 5}, {80, 80, 80},
       w + "ABC(2) was changed to   5.00000\n" + w + "ANG(2) was changed to  80.00000\n" + w +
           "ABC(3) was changed to   5.00000\n" + w + "ANG(3) was changed to  80.00000\n"},
      {3, 0, {5, 6, 7}, {90.5f, 90, 90}, {5, 6, 7}, {90, 90, 90}, w + "ANG(1) was changed to  90.00000\n"},
      {1, 0, {5, 6, 7}, {80, 85, 95}, {5, 6, 7}, {80, 85, 95}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laue);
    feed("");
    // CELSYM changes both vectors in place, so it works on copies and the table keeps the input.
    Vec3 abc = c.abc, ang = c.ang;
    // Class and axis are passed as numbers, so no symbol has to be expanded here. The axis matters
    // for class 2, where axis 2 leaves beta at 100 and sets the other angles to 90.
    CELSYM(TERMOUT, c.laue, c.iaxis, abc, ang);
    EXPECT_EQ(shown(), c.warnings);
    for (int i = 0; i < 3; ++i) {
      // The means are computed in floating point, so the comparison allows for rounding in the
      // last digits.
      EXPECT_FLOAT_EQ(abc[i], c.wantAbc[i]);
      EXPECT_FLOAT_EQ(ang[i], c.wantAng[i]);
    }
  }
}

// All 20 characters count: "2/m" in columns 18-20 makes the group centric.
TEST_F(Lattice, StoredSymbolExpandedWhole) {
  // 5 characters, 12 blanks and 3 characters make the full 20. Cut before column 18, the symbol
  // would read "P 1 1" and lose its 2/m.
  const std::string symbol = "P 1 1" + std::string(12, ' ') + "2/m";
  // Guards the test data itself: with another length the 2/m would not stand at the end of the
  // field.
  ASSERT_EQ(symbol.size(), 20u);
  put("CRS1  SG SYM", "  " + symbol);
  // The group and symbol come back in these arguments, so the checks below look at them and not at
  // the shared SPGCOM.
  SpaceGroup sg;
  std::string sgsym(20, ' ');
  feed("");
  PHSSYM(iexp_, 1, sg, sgsym);
  EXPECT_EQ(sgsym, symbol);
  EXPECT_EQ(sg.LAUE, 2);
  // The 2/m stands in the third position after the lattice letter, so the unique axis is c.
  EXPECT_EQ(sg.IAXIS, 3);
  EXPECT_EQ(sg.ICEN, 1);
  EXPECT_EQ(shown(), "");  // neither listing nor messages
}

TEST_F(Lattice, MissingSymbolStopsExpansion) {
  SpaceGroup sg;
  std::string sgsym(20, ' ');
  feed("");
  // The experiment has records for phase 1 only. The phase number goes into the key, so the
  // message names CRS2, and a missing symbol ends the run instead of returning an empty group.
  EXPECT_EXIT(PHSSYM(iexp_, 2, sg, sgsym), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(shown().find(" ISAM record with KEY = \"CRS2  SG SYM\" has problems."),
            std::string::npos);
}
