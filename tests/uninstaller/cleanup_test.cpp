// Tests of the folder and key clean-up against real folders and the real registry: protected
// items, collection, removal children first, the residue file's bytes, and the restart deletion's
// WININIT.INI form and RunOnce value.
#include "uninstaller/cleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "tests/uninstaller/testutil.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/support/regut.h"

using namespace tideout;
using namespace tarqtest;

namespace {

const std::string kRunOnceSub = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string WindowsDir() {
  std::string w;
  GetWinDir(w);
  return w;
}

// Clean-up tests work in a scratch folder and below a scratch key of their own.
class CleanupTest : public TempTreeTest {
 protected:
  void SetUp() override {
    TempTreeTest::SetUp();
    pid_ = std::to_string(GetCurrentProcessId());
    sub_ = "Software\\TarqCleanup" + pid_;
    key_ = "HKEY_CURRENT_USER\\" + sub_;
    RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str());
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str());
    TempTreeTest::TearDown();
  }
  TRunState State() {
    TRunState s;
    s.ownPath = TARQ_RESRUN;
    s.residuePath = Path("orvelunres.vsk");
    return s;
  }

  std::string pid_, sub_, key_;
};

}  // namespace

TEST_F(CleanupTest, ProtectedFoldersAndKeys) {
  TRunState s = State();
  s.path = Path("Demo");
  s.start = Path("Menu") + "\\";
  BuildProtectedLists(s);
  std::string item;
  LstGetItem(s.protectedFolders, item, 0, 0, LstLines);
  EXPECT_EQ(item, Path("Demo"));
  LstGetItem(s.protectedFolders, item, 1, 0, LstLines);
  EXPECT_EQ(item, Path("Menu"));
  LstGetItem(s.protectedFolders, item, 2, 0, LstLines);
  EXPECT_EQ(item, WindowsDir());
  std::string system, programFiles, desktop;
  GetSysDir(system);
  LstGetItem(s.protectedFolders, item, 3, 0, LstLines);
  EXPECT_EQ(item, system);
  RegReadStr(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
             0, programFiles);
  RegReadStr(HKEY_CURRENT_USER,
             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop", 0,
             desktop);
  ASSERT_FALSE(programFiles.empty());
  ASSERT_FALSE(desktop.empty());
  for (const std::string& p : {programFiles, desktop, Join(WindowsDir(), "Fonts")})
    EXPECT_GE(LstFind(s.protectedFolders, p, 0, LstPaths), 0) << p;
  // Empty Path and Start add nothing.
  TRunState bare = State();
  BuildProtectedLists(bare);
  LstGetItem(bare.protectedFolders, item, 0, 0, LstLines);
  EXPECT_EQ(item, WindowsDir());

  EXPECT_EQ(s.protectedKeys,
            "HKEY_LOCAL_MACHINE\r\nHKEY_CURRENT_USER\r\nHKEY_CLASSES_ROOT\r\nHKEY_USERS\r\n"
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\r\n"
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\r\n"
            "HKEY_CURRENT_USER\\Software\\Microsoft\r\n"
            "HKEY_CURRENT_USER\\Software\r\n"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\r\n"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\r\n"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\r\n"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\r\n"
            "HKEY_LOCAL_MACHINE\\Software\r\n"
            "HKEY_CURRENT_USER\\UserUninstall");
}

TEST_F(CleanupTest, CollectionWalksUpToProtectedItems) {
  TRunState s = State();
  s.path = Path("Demo");
  BuildProtectedLists(s);
  std::string system;
  GetSysDir(system);
  struct Case {
    std::string file;
    std::string want;
  } folders[] = {
      {Path("Demo\\sub\\deep\\a.txt"), Path("Demo\\sub\\deep") + "\r\n" + Path("Demo\\sub")},
      {Path("Demo\\a.txt"), ""},   // the protected folder itself is not collected
      {Path("Other\\a.txt"), ""},  // inside no protected folder
      {"app.exe", ""},
      // Inside two protected folders: the walk up to the outer one meets the inner one.
      {Join(system, "tarq\\x.dll"), Join(system, "tarq") + "\r\n" + system},
  };
  for (const auto& c : folders) {
    std::string list;
    CollectFolder(s, c.file, list);
    EXPECT_EQ(list, c.want) << c.file;
  }
  struct KeyCase {
    const char* key;
    const char* want;
  } keys[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\DemoCo\\Demo\\",
       "HKEY_LOCAL_MACHINE\\Software\\DemoCo\\Demo\r\nHKEY_LOCAL_MACHINE\\Software\\DemoCo\r\nHKEY_"
       "LOCAL_MACHINE\\Software"},
      {"HKEY_CURRENT_USER\\UserUninstall\\DemoApp",
       "HKEY_CURRENT_USER\\UserUninstall\\DemoApp\r\nHKEY_CURRENT_USER\\UserUninstall"},
      {"HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command",
       "HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command\r\nHKEY_CLASSES_"
       "ROOT\\txtfile\\shell\\open\r\n"
       "HKEY_CLASSES_ROOT\\txtfile\\shell\r\nHKEY_CLASSES_ROOT\\txtfile"},
      {"HKEY_USERS", ""},
      {"Software\\NoRoot", ""},
      // After the root a "/" is part of a key's name, as the registry reads it.
      {"HKEY_LOCAL_MACHINE\\Software\\DemoCo\\text/plain",
       "HKEY_LOCAL_MACHINE\\Software\\DemoCo\\text/"
       "plain\r\nHKEY_LOCAL_MACHINE\\Software\\DemoCo\r\n"
       "HKEY_LOCAL_MACHINE\\Software"},
      {"HKEY_CURRENT_USER/UserUninstall/DemoApp", "HKEY_CURRENT_USER/UserUninstall/DemoApp"},
  };
  for (const auto& c : keys) {
    std::string list;
    CollectKey(s, c.key, list);
    EXPECT_EQ(list, c.want) << c.key;
  }
  // An item already collected is not added again.
  std::string list = Path("Demo\\sub");
  CollectFolder(s, Path("Demo\\sub\\b.txt"), list);
  EXPECT_EQ(list, Path("Demo\\sub"));
}

// The clean-up at the end of a complete run: empty folders go children first, a folder that holds a
// kept file stays with its parents, protected and unsafe items are not touched, keys go only when
// they hold nothing but a default value.
TEST_F(CleanupTest, CompleteRunRemovesEmptyFoldersAndKeys) {
  const std::string demo = Folder("Demo");
  Folder("Demo\\sub");
  Folder("Demo\\a\\b\\c");
  Folder("Demo\\links");
  File("Demo\\keep\\kept.txt");
  Folder("x");
  std::string programFiles;
  RegReadStr(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
             0, programFiles);

  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Demo", "own");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Other", "own");
  SetValue(HKEY_CURRENT_USER, sub_ + "\\Other", "Version", "1.0");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Parent\\Stay");
  const std::string ext = ".tarqdemo" + pid_;
  MakeKey(HKEY_CLASSES_ROOT, ext, "DemoFile");
  SetValue(HKEY_CLASSES_ROOT, ext, "Content Type", "x");
  const bool hadUserUninstall = KeyExists(HKEY_CURRENT_USER, "UserUninstall");
  MakeKey(HKEY_CURRENT_USER, "UserUninstall");

  const std::string Q = "\r\n\"";
  TRunState s = State();
  s.logPath = File("install.log",
                   "Path=" + demo + "\r\nSignature=513\r\n[FOLDERS]\r\nFiles=" + Q + demo + "\\a" +
                       Q + demo + "\\a\\b\\c" + Q + demo + "\\sub\\" + Q + demo + "\\sub" + Q +
                       demo + "\\a\\b" + Q + programFiles + Q + demo + "\\..\\x" + Q + demo +
                       "\r\nLinks=" + Q + demo + "\\links\r\nRegistry=" + Q + key_ + Q + key_ +
                       "\\Demo" + Q + key_ + "\\Other" + Q + key_ + "\\Parent" + Q +
                       "HKEY_CLASSES_ROOT\\" + ext + Q + "HKEY_CURRENT_USER\\UserUninstall\r\n");
  ReadUninstallLog(s);
  BuildProtectedLists(s);
  // The removal would keep this log (the ".." path); the clean-up alone still never acts on it.
  EXPECT_EQ(CountUnsafeFolders(s), 1);
  CollectFolder(s, demo + "\\keep\\kept.txt", s.collected.files);
  MergeFolders(s);
  ASSERT_TRUE(DeleteLogFile(s));
  CleanupFoldersAndKeys(s);

  for (const char* gone : {"Demo\\sub", "Demo\\a\\b\\c", "Demo\\a\\b", "Demo\\a", "Demo\\links"})
    EXPECT_FALSE(Exists(Path(gone))) << gone;
  for (const char* kept : {"Demo\\keep\\kept.txt", "Demo", "x"})
    EXPECT_TRUE(Exists(Path(kept))) << kept;
  EXPECT_TRUE(Exists(programFiles));

  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\Demo"));
  EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, sub_ + "\\Other", ""), "own");
  EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, sub_ + "\\Other", "Version"), "1.0");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\Parent\\Stay"));
  EXPECT_EQ(ValueOf(HKEY_CLASSES_ROOT, ext, ""), "DemoFile");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "UserUninstall"));

  const std::string residue = Load(s.residuePath);
  EXPECT_EQ(residue, "\r\n[FOLDERS]\r\nFiles=" + Q + demo + "\\keep" + Q + demo +
                         "\r\nRegistry=" + Q + key_ + "\\Parent" + Q + key_ + "\\Other" + Q + key_ +
                         Q + "HKEY_CLASSES_ROOT\\" + ext);
  EXPECT_TRUE(GetFileAttributesA(s.residuePath.c_str()) & FILE_ATTRIBUTE_READONLY);

  RegDeleteTreeA(HKEY_CLASSES_ROOT, ext.c_str());
  if (!hadUserUninstall) RegDeleteKeyA(HKEY_CURRENT_USER, "UserUninstall");
}

// The system's folders are known under any spelling, the log's Path is not one of them, and a link
// at a system folder's name is the system's own and followed: Wine keeps the user's Desktop as a
// link of the host, and what lies below it is acted on as before.
TEST_F(CleanupTest, SystemFoldersAndTheirLinks) {
  TRunState s = State();
  s.path = Path("Demo");
  BuildProtectedLists(s);
  std::string desktop, system;
  RegReadStr(HKEY_CURRENT_USER,
             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop", 0,
             desktop);
  GetSysDir(system);
  ASSERT_FALSE(desktop.empty());
  for (const std::string& spelling : {desktop, desktop + ".", desktop + "\\\\", system + " "})
    EXPECT_TRUE(IsSystemFolder(s, spelling)) << spelling;
  EXPECT_FALSE(IsSystemFolder(s, Path("Demo")));
  EXPECT_FALSE(IsSystemFolder(s, Join(desktop, "Demo")));
  const std::string below = Join(desktop, "tarq-none\\a.txt");
  EXPECT_EQ(LinksOnPath(s, below), 0u);
  if (GetFileAttributesA(desktop.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
    EXPECT_EQ(PathLinks(below), plThroughLink);
  }
}

// A key whose name holds a "/" (text/plain) is cleaned up as the one key it is: its parent is the
// key above it, and a key named by the text before the "/" (another product's) is not touched.
TEST_F(CleanupTest, SlashInAKeyNameIsNoSeparator) {
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\MIME\\text/plain", "own");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\MIME\\text", "other");
  TRunState s = State();
  BuildProtectedLists(s);
  CollectKey(s, key_ + "\\MIME\\text/plain", s.collected.registry);
  EXPECT_EQ(s.collected.registry, key_ + "\\MIME\\text/plain\r\n" + key_ + "\\MIME\r\n" + key_ +
                                      "\r\nHKEY_CURRENT_USER\\Software");
  CleanupFoldersAndKeys(s);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\MIME\\text/plain"));
  EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, sub_ + "\\MIME\\text", ""), "other");
  EXPECT_EQ(Load(s.residuePath), "\r\n[FOLDERS]\r\nRegistry=\r\n\"" + key_ + "\\MIME\r\n\"" + key_);
}

// A "/" that ends a key's name is part of the name: the collected key "Gamma/" is removed when
// empty, and the empty key "Gamma" beside it (another product's) is not touched.
TEST_F(CleanupTest, KeyNameEndingInSlashIsItsOwnKey) {
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Gamma/");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Gamma");
  TRunState s = State();
  BuildProtectedLists(s);
  CollectKey(s, key_ + "\\Gamma/", s.collected.registry);
  EXPECT_EQ(s.collected.registry, key_ + "\\Gamma/\r\n" + key_ + "\r\nHKEY_CURRENT_USER\\Software");
  CleanupFoldersAndKeys(s);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\Gamma/"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\Gamma"));
  EXPECT_EQ(Load(s.residuePath), "\r\n[FOLDERS]\r\nRegistry=\r\n\"" + key_);
}

// The run after a restart: without a residue file it removes nothing and writes the header alone;
// with one it removes what became empty and keeps the rest listed.
TEST_F(CleanupTest, RestartRunFinishesTheResidueFile) {
  TRunState s = State();
  BuildProtectedLists(s);
  CleanupFoldersAndKeys(s);
  EXPECT_EQ(Load(s.residuePath), "\r\n[FOLDERS]");
  EXPECT_TRUE(GetFileAttributesA(s.residuePath.c_str()) & FILE_ATTRIBUTE_READONLY);

  const std::string a = Folder("App\\Sub"), app = Path("App");
  File("Busy\\held.dll");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\App", "own");
  SetFileAttributesA(s.residuePath.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Folders that may not be acted on (written by hand or by an older tideout) are dropped
  // untouched.
  const std::string climb = Path("App\\..\\Empty"), empty = Folder("Empty");
  ASSERT_TRUE(Save(s.residuePath, "\r\n[FOLDERS]\r\nFiles=\r\n\"" + app + "\r\n\"" + Path("Busy") +
                                      "\r\n\"" + a + "\r\n\"" + climb + "\r\n\"" + Path("Em*") +
                                      "\r\nRegistry=\r\n\"" + key_ + "\\App"));
  SetFileAttributesA(s.residuePath.c_str(), FILE_ATTRIBUTE_READONLY);
  TRunState r = State();
  ReadUninstallLog(r);
  BuildProtectedLists(r);
  CleanupFoldersAndKeys(r);
  EXPECT_FALSE(Exists(app));
  EXPECT_TRUE(Exists(empty));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\App"));
  // A key that stays is rewritten where it stood, its first item on the key's line.
  EXPECT_EQ(Load(r.residuePath), "\r\n[FOLDERS]\r\nFiles=" + Path("Busy") + "\r\n");
}

TEST_F(CleanupTest, ExtendedRunRemovesKeysAndKeepsResidue) {
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\A\\B");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Product", "DemoApp");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Kept");
  SetValue(HKEY_CURRENT_USER, sub_ + "\\Kept", "v", "1");
  ASSERT_TRUE(Save(Path("orvelunres.vsk"), "\r\n[FOLDERS]\r\nFiles=\r\n\"C:\\Left\\Over"));
  TRunState s = State();
  ReadUninstallLog(s);
  BuildProtectedLists(s);
  s.productKeyPath = key_ + "\\Product";
  CollectKey(s, key_ + "\\A\\B", s.collected.registry);
  CollectKey(s, key_ + "\\Kept", s.collected.registry);
  CleanupExtendedRun(s);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\A"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\Product"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, sub_ + "\\Kept"));
  // The walk up collected HKEY_CURRENT_USER\Software too: protected, so never removed nor listed.
  EXPECT_EQ(Load(s.residuePath), "\r\n[FOLDERS]\r\nFiles=C:\\Left\\Over\r\nRegistry=\r\n\"" + key_ +
                                     "\\Kept\r\n\"" + key_);

  // A product key that is itself protected (an empty Uninstall value) is never removed.
  const bool had = KeyExists(HKEY_CURRENT_USER, "UserUninstall");
  MakeKey(HKEY_CURRENT_USER, "UserUninstall");
  TRunState p = State();
  BuildProtectedLists(p);
  p.productKeyPath = "HKEY_CURRENT_USER\\UserUninstall\\";
  CleanupExtendedRun(p);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "UserUninstall"));
  if (!had) RegDeleteKeyA(HKEY_CURRENT_USER, "UserUninstall");
}

TEST_F(CleanupTest, RemoveKeyIfEmptyTable) {
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\OnlyDefault", "own");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Empty");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\Named");
  SetValue(HKEY_CURRENT_USER, sub_ + "\\Named", "v", "1");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\DefaultAndNamed", "own");
  SetValue(HKEY_CURRENT_USER, sub_ + "\\DefaultAndNamed", "v", "1");
  MakeKey(HKEY_CURRENT_USER, sub_ + "\\WithSub\\Sub");
  struct Case {
    std::string key;
    bool removed;
    bool listed;
  } cases[] = {
      {key_ + "\\OnlyDefault\\", true, false}, {key_ + "\\Empty", true, false},
      {key_ + "\\Named", false, true},         {key_ + "\\DefaultAndNamed", false, true},
      {key_ + "\\WithSub", false, true},       {key_ + "\\Missing", false, false},
      {"HKEY_CURRENT_USER", false, true},      {"HKEY_NOWHERE\\X", false, false},
  };
  for (const auto& c : cases) {
    std::string residue;
    EXPECT_EQ(RemoveKeyIfEmpty(c.key, residue), c.removed) << c.key;
    EXPECT_EQ(!residue.empty(), c.listed) << c.key;
  }
  EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, sub_ + "\\DefaultAndNamed", ""), "own");
}

namespace {

std::vector<std::string> gMoved;
DWORD gMoveError = 0;

// Stands in for MoveFileExA: records the path and fails with the chosen error.
BOOL WINAPI FailingMove(LPCSTR existing, LPCSTR /*unused*/, DWORD /*unused*/) {
  gMoved.emplace_back(existing);
  SetLastError(gMoveError);
  return FALSE;
}

class RebootDeleteTest : public CleanupTest {
 protected:
  void SetUp() override {
    CleanupTest::SetUp();
    wininit_ = Join(WindowsDir(), "WININIT.INI");
    DeleteFileA(wininit_.c_str());
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunOnceSub.c_str(), "@VELSK_UN_RES");
    gMoved.clear();
  }
  void TearDown() override {
    DeleteFileA(wininit_.c_str());
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunOnceSub.c_str(), "@VELSK_UN_RES");
    CleanupTest::TearDown();
  }
  std::string wininit_;
};

}  // namespace

// Where MoveFileExA is not implemented, each file gets its own NUL line in WININIT.INI; the restart
// command is written once.
TEST_F(RebootDeleteTest, WininitFallbackWhenMoveFileExIsMissing) {
  const std::string a = File("Demo\\long file name.dll"), b = File("Demo\\b.dll");
  ASSERT_TRUE(SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string shortA, shortB;
  GetShortPath(a, shortA);
  GetShortPath(b, shortB);
  ASSERT_NE(shortA, a);
  TRunState s = State();
  s.ownPath = "C:\\Program Files\\Tarq\\tideout.exe";
  s.moveFileEx = FailingMove;
  gMoveError = ERROR_CALL_NOT_IMPLEMENTED;
  EXPECT_TRUE(ScheduleRebootDelete(s, a));
  EXPECT_TRUE(ScheduleRebootDelete(s, b));
  EXPECT_EQ(gMoved, (std::vector<std::string>{shortA, shortB}));
  EXPECT_EQ(Load(wininit_), "\r\n[rename]\r\nNUL=" + shortA + "\r\nNUL=" + shortB);
  // Windows does not delete a read-only file at restart: the attribute is gone and stays gone.
  EXPECT_FALSE(GetFileAttributesA(a.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"),
            "\"C:\\Program Files\\Tarq\\tideout.exe\" /C=RES");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceSub.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(k);
  EXPECT_EQ(values, 1u);

  // A path whose short form cannot be taken is used as it stands.
  const std::string missing = Path("Demo\\no such file.dll");
  EXPECT_TRUE(ScheduleRebootDelete(s, missing));
  EXPECT_EQ(gMoved.back(), missing);
}

// A MoveFileExA that fails for another reason (no rights on NT) arranges nothing: no WININIT.INI
// line that NT would ignore, no restart command; the file counts as not removed.
TEST_F(RebootDeleteTest, FailedSchedulingIsReported) {
  const std::string a = File("Demo\\a.dll");
  TRunState s = State();
  s.moveFileEx = FailingMove;
  gMoveError = ERROR_ACCESS_DENIED;
  EXPECT_FALSE(ScheduleRebootDelete(s, a));
  EXPECT_FALSE(Exists(wininit_));
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), "<none>");

  // The program's own file: the copy made for the restart run is taken back.
  s.ownPath = a;
  EXPECT_FALSE(ScheduleRebootDelete(s, a));
  EXPECT_TRUE(s.restartCopy.empty());
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(Join(WindowsDir(), "orvelunres*.exe").c_str(), &found);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << found.cFileName;
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST(RunPaths, OwnPathAndResidueFile) {
  TRunState s;
  InitRunPaths(s);
  std::string name = PathFileName(s.ownPath);
  CharLowerA(name.data());
  EXPECT_EQ(name, "test_core_cleanup.exe");
  EXPECT_TRUE(PathIsAbsolute(s.ownPath)) << s.ownPath;
  EXPECT_EQ(s.residuePath, Join(WindowsDir(), "orvelunres.vsk"));
  s.ownPath = "C:\\Tools\\tideout.exe";
  EXPECT_EQ(RestartCommand(s), "C:\\Tools\\tideout.exe /C=RES");
}
