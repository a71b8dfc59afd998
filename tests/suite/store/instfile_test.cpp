// Instrument parameter files: scripted sessions of choosing, adding and replacing instruments, the
// file prompt's answers, and the copied records read back from the experiment file's bytes.
#include "suite/store/instfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "suite/runtime/format.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/runtime/state.h"
#include "suite/store/isam.h"
#include "suite/store/state.h"
#include "tests/suite/dialogue/terminal_fixture.h"
#include "tests/support/files.h"

using namespace tarq;

namespace {

const std::string kIfil = "  IFIL";

class InstFile : public testing_support::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // file names are typed as the user would, relative
    resetStoreState();
    feed("");
    int status = 0;
    OPNEXP("NEW", "TEST.EXP", iexp_, status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    resetStoreState();
    resetRuntimeState();
    std::filesystem::current_path(cwd_);
    TerminalTest::TearDown();
  }

  static void fixture(const std::string& name, const std::string& as) {
    std::filesystem::copy_file(std::string(TARQ_TEST_DATA) + "/store/" + name, as);
  }

  // The live records of the experiment file read from its bytes, texts without trailing blanks.
  static std::map<std::string, std::string> records(const std::string& prefix = "") {
    const std::string b = slurp("TEST.EXP");
    test::expectRecordLayout(b);
    return test::liveRecords(b, prefix);
  }

  // Two instruments already copied, with their file-name records.
  void twoInstruments() const {
    WRITEXP(iexp_, "INST  NINSTS", "    2");
    WRITEXP(iexp_, "INST 1  IFIL", "  FIRST.PRM");
    WRITEXP(iexp_, "INST 1CHIR  ", "      1.0");
    WRITEXP(iexp_, "INST 2  IFIL", "  SECOND.PRM");
  }

  static std::string listed(int k, const std::string& text) {
    return fmtWrite("(I4)", {k}) + pad(text, 68) + "\n";
  }

  std::filesystem::path cwd_;
  int iexp_ = 20;
};

const std::string kPrompt =
    " Enter Single Crystal instrument parameter file name (<?>,$,QUIT)\n   >";
const std::string kHelp =
    " This file must be in standard TARQ format\n  $    - to run system command\n"
    "  /    - for default (if any)\n  QUIT - to exit from program\n";

}  // namespace

// A new experiment asks for the file at once; help, an experiment file, a missing file and then
// the instrument file, whose records are copied under "INST 1".
TEST_F(InstFile, FirstInstrumentOfNewExperiment) {
  fixture("INST1.PRM", "INST1.PRM");
  feed("?\nMYEXP.EXP\nmissing\nINST1.PRM\n");
  int inst = 0;
  INSTSEL(iexp_, 0, "LOCATE  ", inst);
  EXPECT_EQ(inst, 1);
  EXPECT_EQ(shown(), kPrompt + kHelp + kPrompt +
                         " ERROR - You cannot use an experiment file as an instrument parameter "
                         "file - try again\n" +
                         kPrompt + " The file was not found.\n" + kPrompt);
  const std::map<std::string, std::string> want = {
      {"INST  NINSTS", "    1"},
      {"INST 1  IFIL", "  CAD4MO.PRM"},  // the file's own "  IFIL" record replaces the name
      {"INST 1DESCR ", "  CAD4 diffractometer, Mo tube"},
      {"INST 1ATTN01", "0.71073 1.000001.000001.000001.000001.000001.00000"},
      {"INST 1CHIR  ", "     -1.0"},
      {"INST 1OMGR  ", "      1.0"},
      {"INST 1ZZZZZZ", "  Last record in the file"},
  };
  EXPECT_EQ(records("INST"), want);
  EXPECT_TRUE(ISMOPN(11));  // the instrument file stays registered
}

// Without "INST  NINSTS" the count is the highest instrument that a histogram names.
TEST_F(InstFile, CountFromHistogramsWhenMissing) {
  WRITEXP(iexp_, "HST  1  INST", "    1");
  WRITEXP(iexp_, "HST  3  INST", "    2");
  WRITEXP(iexp_, "INST 1  IFIL", "  FIRST.PRM");
  WRITEXP(iexp_, "INST 2  IFIL", "  SECOND.PRM");
  feed("\n");
  int inst = 0;
  INSTSEL(iexp_, 3, "LOCATE  ", inst);
  EXPECT_EQ(inst, 2);
  EXPECT_EQ(records("INST  NINSTS").at("INST  NINSTS"), "    2");
  EXPECT_EQ(shown(), " There are currently  2 instruments defined\n" + listed(1, "  FIRST.PRM") +
                         listed(2, "  SECOND.PRM") +
                         " Use the last of these instrument parameter files? (<Y>,N) >");
}

TEST_F(InstFile, LastInstrumentKeptWithoutCopy) {
  twoInstruments();
  for (const char* answer : {"\n", "y\n", "N /\n"}) {
    SCOPED_TRACE(answer);
    const std::string before = slurp("TEST.EXP");
    feed(answer);
    int inst = 0;
    INSTSEL(iexp_, 0, "LOCATE  ", inst);
    EXPECT_EQ(inst, 2);
    EXPECT_EQ(slurp("TEST.EXP"), before);
  }
}

// A number beyond the count is a new instrument, one more than the count.
TEST_F(InstFile, NewInstrumentAdded) {
  twoInstruments();
  fixture("INST1.PRM", "INST1.PRM");
  feed("N\n5\nINST1.PRM\n");
  int inst = 0;
  INSTSEL(iexp_, 0, "LOCATE  ", inst);
  EXPECT_EQ(inst, 3);
  const auto r = records("INST");
  EXPECT_EQ(r.at("INST  NINSTS"), "    3");
  EXPECT_EQ(r.at("INST 3CHIR  "), "     -1.0");
  EXPECT_EQ(r.at("INST 1CHIR  "), "      1.0");
  EXPECT_EQ(r.at("INST 2  IFIL"), "  SECOND.PRM");
}

// Replacing asks for the number; a proposed file that no longer exists is reported in three lines.
TEST_F(InstFile, ReplacedInstrumentWithVanishedFile) {
  twoInstruments();
  fixture("INST1LF.PRM", "INST1LF.PRM");
  feed("1\nINST1LF.PRM\n");
  int inst = 0;
  INSTSEL(iexp_, 0, "REPLACE ", inst);
  EXPECT_EQ(inst, 1);
  const std::string out = shown();
  EXPECT_NE(out.find(" Enter number of the instrument parameter file you wish to replace > The "
                     "file:\n FIRST.PRM\n"
                     "  was not found\n" +
                     kPrompt),
            std::string::npos)
      << out;
  const auto r = records("INST");
  EXPECT_EQ(r.at("INST  NINSTS"), "    2");
  EXPECT_EQ(r.at("INST 1CHIR  "), "     -1.0");  // from the line-layout file, converted
  EXPECT_EQ(r.at("INST 1ATTN01"), "0.71073 1.000001.000001.000001.000001.000001.00000");
}

// A proposed file that exists is offered first; "/" takes the last accepted name.
TEST_F(InstFile, ProposedAndDefaultNames) {
  fixture("INST1.PRM", "INST1.PRM");
  feed("Y\n");
  int unit = 30;
  std::string name = pad("INST1.PRM", 66);
  OPNINST(unit, 0, name, "Single Crystal");
  EXPECT_EQ(
      shown(),
      " The current instrument parameter file is\n INST1.PRM\n Do you wish to use it (<Y>/N)? >");
  EXPECT_EQ(unitName(unit), "INST1.PRM");

  feed("/\n");
  int again = 30;
  std::string blank(66, ' ');
  OPNINST(again, 0, blank, "Single Crystal");
  EXPECT_EQ(shown(),
            " Default instrument file name:\n INST1.PRM\n"
            " Enter Single Crystal instrument parameter file name (<?>,$,/,QUIT)\n   >");
  EXPECT_EQ(blank, pad("INST1.PRM", 66));
  EXPECT_NE(again, unit);
}

// Names are opened as typed; "/" without a default (a directory) and a name longer than the stored
// field are refused; "$" runs a command and asks again.
TEST_F(InstFile, NamesRefusedAndOpenedAsTyped) {
  fixture("INST1.PRM", "inst1.prm");
  const std::string longName = std::string(67, 'a');
  feed("/\n$\ntrue\n" + longName + "\nMyExp.exp\ninst1.prm\n");
  int unit = 30;
  std::string name(66, ' ');
  OPNINST(unit, 0, name, "Single Crystal");
  EXPECT_EQ(shown(),
            kPrompt + " The file was not found.\n" + kPrompt + " Enter system command >" + kPrompt +
                " ERROR - The file name is longer than 66 characters - try again\n" + kPrompt +
                " ERROR - You cannot use an experiment file as an instrument parameter file - try "
                "again\n" +
                kPrompt);
  EXPECT_EQ(unitName(unit), "inst1.prm");
}

TEST_F(InstFile, QuitEndsTheRun) {
  for (const char* answer : {"QUIT\n", "quit\n"}) {
    feed(answer);
    int unit = 30;
    std::string name(66, ' ');
    EXPECT_EXIT(OPNINST(unit, 0, name, "Single Crystal"), ::testing::ExitedWithCode(0),
                "STOP Program stopped in OPNINST statement executed");
  }
}

// With nine instruments a tenth is refused: its listing key would not exist.
TEST_F(InstFile, TenthInstrumentRefused) {
  WRITEXP(iexp_, "INST  NINSTS", "    9");
  for (int k = 1; k <= 9; ++k)
    WRITEXP(iexp_, INSTKEY(k) + kIfil, "  I" + std::to_string(k) + ".PRM");
  feed("N 10\n\n");
  int inst = 0;
  INSTSEL(iexp_, 0, "LOCATE  ", inst);
  EXPECT_EQ(inst, 9);
  const std::string out = shown();
  EXPECT_NE(
      out.find(" *** At most 9 instrument parameter files can be defined - choose one of these\n"
               " There are currently  9 instruments defined\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(records("INST  NINSTS").at("INST  NINSTS"), "    9");
}
