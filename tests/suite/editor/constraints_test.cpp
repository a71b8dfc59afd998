// Constraint editing: the menu, insertion and deletion, the stored records and a run that ends
// inside the menu.
#include "suite/editor/constraints.h"

#include <gtest/gtest.h>

#include "editor_session.h"
#include "suite/runtime/text.h"

using namespace tarq;
using tarq::test::Records;

namespace {

class Constraints : public tarq::test::EditorSession {
 protected:
  void edit(int u) { EDTCON(u, 3, htyp_, "FS1 ", "Asolv"); }
  HistTypes htyp_{"PXC ", "PXC ", "PNT "};
};

const std::string kPrompt = " Enter Asolv constraint option desired (<?>,D,H,I,L,X) >";
const std::string kTerm = " Enter histogram and constraint value(<CR> to terminate) >";
const std::string kValue = " Enter constraint value >";

// A stored line record's text: " " and, per term, a 12-character designation, a blank and the
// coefficient in 8 columns.
std::string line(std::initializer_list<std::pair<const char*, const char*>> terms) {
  std::string text;
  for (const auto& [designation, coef] : terms) text += tarq::pad(designation, 12) + " " + coef;
  return text.empty() ? text : " " + text;
}

// Five stored constraints of kind FS1, each of one term on histogram i with coefficient i.
const Records kFive = {
    {"LEQV FS1    ", "    5    1    1    1    1    1"},
    {"LEQV FS1  11", line({{" 1", "  1.0000"}})},
    {"LEQV FS1  21", line({{" 2", "  2.0000"}})},
    {"LEQV FS1  31", line({{" 3", "  3.0000"}})},
    {"LEQV FS1  41", line({{" 4", "  4.0000"}})},
    {"LEQV FS1  51", line({{" 5", "  5.0000"}})},
    {"LEQV FS2    ", "    1    1"},
    {"LEQV FS2  11", line({{" ALL", "  1.0000"}})},
};

}  // namespace

TEST_F(Constraints, NoneStoredNoneWritten) {
  const int u = experiment({});
  const std::string before = bytes();
  feed("L\nX\n");
  edit(u);
  const std::string none = " There are no constraints for Asolv coefficients\n";
  EXPECT_EQ(shown(), none + kPrompt + none + kPrompt);
  EXPECT_EQ(bytes(), before);
}

TEST_F(Constraints, InsertionEndsAfterAll) {
  const int u = experiment({});
  feed("I 2:3 1.0 all 0.5\nL\nX\n");
  edit(u);
  EXPECT_EQ(shown(), " There are no constraints for Asolv coefficients\n" + kPrompt + kPrompt +
                         " LEQV FS1   1 2:3           1.0000 ALL           0.5000\n" + kPrompt);
  EXPECT_EQ(records("LEQV"),
            (std::map<std::string, std::string>{
                {"LEQV FS1    ", "    1    1"},
                {"LEQV FS1  11", line({{" 2:3", "  1.0000"}, {" ALL", "  0.5000"}})},
            }));
}

TEST_F(Constraints, TermAnswersOutsideTheListAreRefused) {
  for (const char* answer :
       {"0", "100", "1:100", "0:3", ":3", "3:", "123", "ALLX", "12:3456", "1234567", "A", "1.5"}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    const int u = experiment({});
    feed(std::string("I\n") + answer + " 7\n12 2\n\nX\n");
    edit(u);
    EXPECT_EQ(shown(), " There are no constraints for Asolv coefficients\n" + kPrompt + kTerm +
                           " Give n, n:m or ALL with histogram numbers from 1 to 99\n" + kTerm +
                           kTerm + kPrompt);
    EXPECT_EQ(records("LEQV FS1  11").at("LEQV FS1  11"), line({{" 12", "  2.0000"}}));
  }
  // Accepted answers: one or two digits, a range, and a six-character range that fills the field.
  TearDown();
  SetUp();
  const int u = experiment({});
  feed("I 12 1 1:2 -1 7 0.25 10:99 3\n\nL\nX\n");
  edit(u);
  EXPECT_EQ(
      records("LEQV FS1  1"),
      (std::map<std::string, std::string>{
          {"LEQV FS1  11", line({{" 12", "  1.0000"}, {" 1:2", " -1.0000"}, {" 7", "  0.2500"}})},
          {"LEQV FS1  12", line({{" 10:99", "  3.0000"}})},
      }));
  EXPECT_NE(
      shown().find(" LEQV FS1   1 12            1.0000 1:2          -1.0000 7             0.2500\n"
                   "              10:99         3.0000\n"),
      std::string::npos);
}

TEST_F(Constraints, CoefficientsThatCannotBeStoredAreRefused) {
  const int u = experiment({});
  feed("I 1 1234.5 2 -999.75 3 1e9\n42\n\nX\n");
  edit(u);
  EXPECT_NE(shown().find(kPrompt + " Constraint value too large - try again\n" + kValue + kTerm +
                         kPrompt),
            std::string::npos);
  EXPECT_EQ(records("LEQV FS1  11").at("LEQV FS1  11"),
            line({{" 1", "1234.500"}, {" 2", "-999.750"}, {" 3", " 42.0000"}}));
}

TEST_F(Constraints, ElevenConstraintsNeedAContinuationRecord) {
  const int u = experiment({});
  std::string input;
  for (int i = 1; i <= 11; ++i) input += "I " + std::to_string(i) + " 1\n\n";
  input += "I\n\nX\n";  // a twelfth one without terms
  feed(input);
  edit(u);
  const auto header = records("LEQV FS1   ");
  EXPECT_EQ(header, (std::map<std::string, std::string>{
                        {"LEQV FS1    ", "   12    1    1    1    1    1    1    1    1    1"},
                        {"LEQV FS1   1", "    1    1    1"},
                    }));
  EXPECT_EQ(records("LEQV FS1 11").at("LEQV FS1 111"), line({{" 11", "  1.0000"}}));
  EXPECT_EQ(records("LEQV FS1 12").at("LEQV FS1 121"), "");  // one blank line record

  // Loaded again, the set lists as it was stored.
  shown();
  feed("X\n");
  edit(u);
  const std::string listed = shown();
  EXPECT_NE(listed.find(" LEQV FS1  10 10            1.0000\n LEQV FS1  11 11            1.0000\n"
                        " LEQV FS1  12\n"),
            std::string::npos);
}

TEST_F(Constraints, FourTermsTakeTwoLines) {
  const int u = experiment({});
  feed("I 1 1 2 2 3 3 4 4\n\nX\n");
  edit(u);
  EXPECT_EQ(
      records("LEQV"),
      (std::map<std::string, std::string>{
          {"LEQV FS1    ", "    1    2"},
          {"LEQV FS1  11", line({{" 1", "  1.0000"}, {" 2", "  2.0000"}, {" 3", "  3.0000"}})},
          {"LEQV FS1  12", line({{" 4", "  4.0000"}})},
      }));
}

TEST_F(Constraints, DeletingARangeRenumbersTheRest) {
  const int u = experiment(kFive);
  feed("D 2:3\nL\nX\n");
  edit(u);
  const std::string shownText = shown();
  EXPECT_NE(shownText.find(
                kPrompt + "  2 constraints deleted - remaining constraints renumbered\n" + kPrompt +
                " LEQV FS1   1 1             1.0000\n"
                " LEQV FS1   2 4             4.0000\n"
                " LEQV FS1   3 5             5.0000\n" +
                kPrompt),
            std::string::npos);
  EXPECT_EQ(records("LEQV"), (std::map<std::string, std::string>{
                                 {"LEQV FS1    ", "    3    1    1    1"},
                                 {"LEQV FS1  11", line({{" 1", "  1.0000"}})},
                                 {"LEQV FS1  21", line({{" 4", "  4.0000"}})},
                                 {"LEQV FS1  31", line({{" 5", "  5.0000"}})},
                                 {"LEQV FS2    ", "    1    1"},
                                 {"LEQV FS2  11", line({{" ALL", "  1.0000"}})},
                             }));
}

TEST_F(Constraints, DeletingAllLeavesNoRecordOfTheKind) {
  const int u = experiment(kFive);
  feed("D ALL\nX\n");
  edit(u);
  EXPECT_NE(shown().find("  5 constraints deleted - remaining constraints renumbered\n"),
            std::string::npos);
  EXPECT_EQ(records("LEQV FS1").size(), 0u);
  EXPECT_EQ(records("LEQV FS2").size(), 2u);
}

TEST_F(Constraints, RangesThatFindNothingDeleteNothing) {
  for (const char* range : {"0", "6", "3:2", "2:6", "x", "1:x", "", "ALL123456", "1:0000002x"}) {
    SCOPED_TRACE(range);
    TearDown();
    SetUp();
    const int u = experiment(kFive);
    const auto before = records();
    feed(std::string("D\n") + range + "\nX\n");
    edit(u);
    EXPECT_NE(
        shown().find(
            " Enter parameter constraints to be deleted > Constraints not found - none deleted\n"),
        std::string::npos);
    EXPECT_EQ(records(), before);
  }
}

TEST_F(Constraints, RangeParser) {
  struct Case {
    const char* str;
    int maxn;
    int result, n1, n2;
  } cases[] = {
      {"ALL", 5, 0, 1, 5},      {"3", 5, 0, 3, 3},  {"2:4", 5, 0, 2, 4}, {"5:5", 5, 0, 5, 5},
      {"1:5 junk", 5, 0, 1, 5}, {"0", 5, 1, 0, 0},  {"6", 5, 1, 0, 0},   {"4:3", 5, 1, 0, 0},
      {"2:9", 5, 1, 0, 0},      {":3", 5, 1, 0, 0}, {"3:", 5, 1, 0, 0},  {" 3", 5, 1, 0, 0},
      {"", 5, 1, 0, 0},         {"a", 5, 1, 0, 0},  {"1.5", 5, 1, 0, 0}, {"+2", 5, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.str);
    int n1 = 0, n2 = 0;
    EXPECT_EQ(RNGPRS(c.str, c.maxn, n1, n2), c.result);
    if (c.result == 0) {
      EXPECT_EQ(n1, c.n1);
      EXPECT_EQ(n2, c.n2);
    }
  }
}

TEST_F(Constraints, HelpExamplesAndIllegalOptions) {
  const int u = experiment({});
  feed("?\nH\n$\nX\n");
  edit(u);
  const std::string help =
      " Editing Asolv constraint editing option\n"
      "  <?> - Type this help listing\n"
      "  D s - Delete constraints\n"
      "  H   - List some examples of legal constraint lists\n"
      "  I   - Insert a new constraint\n"
      "  L   - List the current set of constraints\n"
      "  X   - Exit to main constraint menu\n"
      " The sequence no. \"s\" may be n, n:m or ALL\n";
  EXPECT_EQ(shown(), " There are no constraints for Asolv coefficients\n" + kPrompt + help +
                         kPrompt +
                         " Examples of legal constraints\n"
                         "  ALL 1.0 - to constrain all histograms to have the same values\n"
                         "           of this coefficient\n"
                         "  2:3 1.0 - to constrain histograms 2 and 3 to have\n"
                         "           the same values of this coefficient\n"
                         "  1 1.0 2 1.0 - is equivalent to 1:2 1.0\n"
                         " Deletion of constraints is either one at a time\n"
                         "   or all at once if ALL - is given as answer\n"
                         "   Warning --- Constraint nos. change on deletions\n"
                         "\n"
                         "  Currently no checks are made to ensure that you got it right\n" +
                         kPrompt + " *** Illegal option - $ - try again ***\n" + help + kPrompt);
}

TEST_F(Constraints, EndOfInputInsideTheMenuLeavesTheStoredSetAlone) {
  const int u = experiment(kFive);
  const std::string before = bytes();
  const std::string term = (dir_ / "term.txt").string();
  EXPECT_EXIT(
      {
        feed("D ALL\nI 1 1.0 2 2.0\n");
        bindTerminal(in_, std::fopen(term.c_str(), "wb"));
        edit(u);
      },
      testing::ExitedWithCode(1), "");
  const std::string said = slurp(term);
  EXPECT_NE(said.find("  5 constraints deleted"), std::string::npos);
  EXPECT_NE(said.find(" *** Input/output error"), std::string::npos) << said;
  EXPECT_EQ(bytes(), before);
  // The next run finds all five.
  feed("X\n");
  edit(u);
  EXPECT_NE(shown().find(" LEQV FS1   5 5             5.0000\n"), std::string::npos);
  EXPECT_EQ(bytes(), before);
}

TEST_F(Constraints, NinetyNineConstraintsAtMost) {
  const int u = experiment({});
  std::string input;
  for (int i = 1; i <= 99; ++i) input += "I " + std::to_string(i % 90 + 1) + " 1\n\n";
  input += "I\nX\n";
  feed(input);
  edit(u);
  EXPECT_NE(shown().find(kPrompt + " No more constraints of this type can be used\n" + kPrompt),
            std::string::npos);
  const auto stored = records("LEQV FS1");
  EXPECT_EQ(stored.size(), 1u + 9u + 99u);  // header, nine continuations, one line each
  EXPECT_EQ(stored.at("LEQV FS1    "), "   99    1    1    1    1    1    1    1    1    1");
  EXPECT_EQ(stored.at("LEQV FS1   9"), "    1    1    1    1    1    1    1    1    1    1");
  EXPECT_EQ(stored.at("LEQV FS1 991"), line({{" 10", "  1.0000"}}));
}

TEST_F(Constraints, UnreadableHeaderStopsTheRun) {
  for (const char* header : {"  100    1", "    2    1   12", "    x"}) {
    SCOPED_TRACE(header);
    TearDown();
    SetUp();
    const int u = experiment({{"LEQV FS1    ", header}});
    const std::string term = (dir_ / "term.txt").string();
    EXPECT_EXIT(
        {
          bindTerminal(in_, std::fopen(term.c_str(), "wb"));
          edit(u);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(term), " ISAM record with KEY = \"LEQV FS1\" has problems.\n");
  }
}
