// Experiment file version upgrade: each conversion step on records written as file bytes, and the
// upgrade through OPNEXP on a copy that replaces the file, the backup saved first.
#include "suite/store/upgrade.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <vector>

#include "suite/store/compact.h"
#include "suite/store/expfile.h"
#include "tests/suite/store/store_fixture.h"

using namespace tarq;

namespace {

class Upgrade : public tarq::test::StoreDir {
 protected:
  void SetUp() override {
    StoreDir::SetUp();
    term_ = path("terminal.txt");
    bindTerminal(nullptr, std::fopen(term_.c_str(), "wb"));
  }
  void TearDown() override {
    bindTerminal(nullptr, nullptr);
    setAtomTypeWriter(nullptr);
    StoreDir::TearDown();
  }
  std::string terminal() {
    flushAll();
    return slurp(term_);
  }
  // Writes NAME.EXP from (key, text) pairs and opens it for direct access (no OPNEXP).
  int make(const std::string& name,
           const std::vector<std::pair<std::string, std::string>>& records) {
    std::string bytes;
    for (const auto& [k, t] : records) bytes += record(k, t);
    file_ = path(name);
    std::ofstream(file_, std::ios::binary) << bytes;
    int unit = 20;
    EXPECT_EQ(openUnit(unit, file_, {OpenStatus::Old, Access::Direct, true, 82}), 0);
    return unit;
  }
  static std::string text(int unit, const std::string& key) {
    std::string k = key, t;
    return READEXP(unit, k, t) == 0 ? std::string(rtrim(t)) : "<missing>";
  }
  std::string file_, term_;
};

const std::string kFinal = "The EXP file was converted to version 6\n";

TEST_F(Upgrade, Version5PowderAndSingleCrystal) {
  const int u =
      make("V5.EXP", {
                         {"     VERSION", "    5"},
                         {" EXPR  NHST ", "    2"},
                         {" EXPR  HTYP1", "  PXCI SXCI"},
                         {" EXPR NPHAS ", "    1    1    0    0    0    0    0    0    0"},
                         {"HAP1 1SCALE ", "   1.50000"},
                         {"HAP1 1PREFOR", "   2.00000   0.00000   0.00000   1.00000    Y    0"},
                         {"HAP1 2SCALE1", "   0.70000"},
                         {"HAP1 2SCALE2", "   0.30000"},
                         {"HAP2 1SCALE ", "   2.50000"},
                         {"INST  ICONS ", "  1.5405  1.5443"},
                         {"INST  IRAD  ", "    3"},
                         {"LEQV PRFO   ", "    1"},
                         {"LEQV PRFO  1", "  P1H1"},
                         {"LEQV SCAL  1", "  scale one"},
                         {"LEQV SCAL1 2", "  scale of element one"},
                         {"LEQV SCAL2 1", "  scale two"},
                         {"ZZZZZZZZZZZZ", "  Last record in the file"},
                     });
  int version = 5;
  EXPUPG(u, version);
  EXPECT_EQ(version, 6);
  const std::map<std::string, std::string> expected = {
      {"HAP1 1PHSFR ", "   1.50000"},
      {"HAP2 1PHSFR ", "   2.50000"},
      {"HAP1 1PREFO1", "   2.00000   1.00000   0.00000   0.00000   1.00000   YN    0"},
      {"HAP2 1PREFO1", "   1.00000   1.00000   0.00000   0.00000   1.00000   NN    0"},
      {"HAP1 1NAXIS ", "    1"},
      {"HAP2 1NAXIS ", "    1"},
      {"HAP1 2ELMFR1", "   0.70000"},
      {"HAP1 2ELMFR2", "   0.30000"},  // every element's scale, not only the first
      {"HST  2  INST ", "    1"},
      {"HST  1  INST ", "<missing>"},
      {"INST 1ICONS ", "  1.5405  1.5443"},
      {"INST 1IRAD  ", "    3"},
      {"INST  ICONS ", "<missing>"},
      {"LEQV POR1   ", "    1"},
      {"LEQV POR1  1", "  P1H1"},
      {"LEQV PRFO   ", "<missing>"},
      {"LEQV PHSFR 1", "  scale one"},
      {"LEQV PHSFR 2", "  scale of element one"},  // column 10 "1" moves like a blank
      {"LEQV SCAL  1", "<missing>"},
      {"LEQV SCAL1 2", "<missing>"},
      {"HAP1 1SCALE ", "<missing>"},
      {"HAP1 1PREFOR", "<missing>"},
  };
  for (const auto& [k, t] : expected) EXPECT_EQ(text(u, k), t) << k;
  EXPECT_EQ(terminal(),
            " ***** Record: \n"
            "LEQV SCAL2 1  scale two" +
                std::string(57, ' ') + "\n deleted *****\n" + kFinal);
}

TEST_F(Upgrade, Version1BackgroundExtinctionSentinelAndConstraintFields) {
  const int u =
      make("V1.EXP",
           {
               {"     VERSION", "    1"},
               {" EXPR  NHST ", "    4"},
               {" EXPR  HTYP1", "  PXCI PNCI SXCI PXCI"},
               {" EXPR NPHAS ", "    1    0    2    0    0    0    0    0    1"},
               {"HST  1BAKGD1", "   0.100000E+01   0.200000E+01   0.300000E+01  3  Y    5    N"},
               {"HST  1EXTPOW", "   0.12000"},
               {"HST  2BAKGD1", "   0.100000E+01   0.200000E+01   0.300000E+01  6  N    1    Y"},
               {"HST  2BAKGD2", "     0.4000E+01     0.5000E+01     0.6000E+01"},
               {"HST  3BAKGD1", "   0.100000E+01   0.200000E+01   0.300000E+01  3  N    0    N"},
               {"HST  4BAKGD1", "   0.100000E+01   0.200000E+01   0.300000E+01  5  Y    2    N"},
               {"HST  4BAKGD2", "     0.4000E+01     0.5000E+01     0.6000E+01"},
               {"LNCN1   1   ", "  1  7             17 0"},
               {"LEQV HOLD   ", "   1 2   0  0"},
           });
  int version = 1;
  EXPUPG(u, version);
  EXPECT_EQ(text(u, "HST  1BAKGD "), "    1    3    Y    5    N");
  EXPECT_EQ(text(u, "HST  1BAKGD1"),
            "   0.100000E+01   0.200000E+01   0.300000E+01   0.000000E+00");
  EXPECT_EQ(text(u, "HST  1BAKGD2"), "<missing>");
  EXPECT_EQ(text(u, "HST  2BAKGD "), "    1    6    N    1    Y");
  EXPECT_EQ(text(u, "HST  2BAKGD1"),
            "   0.100000E+01   0.200000E+01   0.300000E+01   0.400000E+01");
  EXPECT_EQ(text(u, "HST  2BAKGD2"), "   0.500000E+01   0.600000E+01");
  EXPECT_EQ(text(u, "HST  3BAKGD "), "<missing>");  // single crystal: untouched
  // N = 5: coefficient 5 is kept, the sixth is not.
  EXPECT_EQ(text(u, "HST  4BAKGD "), "    1    5    Y    2    N");
  EXPECT_EQ(text(u, "HST  4BAKGD1"),
            "   0.100000E+01   0.200000E+01   0.300000E+01   0.400000E+01");
  EXPECT_EQ(text(u, "HST  4BAKGD2"), "   0.500000E+01");
  EXPECT_EQ(text(u, "HAP1 1EXTPOW"), "   0.12000");
  EXPECT_EQ(text(u, "HAP3 1EXTPOW"), "   0.12000");
  EXPECT_EQ(text(u, "HAP9 1EXTPOW"), "   0.12000");  // the last phase number too
  EXPECT_EQ(text(u, "HAP2 1EXTPOW"), "<missing>");   // phase 2 is not in use
  // No histogram record to copy: each phase of the powder histogram gets a blank one.
  EXPECT_EQ(text(u, "HAP1 2EXTPOW"), "");
  EXPECT_EQ(text(u, "HAP3 2EXTPOW"), "");
  EXPECT_EQ(text(u, "HAP9 2EXTPOW"), "");
  EXPECT_EQ(text(u, "HAP2 2EXTPOW"), "<missing>");  // phase 2 does not exist
  EXPECT_EQ(text(u, "HAP1 3EXTPOW"), "<missing>");  // single crystal
  EXPECT_EQ(text(u, "HAP9 4EXTPOW"), "");
  EXPECT_EQ(text(u, "ZZZZZZZZZZZZ"), "  Last record in the file");
  EXPECT_EQ(text(u, "LNCN1   1   "), "  1  7            0 170");
  EXPECT_EQ(text(u, "LEQV HOLD   "), "  0 12   0  0");
  EXPECT_EQ(terminal().substr(terminal().size() - kFinal.size()), kFinal);
}

// Without a "LEQV HOLD " record the first "LEQV HOLD" record is taken, and one of kind L or B
// keeps its fields as they are.
TEST_F(Upgrade, Version4HoldRecordsOfKindsLAndBKeepTheirFields) {
  for (const char* key : {"LEQV HOLDB  ", "LEQV HOLDL 1"}) {
    const int u =
        make(std::string("V4") + key[9] + ".EXP",
             {{"     VERSION", "    4"}, {key, "   1 2   0  0"}, {"LEQV HOLDX  ", "   1 2"}});
    int version = 4;
    EXPUPG(u, version);
    EXPECT_EQ(text(u, key), "   1 2   0  0") << key;
    EXPECT_EQ(text(u, "LEQV HOLDX  "), "   1 2") << key;  // only the first is taken
    CLOSEXP(u, "KEEP");
    closeUnit(u);
  }
}

TEST_F(Upgrade, Version0AtomTypes) {
  static std::vector<std::string> written;
  written.clear();
  setAtomTypeWriter([](int, std::string_view name) { written.emplace_back(name); });
  const int u = make(
      "V0.EXP", {
                    {" EXPR  NATYP", "    2"},
                    {" EXPR ATYP 1", "FE        " + std::string(40, 'x') + "ABCDEFGHIJK1234567"},
                    {" EXPR ATYP 3", "O,2       " + std::string(40, 'x') + "LMNOPQRSTUV7654321"},
                    {" EXPR FFAC1 ", "old"},
                    {" EXPR FFAC2 ", "old"},
                });
  int version = 0;
  EXPUPG(u, version);
  EXPECT_EQ(text(u, " EXPR ATYP 1"), "FE        ABCDEFGHIJK    1234567");
  EXPECT_EQ(text(u, " EXPR ATYP 3"), "O,2       LMNOPQRSTUV    7654321");
  EXPECT_EQ(written, (std::vector<std::string>{"FE", "O"}));
  EXPECT_EQ(text(u, " EXPR FFAC"), "<missing>");
}

TEST_F(Upgrade, OpenForWritingUpgradesACopyOnceAndBackupsNeverOverwrite) {
  const std::string p = fixture("V5.EXP");
  const std::string before = slurp(p);
  // After the last backup, V5.OFF, the next name is V5.O00: another file has it, so the backup
  // takes the next free name after it.
  std::ofstream(path("V5.OFF")) << "older backup";
  std::ofstream(path("V5.O00")) << "another file";
  std::ofstream(path("V5.NEW")) << "work file of an interrupted run";
#ifndef _WIN32
  struct stat old {};
  ASSERT_EQ(::stat(p.c_str(), &old), 0);
#endif
  int unit = 20, status = -1;
  OPNEXP("SHARED", p, unit, status);
  ASSERT_EQ(status, 0);
  // The new file replaced the old one, which is the backup now, untouched.
#ifndef _WIN32  // Windows' file status has no inode number
  struct stat now {};
  ASSERT_EQ(::stat(p.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
#endif
  EXPECT_EQ(slurp(path("V5.O01")), before);
  EXPECT_EQ(slurp(path("V5.O00")), "another file");
  EXPECT_EQ(slurp(path("V5.OFF")), "older backup");
  EXPECT_FALSE(std::filesystem::exists(path("V5.NEW")));
  EXPECT_EQ(slurp(p).substr(0, 17), "     VERSION    6");
  // The channel is open on the new file, for writing.
  WRITEXP(unit, "ZZZZZZZZZZZZ", "  written after the upgrade");
  CLOSEXP(unit, "KEEP");
  EXPECT_NE(slurp(p).find("  written after the upgrade"), std::string::npos);
  EXPECT_EQ(slurp(path("V5.O01")), before);
  OPNEXP("SHARED", p, unit, status);  // current now: no second backup
  CLOSEXP(unit, "KEEP");
  EXPECT_FALSE(std::filesystem::exists(path("V5.O02")));
  EXPECT_NE(
      terminal().find(" The EXP file was saved as " + path("V5.O01") + " before its conversion\n"),
      std::string::npos);
}

TEST_F(Upgrade, FilesThatCannotBeConvertedStayAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> records;
    std::vector<std::string> taken;  // backup names that exist
    const char* message;
  };
  for (const Case& c : {
           // Every backup name taken.
           Case{"no backup name",
                {{"     VERSION", "    4"}},
                backupNames(path("V4")),
                "The EXP file cannot be saved: all 256 backup names .*V4.O00 to .*V4.OFF are "
                "taken\n \\*\\*\\* It was not converted."},
           // A step that stops half-way (an unreadable count) stops on the copy.
           Case{"step stops",
                {{"     VERSION", "    5"}, {" EXPR  NHST ", "  abc"}},
                {},
                "has problems"},
       }) {
    // Every file goes but one still open (the terminal's file, on Windows).
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::error_code ec;
      std::filesystem::remove(entry.path(), ec);
    }
    std::string bytes;
    for (const auto& [k, t] : c.records) bytes += record(k, t);
    const std::string p = path("V4.EXP");
    std::ofstream(p, std::ios::binary) << bytes;
    for (const std::string& t : c.taken) std::ofstream(t) << t;
    EXPECT_EXIT(
        {
          bindTerminal(nullptr, stderr);
          int unit = 20;
          int status = 0;
          OPNEXP("SHARED", p, unit, status);
        },
        testing::ExitedWithCode(1), c.message)
        << c.name;
    EXPECT_EQ(slurp(p), bytes) << c.name;
    for (const std::string& t : c.taken) EXPECT_EQ(slurp(t), t) << c.name;
  }
}

}  // namespace
