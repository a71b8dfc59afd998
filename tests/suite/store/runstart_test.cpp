// Run start: the experiment name, and every mode of STRTRN on files in a scratch directory.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/compact.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"
#include "suite/runtime/state.h"
#include "suite/store/runstart.h"
#include "suite/store/state.h"
#include "tests/suite/dialogue/terminal_fixture.h"
#include "tests/suite/runtime/test_platform.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

std::string rec(const std::string& key, const std::string& text = "") {
  return pad(key, 12) + pad(text, 68) + "\r\n";
}

class RunStart : public testing_support::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    fs::current_path(dir_);
    resetStoreState();
  }
  void TearDown() override {
    resetStoreState();
    resetRuntimeState();
    setArguments(0, nullptr);
    fs::current_path(fs::temp_directory_path());
    TerminalTest::TearDown();
  }
  static void commandLine(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    setArguments(static_cast<int>(args.size()), args.data());
  }
  struct Units {
    int exp = 20, list = 21, term = 0;
  };
  // Runs STRTRN with its output shown on stderr, so that death tests can match it.
  static Units start(std::string_view program, std::string_view mode,
                     std::string_view list = "LIST") {
    Units u;
    STRTRN(program, mode, list, u.exp, u.list, u.term);
    return u;
  }
  void toStderr() { bindTerminal(in_, stderr); }
  void feedToStderr(const std::string& input) {
    feed(input);
    toStderr();
  }
};

const std::string kComplete = rec("     VERSION", "    6") + rec("      DESCR ", "  a title") +
                              rec(" EXPR  NHST ", "    1") + rec(" EXPR  HTYP1", "  SXCI") +
                              rec("ZZZZZZZZZZZZ", "  Last EXP file record");

TEST_F(RunStart, ExperimentNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"myexp.exp", "MYEXP"},
      {"abc def", "ABC"},
      {"  abc", "ABC"},
      {"a.expt", "A.EXPT"},
      {"test.exp.exp", "TEST.EXP"},
      {"Test.Exp", "TEST"},
      {"data/demo", "data/DEMO"},
      {"../Run.1/x.exp", "../Run.1/X"},
      {"", ""},
      {"   ", ""},
      {".exp", ""},
      {"data/", ""},
  };
  for (const auto& [given, name] : cases)
    EXPECT_EQ(experimentName(given), name) << '"' << given << '"';
}

TEST_F(RunStart, NameFromTheCommandLineOrAsked) {
  std::string name, dir;
  bool prompted = false;
  commandLine({"myexp.exp", "ignored"});
  GETEXP("VELNOR", name, dir, prompted);
  EXPECT_EQ(name, "MYEXP");
  EXPECT_FALSE(prompted);
  EXPECT_EQ(fs::path(dir), fs::current_path());

  // A blank argument counts as absent: the name is asked until one is given.
  commandLine({" "});
  feed("\ntest.exp\n");
  name.clear();
  GETEXP("VELNOR", name, dir, prompted);
  EXPECT_EQ(name, "TEST");
  EXPECT_TRUE(prompted);
  EXPECT_EQ(shown(),
            " Enter the experiment name for VELNOR > Enter the experiment name for VELNOR >");

  // A known name is used again without asking.
  commandLine({});
  GETEXP("VELNOR", name, dir, prompted);
  EXPECT_EQ(name, "TEST");
  EXPECT_EQ(shown(), "");
}

TEST_F(RunStart, MissingFileInReadingModes) {
  commandLine({"gone"});
  toStderr();
  EXPECT_EXIT(start("SOLVAR", "READ"), testing::ExitedWithCode(1),
              " ERROR - File GONE.EXP does not exist - check your directory\n \\*\\*\\* "
              "Input/output error");
  EXPECT_EXIT(start("SOLVAR", "COPY"), testing::ExitedWithCode(1), "GONE.EXP does not exist");
  EXPECT_EXIT(start("SOLVAR", "NOTNEEDED"), testing::ExitedWithCode(1),
              " ERROR - File GONE.EXP is in error or else not accessible\n");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(RunStart, ReadingModesLeaveTheFileAndListOnTheTerminalWhenAsked) {
  spit(path("R.EXP"), kComplete);
  commandLine({"r"});
  for (const char* mode : {"READ", "NOTNEEDED"}) {
    const Units u = start("KORMIT", mode, "NOLIST");
    EXPECT_EQ(u.term, 6);
    EXPECT_EQ(u.list, 6);
    EXPECT_EQ(unitName(u.exp), "R.EXP");
    CLOSEXP(u.exp, "KEEP");
  }
  EXPECT_EQ(slurp(path("R.EXP")), kComplete);
  EXPECT_FALSE(fs::exists(path("R.LST")));
}

TEST_F(RunStart, CopyModeCompactsAndTheListingIsAppended) {
  spit(path("C.EXP"), kComplete + rec(std::string(ISAM_DELETED)));
  spit(path("C.LST"), "earlier run\n");
  commandLine({"c.exp"});
  const Units u = start("KORMIT", "COPY");
  EXPECT_EQ(slurp(path("C.EXP")), rec("      DESCR ", "  a title") + rec("     VERSION", "    6") +
                                      rec(" EXPR  HTYP1", "  SXCI") + rec(" EXPR  NHST ", "    1") +
                                      rec("ZZZZZZZZZZZZ", "  Last EXP file record"));
  EXPECT_EQ(slurp(path("C.O01")), kComplete + rec(std::string(ISAM_DELETED)));
  EXPECT_NE(u.list, 6);
  writeLine(u.list, "this run");
  closeUnit(u.list);
  EXPECT_EQ(slurp(path("C.LST")), "earlier run\n" + tarq::test::textLines("this run\n"));
}

TEST_F(RunStart, IncompleteFileIsRefused) {
  const std::string incomplete = rec("     VERSION", "    6") + rec("      DESCR ", "  no end");
  spit(path("INC.EXP"), incomplete);
  commandLine({"inc"});
  toStderr();
  EXPECT_EXIT(start("VELNOR", "NEW"), testing::ExitedWithCode(1),
              "^ \\*\\*\\* ERROR - Experiment file is incomplete \\*\\*\\*\nSTOP  Run terminated "
              "in STRTRN statement executed\n$");
  feedToStderr("n\n");
  EXPECT_EXIT(
      start("KORMIT", "NEW"), testing::ExitedWithCode(1),
      "reformatting it \\(Y/<N>\\)\\? >STOP Run terminated in STRTRN statement executed\n$");
  // Reformatting does not add the sentinel.
  feedToStderr("y\n");
  EXPECT_EXIT(
      start("KORMIT", "NEW"), testing::ExitedWithCode(1),
      "Conversion complete\n \\*\\*\\* ERROR - Experiment file is still incomplete \\*\\*\\*\n"
      "STOP  Run terminated in STRTRN statement executed\n$");
  EXPECT_EQ(slurp(path("INC.CRP")), incomplete);
  EXPECT_EQ(slurp(path("INC.EXP")), incomplete);
}

// A new experiment is put in place whole by one rename; an empty file (a creation cut off before
// it) counts as none.
TEST_F(RunStart, AnEmptyFileIsNoExperimentAndTheCreationIsWhole) {
  spit(path("NEWX.EXP"), "");
  spit(path("NEWX.NEW"), "a work file left by an interrupted run");
  commandLine({"newx"});
  feed("y\nA title\n");
  const Units u = start("VELNOR", "NEW");
  CLOSEXP(u.exp, "KEEP");
  const std::string made = slurp(path("NEWX.EXP"));
  ASSERT_EQ(made.size(), 3u * 82);
  EXPECT_EQ(made.substr(0, 12), "     VERSION");
  EXPECT_EQ(made.substr(82, 12), "ZZZZZZZZZZZZ");
  EXPECT_EQ(made.substr(164, 80), pad("      DESCR   A title", 80));
  EXPECT_FALSE(fs::exists(path("NEWX.NEW")));
}

// What a creation interrupted inside its first records leaves is named, never taken for an old
// file.
TEST_F(RunStart, AnInterruptedCreationIsNamedAndCanBeDeleted) {
  const std::string version = rec("     VERSION", "    6    Dec 17 02:30:00 2026");
  for (const std::string& left :
       {version, version.substr(0, 40), version + rec("ZZZZZZZZZZZZ").substr(0, 30)}) {
    spit(path("PART.EXP"), left);
    commandLine({"part"});
    toStderr();
    EXPECT_EXIT(
        start("VELNOR", "NEW"), testing::ExitedWithCode(1),
        "^ \\*\\*\\* ERROR - The file PART.EXP was left by an interrupted creation of the "
        "experiment;\n     it holds no experiment and can be deleted.\nSTOP  Run terminated in "
        "STRTRN statement executed\n$");
    EXPECT_EQ(slurp(path("PART.EXP")), left);
  }
}

// A part record after whole, sound records (an append cut short) is cut off at the start of the
// run, on the file the run holds locked; the file as found is kept under the next backup name. So
// is one after the largest number of whole records a file may hold.
TEST_F(RunStart, APartRecordLeftByAnInterruptedAppendIsCut) {
  std::string largest = kComplete;
  while (largest.size() < std::size_t{ISAM_MAXREC} * ISAM_RECLEN)
    largest += rec(std::string(ISAM_DELETED));
  for (const std::string& whole : {kComplete, largest}) {
    const bool full = whole.size() == std::size_t{ISAM_MAXREC} * ISAM_RECLEN;
    SCOPED_TRACE(full ? "the largest file" : "a small file");
    const std::string found = whole + rec(" EXPR NPHAS ", "    1").substr(0, 50);
    spit(path("CUT.EXP"), found);
    spit(path("CUT.O01"), "an older backup");
    commandLine({"cut"});
    feed("");
    const Units u = start("VELNOR", "NEW");
    EXPECT_EQ(shown(),
              " *** The file CUT.EXP ended in 50 bytes of a record cut short by an interrupted "
              "write;\n     they were dropped. The file as found is kept as CUT.O02.\n");
    std::string key = "      DESCR ", text(68, ' ');
    EXPECT_EQ(READEXP(u.exp, key, text), 0);
    if (!full) WRITEXP(u.exp, " EXPR NPHAS ", "    1");
    CLOSEXP(u.exp, "KEEP");
    EXPECT_EQ(slurp(path("CUT.EXP")), full ? whole : whole + rec(" EXPR NPHAS ", "    1"));
    EXPECT_EQ(slurp(path("CUT.O02")), found);
    EXPECT_EQ(slurp(path("CUT.O01")), "an older backup");
    fs::remove(path("CUT.O02"));
    resetStoreState();
    resetRuntimeState();
  }
}

// KORMIT reformats a file of 80-byte records, whatever the order of its records (one compacted
// elsewhere is in key order, "      DESCR " first): no part of it is taken for a part record.
TEST_F(RunStart, KormitReformatsAFileOfEightyByteRecords) {
  const std::string keyOrder = kComplete.substr(82, 82) + kComplete.substr(0, 82) +
                               kComplete.substr(3 * 82, 82) + kComplete.substr(2 * 82, 82) +
                               kComplete.substr(4 * 82);
  for (const std::string& records : {kComplete, keyOrder}) {
    SCOPED_TRACE(records.substr(0, 12));
    std::string raw;
    for (std::size_t at = 0; at < records.size(); at += 82) raw += records.substr(at, 80);
    spit(path("RAW.EXP"), raw);
    commandLine({"raw"});
    feed("y\n");
    const Units u = start("KORMIT", "SHARED", "NOLIST");
    EXPECT_EQ(slurp(path("RAW.CRP")), raw);
    EXPECT_EQ(slurp(path("RAW.EXP")), records);
    std::string key = "      DESCR ", text(68, ' ');
    EXPECT_EQ(READEXP(u.exp, key, text), 0);
    EXPECT_EQ(text, pad("  a title", 68));
    CLOSEXP(u.exp, "KEEP");
    fs::remove(path("RAW.CRP"));
    resetStoreState();
    resetRuntimeState();
  }
}

#ifndef _WIN32
// The reformatting under a tracer (run by the next test only): KORMIT on RAW.EXP, a file of
// 80-byte records, in the folder that TARQ_TRACED_FOLDER names.
TEST_F(RunStart, DISABLED_KormitReformatsInTheTracedFolder) {
  const char* folder = std::getenv("TARQ_TRACED_FOLDER");
  ASSERT_NE(folder, nullptr);
  fs::current_path(folder);
  commandLine({"raw"});
  feed("y\n");
  toStderr();
  const Units u = start("KORMIT", "SHARED", "NOLIST");
  CLOSEXP(u.exp, "KEEP");
}

// The lock on the file that the reformatting writes, refused for another reason than another run's
// (strace makes the run's second lock attempt, on the work file, fail with ENOLCK): the run stops
// before it writes anything, and the file stays as it was.
TEST_F(RunStart, KormitStopsWhenTheReformattedFileCannotBeLocked) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  std::string raw;
  for (std::size_t at = 0; at < kComplete.size(); at += 82) raw += kComplete.substr(at, 80);
  spit(path("RAW.EXP"), raw);
  const std::string cmd =
      "TARQ_TRACED_FOLDER='" + dir_.string() +
      "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o /dev/null "
      "-e trace=flock -e inject=flock:error=ENOLCK:when=2 " TARQ_TEST_EMULATOR " " +
      fs::read_symlink("/proc/self/exe").string() +
      " --gtest_also_run_disabled_tests "
      "--gtest_filter=RunStart.DISABLED_KormitReformatsInTheTracedFolder > '" +
      path("out") + "' 2>&1";
  const int raw_status = std::system(cmd.c_str());
  const std::string out = slurp(path("out"));
  EXPECT_TRUE(WIFEXITED(raw_status) && WEXITSTATUS(raw_status) == 1) << out;
  EXPECT_NE(out.find(" *** ERROR - The converted file cannot be made as RAW.NEW (No locks "
                     "available)\n *** RAW.EXP was not converted.\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(path("RAW.CRP")));
  EXPECT_FALSE(fs::exists(path("RAW.NEW")));
  EXPECT_EQ(slurp(path("RAW.EXP")), raw);
}
#endif

#ifndef _WIN32  // a stream of callbacks (fopencookie) is glibc's
// A terminal that answers "y" once another program has renamed the file OTHER over RAW.EXP.
struct RenamedOverAtTheAnswer {
  std::string other, file;
  bool renamed = false;
};
ssize_t renameThenAnswerYes(void* cookie, char* buf, std::size_t size) {
  auto* at = static_cast<RenamedOverAtTheAnswer*>(cookie);
  if (at->renamed || size < 2) return 0;
  at->renamed = true;
  fs::rename(at->other, at->file);
  std::string("y\n").copy(buf, 2);
  return 2;
}

// KORMIT reads and converts only the file it holds: a file that another program renames over
// RAW.EXP while the run asks whether to reformat it is never renamed, read or converted. The run
// stops as at any reopen of a replaced file, and leaves that file as it is.
TEST_F(RunStart, KormitConvertsOnlyTheFileItHolds) {
  std::string raw;
  for (std::size_t at = 0; at < kComplete.size(); at += 82) raw += kComplete.substr(at, 80);
  std::string other = raw;
  other.replace(other.find("a title"), 7, "another");
  spit(path("RAW.EXP"), raw);
  spit(path("OTHER"), other);
  commandLine({"raw"});
  RenamedOverAtTheAnswer at{path("OTHER"), path("RAW.EXP")};
  std::FILE* in = fopencookie(&at, "r", {renameThenAnswerYes, nullptr, nullptr, nullptr});
  bindTerminal(in, stderr);
  EXPECT_EXIT(start("KORMIT", "SHARED", "NOLIST"), testing::ExitedWithCode(1),
              "reformatting it \\(Y/<N>\\)\\? > \\*\\*\\* ERROR - RAW.EXP was replaced by another "
              "program during the run: this run's changes are not in it\n \\*\\*\\* The file found "
              "under the name RAW.EXP is left there as it is\nSTOP  Run terminated in CNVEXP "
              "statement executed\n$");
  bindTerminal(nullptr, nullptr);
  std::fclose(in);
  EXPECT_EQ(slurp(path("RAW.EXP")), other);
  EXPECT_FALSE(fs::exists(path("RAW.CRP")));
}
#endif

TEST_F(RunStart, LeastSquaresNeedsData) {
  spit(path("S.EXP"), kComplete);  // one histogram of status I
  commandLine({"s"});
  toStderr();
  EXPECT_EXIT(
      start("SOLVAR", "SHARED"), testing::ExitedWithCode(1),
      " \\*\\*\\* ERROR - No data available for least squares\nSTOP  Run terminated in STRTRN");
  const std::string ready = rec("     VERSION", "    6") + rec(" EXPR  NHST ", "    2") +
                            rec(" EXPR  HTYP1", "  SXCI PXC ") + rec("ZZZZZZZZZZZZ");
  spit(path("S.EXP"), ready);
  const Units u = start("SOLVAR", "SHARED");
  EXPECT_EQ(unitName(u.exp), "S.EXP");
  EXPECT_TRUE(fs::exists(path("S.LST")));
}

}  // namespace
}  // namespace tarq
