// tideout.exe end to end under Wine: an installation laid out by the test is removed hidden, the
// restart ("wineboot -r") finishes it through the RunOnce value; a hostile log removes nothing; the
// message boxes of the other modes are read and answered by this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "tests/uninstaller/installation.h"
#include "tests/uninstaller/screenshot.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/regut.h"

using namespace tideout;
using namespace tarqtest;

namespace {

const std::string kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

std::string Tideout() { return TARQ_TIDEOUT; }

std::string WindowsFile(const std::string& name) {
  std::string w;
  GetWinDir(w);
  return Join(w, name);
}

std::string PendingOperations() {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return {};
  std::string buf(65536, '\0');
  DWORD size = DWORD(buf.size());
  LONG rc = RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buf.data()), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return {};
  buf.resize(size);
  return buf;
}

// A message box of the program under test: its title and buttons (its text is drawn, not a
// window text).
struct Box {
  HWND hwnd = nullptr;
  std::string title;
  std::vector<std::pair<HWND, std::string>> buttons;
  std::vector<std::string> shown;  // captions of the visible buttons
  HWND list = nullptr;             // a visible list box
  bool enabled = true;             // every button enabled
  int progressHeight = 0;          // height of a visible progress bar
};

std::string WindowText(HWND h) {
  char buf[1024] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

BOOL CALLBACK ReadBoxChild(HWND h, LPARAM l) {
  auto* b = reinterpret_cast<Box*>(l);
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  std::string text = WindowText(h);
  if (std::string(cls) == "Button") {
    b->buttons.emplace_back(h, text);
    if (IsWindowVisible(h)) b->shown.push_back(text);
    if (!IsWindowEnabled(h)) b->enabled = false;
  } else if (std::string(cls) == PROGRESS_CLASSA && IsWindowVisible(h)) {
    RECT r;
    GetWindowRect(h, &r);
    b->progressHeight = r.bottom - r.top;
  } else if (std::string(cls) == "ListBox" && IsWindowVisible(h)) {
    b->list = h;
  }
  return TRUE;
}

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;  // visible top-level windows of the framework's class, topmost first
};

BOOL CALLBACK CollectWindows(HWND h, LPARAM l) {
  auto* c = reinterpret_cast<WindowSearch*>(l);
  DWORD process = 0;
  GetWindowThreadProcessId(h, &process);
  char cls[64] = {};
  GetClassNameA(h, cls, sizeof cls);
  if (process == c->pid && IsWindowVisible(h) && std::string(cls) == "WNDMAIN")
    c->found.push_back(h);
  return TRUE;
}

// The window of the process that waits for the user, or an empty box. Message boxes and the
// progress dialog have an owner (the wizard, or the program's hidden main window); the wizard has
// none. A modal box disables every other window of the program, so the box to answer is the enabled
// one; while any box is shown the wizard is never taken for it, and a disabled wizard (a box about
// to appear or just gone) is not a window to answer either.
Box FindBox(DWORD pid) {
  WindowSearch search{pid, {}};
  EnumWindows(CollectWindows, reinterpret_cast<LPARAM>(&search));
  HWND box = nullptr, wizard = nullptr;
  bool anyBox = false;
  for (HWND h : search.found) {
    if (GetWindow(h, GW_OWNER)) {
      anyBox = true;
      if (!box && IsWindowEnabled(h)) box = h;
    } else if (!wizard && IsWindowEnabled(h)) {
      wizard = h;
    }
  }
  Box found;
  found.hwnd = box ? box : anyBox ? nullptr : wizard;
  if (!found.hwnd) return found;
  found.title = WindowText(found.hwnd);
  EnumChildWindows(found.hwnd, ReadBoxChild, reinterpret_cast<LPARAM>(&found));
  return found;
}

// What a click may change: the window, its visible buttons, their enabled and checked states.
std::string Signature(const Box& b) {
  std::string sig = std::to_string(reinterpret_cast<uintptr_t>(b.hwnd));
  for (const auto& [h, text] : b.buttons)
    sig += "|" + text + (IsWindowVisible(h) ? "v" : "") + (IsWindowEnabled(h) ? "e" : "") +
           std::to_string(SendMessageA(h, BM_GETCHECK, 0, 0));
  return sig;
}

bool Shows(const Box& b, const std::string& caption) {
  return std::any_of(b.shown.begin(), b.shown.end(),
                     [&](const std::string& c) { return c == caption; });
}

// The windows seen, one line each: title and visible buttons; for failure messages.
std::string Describe(const std::vector<Box>& boxes) {
  std::string out;
  for (const Box& b : boxes) {
    out += "\n" + b.title + (b.enabled ? "" : " (disabled)") + ":";
    for (const std::string& c : b.shown) out += " [" + c + "]";
  }
  return out;
}

// The wizard: its Next button reads "&Next" or "&Start".
bool IsWizard(const Box& b) { return Shows(b, "&Next") || Shows(b, "&Start"); }

// What the answering handler knows besides the box: its program, and how many programs still run
// and show a box now.
struct Running {
  size_t program = 0;
  size_t live = 0;
  size_t showing = 0;
};

// The caption that makes the runner kill the program of the box at once.
const std::string kKill = "<kill>";

// Starts the programs at once (on the named desktop, or on this process's) and answers each box
// they show: the handler returns the caption to click, "" for none, or kKill. Returns the exit
// codes when every program has ended; the boxes seen are recorded.
std::vector<int> RunAllAnswering(
    const std::vector<std::pair<std::string, std::string>>& runs,
    const std::function<std::string(const Box&, const Running&)>& answer, std::vector<Box>& seen,
    const char* desktop = nullptr) {
  std::string desktopName = desktop ? desktop : "";
  std::vector<PROCESS_INFORMATION> procs;
  std::vector<DWORD> codes(runs.size(), DWORD(-1));
  std::vector<bool> ended(runs.size(), false);
  for (size_t p = 0; p < runs.size(); ++p) {
    std::string cmd;
    MakeCommandLine(runs[p].first, runs[p].second, cmd);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (desktop) si.lpDesktop = desktopName.data();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      ended[p] = true;
    procs.push_back(pi);
  }
  auto running = [&](size_t p) {
    if (ended[p]) return false;
    if (WaitForSingleObject(procs[p].hProcess, 0) != WAIT_OBJECT_0) return true;
    GetExitCodeProcess(procs[p].hProcess, &codes[p]);
    ended[p] = true;
    return false;
  };
  for (int i = 0; i < 1200 && std::any_of(ended.begin(), ended.end(), [](bool e) { return !e; });
       ++i) {
    Sleep(50);
    // The boxes waiting now, looked at twice: a window that changed meanwhile is still being built
    // or is going, and is looked at again.
    std::vector<Box> boxes(procs.size());
    Running state;
    for (size_t p = 0; p < procs.size(); ++p) {
      if (!running(p)) continue;
      ++state.live;
      boxes[p] = FindBox(procs[p].dwProcessId);
    }
    if (std::none_of(boxes.begin(), boxes.end(), [](const Box& b) { return b.hwnd != nullptr; }))
      continue;
    Sleep(100);  // let the boxes finish setting their captions
    for (size_t p = 0; p < procs.size(); ++p) {
      if (!boxes[p].hwnd || boxes[p].buttons.empty()) continue;
      const Box settled = FindBox(procs[p].dwProcessId);
      if (settled.hwnd != boxes[p].hwnd || Signature(settled) != Signature(boxes[p]))
        boxes[p] = Box{};
      else
        boxes[p] = settled;
    }
    state.showing = size_t(std::count_if(boxes.begin(), boxes.end(), [](const Box& b) {
      return b.hwnd != nullptr && !b.buttons.empty();
    }));
    for (size_t p = 0; p < procs.size(); ++p) {
      const Box& box = boxes[p];
      if (!box.hwnd || box.buttons.empty() || !running(p)) continue;
      seen.push_back(box);
      state.program = p;
      const std::string caption = answer(box, state);
      if (caption == kKill) {
        TerminateProcess(procs[p].hProcess, 99);
        WaitForSingleObject(procs[p].hProcess, 10000);
        continue;
      }
      if (caption.empty()) continue;
      const std::string before = Signature(box);
      for (const auto& [h, text] : box.buttons)
        if (text == caption) PostMessageA(h, BM_CLICK, 0, 0);
      // Wait until the click has been handled (the box went, the page turned, a box came, a
      // choice was made), so that the same window is never answered twice.
      for (int j = 0; j < 500 && running(p); ++j) {
        const Box now = FindBox(procs[p].dwProcessId);
        if (now.hwnd != box.hwnd || Signature(now) != before) break;
        Sleep(20);
      }
    }
  }
  std::vector<int> result;
  for (size_t p = 0; p < procs.size(); ++p) {
    if (!procs[p].hProcess) {
      result.push_back(-1);
      continue;
    }
    if (!ended[p]) TerminateProcess(procs[p].hProcess, 99);
    CloseHandle(procs[p].hProcess);
    CloseHandle(procs[p].hThread);
    result.push_back(int(codes[p]));
  }
  return result;
}

// Starts the program and answers each box it shows (RunAllAnswering); its exit code.
int RunAnswering(const std::string& program, const std::string& args,
                 const std::function<std::string(const Box&)>& answer, std::vector<Box>& seen,
                 const char* desktop = nullptr) {
  return RunAllAnswering(
      {{program, args}}, [&](const Box& b, const Running&) { return answer(b); }, seen, desktop)[0];
}

int RunAnswering(const std::string& args, const std::function<std::string(const Box&)>& answer,
                 std::vector<Box>& seen, const char* desktop = nullptr) {
  return RunAnswering(Tideout(), args, answer, seen, desktop);
}

// A Wine virtual desktop for the program under test, entered by the calling thread: Wine draws the
// window frames there (the test display has no window manager), and the screen this thread reads
// back is that desktop's. The size setting of the desktop's name lasts as long as this object. The
// desktop has the screen's size: Wine keeps the last desktop's size as the screen size of later
// programs, and the other window tests read the screen back.
class ShotDesktop {
 public:
  static constexpr const char* kName = "TarqShots";
  ShotDesktop() {
    const std::string size = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN));
    RegSetKeyValueA(HKEY_CURRENT_USER, kSizes, kName, REG_SZ, size.c_str(), DWORD(size.size() + 1));
    previous_ = GetThreadDesktop(GetCurrentThreadId());
    desktop_ = CreateDesktopA(kName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    entered_ = desktop_ && SetThreadDesktop(desktop_);
  }
  ~ShotDesktop() {
    if (entered_) SetThreadDesktop(previous_);
    if (desktop_) CloseDesktop(desktop_);
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kSizes, kName);
  }
  ShotDesktop(const ShotDesktop&) = delete;
  ShotDesktop& operator=(const ShotDesktop&) = delete;
  bool Entered() const { return entered_; }

 private:
  static constexpr const char* kSizes = "Software\\Wine\\Explorer\\Desktops";
  HDESK previous_ = nullptr, desktop_ = nullptr;
  bool entered_ = false;
};

// Saves a shot of the window as <name>.bmp in the build's screenshot folder; the shot.
TShot SaveShot(HWND h, const std::string& name) {
  Sleep(200);  // let the window finish painting
  TShot shot = Screenshot(h);
  CreateDirectoryA(TARQ_SCREENSHOTS, nullptr);
  EXPECT_TRUE(SaveBmp(shot, std::string(TARQ_SCREENSHOTS) + "\\" + name + ".bmp")) << name;
  return shot;
}

// Colours in the shot, up to a limit: a page that painted shows more than its background.
size_t Colours(const TShot& shot) {
  std::vector<uint32_t> seen;
  for (uint32_t px : shot.pixels)
    if (std::find(seen.begin(), seen.end(), px) == seen.end() && seen.size() < 16)
      seen.push_back(px);
  return seen.size();
}

// Rows of the shot holding the colour.
int RowsWith(const TShot& shot, uint32_t colour) {
  int rows = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) == colour) {
        ++rows;
        break;
      }
  return rows;
}

// Every file and folder below a folder with its bytes ("<folder>" for a folder) and attributes.
void Snapshot(const std::string& dir, std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = f.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "\\" + name;
    const bool folder = (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out[path] = std::to_string(f.dwFileAttributes) + ":" + (folder ? "<folder>" : Load(path));
    if (folder) Snapshot(path, out);
  } while (FindNextFileA(h, &f));
  FindClose(h);
}

class TideoutTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    classSub_ = ".tarqdemo" + pid_;
    residue_ = WindowsFile("orvelunres.vsk");
    SetFileAttributesA(residue_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(residue_.c_str());
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, classSub_.c_str());
    SetFileAttributesA(residue_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(residue_.c_str());
    InstallationTest::TearDown();
  }
  // The demo installation: files, shared counts 3, 1 and REG_SZ, a mixed count, a COM server,
  // registry values and keys, and its log.
  void LayOutDemo() {
    demo = Path("Demo");
    sub = Path("Demo\\sub");
    log = Path("Demo\\install.log");
    server = Path("Demo\\server.dll");
    app = File("Demo\\app.exe");
    help = File("Demo\\help.HLP");
    gid = File("Demo\\help.GID");
    cnt = File("Demo\\help.CNT");
    busy = File("Demo\\sub\\busy.dll");
    s3 = File("Shared\\s3.dll");
    s1 = File("Shared\\s1.dll");
    sz = File("Shared\\sz.dll");
    mixed = File("Shared\\mixed.txt");
    lnk = File("Links\\Demo.lnk");
    ASSERT_TRUE(CopyFileA(TARQ_TESTCOM, server.c_str(), FALSE));
    ASSERT_TRUE(DllRegister(server, true));
    counts_.insert(counts_.end(), {s3, s1, sz, mixed});
    SetDword(kSharedDllsSub, s3, 3);
    SetDword(kSharedDllsSub, s1, 1);
    ASSERT_EQ(
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, kSharedDllsSub.c_str(), sz.c_str(), REG_SZ, "5", 2),
        ERROR_SUCCESS);
    SetDword(kSharedMixedSub, mixed, 2);
    SetDword(kUninstallSub + product_, "UserCount", 1);
    MakeKey(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "own");
    SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "Version", "1.0");
    MakeKey(HKEY_CLASSES_ROOT, classSub_, "DemoFile");
    SetValue(HKEY_CLASSES_ROOT, classSub_, "Content Type", "x");
    const std::string& appKey = appKey_;
    ASSERT_TRUE(Save(log, LogLines({Header(),
                                    "[UNINSTALL]",
                                    "Files=",
                                    "\"Name=" + app,
                                    "\"Name=" + help,
                                    "\"Name=" + busy + "<04>InstMode=64",
                                    "\"Name=" + s3,
                                    "\"Name=" + s1 + "<04>InstMode=16777216",
                                    "\"Name=" + sz,
                                    "\"Name=" + mixed + "<04>InstMode=2147483648",
                                    "\"Name=" + server,
                                    "Links=",
                                    "\"Name=" + lnk,
                                    "Registry=",
                                    "\"Key=" + appKey + "\\Demo<04>Name=Version",
                                    "\"Key=" + appKey + "\\Demo\\<04>Name=",
                                    "[REG_SHAREDDLL]",
                                    "Files=",
                                    "\"Name=" + s3,
                                    "\"Name=" + s1,
                                    "\"Name=" + sz,
                                    "[REG_SHAREDMIXED]",
                                    "Files=",
                                    "\"Name=" + mixed,
                                    "[REG_SERVER]",
                                    "Files=",
                                    "\"Name=" + server,
                                    "[FOLDERS]",
                                    "Files=",
                                    "\"" + sub + "\\",
                                    "\"" + sub,
                                    "\"" + demo,
                                    "\"" + Path("Links"),
                                    "Registry=",
                                    "\"" + appKey + "\\Demo",
                                    "\"" + appKey,
                                    "\"HKEY_CLASSES_ROOT\\" + classSub_,
                                    "[UNINSTALLCMD]",
                                    "Title=Demo removal",
                                    "DLGENDOK=Removed."})));
  }
  std::string demo, sub, log, app, help, gid, cnt, busy, s3, s1, sz, mixed, lnk, server;
  std::string classSub_, residue_;
};

}  // namespace

// The whole installation removed hidden, then the restart finishes what was in use.
TEST_F(TideoutTest, HiddenRunThenRestart) {
  LayOutDemo();
  {
    HoldOpen hold(TARQ_HOLDOPEN, busy);
    ASSERT_TRUE(hold.Ready());
    std::vector<Box> boxes;
    EXPECT_EQ(RunAnswering(
                  "/C=ULH /N=" + log, [](const Box&) { return std::string(); }, boxes),
              0);
    EXPECT_TRUE(boxes.empty());
  }
  for (const std::string& f : {app, help, gid, cnt, lnk, s1, server, log})
    EXPECT_FALSE(Exists(f)) << f;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestComKey));  // unregistered first
  EXPECT_TRUE(Exists(s3));
  EXPECT_EQ(DwordOf(kSharedDllsSub, s3), 2u);
  EXPECT_EQ(DwordOf(kSharedDllsSub, s1), 0xDEADu);
  EXPECT_TRUE(Exists(sz));
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kSharedDllsSub, sz.c_str()), "5");
  EXPECT_TRUE(Exists(mixed));
  EXPECT_EQ(DwordOf(kSharedMixedSub, mixed), 1u);
  EXPECT_EQ(DwordOf(kUninstallSub + product_, "UserCount"), 0xDEADu);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, appSub_));
  EXPECT_EQ(ValueOf(HKEY_CLASSES_ROOT, classSub_, nullptr), "DemoFile");
  EXPECT_FALSE(Exists(Path("Links")));
  EXPECT_TRUE(Exists(busy));
  std::string shortBusy;
  GetShortPath(busy, shortBusy);
  EXPECT_NE(PendingOperations().find(shortBusy), std::string::npos);
  // The program's own full path, taken from the process and not from its command line.
  std::string exe = Tideout(), restart;
  for (char& c : exe)
    if (c == '/') c = '\\';
  MakeCommandLine(exe, "/C=RES", restart);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), restart);
  EXPECT_EQ(Load(residue_), "\r\n[FOLDERS]\r\nFiles=\r\n\"" + sub + "\r\n\"" + demo +
                                "\r\nRegistry=\r\n\"HKEY_CLASSES_ROOT\\" + classSub_);

  // The restart deletes busy.dll and starts "tideout.exe /C=RES", which removes the folders.
  ASSERT_EQ(RunWait("wineboot.exe -r"), 0);
  for (int i = 0; i < 100 && Exists(demo); ++i) Sleep(100);
  EXPECT_FALSE(Exists(busy));
  EXPECT_FALSE(Exists(demo));
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), "<none>");
  // The file association's key keeps its values: it stays listed.
  const std::string rest = Load(residue_);
  EXPECT_EQ(LogGetValue(rest, lsFolders, "Files"), "");
  EXPECT_EQ(LogGetValue(rest, lsFolders, "Registry"), "HKEY_CLASSES_ROOT\\" + classSub_);
}

// Mode T over the whole installation: the wizard, the progress and the end text run, and every
// file, the log, the counts and the keys stay as they were; no restart command, no residue file.
TEST_F(TideoutTest, ModeTLeavesTheInstallationAsItWas) {
  LayOutDemo();
  auto registry = [&] {
    return std::vector<std::string>{std::to_string(DwordOf(kSharedDllsSub, s3)),
                                    std::to_string(DwordOf(kSharedDllsSub, s1)),
                                    ValueOf(HKEY_LOCAL_MACHINE, kSharedDllsSub, sz.c_str()),
                                    std::to_string(DwordOf(kSharedMixedSub, mixed)),
                                    std::to_string(DwordOf(kUninstallSub + product_, "UserCount")),
                                    ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", nullptr),
                                    ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Demo", "Version"),
                                    ValueOf(HKEY_CLASSES_ROOT, classSub_, nullptr),
                                    ValueOf(HKEY_CLASSES_ROOT, classSub_, "Content Type"),
                                    std::to_string(KeyExists(HKEY_CURRENT_USER, kTestComKey)),
                                    ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES")};
  };
  std::map<std::string, std::string> before, after;
  Snapshot(dir_, before);
  const std::vector<std::string> registryBefore = registry();
  ASSERT_GT(before.size(), 10u);
  std::vector<Box> boxes;
  bool ended = false;
  EXPECT_EQ(RunAnswering(
                "/C=T /N=" + log + " /T=0",
                [&](const Box& b) -> std::string {
                  if (ended) return "";  // the wizard closing after the end text
                  if (IsWizard(b)) return "&Start";
                  if (b.buttons.size() == 2) return "&Yes";
                  if (!b.enabled) return "";
                  ended = true;
                  return "&Ok";
                },
                boxes),
            0);
  EXPECT_TRUE(ended);
  ASSERT_GE(boxes.size(), 3u);
  Snapshot(dir_, after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(registry(), registryBefore);
  EXPECT_EQ(registryBefore.back(), "<none>");
  EXPECT_FALSE(Exists(residue_));
}

// tideout's own file in the log, in use and deleted at the restart: the restart command starts a
// copy in the Windows folder, which finishes the removal and is itself deleted at the following
// restart.
TEST_F(TideoutTest, OwnFileDeletedAtRestartKeepsTheRestartRun) {
  const std::string demo = Path("Demo"), own = Path("Demo\\tideout.exe"),
                    data = File("Demo\\data.dat");
  ASSERT_TRUE(CopyFileA(TARQ_TIDEOUT, own.c_str(), FALSE));
  const std::string log = Path("Demo\\install.log");
  ASSERT_TRUE(
      Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + own + "<04>InstMode=64",
                          "\"Name=" + data, "[FOLDERS]", "Files=", "\"" + demo})));
  std::vector<Box> boxes;
  EXPECT_EQ(RunAnswering(
                own, "/C=ULH /N=" + log, [](const Box&) { return std::string(); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(Exists(data));
  EXPECT_FALSE(Exists(log));
  EXPECT_TRUE(Exists(own));
  std::string shortOwn;
  GetShortPath(own, shortOwn);
  EXPECT_NE(PendingOperations().find(shortOwn), std::string::npos);

  // The restart command starts "<Windows>\orvelunres<N>.exe", a copy of the program.
  const std::string command = ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES");
  const std::string prefix = WindowsFile("orvelunres"), option = ".exe /C=RES";
  ASSERT_GT(command.size(), prefix.size() + option.size()) << command;
  EXPECT_EQ(command.substr(0, prefix.size()), prefix);
  EXPECT_EQ(command.substr(command.size() - option.size()), option);
  const std::string copy = command.substr(0, command.size() - std::string(" /C=RES").size());
  EXPECT_EQ(Load(copy), Load(own));

  ASSERT_EQ(RunWait("wineboot.exe -r"), 0);
  for (int i = 0; i < 100 && PendingOperations().find(copy) == std::string::npos; ++i) Sleep(100);
  EXPECT_FALSE(Exists(own));
  EXPECT_FALSE(Exists(demo));
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), "<none>");
  EXPECT_NE(PendingOperations().find(copy), std::string::npos);
  DeleteFileA(copy.c_str());
}

// A hostile log removes nothing outside the installation; its entries stay in the log.
TEST_F(TideoutTest, HostileLogRemovesNothing) {
  const std::string outside = File("outside.ini", "keep"), dat = File("Demo\\a.dat", "keep");
  const std::string winIni = WindowsFile("win.ini");
  const std::string winIniBefore = Load(winIni);
  const std::string programFiles = "C:\\Program Files";
  const std::vector<std::string> names = {"app2.exe", "C:\\Demo\\..\\windows\\win.ini",
                                          Path("Demo") + "\\..\\outside.ini", Path("Demo\\*.dat"),
                                          "\\\\?\\" + Path("Demo\\a.dat")};
  std::vector<std::string> lines = {Header(), "[UNINSTALL]", "Files="};
  for (const std::string& n : names) lines.push_back("\"Name=" + n);
  lines.insert(lines.end(), {"[FOLDERS]", "Files=", "\"" + programFiles});
  const std::string log = Path("Demo\\install.log");
  ASSERT_TRUE(Save(log, LogLines(lines)));
  std::vector<Box> boxes;
  EXPECT_EQ(RunAnswering(
                "/C=ULH /N=" + log, [](const Box&) { return std::string(); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Load(winIni), winIniBefore);
  EXPECT_EQ(Load(outside), "keep");
  EXPECT_EQ(Load(dat), "keep");
  EXPECT_TRUE(Exists(programFiles));
  std::string kept;
  for (const std::string& n : names) kept += (kept.empty() ? "" : "\r\n") + ("Name=" + n);
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), kept);
  EXPECT_EQ(LogGetValue(Load(log), lsFolders, "Files"), programFiles);
}

// A log whose only entry is removed but whose [FOLDERS] list climbs out with "..": the run is not
// complete, so the log stays and still lists the folder, and nothing of it reaches the residue
// file.
TEST_F(TideoutTest, UnsafeFolderKeepsTheLog) {
  const std::string demo = "C:\\Demo3", keep = "C:\\Keep3", climb = "C:\\Demo3\\..\\Keep3";
  struct Folders {
    std::string demo, keep;
    Folders(std::string d, std::string k) : demo(std::move(d)), keep(std::move(k)) { Clear(); }
    ~Folders() { Clear(); }
    void Clear() const {
      RemoveTree(demo);
      RemoveTree(keep);
    }
  } folders(demo, keep);
  MakeFolders(demo);
  MakeFolders(keep);
  const std::string app = Join(demo, "app.exe");
  ASSERT_TRUE(Save(app, "x"));
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, LogLines({"Signature=513", "[UNINSTALL]", "Files=", "\"Name=" + app,
                                  "[FOLDERS]", "Files=", "\"" + climb, "\"" + demo})));
  std::vector<Box> boxes;
  EXPECT_EQ(RunAnswering(
                "/C=ULH /N=" + log, [](const Box&) { return std::string(); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(Exists(app));
  EXPECT_TRUE(Exists(keep));
  EXPECT_TRUE(Exists(demo));
  ASSERT_TRUE(Exists(log));
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "");
  EXPECT_EQ(LogGetValue(Load(log), lsFolders, "Files"), climb + "\r\n" + demo);
  EXPECT_EQ(LogGetValue(Load(residue_), lsFolders, "Files").find("Keep3"), std::string::npos);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), "<none>");
}

// The Skip/Cancel box of a file in use closed without a button (Alt+F4, the system menu): the entry
// stays in the log and the run goes on with the next one.
TEST_F(TideoutTest, ErrorBoxClosedWithoutAButtonKeepsTheEntry) {
  const std::string busy = File("Demo\\busy.dll"), after = File("Demo\\after.dll");
  const std::string log = Path("install.log");
  ASSERT_TRUE(
      Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + busy, "\"Name=" + after,
                          "[UNINSTALLCMD]", "DLGERRREMOVE=%FILE% is in use."})));
  HoldOpen hold(TARQ_HOLDOPEN, busy);
  ASSERT_TRUE(hold.Ready());
  std::vector<Box> boxes;
  bool closed = false;
  EXPECT_EQ(RunAnswering(
                "/C=ULH /N=" + log,
                [&](const Box& b) {
                  if (Shows(b, "&Skip") && Shows(b, "&Cancel") && !closed) {
                    closed = true;
                    PostMessageA(b.hwnd, WM_CLOSE, 0, 0);
                  }
                  return std::string();
                },
                boxes),
            0);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Exists(busy));
  EXPECT_FALSE(Exists(after));
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "Name=" + busy);
}

namespace {

bool ExistsLong(const std::string& path) {
  return GetFileAttributesW(LongWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The Skip/Cancel question of a file that was not removed.
bool IsRemoveQuestion(const Box& b) { return Shows(b, "&Skip") && Shows(b, "&Cancel"); }

// A hidden run of the log that asks the question of a file that was not removed once, answered
// with Cancel.
void RunCancellingOneRemoveQuestion(const std::string& log) {
  std::vector<Box> boxes;
  EXPECT_EQ(
      RunAnswering(
          "/C=ULH /N=" + log,
          [](const Box& b) { return std::string(IsRemoveQuestion(b) ? "&Cancel" : ""); }, boxes),
      0);
  EXPECT_EQ(boxes.size(), 1u) << Describe(boxes);
  EXPECT_TRUE(!boxes.empty() && IsRemoveQuestion(boxes[0]));
}

// A run of the program that ends with code 0 and shows no window.
void RunSilently(const std::string& args) {
  std::vector<Box> boxes;
  EXPECT_EQ(RunAnswering(
                args, [](const Box&) { return std::string(); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty()) << Describe(boxes);
}

}  // namespace

// A log text that the reader does not read as it stands is no log: the hidden run reports a missing
// log and leaves the log and the installation as they are. So are a text in which the reader finds
// none of the log's sections (lines ended by LF or CR alone, a byte-order mark in front of the only
// header) and a text holding a header that the reader does not find where it stands (a byte-order
// mark in front of it, a line end of LF alone after it, LF lines before CR LF ones, a section given
// twice), and one whose top-level keys the reader would read as other values (ended by LF alone
// before CR LF sections). A log that has its sections with empty lists, and one whose header
// carries a comment, which the reader reads, are ordinary logs that a run completes and deletes.
TEST_F(TideoutTest, LogNotReadAsItStandsIsNoLog) {
  const std::string app = File("Demo\\app.exe", "keep"), log = Path("Demo\\install.log");
  // The log's lines with another line end.
  auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
    std::string text = LogLines(lines);
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += end.size())
      text.replace(p, 2, end);
    return text;
  };
  const std::vector<std::string> lines = {
      Header(), "[UNINSTALL]", "Files=",         "\"Name=" + app,     "[FOLDERS]",
      "Files=", "\"" + dir_,   "[UNINSTALLCMD]", "Title=Demo removal"};
  const std::vector<std::string> headerFirst = {"[UNINSTALL]", "Files=", "\"Name=" + app};
  // The top-level keys ended by LF, the last of them by CR LF.
  std::string lfTop = joined({Header()}, "\n");
  lfTop.insert(lfTop.size() - 1, "\r");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"LF", joined(lines, "\n")},
      {"CR", joined(lines, "\r")},
      {"LF, header on the first line", joined(headerFirst, "\n")},
      {"CR, header on the first line", joined(headerFirst, "\r")},
      {"byte-order mark", "\xEF\xBB\xBF" + joined(headerFirst, "\r\n")},
      {"byte-order mark, a later header",
       "\xEF\xBB\xBF" + joined(headerFirst, "\r\n") + LogLines({"[FOLDERS]", "Files="})},
      {"first header ended by LF",
       "[UNINSTALL]\n" + LogLines({"Files=", "\"Name=" + app, "[UNINSTALLCMD]", "DLGENDOK=x"})},
      {"LF sections, then CR LF",
       joined({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app}, "\n") + "\r\n" +
           LogLines({"[UNINSTALLCMD]", "DLGENDOK=x"})},
      {"a section twice",
       LogLines({Header(), "[UNINSTALL]", "Links=", "[UNINSTALL]", "Files=", "\"Name=" + app})},
      // Signature would be read as 0, and the run would take the log for one of the older format.
      {"top-level keys ended by LF, then CR LF sections",
       lfTop +
           LogLines({"[UNINSTALL]", "Files=", "\"Name=" + app, "[UNINSTALLCMD]", "DLGENDOK=x"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Save(log, c.text));
    std::vector<Box> boxes;
    EXPECT_EQ(RunAnswering(
                  "/C=ULH /N=" + log, [](const Box&) { return std::string("&Ok"); }, boxes),
              0);
    EXPECT_EQ(boxes.size(), 1u) << Describe(boxes);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].title, "Error!");  // no text of the log is taken
      EXPECT_EQ(boxes[0].shown, std::vector<std::string>{"&Ok"});
    }
    EXPECT_EQ(Load(app), "keep");
    EXPECT_EQ(Load(log), c.text);
  }

  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "Links="})));
  std::vector<Box> boxes;
  EXPECT_EQ(RunAnswering(
                "/C=ULH /N=" + log, [](const Box&) { return std::string("&Ok"); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty()) << Describe(boxes);
  EXPECT_FALSE(Exists(log));
  EXPECT_EQ(Load(app), "keep");

  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL] ; the files", "Files=", "\"Name=" + app,
                                  "Registry=", "\"Key=" + appKey_ + "<04>Name=Version"})));
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Version", "1.0");
  boxes.clear();
  EXPECT_EQ(RunAnswering(
                "/C=ULH /N=" + log, [](const Box&) { return std::string("&Ok"); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty()) << Describe(boxes);
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Exists(log));
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Version"), "<none>");
}

// A Files entry that the deletion could not reach stays in the log with the question of a file
// that was not removed, in a hidden run too: a path longer than the ANSI calls take, and a folder
// (also with the restart-deletion bit, which does not apply to a folder).
TEST_F(TideoutTest, FileThatCannotBeLookedAtStaysInTheLog) {
  const std::string deep = Path("Deep\\" + std::string(60, 'a') + "\\" + std::string(60, 'b') +
                                "\\" + std::string(60, 'c') + "\\" + std::string(60, 'd'));
  const std::string longFile = deep + "\\long.txt";
  ASSERT_GT(longFile.size(), size_t(MAX_PATH));
  std::wstring made = LongWide(Path("Deep"));
  CreateDirectoryW(made.c_str(), nullptr);
  for (char part : {'a', 'b', 'c', 'd'}) {
    made += L"\\" + std::wstring(60, wchar_t(part));
    ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
  }
  const HANDLE h = CreateFileW((made + L"\\long.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_TRUE(ExistsLong(longFile));
  const std::string folder = Folder("Demo\\docs");
  File("Demo\\docs\\inside.txt", "keep");

  const struct {
    const char* what;
    std::string entry;
    std::string path;
  } cases[] = {
      {"long path", "Name=" + longFile, longFile},
      {"folder", "Name=" + folder, folder},
      {"folder, deleted at the restart", "Name=" + folder + "<04>InstMode=64", folder},
  };
  const std::string log = Path("install.log");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string app = File("Demo\\app.exe");
    ASSERT_TRUE(
        Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "\"" + c.entry,
                            "[UNINSTALLCMD]", "DLGERRREMOVE=%FILE% was not removed."})));
    RunCancellingOneRemoveQuestion(log);
    EXPECT_FALSE(Exists(app));
    EXPECT_TRUE(ExistsLong(c.path));
    EXPECT_EQ(Load(Path("Demo\\docs\\inside.txt")), "keep");
    std::string entry = c.entry;
    for (size_t p; (p = entry.find("<04>")) != std::string::npos;) entry.replace(p, 4, "\x04");
    EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), entry);
    std::string shortFolder;
    GetShortPath(folder, shortFolder);
    EXPECT_EQ(PendingOperations().find(shortFolder), std::string::npos);
  }
}

// A name with a NUL byte (or another control character) is not acted on: neither the file, link
// or registry value of the name cut at the NUL byte nor the entry is touched; the entries stay in
// the log.
TEST_F(TideoutTest, NameWithANulByteIsNotActedOn) {
  const std::string nul(1, '\0');
  const std::string file = File("Demo\\a.txt", "keep"), link = File("Links\\Demo.lnk", "keep");
  const std::string key = appSub_ + "\\Demo";
  MakeKey(HKEY_LOCAL_MACHINE, key, "own");
  SetValue(HKEY_LOCAL_MACHINE, key, "Version", "1.0");
  const std::string files = "Name=" + file + nul + ".bak\r\nName=" + Path("Demo\\b\t.txt");
  const std::string links = "Name=" + link + nul + "x";
  const std::string registry = "Key=" + appKey_ + "\\Demo\x04Name=Version" + nul + "x\r\n" +
                               "Key=" + appKey_ + "\\Demo" + nul + "\\Sub\x04Name=Version";
  auto continued = [](std::string list) {
    for (size_t p = 0; (p = list.find("\r\n", p)) != std::string::npos; p += 3)
      list.insert(p + 2, "\"");
    return "\r\n\"" + list;
  };
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, Header() + "\r\n[UNINSTALL]\r\nFiles=" + continued(files) + "\r\nLinks=" +
                            continued(links) + "\r\nRegistry=" + continued(registry) + "\r\n"));
  std::vector<Box> boxes;
  EXPECT_EQ(RunAnswering(
                "/C=ULH /N=" + log, [](const Box&) { return std::string(); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty()) << Describe(boxes);
  EXPECT_EQ(Load(file), "keep");
  EXPECT_EQ(Load(link), "keep");
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, key, "Version"), "1.0");
  const std::string rest = Load(log);
  EXPECT_EQ(LogGetValue(rest, lsUninstall, "Files"), files);
  EXPECT_EQ(LogGetValue(rest, lsUninstall, "Links"), links);
  EXPECT_EQ(LogGetValue(rest, lsUninstall, "Registry"), registry);
}

// A link that stays after its deletion (held open, a folder of that name) keeps its entry and its
// mixed count, with no question; a link that went leaves the log.
TEST_F(TideoutTest, LinkThatStaysKeepsItsEntry) {
  const std::string gone = File("Links\\gone.lnk"), held = File("Links\\held.lnk", "keep"),
                    folder = Folder("Links\\app.lnk");
  MixedCount(held, 1);
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Links=", "\"Name=" + gone,
                                  "\"Name=" + held + "<04>InstMode=2147483648", "\"Name=" + folder,
                                  "[REG_SHAREDMIXED]", "Links=", "\"Name=" + held})));
  HoldOpen hold(TARQ_HOLDOPEN, held);
  ASSERT_TRUE(hold.Ready());
  RunSilently("/C=ULH /N=" + log);
  hold.Release();
  EXPECT_FALSE(Exists(gone));
  EXPECT_EQ(Load(held), "keep");
  EXPECT_TRUE(Exists(folder));
  EXPECT_EQ(DwordOf(kSharedMixedSub, held), 1u);
  const std::string rest = Load(log);
  EXPECT_EQ(LogGetValue(rest, lsUninstall, "Links"),
            "Name=" + held + "\x04InstMode=2147483648\r\nName=" + folder);
  EXPECT_EQ(LogGetValue(rest, lsRegSharedMixed, "Links"), "Name=" + held);
}

// A shared file counted in the log but not listed for removal, held open when the last pass deletes
// it: its count is given back and its item stays in the log, which the run keeps.
TEST_F(TideoutTest, LeftoverSharedFileThatStaysKeepsItsCount) {
  const std::string app = File("Demo\\app.exe"), shared = File("Shared\\left.dll", "keep");
  SharedCount(shared, 1);
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app,
                                  "[REG_SHAREDDLL]", "Files=", "\"Name=" + shared})));
  HoldOpen hold(TARQ_HOLDOPEN, shared);
  ASSERT_TRUE(hold.Ready());
  RunSilently("/C=ULH /N=" + log);
  hold.Release();
  EXPECT_FALSE(Exists(app));
  EXPECT_EQ(Load(shared), "keep");
  EXPECT_EQ(DwordOf(kSharedDllsSub, shared), 1u);
  const std::string rest = Load(log);
  EXPECT_EQ(LogGetValue(rest, lsUninstall, "Files"), "");
  EXPECT_EQ(LogGetValue(rest, lsRegSharedDll, "Files"), "Name=" + shared);
}

// "Path not found" proves a file gone only where its drive is there: a file on a drive that is not
// connected stays in the log with the question of a file that was not removed (hidden runs too);
// a file whose folder the user removed by hand, on a drive that is there, leaves it silently.
TEST_F(TideoutTest, FileOnADriveThatIsNotThereStays) {
  std::string missing;
  const DWORD drives = GetLogicalDrives();
  for (char d = 'Q'; d <= 'Y' && missing.empty(); ++d)
    if (!(drives & (1u << (d - 'A'))) && !Exists(std::string(1, d) + ":\\"))
      missing = std::string(1, d) + ":\\Demo\\app.dat";
  ASSERT_FALSE(missing.empty());
  Folder("Demo");
  const std::string byHand = Path("Demo\\removed\\old.dat");
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(
      log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + byHand, "\"Name=" + missing,
                     "[UNINSTALLCMD]", "DLGERRREMOVE=%FILE% was not removed."})));
  RunCancellingOneRemoveQuestion(log);
  EXPECT_TRUE(Exists(Path("Demo")));
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "Name=" + missing);
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, kRunOnceSub, "@VELSK_UN_RES"), "<none>");
}

// A name kept because it ends in a control byte, on the log's last line, is written back with that
// byte: the next run keeps it again and never acts on the shorter name, a file the log never named.
TEST_F(TideoutTest, KeptNameIsWrittenBackByteForByte) {
  const std::string a = File("Demo\\a.txt"), b = File("Demo\\b.txt", "keep");
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Version", "1.0");
  const std::string kept = "Name=" + b + "\x01";
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(
      log, LogLines({Header(), "[UNINSTALL]", "Registry=", "\"Key=" + appKey_ + "<04>Name=Version",
                     "Files=", "\"Name=" + a}) +
               "\"" + kept));
  std::string first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RunSilently("/C=ULH /N=" + log);
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(Load(b), "keep");
    EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Version"), "<none>");
    const std::string rest = Load(log);
    EXPECT_EQ(LogGetValue(rest, lsUninstall, "Files"), kept);
    EXPECT_EQ(LogGetValue(rest, lsUninstall, "Registry"), "");
    if (run == 0) first = rest;
    EXPECT_EQ(rest, first);
  }
}

// A registry key of [FOLDERS] or of the residue file with a NUL byte is not acted on: the empty key
// named by the text before the NUL byte stays, the item stays where it was listed, and the run that
// meets it in the log keeps the log.
TEST_F(TideoutTest, RegistryItemWithANulByteIsNotActedOn) {
  const std::string nul(1, '\0');
  MakeKey(HKEY_CURRENT_USER, appSub_ + "\\Victim");
  MakeKey(HKEY_CURRENT_USER, appSub_ + "\\Other");
  const std::string victim = "HKEY_CURRENT_USER\\" + appSub_ + "\\Victim" + nul + "x";
  const std::string other = "HKEY_CURRENT_USER\\" + appSub_ + "\\Other" + nul + "x";
  const std::string app = File("Demo\\app.exe");
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "[FOLDERS]",
                                  "Registry=", "\"" + victim})));
  RunSilently("/C=ULH /N=" + log);
  EXPECT_FALSE(Exists(app));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, appSub_ + "\\Victim"));
  EXPECT_EQ(LogGetValue(Load(log), lsFolders, "Registry"), victim);
  EXPECT_EQ(LogGetValue(Load(residue_), lsFolders, "Registry"), "");

  // The run after a restart: the residue file's item stays listed, its key untouched.
  ASSERT_TRUE(Save(residue_, "\r\n[FOLDERS]\r\nRegistry=\r\n\"" + other));
  RunSilently("/C=RES");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, appSub_ + "\\Other"));
  EXPECT_EQ(LogGetValue(Load(residue_), lsFolders, "Registry"), other);
  RegDeleteTreeA(HKEY_CURRENT_USER, appSub_.c_str());
}

namespace {

const std::string kShellFoldersSub =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A folder link at `link` standing for the folder `target`: a symbolic link of the system, or under
// Wine, which only pretends to make one, a link of the host (Wine reports it as a reparse point).
bool MakeFolderLink(const std::string& link, const std::string& target) {
  if (CreateSymbolicLinkA(
          link.c_str(), target.c_str(),
          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
#if defined(__x86_64__)
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
  if (!unixName) return false;
  auto wide = [](const std::string& p) { return TextToWide(p, CP_ACP); };
  char* from = unixName(wide(link).c_str());
  char* to = unixName(wide(target).c_str());
  long rc = -1;
  if (from && to)  // symlink(2) of the host, called directly: Wine has no call that makes one
    asm volatile("syscall" : "=a"(rc) : "a"(88L), "D"(to), "S"(from) : "rcx", "r11", "memory");
  HeapFree(GetProcessHeap(), 0, from);
  HeapFree(GetProcessHeap(), 0, to);
  return rc == 0 && (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  return false;
#endif
}

// Removes a link made by MakeFolderLink, never what it stands for.
void RemoveFolderLink(const std::string& link) {
  const DWORD attrs = GetFileAttributesA(link.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return;
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
  if (!unixName) {
    RemoveDirectoryA(link.c_str());
    return;
  }
#if defined(__x86_64__)
  char* name = unixName(TextToWide(link, CP_ACP).c_str());
  long rc = -1;
  if (name)  // unlink(2) of the host: Wine's calls remove what the link stands for
    asm volatile("syscall" : "=a"(rc) : "a"(87L), "D"(name) : "rcx", "r11", "memory");
  HeapFree(GetProcessHeap(), 0, name);
#endif
}

}  // namespace

// A protected folder is protected under every spelling that names it: the user's empty Favorites
// folder, named by the log's [FOLDERS], by a log of the older format as its Path, or by the residue
// file that an earlier run left, stays, and the run is complete. The exact spelling is the guard.
TEST_F(TideoutTest, ProtectedFolderStaysUnderAnySpelling) {
  const std::string favorites = ValueOf(HKEY_CURRENT_USER, kShellFoldersSub, "Favorites");
  ASSERT_NE(favorites, "<none>");
  MakeFolders(favorites);
  WIN32_FIND_DATAA fd;
  const HANDLE find = FindFirstFileA(Join(favorites, "*").c_str(), &fd);
  int entries = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      ++entries;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  ASSERT_LE(entries, 2) << "the test needs an empty " << favorites;
  std::string shortName;
  GetShortPath(favorites, shortName);
  if (lstrcmpiA(shortName.c_str(), favorites.c_str()) == 0) shortName.clear();  // none made here
  const size_t last = favorites.rfind('\\');
  const std::string doubled = favorites.substr(0, last) + "\\" + favorites.substr(last);
  enum Where { kFolders, kLegacyPath, kResidue };
  const struct {
    const char* what;
    std::string spelling;
    Where where;
  } cases[] = {
      {"as it is", favorites, kFolders},
      {"trailing dot", favorites + ".", kFolders},
      {"trailing blank", favorites + " ", kFolders},
      {"doubled backslash", doubled, kFolders},
      {"two trailing backslashes", favorites + "\\\\", kFolders},
      {"short name", shortName, kFolders},
      {"older log's Path, trailing dot", favorites + ".", kLegacyPath},
      {"residue file, trailing dot", favorites + ".", kResidue},
  };
  const std::string log = Path("install.log");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.spelling);
    if (c.spelling.empty()) continue;
    const std::string app = File("Demo\\app.exe");
    const std::string header = c.where == kLegacyPath
                                   ? "Product=Demo\r\nPath=" + c.spelling + "\r\nSignature=0"
                                   : Header();
    std::vector<std::string> lines = {header, "[UNINSTALL]", "Files=", "\"Name=" + app};
    if (c.where == kFolders) lines.insert(lines.end(), {"[FOLDERS]", "Files=", "\"" + c.spelling});
    ASSERT_TRUE(Save(log, LogLines(lines)));
    if (c.where == kResidue) {
      SetFileAttributesA(residue_.c_str(), FILE_ATTRIBUTE_NORMAL);
      ASSERT_TRUE(Save(residue_, LogLines({"", "[FOLDERS]", "Files=", "\"" + c.spelling})));
    }
    RunSilently("/C=ULH /N=" + log);
    EXPECT_FALSE(Exists(app));
    EXPECT_FALSE(Exists(log));
    EXPECT_TRUE(Exists(favorites));
    EXPECT_EQ(LogGetValue(Load(residue_), lsFolders, "Files"), "");
    MakeFolders(favorites);
  }
}

// Nothing is removed through a link of the user's. An installed folder replaced by a link to a
// folder of the user's that holds a file and a link of the installed names: the user's file and
// link stay, and so do their entries in the log. A folder of [FOLDERS] that is a link to an empty
// folder of the user's: the folder it stands for stays; where the link cannot go as a link (Wine
// opens what it stands for), the link stays too and the log keeps it. The run after a restart
// leaves such folders of the residue file listed there, and what they stand for untouched.
TEST_F(TideoutTest, NothingIsRemovedThroughALink) {
  const std::string user = Folder("User\\data");
  const std::string table = File("User\\data\\table.dat", "keep");
  const std::string shortcut = File("User\\data\\Demo.lnk", "keep");
  const std::string userSub = Folder("User\\data\\sub");
  const std::string empty = Folder("User\\empty");
  const std::string app = File("Demo\\app.exe");
  const std::string data = Path("Demo\\data"), linked = Path("Demo\\linked");
  struct Links {
    std::vector<std::string> names;
    ~Links() {
      for (const std::string& n : names) RemoveFolderLink(n);
    }
  } links{{data, linked}};
  if (!MakeFolderLink(data, user) || !MakeFolderLink(linked, empty))
    GTEST_SKIP() << "no folder link can be made here";
  const std::string installed = Join(data, "table.dat"), installedLink = Join(data, "Demo.lnk");
  ASSERT_EQ(Load(installed), "keep");
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app,
                                  "\"Name=" + installed, "Links=", "\"Name=" + installedLink})));
  RunSilently("/C=ULH /N=" + log);
  EXPECT_FALSE(Exists(app));
  EXPECT_EQ(Load(table), "keep");
  EXPECT_EQ(Load(shortcut), "keep");
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "Name=" + installed);
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Links"), "Name=" + installedLink);

  const std::string app2 = File("Demo\\app2.exe");
  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app2, "[FOLDERS]",
                                  "Files=", "\"" + linked})));
  RunSilently("/C=ULH /N=" + log);
  EXPECT_FALSE(Exists(app2));
  EXPECT_TRUE(Exists(empty));
  if (Exists(linked)) {
    EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "");
    EXPECT_EQ(LogGetValue(Load(log), lsFolders, "Files"), linked);
  } else {
    EXPECT_FALSE(Exists(log));
  }
  EXPECT_EQ(LogGetValue(Load(residue_), lsFolders, "Files"), "");

  const std::string through = Join(data, "sub");
  SetFileAttributesA(residue_.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(Save(residue_, LogLines({"", "[FOLDERS]", "Files=", "\"" + through, "\"" + linked})));
  RunSilently("/C=RES");
  EXPECT_TRUE(Exists(userSub));
  EXPECT_TRUE(Exists(empty));
  const std::string residue = LogGetValue(Load(residue_), lsFolders, "Files");
  EXPECT_NE(residue.find(through), std::string::npos) << residue;
  EXPECT_EQ(residue.find(linked) != std::string::npos, Exists(linked)) << residue;
}

// A folder of [FOLDERS] that the run cannot look at (longer than the ANSI calls take) is an error:
// it stays in the log, which the run keeps, and never reaches the residue file.
TEST_F(TideoutTest, FolderThatCannotBeLookedAtKeepsTheLog) {
  std::wstring made = LongWide(Path("Deep"));
  std::string deep = Path("Deep");
  CreateDirectoryW(made.c_str(), nullptr);
  for (char part : {'a', 'b', 'c', 'd', 'e'}) {
    made += L"\\" + std::wstring(60, wchar_t(part));
    deep += "\\" + std::string(60, part);
    ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
  }
  ASSERT_GT(deep.size(), size_t(MAX_PATH));
  const std::string app = File("Demo\\app.exe");
  const std::string log = Path("install.log");
  ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "[FOLDERS]",
                                  "Files=", "\"" + deep})));
  RunSilently("/C=ULH /N=" + log);
  EXPECT_FALSE(Exists(app));
  ASSERT_TRUE(Exists(log));
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "");
  EXPECT_EQ(LogGetValue(Load(log), lsFolders, "Files"), deep);
  EXPECT_EQ(LogGetValue(Load(residue_), lsFolders, "Files"), "");
}

namespace {

// A product that shares with another: Common\shr.dll counted twice in SharedDLLs, Common\mix.txt
// twice in SharedMixed (its entry stays while it is counted), the product's UserCount 2 (another
// user has it too). Its log names them with app.exe and busy.dll, which the test holds open when a
// run is to ask its question after the releases.
class SharedCountTest : public TideoutTest {
 protected:
  void LayOut(const std::string& busyLine) {
    RemoveTree(Path("Demo"));
    RemoveTree(Path("Common"));
    app = File("Demo\\app.exe");
    busy = File("Demo\\busy.dll");
    shr = File("Common\\shr.dll", "shared");
    mix = File("Common\\mix.txt", "shared");
    SharedCount(shr, 2);
    MixedCount(mix, 2);
    SetDword(kUninstallSub + product_, "UserCount", 2);
    log = Path("Demo\\install.log");
    ASSERT_TRUE(Save(log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app,
                                    "\"Name=" + shr, "\"Name=" + mix + "<04>InstMode=2147483648",
                                    busyLine + busy, "[REG_SHAREDDLL]", "Files=", "\"Name=" + shr,
                                    "[REG_SHAREDMIXED]", "Files=", "\"Name=" + mix,
                                    "[UNINSTALLCMD]", "DLGERRREMOVE=%FILE% is in use."})));
    before = Load(log);
  }
  std::vector<DWORD> Counts() const {
    return {DwordOf(kSharedDllsSub, shr), DwordOf(kSharedMixedSub, mix),
            DwordOf(kUninstallSub + product_, "UserCount")};
  }
  // A run of the log that another program holds: one message, and nothing changed.
  void RunRefused(HoldOpen& hold) {
    std::vector<Box> boxes;
    EXPECT_EQ(RunAnswering(
                  "/C=ULH /N=" + log,
                  [](const Box& b) { return std::string(IsRemoveQuestion(b) ? "&Cancel" : "&Ok"); },
                  boxes),
              0);
    hold.Release();
    ASSERT_EQ(boxes.size(), 1u) << Describe(boxes);
    EXPECT_EQ(boxes[0].shown, std::vector<std::string>{"&Ok"});
    EXPECT_EQ(Counts(), (std::vector<DWORD>{2, 2, 2}));
    EXPECT_TRUE(Exists(app));
    EXPECT_EQ(Load(log), before);
  }
  // A hidden run whose question of busy.dll is answered (or the run killed there).
  int RunAsked(const std::string& answer) {
    std::vector<Box> boxes;
    const int code = RunAnswering(
        "/C=ULH /N=" + log,
        [&](const Box& b) { return IsRemoveQuestion(b) ? answer : std::string(); }, boxes);
    EXPECT_EQ(boxes.size(), 1u) << Describe(boxes);
    return code;
  }
  // Every count lowered by one: the shared files stay for the other product; the product's own
  // files, its log and the log's work copy are gone.
  void ExpectReleasedOnce() {
    EXPECT_EQ(Counts(), (std::vector<DWORD>{1, 1, 1}));
    EXPECT_EQ(Load(shr), "shared");
    EXPECT_EQ(Load(mix), "shared");
    for (const std::string& f : {app, busy, log, log + ".new"}) EXPECT_FALSE(Exists(f)) << f;
  }

  std::string app, busy, shr, mix, log, before;
};

}  // namespace

// A shared count is released once across runs, failures, a kill and a second run at the same time:
// each way below, followed by plain hidden runs until the log is gone, lowers every count by one
// (and the plain run does so too). A log that another program holds is reported and nothing is
// changed; where a program reading along keeps the log from being replaced, the run releases
// nothing; a second run is told and changes nothing.
TEST_F(SharedCountTest, ReleasedOnceWhateverBecomesOfARun) {
  const std::string plain = "\"Name=";
  const struct {
    const char* what;
    std::string busyLine;
    std::function<void()> disturb;
  } cases[] = {
      {"a plain run", plain, [] {}},
      // A viewer lets others read the log, not change or delete it.
      {"the log held, a complete run", plain,
       [&] {
         HoldOpen hold(TARQ_HOLDOPEN, log, "read");
         ASSERT_TRUE(hold.Ready());
         RunRefused(hold);
       }},
      {"the log held, a run that would leave an entry", plain,
       [&] {
         HoldOpen hold(TARQ_HOLDOPEN, log, "read"), inUse(TARQ_HOLDOPEN, busy);
         ASSERT_TRUE(hold.Ready() && inUse.Ready());
         RunRefused(hold);
       }},
      // The program reading along lets the run in but keeps the log from being replaced: what
      // cannot be recorded is not released.
      {"the log read along, a run that leaves an entry", plain,
       [&] {
         HoldOpen hold(TARQ_HOLDOPEN, log, "all"), inUse(TARQ_HOLDOPEN, busy);
         ASSERT_TRUE(hold.Ready() && inUse.Ready());
         EXPECT_EQ(RunAsked("&Cancel"), 0);
         EXPECT_EQ(Counts(), (std::vector<DWORD>{2, 2, 2}));
         EXPECT_FALSE(Exists(app));
         EXPECT_EQ(Load(log), before);
       }},
      {"a rewrite refused for a kept name with blanks after its quote", "\"  Name=",
       [&] {
         HoldOpen inUse(TARQ_HOLDOPEN, busy);
         ASSERT_TRUE(inUse.Ready());
         EXPECT_EQ(RunAsked("&Cancel"), 0);
         EXPECT_EQ(Counts(), (std::vector<DWORD>{1, 1, 2}));
         EXPECT_EQ(Load(log).find(shr), std::string::npos);
       }},
      {"a kill after the release", plain,
       [&] {
         HoldOpen inUse(TARQ_HOLDOPEN, busy);
         ASSERT_TRUE(inUse.Ready());
         EXPECT_EQ(RunAsked(kKill), 99);
         EXPECT_EQ(Counts(), (std::vector<DWORD>{1, 1, 2}));
       }},
      {"two runs at once", plain,
       [&] {
         HoldOpen inUse(TARQ_HOLDOPEN, busy);
         ASSERT_TRUE(inUse.Ready());
         std::vector<Box> boxes;
         // The question waits until both runs show a box (or one has ended): the run that took
         // the log is then at its question, and the other has been told.
         const std::vector<int> codes = RunAllAnswering(
             {{Tideout(), "/C=ULH /N=" + log}, {Tideout(), "/C=ULH /N=" + log}},
             [](const Box& b, const Running& r) {
               if (!IsRemoveQuestion(b)) return std::string("&Ok");
               return std::string(r.showing == r.live ? "&Cancel" : "");
             },
             boxes);
         EXPECT_EQ(codes, (std::vector<int>{0, 0}));
         std::vector<HWND> told;
         for (const Box& b : boxes)
           if (b.shown == std::vector<std::string>{"&Ok"} &&
               std::find(told.begin(), told.end(), b.hwnd) == told.end())
             told.push_back(b.hwnd);
         EXPECT_EQ(told.size(), 1u) << Describe(boxes);
         EXPECT_EQ(Counts(), (std::vector<DWORD>{1, 1, 2}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LayOut(c.busyLine);
    c.disturb();
    for (int run = 0; run < 2 && Exists(log); ++run) RunSilently("/C=ULH /N=" + log);
    ExpectReleasedOnce();
  }
}

// Killed after the record made before the releases: the log as the record left it names nothing
// whose count the run released or was about to release, so no later run releases it again or
// deletes what it counts. The kill comes at the question of a file held open among the product's
// files: tw.dll before it (listed once among the files and twice in the shared list) has been
// released; the link listed twice and the value listed in both registry lists (each counted 2 in
// SharedMixed, by this product and another) have not, and keep their counts for good.
TEST_F(SharedCountTest, KilledAfterTheRecordNothingIsReleasedAgain) {
  app = File("Demo\\app.exe");
  busy = File("Demo\\busy.dll");
  const std::string tw = File("Common\\tw.dll", "shared"), lnk = File("Common\\tw.lnk", "shared"),
                    valueName = appKey_ + "\\Common\\Version";
  SetValue(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "Version", "1");
  SharedCount(tw, 2);
  MixedCount(lnk, 2);
  MixedCount(valueName, 2);
  const std::string counted = "<04>InstMode=2147483648";
  const std::string value = "\"Key=" + appKey_ + "\\Common<04>Name=Version";
  log = Path("Demo\\install.log");
  ASSERT_TRUE(Save(log, LogLines({Header(),
                                  "[UNINSTALL]",
                                  "Files=",
                                  "\"Name=" + app,
                                  "\"Name=" + tw,
                                  "\"Name=" + busy,
                                  "Links=",
                                  "\"Name=" + lnk + counted,
                                  "\"Name=" + lnk + counted,
                                  "Registry=",
                                  value + counted,
                                  "[UNINSTALLREG]",
                                  "Registry=",
                                  value + counted,
                                  "[REG_SHAREDDLL]",
                                  "Files=",
                                  "\"Name=" + tw,
                                  "\"Name=" + tw,
                                  "[REG_SHAREDMIXED]",
                                  "Links=",
                                  "\"Name=" + lnk,
                                  "Registry=",
                                  value,
                                  "[UNINSTALLCMD]",
                                  "DLGERRREMOVE=%FILE% is in use."})));
  {
    HoldOpen inUse(TARQ_HOLDOPEN, busy);
    ASSERT_TRUE(inUse.Ready());
    EXPECT_EQ(RunAsked(kKill), 99);
  }
  for (int run = 0; run < 2 && Exists(log); ++run) RunSilently("/C=ULH /N=" + log);
  for (const std::string& f : {app, busy, log, log + ".new"}) EXPECT_FALSE(Exists(f)) << f;
  EXPECT_EQ(Load(tw), "shared");
  EXPECT_EQ(Load(lnk), "shared");
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_ + "\\Common", "Version"), "1");
  EXPECT_EQ((std::vector<DWORD>{DwordOf(kSharedDllsSub, tw), DwordOf(kSharedMixedSub, lnk),
                                DwordOf(kSharedMixedSub, valueName)}),
            (std::vector<DWORD>{1, 2, 2}));
}

// Killed at moments spread over a whole run of a long log, then run again until the log is gone:
// no count is ever lowered twice and no shared file is deleted (a count whose release a kill left
// in doubt stays), and every file of the product goes. The shared files stand first, in the middle
// and last among the product's files (the one in the middle listed twice); one is counted in the
// log but not listed for removal (the last pass), one in SharedMixed, and the UserCount is released
// by the per-user pass.
TEST_F(SharedCountTest, KilledAtAnyMomentNoCountGoesTwice) {
  constexpr int kFiles = 600, kKills = 16;
  std::vector<std::string> own, shared;
  std::string left;
  auto layOut = [&] {
    RemoveTree(Path("Demo"));
    RemoveTree(Path("Common"));
    own.clear();
    shared.clear();
    std::vector<std::string> lines = {Header(), "[UNINSTALL]", "Files="};
    for (int i = 0; i < kFiles; ++i) {
      if (i == 0 || i == kFiles / 2 || i == kFiles - 1) {
        shared.push_back(File("Common\\s" + std::to_string(i) + ".dll", "shared"));
        SharedCount(shared.back(), 2);
        lines.push_back("\"Name=" + shared.back());
        // The one in the middle is listed twice, as two components install it.
        if (i == kFiles / 2) lines.push_back("\"Name=" + shared.back());
      }
      own.push_back(File("Demo\\files\\f" + std::to_string(i) + ".dat"));
      lines.push_back("\"Name=" + own.back());
    }
    mix = File("Common\\mix.txt", "shared");
    MixedCount(mix, 2);
    lines.push_back("\"Name=" + mix + "<04>InstMode=2147483648");
    left = File("Common\\left.dll", "shared");
    SharedCount(left, 2);
    SetDword(kUninstallSub + product_, "UserCount", 2);
    lines.insert(lines.end(), {"[REG_SHAREDDLL]", "Files="});
    for (const std::string& f : shared) lines.push_back("\"Name=" + f);
    lines.push_back("\"Name=" + left);
    lines.insert(lines.end(), {"[REG_SHAREDMIXED]", "Files=", "\"Name=" + mix});
    log = Path("Demo\\install.log");
    ASSERT_TRUE(Save(log, LogLines(lines)));
  };
  // Each count lowered once, or (where a kill left its release in doubt) not at all.
  auto expectEachCountOnce = [&](bool plain) {
    std::vector<DWORD> counts = {DwordOf(kSharedMixedSub, mix), DwordOf(kSharedDllsSub, left),
                                 DwordOf(kUninstallSub + product_, "UserCount")};
    for (const std::string& f : shared) counts.push_back(DwordOf(kSharedDllsSub, f));
    for (DWORD c : counts) EXPECT_TRUE(c == 1 || (!plain && c == 2)) << c;
    for (const std::string& f : shared) EXPECT_EQ(Load(f), "shared") << f;
    EXPECT_EQ(Load(mix), "shared");
    EXPECT_EQ(Load(left), "shared");
    EXPECT_TRUE(std::none_of(own.begin(), own.end(), Exists));
    EXPECT_FALSE(Exists(log));
    EXPECT_FALSE(Exists(log + ".new"));
  };

  layOut();
  const ULONGLONG start = GetTickCount64();
  RunSilently("/C=ULH /N=" + log);
  const auto whole = DWORD(GetTickCount64() - start);
  expectEachCountOnce(true);

  for (int k = 1; k <= kKills; ++k) {
    const DWORD at = whole * DWORD(k) / (kKills + 1);
    SCOPED_TRACE("killed after " + std::to_string(at) + " of " + std::to_string(whole) + " ms");
    layOut();
    std::string cmd;
    MakeCommandLine(Tideout(), "/C=ULH /N=" + log, cmd);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    if (WaitForSingleObject(pi.hProcess, at) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    for (int run = 0; run < 2 && Exists(log); ++run) RunSilently("/C=ULH /N=" + log);
    expectEachCountOnce(false);
  }
}

namespace {

// The text in UTF-8, from the ANSI code page.
std::string AnsiToUtf8(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(size_t(MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(),
                                         int(wide.size()))));
  std::string out(wide.size() * 3, '\0');
  out.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(),
                                        int(out.size()), nullptr, nullptr)));
  return out;
}

}  // namespace

// A log whose text names a file that the reader does not take (an item after a blank or comment
// line inside a list, a list key given twice, a header with blanks inside its brackets, a blank
// before an item's equals sign, a key on the header's own line, names read in the ANSI code page
// from a log saved again as UTF-8, with or without a byte-order mark) is not deleted while that
// file stays: the hidden run removes what the reader takes and keeps the log, and a later run keeps
// it for as long as the file stays.
TEST_F(TideoutTest, LogStaysWhileANameInItsTextStays) {
  const std::string app = Path("Demo\\app.exe"), kept = Path("Demo\\kept.txt"),
                    log = Path("Demo\\install.log");
  // A folder whose name is outside ASCII ("B\xFCcher" in the ANSI code page).
  const std::string books = Path(
      "Demo\\B\xFC"
      "cher\\kept.txt");
  const bool ansiIsNotUtf8 = GetACP() != CP_UTF8;
  const struct {
    const char* what;
    std::string keptPath;
    std::string text;
    bool appRemoved;
  } cases[] = {
      {"a blank line inside a list", kept,
       LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "", "\"Name=" + kept}), true},
      {"a comment line inside a list", kept,
       LogLines(
           {Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "; the rest", "\"Name=" + kept}),
       true},
      {"a list key given twice", kept,
       LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "Files=", "\"Name=" + kept}),
       true},
      {"blanks inside a header's brackets", kept,
       LogLines({Header(), "[ UNINSTALL ]", "Files=", "\"Name=" + app, "\"Name=" + kept,
                 "[FOLDERS]", "Files="}),
       false},
      {"a blank before an item's equals sign", kept,
       LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name =" + kept}), true},
      {"a key on the header's own line", kept,
       LogLines({Header(), "[UNINSTALL] Files=", "\"Name=" + kept, "Links=", "\"Name=" + app}),
       true},
      {"saved again as UTF-8", books,
       AnsiToUtf8(
           LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + books})),
       true},
      {"saved again as UTF-8 with a byte-order mark", books,
       "\xEF\xBB\xBF" + AnsiToUtf8(LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app,
                                             "\"Name=" + books})),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.keptPath == books && !ansiIsNotUtf8) continue;  // the reader reads UTF-8 itself
    File("Demo\\app.exe");
    File(c.keptPath.substr(dir_.size() + 1), "keep");
    ASSERT_TRUE(Save(log, c.text));
    const std::string named = c.keptPath == books ? AnsiToUtf8(books) : kept;
    RunSilently("/C=ULH /N=" + log);
    EXPECT_NE(Exists(app), c.appRemoved);
    EXPECT_EQ(Load(c.keptPath), "keep");
    EXPECT_NE(Load(log).find(named), std::string::npos);
    // A later run may find the file as the log now stands (the second key of a list is its only
    // one): the log goes only with it.
    RunSilently("/C=ULH /N=" + log);
    EXPECT_TRUE(!Exists(c.keptPath) || Load(log).find(named) != std::string::npos);
    RemoveTree(Path("Demo"));
  }
}

// What an installer records beside what to remove names nothing to remove: the sections of the
// installation's history (system files it updated, skipped, replaced at a restart) and a top-level
// key of its own naming its setup program. A complete hidden run removes the product's files and
// deletes the log; the files those lines name stay. So does a product file named like the log in
// another folder: it is removed as any file.
TEST_F(TideoutTest, HistoryOfTheInstallationKeepsNoLog) {
  const std::string log = Path("Demo\\install.log");
  const std::string sys = Path("System\\sys.dll"), setup = Path("Setup\\setup.exe");
  const std::string other = Path("Demo\\data\\install.log");
  struct Case {
    std::string what;
    std::vector<std::string> top, sections, gone;
  };
  std::vector<Case> cases;
  for (const char* section : {"ADDED", "UPDATED", "SKIPPED", "CORRUPTED", "OLD", "PENDING_REBOOT",
                              "REG_SERVER_UPDATE", "REG_SHAREDDLL_ADJ"})
    cases.push_back(
        {section,
         {},
         {"[" + std::string(section) + "]", "Files=", "\"Name=" + sys + "<04>InstMode=3"},
         {}});
  cases.push_back({"a top-level key of the installer", {"Source=" + setup}, {}, {}});
  cases.push_back({"a product file named like the log", {}, {}, {other}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string app = File("Demo\\app.exe");
    File("System\\sys.dll", "keep");
    File("Setup\\setup.exe", "keep");
    File("Demo\\data\\install.log");
    std::vector<std::string> lines = {Header()};
    lines.insert(lines.end(), c.top.begin(), c.top.end());
    lines.insert(lines.end(), {"[UNINSTALL]", "Files=", "\"Name=" + app});
    for (const std::string& f : c.gone) lines.push_back("\"Name=" + f);
    lines.insert(lines.end(), c.sections.begin(), c.sections.end());
    ASSERT_TRUE(Save(log, LogLines(lines)));
    RunSilently("/C=ULH /N=" + log);
    EXPECT_FALSE(Exists(log));
    EXPECT_FALSE(Exists(app));
    for (const std::string& f : c.gone) EXPECT_FALSE(Exists(f)) << f;
    EXPECT_EQ(Load(sys), "keep");
    EXPECT_EQ(Load(setup), "keep");
    RemoveTree(Path("Demo"));
  }
}

// Mode T: start confirmed, the progress dialog refuses to close during the run and shows the end
// text with its Ok enabled; nothing is removed and the log is unchanged. The close is asked once,
// when the running dialog is first seen, seconds before the end text: a request made at a later
// look could reach the dialog only after the run, and close its end text.
TEST_F(TideoutTest, ModeTAndMessageBoxes) {
  const std::string app = File("Demo\\app.exe");
  const std::string log = Path("Demo\\install.log");
  const std::string text = LogLines(
      {Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "[UNINSTALLCMD]", "Title=Demo removal",
       "DLGSTART=Start?", "DLGENDOKNC=Nothing removed.", "UNBTNYES=&Go", "UNBTNOK=&Fine"});
  ASSERT_TRUE(Save(log, text));
  std::vector<Box> boxes;
  bool closeAsked = false, closeRefused = false, ended = false;
  int progressHeight = 0;
  Box endBox;
  EXPECT_EQ(RunAnswering(
                "/C=T /N=" + log + " /T=1500",
                [&](const Box& b) {
                  // The wizard may still be seen while it closes after the end text.
                  if (ended) return std::string();
                  if (IsWizard(b)) {
                    // Without custom uninstall: the last page at once, no way back.
                    EXPECT_FALSE(Shows(b, "&Back"));
                    return std::string("&Start");
                  }
                  if (b.buttons.size() == 2) return std::string("&Go");
                  if (!b.enabled) {
                    // The running progress dialog: a close request, handled before the call
                    // returns, must be refused.
                    if (!closeAsked) {
                      closeAsked = true;
                      DWORD_PTR result = 0;
                      closeRefused = SendMessageTimeoutA(b.hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000,
                                                         &result) != 0 &&
                                     IsWindowVisible(b.hwnd);
                    }
                    progressHeight = b.progressHeight;
                    return std::string();
                  }
                  // The end text, answered once its button is enabled: the box as it was then.
                  ended = true;
                  endBox = b;
                  return std::string("&Fine");
                },
                boxes),
            0);
  ASSERT_GE(boxes.size(), 4u) << Describe(boxes);
  EXPECT_EQ(boxes[0].title, "Demo removal");
  EXPECT_TRUE(IsWizard(boxes[0]));
  EXPECT_EQ(boxes[1].buttons.size(), 2u);
  EXPECT_TRUE(closeRefused);
  EXPECT_EQ(progressHeight, 10);
  // The box answered last is the end text (the dialog as it closes, seen after, is not looked at).
  ASSERT_TRUE(ended) << Describe(boxes);
  ASSERT_EQ(endBox.buttons.size(), 1u) << Describe(boxes);
  EXPECT_EQ(endBox.buttons[0].second, "&Fine");
  EXPECT_TRUE(endBox.enabled);
  EXPECT_EQ(Load(log), text);
  EXPECT_TRUE(Exists(app));

  // No log: the error box names the path; the exit code is 0.
  boxes.clear();
  EXPECT_EQ(
      RunAnswering(
          "/C=UL /N=" + Path("none.log"), [](const Box&) { return std::string("&Ok"); }, boxes),
      0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error!");

  // Server mode with its report, and without.
  const std::string server = Path("server lib.dll");
  ASSERT_TRUE(CopyFileA(TARQ_TESTCOM, server.c_str(), FALSE));
  boxes.clear();
  EXPECT_EQ(RunAnswering(
                "/C=ISM /N=" + server, [](const Box&) { return std::string("&Ok"); }, boxes),
            0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "In-proc server");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kTestComKey));
  boxes.clear();
  EXPECT_EQ(RunAnswering(
                "/C=US /N=" + server, [](const Box&) { return std::string("&Ok"); }, boxes),
            0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestComKey));
  boxes.clear();
  EXPECT_EQ(RunAnswering(
                "/C=USM /N=" + server, [](const Box&) { return std::string("&Ok"); }, boxes),
            0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "In-proc server");
}

// A product as an installer leaves it, made for the wizard's screenshots: TARQ in the Program Files
// folder with a handful of files, its Start-menu links, its keys and its log. Whatever is left of
// it is removed when the object goes.
struct ProductInstallation {
  std::string folder, menu, log;
  std::vector<std::string> files, links;
  std::vector<std::pair<std::string, std::string>> values;  // key, value name
  std::string text;                                         // the log

  ProductInstallation() {
    std::string programFiles, programs;
    RegReadStr(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
               "ProgramFilesDir", 0, programFiles);
    RegReadStr(HKEY_CURRENT_USER,
               "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Programs",
               0, programs);
    folder = Join(programFiles, "TARQ");
    menu = Join(programs, "TARQ");
    log = Join(folder, "install.log");
    Clear();
    for (const char* name : {"velnor.exe", "pc-tarq.exe", "pc-tarq.bat", "atmdata.dat",
                             "Examples\\demo.exp", "README.txt"})
      files.push_back(Join(folder, name));
    for (const char* name : {"pc-tarq.lnk", "Read me.lnk"}) links.push_back(Join(menu, name));
    for (const std::string& f : files) MakeFile(f);
    for (const std::string& l : links) MakeFile(l);
    const std::string product = "Software\\TARQ", user = "Software\\TARQ\\Settings",
                      uninstall = kUninstallSub + "TARQ";
    SetValue(HKEY_LOCAL_MACHINE, product, "InstallDir", folder.c_str());
    SetValue(HKEY_LOCAL_MACHINE, product, "Version", "6.0");
    SetValue(HKEY_CURRENT_USER, user, "LastExperiment", "DEMO");
    SetValue(HKEY_LOCAL_MACHINE, uninstall, "DisplayName", "TARQ 6.0");
    SetValue(HKEY_LOCAL_MACHINE, uninstall, "UninstallString",
             (Join(folder, "tideout.exe") + " /C=UL /N=" + log).c_str());
    values = {{"HKEY_LOCAL_MACHINE\\" + product, "InstallDir"},
              {"HKEY_LOCAL_MACHINE\\" + product, "Version"},
              {"HKEY_CURRENT_USER\\" + user, "LastExperiment"},
              {"HKEY_LOCAL_MACHINE\\" + uninstall, "DisplayName"},
              {"HKEY_LOCAL_MACHINE\\" + uninstall, "UninstallString"}};

    std::vector<std::string> lines = {"Product=TARQ 6.0",
                                      "Path=" + folder,
                                      "Start=Programs\\TARQ",
                                      "Signature=513",
                                      "Uninstall=TARQ",
                                      "[UNINSTALL]",
                                      "Files="};
    for (const std::string& f : files) lines.push_back("\"Name=" + f + "<04>InstMode=3");
    lines.push_back("Links=");
    for (const std::string& l : links) lines.push_back("\"Name=" + l + "<04>InstMode=3");
    lines.push_back("Registry=");
    for (const auto& [key, name] : values)
      lines.push_back("\"Key=" + key + "<04>Name=" + name + "<04>InstMode=3");
    lines.insert(
        lines.end(),
        {"[FOLDERS]", "Files=", "\"" + Join(folder, "Examples"), "\"" + folder,
         "Links=", "\"" + menu, "Registry=", "\"HKEY_LOCAL_MACHINE\\" + product,
         "\"HKEY_CURRENT_USER\\" + user, "\"HKEY_CURRENT_USER\\Software\\TARQ",
         "\"HKEY_LOCAL_MACHINE\\" + uninstall, "[UNINSTALLCMD]", "Title=TARQ 6.0 Uninstall",
         "CustomUninstall=1", "UNBTNPREV=&Back", "UNBTNCANC=Cancel", "UNBTNAUTO=&Auto",
         "UNBTNCUSTOM=&Custom", "UNBTNSELALL=Select &all", "UNPRGFILES=Removing files...",
         "UNPRGLINKS=Removing shortcuts...", "UNPRGREGISTRY=Removing registry entries...",
         // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text over three lines
         "PAGE1=This program removes TARQ 6.0 from your computer.|n|nChoose Auto to remove all of "
         "it, or "
         "Custom to choose the parts to remove.",
         "PAGE2=Choose the parts of TARQ to remove. What you do not select stays on your computer.",
         "PAGE3=TARQ 6.0 is ready to be removed.|n|nPress Start to begin.",
         "DLGSTART=Remove TARQ 6.0 from your computer?", "DLGCANCEL=Leave the uninstallation?",
         "DLGENDOK=TARQ 6.0 has been removed from your computer.",
         "DLGENDOKNC=TARQ 6.0 has been removed.|nThe parts you chose to keep are still on your "
         "computer."});
    text = LogLines(lines);
    EXPECT_TRUE(Save(log, text));
  }
  ~ProductInstallation() { Clear(); }
  ProductInstallation(const ProductInstallation&) = delete;
  ProductInstallation& operator=(const ProductInstallation&) = delete;

  void Clear() const {
    RemoveTree(folder);
    RemoveTree(menu);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\TARQ");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\TARQ");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallSub + "TARQ").c_str());
  }
  static void MakeFile(const std::string& path) {
    std::string parent;
    PathPart(path, ppParent, parent);
    MakeFolders(parent);
    EXPECT_TRUE(Save(path, "x")) << path;
  }
};

// Rows of a list box's client area covered by its selected items.
int SelectedRows(HWND list) {
  RECT client;
  GetClientRect(list, &client);
  const int height = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  const int top = int(SendMessageA(list, LB_GETTOPINDEX, 0, 0)),
            count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
  int rows = 0;
  for (int i = top, y = 0; i < count && y < client.bottom; ++i, y += height)
    if (SendMessageA(list, LB_GETSEL, WPARAM(i), 0) > 0)
      rows += std::min(height, int(client.bottom) - y);
  return rows;
}

// The free space around the Auto/Custom group of the wizard's first page, in pixels: above and
// below it (between the label and the page's bottom), left and right of it (to the page's sides).
struct Margins {
  long above = -1, below = -1, left = -1, right = -1;
};

Margins ChoiceMargins(const Box& b) {
  Margins m;
  const auto autoButton = std::find_if(b.buttons.begin(), b.buttons.end(),
                                       [](const auto& hb) { return hb.second == "&Auto"; });
  if (autoButton == b.buttons.end()) return m;
  const HWND group = GetParent(autoButton->first), page = GetParent(group);
  HWND label = nullptr;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (c != group) label = c;
  if (!label) return m;
  RECT g, l, p;
  GetWindowRect(group, &g);
  GetWindowRect(label, &l);
  GetClientRect(page, &p);
  MapWindowPoints(page, nullptr, reinterpret_cast<POINT*>(&p), 2);
  m = {g.top - l.bottom, p.bottom - g.bottom, g.left - p.left, p.right - g.right};
  return m;
}

// The wizard with custom uninstall: Auto skips the list, Back returns to the first page, Cancel
// asks and No keeps the wizard; Custom lists the entries and only the selected ones are removed.
// The custom run is shown on a desktop of its own, and each page is kept as a screenshot.
TEST_F(TideoutTest, WizardPagesAndCustomSelection) {
  ProductInstallation product;
  const std::string& log = product.log;

  // Auto: page 0, Next goes to the last page, Back returns, Cancel asks twice (No, then Yes).
  std::vector<Box> boxes;
  int step = 0;
  EXPECT_EQ(RunAnswering(
                "/C=T /N=" + log,
                [&](const Box& b) -> std::string {
                  switch (step++) {
                    case 0: {
                      EXPECT_TRUE(Shows(b, "&Next") && Shows(b, "&Auto") && Shows(b, "&Custom"));
                      EXPECT_FALSE(Shows(b, "&Back"));
                      // The choice stands centred in the space below the label.
                      const Margins m = ChoiceMargins(b);
                      EXPECT_GT(m.above, 0);
                      EXPECT_LE(std::abs(m.above - m.below), 1) << m.above << " " << m.below;
                      EXPECT_GT(m.left, 0);
                      EXPECT_LE(std::abs(m.left - m.right), 1) << m.left << " " << m.right;
                      return "&Next";
                    }
                    case 1:
                      EXPECT_TRUE(Shows(b, "&Start") && Shows(b, "&Back"));
                      EXPECT_FALSE(Shows(b, "Select &all"));
                      return "&Back";
                    case 2: EXPECT_TRUE(Shows(b, "&Next") && Shows(b, "&Auto")); return "Cancel";
                    case 3: EXPECT_FALSE(IsWizard(b)); return "&No";
                    case 4: EXPECT_TRUE(IsWizard(b)); return "Cancel";
                    case 5: EXPECT_FALSE(IsWizard(b)); return "&Yes";
                    default:
                      // The wizard, still seen while it closes.
                      EXPECT_TRUE(IsWizard(b));
                      return "";
                  }
                },
                boxes),
            0);
  EXPECT_GE(step, 6) << Describe(boxes);
  EXPECT_EQ(Load(log), product.text);

  // Custom: the list holds the thirteen entries; the example experiment is deselected and stays,
  // everything else is removed.
  const std::string kept = product.files[4];
  ShotDesktop desktop;
  ASSERT_TRUE(desktop.Entered());
  boxes.clear();
  step = 0;
  int listed = 0, selectedRows = -1;
  std::vector<TShot> shots;
  EXPECT_EQ(RunAnswering(
                "/C=UL /N=" + log + " /T=1500",
                [&](const Box& b) -> std::string {
                  switch (step++) {
                    case 0: return "&Custom";
                    case 1:
                      shots.push_back(SaveShot(b.hwnd, "tideout-page1-choice"));
                      return "&Next";
                    case 2:
                      EXPECT_TRUE(Shows(b, "Select &all") && Shows(b, "&Back"));
                      if (b.list) {
                        listed = int(SendMessageA(b.list, LB_GETCOUNT, 0, 0));
                        // The list opens at its first item.
                        EXPECT_EQ(SendMessageA(b.list, LB_GETTOPINDEX, 0, 0), 0);
                        SendMessageA(b.list, LB_SETSEL, FALSE, 4);
                        selectedRows = SelectedRows(b.list);
                      }
                      shots.push_back(SaveShot(b.hwnd, "tideout-page2-list"));
                      return "&Next";
                    case 3:
                      EXPECT_TRUE(Shows(b, "&Start"));
                      shots.push_back(SaveShot(b.hwnd, "tideout-page3-confirm"));
                      return "&Start";
                    default:
                      if (IsWizard(b)) return "";  // closing after the end text
                      if (b.buttons.size() == 2) return "&Yes";
                      if (!b.enabled) {
                        // The running progress dialog, once.
                        if (shots.size() == 3)
                          shots.push_back(SaveShot(b.hwnd, "tideout-progress"));
                        return "";
                      }
                      EXPECT_EQ(b.buttons.size(), 1u);  // the end text with its Ok
                      shots.push_back(SaveShot(b.hwnd, "tideout-end"));
                      return "&Ok";
                  }
                },
                boxes, ShotDesktop::kName),
            0);
  EXPECT_EQ(listed, 13);
  for (const std::string& f : product.files) EXPECT_EQ(Exists(f), f == kept) << f;
  for (const std::string& l : product.links) EXPECT_FALSE(Exists(l)) << l;
  for (const auto& [key, name] : product.values) {
    const bool user = key.rfind("HKEY_CURRENT_USER\\", 0) == 0;
    const std::string sub = key.substr(key.find('\\') + 1);
    EXPECT_EQ(ValueOf(user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, sub, name.c_str()), "<none>")
        << key;
  }
  EXPECT_EQ(LogGetValue(Load(log), lsUninstall, "Files"), "Name=" + kept + "\x04InstMode=3");
  ASSERT_EQ(shots.size(), 5u);
  for (const TShot& shot : shots) EXPECT_GT(Colours(shot), 4u);
  // The selected items of the list are navy, 14 pixel rows each where they are in view.
  EXPECT_GT(selectedRows, 14 * 4);
  EXPECT_EQ(RowsWith(shots[1], 0x000080u), selectedRows);
}

// A removal cancelled at a file in use returns the wizard to its first page, listing what remains;
// a second run from the same wizard removes the rest, and the process ends with code 0.
TEST_F(TideoutTest, CancelledRunReturnsToTheFirstPage) {
  const std::string app = File("Demo\\app.exe"), busy = File("Demo\\busy.dll"),
                    data = File("Demo\\data.dat");
  SetValue(HKEY_LOCAL_MACHINE, appSub_, "Version", "1.0");
  const std::string log = Path("Demo\\install.log");
  ASSERT_TRUE(Save(
      log, LogLines({Header(), "[UNINSTALL]", "Files=", "\"Name=" + app, "\"Name=" + busy,
                     "\"Name=" + data, "Registry=", "\"Key=" + appKey_ + "<04>Name=Version",
                     "[UNINSTALLCMD]", "Title=Demo removal", "CustomUninstall=1",
                     "UNBTNCUSTOM=&Custom", "DLGSTART=Start?", "DLGERRREMOVE=%FILE% is in use."})));
  HoldOpen hold(TARQ_HOLDOPEN, busy);
  ASSERT_TRUE(hold.Ready());
  std::vector<Box> boxes;
  int run = 0;
  bool cancelled = false, customKept = false;
  int listed[2] = {0, 0};
  std::string logAfterCancel;
  bool ended = false;
  EXPECT_EQ(RunAnswering(
                "/C=UL /N=" + log + " /T=0",
                [&](const Box& b) -> std::string {
                  if (ended) return "";  // the wizard closing after the end text
                  if (!IsWizard(b)) {
                    if (Shows(b, "&Skip")) {
                      EXPECT_FALSE(cancelled);
                      cancelled = true;
                      return "&Cancel";
                    }
                    if (b.buttons.size() == 2) return "&Yes";
                    if (!b.enabled) return "";
                    ended = run == 1;
                    return "&Ok";
                  }
                  if (!IsWindowEnabled(b.hwnd)) return "";  // a run or a question goes on
                  // After the cancel the wizard may show its last page for a moment, until
                  // the run has wound up.
                  if (cancelled && run == 0 && !Shows(b, "&Custom")) return "";
                  if (b.list) {
                    // The entry list, every item selected.
                    listed[run] = int(SendMessageA(b.list, LB_GETCOUNT, 0, 0));
                    EXPECT_EQ(SendMessageA(b.list, LB_GETSELCOUNT, 0, 0), listed[run]);
                    return "&Next";
                  }
                  if (Shows(b, "&Start")) return "&Start";
                  HWND custom = nullptr;
                  for (const auto& [h, caption] : b.buttons)
                    if (caption == "&Custom") custom = h;
                  const bool checked = SendMessageA(custom, BM_GETCHECK, 0, 0) == BST_CHECKED;
                  if (cancelled && run == 0) {
                    // Back on the first page after the cancel, with the same choice; the
                    // log already holds what remains.
                    run = 1;
                    customKept = checked;
                    logAfterCancel = Load(log);
                    hold.Release();
                  }
                  return checked ? "&Next" : "&Custom";
                },
                boxes),
            0);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(customKept);
  // The list held the four entries, then the three that remained.
  EXPECT_EQ(listed[0], 4);
  EXPECT_EQ(listed[1], 3);
  EXPECT_EQ(LogGetValue(logAfterCancel, lsUninstall, "Files"), "Name=" + busy + "\r\nName=" + data);
  EXPECT_EQ(LogGetValue(logAfterCancel, lsUninstall, "Registry"),
            "Key=" + appKey_ + "\x04Name=Version");
  for (const std::string& f : {app, busy, data, log}) EXPECT_FALSE(Exists(f)) << f;
  EXPECT_EQ(ValueOf(HKEY_LOCAL_MACHINE, appSub_, "Version"), "<none>");
}
