// Scripted velnor sessions: the real program in an empty scratch directory, answers on stdin.
#include <regex>

#include "velnor_session.h"

namespace {

using namespace tarq::test;

const std::string kBanner = "Program VELNOR Version Linux";
const std::string kQuitInstrument = "STOP Program stopped in OPNINST statement executed\n";
const std::regex kDate(R"([A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");

TEST_F(VelnorSession, NewExperimentIsCreatedAndListed) {
  const Outcome r = run("y\nFirst title\nQUIT\n", {"demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kQuitInstrument);
  EXPECT_EQ(files(), (std::set<std::string>{"DEMO.EXP", "DEMO.LST"}));
  EXPECT_NE(
      r.out.find(
          " Experiment - DEMO - was not found in directory\n " + fs::canonical(dir_).string() +
          "\n Do you wish to create it (Y/<N>)? >  Enter a title for this experiment\n   > The "
          "new experiment - DEMO - has been created.\n"),
      std::string::npos)
      << r.out;

  // The records of a new file in their order on disk; a run that stops before its data file is
  // accepted writes nothing more (its history record is written with the import).
  const std::string exp = slurp(dir_ / "DEMO.EXP");
  ASSERT_EQ(exp.size(), 3u * 82u) << exp;
  EXPECT_EQ(exp.substr(0, 22), "     VERSION    6     ");
  EXPECT_TRUE(std::regex_match(exp.substr(26, 20), kDate)) << exp.substr(0, 82);
  EXPECT_EQ(exp.substr(46, 36), std::string(34, ' ') + "\r\n");
  EXPECT_EQ(exp.substr(82, 82), rec("ZZZZZZZZZZZZ", "  Last EXP file record"));
  EXPECT_EQ(exp.substr(164, 82), rec("      DESCR ", "  First title"));

  // The banner goes to the terminal and, after a page header with the title, to the listing.
  const std::string lst = slurp(dir_ / "DEMO.LST");
  EXPECT_EQ(count(r.out, kBanner), 1);
  EXPECT_EQ(count(lst, kBanner), 1);
  EXPECT_EQ(lst.rfind("1First title" + std::string(55, ' ') + " VELNOR   Version Linux  ", 0), 0u)
      << lst;
  EXPECT_EQ(lst.find('\r'), std::string::npos);
}

TEST_F(VelnorSession, DecliningCreatesNothing) {
  for (const char* answer : {"n\n", "\n", "no thanks\n"}) {
    const Outcome r = run(answer, {"demo"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "STOP Run terminated in STRTRN statement executed\n");
    EXPECT_TRUE(fs::is_empty(dir_)) << answer;
  }
}

TEST_F(VelnorSession, TypedNameAndListingOnTheTerminal) {
  // No argument, or a blank one: the name is asked for until one is given.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const Outcome r = run("\ntest.exp\ny\nT\nQUIT\n", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out.rfind(" Enter the experiment name for VELNOR > Enter the experiment name for VELNOR >"
                    " Experiment - TEST - was not found",
                    0),
        0u)
        << r.out;
    EXPECT_EQ(files(), std::set<std::string>{"TEST.EXP"});
    EXPECT_EQ(count(r.out, kBanner), 1);
    EXPECT_NE(slurp(dir_ / "TEST.EXP").find(rec("      DESCR ", "  T")), std::string::npos);
  }
}

TEST_F(VelnorSession, SecondRunAppendsToTheListing) {
  ASSERT_EQ(run("y\nTwice\nQUIT\n", {"twice.exp"}).status, 0);
  const Outcome r = run("QUIT\n", {"twice.exp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Do you wish to create it"), std::string::npos);
  EXPECT_EQ(files(), (std::set<std::string>{"TWICE.EXP", "TWICE.LST"}));
  const std::string lst = slurp(dir_ / "TWICE.LST");
  EXPECT_EQ(count(lst, kBanner), 2);
  // Neither run got as far as its import: the experiment is as the first run created it.
  EXPECT_EQ(slurp(dir_ / "TWICE.EXP").size(), 3u * 82u);
}

TEST_F(VelnorSession, NameWithADirectoryKeepsItsCase) {
  fs::create_directory(dir_ / "runs");
  const Outcome r = run("y\nIn a folder\nQUIT\n", {"runs/demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files(), (std::set<std::string>{"runs/DEMO.EXP", "runs/DEMO.LST"}));
}

TEST_F(VelnorSession, IncompleteFileIsRefusedAndLeftUnchanged) {
  const std::string incomplete =
      rec("     VERSION", "    6") + rec("      DESCR ", "  no end record");
  std::ofstream(dir_ / "INCOMPLETE.EXP", std::ios::binary) << incomplete;
  const Outcome r = run("y\n", {"incomplete"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " *** ERROR - Experiment file is incomplete ***\n");
  EXPECT_EQ(r.err, "STOP  Run terminated in STRTRN statement executed\n");
  EXPECT_EQ(files(), std::set<std::string>{"INCOMPLETE.EXP"});
  EXPECT_EQ(slurp(dir_ / "INCOMPLETE.EXP"), incomplete);
}

}  // namespace
