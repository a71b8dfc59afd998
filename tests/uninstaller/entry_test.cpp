// The program entry in this process: the mode table, the option reader, the log's location and the
// messages that end a run early.
#include "uninstaller/entry.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "tests/uninstaller/testutil.h"

using namespace tideout;
using namespace tarqtest;

namespace {

// Checks how an argument string becomes a run state. Each case goes through RunStateFor, which
// fills a fresh state by calling SetupRun, and the tests then compare its fields or the message
// texts built from it. One test walks a table of option strings; the other follows a log given by
// path, by nothing, and by a product's per-user registry value. That value is written partway
// through, so the steps of the second test depend on their order.
struct ModeCase {
  const char* args;
  uint32_t mode;
  const char* name;
  int32_t phaseTime;
};

class EntryTest : public TempTreeTest {
 protected:
  void TearDown() override {
    // Runs even after a failed ASSERT, so the per-user key does not outlive the test. The result
    // is ignored because a test may never have created the key.
    RegDeleteTreeA(HKEY_CURRENT_USER, ("UserUninstall\\" + product_).c_str());
    TempTreeTest::TearDown();
  }
  TUninstallState RunStateFor(const std::string& args) {
    TUninstallState s;
    s.ownPath = "C:\\windows\\tideout.exe";
    s.residuePath = Path("orvelunres.vsk");
    SetupRun(s, args);
    return s;
  }
  // The process id keeps test processes running at the same time off each other's registry key.
  std::string product_ = "TarqEntry" + std::to_string(GetCurrentProcessId());
};

}  // namespace

TEST_F(EntryTest, ModeTableAndOptions) {
  // A trailing H adds 0x10000 (UL 0x102 becomes 0x10102) and a trailing M adds 0x20000 (IS
  // 0x310000 becomes 0x330000). An unknown code gives 0x101, as no option does. For /T, -5 is
  // raised to 0, while abc and 99999999999 leave the default 500.
  const ModeCase cases[] = {
      {"", 0x101, "", 500},
      {"/C=ul /N=x.log", 0x102, "x.log", 500},
      {"/c=UL /N=x.log", 0x101, "x.log", 500},  // option letters are case-sensitive
      {"/C=ULH /N=C:\\Prog Files\\App\\install.log /T=0", 0x10102,
       "C:\\Prog Files\\App\\install.log", 0},
      {"/C=UC /N=  Demo  ", 0x104, "Demo", 500},
      {"/C=UCH /N=Demo", 0x10104, "Demo", 500},
      {"/C=ULR /N=x", 0x10202, "x", 500},
      {"/C=RES /N=x", 0x11000, "x", 500},
      {"/C=T /N=\"C:\\Prog Files\\a.log\" /T=abc", 0x2, "C:\\Prog Files\\a.log", 500},
      {"/C=IS", 0x310000, "", 500},
      {"/C=US /N=a.dll", 0x110000, "a.dll", 500},
      {"/C=ISM /N=a.dll /T=-5", 0x330000, "a.dll", 0},
      {"/C=USM /N=a.dll /T=99999999999", 0x130000, "a.dll", 500},
      {"/C=XYZ /N=a", 0x101, "a", 500},
  };
  for (const ModeCase& c : cases) {
    TUninstallState s = RunStateFor(c.args);
    EXPECT_EQ(s.mode, c.mode) << c.args;
    EXPECT_EQ(s.nameText, c.name) << c.args;
    EXPECT_EQ(s.phaseMinTime, c.phaseTime) << c.args;
  }
}

TEST_F(EntryTest, LogLocationAndNoLogMessages) {
  const std::string log =
      File("App dir\\install.log", "Uninstall=\r\n[UNINSTALL]\r\nFiles=\r\n\"Name=C:\\a\r\n");
  // The whole argument text, quotes removed by the command-line split.
  std::string own, args;
  // The folder name holds a blank, so the path must be quoted to count as one argument.
  CmdLineSplitText("tideout.exe \"" + log + "\"", own, args);
  TUninstallState s = RunStateFor(args);
  EXPECT_EQ(s.logPath, log);
  EXPECT_TRUE(s.logFound);
  EXPECT_TRUE(s.visible && s.normalRun);
  EXPECT_EQ(s.productKeyPath, "");  // an empty Uninstall value names no product key

  s = RunStateFor("");
  EXPECT_FALSE(s.logFound);
  EXPECT_EQ(
      NoLogText(s),
      "The log file\r\n''\r\nhas not been found so\r\nthe uninstallation procedure cannot start.");

  // No key exists for this product yet, which is what sets differentUser.
  s = RunStateFor("/C=UC /N=" + product_);
  EXPECT_TRUE(s.differentUser);
  EXPECT_EQ(NoLogText(s),
            "The product: '" + product_ +
                "'\r\ncannot be uninstalled because it is belonging to a different User.\r\n"
                "Search for the ' HKCU\\UserUninstall\\" +
                product_ + " '\r\nregistry key into each User's profile for getting its owners.");
  // The LogFile value stored without its terminating NUL.
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, ("UserUninstall\\" + product_).c_str(), "LogFile",
                            REG_SZ, log.c_str(), DWORD(log.size())),
            ERROR_SUCCESS);
  // The same product now resolves through the LogFile value just written; the H suffix makes the
  // run invisible.
  s = RunStateFor("/C=UCH /N=" + product_);
  EXPECT_FALSE(s.differentUser);
  EXPECT_EQ(s.logPath, log);
  EXPECT_TRUE(s.logFound);
  EXPECT_FALSE(s.visible);

  // The outcome is passed in as a flag, so the wording is checked without a real a.dll.
  s = RunStateFor("/C=ISM /N=C:\\x\\a.dll");
  EXPECT_EQ(ServerResultText(s, true), "DllRegisterServer in file\r\nC:\\x\\a.dll\r\nsucceeded.");
  s = RunStateFor("/C=USM /N=C:\\x\\a.dll");
  EXPECT_EQ(ServerResultText(s, false), "Error unregistering server in file:\r\nC:\\x\\a.dll");
}
