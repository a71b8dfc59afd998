// Experiment file access: records, version checks, histogram and phase types, history walk, stops.
#include "suite/store/expfile.h"

#include <gtest/gtest.h>

#include <tuple>

#include "suite/runtime/errors.h"
#include "suite/runtime/listing.h"
#include "tests/suite/store/store_fixture.h"

using namespace tarq;

namespace {

// Gives each test a file that stands in for the terminal. A death-test child writes it under the
// same path as its parent, so the parent can read what the child showed before it stopped.
class ExpFile : public tarq::test::StoreDir {
 protected:
  void SetUp() override {
    StoreDir::SetUp();
    term_ = path("terminal.txt");
  }
  void TearDown() override {
    // The terminal is unbound before its stream is closed, so that nothing can write to a closed
    // stream.
    bindTerminal(nullptr, nullptr);
    if (termFile_) std::fclose(termFile_);
    StoreDir::TearDown();
  }
  // Sends terminal output to a file (in this process or in a death-test child).
  void captureTerminal() {
    if (termFile_) std::fclose(termFile_);
    // Opening with "wb" empties the file, so after a second call in one test terminal() gives only
    // the newer output; it also keeps line ends as a bare \n on Windows, as the expected texts
    // have them.
    termFile_ = std::fopen(term_.c_str(), "wb");
    bindTerminal(nullptr, termFile_);
  }
  std::FILE* termFile_ = nullptr;
  std::string terminal() {
    // Output may still be buffered in this process; without the flush the file would read short.
    flushAll();
    return slurp(term_);
  }
  // OPNEXP may hand back another unit than the one passed in (NewFileGetsVersionRecord passes 5
  // and gets 11), so tests must go on with the returned number.
  static int open(const std::string& mode, const std::string& file) {
    int unit = 20, status = -1;
    OPNEXP(mode, file, unit, status);
    EXPECT_EQ(status, 0);
    return unit;
  }
  std::string term_;
};

}  // namespace

TEST_F(ExpFile, WriteTrimsAndPadsText) {
  const std::string p = path("T.EXP");
  const int u = open("NEW", p);
  // The explicit length 14 keeps the two NULs in the string. Trailing blanks and NULs are dropped
  // before the record is filled up, while leading blanks stay.
  WRITEXP(u, "HST  1  HFIL", std::string("  DATA.DAT  \0\0", 14));
  WRITEXP(u, "HST  1  HNAM", std::string(68, 'x'));
  const std::string bytes = slurp(p);
  ASSERT_EQ(bytes.size(), 3u * 82u);
  // The first 82 bytes are the VERSION record that opening as NEW wrote.
  EXPECT_EQ(bytes.substr(82),
            record("HST  1  HFIL", "  DATA.DAT") + record("HST  1  HNAM", std::string(68, 'x')));
  // A key shorter than 12 characters finds the first record that begins with it, and the rest of
  // that record's key comes back in front of the text: "HST  1" leaves "  HFIL", then "
  // DATA.DAT".
  std::string key = "HST  1", text(68, '?');
  EXPECT_EQ(READEXP(u, key, text), 0);
  EXPECT_EQ(text, pad("  HFIL  DATA.DAT", 68));
  std::string small(4, '?');
  key = "HST  1  HNAM";
  EXPECT_EQ(READEXP(u, key, small), 0);
  EXPECT_EQ(small, "xxxx");
  // A miss returns 1 and blanks the text, so nothing of the previous read survives.
  key = "HST  2";
  EXPECT_EQ(READEXP(u, key, text), 1);
  EXPECT_EQ(text, std::string(68, ' '));
}

TEST_F(ExpFile, TextOver68IsAProgrammingError) {
  const std::string p = path("T.EXP");
  // The length is taken without trailing blanks: 69 letters and 3 blanks count as 69, though the
  // message shows the string with its blanks. The check comes before any write.
  EXPECT_EXIT(
      {
        captureTerminal();
        const int u = open("NEW", p);
        WRITEXP(u, "KEY", std::string(69, 'y') + "   ");
      },
      testing::ExitedWithCode(1),
      "STOP \\*\\*\\*\\*\\* PROGRAMMER error detected in WRITEXP \\*\\*\\*\\*\\* statement "
      "executed");
  EXPECT_EQ(terminal(),
            " *****  PROGRAMMER ERROR ****  String length greater than 68 characters\n\n"
            " The string length is  69\n KEYVAL : KEY         \n String : " +
                std::string(69, 'y') + "   \n\n");
  EXPECT_EQ(slurp(p).size(), 82u);  // only the VERSION record
}

TEST_F(ExpFile, DeleteIsASeparateCall) {
  const std::string p = path("T.EXP");
  const int u = open("NEW", p);
  WRITEXP(u, "HAP1 1PHSFR ", "a");
  WRITEXP(u, "HAP1 1 ZONE ", "b");
  WRITEXP(u, "HAP1 2PHSFR ", "c");
  std::string text = "DELETE", key = "HAP1 1";
  EXPECT_EQ(READEXP(u, key, text), 0);  // a text reading DELETE only reads
  EXPECT_EQ(text, " ZONE ");            // cut to the caller's six characters
  key = "HAP1 1";
  EXPECT_EQ(DELEXP(u, key), 0);  // the first "HAP1 1" key in key order: " ZONE "
  // Deleting overwrites the record where it stands, here the third one written, and the file does
  // not shrink.
  EXPECT_EQ(slurp(p).substr(2 * 82, 82), record("~~~~~~~~~~~~"));
  key = "HAP1 1 ZONE ";
  EXPECT_EQ(READEXP(u, key, text), 1);
  // With " ZONE " gone, the same short key finds the next match, "HAP1 1PHSFR ".
  key = "HAP1 1";
  text.assign(68, ' ');
  EXPECT_EQ(READEXP(u, key, text), 0);
  EXPECT_EQ(text.substr(0, 7), "PHSFR a");
  key = "NOPE";
  EXPECT_EQ(DELEXP(u, key), 1);
  // A blank key means the record after the last one accessed, in key order. Reading VERSION sets
  // that position, and DELEXP hands back the key it deleted.
  key = "     VERSION";
  READEXP(u, key, text);
  key.assign(12, ' ');
  EXPECT_EQ(DELEXP(u, key), 0);  // the next record after VERSION
  EXPECT_EQ(key, "HAP1 1PHSFR ");
  EXPECT_EQ(slurp(p).substr(82, 82), record("~~~~~~~~~~~~"));
}

TEST_F(ExpFile, NewFileGetsVersionRecord) {
  const std::string p = path("NEWEXP.EXP");
  int unit = 5, status = -1;
  OPNEXP("NEW", p, unit, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(unit, 11);
  const std::string bytes = slurp(p);
  ASSERT_EQ(bytes.size(), 82u);
  // The key fills 12 columns, the version number is right-aligned in the next 5, and 5 blanks lead
  // to the 24-character date at offset 22.
  EXPECT_EQ(bytes.substr(0, 22), "     VERSION    6     ");
  EXPECT_EQ(bytes.substr(22, 24), PRGDAT());
  CLOSEXP(unit, "DELETE");
  EXPECT_FALSE(std::filesystem::exists(p));
  unit = 11;
  OPNEXP("SHARED", p, unit, status);  // a missing file for an OLD open: status only
  EXPECT_EQ(status, ENOENT);
}

TEST_F(ExpFile, OldFileForReadingWarnsAndStaysUnchanged) {
  struct Case {
    const char* file;
    const char* version;
  };
  // An older file may still be read: the warning is all the terminal gets, and NOVERSION.EXP is
  // reported as version 0.
  for (const Case& c : {Case{"V4.EXP", "  4"}, Case{"NOVERSION.EXP", "  0"}}) {
    const std::string p = fixture(c.file);
    const std::string before = slurp(p);
    captureTerminal();
    const int u = open("READ", p);
    std::string key = "      DESCR ", text;
    EXPECT_EQ(READEXP(u, key, text), 0);
    CLOSEXP(u, "KEEP");
    EXPECT_EQ(terminal(),
              std::string(" **** WARNING *****   This is an old EXP file\n  It is version ") +
                  c.version + " and current files are version   6\n Use KORMIT to convert it.\n");
    EXPECT_EQ(slurp(p), before);
  }
}

// Even NEW must not overwrite a file of a later version. The stop happens in the child, and the
// parent then compares the bytes on disk.
TEST_F(ExpFile, FilesThatCannotBeUsedStopUnchanged) {
  struct Case {
    const char* file;
    const char* mode;
    const char* stopText;
  };
  for (const Case& c : {Case{"V7.EXP", "READ", "Program terminated in OPNEXP"},
                        Case{"V7.EXP", "SHARED", "Program terminated in OPNEXP"},
                        Case{"V7.EXP", "NEW", "Program terminated in OPNEXP"},
                        Case{"BADVERSION.EXP", "READ", "Program terminated in OPNEXP"}}) {
    const std::string p = fixture(c.file);
    const std::string before = slurp(p);
    EXPECT_EXIT(
        {
          captureTerminal();
          open(c.mode, p);
        },
        testing::ExitedWithCode(1), c.stopText)
        << c.file << " " << c.mode;
    EXPECT_EQ(slurp(p), before) << c.file << " " << c.mode;
    if (std::string(c.file) == "V7.EXP") {
      EXPECT_EQ(terminal(),
                " ******\a  This file is from a later version of TARQ than this one.\n"
                " \a It cannot be processed with this version of TARQ.\n");
    }
    std::filesystem::remove(p);
  }
}

TEST_F(ExpFile, CurrentFileOpensQuietly) {
  const std::string p = fixture("H13.EXP");
  const std::string before = slurp(p);
  captureTerminal();
  const int u = open("SHARED", p);
  CLOSEXP(u, "KEEP");
  EXPECT_EQ(terminal(), "");
  EXPECT_EQ(slurp(p), before);
  EXPECT_FALSE(unitOpen(u));
}

TEST_F(ExpFile, HistogramTypes) {
  const int u = open("READ", fixture("H13.EXP"));
  int n = -1;
  HistTypes types;
  types.fill("????");
  GETHTP(u, n, types);
  EXPECT_EQ(n, 13);
  EXPECT_EQ(types[0], "SXCI");
  EXPECT_EQ(types[1], "PNCE");
  EXPECT_EQ(types[11], "SNTE");
  EXPECT_EQ(types[12], "SXCI");
  EXPECT_EQ(types[13], "    ");  // entries 13 to 24 come from the second record
  EXPECT_EQ(types[23], "    ");
  EXPECT_EQ(types[24], "????");

  const std::string p = path("P.EXP");
  const int w = open("NEW", p);
  PUTHTP(w, 0, types);  // count 0 still writes one blank type record
  std::string key = " EXPR  HTYP1", text;
  EXPECT_EQ(READEXP(w, key, text), 0);
  EXPECT_EQ(text, std::string(68, ' '));
  GETHTP(w, n, types);
  EXPECT_EQ(n, 0);
  HistTypes t13;
  // Index 12 is even, so "SXCI" is the one type that spills into the second record.
  for (int i = 0; i < 13; ++i) t13[static_cast<std::size_t>(i)] = i % 2 ? "PXC " : "SXCI";
  PUTHTP(w, 13, t13);
  key = " EXPR  HTYP2";
  EXPECT_EQ(READEXP(w, key, text), 0);
  EXPECT_EQ(rtrim(text), "  SXCI");
  HistTypes back;
  GETHTP(w, n, back);
  EXPECT_EQ(n, 13);
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(back[static_cast<std::size_t>(i)], t13[static_cast<std::size_t>(i)]);
  // Counts of 100 to write and 120 read back both stop the run. The empty pattern matches any
  // message, so only the exit code is checked.
  EXPECT_EXIT(PUTHTP(w, 100, t13), testing::ExitedWithCode(1), "");
  WRITEXP(w, " EXPR  NHST ", "  120");
  EXPECT_EXIT(GETHTP(w, n, back), testing::ExitedWithCode(1), "");
}

TEST_F(ExpFile, PhaseTypesInBothLayouts) {
  const int u = open("NEW", path("P.EXP"));
  struct Case {
    const char* text;
    std::array<int, 9> want;
  };
  // Nine fields of 5 columns and fifteen of 3 both make 45 characters, so the length cannot tell
  // the layouts apart. Of the fifteen, the first nine are returned.
  const Case cases[] = {
      {"    1    2    0    0    0    0    0    0    4", {1, 2, 0, 0, 0, 0, 0, 0, 4}},
      {"  1  3  0  2  0  0  0  0  1  0  0  0  0  0  0", {1, 3, 0, 2, 0, 0, 0, 0, 1}},
  };
  std::array<int, 9> got;
  // Filled with -1 so that the zeros expected below must come from GETNPH.
  got.fill(-1);
  GETNPH(u, got);  // missing record: nine zeros
  EXPECT_EQ(got, (std::array<int, 9>{}));
  for (const Case& c : cases) {
    WRITEXP(u, " EXPR NPHAS ", c.text);
    GETNPH(u, got);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST_F(ExpFile, HistoryNumber) {
  const int u = open("SHARED", fixture("HIST7.EXP"));
  ASSERT_EQ(openUnit(12, path("H.LST"), {OpenStatus::New}), 0);
  int next = 0;
  HSTRYN(u, 12, next);
  EXPECT_EQ(next, 8);
  flushUnit(12);
  EXPECT_EQ(
      slurp(path("H.LST")),
      tarq::test::textLines(
          " The last history record is :\n " +
          record("    HSTRY  7", " VELNOR  Linux  Jan  7 10:00:00 2024").substr(0, 80) + "\n"));
  // Both lines written to unit 12 are counted.
  EXPECT_EQ(LSTCOM().lines[12], 2);

  const int v = open("NEW", path("N.EXP"));
  HSTRYN(v, 12, next);
  EXPECT_EQ(next, 1);
  // 998 gives 999, the last number, as any other; only a 999th record is replaced, with a warning.
  const std::string warning =
      " *** WARNING *** There are 999 history records: the last one will be replaced";
  // Both rounds add to the same file, so the second finds 998 and 999. The round without a warning
  // runs first, so it cannot find one left in the listing by the other.
  for (const auto& [key, want, warned] :
       {std::tuple{"    HSTRY998", 999, false}, std::tuple{"    HSTRY999", 999, true}}) {
    ASSERT_EQ(openUnit(12, path("H.LST"), {OpenStatus::Unknown}), 0);
    WRITEXP(v, key, " VELNOR ");
    HSTRYN(v, 12, next);
    EXPECT_EQ(next, want) << key;  // never beyond the three-digit field
    closeUnit(12);
    EXPECT_EQ(slurp(path("H.LST")).find(warning) != std::string::npos, warned) << key;
  }
}

TEST_F(ExpFile, KeysAndErrorStops) {
  // Each prefix is six characters, numbers right-aligned in their columns, so a six-character
  // suffix completes a 12-character key. HSTKEY stops at 100 although three digits would fit.
  EXPECT_EQ(HSTKEY(1), "HST  1");
  EXPECT_EQ(HSTKEY(99), "HST 99");
  EXPECT_EQ(HAPKEY(3, 12), "HAP312");
  EXPECT_EQ(HAPKEY(1, 1), "HAP1 1");
  EXPECT_EQ(CRSKEY(1), "CRS1  ");
  EXPECT_EQ(CRSKEY(1) + "  PNAM", "CRS1    PNAM");
  EXPECT_EXIT(HSTKEY(100), testing::ExitedWithCode(1), "");
  // The pattern "^$" requires that nothing reaches stderr: the message goes to the bound terminal
  // alone, with the key's trailing NULs removed.
  EXPECT_EXIT(
      {
        captureTerminal();
        KEYERR(std::string("HST  1  HFIL\0\0", 14));
      },
      testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(terminal(), " ISAM record with KEY = \"HST  1  HFIL\" has problems.\n");
  EXPECT_EXIT(
      {
        captureTerminal();
        IOERR(2, 11);
      },
      testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(terminal(), " *** Input/output error   2 on channel 11 (No such file or directory)\n");
}

TEST_F(ExpFile, CloseLeavesUnregisteredChannelsAlone) {
  // Opened with openUnit rather than OPNEXP, the channel is unknown to CLOSEXP, which must then
  // neither close it nor delete its file, even when told DELETE.
  ASSERT_EQ(openUnit(30, path("X.EXP"), {OpenStatus::Unknown, Access::Direct, true, 82}), 0);
  CLOSEXP(30, "DELETE");
  EXPECT_TRUE(unitOpen(30));
  EXPECT_TRUE(std::filesystem::exists(path("X.EXP")));
}
