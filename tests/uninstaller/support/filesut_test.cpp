// Tests of path parsing and comparison, command lines, whole-file reads and writes, deletion of
// read-only and in-use files, and COM self-registration through a test library.
#include "uninstaller/support/filesut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "tests/uninstaller/testutil.h"
#include "uninstaller/support/regut.h"

using namespace tideout;
using tarqtest::DataFile;
using tarqtest::Join;
using tarqtest::RemoveTree;

namespace {

// Checks path, list, command-line, file, COM registration and INI helpers, mostly with tables
// whose rows go through one call and are compared with literal results. Output strings often start
// as "junk", so a helper that leaves its output untouched is caught. Tests that touch the disk use
// the FilesTest fixture, which creates a scratch folder before each test and removes it
// afterwards. Helper programs and libraries are looked up beside the running test program through
// ProgramFolder.
std::string PartOf(const std::string& path, uint32_t flags) {
  std::string out = "junk";
  PathPart(path, flags, out);
  return out;
}

std::string RootOf(const std::string& path) {
  std::string out = "junk";
  PathRoot(path, 0, out);
  return out;
}

// The folder holding this test program and its helpers.
std::string ProgramFolder() {
  // GetModuleFileNameA returns the length without the terminating null, so the string is built
  // from the buffer and that count.
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string out;
  PathPart(std::string(buf, n), ppParent, out);
  return out;
}

}  // namespace

// One path per row goes through four queries: without its trailing separator, parent, root and
// file name. For "C:\P\S\" the first two both give "C:\P\S" and the name is empty, because nothing
// follows the last separator. A drive root is the exception that keeps its separator: "C:\" stays
// "C:\".
TEST(Paths, PartRootAndFileNameTable) {
  struct Case {
    const char* path;
    const char* part2;
    const char* parent;
    const char* root;
    const char* name;
  };
  Case cases[] = {
      {"C:\\P\\S\\a.exe", "C:\\P\\S\\a.exe", "C:\\P\\S", "C:", "a.exe"},
      {"C:\\P\\S\\", "C:\\P\\S", "C:\\P\\S", "C:", ""},
      {"C:\\P", "C:\\P", "", "C:", "P"},
      {"C:\\", "C:\\", "", "C:", ""},
      {"C:", "", "", "C:", ""},
      {"a.exe", "a.exe", "", "", "a.exe"},
      {"\\\\srv\\share\\x\\y.txt", "\\\\srv\\share\\x\\y.txt", "\\\\srv\\share\\x",
       "\\\\srv\\share", "y.txt"},
      // Registry paths, relative and root-relative paths, slashes.
      {"HKEY_LOCAL_MACHINE\\Software\\Maker", "HKEY_LOCAL_MACHINE\\Software\\Maker",
       "HKEY_LOCAL_MACHINE\\Software", "", "Maker"},
      {"HKEY_CURRENT_USER\\Software", "HKEY_CURRENT_USER\\Software", "HKEY_CURRENT_USER", "",
       "Software"},
      // After a registry root "/" is part of a key's name.
      {"HKEY_CLASSES_ROOT\\MIME\\text/plain", "HKEY_CLASSES_ROOT\\MIME\\text/plain",
       "HKEY_CLASSES_ROOT\\MIME", "", "text/plain"},
      {"hkey_current_user/Software/", "hkey_current_user/Software/", "hkey_current_user", "",
       "Software/"},
      {"Sub\\a.exe", "Sub\\a.exe", "Sub", "", "a.exe"},
      {"\\Prog\\a", "\\Prog\\a", "\\Prog", "", "a"},
      {"C:/P/S/", "C:/P/S", "C:/P/S", "C:", ""},
      {"\\\\srv\\share\\", "\\\\srv\\share", "", "\\\\srv\\share", ""},
      // A component holding an invalid character makes every result empty.
      {"C:\\a<b\\c.txt", "", "", "", ""},
      {"C:\\a\\b:c", "", "", "", ""},
      {"C:\\a|b", "", "", "", ""},
      {"C:\\a\"b", "", "", "", ""},
      {"C:\\a\x01"
       "b",
       "", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PartOf(c.path, ppNoTrailingSep), c.part2) << c.path;
    EXPECT_EQ(PartOf(c.path, ppParent), c.parent) << c.path;
    EXPECT_EQ(RootOf(c.path), c.root) << c.path;
    EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
  }
  // PathNormalize changes its argument in place, so the same string is passed in and compared.
  std::string p = "C:\\P\\S\\";
  PathNormalize(p);
  EXPECT_EQ(p, "C:\\P\\S");
}

// PathSplitExt shortens the path in place and hands out the extension; the dot ends up in neither.
// Only a dot in the last component counts: "c.d.txt" splits into "c.d" and "txt", while the dot in
// "C:\a.b\c" belongs to a folder and leaves the path whole. "x." loses its dot and has an empty
// extension.
TEST(Paths, SplitExtension) {
  struct Case {
    const char* path;
    const char* rest;
    const char* ext;
  } cases[] = {
      {"C:\\a b\\c.d.txt", "C:\\a b\\c.d", "txt"},
      {"C:\\a.b\\c", "C:\\a.b\\c", ""},
      {"x.", "x", ""},
      {"C:\\a\\.hidden", "C:\\a\\", "hidden"},
      {"C:/a.b/c", "C:/a.b/c", ""},
      {"a.OCX", "a", "OCX"},
  };
  for (const auto& c : cases) {
    std::string path = c.path, ext = "junk";
    PathSplitExt(path, ext);
    EXPECT_EQ(path, c.rest) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

// An empty expected result means the parts cannot be combined: an empty folder, a drive without a
// separator such as "C:" or "C:A", or a name with a drive of its own. Otherwise exactly one
// separator stands between the parts, even when both bring one, as in "C:\Windows\" plus "\Fonts".
// With an empty name, pcNoTrailingSep strips the folder's last separator, except from a drive
// root.
TEST(Paths, CombineAndJoin) {
  struct Case {
    const char* folder;
    const char* name;
    uint32_t flags;
    const char* want;
  } cases[] = {
      {"HKEY_CURRENT_USER\\UserUninstall\\", "App", pcNoTrailingSep,
       "HKEY_CURRENT_USER\\UserUninstall\\App"},
      {"HKEY_CURRENT_USER\\UserUninstall\\", "", pcNoTrailingSep,
       "HKEY_CURRENT_USER\\UserUninstall"},
      {"HKEY_CURRENT_USER\\X", "", pcNoTrailingSep, "HKEY_CURRENT_USER\\X"},
      {"C:\\Windows", "orvelunres.vsk", pcNoTrailingSep, "C:\\Windows\\orvelunres.vsk"},
      {"C:\\Windows\\", "\\Fonts", 0, "C:\\Windows\\Fonts"},
      {"C:\\", "x", 0, "C:\\x"},
      {"C:\\", "", pcNoTrailingSep, "C:\\"},
      {"C:\\A", "b/c", 0, "C:\\A\\b/c"},
      {"C:\\A", "b", pcTrailingSep, "C:\\A\\b\\"},
      {"C:\\A\\", "", pcTrailingSep, "C:\\A\\"},
      {"", "x", 0, ""},
      {"C:", "x", 0, ""},
      {"C:A", "x", 0, ""},
      {"C:\\A", "D:\\x", 0, ""},
      {"\\\\srv\\share", "x", 0, "\\\\srv\\share\\x"},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    PathCombine(c.folder, c.name, c.flags, out);
    EXPECT_EQ(out, c.want) << c.folder << " + " << c.name;
  }
  EXPECT_EQ(Join("HKEY_CURRENT_USER\\UserUninstall\\", "App"),
            "HKEY_CURRENT_USER\\UserUninstall\\App");
}

// The bits describe the first path relative to the second, so order matters: "C:\B\x" against
// "C:\B" gives prInside, the reverse gives 0. Equal paths count as inside too, and prmNoEqualBit
// then leaves only prInside. A shared text prefix is not enough, since "C:\Bx" is not inside
// "C:\B". In these rows match is 1 exactly where both paths name the same place.
TEST(Paths, RelationAndMatch) {
  struct Case {
    const char* a;
    const char* b;
    uint32_t mode;
    uint32_t bits;
    int32_t match;
  } cases[] = {
      {"C:\\B", "c:\\b\\", 0, prInside | prEqual, 1},
      {"c:\\b\\", "C:\\B", 0, prInside | prEqual, 1},
      {"C:/B", "C:\\B", 0, prInside | prEqual, 1},
      {"C:\\B", "c:\\b\\", prmNoEqualBit, prInside, 1},
      {"C:\\B\\x", "C:\\B", 0, prInside, 3},
      {"C:\\B\\x", "C:\\B", prmEqualOnly, 0, 3},
      {"C:\\B", "C:\\B\\x", 0, 0, 2},
      {"C:\\Bx", "C:\\B", 0, 0, 3},
      {"C:\\x", "C:\\", 0, prInside, 3},
      {"", "", 0, prEmpty | prInside | prEqual, 1},
      {"D:\\X", "C:\\P", 0, 0, 3},
      {"C:\\P\\A", "C:\\P!", 0, 0, 3},
      // Registry paths: "/" separates only right after the root.
      {"hkey_classes_root/MIME\\", "HKEY_CLASSES_ROOT\\mime", 0, prInside | prEqual, 1},
      {"HKEY_CLASSES_ROOT\\MIME\\text/plain", "HKEY_CLASSES_ROOT\\MIME\\text", 0, 0, 3},
      {"HKEY_CLASSES_ROOT\\MIME\\text\\plain", "HKEY_CLASSES_ROOT\\MIME\\text/plain", 0, 0, 3},
      {"HKEY_CLASSES_ROOT\\MIME\\text/plain\\x", "hkey_classes_root\\mime\\TEXT/PLAIN\\", 0,
       prInside, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathRelation(c.a, c.b, c.mode), c.bits) << c.a << " ~ " << c.b;
    // PathMatch gets explicit lengths and no mode, so rows that differ only in mode, like the two
    // for "C:\B\x", expect the same match value.
    EXPECT_EQ(PathMatch(c.a, int32_t(strlen(c.a)), c.b, int32_t(strlen(c.b)), 0), c.match)
        << c.a << " ~ " << c.b;
  }
}

TEST(Paths, ListsOfPaths) {
  // LstFind returns a zero-based index, or -1 when no item equals the path. Being inside a listed
  // folder is not a hit, as "c:\b\x" shows.
  EXPECT_EQ(LstFind("C:\\B", "c:\\b\\", 0, LstPaths), 0);
  EXPECT_EQ(LstFind("C:\\B", "c:\\b\\x", 0, LstPaths), -1);
  EXPECT_EQ(LstFind("D:\\X\r\nC:\\B", "C:/B", 0, LstPaths), 1);

  std::string out;
  // Items are compared as paths, and the first spelling met is kept. "c:\b\" repeats "C:\B", the
  // blank line is dropped, and "C:/C" repeats the "C:\C" just before it, which leaves three items.
  LstUnion("C:\\A\r\nC:\\B", "c:\\b\\\r\n\r\nC:\\C\r\nC:/C", LstPaths, out, LstLines);
  EXPECT_EQ(out, "C:\\A\r\nC:\\B\r\nC:\\C");
  // The one item "c:\a" takes out both "C:\A" and "C:\A\", and "C:\C" goes as well, so only "C:\B"
  // is left.
  LstDifference("C:\\A\r\nC:\\B\r\nC:\\A\\\r\nC:\\C", "c:\\a\r\nC:\\C", LstPaths, out, LstLines);
  EXPECT_EQ(out, "C:\\B");

  // Descending order lists what a folder holds before the folder itself, so work done in list
  // order reaches "C:\P\A\B" before "C:\P\A", and that before "C:\P".
  std::string list = "C:\\P\r\nC:\\P\\A\\B\r\nD:\\X\r\nC:\\P\\A";
  LstSort(list, lfDescending, LstPaths);
  EXPECT_EQ(list, "D:\\X\r\nC:\\P\\A\\B\r\nC:\\P\\A\r\nC:\\P");
  // Children come before their parents whatever else lies between them in text order.
  list = "C:\\P\r\nC:\\P-x\r\nc:/p/a\r\nC:\\P\\\r\nC:\\P!\\A";
  LstSort(list, lfDescending, LstPaths);
  std::vector<std::string> items;
  // The sorted items are copied into a vector so that positions can be compared. Only the child's
  // place before both spellings of its parent is checked; how those two spellings are ordered
  // between themselves is left open.
  LstForEach(
      list, 0,
      [&](std::string_view it, int32_t) {
        items.emplace_back(it);
        return true;
      },
      LstLines);
  auto pos = [&](const char* s) {
    return std::find(items.begin(), items.end(), s) - items.begin();
  };
  EXPECT_LT(pos("c:/p/a"), pos("C:\\P"));
  EXPECT_LT(pos("c:/p/a"), pos("C:\\P\\"));
}

// Names of one file have one FileKey: separators, steps, trailing blanks and dots, the case of any
// letter, the device forms.
TEST(Paths, FileKeyOfNamesOfOneFile) {
  // These two keys are the reference for the other spellings: each name below must give the key of
  // the file it names.
  const std::wstring a = FileKey(L"C:\\App\\a.dll"), b = FileKey(L"C:\\App\\B.DLL");
  EXPECT_NE(a, b);
  EXPECT_EQ(FileKey(L"c:/app/b.dll"), b);
  EXPECT_EQ(FileKey(L"C:\\App\\x\\..\\\\b.dll. "), b);
  // The literal shows the form of a key: a full path in upper case with backslashes, its "." and
  // ".." steps resolved and its trailing blank gone. The accented letter is raised too, so
  // upper-casing is not limited to ASCII.
  EXPECT_EQ(FileKey(L"C:/App/./x/..\\caf\u00e9 "), L"C:\\APP\\CAF\u00c9");
  EXPECT_EQ(FileKey(L"C:\\App\\NUL"), L"C:\\APP\\NUL");  // a device, not a file of the folder
  // The device forms of a path name the plain path's file.
  EXPECT_EQ(FileKey(L"\\\\?\\C:\\App\\b.dll"), b);
  EXPECT_EQ(FileKey(L"\\\\.\\c:\\app\\A.DLL"), a);
  // The device form of a network path turns back into the plain form with two leading backslashes.
  // A bare device on the next line has no plain path behind it and keeps its prefix.
  EXPECT_EQ(FileKey(L"\\\\?\\unc\\srv\\share\\x.dll"), L"\\\\SRV\\SHARE\\X.DLL");
  EXPECT_EQ(FileKey(L"\\\\.\\NUL"), L"\\\\.\\NUL");
  EXPECT_NE(FileKey(L"C:\\App"), a);
}

TEST(Paths, FolderWalkUp) {
  // Runs FolderWalkUp and returns the folders it reported, in order. The handler returns false
  // once limit folders have been seen, which ends the walk: limit 2 on "C:\P\A\B" gives that
  // folder and "C:\P\A" only.
  auto walk = [](const char* path, const char* stop, uint32_t flags, int limit = 99) {
    std::vector<std::string> seen;
    FolderWalkUp(path, stop, flags, [&](const std::string& p) {
      seen.push_back(p);
      return int(seen.size()) < limit;
    });
    return seen;
  };
  using V = std::vector<std::string>;
  // The calls with 0x81 leave the stop folder out, while the one with 0x80 reports it last. The
  // stop folder is compared as a path, so "c:/p/" still ends the walk at "C:\P".
  EXPECT_EQ(walk("C:\\P\\A\\B", "C:\\P", 0x81), (V{"C:\\P\\A\\B", "C:\\P\\A"}));
  EXPECT_EQ(walk("C:\\P\\A\\B", "c:/p/", 0x80), (V{"C:\\P\\A\\B", "C:\\P\\A", "C:\\P"}));
  // The starting path is reported as it was given, trailing separator included; its parents come
  // without one. With no stop folder the walk ends below the drive root, which is not reported.
  EXPECT_EQ(walk("C:\\P\\A\\B\\", "", 0), (V{"C:\\P\\A\\B\\", "C:\\P\\A", "C:\\P"}));
  EXPECT_EQ(walk("C:\\P\\A\\B", "", 0, 2), (V{"C:\\P\\A\\B", "C:\\P\\A"}));
  // Nothing is reported when the start is itself the excluded stop folder, lies outside the stop
  // folder, is relative, or holds an invalid character.
  EXPECT_EQ(walk("C:\\P", "C:\\P", 0x81), V{});
  EXPECT_EQ(walk("C:\\Q\\A", "C:\\P", 0x81), V{});
  EXPECT_EQ(walk("Sub\\A", "", 0), V{});
  EXPECT_EQ(walk("C:\\a<b\\c", "", 0), V{});
  EXPECT_EQ(walk("HKEY_CURRENT_USER\\Software\\Maker\\App", "HKEY_CURRENT_USER", 0x81),
            (V{"HKEY_CURRENT_USER\\Software\\Maker\\App", "HKEY_CURRENT_USER\\Software\\Maker",
               "HKEY_CURRENT_USER\\Software"}));
  EXPECT_EQ(walk("HKEY_CLASSES_ROOT\\MIME\\text/plain", "HKEY_CLASSES_ROOT", 0x81),
            (V{"HKEY_CLASSES_ROOT\\MIME\\text/plain", "HKEY_CLASSES_ROOT\\MIME"}));
  FolderWalkUp("C:\\P", "", 0, nullptr);  // no handler: nothing happens
}

// Splitting and joining are checked with separate tables. An unquoted program path ends at the
// first blank, but not at a tab; a quoted one ends at its closing quote, or at the end of the text
// if there is none. A leading quote of the arguments goes even when other text follows the closing
// one, so "x" /C=UL becomes x" /C=UL.
TEST(CommandLines, SplitAndMake) {
  struct Split {
    const char* cmd;
    const char* path;
    const char* args;
  } splits[] = {
      {"\"C:\\Prog Files\\tideout.exe\" /C=UL", "C:\\Prog Files\\tideout.exe", "/C=UL"},
      // A quoted argument text loses its enclosing pair of quotes (a quoted log path is found).
      {"t.exe \"x\"", "t.exe", "x"},
      {"t.exe  \"C:\\Prog Files\\install.log\"", "t.exe", "C:\\Prog Files\\install.log"},
      {"t.exe \"x\" /C=UL", "t.exe", "x\" /C=UL"},
      {"t.exe \"", "t.exe", ""},
      {"t.exe", "t.exe", ""},
      {"t.exe   /C=RES /N=a b", "t.exe", "/C=RES /N=a b"},
      {"t.exe\t/C=T", "t.exe\t/C=T", ""},
      {"\"C:\\t.exe", "C:\\t.exe", ""},
      {"", "", ""},
  };
  for (const auto& c : splits) {
    std::string path = "junk", args = "junk";
    CmdLineSplitText(c.cmd, path, args);
    EXPECT_EQ(path, c.path) << c.cmd;
    EXPECT_EQ(args, c.args) << c.cmd;
  }
  // Quotes are added only when the path holds a blank. A path that comes already quoted, even with
  // blanks around it, is not quoted twice, and empty parameters leave no blank at the end.
  struct Make {
    const char* path;
    const char* params;
    const char* want;
  } makes[] = {
      {"C:\\Prog Files\\t.exe", "/C=RES", "\"C:\\Prog Files\\t.exe\" /C=RES"},
      {" \"C:\\Prog Files\\t.exe\" ", "/C=RES", "\"C:\\Prog Files\\t.exe\" /C=RES"},
      {"C:\\t.exe", "/C=RES", "C:\\t.exe /C=RES"},
      {"C:\\t.exe", "", "C:\\t.exe"},
  };
  for (const auto& c : makes) {
    std::string out;
    MakeCommandLine(c.path, c.params, out);
    EXPECT_EQ(out, c.want) << c.path;
  }
  // This process's own command line names this program.
  std::string own, args;
  CmdLineSplit(own, args);
  std::string name = PathFileName(own);
  // CharLowerA works in place on the string's own buffer, which makes the search below independent
  // of the case used to start the program.
  CharLowerA(name.data());
  EXPECT_NE(name.find("test_support_filesut"), std::string::npos) << own;
}

// Files in a scratch folder under the temporary folder, removed with everything in it afterwards.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, tmp), 0u);
    // The process id keeps test programs running at the same time in separate folders. A folder
    // left by an earlier process with the same id is accepted below instead of failing the setup.
    dir_ = Join(tmp, "tarq files " + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override { RemoveTree(dir_); }

  std::string Path(const std::string& name) const { return Join(dir_, name); }

  std::string dir_;
};

TEST_F(FilesTest, SaveAndLoadWholeTexts) {
  const std::string p = Path("log.txt");
  // The length is given explicitly because the text holds a null as its 24th character, where a
  // plain C string would end. The round trip therefore shows that length, not a terminator,
  // decides what is saved and loaded.
  const std::string text = std::string("[UNINSTALL]\r\nFiles=\r\n\"a\0b\xF7\xF7\r\n", 25);
  EXPECT_TRUE(FileSaveStr(p, text, fmUpdate));
  std::string back = "junk";
  EXPECT_TRUE(FileLoadStr(p, fmLoadShared, back));
  EXPECT_EQ(back, text);
  // A shorter text cuts the file at its end; an empty text leaves an empty file.
  EXPECT_TRUE(FileSaveStr(p, "short", fmUpdate));
  EXPECT_TRUE(FileLoadStr(p, fmLoadShared, back));
  EXPECT_EQ(back, "short");
  EXPECT_TRUE(FileSaveStr(p, "", fmUpdate));
  EXPECT_TRUE(FileLoadStr(p, fmLoadShared, back));
  EXPECT_EQ(back, "");
  // The size is taken from the file system, so this check does not depend on FileLoadStr reporting
  // an empty text correctly.
  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &info));
  EXPECT_EQ(info.nFileSizeLow, 0u);

  // A failed load empties its output instead of leaving the old text, and the cause can be read
  // from FileLastError afterwards.
  back = "junk";
  EXPECT_FALSE(FileLoadStr(Path("missing.txt"), fmLoadShared, back));
  EXPECT_EQ(back, "");
  EXPECT_EQ(FileLastError(), uint32_t(ERROR_FILE_NOT_FOUND));
  // Mode 5 never creates a file.
  EXPECT_FALSE(FileSaveStr(Path("missing.txt"), "x", fmLoadShared));
  EXPECT_EQ(GetFileAttributesA(Path("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, OpenModesDecodeIntoCreateArguments) {
  const std::string p = Path("mode.txt");
  // Create-new wins over open-always; attribute bits apply to a new file.
  HANDLE h = FileOpen(p, fmRead | fmWrite | fmOpenAlways | fmCreateNew | fmHidden);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(GetFileAttributesA(p.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // The file exists from the step above, so create-new without any other creation bit has to fail.
  EXPECT_EQ(FileOpen(p, fmRead | fmCreateNew), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileLastError(), uint32_t(ERROR_FILE_EXISTS));
  // Without sharing bits a second open of an open file fails.
  h = FileOpen(p, fmRead);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileOpen(p, fmLoadShared), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileLastError(), uint32_t(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  // Bit 10: the file goes when its handle is closed.
  const std::string temp = Path("temp.txt");
  h = FileOpen(temp, fmRead | fmWrite | fmOpenAlways | 0x400);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, ReadAndWriteAtOrigins) {
  const std::string p = Path("data.bin");
  HANDLE h = FileOpen(p, fmUpdate);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The three writes use three origins. "XY" two bytes before the end turns "abcdef" into "abcdXY"
  // and leaves the position at 6. Origin 0 counts from the current position, so -4 puts "Z" at
  // offset 2, giving "abZdXY".
  EXPECT_EQ(FileWrite(h, "abcdef", 6, 0, foBegin), 6);
  EXPECT_EQ(FileWrite(h, "XY", 2, -2, foEnd), 2);
  EXPECT_EQ(FileWrite(h, "Z", 1, -4, 0), 1);
  char buf[8] = {};
  EXPECT_EQ(FileRead(h, buf, 6, 0, foBegin), 6);
  EXPECT_EQ(std::string(buf, 6), "abZdXY");
  // The read before this one stopped at offset 6, the end of the file, so reading on from there
  // returns 0 bytes.
  EXPECT_EQ(FileRead(h, buf, 4, 0, 0), 0);
  EXPECT_EQ(FileRead(h, buf, 2, 1, foBegin), 2);
  EXPECT_EQ(std::string(buf, 2), "bZ");
  CloseHandle(h);
  EXPECT_EQ(FileOpen(Path("none.bin"), fmRead | fmShareRead), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileLastError(), uint32_t(ERROR_FILE_NOT_FOUND));
}

// The first save creates the file as read-only and can still write its text, because the attribute
// binds later opens and not the handle that created the file. A second save with the same mode
// needs write access to an existing read-only file and is refused.
TEST_F(FilesTest, Mode287CreatesReadOnlyAndSecondSaveFails) {
  const std::string p = Path("orvelunres.vsk");
  EXPECT_TRUE(FileSaveStr(p, "\r\n[FOLDERS]", fmUpdateReadOnly));
  DWORD attrs = GetFileAttributesA(p.c_str());
  ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attrs & FILE_ATTRIBUTE_READONLY);
  std::string back;
  EXPECT_TRUE(FileLoadStr(p, fmLoadShared, back));
  EXPECT_EQ(back, "\r\n[FOLDERS]");
  // Wine enforces read-only through the Unix file mode, which does not bind the superuser.
  HANDLE probe = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  bool enforced = probe == INVALID_HANDLE_VALUE;
  // The probe was opened without sharing, so its handle has to be closed before the file is
  // loaded, deleted or saved again below.
  if (!enforced) CloseHandle(probe);
  if (enforced) {
    EXPECT_FALSE(FileSaveStr(p, "other", fmUpdateReadOnly));
    EXPECT_EQ(FileLastError(), uint32_t(ERROR_ACCESS_DENIED));
    // The refused save must leave the old text whole, neither cut short nor partly overwritten.
    EXPECT_TRUE(FileLoadStr(p, fmLoadShared, back));
    EXPECT_EQ(back, "\r\n[FOLDERS]");
  }
  // Deleting first, as the log and residue writers do, lets the save through.
  EXPECT_TRUE(FileDelete(p));
  EXPECT_TRUE(FileSaveStr(p, "other", fmUpdateReadOnly));
}

// Windows refuses to delete a read-only file, so FileDelete succeeds here only by lifting that
// attribute first. It returns false for a file that is already gone and for a folder, and the
// folder stays in place.
TEST_F(FilesTest, DeleteReadOnlyFolderAndMissing) {
  const std::string p = Path("ro.dll");
  ASSERT_TRUE(FileSaveStr(p, "x", fmUpdateReadOnly));
  EXPECT_TRUE(FileDelete(p));
  EXPECT_EQ(GetFileAttributesA(p.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(FileDelete(p));
  const std::string sub = Path("sub");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_FALSE(FileDelete(sub));
  EXPECT_TRUE(GetFileAttributesA(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FilesTest, DeleteOfFileHeldByAnotherProcessKeepsAttributes) {
  const std::string p = Path("in use.dll");
  ASSERT_TRUE(FileSaveStr(p, "x", fmUpdate));
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The attributes are read back instead of reusing the constants, because the later comparison
  // must match whatever the file system actually reports.
  const DWORD attrs = GetFileAttributesA(p.c_str());
  ASSERT_TRUE(attrs & FILE_ATTRIBUTE_READONLY);

  // A second process keeps the file open. Ready() is checked before the deletion, since without
  // the open handle the deletion would simply succeed.
  tarqtest::HoldOpen hold(Join(ProgramFolder(), "holdopen.exe"), p);
  ASSERT_TRUE(hold.Ready());

  // Deleting needs the read-only attribute lifted, so after the failure it has to be put back: the
  // file must look exactly as before. FileLastError must still give the sharing violation, not the
  // outcome of that restoring step.
  EXPECT_FALSE(FileDelete(p));
  EXPECT_EQ(FileLastError(), uint32_t(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(GetFileAttributesA(p.c_str()), attrs);
  EXPECT_TRUE(FileExistsAttr(p, faFile));

  // Once the other process lets go, the same call succeeds, although the file is still read-only
  // and hidden.
  hold.Release();
  EXPECT_TRUE(FileDelete(p));
}

TEST_F(FilesTest, ExistsWithMasks) {
  const std::string f = Path("a.txt");
  ASSERT_TRUE(FileSaveStr(f, "x", fmUpdate));
  const std::string sub = Path("Sub Folder");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  EXPECT_TRUE(FileExistsAttr(f, faFile));
  EXPECT_FALSE(FileExistsAttr(f, faFolder));
  EXPECT_TRUE(FileExistsAttr(sub, faFolder));
  // A folder is found with either kind of trailing separator, so callers need not strip it first.
  EXPECT_TRUE(FileExistsAttr(sub + "\\", faFolder));
  EXPECT_TRUE(FileExistsAttr(sub + "/", faFolder));
  EXPECT_FALSE(FileExistsAttr(sub, faFile));
  EXPECT_FALSE(FileExistsAttr(Path("none"), faFile | faFolder));
  ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(FileExistsAttr(f, faFile));
  EXPECT_FALSE(FileExistsAttr(f, FILE_ATTRIBUTE_READONLY));
}

// Plain attribute values are tested without files, which allows cases such as 0 that Windows
// normally reports as FILE_ATTRIBUTE_NORMAL.
TEST(Files, AttributesAgainstMasks) {
  struct Case {
    uint32_t attrs, mask;
    bool match;
  } cases[] = {
      {0, faFile, true},  // no attribute at all counts as 0x8000
      {0, 0x8000, true},
      {0, faFolder, false},
      {FILE_ATTRIBUTE_ARCHIVE, 0x8000, false},
      {FILE_ATTRIBUTE_NORMAL, faFile, true},
      {FILE_ATTRIBUTE_DIRECTORY, faFile, false},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, faFolder, true},
  };
  for (const auto& c : cases) EXPECT_EQ(AttrsMatch(c.attrs, c.mask), c.match) << c.attrs;
}

TEST_F(FilesTest, ShortPathOfLongName) {
  const std::string sub = Path("A Long Folder Name");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  std::string shortPath;
  GetShortPath(sub, shortPath);
  ASSERT_FALSE(shortPath.empty());
  // Only the last component is checked for blanks, as it is the one this test named with blanks.
  EXPECT_EQ(PathFileName(shortPath).find(' '), std::string::npos) << shortPath;
  EXPECT_TRUE(FileExistsAttr(shortPath, faFolder));
  // A path that does not exist gives an empty result, replacing the short path left from the call
  // above.
  GetShortPath(Path("missing"), shortPath);
  EXPECT_EQ(shortPath, "");
}

// The test library's self-registration writes and removes
// HKEY_CURRENT_USER\Software\TarqTestComServer.
TEST(ComRegistration, RegisterAndUnregisterTestLibrary) {
  const std::string dll = Join(ProgramFolder(), "testcom.dll");
  const char* key = "HKEY_CURRENT_USER\\Software\\TarqTestComServer";
  // A key left by an earlier run would make the check for "Registered" pass without any
  // registration, so it is removed first. The result is ignored because the key is usually absent.
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarqTestComServer");

  TDllRegResult r = DllRegisterCall(dll, true);
  EXPECT_EQ(r.result, 0);
  // Each step of the call adds its bit to progress, and all four together make 15. The failing
  // unregistration below also reports 15, because the library was loaded and its entry point was
  // called; only result tells the two apart.
  EXPECT_EQ(r.progress, drOleInitialised | drLoadAttempted | drEntryLookedUp | drEntryCalled);
  EXPECT_TRUE(RegValueExists(nullptr, key, "Registered"));

  EXPECT_TRUE(DllRegister(dll, false));
  EXPECT_FALSE(RegKeyExists(nullptr, key));
  // Unregistering again fails inside the library: its result comes back.
  r = DllRegisterCall(dll, false);
  EXPECT_EQ(uint32_t(r.result), 0x80040201u);
  EXPECT_EQ(r.progress, 15u);
  EXPECT_FALSE(DllRegister(dll, false));

  // Registration works with OLE already initialised on this thread.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  EXPECT_TRUE(DllRegister(dll, true));
  OleUninitialize();
  EXPECT_TRUE(DllRegister(dll, false));
}

TEST(ComRegistration, FailuresBeforeTheCall) {
  // An empty path stops before the first step, leaving both fields 0. A result of 0 alone
  // therefore does not mean success; progress has to show that the entry point was called.
  TDllRegResult r = DllRegisterCall("", true);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.progress, 0u);
  EXPECT_FALSE(DllRegister("", true));

  r = DllRegisterCall(Join(ProgramFolder(), "no such library.dll"), true);
  // When a step before the call fails, result holds a Windows error code. Here loading was tried
  // but did not succeed, so the lookup bit is missing from progress.
  EXPECT_EQ(r.result, int32_t(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(r.progress, drOleInitialised | drLoadAttempted);

  // A library without the entry points.
  char sys[MAX_PATH];
  GetSystemDirectoryA(sys, MAX_PATH);
  r = DllRegisterCall(Join(sys, "version.dll"), true);
  EXPECT_EQ(r.progress, drOleInitialised | drLoadAttempted | drEntryLookedUp);
  EXPECT_EQ(r.result, int32_t(ERROR_PROC_NOT_FOUND));
  EXPECT_FALSE(DllRegister(Join(sys, "version.dll"), false));
}

// An installation log read, rewritten through the INI engine and saved gives the expected file.
TEST_F(FilesTest, LogRewriteMatchesExpectedFile) {
  std::string log, expected;
  ASSERT_TRUE(FileLoadStr(DataFile("install_before.log"), fmLoadShared, log));
  ASSERT_TRUE(FileLoadStr(DataFile("install_after.log"), fmLoadShared, expected));

  std::string files;
  IniGetValue(log, "UNINSTALL", "Files", files, &IniSynLogLists);
  std::string item;
  // The item at zero-based index 2 is moved out of the list into item. That single entry, the file
  // in use, then becomes the whole "Files" value, so the other entries disappear from the
  // rewritten log.
  EXPECT_EQ(LstGetItem(files, item, 2, lfRemove, LstLines), 2);
  EXPECT_EQ(item, "Name=C:\\Program Files\\Demo\\in use.dll\x04InstMode=64");
  const uint32_t w = iniValueOnNextLine | iniPrefixLines;
  IniSetValue(log, "UNINSTALL", "Files", item, &IniSynLogWrite, w);
  IniSetValue(log, "UNINSTALL", "Links", "", &IniSynLogWrite, w);
  // The registry list is read and set again without changes, so it passes through the write syntax
  // like the values around it.
  std::string registry;
  IniGetValue(log, "UNINSTALL", "Registry", registry, &IniSynLogLists);
  IniSetValue(log, "UNINSTALL", "Registry", registry, &IniSynLogWrite, w);
  IniSetValue(log, "REG_SHAREDDLL", "Files", "", &IniSynLogWrite, w);
  std::string folders;
  // The third folder is another spelling of the first, and LstPaths treats the two as equal.
  // Descending order then puts "Sub" ahead of the folder that holds it.
  LstAddItem(folders, "C:\\Program Files\\Demo", lfAppend, LstPaths);
  LstAddItem(folders, "C:\\Program Files\\Demo\\Sub", lfAppend, LstPaths);
  LstAddItem(folders, "c:/program files/demo/", lfAppend, LstPaths);
  LstSort(folders, lfDescending, LstPaths);
  IniSetValue(log, "FOLDERS", "Files", folders, &IniSynLogWrite, w);
  IniSetValue(log, "FOLDERS", "Registry", "HKEY_CURRENT_USER\\UserUninstall\\Demo App",
              &IniSynLogWrite, w);

  const std::string out = Path("install.log");
  // The scratch folder has no install.log yet, so the read-only mode can create and fill it. The
  // comparison below covers the whole file, including sections that were not set here.
  ASSERT_TRUE(FileSaveStr(out, log, fmUpdateReadOnly));
  std::string saved;
  ASSERT_TRUE(FileLoadStr(out, fmLoadShared, saved));
  EXPECT_EQ(saved, expected);
  // What was written reads back as the lists that were set.
  IniGetValue(saved, "FOLDERS", "Files", files, &IniSynLogLists);
  EXPECT_EQ(files, folders);
  // Another read syntax is used for single values. The "|n" in the title comes back as those two
  // characters, not as a line break.
  IniGetValue(saved, "UNINSTALLCMD", "Title", item, &IniSynLogValues);
  EXPECT_EQ(item, "Demo App |n Uninstall");
}

TEST(WindowsText, FoldersEnvironmentShortPaths) {
  char buf[MAX_PATH];
  std::string out;
  GetWinDir(out);
  ASSERT_GT(GetWindowsDirectoryA(buf, MAX_PATH), 0u);
  EXPECT_EQ(out, buf);
  GetSysDir(out);
  ASSERT_GT(GetSystemDirectoryA(buf, MAX_PATH), 0u);
  EXPECT_EQ(out, buf);

  // out holds the system folder at this point, so the Windows folder is fetched again to build the
  // expected expansion.
  GetWinDir(out);
  std::string expanded;
  ExpandEnvStr("%WINDIR%\\x", expanded);
  EXPECT_EQ(expanded, out + "\\x");
  // A result longer than the first buffer is not lost.
  std::string longValue(3000, 'v');
  // The variable is set in this process's environment only. Its 3000 characters plus "!" must come
  // back complete.
  ASSERT_TRUE(SetEnvironmentVariableA("TARQ_LONG_VALUE", longValue.c_str()));
  ExpandEnvStr("%TARQ_LONG_VALUE%!", expanded);
  EXPECT_EQ(expanded, longValue + "!");

  EXPECT_EQ(WideToAnsi(L"C:\\Prog Files\\t.exe"), "C:\\Prog Files\\t.exe");
  EXPECT_EQ(WideToAnsi(L""), "");
}
