// Deletion at restart carried out by Wine: a file held open gets a pending deletion, another one a
// WININIT.INI line, the restart command goes to RunOnce; "wineboot -r" then deletes both files and
// starts the run after the restart, which removes the folders the residue file lists.
#include "uninstaller/cleanup.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "tests/uninstaller/testutil.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"

using namespace tideout;
using namespace tarqtest;

namespace {

const std::string kRunOnceSub = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

// The pending file operations as one text, NULs shown as "|".
std::string PendingOperations() {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return {};
  std::string buf(65536, '\0');
  DWORD size = DWORD(buf.size());
  DWORD type = 0;
  LONG rc = RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type,
                             reinterpret_cast<BYTE*>(buf.data()), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return {};
  buf.resize(size);
  for (char& c : buf)
    if (c == '\0') c = '|';
  return buf;
}

BOOL WINAPI MoveFileExMissing(LPCSTR /*unused*/, LPCSTR /*unused*/, DWORD /*unused*/) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

class RestartTest : public TempTreeTest {
 protected:
  void SetUp() override {
    TempTreeTest::SetUp();
    std::string windows;
    GetWinDir(windows);
    wininit_ = Join(windows, "WININIT.INI");
    DeleteFileA(wininit_.c_str());
  }
  void TearDown() override {
    DeleteFileA(wininit_.c_str());
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunOnceSub.c_str(), "@VELSK_UN_RES");
    SetEnvironmentVariableA("TARQ_RESIDUE", nullptr);
    TempTreeTest::TearDown();
  }
  std::string wininit_;
};

}  // namespace

TEST_F(RestartTest, WinebootDeletesHeldFilesAndRunsTheRestartCommand) {
  const std::string demo = Folder("Demo");
  const std::string busy = File("Demo\\sub\\busy library.dll");
  const std::string old = File("Demo\\old\\old.dll");
  ASSERT_TRUE(SetFileAttributesA(busy.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string shortBusy, shortOld;
  GetShortPath(busy, shortBusy);
  GetShortPath(old, shortOld);

  TRunState s;
  s.ownPath = TARQ_RESRUN;
  s.residuePath = Path("orvelunres.vsk");
  s.path = demo;
  BuildProtectedLists(s);
  {
    HoldOpen hold(TARQ_HOLDOPEN, busy);
    ASSERT_TRUE(hold.Ready());
    ASSERT_FALSE(FileDelete(busy));
    ASSERT_TRUE(ScheduleRebootDelete(s, busy));
    CollectFolder(s, busy, s.collected.files);
  }
  EXPECT_NE(PendingOperations().find("\\??\\" + shortBusy + "||"), std::string::npos)
      << PendingOperations();
  EXPECT_FALSE(GetFileAttributesA(busy.c_str()) & FILE_ATTRIBUTE_READONLY);

  s.moveFileEx = MoveFileExMissing;
  ASSERT_TRUE(ScheduleRebootDelete(s, old));
  CollectFolder(s, old, s.collected.files);
  EXPECT_EQ(Load(wininit_), "\r\n[rename]\r\nNUL=" + shortOld);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), RestartCommand(s));

  // The end of the run: the product's folder is no longer protected, but its files are still there.
  LstAddItem(s.collected.files, demo, lfAppend, LstPaths);
  CleanupFoldersAndKeys(s);
  EXPECT_TRUE(Exists(busy));
  EXPECT_EQ(Load(s.residuePath),
            "\r\n[FOLDERS]\r\nFiles=\r\n\"" + demo + "\\sub\r\n\"" + demo + "\\old\r\n\"" + demo);

  // The restart: Wine deletes the files, then starts the RunOnce command, which finishes the
  // residue.
  SetEnvironmentVariableA("TARQ_RESIDUE", s.residuePath.c_str());
  ASSERT_EQ(RunWait("wineboot.exe -r"), 0);
  EXPECT_FALSE(Exists(busy));
  EXPECT_FALSE(Exists(old));
  EXPECT_EQ(PendingOperations().find(shortBusy), std::string::npos);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), "<none>");
  EXPECT_FALSE(Exists(demo));
  EXPECT_EQ(Load(s.residuePath), "\r\n[FOLDERS]\r\n");
}
