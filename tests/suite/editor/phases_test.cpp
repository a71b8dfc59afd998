// Phase editing menu: insert, delete, edit, phase types and copying from another experiment, on
// scripted answers, checked on the experiment file's records and the terminal transcript.
#include "suite/editor/phases.h"

#include <gtest/gtest.h>

#include "atomdata_fixture.h"
#include "suite/store/expfile.h"

using namespace tarq;

namespace {

using tarq::test::Records;

// Tests share one order: experiment() sets up the file and gives the unit, feed() supplies the
// whole script, PHSEDT runs, and only then are records() and shown() examined. Every script ends
// with X to leave the menu. Answers are matched to questions purely by position, so one line too
// many or too few shifts everything after it.
class PhaseMenu : public tarq::test::AtomDataSession {
 protected:
  // One single-crystal X-ray and one powder neutron histogram with phase tables.
  static Records histograms() {
    // A single histogram of type SXCI whose nine phase slots start at 0, so any 1 found there
    // later was put in by the menu.
    return {{" EXPR  NHST ", "    1"},
            {" EXPR  HTYP1", "  SXCI"},
            {"HST  1 NPHAS", "    0    0    0    0    0    0    0    0    0"}};
  }
  // Writes another experiment file from records and answers its name.
  std::string other(const Records& records) {
    // The name is fixed, so a test can have just one such file at a time. The unit is closed with
    // KEEP before the name is returned, which leaves the file complete on disk for the menu to
    // open.
    const std::string name = (dir_ / "SOURCE.EXP").string();
    int unit = 40, status = -1;
    OPNEXP("NEW", name, unit, status);
    for (const auto& [key, text] : records) WRITEXP(unit, key, text);
    CLOSEXP(unit, "KEEP");
    return name;
  }
};

// Answers two questions: the space group, then the cell. A cubic cell needs one length, so a
// single number is enough; lower symmetries in this file take three or four.
const std::string kCubic = "P m -3 m\n5\n";

// Phases 1 to 3 are inserted, 2 is deleted, and the next insert must fill the gap at 2 instead of
// going on to 4. The table therefore ends as 1 1 1 and the CRS2 records belong to "fourth", with
// nothing left over from "second".
TEST_F(PhaseMenu, InsertDeleteAndInsertAgainTakesTheFreedSlot) {
  const int u = experiment(histograms());
  feed("I\nfirst\n" + kCubic + "I\nsecond\n" + kCubic + "I\nthird\n" + kCubic + "D 2\nI\nfourth\n" +
       kCubic + "X\n");
  PHSEDT(u, TERMOUT);
  const auto r = records();
  EXPECT_EQ(r.at(" EXPR NPHAS "), "    1    1    1    0    0    0    0    0    0");
  EXPECT_EQ(r.at("CRS2    PNAM"), "  fourth");
  EXPECT_EQ(r.at("CRS2   NATOM"), "    0");
  EXPECT_EQ(r.at("CRS2  SPAXIS"), "    0    0    1");
  EXPECT_EQ(r.at("CRS2  SG SYM"), "  P m -3 m");
  EXPECT_EQ(r.at("  DSGL CDAT2"), "  DRAD ARAD NOFO");
  EXPECT_EQ(r.at("HST  1 NPHAS"), "    1    1    1    0    0    0    0    0    0");
  const std::string t = shown();
  EXPECT_NE(t.find(" There is no phase information present\n"), std::string::npos);
  EXPECT_NE(t.find(" *** No phase exists ***\n Enter phase edit command(<?>,$,I,R) >"),
            std::string::npos);
  // The first name prompt ends without the abort hint, because a blank name is accepted for phase
  // 1; from phase 2 on a blank line cancels the insertion.
  EXPECT_NE(t.find(" Enter identifying name for new phase number 1. \n"), std::string::npos);
  EXPECT_NE(t.find(" Enter identifying name for new phase number 2. Blank line aborts insertion\n"),
            std::string::npos);
  // The name is printed as a fixed field of 66 characters: the 6 letters of "second" and 60
  // blanks.
  EXPECT_NE(t.find(" Phase name:\n second" + std::string(60, ' ') + "\n deleted\n"),
            std::string::npos);
}

TEST_F(PhaseMenu, DeleteRemovesEveryRecordOfThePhaseButItsDataSourceLine) {
  Records recs = histograms();
  recs.insert(recs.end(), {{" EXPR NPHAS ", "    1    1    0    0    0    0    0    0    0"},
                           {"HST  1 NPHAS", "    1    1    0    0    0    0    0    0    0"},
                           {"CRS1    PNAM", "  one"},
                           {"CRS1   NATOM", "    0"},
                           {"CRS2    PNAM", "  two"},
                           {"CRS2   NATOM", "    0"},
                           {"CRS2  ABC   ", "x"},
                           {"HAP2 1ELMFR1", "x"},
                           {"HAP2 7XTLELM", "x"},
                           {"HAP1 1ELMFR1", "x"},
                           {"  DSGL CDAT2", "  DRAD ARAD NOFO"}});
  const int u = experiment(recs);
  // Three outcomes in turn: D 2 deletes an existing phase, D 12 is outside 0-9, and D 3 is in
  // range but its slot in the table is 0.
  feed("D 2\nD 12\nD 3\nX\n");
  PHSEDT(u, TERMOUT);
  EXPECT_TRUE(records("CRS2").empty());
  EXPECT_TRUE(records("HAP2").empty());
  // HAP keys carry the phase digit first and the histogram after it. Both HAP2 records must go,
  // for histograms 1 and 7, while HAP1 with histogram 1 stays.
  EXPECT_EQ(records("HAP1").size(), 1u);
  EXPECT_EQ(records().at("  DSGL CDAT2"), "  DRAD ARAD NOFO");
  EXPECT_EQ(records().at("HST  1 NPHAS"), "    1    0    0    0    0    0    0    0    0");
  const std::string t = shown();
  // The number is shown as * because 12 does not fit the one-character field of the message.
  EXPECT_NE(t.find(" *** Phase number * out of range (0-9) - ERROR - ***\n"), std::string::npos);
  EXPECT_NE(t.find(" *** Requested phase 3 not present - ERROR - ***\n"), std::string::npos);
}

TEST_F(PhaseMenu, BlankNamesAndTypedAheadPhaseNumbers) {
  const int u = experiment({});
  // A blank first name is taken; a blank second name aborts; "E 2" edits phase 2 directly.
  feed("I\n\n" + kCubic + "I\n\nI\nsecond\n" + kCubic + "I\nthird\n" + kCubic +
       "E 2\nrenamed\n/\n/\nX\n");
  PHSEDT(u, TERMOUT);
  const auto r = records();
  // The key must exist even though the name is blank; at() throws if the record was not written.
  EXPECT_EQ(r.at("CRS1    PNAM"), "");
  // "renamed" answers the name question and the two slashes keep the space group and cell. The
  // aborted insertion used up no number, so "second" became phase 2 and "third" phase 3.
  EXPECT_EQ(r.at("CRS2    PNAM"), "  renamed");
  EXPECT_EQ(r.at("CRS3    PNAM"), "  third");
  const std::string t = shown();
  EXPECT_NE(t.find(" Phase insertion is aborted --------- **********\n"), std::string::npos);
  EXPECT_NE(t.find(" Current phase name:\n second"), std::string::npos);
  // The 2 typed after E already answers this question, so it must not be asked at all.
  EXPECT_EQ(t.find(" Enter phase number"), std::string::npos);
}

TEST_F(PhaseMenu, CompositionAndSigmasOfThePhase) {
  const int u = experiment({});
  feed("I\none\n" + kCubic + "F\nX\nS\n0.01\nX\n");
  PHSEDT(u, TERMOUT);
  const std::string t = shown();
  EXPECT_NE(t.find("Enter unit cell composition edit command (<?>,$,C,E,F,L,X)"),
            std::string::npos);
  EXPECT_EQ(records().count("CRS1  ABCSIG"), 1u);
  // F and S were given without a number. With one phase they must settle on phase 1; a number left
  // at 0 would show up as CRS0 records.
  EXPECT_TRUE(records("CRS0").empty());
}

TEST_F(PhaseMenu, OnePhaseTakesAPhaseNumberTypedAheadAsThePhaseQuestionWould) {
  const int u = experiment({});
  // "S 1": the 1 names the phase and is not taken as sigma(a); "S 2" is refused until 1 is given;
  // "F 1" and "E 1" leave no number to the composition command or the name.
  feed(
      "I\none\nP 21 21 21\n5.4 7.2 9.8\nS 1\n0.002 0.003 0.004\nF 1\nX\nS 2\n3\n1\n0.005 0.006 "
      "0.007\n"
      "E 1\n/\n/\n/\nX\n");
  PHSEDT(u, TERMOUT);
  const auto r = records();
  // The second set of sigmas replaces the first, which proves that the S 2 dialogue ended on phase
  // 1 after the answers 2 and 3 were turned down.
  EXPECT_EQ(r.at("CRS1  ABCSIG"), "  0.005000  0.006000  0.007000    N    0");
  EXPECT_EQ(r.at("CRS1    PNAM"), "  one");
  EXPECT_EQ(r.at("CRS1  ABC   "), "  5.400000  7.200000  9.800000    N    0");
  const std::string t = shown();
  // A number taken by the wrong question would push later answers into the command prompt, where
  // they would be reported as illegal options.
  EXPECT_EQ(t.find("Illegal option"), std::string::npos) << t;
  const std::string refused = " Phase not found. Enter a new phase number >";
  std::size_t n = 0;
  for (std::size_t at = t.find(refused); at != std::string::npos; at = t.find(refused, at + 1)) ++n;
  // One refusal for the 2 typed with S and one for the 3 given in reply; the 1 that follows is
  // accepted.
  EXPECT_EQ(n, 2u);
  // The first sigma set is overwritten in the file by the end, so only the transcript can show
  // that S 1 took 0.002 as sigma(a) and not the 1.
  EXPECT_NE(t.find(" a,b,c =     0.002000    0.003000    0.004000\n"), std::string::npos);
  EXPECT_TRUE(records("CRS2").empty());
  EXPECT_TRUE(records("CRS3").empty());
}

// The sigma question and the cell check of a phase follow that phase's own space group,
// whichever group the run expanded last: here the cubic phase 2 was entered after the monoclinic
// phase 1, phase 2's sigmas are asked after phase 1's, and phase 1 is edited after them.
TEST_F(PhaseMenu, SigmasAndCellFollowTheChosenPhasesOwnGroup) {
  const int u = experiment({});
  feed(
      "I\nmonoclinic\nP 21/c\n5 6 7 100\nI\ncubic\nF m 3 m\n5\n"
      "S 1\n0.001 0.002 0.003 0.05\nS 2\n0.004\nE 1\n/\n/\n/\nX\n");
  PHSEDT(u, TERMOUT);
  const auto r = records();
  EXPECT_EQ(r.at("CRS1  ABCSIG"), "  0.001000  0.002000  0.003000    N    0");
  // The fourth answer, 0.05, is the sigma of beta and lands in the middle of the three angles; the
  // other two are fixed by the monoclinic group and stay 0.
  EXPECT_EQ(r.at("CRS1  ANGSIG"), "    0.0000    0.0500    0.0000");
  // The cubic group asks for one sigma, and 0.004 is stored for a, b and c alike.
  EXPECT_EQ(r.at("CRS2  ABCSIG"), "  0.004000  0.004000  0.004000    N    0");
  EXPECT_EQ(r.at("CRS2  ANGSIG"), "    0.0000    0.0000    0.0000");
  const std::string t = shown();
  EXPECT_NE(t.find(" Enter Sigmas for a, b, c and beta  >"), std::string::npos) << t;
  EXPECT_NE(t.find(" Enter Sigma(a) >"), std::string::npos) << t;
  EXPECT_EQ(t.find("Illegal option"), std::string::npos) << t;
  // The same cell question already appeared when phase 1 was inserted, so the later searches start
  // here to count only the output of E 1. The assertion stops the test if this point is not found,
  // since the searches would then mean nothing.
  const std::size_t edit = t.find(" Current phase name:\n monoclinic");
  ASSERT_NE(edit, std::string::npos) << t;
  EXPECT_NE(t.find(" Enter a, b, c and Beta  >", edit), std::string::npos) << t;
  EXPECT_NE(t.find(" Lattice symmetry is monoclinic\n Space group symmetry is monoclinic\n", edit),
            std::string::npos)
      << t;
}

TEST_F(PhaseMenu, EditCommandsWithoutAPhaseWriteNothing) {
  const int u = experiment({});
  feed("E\nF\nS\nM 1\nX\n");
  PHSEDT(u, TERMOUT);
  EXPECT_TRUE(records("CRS").empty());
  // The phase table itself must be there, as nine zeros; what must not appear is a CRS record.
  EXPECT_EQ(records().at(" EXPR NPHAS "), "    0    0    0    0    0    0    0    0    0");
  const std::string t = shown();
  // E, F and S are rejected as commands while there is no phase, whereas M is accepted and fails
  // only when it looks up phase 1.
  for (const char* c : {"E", "F", "S"})
    EXPECT_NE(t.find(std::string(" *** Illegal option - ") + c + " - try again ***"),
              std::string::npos)
        << c;
  EXPECT_NE(t.find(" Selected phase does not exist\n"), std::string::npos);
}

TEST_F(PhaseMenu, PhaseTypes) {
  const int u = experiment({{" EXPR  NHST ", "    4"},
                            {" EXPR  HTYP1", "  SXCI SNCI PNCI PNCI"},
                            {"HST  1 NPHAS", "    1    1    0    0    0    0    0    0    0"},
                            {"HST  2 NPHAS", "    1    1    0    0    0    0    0    0    0"},
                            {"HST  3 NPHAS", "    1    0    0    0    0    0    0    0    0"},
                            {" EXPR NPHAS ", "    4    1    0    0    0    0    0    0    0"},
                            {"CRS1    PNAM", "  protein"},
                            {"CRS1   NATOM", "   12"},
                            {"CRS2    PNAM", "  salt"},
                            {"CRS2   NATOM", "    0"}});
  // For phase 1, A is refused because the macromolecular phase holds 12 atoms. For phase 2, D is
  // invalid and B then sets type 2. The first two X answers leave the type menu, the last one the
  // phase menu.
  feed("M 1\nA\nX\nM 2\nD\nB\nX\nX\n");
  PHSEDT(u, TERMOUT);
  const auto r = records();
  EXPECT_EQ(r.at(" EXPR NPHAS "), "    4    2    0    0    0    0    0    0    0");
  EXPECT_EQ(r.at("HST  1 NPHAS"),
            "    1    1    0    0    0    0    0    0    0");  // X-ray: as it was
  EXPECT_EQ(r.at("HST  2 NPHAS"),
            "    4    2    0    0    0    0    0    0    0");  // neutron: the types
  // A neutron histogram that does not use phase 2 keeps it unused; one without a table gets one.
  EXPECT_EQ(r.at("HST  3 NPHAS"), "    4    0    0    0    0    0    0    0    0");
  EXPECT_EQ(r.at("HST  4 NPHAS"), "    0    0    0    0    0    0    0    0    0");
  const std::string t = shown();
  EXPECT_NE(t.find(" No change made to macromolecular phase with atoms\n"), std::string::npos);
  EXPECT_NE(t.find(" ERROR - invalid phase type selected\n"), std::string::npos);
  EXPECT_NE(t.find("Enter phase type (<?>,A,B,C,D,L,X)"), std::string::npos);
  // D is offered for phase 1 but not for phase 2, as a macromolecular phase can only be number 1.
  EXPECT_NE(t.find("Enter phase type (<?>,A,B,C,L,X)"), std::string::npos);
}

TEST_F(PhaseMenu, CopyFromAnotherExperiment) {
  const std::string source = other({
      {"      DESCR ", "  Source experiment"},
      {" EXPR NPHAS ", "    4    1    0    0    0    0    0    0    0"},
      {"CRS1    PNAM", "  big one"},
      {"CRS2  ABC   ", "  5.000000  6.000000  7.000000    Y    5"},
      {"CRS2  AT  1A", "  FE          0.10000   0.20000   0.30000   1.00000     I    1"},
      {"CRS2  AT  1B", "  0.01000   0.00000   0.00000   0.00000   0.00000   0.00000    YY5"},
      {"CRS2  EXTSN ", "  1.0  Y 5"},
      {"CRS2    PNAM", "  iron oxide"},
      {"CRS2   NATOM", "    1"},
      {"CRS3    PNAM", "  not this"},
  });
  const int u = experiment(histograms());
  // The ? brings up the help on the file name before the name is given. Source phase 1 is type 4
  // and would have to become phase 2 here, so it is refused; the second R copies source phase 2.
  feed("I\nhere\n" + kCubic + "R\n?\n" + source + "\n1\nR\n" + source + "\n2\nX\n");
  PHSEDT(u, TERMOUT);
  const auto r = records();
  EXPECT_EQ(r.at(" EXPR NPHAS "), "    1    1    0    0    0    0    0    0    0");
  EXPECT_EQ(r.at("CRS2    PNAM"), "  iron oxide");
  // The trailing flags, "Y    5" here, are dropped in copying, as are "YY5" on the second atom
  // record and "Y 5" on EXTSN. The "I    1" ending the first atom record is data and must survive.
  EXPECT_EQ(r.at("CRS2  ABC   "), "  5.000000  6.000000  7.000000");
  EXPECT_EQ(r.at("CRS2  AT  1A"), "  FE          0.10000   0.20000   0.30000   1.00000     I    1");
  EXPECT_EQ(r.at("CRS2  AT  1B"), "  0.01000   0.00000   0.00000   0.00000   0.00000   0.00000");
  EXPECT_EQ(r.at("CRS2  EXTSN "), "  1.0");
  EXPECT_EQ(r.at("CRS2   NATOM"), "    1");
  EXPECT_EQ(r.count("CRS2  PNAM  "), 0u);
  EXPECT_EQ(r.count("CRS3    PNAM"), 0u);
  EXPECT_EQ(r.at("HST  1 NPHAS"), "    1    1    0    0    0    0    0    0    0");
  EXPECT_FALSE(records(" EXPR ATYP").empty());  // FE registered
  const std::string t = shown();
  EXPECT_NE(t.find(" This file must be a standard TARQ experiment file\n"), std::string::npos);
  EXPECT_NE(t.find(" A macromolecular phase can only be phase #1\n"), std::string::npos);
  EXPECT_NE(t.find(" Input experiment title is:\n  Source experiment"), std::string::npos);
  // The name heads the listing although the source file was written with the cell record of phase
  // 2 first.
  EXPECT_NE(t.find(" Copied records:\nCRS2    PNAM  iron oxide"), std::string::npos);
}

TEST_F(PhaseMenu, CopyFromAFileThatIsNoExperiment) {
  const int u = experiment({});
  std::ofstream(dir_ / "junk.txt") << "not an experiment\n";
  // Nothing creates missing.exp, so the first name must give the error and leave no phase records;
  // QUIT is the answer that backs out of copying.
  feed("R\n" + (dir_ / "missing.exp").string() + "\nR\nQUIT\nX\n");
  PHSEDT(u, TERMOUT);
  EXPECT_NE(shown().find(" ERROR - Experiment file not found or not readable\n"),
            std::string::npos);
  EXPECT_TRUE(records("CRS").empty());
}

}  // namespace
