// Tests of the registry library against the real registry: a scratch key under HKEY_CURRENT_USER,
// removed afterwards, checked with the registry API and with "reg query".
#include "uninstaller/support/regut.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <windows.h>

using namespace tideout;

namespace {

// Output of a console command run in a second process.
std::string RunCapture(std::string cmd) {
  // TRUE makes both pipe handles inheritable, because the child can write to the pipe only through
  // a handle it inherits.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd, wr;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return {};
  // The read end stays with this process. Only the write end is meant to reach the child.
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // Without this flag the three standard handles set below are ignored and the output would not
  // reach the pipe.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = wr;
  si.hStdError = wr;
  PROCESS_INFORMATION pi{};
  std::string out;
  // The command is taken by value because CreateProcessA wants a writable command line. The fifth
  // argument, TRUE, passes on the inheritable handles.
  if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &si, &pi)) {
    // The parent's copy of the write end must be closed before reading. While it is open the pipe
    // has a writer, and ReadFile would wait forever after the child has ended. The null marks it
    // as closed for the check further down.
    CloseHandle(wr);
    wr = nullptr;
    char buf[512];
    // The loop takes up to 512 bytes at a time and ends when ReadFile fails, which it does once
    // the last write handle is closed.
    DWORD got;
    while (ReadFile(rd, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    // The wait comes after the pipe is drained. A child with more output than the pipe holds would
    // block on writing while this process waited for it to end. Ten seconds is the limit.
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // Still open here only when the process could not be started; the result is then an empty
  // string.
  if (wr) CloseHandle(wr);
  CloseHandle(rd);
  return out;
}

// Every test works below its own scratch key, deleted with everything in it afterwards.
class RegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's keys.
    sub_ = "Software\\TarqRegTest" + std::to_string(GetCurrentProcessId());
    path_ = "HKEY_CURRENT_USER\\" + sub_;
    // Clears what an interrupted run with the same process id may have left. The result is
    // ignored, since the key is normally missing.
    RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str());
    HKEY k;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // scratch key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sub_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str()); }

  // Stores raw bytes with a type, as another program would.
  void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    // The size is passed on unchanged, so a caller decides whether the terminating null of a
    // string is counted.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, sub_.c_str(), name, type, data, size),
              ERROR_SUCCESS);
  }
  // Asks Windows instead of the library for the stored type. RRF_NOEXPAND leaves a REG_EXPAND_SZ
  // value unexpanded, and a failure such as a missing value gives REG_NONE.
  DWORD TypeOf(const char* name) {
    DWORD type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, sub_.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, nullptr) != ERROR_SUCCESS)
      return REG_NONE;
    return type;
  }
  // A second opinion from reg.exe, so that the library is not checked by its own reads alone. The
  // quotes keep a path or name with spaces in one argument.
  std::string Query(const std::string& name) {
    return RunCapture("reg.exe query \"HKCU\\" + sub_ + "\" /v \"" + name + "\"");
  }

  // The key without its root, for direct Windows calls that pass HKEY_CURRENT_USER themselves.
  std::string sub_;
  // The same key with the root's name in front, for library calls that pass a null root and leave
  // the split to RegFillInfo's rules.
  std::string path_;
};

}  // namespace

// Root names match in any letter case and must match whole. HKCU and HKEY_CURRENT_USERS therefore
// give a null root, and the path comes back uncut.
TEST(RegRoots, SplitRootFromPath) {
  struct Case {
    const char* path;
    HKEY root;
    const char* rest;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\X", HKEY_LOCAL_MACHINE, "Software\\X"},
      {"hkey_local_machine/Software", HKEY_LOCAL_MACHINE, "Software"},
      // Inside the sub-key path "/" is an ordinary character (MIME keys such as text/plain).
      {"hkey_classes_root/MIME\\Database\\Content Type\\text/plain", HKEY_CLASSES_ROOT,
       "MIME\\Database\\Content Type\\text/plain"},
      {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, ""},
      {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER, ""},
      {"HKEY_USERS\\.DEFAULT", HKEY_USERS, ".DEFAULT"},
      {"HKEY_PERFORMANCE_DATA\\x", HKEY_PERFORMANCE_DATA, "x"},
      {"HKEY_CURRENT_CONFIG\\x", HKEY_CURRENT_CONFIG, "x"},
      {"HKEY_DYN_DATA\\x", HKEY_DYN_DATA, "x"},
      {"HKCU\\Software", nullptr, "HKCU\\Software"},
      {"HKEY_CURRENT_USERS\\x", nullptr, "HKEY_CURRENT_USERS\\x"},
      {"", nullptr, ""},
  };
  for (const auto& c : cases) {
    TKInfo info;
    // The value type and the roCreate option travel in one argument. They must come out apart, as
    // REG_SZ in typeToWrite and rsCreate in state.
    RegFillInfo(nullptr, c.path, "v", info, REG_SZ | roCreate, 3);
    EXPECT_EQ(info.root, c.root) << c.path;
    EXPECT_EQ(info.keyPath, c.rest) << c.path;
    EXPECT_EQ(info.typeToWrite, DWORD(REG_SZ));
    EXPECT_EQ(info.state, rsCreate);
  }
  // A given root keeps the path whole.
  TKInfo info;
  RegFillInfo(HKEY_LOCAL_MACHINE, "HKEY_CURRENT_USER\\x", "", info, REG_DWORD, 4);
  EXPECT_EQ(info.root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(info.keyPath, "HKEY_CURRENT_USER\\x");
  // A root name alone leaves an empty sub-key path, which stands for the root itself and counts as
  // existing.
  EXPECT_TRUE(RegKeyExists(nullptr, "HKEY_CURRENT_USER"));
  EXPECT_TRUE(RegKeyExists(nullptr, "hkey_current_user/Software"));
  EXPECT_FALSE(RegKeyExists(nullptr, "HKCU\\Software"));
  // An unknown root is reported as an invalid handle, not as a missing key.
  EXPECT_EQ(RegLastError(), uint32_t(ERROR_INVALID_HANDLE));
}

TEST_F(RegTest, StringsWrittenAndReadBack) {
  const std::string key = path_ + "\\App";
  // Without roCreate a write to a missing key fails and must not leave an empty key behind.
  EXPECT_FALSE(RegWriteStr(nullptr, key, "LogFile", 0, "C:\\x.log"));
  EXPECT_FALSE(RegKeyExists(nullptr, key));
  EXPECT_TRUE(RegWriteStr(nullptr, key, "LogFile", roCreate, "C:\\Prog Files\\App\\install.log"));
  // Output strings start with junk so that a read which leaves them untouched, or appends to them,
  // is noticed.
  std::string s = "junk";
  EXPECT_TRUE(RegReadStr(nullptr, key, "LogFile", 0, s));
  EXPECT_EQ(s, "C:\\Prog Files\\App\\install.log");
  // An existing compatible value is overwritten without the create option; a missing one is not
  // created.
  EXPECT_TRUE(RegWriteStr(nullptr, key, "LogFile", 0, "D:\\y.log"));
  // The same value reached the other way, with an explicit root and a path without one. The
  // lower-case name also shows that value names ignore case.
  EXPECT_TRUE(RegReadStr(HKEY_CURRENT_USER, sub_ + "\\App", "logfile", 0, s));
  EXPECT_EQ(s, "D:\\y.log");
  EXPECT_FALSE(RegWriteStr(nullptr, key, "Other", 0, "z"));
  EXPECT_EQ(RegLastError(), regWriteRefused);
  EXPECT_FALSE(RegValueExists(nullptr, key, "Other"));
  // The default value, and an empty text.
  EXPECT_TRUE(RegWriteStr(nullptr, path_, "", roCreate, "default"));
  // An empty value name addresses the key's default value.
  EXPECT_TRUE(RegReadStr(nullptr, path_, "", 0, s));
  EXPECT_EQ(s, "default");
  EXPECT_TRUE(RegWriteStr(nullptr, path_, "Empty", roCreate, ""));
  EXPECT_TRUE(RegValueExists(nullptr, path_, "Empty"));
  s = "junk";
  EXPECT_TRUE(RegReadStr(nullptr, path_, "Empty", 0, s));
  EXPECT_EQ(s, "");
  // Missing values and keys.
  s = "junk";
  EXPECT_FALSE(RegReadStr(nullptr, path_, "Missing", 0, s));
  EXPECT_EQ(s, "");
  EXPECT_EQ(RegLastError(), uint32_t(ERROR_FILE_NOT_FOUND));
  s = "junk";
  // A failed read clears the output, whether the value or the whole key is missing.
  EXPECT_FALSE(RegReadStr(nullptr, path_ + "\\NoKey", "x", 0, s));
  EXPECT_EQ(s, "");
}

TEST_F(RegTest, StringStoredWithoutNulKeepsItsLastCharacter) {
  // The size 8 counts the characters of C:\a.log and leaves out the literal's null. A reader that
  // always cut the last byte would lose the g.
  SetRaw("NoNul", REG_SZ, "C:\\a.log", 8);
  SetRaw("TwoNuls", REG_SZ, "ab\0\0", 4);
  SetRaw("Multi", REG_MULTI_SZ, "a\0b\0\0", 5);
  std::string s;
  EXPECT_TRUE(RegReadStr(nullptr, path_, "NoNul", 0, s));
  EXPECT_EQ(s, "C:\\a.log");
  EXPECT_TRUE(RegReadStr(nullptr, path_, "TwoNuls", 0, s));
  EXPECT_EQ(s, "ab");
  EXPECT_TRUE(RegReadStr(nullptr, path_, "Multi", 0, s));
  // The nulls at the end are dropped but the one between the two entries stays, so the five stored
  // bytes read back as three.
  EXPECT_EQ(s, std::string("a\0b", 3));
}

TEST_F(RegTest, TypesDecideWhatIsWritten) {
  DWORD seven = 7;
  SetRaw("Count", REG_DWORD, &seven, 4);
  // Even roCreate does not let text replace a number: the write is refused and the value keeps its
  // type.
  EXPECT_FALSE(RegWriteStr(nullptr, path_, "Count", roCreate, "text"));
  EXPECT_EQ(RegLastError(), regWriteRefused);
  EXPECT_EQ(TypeOf("Count"), DWORD(REG_DWORD));
  std::string s = "junk";
  EXPECT_FALSE(RegReadStr(nullptr, path_, "Count", 0, s));
  EXPECT_EQ(s, "");

  // The size 11 is the ten characters of the text plus its null.
  SetRaw("Exp", REG_EXPAND_SZ, "%WINDIR%\\x", 11);
  std::string windir(MAX_PATH, '\0');
  // On success GetEnvironmentVariableA returns the length without the null, so the resize cuts the
  // buffer to the text.
  windir.resize(GetEnvironmentVariableA("WINDIR", windir.data(), MAX_PATH));
  EXPECT_TRUE(RegReadStr(nullptr, path_, "Exp", 0, s));
  EXPECT_EQ(s, windir + "\\x");
  EXPECT_TRUE(RegReadStr(nullptr, path_, "Exp", roNoExpand, s));
  EXPECT_EQ(s, "%WINDIR%\\x");
  // An expandable string accepts new text but becomes REG_SZ. That is why the next read, without
  // roNoExpand, still returns %WINDIR% as written.
  EXPECT_TRUE(RegWriteStr(nullptr, path_, "Exp", 0, "%WINDIR%\\y"));
  EXPECT_EQ(TypeOf("Exp"), DWORD(REG_SZ));
  EXPECT_TRUE(RegReadStr(nullptr, path_, "Exp", 0, s));
  EXPECT_EQ(s, "%WINDIR%\\y");

  int32_t v = 5;
  SetRaw("Str", REG_SZ, "12", 3);
  // A string of digits is not converted: reading "12" as an integer fails and sets the output to
  // 0.
  EXPECT_FALSE(RegReadInt(nullptr, path_, "Str", 0, v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(RegWriteInt(nullptr, path_, "Str", roCreate, 3));
  EXPECT_EQ(TypeOf("Str"), DWORD(REG_SZ));
}

TEST_F(RegTest, IntegersAndCounts) {
  int32_t v = 99;
  EXPECT_FALSE(RegReadInt(nullptr, path_, "Missing", 0, v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(RegWriteInt(nullptr, path_, "N", 0, 42));
  EXPECT_TRUE(RegWriteInt(nullptr, path_, "N", roCreate, 42));
  EXPECT_TRUE(RegReadInt(nullptr, path_, "N", 0, v));
  EXPECT_EQ(v, 42);
  // The registry stores an unsigned 32-bit number, so -1 checks that the sign survives the way
  // there and back.
  EXPECT_TRUE(RegWriteInt(nullptr, path_, "N", 0, -1));
  EXPECT_TRUE(RegReadInt(nullptr, path_, "N", 0, v));
  EXPECT_EQ(v, -1);
  // Reading with the create option writes the caller's value when the value is missing.
  v = 17;
  EXPECT_TRUE(RegReadInt(nullptr, path_, "Init", roCreate, v));
  EXPECT_EQ(v, 17);
  int32_t back = 0;
  EXPECT_TRUE(RegReadInt(nullptr, path_, "Init", 0, back));
  EXPECT_EQ(back, 17);

  // A start of -100 marks a value that is not written beforehand, so the call meets it missing.
  // The field after is what must be stored when the call returns.
  struct Case {
    const char* name;
    int32_t start;
    uint32_t options;
    int32_t floor, delta;
    bool result;
    int32_t after;
  };
  // The sum is raised to the floor and held at INT32_MAX. Floor: 1 - 1 = 0 becomes 5; Big stays at
  // the maximum instead of turning negative. In these rows the result is true when the final value
  // is above zero, so C1 goes from 1 to 0 and returns false although 0 was stored. New counts from
  // 0 and ends at 1.
  Case cases[] = {
      {"C3", 3, 0, 0, -1, true, 2},           {"C1", 1, 0, 0, -1, false, 0},
      {"C0", 0, 0, 0, -1, false, 0},          {"Up", 2, 0, 0, 1, true, 3},
      {"Floor", 1, 0, 5, -1, true, 5},        {"Big", INT32_MAX, 0, 0, 1, true, INT32_MAX},
      {"New", -100, roCreate, 0, 1, true, 1},
  };
  for (const auto& c : cases) {
    if (c.start != -100) {
      ASSERT_TRUE(RegWriteInt(nullptr, path_, c.name, roCreate, c.start));
    }
    EXPECT_EQ(RegAddToInt(nullptr, path_, c.name, c.options, c.floor, c.delta), c.result) << c.name;
    EXPECT_TRUE(RegReadInt(nullptr, path_, c.name, 0, v)) << c.name;
    EXPECT_EQ(v, c.after) << c.name;
  }
  // A missing value without the create option: nothing written, false.
  EXPECT_FALSE(RegAddToInt(nullptr, path_, "Absent", 0, 0, -1));
  EXPECT_FALSE(RegValueExists(nullptr, path_, "Absent"));
  EXPECT_FALSE(RegAddToInt(nullptr, path_, "Absent", 0, 0, 1));
  EXPECT_FALSE(RegValueExists(nullptr, path_, "Absent"));
}

TEST_F(RegTest, RegQueryAgreesWithTheLibrary) {
  ASSERT_TRUE(RegWriteStr(nullptr, path_, "LogFile", roCreate, "C:\\Prog Files\\App\\install.log"));
  ASSERT_TRUE(RegWriteInt(nullptr, path_, "UserCount", roCreate, 42));
  std::string out = Query("LogFile");
  EXPECT_NE(out.find("REG_SZ"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\Prog Files\\App\\install.log"), std::string::npos) << out;
  out = Query("UserCount");
  EXPECT_NE(out.find("REG_DWORD"), std::string::npos) << out;
  // reg.exe prints a REG_DWORD in hexadecimal: 42 is 0x2a, and 42 - 2 = 40 below is 0x28.
  EXPECT_NE(out.find("0x2a"), std::string::npos) << out;
  ASSERT_TRUE(RegAddToInt(nullptr, path_, "UserCount", 0, 0, -2));
  out = Query("UserCount");
  EXPECT_NE(out.find("0x28"), std::string::npos) << out;
  ASSERT_TRUE(RegDeleteValueStr(nullptr, path_, "UserCount"));
  out = Query("UserCount");
  EXPECT_EQ(out.find("REG_DWORD"), std::string::npos) << out;
}

TEST_F(RegTest, ExistenceAndDeletion) {
  const std::string app = path_ + "\\App";
  // One write with roCreate creates both missing levels, App and Sub.
  ASSERT_TRUE(RegWriteStr(nullptr, app + "\\Sub", "v", roCreate, "x"));
  EXPECT_TRUE(RegKeyExists(nullptr, app));
  EXPECT_TRUE(RegValueExists(nullptr, app + "\\Sub", "v"));
  EXPECT_FALSE(RegValueExists(nullptr, app + "\\Sub", "w"));
  EXPECT_FALSE(RegValueExists(nullptr, app + "\\None", "v"));

  // Keys go only when they hold neither sub-keys nor values.
  EXPECT_FALSE(RegDeleteKeyIfEmpty(nullptr, app));
  EXPECT_TRUE(RegKeyExists(nullptr, app));
  EXPECT_FALSE(RegDeleteKeyIfEmpty(nullptr, app + "\\Sub"));
  EXPECT_TRUE(RegDeleteValueStr(nullptr, app + "\\Sub", "v"));
  // Deleting a value that is already gone returns false.
  EXPECT_FALSE(RegDeleteValueStr(nullptr, app + "\\Sub", "v"));
  EXPECT_TRUE(RegDeleteKeyIfEmpty(nullptr, app + "\\Sub"));
  EXPECT_FALSE(RegKeyExists(nullptr, app + "\\Sub"));
  // The default value counts as content too and keeps the key from being deleted.
  ASSERT_TRUE(RegWriteStr(nullptr, app, "", roCreate, "d"));
  EXPECT_FALSE(RegDeleteKeyIfEmpty(nullptr, app));
  EXPECT_TRUE(RegDeleteValueStr(nullptr, app, ""));
  EXPECT_TRUE(RegDeleteKeyIfEmpty(nullptr, app));
  EXPECT_FALSE(RegKeyExists(nullptr, app));
  // A key that does not exist is reported as not deleted.
  EXPECT_FALSE(RegDeleteKeyIfEmpty(nullptr, app));
  // A root is never deleted.
  EXPECT_FALSE(RegDeleteKeyIfEmpty(nullptr, "HKEY_CURRENT_USER"));
  EXPECT_TRUE(RegKeyExists(nullptr, "HKEY_CURRENT_USER\\Software"));
}

// A key has one owner at a time, and the last one closes it.
TEST_F(RegTest, OwnedKeyClosedByItsLastOwner) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub_.c_str(), 0, KEY_READ, &raw), ERROR_SUCCESS);
  // Requests no data from the key, so the call's result depends on whether the handle is still
  // open.
  const auto usable = [](HKEY k) {
    return RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  };
  {
    // From here the handle belongs to first and this test must not close it. It passes to second
    // by move construction and to third by move assignment, and each giver is left with null.
    TRegKey first(raw);
    TRegKey second(std::move(first));
    EXPECT_EQ(first.Get(), nullptr);  // NOLINT(bugprone-use-after-move): what a move leaves
    TRegKey third;
    third = std::move(second);
    EXPECT_EQ(second.Get(), nullptr);  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_EQ(third.Get(), raw);
    EXPECT_TRUE(usable(raw));
  }
  // The block has ended and third has closed the handle. Had one of the emptied owners closed it
  // earlier, the check inside the block would have failed.
  EXPECT_FALSE(usable(raw));
}

TEST_F(RegTest, SlashInsideSubKeyIsPartOfTheName) {
  const std::string mime = path_ + "\\text/plain";
  ASSERT_TRUE(RegWriteStr(nullptr, mime, "Extension", roCreate, ".txt"));
  // Had "/" been taken as a separator, the write would have created a key named text with plain
  // below it.
  EXPECT_FALSE(RegKeyExists(nullptr, path_ + "\\text"));
  HKEY k;
  // Opened with the Windows function under the exact name, so the check does not rest on the
  // library's own path handling.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (sub_ + "\\text/plain").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // The root may be followed by "/".
  std::string s;
  EXPECT_TRUE(RegReadStr(nullptr, "hkey_current_user/" + sub_ + "\\text/plain", "Extension", 0, s));
  EXPECT_EQ(s, ".txt");
}

TEST(RegRoots, ValuesAndKeysUnderEachWritableRoot) {
  const std::string name = "TarqRegRoot" + std::to_string(GetCurrentProcessId());
  // Several of these keys are normally writable by administrators alone. Without such rights the
  // first ASSERT that fails ends the test at that base.
  const char* bases[] = {"HKEY_CURRENT_USER\\Software", "HKEY_LOCAL_MACHINE\\Software",
                         "HKEY_CLASSES_ROOT", "HKEY_USERS\\.DEFAULT\\Software",
                         "HKEY_CURRENT_CONFIG\\Software"};
  for (const char* base : bases) {
    const std::string key = std::string(base) + "\\" + name;
    EXPECT_TRUE(RegKeyExists(nullptr, base)) << base;
    ASSERT_TRUE(RegWriteStr(nullptr, key, "Path", roCreate, "C:\\App")) << key;
    ASSERT_TRUE(RegWriteInt(nullptr, key, "Count", roCreate, 2)) << key;
    std::string s;
    EXPECT_TRUE(RegReadStr(nullptr, key, "Path", 0, s)) << key;
    EXPECT_EQ(s, "C:\\App") << key;
    // Count goes from 2 to 1 and returns true, then from 1 to 0 and returns false. The value
    // itself stays at 0, so the key cannot be removed until Count is deleted.
    EXPECT_TRUE(RegAddToInt(nullptr, key, "Count", 0, 0, -1)) << key;
    EXPECT_FALSE(RegAddToInt(nullptr, key, "Count", 0, 0, -1)) << key;
    // This test has no fixture to tidy up after it, so these deletions are also its cleanup.
    EXPECT_TRUE(RegDeleteValueStr(nullptr, key, "Path")) << key;
    EXPECT_FALSE(RegDeleteKeyIfEmpty(nullptr, key)) << key;
    EXPECT_TRUE(RegDeleteValueStr(nullptr, key, "Count")) << key;
    EXPECT_TRUE(RegDeleteKeyIfEmpty(nullptr, key)) << key;
    EXPECT_FALSE(RegKeyExists(nullptr, key)) << key;
  }
}
