// Compaction, backups and layout conversion, checked on the bytes of the files they leave.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/compact.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"
#include "tests/suite/store/store_fixture.h"

namespace tarq::test {
namespace {

namespace fs = std::filesystem;

// One 82-byte experiment record.
std::string rec(const std::string& key, const std::string& text = "") {
  return pad(key, 12) + pad(text, 68) + "\r\n";
}

class Compact : public StoreDir {
 protected:
  void SetUp() override {
    StoreDir::SetUp();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(fs::temp_directory_path());
    StoreDir::TearDown();
  }
  static void spit(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Opens NAME.EXP for reading as a run would, registered with the engine.
  static int openExp(const std::string& file) {
    int unit = 20, status = 0;
    OPNEXP("READ", file, unit, status);
    EXPECT_EQ(status, 0);
    return unit;
  }
  static std::string readText(int unit, const std::string& key) {
    std::string k = key, text(68, ' ');
    return READEXP(unit, k, text) == 0 ? text : "<missing>";
  }
};

// Ten live records (one whose key sorts below "      DESCR ") and three deleted ones, written
// out of key order; the live records in key order are what a compaction must leave.
const std::vector<std::pair<std::string, std::string>> kLive = {
    {"      ABOUT ", "  kept although below DESCR"},
    {"      DESCR ", "  Thirteen records"},
    {"     VERSION", "    6     Wed Dec 16 12:00:00 2026"},
    {"    HSTRY  1", " KORMIT   Linux  Dec 16 12:00:00 2026"},
    {" EXPR  HTYP1", "  SXCI"},
    {" EXPR  NHST ", "    1"},
    {"CRS1    PNAM", "phase one"},
    {"HST  1  INST", "    1"},
    {"HST  1 NREF ", "   12"},
    {"ZZZZZZZZZZZZ", "  Last EXP file record"},
};

std::string c13() {
  auto byKey = [](const std::string& k) {
    for (const auto& [key, text] : kLive)
      if (key == k) return rec(key, text);
    return rec(std::string(ISAM_DELETED));
  };
  std::string bytes;
  for (const char* k :
       {"     VERSION", "ZZZZZZZZZZZZ", "      DESCR ", "~", " EXPR  NHST ", "HST  1 NREF ", "~",
        "CRS1    PNAM", " EXPR  HTYP1", "    HSTRY  1", "~", "HST  1  INST", "      ABOUT "})
    bytes += byKey(k);
  return bytes;
}

std::string compacted() {
  std::string bytes;
  for (const auto& [key, text] : kLive) bytes += rec(key, text);
  return bytes;
}

TEST_F(Compact, KeepsLiveRecordsInKeyOrderAndTheOldFileAsBackup) {
  spit(path("C13.EXP"), c13());
  spit(path("C13.NEW"), rec("HST  9 STALE", "from an interrupted run"));  // never merged
  int unit = openExp("C13.EXP");
  const int before = unit;
  COPYEXP(unit, "KEEP");
  EXPECT_EQ(unit, before);
  EXPECT_EQ(slurp(path("C13.EXP")), compacted());
  EXPECT_EQ(slurp(path("C13.O01")), c13());
  EXPECT_FALSE(fs::exists(path("C13.NEW")));
  // The unit is the compacted file, open for writing and registered anew.
  EXPECT_EQ(readText(unit, "      ABOUT "), pad("  kept although below DESCR", 68));
  WRITEXP(unit, "HST  1 NREF ", "   13");
  EXPECT_EQ(isamCounts(unit).physical, 10);
}

TEST_F(Compact, DeleteLeavesNoBackup) {
  spit(path("C13.EXP"), c13());
  int unit = openExp("C13.EXP");
  COPYEXP(unit, "DELETE");
  EXPECT_EQ(slurp(path("C13.EXP")), compacted());
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "C13.EXP");
}

TEST_F(Compact, BackupNumbers) {
  struct Case {
    std::vector<std::string> present;
    std::string next;
  };
  auto range = [](int from, int to) {
    std::vector<std::string> v;
    for (int n = from; n <= to; ++n) v.push_back("X.O" + INTHEX(n).substr(2));
    return v;
  };
  const std::vector<Case> cases = {
      {{}, "X.O01"},        {range(1, 10), "X.O0B"}, {{"X.O03"}, "X.O04"},     {{"X.O0F"}, "X.O10"},
      {{"X.O00"}, "X.O01"}, {{"X.OFF"}, "X.O00"},    {range(0, 255), "X.O00"},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    for (const std::string& f : c.present) spit(path(f), "b");
    EXPECT_EQ(nextBackupName("X"), c.next) << c.present.size() << " backups";
  }
}

// A backup name that another file holds is never overwritten: the backup takes the next free
// name, counting on from it (after OFF comes O00, then O01); only with all 256 names taken is the
// file left uncompacted, and the run goes on with it.
TEST_F(Compact, ATakenBackupNameGivesWayToTheNextFreeOne) {
  spit(path("C13.O03"), "third");
  const std::vector<std::string> names = backupNames("C13");
  ASSERT_EQ(names.size(), 256u);
  EXPECT_EQ(names.front(), "C13.O04");
  EXPECT_EQ(names[251], "C13.OFF");
  EXPECT_EQ(names[252], "C13.O00");
  EXPECT_EQ(names.back(), "C13.O03");
  fs::remove(path("C13.O03"));

  spit(path("C13.EXP"), c13());
  spit(path("C13.OFF"), "oldest");
  spit(path("C13.O00"), "older still");
  int unit = openExp("C13.EXP");
  COPYEXP(unit, "KEEP");
  EXPECT_EQ(slurp(path("C13.O01")), c13());
  EXPECT_EQ(slurp(path("C13.OFF")), "oldest");
  EXPECT_EQ(slurp(path("C13.O00")), "older still");
  EXPECT_NE(slurp(path("C13.EXP")), c13());
  EXPECT_EQ(readText(unit, "HST  1 NREF "), pad("   12", 68));
  CLOSEXP(unit, "KEEP");

  const std::string compacted = slurp(path("C13.EXP"));
  for (const std::string& name : backupNames("C13")) spit(path(name), name);
  unit = openExp("C13.EXP");
  testing::internal::CaptureStdout();
  COPYEXP(unit, "KEEP");
  const std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find(" *** WARNING *** The experiment file cannot be kept as a backup: all 256 "
                       "backup names C13.O00 to C13.OFF are taken\n     It was not compacted."),
            std::string::npos)
      << shown;
  EXPECT_EQ(slurp(path("C13.EXP")), compacted);
  for (const std::string& name : backupNames("C13")) EXPECT_EQ(slurp(path(name)), name);
  EXPECT_FALSE(fs::exists(path("C13.NEW")));
  // The run goes on with the original, open for writing.
  EXPECT_EQ(readText(unit, "HST  1 NREF "), pad("   12", 68));
}

#ifndef _WIN32  // Windows refuses to rename a file over one that is held open
// A compaction whose copy cannot replace the experiment (another program renamed a file over
// NAME.EXP meanwhile, so the run's lock is on the old file) stops with the reason: it never goes
// on with the file under the name, which it does not hold. That file stays as it is and is named,
// the work copy goes, and the backup holds the experiment the run holds, read through its open
// file, never the file found under the name.
TEST_F(Compact, ARefusedReplacingStopsTheRun) {
  spit(path("C14.EXP"), c13());
  ASSERT_EQ(lockRun(path("C14.EXP")), 0);
  int unit = openExp("C14.EXP");
  spit(path("other"), compacted());
  fs::rename(path("other"), path("C14.EXP"));
  EXPECT_EXIT(
      {
        bindTerminal(nullptr, stderr);
        COPYEXP(unit, "KEEP");
      },
      testing::ExitedWithCode(1),
      " \\*\\*\\* The file found under the name C14.EXP is left there as it is\n"
      " \\*\\*\\* ERROR - The compacted copy cannot replace C14.EXP \\(File exists\\)\n"
      "     It was not compacted.");
  EXPECT_EQ(slurp(path("C14.EXP")), compacted());
  EXPECT_EQ(slurp(path("C14.O01")), c13());
  EXPECT_FALSE(fs::exists(path("C14.NEW")));
}
#endif

#ifdef _WIN32
// Windows keeps a file held open from being replaced, so the run lets its own lock go and tries
// once more; another program that holds the experiment open without letting it be deleted (a
// viewer, a backup program) refuses both tries. The compaction stops with the reason, and the
// experiment and its folder stay as they were but for the backup.
TEST_F(Compact, AReplacingRefusedWhileAnotherProgramHoldsTheFileStopsTheRun) {
  spit(path("C15.EXP"), c13());
  // The run and the other program come up in the process that dies only (Windows runs the test
  // again there), so that nothing of theirs is in its way.
  EXPECT_EXIT(
      {
        bindTerminal(nullptr, stderr);
        lockRun(path("C15.EXP"));
        int unit = openExp("C15.EXP");
        CreateFileA(path("C15.EXP").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
        COPYEXP(unit, "KEEP");
      },
      testing::ExitedWithCode(1),
      " \\*\\*\\* ERROR - The compacted copy cannot replace C15.EXP \\(Permission denied\\)\n"
      "     It was not compacted.");
  EXPECT_EQ(slurp(path("C15.EXP")), c13());
  EXPECT_FALSE(fs::exists(path("C15.NEW")));
}
#endif

TEST_F(Compact, CopyWithoutSentinelStopsAndLeavesTheFile) {
  const std::string bytes = rec("     VERSION", "    6") + rec("      DESCR ", "  no end");
  spit(path("C2.EXP"), bytes);
  int unit = openExp("C2.EXP");
  EXPECT_EXIT(
      {
        bindTerminal(nullptr, stderr);
        COPYEXP(unit, "KEEP");
      },
      testing::ExitedWithCode(1),
      "FATAL ERROR - copy of experiment file failed \\*\\*\\*\\*\n.*Input/output error");
  EXPECT_EQ(slurp(path("C2.EXP")), bytes);
  EXPECT_FALSE(fs::exists(path("C2.NEW")));
  EXPECT_FALSE(fs::exists(path("C2.O01")));
}

TEST_F(Compact, HexDigitsAndRenameWithoutReplacing) {
  EXPECT_EQ(INTHEX(0), "0000");
  EXPECT_EQ(INTHEX(10), "000A");
  EXPECT_EQ(INTHEX(255), "00FF");
  EXPECT_EQ(INTHEX(256), "0100");
  EXPECT_EQ(INTHEX(65535), "FFFF");
  spit(path("a"), "A");
  spit(path("b"), "B");
  EXPECT_EQ(FILREN(path("a"), path("b")), EEXIST);
  EXPECT_EQ(slurp(path("a")), "A");
  EXPECT_EQ(slurp(path("b")), "B");
  EXPECT_EQ(FILREN(path("a"), path("c")), 0);
  EXPECT_EQ(slurp(path("c")), "A");
  EXPECT_FALSE(fs::exists(path("a")));
}

// Foreign layouts. Each case: the file's bytes, the layout they must be taken for, and the
// 80-character records a conversion must give.
struct LayoutCase {
  std::string label;
  std::string bytes;
  FileLayout layout;
  std::vector<std::string> records;
};

std::string key80(int n) {
  std::string k = "INST 1 K" + std::to_string(1000 + n);
  return rec(k, "value " + std::to_string(n)).substr(0, 80);
}

std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  {
    LayoutCase c{"ten 80-byte records (800 bytes)", "", FileLayout::Raw80, {}};
    for (int n = 1; n <= 10; ++n) c.records.push_back(key80(n)), c.bytes += key80(n);
    cases.push_back(c);
  }
  {
    LayoutCase c{"801 bytes without line ends", "", FileLayout::Lines, {}};
    for (int n = 1; n <= 10; ++n) c.bytes += key80(n);
    c.bytes += "x";
    c.records.push_back(key80(1));
    cases.push_back(c);
  }
  {
    LayoutCase c{"40 own records (3280 bytes)", "", FileLayout::Own82, {}};
    for (int n = 1; n <= 40; ++n) c.records.push_back(key80(n)), c.bytes += key80(n) + "\r\n";
    cases.push_back(c);
  }
  {
    LayoutCase c{"80 LF lines of 80 columns (6480 bytes)", "", FileLayout::Lines, {}};
    for (int n = 1; n <= 80; ++n) c.records.push_back(key80(n)), c.bytes += key80(n) + "\n";
    cases.push_back(c);
  }
  {
    LayoutCase c{"82 LF lines of 81 columns (6724 bytes)", "", FileLayout::Lines, {}};
    for (int n = 1; n <= 82; ++n) c.records.push_back(key80(n)), c.bytes += key80(n) + "+\n";
    cases.push_back(c);
  }
  {
    LayoutCase c{"CR LF text with short lines",
                 "INST 1 A  1.5\r\nINST 1 B\r\n\r\nINST 1 C 3",
                 FileLayout::Lines,
                 {}};
    for (const char* l : {"INST 1 A  1.5", "INST 1 B", "", "INST 1 C 3"})
      c.records.push_back(pad(l, 80));
    cases.push_back(c);
  }
  return cases;
}

std::string asRecords(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r + "\r\n";
  return bytes;
}

TEST_F(Compact, LayoutsAreTakenFromTheBytes) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.label);
    spit(path("INST.DAT"), c.bytes);
    FileLayout layout{};
    ASSERT_EQ(fileLayout(path("INST.DAT"), layout), 0);
    EXPECT_EQ(layout, c.layout);

    testing::internal::CaptureStdout();
    int unit = 30, status = -1;
    OPNDAF(unit, path("INST.DAT"), status);
    const std::string shown = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(unitRecl(unit), ISAM_RECLEN);
    const bool direct = c.layout == FileLayout::Own82;
    EXPECT_EQ(unitName(unit), path("INST.DAT"));  // a converted copy answers to its original's name
    EXPECT_EQ(shown.find("Conversion to scratch complete") != std::string::npos, !direct) << shown;
    std::string bytes;
    std::vector<char> buf(ISAM_RECLEN);
    for (long r = 1; readRecord(unit, r, buf) == 0; ++r) bytes.append(buf.begin(), buf.end());
    EXPECT_EQ(bytes, asRecords(c.records));
    // The keyed engine reads the first record through it.
    std::string key(12, ' '), text(68, ' ');
    EXPECT_EQ(READEXP(unit, key, text), 0);
    EXPECT_EQ(key + text, c.records.front().substr(0, 80));
    CLOSEXP(unit, "KEEP");
    EXPECT_EQ(slurp(path("INST.DAT")), c.bytes);  // the file itself is never changed
  }
}

TEST_F(Compact, ConversionKeepsTheOriginalAsCrp) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.label);
    fs::remove(path("OLD.CRP"));
    spit(path("OLD.EXP"), c.bytes);
    testing::internal::CaptureStdout();
    int status = -1;
    CNVEXP("OLD", status);
    const std::string shown = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << shown;
    EXPECT_EQ(slurp(path("OLD.CRP")), c.bytes);
    EXPECT_EQ(slurp(path("OLD.EXP")), asRecords(c.records));
    EXPECT_NE(shown.find("\n File OLD.EXP Renamed to OLD.CRP\n\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.layout == FileLayout::Raw80 ? "unix direct access format"
                                                       : "sequential access format"),
              std::string::npos);
    EXPECT_NE(shown.find(" Conversion complete"), std::string::npos);
  }
}

#ifndef _WIN32
// A conversion whose output cannot be written whole (here a file size limit just above the old
// file's size) changes nothing: NAME.EXP keeps its bytes, and no copy or work file is left.
TEST_F(Compact, FailedConversionLeavesTheFileAsItWas) {
  for (const LayoutCase& c : layoutCases()) {
    const std::string converted = asRecords(c.records);
    if (c.layout == FileLayout::Own82 || converted.size() <= c.bytes.size() + 10) continue;
    SCOPED_TRACE(c.label);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    spit(path("OLD.EXP"), c.bytes);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlim_t limit = c.bytes.size() + 10;
      const rlimit r{limit, limit};
      ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
      if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(99);
      bindTerminal(nullptr, std::fopen("/dev/null", "w"));
      int status = 0;
      CNVEXP("OLD", status);
      ::_exit(status == 0 ? 0 : 3);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_NE(WEXITSTATUS(raw), 0);  // a failure, reported or stopped on
    EXPECT_NE(WEXITSTATUS(raw), 99);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"OLD.EXP"});
    EXPECT_EQ(slurp(path("OLD.EXP")), c.bytes);
  }
}
#endif

TEST_F(Compact, ConversionRefusesWhenTheCrpExists) {
  spit(path("OLD.EXP"), "exp");
  spit(path("OLD.CRP"), "the only copy of an earlier original");
  testing::internal::CaptureStdout();
  int status = 0;
  CNVEXP("OLD", status);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, EEXIST);
  EXPECT_EQ(slurp(path("OLD.EXP")), "exp");
  EXPECT_EQ(slurp(path("OLD.CRP")), "the only copy of an earlier original");
}

}  // namespace
}  // namespace tarq::test
