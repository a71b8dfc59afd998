// The removal engine in this process against real files and the real registry, with scripted
// answers: shared counts, mixed counts, COM unregistration, restart deletion, Skip and Cancel,
// hostile paths, mode T and the per-user pass.
#include "uninstaller/removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <sddl.h>

#include "tests/uninstaller/installation.h"
#include "uninstaller/entry.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"
#include "uninstaller/window/wnd.h"

using namespace tideout;
using namespace tarqtest;

namespace {

// Answers given in order; every question asked is recorded.
class ScriptedUi : public TRemovalUi {
 public:
  bool AskYesNo(TUninstallState& s, std::string_view key) override {
    asked.push_back(std::string(key) + ":" + ExpandFilePlaceholders(s, RawUninstallText(s, key)));
    if (yesNo.empty()) return false;
    bool a = yesNo.front();
    yesNo.pop_front();
    return a;
  }
  int32_t AskSkipCancel(TUninstallState& s, std::string_view key) override {
    asked.push_back(std::string(key) + ":" + ExpandFilePlaceholders(s, RawUninstallText(s, key)));
    if (skipCancel.empty()) return 0;
    int32_t a = skipCancel.front();
    skipCancel.pop_front();
    return a;
  }
  void ProgressStart(TUninstallState& /*unused*/, int32_t total) override { this->total = total; }
  void Step(int32_t n) override { steps += n; }
  void ShowPhase(std::string_view text) override { phases.push_back(std::string(text)); }
  void ShowEnd(std::string_view text) override { endText = std::string(text); }
  void RunCancelled(TUninstallState& /*unused*/) override { cancelledRuns++; }
  // The wizard's custom selection, when some entries are left out: every entry of the log's lists
  // is selected but those that hold one of the `unselected` texts.
  bool CollectSelection(TUninstallState& s, TLogLists& remove, TLogLists& remain) override {
    if (unselected.empty()) return false;
    const std::string* lists[] = {&s.logLists.files, &s.logLists.links, &s.logLists.registry};
    std::string* removed[] = {&remove.files, &remove.links, &remove.registry};
    std::string* kept[] = {&remain.files, &remain.links, &remain.registry};
    for (size_t kind = 0; kind < 3; ++kind)
      LstForEach(
          *lists[kind], 0,
          [&](std::string_view entry, int32_t) {
            const bool out = std::any_of(unselected.begin(), unselected.end(), [&](const auto& u) {
              return entry.find(u) != std::string_view::npos;
            });
            LstAddItem(out ? *kept[kind] : *removed[kind], entry, lfAppend | lfNoLookup, LstLines);
            return true;
          },
          LstLines);
    return true;
  }

  std::vector<std::string> unselected;
  std::deque<bool> yesNo;
  std::deque<int32_t> skipCancel;
  std::vector<std::string> asked, phases;
  std::string endText;
  int32_t total = -1, steps = 0, cancelledRuns = 0;
};

// SetFileInformationByHandle failing for one class of call: after `passes` calls, `failures` times
// (-1: every time), with `error`.
struct Failing {
  FILE_INFO_BY_HANDLE_CLASS infoClass = FileBasicInfo;
  int failures = 0;
  DWORD error = 0;
  int calls = 0;
  int passes = 0;
} gFailing;

BOOL WINAPI FailingSetFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                      DWORD size) {
  if (infoClass == gFailing.infoClass && gFailing.passes > 0) {
    --gFailing.passes;
  } else if (infoClass == gFailing.infoClass && gFailing.failures != 0) {
    if (gFailing.failures > 0) --gFailing.failures;
    ++gFailing.calls;
    SetLastError(gFailing.error);
    return FALSE;
  }
  return SetFileInformationByHandle(file, infoClass, info, size);
}

class RemovalTest : public InstallationTest {
 protected:
  // Writes the log; "<04>" stands for the field separator.
  std::string WriteLog(const std::vector<std::string>& lines) {
    const std::string text = LogLines(lines);
    log_ = Path("install.log");
    EXPECT_TRUE(Save(log_, text));
    return text;
  }

  // A hidden run of the log that asks nothing and ends complete, the log gone, or with the error
  // end text, the log kept.
  void RunHidden(bool complete) {
    ScriptedUi ui;
    TUninstallState s = Start("ULH", ui);
    RunUninstall(s);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(s.complete, complete);
    EXPECT_EQ(EndMessageKey(s), complete ? "DLGENDOK" : "DLGENDERRORNC");
    EXPECT_EQ(Exists(log_), !complete);
  }

  // A run of the log as the command line would start it.
  TUninstallState Start(const std::string& mode, ScriptedUi& ui, bool visible = false) {
    TUninstallState s;
    s.ownPath = "C:\\windows\\tideout.exe";
    s.residuePath = Path("orvelunres.vsk");
    s.ui = &ui;
    SetupRun(s, "/C=" + mode + " /N=" + log_ + " /T=0");
    if (visible) s.visible = true;
    return s;
  }

  std::string log_;
};

}  // namespace

// One log, one registry state: every shared and mixed count case in the Files phase.
TEST_F(RemovalTest, SharedAndMixedCountsDecideFromTheValueRead) {
  const std::string s3 = File("Shared\\s3.dll"), s1 = File("Shared\\s1.dll"),
                    sz = File("Shared\\sz.dll"), bin = File("Shared\\bin.dll"),
                    none = File("Shared\\none.dll"), app = File("Demo\\app.exe"),
                    mixedKept = File("Demo\\mixed.txt"), mixedGone = File("Demo\\mixed2.txt"),
                    help = File("Demo\\help.HLP"), gid = File("Demo\\help.GID"),
                    cnt = File("Demo\\help.cnt"), lnk = File("Links\\Demo.lnk"),
                    lnkKept = File("Links\\Kept.lnk"), lnkGone = File("Links\\Gone.lnk");
  SharedCount(s3, 3);
  SharedCount(s1, 1);
  counts_.push_back(sz);
  ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kSharedDllsSub.c_str(), sz.c_str(), REG_SZ, "5", 2),
            ERROR_SUCCESS);
  counts_.push_back(bin);
  ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kSharedDllsSub.c_str(), bin.c_str(), REG_BINARY,
                            "\x01", 1),
            ERROR_SUCCESS);
  MixedCount(mixedKept, 2);
  MixedCount(mixedGone, 2);
  MixedCount(lnkKept, 2);
  MixedCount(lnkGone, 1);
  MakeKey(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "own");
  SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "Version", "1.0");
  SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "Other", "x");
  // Registry entries counted in SharedMixed under the key and value name joined by a backslash.
  SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "MixedKept", "1");
  SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "MixedGone", "1");
  const std::string regKept = appKey_ + "\\Demo\\MixedKept",
                    regGone = appKey_ + "\\Demo\\MixedGone";
  MixedCount(regKept, 2);
  MixedCount(regGone, 1);

  WriteLog({Header(),
            "[UNINSTALL]",
            "Files=",
            "\"Name=" + app,
            "\"Name=" + help,
            "\"Name=" + s3,
            "\"Name=" + s1 + "<04>InstMode=16777216",
            "\"Name=" + sz,
            "\"Name=" + bin,
            "\"Name=" + none,
            "\"Name=" + mixedKept + "<04>InstMode=2147483648",
            "\"Name=" + mixedGone,
            "\"InstMode=64",
            "Links=",
            "\"Name=" + lnk,
            "\"Name=" + lnkKept + "<04>InstMode=2147483648",
            "\"Name=" + lnkGone + "<04>InstMode=2147483648",
            "Registry=",
            "\"Key=" + appKey_ + "\\Demo<04>Name=Version",
            "\"Key=" + appKey_ + "\\Demo\\<04>Name=",
            "\"Key=" + appKey_ + "\\Demo<04>Name=MixedKept<04>InstMode=2147483648",
            "\"Key=" + appKey_ + "\\Demo\\<04>Name=MixedGone<04>InstMode=2147483648",
            "\"Name=NoKey",
            "[REG_SHAREDDLL]",
            "Files=",
            "\"Name=" + s3,
            "\"Name=" + s1,
            "\"Name=" + sz,
            "\"Name=" + bin,
            "\"Name=" + none,
            "[REG_SHAREDMIXED]",
            "Files=",
            "\"Name=" + mixedKept,
            "\"Name=" + mixedGone,
            "Links=",
            "\"Name=" + lnkKept,
            "\"Name=" + lnkGone,
            "Registry=",
            "\"Key=" + appKey_ + "\\Demo<04>Name=MixedKept",
            "\"Key=" + appKey_ + "\\Demo<04>Name=MixedGone",
            "[UNINSTALLCMD]",
            "DLGENDOK=Removed."});
  ScriptedUi ui;
  TUninstallState s = Start("UL", ui, true);
  RunUninstall(s);

  EXPECT_TRUE(ui.asked.empty());  // s1 has bit 24: no question
  EXPECT_EQ(ui.total, 18);        // the entries without Name or Key count too
  EXPECT_EQ(ui.steps, 18);
  EXPECT_EQ(ui.phases, (std::vector<std::string>{"Files...", "Links...", "Registry..."}));
  EXPECT_EQ(ui.endText, "Removed.");
  EXPECT_EQ(s.stayCount, 0);
  EXPECT_TRUE(s.complete);

  EXPECT_TRUE(Exists(s3));
  EXPECT_EQ(DwordOf(kSharedDllsSub, s3), 2u);
  EXPECT_FALSE(Exists(s1));
  EXPECT_EQ(DwordOf(kSharedDllsSub, s1), 0xDEADu);
  EXPECT_TRUE(Exists(sz));  // a count stored as text is not a count to lower
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kSharedDllsSub, sz.c_str()), "5");
  EXPECT_TRUE(Exists(bin));
  EXPECT_FALSE(Exists(none));
  EXPECT_TRUE(Exists(mixedKept));
  EXPECT_EQ(DwordOf(kSharedMixedSub, mixedKept), 1u);
  EXPECT_FALSE(Exists(mixedGone));  // bit 31 clear: removed whatever the count
  EXPECT_EQ(DwordOf(kSharedMixedSub, mixedGone), 1u);
  for (const std::string& f : {app, help, gid, cnt, lnk, lnkGone}) EXPECT_FALSE(Exists(f)) << f;
  // Links and registry values with bit 31 stay while their SharedMixed count is above zero.
  EXPECT_TRUE(Exists(lnkKept));
  EXPECT_EQ(DwordOf(kSharedMixedSub, lnkKept), 1u);
  EXPECT_EQ(DwordOf(kSharedMixedSub, lnkGone), 0xDEADu);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "MixedKept"), "1");
  EXPECT_EQ(DwordOf(kSharedMixedSub, regKept), 1u);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "MixedGone"), "<none>");
  EXPECT_EQ(DwordOf(kSharedMixedSub, regGone), 0xDEADu);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "Version"), "<none>");
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", nullptr), "<none>");
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "Other"), "x");
  EXPECT_FALSE(Exists(log_));  // complete: the log is gone
}

// Registry items of the mixed list belong to one key: the same value name under another key does
// not use up the item, so another product's shared value keeps its count.
TEST_F(RemovalTest, MixedRegistryItemsMatchKeyAndValueName) {
  const std::string alpha = appSub_ + "\\Elmwood\\Alpha", beta = appSub_ + "\\Elmwood\\Beta";
  SetValue(HKEY_LOCAL_MACHINE, alpha, "Version", "1");
  SetValue(HKEY_LOCAL_MACHINE, beta, "Version", "1");
  const std::string betaKey = appKey_ + "\\Elmwood\\Beta";
  MixedCount(betaKey + "\\Version", 2);
  // The item names Beta's key as another spelling of the same path.
  std::string betaItem = betaKey + "\\";
  for (char& c : betaItem) c = char(std::tolower(static_cast<unsigned char>(c)));
  WriteLog({Header(), "[UNINSTALL]", "Registry=",
            "\"Key=" + appKey_ + "\\Elmwood\\Alpha<04>Name=Version<04>InstMode=2147483648",
            "\"Key=" + betaKey + "<04>Name=Version<04>InstMode=2147483648", "[REG_SHAREDMIXED]",
            "Registry=", "\"Key=" + betaItem + "<04>Name=Version"});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  RunUninstall(s);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, alpha, "Version"), "<none>");
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, beta, "Version"), "1");
  EXPECT_EQ(DwordOf(kSharedMixedSub, betaKey + "\\Version"), 1u);
  EXPECT_TRUE(ui.asked.empty());
}

// A mixed registry item that carries no Key (as older logs write them) matches an entry by its
// value name alone: the shared count decides, and the value stays while the count is above zero.
TEST_F(RemovalTest, MixedRegistryItemWithoutKeyMatchesByValueName) {
  const std::string shared = appSub_ + "\\Elmwood\\Shared", own = appSub_ + "\\Elmwood\\Own";
  SetValue(HKEY_LOCAL_MACHINE, shared, "Version", "1");
  SetValue(HKEY_LOCAL_MACHINE, own, "Build", "1");
  const std::string sharedKey = appKey_ + "\\Elmwood\\Shared", ownKey = appKey_ + "\\Elmwood\\Own";
  MixedCount(sharedKey + "\\Version", 2);
  MixedCount(ownKey + "\\Build", 1);
  WriteLog({Header(), "[UNINSTALL]",
            "Registry=", "\"Key=" + sharedKey + "<04>Name=Version<04>InstMode=2147483648",
            "\"Key=" + ownKey + "<04>Name=Build<04>InstMode=2147483648", "[REG_SHAREDMIXED]",
            "Registry=", "\"Name=version", "\"Name=Build"});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  RunUninstall(s);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, shared, "Version"), "1");
  EXPECT_EQ(DwordOf(kSharedMixedSub, sharedKey + "\\Version"), 1u);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, own, "Build"), "<none>");  // its count reached zero
  EXPECT_EQ(DwordOf(kSharedMixedSub, ownKey + "\\Build"), 0xDEADu);
  EXPECT_TRUE(ui.asked.empty());
}

// A "/" that ends a key's name is part of the name: removing the value of "Gamma/" leaves the value
// of the same name under "Gamma", which may be another product's.
TEST_F(RemovalTest, KeyNameEndingInSlashIsItsOwnKey) {
  const std::string slash = appSub_ + "\\Gamma/", plain = appSub_ + "\\Gamma";
  SetValue(HKEY_LOCAL_MACHINE, slash, "Version", "1");
  SetValue(HKEY_LOCAL_MACHINE, plain, "Version", "2");
  WriteLog({Header(), "[UNINSTALL]", "Registry=", "\"Key=" + appKey_ + "\\Gamma/<04>Name=Version"});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  RunUninstall(s);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, slash, "Version"), "<none>");
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, plain, "Version"), "2");
  EXPECT_TRUE(ui.asked.empty());
}

// A count that reaches zero in a visible run asks DLGDLLREMOVE; the leftover pass asks nothing and
// decides with the shared item's own InstMode.
TEST_F(RemovalTest, LastUserQuestionAndLeftoverPass) {
  const std::string asked = File("Shared\\asked.dll"), kept = File("Shared\\kept.dll"),
                    leftQuiet = File("Shared\\left quiet.dll"),
                    leftAuto = File("Shared\\left auto.dll");
  for (const std::string& f : {asked, kept, leftQuiet, leftAuto}) SharedCount(f, 1);
  WriteLog({Header(), "[UNINSTALL]", "Files=", "\"Name=" + asked, "\"Name=" + kept,
            "[REG_SHAREDDLL]", "Files=", "\"Name=" + asked, "\"Name=" + kept, "\"Name=" + leftQuiet,
            "\"Name=" + leftAuto + "<04>InstMode=16777216", "[UNINSTALLCMD]",
            "DLGDLLREMOVE=Remove %FILE%?"});
  ScriptedUi ui;
  ui.yesNo = {true, false};
  TUninstallState s = Start("UL", ui, true);
  RunUninstall(s);
  EXPECT_EQ(ui.asked, (std::vector<std::string>{"DLGDLLREMOVE:Remove asked.dll?",
                                                "DLGDLLREMOVE:Remove kept.dll?"}));
  EXPECT_FALSE(Exists(asked));
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(Exists(leftQuiet));  // no question in that pass: No
  EXPECT_FALSE(Exists(leftAuto));  // its own bit 24
  for (const std::string& f : {asked, kept, leftQuiet, leftAuto})
    EXPECT_EQ(DwordOf(kSharedDllsSub, f), 0xDEADu) << f;
  EXPECT_TRUE(s.complete);
}

// A file in use: with bit 6 it is deleted at restart; without, Skip drops the entry and Cancel
// keeps it and every later entry, giving back the counts it released.
TEST_F(RemovalTest, FilesInUseRestartSkipAndCancel) {
  const std::string busy = File("Demo\\sub\\busy.dll"), closed = File("Demo\\closed.dll"),
                    skipped = File("Demo\\skipped.dll"), cancelled = File("Demo\\cancelled.dll"),
                    later = File("Demo\\later.dll"), lnk = File("Demo\\x.lnk");
  SharedCount(cancelled, 1);
  MixedCount(cancelled, 1);
  MakeKey(HKEY_LOCAL_MACHINE, appSub_, nullptr);
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "V", "1");
  WriteLog({Header(),
            "[UNINSTALL]",
            "Files=",
            "\"Name=" + busy + "<04>InstMode=64",
            "\"Name=" + closed,
            "\"Name=" + skipped,
            "\"Name=" + cancelled + "<04>InstMode=16777216",
            "\"Name=" + later,
            "Links=",
            "\"Name=" + lnk,
            "Registry=",
            "\"Key=" + appKey_ + "<04>Name=V",
            "[REG_SHAREDDLL]",
            "Files=",
            "\"Name=" + cancelled,
            "[REG_SHAREDMIXED]",
            "Files=",
            "\"Name=" + cancelled,
            "[UNINSTALLCMD]",
            "DLGERRREMOVE=Cannot remove %FILE%"});
  ScriptedUi ui;
  // The box for closed.dll is closed without a button (value 0): the entry stays, the run goes on.
  ui.skipCancel = {0, idSkip, idCancelRun};
  TUninstallState s = Start("ULH", ui);
  {
    HoldOpen h1(TARQ_HOLDOPEN, busy), h2(TARQ_HOLDOPEN, skipped), h3(TARQ_HOLDOPEN, cancelled),
        h4(TARQ_HOLDOPEN, closed);
    ASSERT_TRUE(h1.Ready() && h2.Ready() && h3.Ready() && h4.Ready());
    RunUninstall(s);
  }
  EXPECT_EQ(ui.asked, (std::vector<std::string>{"DLGERRREMOVE:Cannot remove closed.dll",
                                                "DLGERRREMOVE:Cannot remove skipped.dll",
                                                "DLGERRREMOVE:Cannot remove cancelled.dll"}));
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.stayCount, 5);  // closed.dll, cancelled.dll and the three entries after it
  EXPECT_NE(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES").find("/C=RES"),
            std::string::npos);
  EXPECT_TRUE(Exists(later));
  EXPECT_TRUE(Exists(lnk));
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "V"), "1");
  // The counts the kept entry released are given back, and its list items put back.
  EXPECT_EQ(DwordOf(kSharedDllsSub, cancelled), 1u);
  EXPECT_EQ(DwordOf(kSharedMixedSub, cancelled), 1u);
  std::string log = Load(log_);
  EXPECT_EQ(LogGetValue(log, lsUninstall, "Files"),
            "Name=" + closed + "\r\nName=" + cancelled + "\x04InstMode=16777216\r\nName=" + later);
  EXPECT_EQ(LogGetValue(log, lsUninstall, "Links"), "Name=" + lnk);
  EXPECT_EQ(LogGetValue(log, lsUninstall, "Registry"), "Key=" + appKey_ + "\x04Name=V");
  EXPECT_EQ(LogGetValue(log, lsRegSharedDll, "Files"), "Name=" + cancelled);
  EXPECT_EQ(LogGetValue(log, lsRegSharedMixed, "Files"), "Name=" + cancelled);
  EXPECT_FALSE(Exists(skipped + ".gone"));
  EXPECT_EQ(LogGetValue(log, lsUninstall, "Files").find("skipped"), std::string::npos);
}

// Registry values that survive their deletion (the key denies setting values) ask DLGERRREMOVEREG:
// Skip drops the entry, a box closed without a button keeps it and the run goes on, Cancel keeps it
// and every later entry.
TEST_F(RemovalTest, RegistryValuesThatStayAsk) {
  const std::string locked = appSub_ + "\\Locked";
  MakeKey(HKEY_LOCAL_MACHINE, locked, nullptr);
  for (const char* v : {"Skipped", "Closed", "Cancelled", "Later"})
    SetValue(HKEY_LOCAL_MACHINE, locked, v, "1");
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Free", "1");
  // Everyone may read the key, change its DACL and delete it, but not set or delete its values.
  struct Lock {
    std::string sub;
    void Set(const char* sddl) const {
      PSECURITY_DESCRIPTOR sd = nullptr;
      HKEY k;
      if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd,
                                                                nullptr))
        return;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, WRITE_DAC, &k) == ERROR_SUCCESS) {
        RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, sd);
        RegCloseKey(k);
      }
      LocalFree(sd);
    }
    ~Lock() { Set("D:(A;;KA;;;WD)"); }
  } lock{locked};
  lock.Set("D:P(A;;0x60019;;;WD)");
  const std::string key = "HKEY_LOCAL_MACHINE\\" + locked;
  WriteLog({Header(), "[UNINSTALL]", "Registry=", "\"Key=" + key + "<04>Name=Skipped",
            "\"Key=" + key + "<04>Name=Closed", "\"Key=" + appKey_ + "<04>Name=Free",
            "\"Key=" + key + "<04>Name=Cancelled", "\"Key=" + key + "<04>Name=Later",
            "[UNINSTALLCMD]", "DLGERRREMOVEREG=Cannot remove %REGISTRY%"});
  ScriptedUi ui;
  ui.skipCancel = {idSkip, 0, idCancelRun};
  TUninstallState s = Start("ULH", ui);
  RunUninstall(s);
  EXPECT_EQ(ui.asked,
            (std::vector<std::string>{"DLGERRREMOVEREG:Cannot remove " + key + "\\Skipped",
                                      "DLGERRREMOVEREG:Cannot remove " + key + "\\Closed",
                                      "DLGERRREMOVEREG:Cannot remove " + key + "\\Cancelled"}));
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.stayCount, 3);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Free"), "<none>");  // after the closed box
  for (const char* v : {"Skipped", "Closed", "Cancelled", "Later"})
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, locked, v), "1");
  EXPECT_EQ(LogGetValue(Load(log_), lsUninstall, "Registry"),
            "Key=" + key + "\x04Name=Closed\r\nKey=" + key + "\x04Name=Cancelled\r\nKey=" + key +
                "\x04Name=Later");
}

// Paths that are relative, climb with "..", hold wildcards or name devices are never acted on.
TEST_F(RemovalTest, HostilePathsStayInTheLogAsErrors) {
  const std::string victim = File("outside\\victim.ini"), dat1 = File("Demo\\a.dat"),
                    dat2 = File("Demo\\b.dat");
  const std::string climb = Path("Demo") + "\\..\\outside\\victim.ini";
  const std::vector<std::string> names = {"app2.exe",
                                          climb,
                                          Path("Demo\\*.dat"),
                                          Path("Demo\\?.dat"),
                                          "\\\\?\\" + Path("Demo\\a.dat"),
                                          "\\\\.\\" + Path("Demo\\a.dat"),
                                          Path("Demo\\NUL"),
                                          Path("Demo\\con.txt"),
                                          "C:",
                                          "C:\\"};
  std::vector<std::string> lines = {Header(), "[UNINSTALL]", "Files="};
  for (const std::string& n : names) lines.push_back("\"Name=" + n);
  lines.insert(lines.end(),
               {"Links=", "\"Name=" + climb, "[REG_SHAREDDLL]", "Files=", "\"Name=" + climb,
                "[FOLDERS]", "Files=", "\"" + Path("outside\\.."), "\"" + Path("outside")});
  WriteLog(lines);
  SharedCount(climb, 1);
  ScriptedUi ui;
  TUninstallState s = Start("UL", ui, true);
  RunUninstall(s);
  for (const std::string& f : {victim, dat1, dat2}) EXPECT_TRUE(Exists(f)) << f;
  EXPECT_EQ(DwordOf(kSharedDllsSub, climb), 1u);
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(s.stayCount,
            int32_t(names.size()) + 2);  // the Links entry and the [FOLDERS] item with ".."
  EXPECT_EQ(EndMessageKey(s), "DLGENDERRORNC");
  EXPECT_EQ(ui.endText,
            "One or more files have not been removed\r\nbecause an error has occurred.\r\n"
            "You may run the uninstallation program\r\nagain for removing them.");
  std::string log = Load(log_);
  std::string kept;
  for (const std::string& n : names) kept += (kept.empty() ? "" : "\r\n") + ("Name=" + n);
  EXPECT_EQ(LogGetValue(log, lsUninstall, "Files"), kept);
  EXPECT_EQ(LogGetValue(log, lsUninstall, "Links"), "Name=" + climb);
  EXPECT_EQ(LogGetValue(log, lsRegSharedDll, "Files"), "Name=" + climb);
  EXPECT_EQ(LogGetValue(log, lsFolders, "Files"), Path("outside\\..") + "\r\n" + Path("outside"));
}

// A folder of the log that may not be acted on makes an otherwise complete run incomplete before
// anything is decided: the log stays with the folders, the clean-up does not run (no residue file),
// and the end text is the error text.
TEST_F(RemovalTest, UnsafeFolderKeepsTheLog) {
  struct Case {
    const char* what;
    std::vector<std::string> head;     // top-level keys
    std::vector<std::string> folders;  // the [FOLDERS] section
    std::string keptFolders;           // [FOLDERS] Files of the rewritten log
  };
  const std::string demo = Path("Demo"), climb = Path("Demo\\..\\Keep"), star = Path("Dem*");
  const Case cases[] = {
      {"Files with ..", {Header()}, {"Files=", "\"" + climb, "\"" + demo}, climb + "\r\n" + demo},
      {"Links with a wildcard", {Header()}, {"Files=", "\"" + demo, "Links=", "\"" + star}, demo},
      {"legacy Path", {"Path=" + climb}, {"Files=", "\"" + demo}, climb + "\r\n" + demo},
      {"legacy Start", {"Path=" + demo, "Start=..\\Evil"}, {}, ""},
      {"Registry with a control byte",
       {Header()},
       {"Files=", "\"" + demo, "Registry=", "\"" + appKey_ + "\x01"},
       demo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string app = File("Demo\\app.exe"), keep = Folder("Keep");
    std::vector<std::string> lines = c.head;
    lines.insert(lines.end(),
                 {"[UNINSTALL]", "Files=", "\"Name=" + app, "[UNINSTALLCMD]", "DLGENDOK=Removed."});
    if (!c.folders.empty()) lines.push_back("[FOLDERS]");
    lines.insert(lines.end(), c.folders.begin(), c.folders.end());
    WriteLog(lines);
    ScriptedUi ui;
    TUninstallState s = Start("UL", ui, true);
    RunUninstall(s);
    EXPECT_FALSE(Exists(app));
    EXPECT_TRUE(Exists(keep));
    EXPECT_TRUE(Exists(demo));  // the clean-up did not run
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(s.stayCount, 1);
    EXPECT_EQ(EndMessageKey(s), "DLGENDERRORNC");
    EXPECT_NE(ui.endText.find("You may run the uninstallation program"), std::string::npos);
    EXPECT_FALSE(Exists(s.residuePath));
    const std::string log = Load(log_);
    EXPECT_EQ(LogGetValue(log, lsUninstall, "Files"), "");
    // A legacy Start is made absolute under the Start Menu folder.
    EXPECT_EQ(LogGetValue(log, lsFolders, "Files"),
              c.keptFolders.empty() ? demo + "\r\n" + s.start : c.keptFolders);
    if (std::string(c.what) == "Links with a wildcard") {
      EXPECT_EQ(LogGetValue(log, lsFolders, "Links"), star);
    }
  }
}

// A link, or a shared file that no entry names, still there after its deletion: no question, the
// run is not complete and ends with the error text, and the log keeps the entry or the item.
TEST_F(RemovalTest, LinkOrLeftoverThatStaysEndsWithTheErrorText) {
  const std::string held = File("Shared\\held.lnk");
  const struct {
    const char* what;
    std::string section, key, item;
  } cases[] = {
      {"link", "[UNINSTALL]", "Links", "Name=" + held},
      {"leftover shared file", "[REG_SHAREDDLL]", "Files",
       "Name=" + held + "<04>InstMode=16777216"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SharedCount(held, 1);
    WriteLog(
        {Header(), c.section, c.key + "=", "\"" + c.item, "[UNINSTALLCMD]", "DLGENDOK=Removed."});
    HoldOpen hold(TARQ_HOLDOPEN, held);
    ASSERT_TRUE(hold.Ready());
    ScriptedUi ui;
    TUninstallState s = Start("UL", ui, true);
    RunUninstall(s);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(s.stayCount, 1);
    EXPECT_NE(ui.endText.find("You may run the uninstallation program"), std::string::npos);
    std::string item = c.item;
    for (size_t p; (p = item.find("<04>")) != std::string::npos;) item.replace(p, 4, "\x04");
    EXPECT_EQ(
        LogGetValue(Load(log_), c.section == "[UNINSTALL]" ? lsUninstall : lsRegSharedDll, c.key),
        item);
  }
}

// A file that the log's text names but the reader does not take (after a blank line in a list; in
// an entry whose field has a blank before its equals sign) and that is still there: no question,
// the run is not complete and ends with the error text, and the log still names the file.
TEST_F(RemovalTest, NameTheReaderDidNotTakeEndsWithTheErrorText) {
  const std::string app = File("Demo\\app.exe"), kept = File("Demo\\kept.txt", "keep");
  const struct {
    const char* what;
    std::vector<std::string> files;
  } cases[] = {
      {"after a blank line in a list", {"\"Name=" + app, "", "\"Name=" + kept}},
      {"a blank before an entry's equals sign", {"\"Name=" + app, "\"Name =" + kept}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    File("Demo\\app.exe");
    std::vector<std::string> lines = {Header(), "[UNINSTALL]", "Files="};
    lines.insert(lines.end(), c.files.begin(), c.files.end());
    lines.insert(lines.end(), {"[UNINSTALLCMD]", "DLGENDOK=Removed."});
    WriteLog(lines);
    ScriptedUi ui;
    TUninstallState s = Start("UL", ui, true);
    RunUninstall(s);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(s.complete);
    EXPECT_NE(ui.endText.find("You may run the uninstallation program"), std::string::npos);
    EXPECT_FALSE(Exists(app));
    EXPECT_EQ(Load(kept), "keep");
    EXPECT_NE(Load(log_).find(kept), std::string::npos);
  }
}

// A file that a shared list names is removed only through its count, whatever else the log says
// of it: a second entry of the file follows the first (listed twice among the files, the second
// time in capitals, twice in the shared list, two items left over, a SharedMixed file twice); a
// file whose shared item the reader did not take (after a blank line, under a header with blanks
// inside its brackets, in one list while another list's item is taken) is never deleted; a shared
// item taken with an entry, or left over, leaves the log only while no name it holds beside what
// the reader took stays, and where it stays the file is not deleted. A log of the older format is
// read with F7 F7 as the field separator too: a file named so that stays keeps it. Each run twice:
// the second run changes nothing more. A plain shared file counted 2 ends at 1 and the log goes.
TEST_F(RemovalTest, SharedFileIsRemovedOnlyThroughItsCount) {
  const std::string app = Path("Demo\\app.exe"), tw = Path("Common\\tw.dll"),
                    own = Path("Common\\own.dll"), kept = Path("Demo\\kept.txt");
  const std::string mixedTw = "\"Name=" + tw + "<04>InstMode=2147483648";
  std::string capitals = tw;
  CharUpperBuffA(capitals.data(), DWORD(capitals.size()));
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string signature;
    std::vector<DWORD> counts;  // tw's SharedDLLs and SharedMixed counts at the end
    bool complete;
    DWORD sharedBefore = 2;  // tw's SharedDLLs count before (SharedMixed: 2)
  } cases[] = {
      {"a plain shared file",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + tw, "[REG_SHAREDDLL]",
        "Files=", "\"Name=" + tw},
       "513",
       {1, 2},
       true},
      {"listed twice among the files",
       {"[UNINSTALL]", "Files=", "\"Name=" + tw, "\"Name=" + app, "\"Name=" + tw, "[REG_SHAREDDLL]",
        "Files=", "\"Name=" + tw},
       "513",
       {1, 2},
       true},
      {"listed twice among the files, the second time in capitals",
       {"[UNINSTALL]", "Files=", "\"Name=" + tw, "\"Name=" + app, "\"Name=" + capitals,
        "[REG_SHAREDDLL]", "Files=", "\"Name=" + tw},
       "513",
       {1, 2},
       true},
      {"listed twice in the shared list",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + tw, "[REG_SHAREDDLL]",
        "Files=", "\"Name=" + tw, "\"Name=" + tw},
       "513",
       {1, 2},
       true},
      {"two items left over",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "[REG_SHAREDDLL]", "Files=", "\"Name=" + tw,
        "\"Name=" + tw},
       "513",
       {1, 2},
       true},
      {"a SharedMixed file listed twice",
       {"[UNINSTALL]", "Files=", mixedTw, "\"Name=" + app, mixedTw, "[REG_SHAREDMIXED]",
        "Files=", "\"Name=" + tw},
       "513",
       {2, 1},
       true},
      {"after a blank line in the shared list",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + own, "\"Name=" + tw,
        "[REG_SHAREDDLL]", "Files=", "\"Name=" + own, "", "\"Name=" + tw},
       "513",
       {2, 2},
       false},
      {"after a blank line in the SharedMixed list",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + own, mixedTw, "[REG_SHAREDMIXED]",
        "Files=", "\"Name=" + own, "", "\"Name=" + tw},
       "513",
       {2, 2},
       false},
      {"under a header with blanks inside its brackets",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + tw, "[ REG_SHAREDDLL ]",
        "Files=", "\"Name=" + tw},
       "513",
       {2, 2},
       false},
      {"after a blank line in the SharedMixed list, the shared list's item taken",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + tw, "[REG_SHAREDDLL]", "Files=",
        "\"Name=" + tw, "[REG_SHAREDMIXED]", "Files=", "\"Name=" + own, "", "\"Name=" + tw},
       "513",
       {1, 2},
       false,
       1},
      {"a shared item taken with its entry names a file that stays",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + tw, "[REG_SHAREDDLL]",
        "Files=", "\"Name=" + tw + "<04>Backup=" + kept},
       "513",
       {2, 2},
       false},
      {"the same, counted by this product alone",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + tw, "[REG_SHAREDDLL]",
        "Files=", "\"Name=" + tw + "<04>Backup=" + kept},
       "513",
       {1, 2},
       false,
       1},
      {"a leftover item names a file that stays",
       {"[UNINSTALL]", "Files=", "\"Name=" + app, "[REG_SHAREDDLL]",
        "Files=", "\"Name=" + tw + "<04>Backup=" + kept},
       "513",
       {2, 2},
       false},
      {"an older format, Signature 257",
       {"[UNINSTALL]", "Files=", "\"Name=" + app + "\xF7\xF7InstMode=3"},
       "257",
       {2, 2},
       false},
      {"an older format, Signature 0",
       {"[UNINSTALL]", "Files=", "\"Name=" + app + "\xF7\xF7InstMode=3"},
       "0",
       {2, 2},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(Path("Demo"));
    File("Demo\\app.exe");
    File("Demo\\kept.txt", "keep");
    File("Common\\tw.dll", "shared");
    File("Common\\own.dll");
    SharedCount(tw, c.sharedBefore);
    MixedCount(tw, 2);
    SharedCount(own, 1);
    MixedCount(own, 1);
    std::string header = Header();
    header.replace(header.find("Signature=513"), 13, "Signature=" + c.signature);
    std::vector<std::string> lines = {header};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    WriteLog(lines);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      RunHidden(c.complete);
      EXPECT_EQ(Load(tw), "shared");
      EXPECT_EQ(Load(kept), "keep");
      EXPECT_EQ((std::vector<DWORD>{DwordOf(kSharedDllsSub, tw), DwordOf(kSharedMixedSub, tw)}),
                c.counts);
      // The older format names app.exe in a field the reader does not take apart: it stays.
      EXPECT_EQ(Exists(app), c.signature != "513");
      if (c.complete) break;
      // What stays is still named in the log.
      EXPECT_NE(Load(log_).find(c.signature == "513" ? tw : app), std::string::npos);
    }
  }
}

// Two names of one file are one file for its count, as Windows resolves them: a file entry and a
// shared item that name the same file go together whatever their spellings (trailing blanks or
// dots on either side, a letter outside ASCII in the other case, a doubled backslash, a ".." step,
// the short name Windows made for the file), and a second entry under another spelling follows the
// first; an item in a device form ("\\?\", "\\.\") names the file of its plain path. The count is
// found under the entry's spelling, the item's or the file's own name as the system resolves it
// (entry and item alike with a trailing dot or with "/"): the file, counted 2 (this product and
// another), stays with a count of 1, and the log goes. Another product's count under another of
// those names, or under the spelling of another entry of the file (one not acted on included),
// keeps the file when this product's reaches 0. Where the spellings differ and none
// holds a count, the file stays with its entry and the log, in doubt.
TEST_F(RemovalTest, SpellingsOfOneFileAreOneFile) {
  if (GetACP() != 1252) GTEST_SKIP() << "the table's ANSI code page is 1252";
  const std::string app = Path("Demo\\app.exe"), lib = File("Common\\sharedlibrary.dll", "shared"),
                    cafe = File("Common\\caf\xE9.dll", "shared"),
                    cafeUpper = Path("Common\\caf\xC9.dll");
  std::string shortLib(MAX_PATH, '\0');
  shortLib.resize(GetShortPathNameA(lib.c_str(), shortLib.data(), MAX_PATH));
  ASSERT_NE(shortLib.find('~'), std::string::npos) << shortLib;
  std::string slashed = lib;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const struct {
    const char* what;
    std::string file;                       // the file as it stands
    std::vector<std::string> files, items;  // the file entries' and the shared items' names
    std::string counted;                    // where the SharedDLLs count stands
    bool complete;
    DWORD count = 2;           // this product's and others' count there
    std::string other = {};    // another product's count of 1, under another spelling
    bool unsafeStays = false;  // an entry that is not acted on stays, and the log with it
  } cases[] = {
      {"spelled alike", lib, {lib}, {lib}, lib, true},
      {"trailing blanks on the shared item", lib, {lib}, {lib + "  "}, lib, true},
      {"trailing blanks on the file entry", lib, {lib + "  "}, {lib}, lib, true},
      {"trailing dots and blanks on the shared item", lib, {lib}, {lib + ". ."}, lib, true},
      {"a letter outside ASCII in the other case", cafe, {cafeUpper}, {cafe}, cafe, true},
      {"a doubled backslash in the shared item",
       lib,
       {lib},
       {Path("Common\\\\sharedlibrary.dll")},
       lib,
       true},
      {"a .. step in the shared item",
       lib,
       {lib},
       {Path("Common\\..\\Common\\sharedlibrary.dll")},
       lib,
       true},
      {"listed twice, the second time by its short name", lib, {lib, shortLib}, {lib}, lib, true},
      {"the short name among the files, the long one shared", lib, {shortLib}, {lib}, lib, true},
      {"the long name among the files, the short one shared and counted",
       lib,
       {lib},
       {shortLib},
       shortLib,
       true},
      {"the shared item in the \\\\?\\ form", lib, {lib}, {"\\\\?\\" + lib}, lib, true},
      {"the shared item in the \\\\.\\ form", lib, {lib}, {"\\\\.\\" + lib}, lib, true},
      {"the shared item in the \\\\?\\ form, counted 1 (the file goes with its count)",
       lib,
       {lib},
       {"\\\\?\\" + lib},
       lib,
       true,
       1},
      {"entry and item with a trailing dot, counted under the plain name",
       lib,
       {lib + "."},
       {lib + "."},
       lib,
       true},
      {"entry and item with forward slashes, counted under the plain name",
       lib,
       {slashed},
       {slashed},
       lib,
       true},
      {"two products under two spellings", lib, {lib + "."}, {lib + "."}, lib + ".", true, 1, lib},
      {"listed twice, the other product counting the second entry's spelling",
       lib,
       {lib, slashed},
       {lib},
       lib,
       true,
       1,
       slashed},
      {"a second entry with a . step, which stays, holding the other product's count",
       lib,
       {lib, Path("Common\\.\\sharedlibrary.dll")},
       {lib},
       lib,
       true,
       1,
       Path("Common\\.\\sharedlibrary.dll"),
       true},
      {"a second entry in the \\\\.\\ form, which stays, holding the other product's count",
       lib,
       {lib, "\\\\.\\" + lib},
       {lib},
       lib,
       true,
       1,
       "\\\\.\\" + lib,
       true},
      {"spelled otherwise, counted under neither",
       lib,
       {lib},
       {lib + "  "},
       Path("Common\\other.dll"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(Path("Demo"));
    File("Demo\\app.exe");
    ASSERT_TRUE(Save(c.file, "shared"));
    std::vector<std::string> names = c.files;
    names.insert(names.end(), c.items.begin(), c.items.end());
    for (const std::string& n : names)
      RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kSharedDllsSub.c_str(), n.c_str());
    SharedCount(c.counted, c.count);
    if (!c.other.empty()) SharedCount(c.other, 1);
    std::vector<std::string> lines = {Header(), "[UNINSTALL]", "Files=", "\"Name=" + app};
    for (const std::string& f : c.files) lines.push_back("\"Name=" + f);
    lines.insert(lines.end(), {"[REG_SHAREDDLL]", "Files="});
    for (const std::string& i : c.items) lines.push_back("\"Name=" + i);
    WriteLog(lines);
    RunHidden(c.complete && !c.unsafeStays);
    EXPECT_FALSE(Exists(app));
    // The file goes only with the last count of every name.
    const bool last = c.count == 1 && c.other.empty();
    EXPECT_EQ(Exists(c.file), !last);
    if (!last) {
      EXPECT_EQ(Load(c.file), "shared");
    }
    EXPECT_EQ(DwordOf(kSharedDllsSub, c.counted), !c.complete   ? c.count
                                                  : c.count > 1 ? c.count - 1
                                                                : 0xDEADu);
    if (!c.other.empty()) {
      EXPECT_EQ(DwordOf(kSharedDllsSub, c.other), 1u);
    }
    if (c.complete) continue;
    // In doubt: nothing released, no count made, the entry and the item kept as they were.
    for (const std::string& n : names) EXPECT_EQ(DwordOf(kSharedDllsSub, n), 0xDEADu) << n;
    const std::string kept = Load(log_);
    EXPECT_EQ(LogGetValue(kept, lsUninstall, "Files"), "Name=" + lib);
    EXPECT_EQ(LogGetValue(kept, lsRegSharedDll, "Files"), "Name=" + lib + "  ");
  }
}

// The same for a SharedMixed count: the mixed item written in a device form, or entry and item
// alike with a trailing dot while the count stands under the plain name, go with the entry; the
// file, counted 2, stays with a count of 1, and the log goes.
TEST_F(RemovalTest, SpellingsOfOneFileAreOneFileForItsMixedCount) {
  const std::string lib = File("Common\\mixed.dll", "shared");
  const struct {
    const char* what;
    std::string entry, item;
  } cases[] = {
      {"the item in the \\\\?\\ form", lib, "\\\\?\\" + lib},
      {"the item in the \\\\.\\ form", lib, "\\\\.\\" + lib},
      {"entry and item with a trailing dot", lib + ".", lib + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Save(lib, "shared"));
    MixedCount(lib, 2);
    WriteLog({Header(), "[UNINSTALL]", "Files=", "\"Name=" + c.entry + "<04>InstMode=2147483648",
              "[REG_SHAREDMIXED]", "Files=", "\"Name=" + c.item});
    RunHidden(true);
    EXPECT_EQ(Load(lib), "shared");
    EXPECT_EQ(DwordOf(kSharedMixedSub, lib), 1u);
  }
}

// A registry key is one key in any case, a letter outside ASCII included: the SharedMixed item
// written with the key in capitals is the entry's, and the value, counted 2, stays with a count of
// 1 while the log goes.
TEST_F(RemovalTest, RegistryKeyIsOneKeyInAnyCase) {
  if (GetACP() != 1252) GTEST_SKIP() << "the key's name is written in code page 1252";
  const std::string key = appKey_ + "\\Caf\xE9", valueName = key + "\\V";
  SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Caf\xE9", "V", "1");
  MixedCount(valueName, 2);
  WriteLog({Header(), "[UNINSTALL]",
            "Registry=", "\"Key=" + key + "<04>Name=V<04>InstMode=2147483648", "[REG_SHAREDMIXED]",
            "Registry=", "\"Key=" + appKey_ + "\\CAF\xC9<04>Name=V"});
  RunHidden(true);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Caf\xE9", "V"), "1");
  EXPECT_EQ(DwordOf(kSharedMixedSub, valueName), 1u);
}

// A count released and not given back stays released: the shared file is gone, and its entry (or,
// in the last pass over the shared files, its shared item) stays in the log because its text names
// another file that is still there. Over three runs the count, 2 (this product and another), goes
// down once.
TEST_F(RemovalTest, CountOfAGoneFileIsReleasedOnce) {
  const std::string gone = Path("Common\\gt.dll"), note = File("Demo\\user.txt", "keep");
  const std::vector<std::string> logs[] = {
      {"[UNINSTALL]", "Files=", "\"Name=" + gone + "<04>Note=" + note, "[REG_SHAREDDLL]",
       "Files=", "\"Name=" + gone},
      {"[REG_SHAREDDLL]", "Files=", "\"Name=" + gone + "<04>Note=" + note},
  };
  for (const auto& log : logs) {
    SCOPED_TRACE(log.front());
    SharedCount(gone, 2);
    std::vector<std::string> lines = {Header()};
    lines.insert(lines.end(), log.begin(), log.end());
    WriteLog(lines);
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      RunHidden(false);
      EXPECT_EQ(DwordOf(kSharedDllsSub, gone), 1u);
      EXPECT_EQ(Load(note), "keep");
    }
  }
}

// A product's count on a file, link or value is released at most once over any number of runs:
// every item of the log that names what an entry releases leaves the log with it in the record
// before the release. A first run left incomplete (a file of the product held open, its question
// closed) and a second run change each count of tw.dll, tw.lnk and the value Common\Version (each
// counted 2: this product and another) at most once and delete none of them: a file listed twice
// in the shared list, a value listed in both registry lists or twice, a file listed twice whose
// first entry stays because its text names a file that stays (removed before the second run), a
// SharedMixed link after a blank line (its count cannot be told), a value of a log of the older
// format named with F7 F7 between its fields, which stays with its entry and the log, and a file,
// a link and a value each listed twice, once in capitals, whose entries in capitals the wizard's
// custom selection leaves out: they leave the log with the entries that release (in the record
// made before the release, which stays the log when the rewrite after the first run fails).
TEST_F(RemovalTest, ProductsCountIsReleasedOnceOverRuns) {
  const std::string app = Path("Demo\\app.exe"), busy = Path("Demo\\busy.dll"),
                    kept = Path("Demo\\kept.txt"), tw = Path("Common\\tw.dll"),
                    lnk = Path("Common\\tw.lnk"), valueName = appKey_ + "\\Common\\Version";
  const std::string counted = "<04>InstMode=2147483648";
  const std::string value = "\"Key=" + appKey_ + "\\Common<04>Name=Version";
  auto capitals = [](std::string text) {
    CharUpperBuffA(text.data(), DWORD(text.size()));
    return text;
  };
  const std::vector<std::string> twoSpellings = {"\"Name=" + tw,
                                                 "\"Name=" + capitals(tw),
                                                 "Links=",
                                                 "\"Name=" + lnk + counted,
                                                 "\"Name=" + capitals(lnk) + counted,
                                                 "Registry=",
                                                 value + counted,
                                                 capitals(value) + counted};
  const std::vector<std::string> twoSpellingsCounted = {
      "[REG_SHAREDDLL]", "Files=",    "\"Name=" + tw, "[REG_SHAREDMIXED]", "Links=",
      "\"Name=" + lnk,   "Registry=", value,          "[UNINSTALLCMD]",    "CustomUninstall=1"};
  const std::vector<std::string> leftOut = {capitals(tw), capitals(lnk), capitals(appKey_)};
  const struct {
    const char* what;
    std::vector<std::string> uninstall;  // [UNINSTALL] lines after the Files of app and busy
    std::vector<std::string> sections;   // the sections after it
    std::vector<DWORD>
        counts;     // tw's SharedDLLs and SharedMixed, tw.lnk's and the value's at the end
    bool complete;  // the second run
    std::string signature = "513";
    std::vector<std::string> unselected = {};  // a custom first run leaves their entries out
    bool rewriteFails = false;                 // the first run's rewrite of the log fails
    std::vector<std::string> first = {};  // [UNINSTALL] Files lines before those of app and busy
    int32_t answer = 0;                   // the first run's answer to the question on busy
  } cases[] = {
      {"a file listed twice in the shared list",
       {"\"Name=" + tw},
       {"[REG_SHAREDDLL]", "Files=", "\"Name=" + tw, "\"Name=" + tw},
       {1, 2, 2, 2},
       true},
      {"a value in both registry lists",
       {"Registry=", value + counted},
       {"[UNINSTALLREG]", "Registry=", value + counted, "[REG_SHAREDMIXED]", "Registry=", value},
       {2, 2, 2, 1},
       true},
      {"a value listed twice",
       {"Registry=", value + counted, value + counted},
       {"[REG_SHAREDMIXED]", "Registry=", value},
       {2, 2, 2, 1},
       true},
      {"a file listed twice, its first entry naming a file that stays",
       {"\"Name=" + tw + "<04>Backup=" + kept, "\"Name=" + tw},
       {"[REG_SHAREDDLL]", "Files=", "\"Name=" + tw},
       {1, 2, 2, 2},
       true},
      {"a SharedMixed link after a blank line",
       {"Links=", "\"Name=" + lnk + counted},
       {"[REG_SHAREDMIXED]", "Links=", "\"Name=" + Path("Demo\\app.lnk"), "", "\"Name=" + lnk},
       {2, 2, 2, 2},
       false},
      {"a value of the older format",
       {"Registry=", "\"Key=" + appKey_ + "\\Common\xF7\xF7Name=Version\xF7\xF7InstMode=3"},
       {},
       {2, 2, 2, 2},
       false,
       "257"},
      {"two spellings of each, the wizard leaving one out",
       twoSpellings,
       twoSpellingsCounted,
       {1, 2, 1, 1},
       true,
       "513",
       leftOut},
      {"the same, the record staying the log",
       twoSpellings,
       twoSpellingsCounted,
       {1, 2, 1, 1},
       true,
       "513",
       leftOut,
       true},
      {"a file listed before and after a held file whose question is answered Cancel",
       {"\"Name=" + tw},
       {"[REG_SHAREDDLL]", "Files=", "\"Name=" + tw},
       {1, 2, 2, 2},
       true,
       "513",
       {},
       false,
       {"\"Name=" + tw},
       idCancelRun},
      {"the same with a SharedMixed count",
       {"\"Name=" + tw + counted},
       {"[REG_SHAREDMIXED]", "Files=", "\"Name=" + tw},
       {2, 1, 2, 2},
       true,
       "513",
       {},
       false,
       {"\"Name=" + tw + counted},
       idCancelRun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(Path("Demo"));
    File("Demo\\app.exe");
    File("Demo\\busy.dll");
    File("Demo\\kept.txt", "keep");
    File("Common\\tw.dll", "shared");
    File("Common\\tw.lnk", "shared");
    SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "Version", "1");
    SharedCount(tw, 2);
    MixedCount(tw, 2);
    MixedCount(lnk, 2);
    MixedCount(valueName, 2);
    std::string header = Header();
    header.replace(header.find("Signature=513"), 13, "Signature=" + c.signature);
    std::vector<std::string> lines = {header, "[UNINSTALL]", "Files="};
    lines.insert(lines.end(), c.first.begin(), c.first.end());
    lines.insert(lines.end(), {"\"Name=" + app, "\"Name=" + busy});
    lines.insert(lines.end(), c.uninstall.begin(), c.uninstall.end());
    lines.insert(lines.end(), c.sections.begin(), c.sections.end());
    WriteLog(lines);
    {
      HoldOpen inUse(TARQ_HOLDOPEN, busy);
      ASSERT_TRUE(inUse.Ready());
      ScriptedUi ui;
      ui.unselected = c.unselected;
      if (c.answer != 0) ui.skipCancel.push_back(c.answer);
      TUninstallState s = Start(c.unselected.empty() ? "ULH" : "UL", ui, !c.unselected.empty());
      // The record before the releases is made; the rewrite after the run fails.
      gFailing = {FileRenameInfo, c.rewriteFails ? -1 : 0, ERROR_WRITE_FAULT, 0, 1};
      s.setFileInformation = FailingSetFileInformation;
      RunUninstall(s);
      EXPECT_FALSE(s.complete);
      EXPECT_EQ(ui.asked.size(), 1u);
      EXPECT_EQ(gFailing.calls, c.rewriteFails ? 1 : 0);
    }
    ASSERT_TRUE(DeleteFileA(kept.c_str()));
    ScriptedUi ui;
    TUninstallState s = Start("ULH", ui);
    RunUninstall(s);
    EXPECT_EQ(s.complete, c.complete);
    EXPECT_EQ(Exists(log_), !c.complete);
    EXPECT_FALSE(Exists(busy));
    EXPECT_EQ(Load(tw), "shared");
    EXPECT_EQ(Load(lnk), "shared");
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "Version"), "1");
    EXPECT_EQ(
        (std::vector<DWORD>{DwordOf(kSharedDllsSub, tw), DwordOf(kSharedMixedSub, tw),
                            DwordOf(kSharedMixedSub, lnk), DwordOf(kSharedMixedSub, valueName)}),
        c.counts);
  }
}

// The log's replacement (the record before a release, the rewrite) or its deletion fails once, or
// every time (a refused replacement is tried again, for a second at most): a record that cannot be
// made releases nothing and keeps its entries; a complete run whose log cannot be deleted ends with
// the error text, and its log, as the records left it, releases nothing again (a per-user value
// listed twice, which the per-user pass released after the last record, included). Runs after
// them release each count once.
TEST_F(RemovalTest, FailedReplacementOrDeletionReleasesEachCountOnce) {
  const struct {
    const char* what;
    FILE_INFO_BY_HANDLE_CLASS infoClass;
    int failures;
    DWORD error;
    std::vector<DWORD> counts;  // after the failing run
  } cases[] = {
      {"replacement fails once", FileRenameInfo, 1, ERROR_WRITE_FAULT, {2, 2, 2, 2, 2, 2}},
      {"replacement fails every time", FileRenameInfo, -1, ERROR_ACCESS_DENIED, {2, 2, 2, 2, 2, 2}},
      {"deletion fails once", FileDispositionInfo, 1, ERROR_WRITE_FAULT, {1, 1, 1, 1, 1, 1}},
      {"deletion fails every time",
       FileDispositionInfo,
       -1,
       ERROR_ACCESS_DENIED,
       {1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string app = File("Demo\\app.exe"), shr = File("Common\\shr.dll", "shared"),
                      mix = File("Common\\mix.txt", "shared"),
                      lnk = File("Common\\mix.lnk", "shared");
    const std::string value = appKey_ + "\\Common\\Version", user = appKey_ + "\\Common\\User";
    SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "Version", "1");
    SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "User", "1");
    SharedCount(shr, 2);
    MixedCount(mix, 2);
    MixedCount(lnk, 2);
    MixedCount(value, 2);
    MixedCount(user, 2);
    SetDword(kUninstallSub + product_, "UserCount", 2);
    const std::string userEntry = "\"Key=" + appKey_ + "\\Common<04>Name=User";
    WriteLog({Header(),
              "[UNINSTALL]",
              "Files=",
              "\"Name=" + app,
              "\"Name=" + shr,
              "\"Name=" + mix + "<04>InstMode=2147483648",
              "Links=",
              "\"Name=" + lnk + "<04>InstMode=2147483648",
              "Registry=",
              "\"Key=" + appKey_ + "\\Common<04>Name=Version<04>InstMode=2147483648",
              "[UNINSTALLREG]",
              "Registry=",
              userEntry + "<04>InstMode=2147483648",
              userEntry + "<04>InstMode=2147483648",
              "[REG_SHAREDDLL]",
              "Files=",
              "\"Name=" + shr,
              "[REG_SHAREDMIXED]",
              "Files=",
              "\"Name=" + mix,
              "Links=",
              "\"Name=" + lnk,
              "Registry=",
              "\"Key=" + appKey_ + "\\Common<04>Name=Version",
              userEntry});
    auto counts = [&] {
      return std::vector<DWORD>{DwordOf(kSharedDllsSub, shr),
                                DwordOf(kSharedMixedSub, mix),
                                DwordOf(kUninstallSub + product_, "UserCount"),
                                DwordOf(kSharedMixedSub, lnk),
                                DwordOf(kSharedMixedSub, value),
                                DwordOf(kSharedMixedSub, user)};
    };
    gFailing = {c.infoClass, c.failures, c.error};
    // The failing run, and (when it fails every time) one more.
    for (int run = 0; run < (c.failures < 0 ? 2 : 1); ++run) {
      ScriptedUi ui;
      TUninstallState s = Start("UL", ui, true);
      s.setFileInformation = FailingSetFileInformation;
      RunUninstall(s);
      EXPECT_NE(ui.endText.find("You may run the uninstallation program"), std::string::npos);
      EXPECT_TRUE(Exists(log_));
      EXPECT_FALSE(Exists(app));
      EXPECT_EQ(counts(), c.counts);
    }
    EXPECT_GT(gFailing.calls, 0);
    for (int run = 0; run < 2 && Exists(log_); ++run) {
      ScriptedUi ui;
      TUninstallState s = Start("UL", ui, true);
      RunUninstall(s);
    }
    EXPECT_FALSE(Exists(log_));
    EXPECT_EQ(counts(), (std::vector<DWORD>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Load(shr), "shared");
    EXPECT_EQ(Load(mix), "shared");
    EXPECT_EQ(Load(lnk), "shared");
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "Version"), "1");
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "User"), "1");
  }
}

namespace {

// The messages of a run that ends early, recorded; its questions are not expected.
class MessageUi : public TEntryUi {
 public:
  bool AskYesNo(TUninstallState& /*unused*/, std::string_view key) override {
    messages.push_back("question " + std::string(key));
    return false;
  }
  int32_t AskSkipCancel(TUninstallState& /*unused*/, std::string_view key) override {
    messages.push_back("question " + std::string(key));
    return idCancelRun;
  }
  void Message(TUninstallState& /*unused*/, std::string_view text, uint32_t /*icon*/) override {
    messages.push_back(std::string(text));
  }
  void RunWizard(TUninstallState& /*unused*/) override { messages.push_back("wizard"); }
  std::vector<std::string> messages;
};

// At the first replacement of the log, a second run of it, started on another thread: it meets the
// first run when that holds only its claim (the file's hold is let go for the rename).
struct SecondRun {
  std::string args, ownPath, residuePath;
  std::vector<std::string> messages;
  TLogTake take = ltTaken;
  bool started = false;
} gSecond;

BOOL WINAPI SecondRunAtTheRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                 DWORD size) {
  if (infoClass == FileRenameInfo && !gSecond.started) {
    gSecond.started = true;
    std::thread([] {
      TUninstallState s;
      s.ownPath = gSecond.ownPath;
      s.residuePath = gSecond.residuePath;
      MessageUi ui;
      UninstallMain(s, ui, gSecond.args);
      gSecond.take = s.logTake;
      gSecond.messages = ui.messages;
      ReleaseLog(s);
    }).join();
  }
  return SetFileInformationByHandle(file, infoClass, info, size);
}

}  // namespace

// A second run started while the first holds only its claim (the instant a save lets the file's
// hold go) is told that the product is being removed already, and changes nothing; the first run
// goes on and releases the count once.
TEST_F(RemovalTest, SecondRunWhileTheFirstHoldsOnlyItsClaimIsTold) {
  const std::string app = File("Demo\\app.exe"), shr = File("Common\\shr.dll", "shared");
  SharedCount(shr, 2);
  WriteLog({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + shr, "[REG_SHAREDDLL]",
            "Files=", "\"Name=" + shr});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  gSecond = SecondRun{};
  gSecond.args = "/C=ULH /N=" + log_ + " /T=0";
  gSecond.ownPath = s.ownPath;
  gSecond.residuePath = s.residuePath;
  s.setFileInformation = SecondRunAtTheRename;
  RunUninstall(s);
  ASSERT_TRUE(gSecond.started);
  EXPECT_EQ(gSecond.take, ltBusy);
  ASSERT_EQ(gSecond.messages.size(), 1u);
  EXPECT_NE(gSecond.messages[0].find("being removed already"), std::string::npos);
  EXPECT_TRUE(s.complete);
  EXPECT_FALSE(Exists(log_));
  EXPECT_FALSE(Exists(app));
  EXPECT_EQ(Load(shr), "shared");
  EXPECT_EQ(DwordOf(kSharedDllsSub, shr), 1u);
}

// Mode T shows everything and removes nothing: the log's bytes stay, the end text is DLGENDOKNC.
TEST_F(RemovalTest, ModeTRemovesNothing) {
  const std::string app = File("Demo\\app.exe"), shared = File("Shared\\s.dll");
  SharedCount(shared, 1);
  MakeKey(HKEY_LOCAL_MACHINE, appSub_, "own");
  std::string text = WriteLog(
      {Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + shared,
       "Registry=", "\"Key=" + appKey_ + "<04>Name=", "[REG_SHAREDDLL]",
       "Files=", "\"Name=" + shared, "[UNINSTALLREG]",
       "Registry=", "\"Key=" + appKey_ + "<04>Name=", "[UNINSTALLCMD]", "DLGENDOKNC=Kept."});
  ScriptedUi ui;
  TUninstallState s = Start("T", ui);
  EXPECT_TRUE(s.visible);
  RunUninstall(s);
  EXPECT_EQ(Load(log_), text);
  EXPECT_TRUE(Exists(app));
  EXPECT_EQ(DwordOf(kSharedDllsSub, shared), 1u);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, nullptr), "own");
  EXPECT_EQ(ui.total, 0);
  EXPECT_EQ(ui.endText, "Kept.");
}

// Legacy logs release every file's count, unregister ocx and dll files before deleting them and
// collect their folders; registry keys are collected too.
TEST_F(RemovalTest, LegacyLogUnregistersAndCollects) {
  const std::string ocx = Path("Legacy\\bin\\a.OCX");
  MakeFolders(Path("Legacy\\bin"));
  ASSERT_TRUE(CopyFileA(TARQ_TESTCOM, ocx.c_str(), FALSE));
  ASSERT_TRUE(DllRegister(ocx, true));
  ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, kTestComKey));
  const std::string plain = File("Legacy\\plain.txt");
  SharedCount(plain, 2);
  MakeKey(HKEY_LOCAL_MACHINE, appSub_ + "\\Sub", "own");
  WriteLog({"Path=" + Path("Legacy"), "Uninstall=" + product_, "[UNINSTALL]",
            "Files=", "\"Name=" + ocx, "\"Name=" + plain,
            "Registers=", "\"Key=" + appKey_ + "\\Sub<04>Name="});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  s.protectedKeys += "\r\n" + appKey_;  // the collection stops at this scratch key
  ASSERT_TRUE(s.legacy);
  RunUninstall(s);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestComKey));
  EXPECT_FALSE(Exists(ocx));
  EXPECT_TRUE(Exists(plain));  // its count went from 2 to 1
  EXPECT_EQ(DwordOf(kSharedDllsSub, plain), 1u);
  EXPECT_FALSE(Exists(Path("Legacy\\bin")));  // collected and removed when empty
  EXPECT_TRUE(Exists(Path("Legacy")));        // still holds plain.txt
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, appSub_ + "\\Sub"));
}

// The per-user pass: bit-16 entries wait for the last user; an entry that stays there is written
// back to the log although every [UNINSTALL] entry was removed.
TEST_F(RemovalTest, PerUserPassDecidesCompleteAgain) {
  MakeKey(HKEY_LOCAL_MACHINE, appSub_, nullptr);
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Shared", "1");
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Mine", "1");
  SetDword(kUninstallSub + product_, "UserCount", 2);
  const std::string app = File("Demo\\app.exe");
  WriteLog({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "[UNINSTALLREG]",
            "Registry=", "\"Key=" + appKey_ + "<04>Name=Shared<04>InstMode=65536",
            "\"Key=" + appKey_ + "<04>Name=Mine", "\"Key=HKEY_NOSUCHROOT\\x<04>Name=y"});
  {
    ScriptedUi ui;
    TUninstallState s = Start("ULH", ui);
    RunUninstall(s);
    EXPECT_EQ(DwordOf(kUninstallSub + product_, "UserCount"), 1u);
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Shared"), "1");  // not the last user
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Mine"), "<none>");
    EXPECT_TRUE(s.complete);
    EXPECT_FALSE(Exists(log_));
  }
  // An item that stays in the final passes makes the run incomplete: the log is written back.
  WriteLog({Header(), "[UNINSTALLREG]",
            "Registry=", "\"Key=" + appKey_ + "<04>Name=Shared<04>InstMode=65536",
            "[REG_SHAREDDLL]", "Files=", "\"Name=relative.dll"});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  RunUninstall(s);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Shared"),
            "<none>");  // UserCount 1: the last user
  EXPECT_EQ(DwordOf(kUninstallSub + product_, "UserCount"), 0xDEADu);
  EXPECT_FALSE(s.complete);
  EXPECT_EQ(LogGetValue(Load(log_), lsRegSharedDll, "Files"), "Name=relative.dll");
}

// A log that names itself among the files to remove, which the run holds: the entry is left to the
// log's own end, with no question, and the complete run deletes the log.
TEST_F(RemovalTest, LogNamedAmongItsFilesGoesAtTheEnd) {
  const std::string app = File("Demo\\app.exe");
  WriteLog({Header(), "[UNINSTALL]", "Files=", "\"Name=" + Path("install.log"), "\"Name=" + app});
  ScriptedUi ui;
  TUninstallState s = Start("ULH", ui);
  RunUninstall(s);
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_TRUE(s.complete);
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Exists(log_));
}

// An extended run releases this user's share of the UserCount once: the log records the user's SID
// first, and a second run of the same user lowers the count no further, while it still removes the
// user's entries that came back and asks the count whether the user is the last. An entry of all
// users counted in SharedMixed, which the record before the releases takes out with its item, is
// left to the last user: it comes back to the log with its item, its count untouched.
TEST_F(RemovalTest, ExtendedRunReleasesTheUsersShareOnce) {
  SetDword(kUninstallSub + product_, "UserCount", 3);
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Shared", "1");
  MixedCount(appKey_ + "\\Shared", 2);
  const std::string allUsers = "Key=" + appKey_ + "\x04Name=Shared\x04InstMode=2147549184";
  WriteLog({Header(), "[UNINSTALLREG]",
            "Registry=", "\"Key=HKEY_CURRENT_USER\\" + appSub_ + "<04>Name=Mine", "\"" + allUsers,
            "[REG_SHAREDMIXED]", "Registry=", "\"Key=" + appKey_ + "<04>Name=Shared"});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    SetValue(HKEY_CURRENT_USER, appSub_, "Mine", "1");
    ScriptedUi ui;
    TUninstallState s = Start("ULR", ui);
    RunUninstall(s);
    EXPECT_EQ(DwordOf(kUninstallSub + product_, "UserCount"), 2u);
    EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, appSub_, "Mine"), "<none>");
    EXPECT_EQ(s.stayCount, 0);
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Shared"), "1");
    EXPECT_EQ(DwordOf(kSharedMixedSub, appKey_ + "\\Shared"), 2u);
    const std::string log = Load(log_);
    EXPECT_NE(LogGetValue(log, lsUninstallReg, "Registry").find(allUsers), std::string::npos);
    EXPECT_EQ(LogGetValue(log, lsRegSharedMixed, "Registry"), "Key=" + appKey_ + "\x04Name=Shared");
  }
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char buf[256];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf, size, &size));
  CloseHandle(token);
  LPSTR sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &sid));
  EXPECT_EQ(LogGetValue(Load(log_), lsUninstallReg, "UserCountReleased"), sid);
  LocalFree(sid);
  RegDeleteTreeA(HKEY_CURRENT_USER, appSub_.c_str());
}

// A per-user value counted in SharedMixed by this product alone is removed by every user's
// extended run, while its count goes once: its entry stays in [UNINSTALLREG] for the other users'
// runs, and its item stays, marked as released.
TEST_F(RemovalTest, PerUserEntryStaysForOtherUsers) {
  const std::string key = "HKEY_CURRENT_USER\\" + appSub_, counted = key + "\\Mine";
  const std::string entry = "Key=" + key + "\x04Name=Mine\x04InstMode=2147483648";
  MixedCount(counted, 1);
  WriteLog({Header(), "[UNINSTALLREG]", "Registry=", "\"" + entry, "[REG_SHAREDMIXED]",
            "Registry=", "\"Key=" + key + "<04>Name=Mine"});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The value as each user's own registry holds it.
    SetValue(HKEY_CURRENT_USER, appSub_, "Mine", "1");
    ScriptedUi ui;
    TUninstallState s = Start("ULR", ui);
    RunUninstall(s);
    EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, appSub_, "Mine"), "<none>");
    EXPECT_EQ(DwordOf(kSharedMixedSub, counted), 0xDEADu);
    const std::string log = Load(log_);
    EXPECT_EQ(LogGetValue(log, lsUninstallReg, "Registry"), entry);
    EXPECT_EQ(LogGetValue(log, lsRegSharedMixed, "Registry"),
              "Key=" + key + "\x04Name=Mine\x04Released=1");
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, appSub_.c_str());
}

// The same for a value listed in both registry lists: this user's run removes it with its
// [UNINSTALL] entry and releases the count, while another entry of the log stays; the per-user
// entry stays for the other users, whose runs remove their own values and release nothing again.
TEST_F(RemovalTest, ValueOfBothListsStaysForOtherUsers) {
  const std::string key = "HKEY_CURRENT_USER\\" + appSub_, counted = key + "\\Mine";
  const std::string entry = "Key=" + key + "\x04Name=Mine\x04InstMode=2147483648";
  MixedCount(counted, 2);
  WriteLog({Header(), "[UNINSTALL]", "Files=", "\"Name=relative.txt", "Registry=", "\"" + entry,
            "[UNINSTALLREG]", "Registry=", "\"" + entry, "[REG_SHAREDMIXED]",
            "Registry=", "\"Key=" + key + "<04>Name=Mine"});
  for (const char* mode : {"ULH", "ULR", "ULR"}) {
    SCOPED_TRACE(mode);
    SetValue(HKEY_CURRENT_USER, appSub_, "Mine", "1");
    ScriptedUi ui;
    TUninstallState s = Start(mode, ui);
    RunUninstall(s);
    // Another product counts the value: it stays, and this product's count went once.
    EXPECT_EQ(ValueOf(HKEY_CURRENT_USER, appSub_, "Mine"), "1");
    EXPECT_EQ(DwordOf(kSharedMixedSub, counted), 1u);
    const std::string log = Load(log_);
    EXPECT_EQ(LogGetValue(log, lsUninstall, "Registry"), "");
    EXPECT_EQ(LogGetValue(log, lsUninstallReg, "Registry"), entry);
    EXPECT_EQ(LogGetValue(log, lsRegSharedMixed, "Registry"),
              "Key=" + key + "\x04Name=Mine\x04Released=1");
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, appSub_.c_str());
}

namespace {

int gKeyDowns = 0, gChars = 0;

// A window whose key handling uses every key, as the framework's key sequences do: no WM_CHAR may
// follow.
LRESULT CALLBACK UsesKeys(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_KEYDOWN) {
    ++gKeyDowns;
    WndShared().suppressTranslation = true;
    return 0;
  }
  if (msg == WM_CHAR) ++gChars;
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

// The phase wait pumps messages as the framework's loop does: a key is dispatched before it is
// translated, and a WM_QUIT stays queued for the loop that runs the program.
TEST(PhaseWait, DispatchesBeforeTranslatingAndKeepsQuit) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = UsesKeys;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TarqUsesKeys";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "TarqUsesKeys", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ASSERT_TRUE(w);
  const UINT scan = MapVirtualKeyA('A', 0);
  PostMessageA(w, WM_KEYDOWN, 'A', 1 | (scan << 16));
  PostQuitMessage(7);
  ScriptedUi ui;
  TUninstallState s;
  s.ui = &ui;
  const DWORD start = GetTickCount();
  s.phaseDeadline = start + 200;
  WaitPhaseDeadline(s);
  EXPECT_GE(GetTickCount() - start, 200u);
  EXPECT_EQ(gKeyDowns, 1);
  EXPECT_EQ(gChars, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  DestroyWindow(w);
}
