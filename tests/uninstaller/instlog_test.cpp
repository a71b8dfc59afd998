// Tests of the installation log: fixture logs read into lists, values, entries and texts, and
// rewritten byte for byte; the writer's rules; the log replaced only when the new one is whole.
#include "uninstaller/instlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "tests/uninstaller/testutil.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/regut.h"

using namespace tideout;
using namespace tarqtest;

namespace {

std::string StartMenu() {
  std::string menu;
  RegReadStr(HKEY_CURRENT_USER,
             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Start Menu",
             0, menu);
  return menu;
}

class LogTest : public TempTreeTest {
 protected:
  // Reads a log text through a file, as a run does.
  TRunState ReadText(const std::string& text) {
    TRunState s;
    s.logPath = File("install.log", text);
    s.residuePath = Path("orvelunres.vsk");
    ReadUninstallLog(s);
    return s;
  }
  TRunState ReadFixture(const std::string& name) {
    TRunState s;
    s.logPath = Path("install.log");
    EXPECT_TRUE(CopyFileA(DataFile(name).c_str(), s.logPath.c_str(), FALSE)) << name;
    s.residuePath = Path("orvelunres.vsk");
    ReadUninstallLog(s);
    return s;
  }
};

}  // namespace

TEST_F(LogTest, FullLogReadIntoListsValuesAndTexts) {
  Save(Path("orvelunres.vsk"), "\r\n[FOLDERS]\r\nFiles=\r\n\"C:\\Left\\Over");
  TRunState s = ReadFixture("full.log");
  EXPECT_EQ(s.logText, Load(DataFile("full.log")));
  EXPECT_EQ(s.residueText, "\r\n[FOLDERS]\r\nFiles=\r\n\"C:\\Left\\Over");

  EXPECT_EQ(s.logLists.files,
            "Name=C:\\Demo\\app.exe\r\nName=C:\\Demo\\help.HLP\r\nName=C:\\Demo\\sub\\busy."
            "dll\x04InstMode=64\r\n"
            "Name=C:\\Demo\\mixed.txt\x04InstMode=2147483648");
  // A value begun on the key's line continues on quoted lines.
  EXPECT_EQ(s.logLists.links,
            "Name=C:\\users\\Public\\Desktop\\Demo.lnk\r\nName=C:\\Demo\\Demo Help.lnk");
  // The empty line ends the list: the quoted line after it belongs to nothing.
  EXPECT_EQ(s.logLists.registry,
            "Key=HKEY_LOCAL_MACHINE\\Software\\DemoCo\\Demo\x04Name=Version\r\n"
            "Key=HKEY_LOCAL_MACHINE\\Software\\DemoCo\\Demo\\\x04Name=");
  EXPECT_EQ(s.mixedLists.files, "Name=C:\\Demo\\mixed.txt");
  EXPECT_EQ(s.mixedLists.links, "");
  EXPECT_EQ(s.mixedLists.registry, "");
  // "Files =..." (a blank before the equals sign) is not the key Files.
  EXPECT_EQ(s.sharedDllList, "Name=C:\\Shared\\s1.dll\r\nName=C:\\Shared\\s3.dll");
  EXPECT_EQ(s.serverList, "Name=C:\\Demo\\srv.ocx");
  EXPECT_EQ(LogGetValue(s.logText, lsUninstallReg, "Registry"),
            "Key=HKEY_CURRENT_USER\\Software\\DemoCo\\Demo\x04Name=User\x04InstMode=65536");
  EXPECT_EQ(LogGetValue(s.logText, lsFolders, "Files"), "C:\\Demo\\sub\\\r\nC:\\Demo");
  EXPECT_EQ(LogGetValue(s.logText, lsPendingReboot, "Files"), "C:\\Demo\\x.dll");
  EXPECT_EQ(LogGetValue(s.logText, lsAdded, "Files"), "C:\\Demo\\app.exe");
  EXPECT_EQ(LogGetValue(s.logText, 14, "Files"), "");
  EXPECT_EQ(LogGetValue(s.logText, -1, "Files"), "");

  EXPECT_EQ(s.path, "C:\\Demo");
  EXPECT_EQ(s.start, Join(StartMenu(), "Demo"));
  EXPECT_EQ(LogGetTopValue(s, "Uninstall"), "DemoApp");
  EXPECT_EQ(LogGetTopValue(s, "Files"), "C:\\top-level.txt");
  EXPECT_EQ(s.signature, 513);
  EXPECT_EQ(s.signatureLow, 1);
  EXPECT_EQ(s.signatureFormat, 2);
  EXPECT_EQ(s.signatureHigh, 0);
  EXPECT_FALSE(s.legacy);
  // Only the [UNINSTALLCMD] text counts, not the top-level key of that name.
  EXPECT_TRUE(s.customUninstall);

  EXPECT_EQ(s.texts.title, "Demo 'removal'");
  EXPECT_EQ(s.texts.btnNext, "&Weiter");
  EXPECT_EQ(s.texts.btnOk, "&Ok");  // empty in the log: the default stays
  EXPECT_EQ(s.texts.btnStart, "&Start");
  EXPECT_EQ(s.texts.btnDlgCancel, "&Cancel");
  EXPECT_EQ(s.texts.prgRegistry, "Registry...");
  EXPECT_EQ(GetUninstallText(s, "PAGE1"), "First line\r\nsecond line");
  EXPECT_EQ(GetUninstallText(s, "formfont"),
            "FNT=Arial\xF7\xF7"
            "FNTSZ=9");  // Signature 513 keeps F7 F7
  EXPECT_EQ(GetUninstallText(s, "DLGSTART"), "");

  s.filePlaceholder = "app.exe";
  s.registryPlaceholder = "HKEY_LOCAL_MACHINE\\Software\\DemoCo\\Demo\\Version";
  EXPECT_EQ(ExpandFilePlaceholders(s, GetUninstallText(s, "DLGENDOK")),
            "Removed:\r\napp.exe and HKEY_LOCAL_MACHINE\\Software\\DemoCo\\Demo\\Version.");
}

TEST_F(LogTest, LegacyLogConvertsRegistersAndF7Pairs) {
  TRunState s = ReadFixture("legacy.log");
  // Only a key after a line end is renamed; the first line stays.
  EXPECT_EQ(s.logText.substr(0, 28), "Registers=on the first line\r");
  EXPECT_EQ(s.logLists.registry, "Key=HKEY_CURRENT_USER\\Software\\OldCo\xF7\xF7Name=V");
  EXPECT_EQ(s.signature, 0);
  EXPECT_TRUE(s.legacy);
  // The lists are taken before F7 F7 becomes 04; texts read afterwards see 04.
  EXPECT_EQ(s.logLists.files, "Name=C:\\Old\\a.OCX\r\nName=C:\\Old\\b.dat\xF7\xF7InstMode=64");
  EXPECT_EQ(GetUninstallText(s, "FormFont"),
            "FNT=Arial\x04"
            "FNTSZ=9");
  EXPECT_EQ(s.logText.find("\xF7"), std::string::npos);
  EXPECT_EQ(s.start, "C:\\Old Menu");
}

TEST_F(LogTest, TopLevelValuesTable) {
  struct Case {
    const char* text;
    int32_t signature;
    bool legacy;
    bool converted;  // F7 F7 became 04
    const char* path;
  } cases[] = {
      {"Signature=513\r\nPath= C:\\App \r\nX=\xF7\xF7", 513, false, false, " C:\\App "},
      {"Signature=257\r\nX=\xF7\xF7", 257, false, true, ""},
      {"Signature=0\r\nX=\xF7\xF7", 0, true, true, ""},
      {"Signature=-5\r\nX=\xF7\xF7", -5, true, false, ""},  // second byte 0xFF
      {"Signature=abc\r\nX=\xF7\xF7", 0, true, true, ""},
      // Blanks around a number, as hand-edited logs have them.
      {"Signature= 513 \r\nX=\xF7\xF7", 513, false, false, ""},
      {"Signature=5 13\r\nX=\xF7\xF7", 0, true, true, ""},
      // The value is a 32-bit pattern: the upper bits are held apart, the second byte still counts.
      {"Signature=4294902272\r\nX=\xF7\xF7", int32_t(0xFFFF0200u), true, false, ""},
      {"Signature=4294967296\r\nX=\xF7\xF7", 0, true, true, ""},
      {"signature=770\r\nX=\xF7\xF7\xF7", 770, false, false, ""},
      {"Signature=1\r\nX=\xF7\xF7\xF7", 1, false, true, ""},
  };
  for (const auto& c : cases) {
    TRunState s = ReadText(c.text);
    EXPECT_EQ(s.signature, c.signature) << c.text;
    EXPECT_EQ(s.legacy, c.legacy) << c.text;
    EXPECT_EQ(s.logText.find('\x04') != std::string::npos, c.converted) << c.text;
    EXPECT_EQ(s.path, c.path) << c.text;
  }
  // Three F7 bytes give one pair.
  EXPECT_EQ(ReadText("Signature=1\r\nX=\xF7\xF7\xF7").logText, "Signature=1\r\nX=\x04\xF7");
  EXPECT_TRUE(ReadText("[UNINSTALLCMD]\r\nCustomUninstall=1 \r\n").customUninstall);
  TRunState s = ReadText("Signature=4294902272");
  EXPECT_EQ(s.signatureLow, 0);
  EXPECT_EQ(s.signatureFormat, 2);
  EXPECT_EQ(s.signatureHigh, 0xFFFF);
}

TEST_F(LogTest, StartFolderTable) {
  const std::string menu = StartMenu();
  ASSERT_FALSE(menu.empty());
  struct Case {
    const char* start;
    std::string want;
  } cases[] = {
      {"Demo", Join(menu, "Demo")},
      {"Maker\\Demo", Join(menu, "Maker\\Demo")},
      {"D:\\Menus\\Demo", "D:\\Menus\\Demo"},
      {"\\\\srv\\share\\Demo", "\\\\srv\\share\\Demo"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadText(std::string("Start=") + c.start).start, c.want) << c.start;
}

TEST_F(LogTest, MissingOrUnrecognisableLog) {
  TRunState s;
  s.logPath = Path("missing.log");
  s.residuePath = Path("missing.vsk");
  s.texts.title = "changed";
  ReadUninstallLog(s);
  EXPECT_EQ(s.logText, "");
  EXPECT_EQ(s.residueText, "");
  EXPECT_TRUE(s.logLists.Empty());
  EXPECT_TRUE(s.legacy);
  EXPECT_EQ(s.texts.title, "Error!");
  EXPECT_EQ(s.texts.btnOk, "&Ok");
  EXPECT_FALSE(s.customUninstall);

  // A UTF-16 log is read but holds no list and no section: a run reports it as missing.
  std::string utf16;
  for (char c : std::string("[UNINSTALL]\r\nFiles=\r\n\"Name=C:\\a.exe\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  TRunState u = ReadText("\xFF\xFE" + utf16);
  EXPECT_FALSE(u.logText.empty());
  EXPECT_TRUE(u.logLists.Empty());
  EXPECT_FALSE(LogHasSections(u.logText));
}

TEST(LogEntries, FieldsAndInstMode) {
  const std::string e = "Name=C:\\a.exe\x04key=HKEY_CURRENT_USER\\X\x04InstMode=64";
  EXPECT_EQ(EntryGetField(e, "name"), "C:\\a.exe");
  EXPECT_EQ(EntryGetField(e, "Key"), "HKEY_CURRENT_USER\\X");
  EXPECT_EQ(EntryGetField(e, "Other"), "");
  EXPECT_EQ(EntryGetField("Name =x\x04Name=y", "Name"), "y");

  // A field is replaced where it stood, under the name given; removing the last field leaves its
  // separator, an empty field that reads as nothing.
  std::string f = e;
  EntrySetField(f, "KEY", "HKEY_USERS\\Y");
  EXPECT_EQ(f, "Name=C:\\a.exe\x04KEY=HKEY_USERS\\Y\x04InstMode=64");
  EntrySetField(f, "InstMode", "");
  EXPECT_EQ(f, "Name=C:\\a.exe\x04KEY=HKEY_USERS\\Y\x04");
  EntrySetField(f, "InstMode", "3");
  EXPECT_EQ(f, "Name=C:\\a.exe\x04KEY=HKEY_USERS\\Y\x04InstMode=3\x04");
  EXPECT_EQ(EntryGetInstMode(f), 3u);
  EntrySetField(f, "InstMode", "64");
  EXPECT_EQ(EntryGetInstMode(f), 64u);

  struct Case {
    const char* text;
    uint32_t mode;
  } cases[] = {
      {"", 3},
      {"64", 64},
      {"2147483712", 0x80000040u},  // bit 31 written unsigned
      {"4294967295", 0xFFFFFFFFu},
      {"-1", 0xFFFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"-2147483649", 3},
      {"4294967296", 3},
      {" 64", 64},
      {"64 ", 64},
      {"6 4", 3},
      {"0x40", 3},
      {"+16777216", 0x1000000u},
      {"-0", 0},
      {"-", 3},
  };
  for (const auto& c : cases) {
    std::string entry = "Name=C:\\a.exe";
    if (*c.text) entry += std::string("\x04InstMode=") + c.text;
    EXPECT_EQ(EntryGetInstMode(entry), c.mode) << c.text;
  }
}

TEST(LogTexts, EscapesAndReplacement) {
  EXPECT_EQ(ExpandMessageText("a|nb"), "a\r\nb");
  EXPECT_EQ(ExpandMessageText("|#39x|#39"), "'x'");
  EXPECT_EQ(ExpandMessageText("a|Nb"), "a|Nb");
  EXPECT_EQ(ExpandMessageText(""), "");

  TRunState s;
  s.filePlaceholder = "x|n.dll";  // escapes are translated before the placeholders are replaced
  s.registryPlaceholder = "HKEY_USERS\\K";
  EXPECT_EQ(ExpandFilePlaceholders(s, "%file%|n%Registry%|n%FILE"),
            "x|n.dll\r\nHKEY_USERS\\K\r\n%FILE");

  std::string t = "Log %LP and %lp";
  ReplaceText(t, "%Lp", "C:\\x.log");
  EXPECT_EQ(t, "Log C:\\x.log and C:\\x.log");
  ReplaceText(t, "", "nothing");
  EXPECT_EQ(t, "Log C:\\x.log and C:\\x.log");
}

TEST(LogWriter, RulesTable) {
  struct Case {
    const char* before;
    int32_t section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      // An existing key is replaced where it stood; its continuation lines go with it.
      {"[UNINSTALL]\r\nFiles=\r\n\"a\r\n\"b\r\nLinks=l", lsUninstall, "Files", "c\r\nd",
       "[UNINSTALL]\r\nFiles=c\r\n\"d\r\nLinks=l"},
      // A new key goes after the section's last non-blank line, its value on continuation lines.
      {"[UNINSTALL]\r\nFiles=a\r\n\r\n[FOLDERS]\r\n", lsUninstall, "Links", "x\r\ny",
       "[UNINSTALL]\r\nFiles=a\r\nLinks=\r\n\"x\r\n\"y\r\n\r\n[FOLDERS]\r\n"},
      // A new section goes at the end after an empty line.
      {"Path=C:\\A\r\n\r\n", lsFolders, "Files", "C:\\A",
       "Path=C:\\A\r\n\r\n[FOLDERS]\r\nFiles=\r\n\"C:\\A\r\n\r\n"},
      {"Path=C:\\A", lsRegServer, "Files", "s", "Path=C:\\A\r\n\r\n[REG_SERVER]\r\nFiles=\r\n\"s"},
      // An empty value removes the key with its continuation lines; the header stays.
      {"[UNINSTALL]\r\nFiles=\r\n\"a\r\n\"b\r\nLinks=l\r\n", lsUninstall, "Files", "",
       "[UNINSTALL]\r\n\r\nLinks=l\r\n"},
      {"[UNINSTALL]\r\nLinks=l", lsUninstall, "Links", "", "[UNINSTALL]\r\n"},
      // A missing section is created even for an empty value.
      {"Path=C:\\A", lsRegSharedMixed, "Files", "", "Path=C:\\A\r\n\r\n[REG_SHAREDMIXED]"},
      {"", lsFolders, "Files", "", "\r\n[FOLDERS]"},
      {"x", 99, "Files", "a", "x"},
      // Blanks and control bytes that end a line stay on it: a new line never splits one.
      {"[UNINSTALL]\r\nFiles=\r\n\"a\x01", lsFolders, "Files", "",
       "[UNINSTALL]\r\nFiles=\r\n\"a\x01\r\n\r\n[FOLDERS]"},
      {"[UNINSTALL]\r\nFiles=a \t\r\n[FOLDERS]", lsUninstall, "Links", "l",
       "[UNINSTALL]\r\nFiles=a \t\r\nLinks=\r\n\"l\r\n[FOLDERS]"},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    LogSetValue(text, c.section, c.key, c.value);
    EXPECT_EQ(text, c.after) << c.before;
  }
}

// A kept name that the reader would not read back as it was (its first bytes lost to the trimming
// of a list's start) keeps the log file and its text as they were, and counts as a failed write.
TEST_F(LogTest, RewriteThatCannotKeepANameKeepsTheLog) {
  const std::string text =
      "Signature=513\r\n[UNINSTALL]\r\nFiles=\r\n\"Name=C:\\a.txt\r\n\"  Name=C:\\b.txt\x01\r\n";
  TRunState s = ReadText(text);
  ASSERT_EQ(s.logLists.files, "Name=C:\\a.txt\r\n  Name=C:\\b.txt\x01");
  s.remainLists.files = "  Name=C:\\b.txt\x01";
  EXPECT_FALSE(RewriteLog(s));
  EXPECT_TRUE(s.logWriteFailed);
  EXPECT_EQ(s.stayCount, 1);
  EXPECT_EQ(s.logText, text);
  EXPECT_EQ(Load(s.logPath), text);
}

TEST(LogPaths, SafeTable) {
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"C:\\Demo\\app.exe", true},
      {"c:/Demo/app.exe", true},
      {"C:\\Demo\\a.b.c", true},
      {"C:\\Demo\\.hidden", true},
      {"C:\\Demo\\console.txt", true},
      {"C:\\Demo\\COM10", true},
      {"\\\\srv\\share\\x.dll", true},
      {"C:\\Program Files", true},
      {"", false},
      {"app2.exe", false},
      {"Demo\\x", false},
      {"\\Demo\\x", false},
      {"C:Demo\\x", false},
      {"C:\\Demo\\..\\windows\\win.ini", false},
      {"C:\\Demo\\.\\x", false},
      {"C:\\Demo\\...\\x", false},
      {"C:\\Demo\\.. \\x", false},
      {"C:\\Demo\\*.dat", false},
      {"C:\\Demo\\a?.dat", false},
      {"\\\\?\\C:\\Demo\\x", false},
      {"\\\\.\\C:\\x", false},
      {"\\\\.\\pipe\\x", false},
      {"C:\\Demo\\NUL", false},
      {"C:\\Demo\\con.txt", false},
      {"C:\\Demo\\Com1", false},
      {"C:\\Demo\\lpt9 .log", false},
      {"C:\\Demo\\CONIN$", false},
      {"C:\\Demo\\a<b", false},
      {"C:\\Demo\\b\t.txt", false},
      {"C:\\Demo\\b.txt\x1F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LogPathIsSafe(c.path), c.safe) << c.path;
  // A NUL byte would cut the name at C:\Demo\a.txt.
  EXPECT_FALSE(LogPathIsSafe(std::string("C:\\Demo\\a.txt\0.bak", 18)));
}

// A text is a log when the reader finds its sections, and finds every header that stands at a
// line's start (with any line end, behind byte-order marks) where it stands.
TEST(LogSections, HeaderTable) {
  struct Case {
    std::string text;
    bool found;
  } cases[] = {
      {"[UNINSTALL]\r\n", true},
      {"Signature=513\r\n \t[uninstall] \r\nFiles=\r\n", true},
      {"Path=C:\\App\r\n[REG_SHAREDDLL_ADJ]", true},
      {"[UNINSTALLCMD]\r\nTitle=x\r\n", true},
      // The reader reads a header followed by a comment.
      {"[UNINSTALL] ; the files\r\nFiles=\r\n", true},
      {"[UNINSTALL] Files=\r\n", true},
      // Blank lines, also ended by LF alone, between a header and its section.
      {"[UNINSTALL]\n\r\n\r\nFiles=\r\n[FOLDERS]\r\n", true},
      {"[OTHER]\nFiles=\r\n[UNINSTALL]\r\n", true},  // not a section of the log
      // Headers the reader does not find where they stand.
      {"\xEF\xBB\xBF[UNINSTALL]\r\nFiles=\r\n[FOLDERS]\r\n", false},
      {"[FOLDERS]\r\n\xEF\xBB\xBF[UNINSTALL] ; the files\r\nFiles=\r\n", false},
      {"[UNINSTALL]\nFiles=\r\n\"Name=C:\\a.exe\r\n", false},
      {"[UNINSTALL] ; the files\nFiles=\r\n\"Name=C:\\a.exe\r\n", false},
      {"[UNINSTALL]\nFiles=\n[FOLDERS]\n\r\n[UNINSTALLCMD]\r\nTitle=x\r\n", false},
      {"[UNINSTALL]\r\nLinks=\r\n\"l\n[FOLDERS]\r\nFiles=\r\n", false},
      {"[UNINSTALL]\r\nLinks=\r\nX=1\r[FOLDERS]\r\n", false},
      {"[UNINSTALL]\r\nLinks=\r\n[uninstall]\r\nFiles=\r\n", false},
      {"", false},
      {"Signature=513\r\nPath=C:\\App\r\n", false},
      {"[OTHER]\r\nFiles=\r\n", false},
      {"[UNINSTALL]\nFiles=\n\"Name=C:\\a.exe\n", false},
      {"[UNINSTALL]\rFiles=\r\"Name=C:\\a.exe\r", false},
      {"Path=C:\\App\n[UNINSTALL]\n", false},
      {"\xEF\xBB\xBF[UNINSTALL]\r\nFiles=\r\n", false},
      {"Files=[UNINSTALL]\r\n", false},
      {"[UNINSTALL\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LogHasSections(c.text), c.found) << c.text;
}

// The top-level keys that the reader reads stand on the lines it reads them from: no line end of LF
// or CR alone before them, no byte-order mark or blank before their equals sign, none given twice.
TEST(LogSections, TopKeysTable) {
  struct Case {
    std::string text;
    bool asTheyStand;
  } cases[] = {
      {"Product=Demo\r\nPath=C:\\App\r\nSignature=513\r\nUninstall=x\r\n[UNINSTALL]\r\n", true},
      {"signature=513\r\n  Path=C:\\App\r\n[UNINSTALL]\r\n", true},
      {"Registers=on the first line\r\nFiles=C:\\top.txt\r\n", true},
      {"\xEF\xBB\xBFProduct=Demo\r\nPath=C:\\App\r\n", true},  // a key the reader does not read
      {"[UNINSTALL]\nSignature=1\r\n", true},                  // in a section, not at the top level
      {"", true},
      {"Product=Demo\nSignature=513\r\n[UNINSTALL]\r\n", false},
      {"Product=Demo\rUninstall=x\r\n[UNINSTALL]\r\n", false},
      {"\xEF\xBB\xBFSignature=513\r\n[UNINSTALL]\r\n", false},
      {"Signature =513\r\n[UNINSTALL]\r\n", false},
      {"Path=C:\\App\r\nSignature=513\r\nPATH=C:\\Other\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LogTopKeysAsTheyStand(c.text), c.asTheyStand) << c.text;
}

// The paths a text names, as the raw-text rule finds them: at a drive root or a share that begins
// an item, up to the item's end, blanks around them dropped; read as UTF-8 too when asked.
TEST(LogRawText, PathsNamedTable) {
  struct Case {
    std::string text;
    bool utf8;
    std::vector<std::wstring> paths;
  } cases[] = {
      {"Name=C:\\App\\a.exe\x04InstMode=64", false, {L"C:\\App\\a.exe"}},
      {"Path= C:\\App \r\nStart=Demo", false, {L"C:\\App"}},
      {"\"Name=\\\\srv\\share\\x.dll\r\n\"c:/App/b",
       false,
       {L"\\\\srv\\share\\x.dll", L"c:/App/b"}},
      {"Key=HKEY_LOCAL_MACHINE\\Software\\X\x04Name=Version", false, {}},
      {"Remove \"C:\\App\"?|C:\\B<x", false, {L"C:\\App", L"C:\\B"}},
      {"xC:\\no \\\\ \\\\\\x", false, {}},
      {"C:\\B\xC3\xBC"
       "cher",
       false,
       {L"C:\\B\u00C3\u00BC"
        "cher"}},
      {"C:\\B\xC3\xBC"
       "cher",
       true,
       {L"C:\\B\u00C3\u00BC"
        "cher",
        L"C:\\B\u00FC"
        "cher"}},
  };
  if (GetACP() != 1252) GTEST_SKIP() << "the table's ANSI code page is 1252";
  for (const auto& c : cases) {
    std::vector<std::wstring> found;
    ForEachPathNamed(c.text, c.utf8, [&](const std::wstring& p) { found.push_back(p); });
    EXPECT_EQ(found, c.paths) << c.text;
  }
}

// The rewrite of a full log after a run: what remained, counts not consumed, folders collected.
TEST_F(LogTest, FullLogRewriteMatchesExpectedFile) {
  TRunState s = ReadFixture("full.log");
  s.remainLists.files = "Name=C:\\Demo\\sub\\busy.dll\x04InstMode=64";
  s.remainLists.registry = s.logLists.registry;
  s.mixedLists.files.clear();
  s.sharedDllList = "Name=C:\\Shared\\s3.dll";
  s.serverList.clear();
  s.collected.files = "C:\\Demo\\sub\\deep";
  s.collected.links = "C:\\users\\Public\\Desktop\\Demo";
  ASSERT_TRUE(RewriteLog(s));
  EXPECT_EQ(Load(s.logPath), Load(DataFile("full_rewritten.log")));
  EXPECT_FALSE(Exists(s.logPath + ".new"));
  // The collected folders were joined by the log's own [FOLDERS] items.
  EXPECT_EQ(s.collected.files, "C:\\Demo\\sub\\deep\r\nC:\\Demo\\sub\\\r\nC:\\Demo");
  // What was written reads back as what the run left.
  ReleaseLog(s);
  TRunState again = ReadFixture("full_rewritten.log");
  EXPECT_EQ(again.logLists.files, s.remainLists.files);
  EXPECT_EQ(again.logLists.links, "");
  EXPECT_EQ(again.sharedDllList, s.sharedDllList);
  EXPECT_EQ(again.texts.title, "Demo 'removal'");
}

// A legacy log: the rewrite carries the 04 conversion, creates the missing sections at the end and
// puts the log's Path and Start among the folders.
TEST_F(LogTest, LegacyLogRewriteMatchesExpectedFile) {
  TRunState s = ReadFixture("legacy.log");
  s.remainLists.files = "Name=C:\\Old\\b.dat\xF7\xF7InstMode=64";
  s.sharedDllList.clear();
  s.collected.files = "C:\\Old\\sub";
  ASSERT_TRUE(RewriteLog(s));
  EXPECT_EQ(Load(s.logPath), Load(DataFile("legacy_rewritten.log")));
}

// Entries whose paths may not be acted on stay in the log as they were.
TEST_F(LogTest, HostileLogKeepsItsEntries) {
  TRunState s = ReadFixture("hostile.log");
  int n = 0;
  LstForEach(
      s.logLists.files, 0,
      [&](std::string_view entry, int32_t) {
        EXPECT_FALSE(LogPathIsSafe(EntryGetField(entry, "Name"))) << entry;
        ++n;
        return true;
      },
      LstLines);
  EXPECT_EQ(n, 4);
  s.remainLists = s.logLists;
  ASSERT_TRUE(RewriteLog(s));
  EXPECT_EQ(Load(s.logPath), Load(DataFile("hostile_rewritten.log")));
}

namespace {

// A rename as Windows does it: onto a read-only file it is refused (Wine allows it).
BOOL WINAPI WindowsRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                          DWORD size) {
  if (infoClass == FileRenameInfo) {
    const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
    const std::wstring target(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  return SetFileInformationByHandle(file, infoClass, info, size);
}

}  // namespace

TEST_F(LogTest, LogReplacedOnlyWhenTheNewOneIsWhole) {
  TRunState s;
  s.setFileInformation = WindowsRename;
  s.logPath = File("install.log", "old log");
  ASSERT_TRUE(SetFileAttributesA(s.logPath.c_str(), FILE_ATTRIBUTE_READONLY));
  File("install.log.new", "left by an interrupted run");
  SetFileAttributesA(Path("install.log.new").c_str(), FILE_ATTRIBUTE_READONLY);
  s.logText = "new log";
  ASSERT_TRUE(SaveLogText(s));
  EXPECT_EQ(Load(s.logPath), "new log");
  EXPECT_TRUE(GetFileAttributesA(s.logPath.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Exists(Path("install.log.new")));

  // A log held open by another process cannot be replaced: the old one stays whole, the failure is
  // counted and recorded.
  ReleaseLog(s);
  {
    HoldOpen hold(TARQ_HOLDOPEN, s.logPath);
    ASSERT_TRUE(hold.Ready());
    s.logText = "newer log";
    EXPECT_FALSE(RewriteLog(s));
  }
  EXPECT_TRUE(s.logWriteFailed);
  EXPECT_EQ(s.stayCount, 1);
  EXPECT_EQ(Load(s.logPath), "new log");
  EXPECT_TRUE(GetFileAttributesA(s.logPath.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(Exists(Path("install.log.new")));

  TRunState nowhere;
  nowhere.logPath = Path("no such folder\\install.log");
  EXPECT_FALSE(SaveLogText(nowhere));
  nowhere.logPath.clear();
  EXPECT_FALSE(SaveLogText(nowhere));
}

TEST_F(LogTest, DeleteLogFile) {
  TRunState s;
  s.logPath = File("install.log");
  SetFileAttributesA(s.logPath.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(DeleteLogFile(s));
  EXPECT_FALSE(Exists(s.logPath));
  EXPECT_TRUE(DeleteLogFile(s));  // already gone
  s.logPath.clear();
  EXPECT_FALSE(DeleteLogFile(s));
}
