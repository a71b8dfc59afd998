// The real pc-tarq.exe under Wine, driven as a user would: experiments and directories chosen
// through its dialogs, entries clicked, and a test pc-tarq.bat beside the program recording
// the arguments and working directory it was started with; the window checked on screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "launcher/main_window.h"
#include "launcher/tarqmn.h"
#include "tests/launcher/gui_driver.h"

namespace tarq::launcher {
namespace {

namespace fs = std::filesystem;
using namespace tarq::testing;
using namespace std::chrono_literals;

// Binary mode keeps the "\r\n" of the batch files as written; text mode would expand each "\n"
// once more.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The folder tree is made once for the suite, while each test gets its own program process and
// starts without a log, so a test can count its starts from zero.
class PcTarq : public ::testing::Test {
 protected:
  // <temp>\tarq-launcher-<pid>\ holds "pc tarq\" (the program, its batch file and the log) and
  // the experiment folders "data\", "my data\" and "a&b\", each with MYEXP.EXP.
  static void SetUpTestSuite() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The long form matters because these paths are later compared as text with the labels and the
    // log.
    root_ = LongPath(temp) + "tarq-launcher-" + std::to_string(GetCurrentProcessId()) + "\\";
    fs::remove_all(root_);
    exeDir_ = root_ + "pc tarq\\";
    fs::create_directories(exeDir_);
    fs::copy_file(DosPath(TARQ_PC_TARQ_EXE), exeDir_ + "pc-tarq.exe");
    // The brackets make an empty argument visible, and ">>" adds one line per start, so the number
    // of lines is the number of starts.
    WriteFile(exeDir_ + "pc-tarq.bat",
              "@echo off\r\necho [%1][%2][%3][%4] cd=[%CD%] bat=[%~f0]>>\"%~dp0log.txt\"\r\n");
    for (const char* d : {"data", "my data", "a&b"}) {
      fs::create_directories(root_ + d);
      WriteFile(root_ + d + "\\MYEXP.EXP", "");
    }
    // A batch file beside an experiment must never be the one that runs.
    WriteFile(root_ + "data\\pc-tarq.bat", "@echo PLANTED>>\"%~dp0..\\pc tarq\\log.txt\"\r\n");
    // Wine draws the caption itself, so that the screen shows the whole window without a
    // window manager.
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\pc-tarq.exe\\X11 Driver",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
      RegCloseKey(key);
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void SetUp() override {
    // The log of the test before must go, or its lines would be counted here. A missing log is no
    // error.
    fs::remove(exeDir_ + "log.txt");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // The quotes are needed because the folder "pc tarq" holds a blank.
    std::string cmd = "\"" + exeDir_ + "pc-tarq.exe\"";
    // The program starts in root_, which is neither its own folder nor an experiment's, so the cd
    // and bat parts of the log show directories the launcher worked out itself.
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               root_.c_str(), &si, &process_));
    ASSERT_TRUE(WaitFor([&] {
      window_ = FindWindowA(kFormClass, "PC-TARQ");
      DWORD pid = 0;
      if (window_) GetWindowThreadProcessId(window_, &pid);
      // The process id is compared because a window of the same class and title may belong to
      // another running copy.
      return window_ && pid == process_.dwProcessId && IsWindowVisible(window_);
    }));
  }

  void TearDown() override {
    // A zero wait only asks whether the program still runs; after the Exit test it has already
    // ended. Otherwise it gets ten seconds to close before it is terminated.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      PostMessageA(window_, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  // Posted, not sent: a sent message returns only when its handler is done, but the test must go
  // on to serve the dialog that the click opens. No menu is opened, so a hidden entry's command
  // can be posted too.
  void Click(const char* item) { PostMessageA(window_, WM_COMMAND, CommandIdOf(item), 0); }
  HWND Label(int n) { return GetDlgItem(window_, LabelId(n)); }

  // Works for files named MYEXP only, since the changed label 7 is the sign that the choice has
  // arrived. The blank at its end stands where the extension was.
  void ChooseExperiment(const std::string& file) {
    Click("Expname1");
    HWND dialog = WaitForDialog("Select Experiment Name");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(AcceptFileDialog(dialog, file));
    ASSERT_TRUE(WaitFor([&] { return TextOf(Label(7)) == "MYEXP "; }));
  }

  // The directory must end in a backslash, as "dummy" is appended to make the file name the dialog
  // wants. The return means that the dialog has closed, not that the batch file has run;
  // WaitForLog covers that.
  void StartInDirectory(const char* item, const std::string& dir) {
    Click(item);
    HWND dialog = WaitForDialog("Select Directory Name");
    ASSERT_TRUE(dialog);
    HWND field = GetDlgItem(dialog, 0x47c);  // the file-name field proposes "dummy"
    EXPECT_EQ(TextOf(field ? field : GetDlgItem(dialog, 0x480)), "dummy");
    ASSERT_TRUE(AcceptFileDialog(dialog, dir + "dummy"));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  }

  // A log that does not exist yet gives an empty list, so this can be polled before the first
  // start.
  static std::vector<std::string> LogLines() {
    std::ifstream in(exeDir_ + "log.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
  // The count is a lower limit. The log is read again after the extra second, so a surplus start
  // shows up in the caller's comparison; with 0 only that second is waited, which serves to show
  // that nothing started.
  static std::vector<std::string> WaitForLog(std::size_t count) {
    WaitFor([&] { return LogLines().size() >= count; });
    std::this_thread::sleep_for(1s);  // anything further would have arrived by now
    return LogLines();
  }
  // The directory is given without its last backslash, because %CD% has none for a folder below
  // the root.
  static std::string Ran(const std::string& args, const std::string& cd) {
    return args + " cd=[" + cd + "] bat=[" + exeDir_ + "pc-tarq.bat]";
  }

  static inline std::string root_, exeDir_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

TEST_F(PcTarq, VelnorStartsTheBatchFileBesideTheProgramInTheExperimentDirectory) {
  ChooseExperiment(root_ + "data\\MYEXP.EXP");
  EXPECT_EQ(TextOf(Label(8)), root_ + "data\\");
  Click("Velnor1");
  EXPECT_EQ(WaitForLog(1), std::vector<std::string>{
                               Ran("[velnor][MYEXP][" + root_ + "data\\][]", root_ + "data")});
}

TEST_F(PcTarq, ADirectoryEntryPassesNonameAndSplitsADirectoryWithABlank) {
  StartInDirectory("Paludro1", root_ + "my data\\");
  // The directory is passed unquoted, so the batch file sees "my" and "data\" as its third and
  // fourth arguments, while the working directory stays whole.
  EXPECT_EQ(WaitForLog(1), std::vector<std::string>{Ran(
                               "[paludro][noname][" + root_ + "my][data\\]", root_ + "my data")});
  EXPECT_EQ(TextOf(Label(8)), root_ + "my data\\");
  EXPECT_EQ(TextOf(Label(7)), "Not defined");
}

TEST_F(PcTarq, AnAmpersandInTheDirectoryStartsNothing) {
  ChooseExperiment(root_ + "a&b\\MYEXP.EXP");
  EXPECT_EQ(TextOf(Label(8)), root_ + "a&b\\");
  // Both kinds of start are tried, with the experiment and with a chosen directory. Had either
  // run, its line would stand in the log beside the one expected below.
  Click("Velnor1");
  StartInDirectory("Tolvera1", root_ + "a&b\\");
  // Only a start that follows reaches the log.
  StartInDirectory("Simbrak1", root_ + "data\\");
  EXPECT_EQ(WaitForLog(1), std::vector<std::string>{
                               Ran("[simbrak][noname][" + root_ + "data\\][]", root_ + "data")});
}

TEST_F(PcTarq, CancelledDialogsStartNothing) {
  Click("Expname1");
  HWND dialog = WaitForDialog("Select Experiment Name");
  ASSERT_TRUE(dialog);
  CancelDialog(dialog);
  ASSERT_TRUE(WaitFor([] { return !FindWindowA("#32770", "Select Experiment Name"); }));
  Click("Velnor1");  // still hidden
  Click("Molkin1");
  dialog = WaitForDialog("Select Directory Name");
  ASSERT_TRUE(dialog);
  CancelDialog(dialog);
  ASSERT_TRUE(WaitFor([] { return !FindWindowA("#32770", "Select Directory Name"); }));
  EXPECT_TRUE(WaitForLog(0).empty());
  EXPECT_EQ(TextOf(Label(7)), "Not defined");
  EXPECT_EQ(TextOf(Label(8)), "Not defined");
}

TEST_F(PcTarq, ExitEndsTheProgram) {
  Click("Exit1");
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
  // Starts at 1 so that a failed query cannot pass for a clean exit.
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

// The window on screen: caption, labels and menu bar at the start; after an experiment the
// experiment-dependent submenus and, with the Setup menu open, its program entries.
TEST_F(PcTarq, ScreenShowsTitleLabelsAndMenu) {
  // RenderText draws the expected text in these fonts and compares pixels, so face and height must
  // be those of the labels: Arial for label 1, System for the others.
  HFONT system =
      CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "System");
  HFONT arial = CreateFontA(-64, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  RECT w;
  GetWindowRect(window_, &w);
  POINT client{0, 0};
  ClientToScreen(window_, &client);
  // With the client area starting at y = 120 and a menu height of 20, the caption ends at 100 and
  // the menu bar is searched from 98 to 122.
  RECT caption{w.left, w.top, w.right, client.y - GetSystemMetrics(SM_CYMENU)};
  RECT menuBar{w.left, caption.bottom - 2, w.right, client.y + 2};
  auto label = [&](int n) {
    RECT r;
    GetWindowRect(Label(n), &r);
    // The margin leaves room for the white border that RenderText puts around the ink.
    InflateRect(&r, 3, 3);
    return r;
  };
  // Shared by the lambdas below: mismatch reads the latest capture, and origin must change with
  // it, as it turns screen coordinates into pixels of the shot.
  Image shot;
  POINT origin{};
  auto mismatch = [&](const RECT& area, const std::string& text, HFONT font) {
    return TextMismatch(shot, origin, area, RenderText(text, font));
  };

  // The window paints on its own time: capture until the title shows, then check the rest.
  auto captureUntil = [&](const RECT& r, const std::function<bool()>& painted) {
    // The result is not checked here: after a time-out the last capture stays, is saved, and the
    // checks that follow name the text that is missing.
    WaitFor(
        [&] {
          shot = CaptureScreen(r);
          origin = {r.left, r.top};
          return painted();
        },
        30s);
  };
  // Child labels paint after the title: wait until the last of them shows as well.
  captureUntil(w, [&] {
    return mismatch(label(1), "TARQ", arial) < kShown &&
           mismatch(label(8), "Not defined", system) < kShown &&
           mismatch(menuBar, "&Setup", MenuFont()) < kShown;
  });
  SaveBmp(shot, "pc-tarq-start.bmp");
  EXPECT_LT(mismatch(caption, "PC-TARQ", CaptionFont()), kShown);
  EXPECT_LT(mismatch(label(1), "TARQ", arial), kShown);
  for (int n : {2, 3, 4}) EXPECT_LT(mismatch(label(n), TextOf(Label(n)), system), kShown) << n;
  EXPECT_LT(mismatch(label(5), "Experiment File:", system), kShown);
  EXPECT_LT(mismatch(label(6), "Directory:", system), kShown);
  EXPECT_LT(mismatch(label(7), "Not defined", system), kShown);
  EXPECT_LT(mismatch(label(8), "Not defined", system), kShown);
  EXPECT_LT(mismatch(menuBar, "&Setup", MenuFont()), kShown);
  EXPECT_LT(mismatch(menuBar, "&Utilities", MenuFont()), kShown);
  // Compute is hidden until an experiment is chosen. Absent text scores about 1, so 0.3 keeps well
  // away from the 0.04 that counts as shown.
  EXPECT_GT(mismatch(menuBar, "&Compute", MenuFont()), 0.3);

  ChooseExperiment(root_ + "data\\MYEXP.EXP");
  PostMessageA(window_, WM_SYSCOMMAND, SC_KEYMENU, 's');  // opens Setup as Alt+S does
  HWND popup = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    popup = FindWindowA("#32768", nullptr);
    return popup && IsWindowVisible(popup);
  }));
  RECT p, all;
  GetWindowRect(popup, &p);
  // The open menu may reach beyond the window, so one capture covers both.
  UnionRect(&all, &w, &p);
  captureUntil(all, [&] {
    return mismatch(p, "Paludro", MenuFont()) < kShown &&
           mismatch(label(8), root_ + "data\\", system) < kShown;
  });
  SaveBmp(shot, "pc-tarq-menu.bmp");
  for (const char* name : {"&Compute", "&Results", "&Graphics"})
    EXPECT_LT(mismatch(menuBar, name, MenuFont()), kShown) << name;
  for (const char* name : {"&Velnor", "&Trevanos", "Gorbelin", "Paludro", "E&xit"})
    EXPECT_LT(mismatch(p, name, MenuFont()), kShown) << name;
  // The blank after the name has no ink, so the text is looked for without it.
  EXPECT_LT(mismatch(label(7), "MYEXP", system), kShown);
  EXPECT_LT(mismatch(label(8), root_ + "data\\", system), kShown);
  // Closes the menu before TearDown asks the window to close.
  PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
  DeleteObject(system);
  DeleteObject(arial);
}

}  // namespace
}  // namespace tarq::launcher
