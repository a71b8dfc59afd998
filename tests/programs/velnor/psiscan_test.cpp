// Psi-scan reflections: the search, the marks, the dialogue and the records of the saved sets.
#include "programs/velnor/psiscan.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "programs/velnor/state.h"
#include "suite/plot/device.h"
#include "suite/plot/pltcom.h"
#include "tests/suite/editor/editor_session.h"
#include "tests/suite/runtime/test_platform.h"

using namespace tarq;

namespace {

// Runs of equal hkl: (packed index, length).
using Runs = std::vector<std::pair<int, int>>;

// Drives the psi-scan search and its dialogue on made-up reflection tables and checks what they
// leave behind. A test fills the shared CADCOM arrays with runs of equal indices, then either
// calls findPsiScans alone or queues answers with feed and lets PSISCN work through them. Results
// are read from the marks in CADCOM, the terminal text, the listing or plot file, and the
// experiment's records. Table and answers must be in place before the call, and CADCOM outlives a
// test, so each one starts from reset state.
class PsiScan : public test::EditorSession {
 protected:
  // The scratch folder becomes the working directory because the tests open RUN.LST and RUN.PS by
  // bare name. The previous directory is kept so that TearDown can return to it.
  void SetUp() override {
    EditorSession::SetUp();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    resetVelnorState();
  }
  void TearDown() override {
    EditorSession::TearDown();
    std::filesystem::current_path(old_);
  }
  // Each index has a place value 512 times that of the next (262144 = 512 * 512). A negative index
  // borrows from the place above: 2 -1 3 gives 524288 - 512 + 3 = 523779.
  static int packed(int h, int k, int l) { return h * 262144 + k * 512 + l; }
  // The reflection table: the runs in order, psi 10 * (member - 1), intensity 100 + member.
  static void table(const Runs& runs) {
    CadCom& c = CADCOM;
    // NREF is both the count and the next free slot. Entries left over from a longer table stay in
    // the arrays but lie beyond the count.
    c.NREF = 0;
    for (const auto& [hkl, len] : runs)
      for (int i = 0; i < len; ++i) {
        c.REFHKL[c.NREF] = hkl;
        c.REFPSI[c.NREF] = 10.0f * i;
        c.REFI[c.NREF] = 100.0f + i;
        ++c.NREF;
      }
  }
  // Cut to NREF entries, so the comparison also checks the length and ignores the unused tail of
  // the array.
  static std::vector<int> marks() {
    return std::vector<int>(CADCOM.PSIMRK.begin(), CADCOM.PSIMRK.begin() + CADCOM.NREF);
  }
  static std::vector<int> repeat(int v, int n) { return std::vector<int>(n, v); }
  static std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  }
  std::filesystem::path old_;
};

TEST_F(PsiScan, RunsThatAreScans) {
  const int a = packed(1, 0, 0), b = packed(0, 2, 0), c = packed(0, 0, 3), d = packed(1, 1, 1);
  struct Case {
    Runs runs;
    int npsi;
    std::vector<int> marks;
  };
  // The marks carry the number of the scan, not of the run: in the first case the sixth run is
  // scan 2. Index c occurs there both as a single reflection and as the closing scan, so runs with
  // the same index are judged separately.
  const std::vector<Case> cases = {
      // 11 in the middle is a scan, 10 in the middle is not, 10 at the end is.
      {{{a, 1}, {b, 11}, {c, 1}, {d, 10}, {a, 2}, {c, 10}},
       2,
       join({{0}, repeat(1, 11), {0}, repeat(0, 10), {0, 0}, repeat(2, 10)})},
      // 2 in a row and 9 at the end are not scans.
      {{{a, 3}, {b, 2}, {c, 9}}, 0, repeat(0, 14)},
      {{{a, 1}, {b, 2}}, 0, {0, 0, 0}},
      // A first reflection 0 0 0 starts a run like any other.
      {{{packed(0, 0, 0), 11}, {a, 1}}, 1, join({repeat(1, 11), {0}})},
      {{{packed(0, 0, 0), 1}, {a, 1}}, 0, {0, 0}},
      {{}, 0, {}},
  };
  for (const Case& k : cases) {
    // Marks and NPSI are global, so without the reset one case could pass or fail on what the
    // previous case left.
    resetVelnorState();
    table(k.runs);
    findPsiScans(TERMOUT);
    EXPECT_EQ(CADCOM.NPSI, k.npsi);
    EXPECT_EQ(marks(), k.marks);
  }
}

TEST_F(PsiScan, ScansBeyondTwentyStayOrdinary) {
  Runs runs;
  // 22 runs of 11 make 242 reflections: the first 220 carry marks 1 to 20 and the last 22 stay 0.
  for (int g = 1; g <= 22; ++g) runs.push_back({packed(g, 0, 0), 11});
  table(runs);
  findPsiScans(TERMOUT);
  EXPECT_EQ(CADCOM.NPSI, 20);
  EXPECT_EQ(marks(), join({[] {
                             std::vector<int> v;
                             for (int g = 1; g <= 20; ++g)
                               for (int i = 0; i < 11; ++i) v.push_back(g);
                             return v;
                           }(),
                           repeat(0, 22)}));
  EXPECT_NE(
      shown().find(
          " Psi scan of  21   0   0 is beyond the  20 scans kept: its reflections stay ordinary"),
      std::string::npos);
}

TEST_F(PsiScan, DialogueCopiesSetsAndMarksTheReflections) {
  // The experiment starts with a set 5 and a count of 5 from an earlier run. Both must be
  // replaced, while the unrelated NREF record must survive.
  const int iexp = experiment({{"HST  1 NPSI5", "   20    1    1    1"},
                               {"HST  1PSIA51", "   1.00"},
                               {"HST  1 NPSIS", "    5"},
                               {"HST  1 NREF ", "  100"}});
  const int a = packed(1, 0, 0), b = packed(2, -1, 3), c = packed(0, 0, 1), d = packed(4, 0, 0);
  table({{a, 1}, {b, 11}, {c, 1}, {d, 10}});
  // Reflection 1 is single, so scan 1 covers reflections 2 to 12 and scan 2 covers 14 to 23. A
  // plain copy leaves scan 2 selectable, but after the copy with D nothing of it is left.
  feed(
      "N\nN\n"                 // no plots
      "0\n3\n/\n"              // list, too large, the last scan (2)
      "\n\nY\n"                // copy it, all (after the options)
      "N\n1\nY\nN\n5 3\n12\n"  // scan 1, the range 5 to 12 (3 is before 5)
      "N\n2\nY\nD\n"           // scan 2 again, also written
      "N\n2\n"                 // scan 2 has no members left
      "Y\n");
  const int list = 12;
  ASSERT_EQ(openUnit(list, "RUN.LST", OpenSpec{}), 0);
  PSISCN(iexp, TERMOUT, list, 1, CADCOM.NREF, "RUN");
  closeUnit(list);
  const std::string t = shown();
  for (const char* text :
       {" Scan no. 1 for hkl   2 -1  3 Avg-I      105. has  11 psi values starting at    2\n",
        " Scan no. 2 for hkl   4  0  0 Avg-I", " has  10 psi values starting at   14\n",
        " PSI reflection no. too large\n",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text over three lines
        " Reflection   4  0  0 was measured    10 times\n"
        "  These measurements, given as IREF, PSI, and Intensity, are\n"
        "   14   0.00    100.   15  10.00    101.   16  20.00    102.   17  30.00    103.\n",
        " The available options are\n   D - DEBUG MODE.", " IREF =  3 was not found\n",
        " Scan no.  2 has no measurements left to copy\n"})
    EXPECT_NE(t.find(text), std::string::npos) << text << "\n" << t;

  // Marks: scan 1 stays out of the reflection file, scan 2 (copied with D) goes in.
  EXPECT_EQ(marks(), join({{0}, repeat(1, 11), {0}, repeat(-2, 10)}));

  const auto r = records("HST  1");
  // The whole map is compared, so a leftover record of old set 5 would fail. Angles and values go
  // nine to a record, so ten members need a second one. Values are intensity over the mean of the
  // copied members: 100 / 104.5 = 0.9569 for scan 2, and 103 / 106.5 = 0.9671 for reflections 5 to
  // 12 of scan 1.
  const std::map<std::string, std::string> want = {
      {"HST  1 NREF ", "  100"},
      {"HST  1 NPSI1", "   10    4    0    0"},
      {"HST  1 NPSI2", "    8    2   -1    3"},
      {"HST  1 NPSI3", "   10    4    0    0"},
      {"HST  1 NPSIS", "    3"},
      {"HST  1PSIINT", "  10.00000    9"},
      {"HST  1PSIA11", "   0.00  10.00  20.00  30.00  40.00  50.00  60.00  70.00  80.00"},
      {"HST  1PSIA12", "  90.00"},
      {"HST  1PSIV11", " 0.9569 0.9665 0.9761 0.9856 0.9952 1.0048 1.0144 1.0239 1.0335"},
      {"HST  1PSIV12", " 1.0431"},
      {"HST  1PSIA21", "  30.00  40.00  50.00  60.00  70.00  80.00  90.00 100.00"},
      {"HST  1PSIV21", " 0.9671 0.9765 0.9859 0.9953 1.0047 1.0141 1.0235 1.0329"},
      {"HST  1PSIA31", "   0.00  10.00  20.00  30.00  40.00  50.00  60.00  70.00  80.00"},
      {"HST  1PSIA32", "  90.00"},
      {"HST  1PSIV31", " 0.9569 0.9665 0.9761 0.9856 0.9952 1.0048 1.0144 1.0239 1.0335"},
      {"HST  1PSIV32", " 1.0431"},
  };
  EXPECT_EQ(r, want);
  const std::string lst = slurp("RUN.LST");
  EXPECT_NE(lst.find(tarq::test::textLines("\n PSI scan reflection  4  0  0 values\n") +
                     "   1 0.95694   2 0.96651   3 0.97608   4 0.98565   5 0.99522   6 1.00478"),
            std::string::npos)
      << lst;
}

TEST_F(PsiScan, RangeEndsAfterItsFirstMember) {
  // A last member equal to the first, or before it, is refused: the set 3 to 4 has two members.
  const int iexp = experiment({});
  table({{packed(1, 2, 3), 11}});
  // The first member 3 is kept while the last is asked again: 3 and 2 are refused, 4 is taken.
  // Members 3 and 4 have psi 20 and 30.
  feed("N\n/\nY\nN\n3 3\n2\n4\nY\n");
  PSISCN(iexp, TERMOUT, TERMOUT, 1, CADCOM.NREF, "RUN");
  const std::string t = shown();
  EXPECT_NE(t.find(" IREF =  3 was not found\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" IREF =  2 was not found\n"), std::string::npos) << t;
  const auto r = records("HST  1");
  EXPECT_EQ(r.at("HST  1 NPSI1"), "    2    1    2    3");
  EXPECT_EQ(r.at("HST  1PSIA11"), "  20.00  30.00");
}

TEST_F(PsiScan, CapacitiesOfSetsAndMembers) {
  const int iexp = experiment({});
  // 81 members fill nine records of nine values, the most a one-digit record number can name. A
  // tenth would be named with a colon, the character after 9, which is why that name is checked to
  // be absent.
  table({{packed(1, 2, 3), 90}});
  std::string script = "N\n/\nY\nY\nN\n1 81\n";  // 90 members: all refused, a range of 81 taken
  for (int i = 2; i <= 9; ++i) script += "N\n/\nY\nN\n1 2\n";
  script += "N\n/\nY\nY\n";  // a tenth set is refused
  feed(script);
  // The fourth argument selects the record prefix, here HST  2 instead of the HST  1 of the other
  // tests.
  PSISCN(iexp, TERMOUT, TERMOUT, 2, CADCOM.NREF, "RUN");
  const std::string t = shown();
  EXPECT_NE(t.find(" A set holds at most 81 measurements: choose a range"), std::string::npos);
  EXPECT_NE(t.find(" There are 9 psi-scan sets already: no more can be saved"), std::string::npos);
  const auto r = records("HST  2");
  EXPECT_EQ(r.at("HST  2 NPSIS"), "    9");
  EXPECT_EQ(r.at("HST  2 NPSI1"), "   81    1    2    3");
  EXPECT_EQ(r.count("HST  2PSIA19"), 1u);
  EXPECT_EQ(r.count("HST  2PSIA1:"), 0u);
  EXPECT_EQ(r.at("HST  2 NPSI9"), "    2    1    2    3");
  EXPECT_EQ(r.count("HST  2PSIA92"), 0u);
  EXPECT_EQ(r.at("HST  2PSIA91"), "   0.00  10.00");
}

// Three equal reflections are too few for a scan. No answers are queued, and the old set count
// must still be removed.
TEST_F(PsiScan, WithoutScansNothingIsAsked) {
  const int iexp = experiment({{"HST  1 NPSIS", "    2"}});
  table({{packed(1, 0, 0), 3}});
  PSISCN(iexp, TERMOUT, TERMOUT, 1, CADCOM.NREF, "RUN");
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(records("HST  1").empty());
}

TEST_F(PsiScan, PlotOfAScanInPostScript) {
  const int iexp = experiment({});
  table({{packed(1, 2, 3), 12}});
  feed("\nZ\nB\n/\nN\nY\n");
  PSISCN(iexp, TERMOUT, TERMOUT, 1, CADCOM.NREF, "RUN");
  // The plot is closed before RUN.PS is read back.
  PLCLOS();
  const std::string ps = slurp("RUN.PS");
  for (const char* text : {"(PSI reflection  1  2  3)", "(PSI value)", "(Intensity)"})
    EXPECT_NE(ps.find(text), std::string::npos) << text;
#ifndef _WIN32  // Ghostscript is a Linux program: the native build renders the same bytes
  // Searching for the titles does not show that the page is valid PostScript, so Ghostscript must
  // render it and exit with 0. Its output goes to gs.log, which is printed on failure.
  EXPECT_EQ(std::system("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=png16m -r60 -sOutputFile=psi.png "
                        "RUN.PS >gs.log 2>&1"),
            0)
      << slurp("gs.log");
  // Setting TARQ_KEEP_PNG keeps the rendered page for viewing. A relative path would resolve
  // inside the scratch folder, since that is the working directory here.
  if (const char* keep = std::getenv("TARQ_KEEP_PNG"))
    std::filesystem::copy_file("psi.png", keep, std::filesystem::copy_options::overwrite_existing);
#endif
}

}  // namespace
