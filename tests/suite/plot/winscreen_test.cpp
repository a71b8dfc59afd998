// The plot windows of the Windows build on a real screen (Wine on Xvfb), checked on screenshots:
// through the plotting layer, the options' colours and the frame, staying on top, cascade and the
// ninth plot; on the device, repaint and resize, cursor input by keys and mouse, and a window
// closed by the user while the run waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plot_fixture.h"
#include "suite/plot/curve.h"
#include "suite/plot/device.h"
#include "suite/plot/primitives.h"
#include "suite/plot/winscreen.h"
#include "winscreen_draw.h"
#include "winscreen_shot.h"

using namespace tarq;
using namespace tarq::test;

namespace {

HWND plotWindow(int id) {
  return FindWindowA("TarqPlotWindow", ("TARQ plot " + std::to_string(id)).c_str());
}

// The plot windows from front to back.
std::vector<HWND> plotWindows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND h, LPARAM list) -> BOOL CALLBACK {
        char name[64];
        if (GetClassNameA(h, name, sizeof name) && std::string(name) == "TarqPlotWindow")
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
  for (int t = 0; t < ms; t += 50) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

class PlotWindows : public ::testing::Test {
 protected:
  void SetUp() override { screen = makeWin32Screen(); }
  void TearDown() override { screen.reset(); }
  // Opens a window as the layer does for the run's first plot.
  int open(const char* device) {
    const int id = screen->PGOPEN(device);
    screen->showState(3);
    return id;
  }
  static Shot shotOf(int id) { return capture(clientOnScreen(plotWindow(id))); }

  std::unique_ptr<PlotScreen> screen;
};

// The plotting layer on the plot windows, as a run uses it: screen option, plots begun and ended.
class LayerWindows : public PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    setPlotScreen(makeWin32Screen());
  }
  // Starts the run's plotting with a screen option and no hardcopy.
  void option(const std::string& letter) {
    resetPlotState();
    setPlotScreen(makeWin32Screen());
    answers(letter + "\nn\n");
    PLTDEV("RUN");
  }
  // One plot in the standard frame, with axes.
  static void plot(const std::string& title) {
    PLTBEG();
    PLTFRM(title, "x", "y");
    PLTAXS(0.0f, 10.0f, 0.0f, 5.0f);
  }
};

TEST_F(LayerWindows, FrameOnAllFourSidesInTheOptionsColours) {
  struct Case {
    const char* option;
    bool darkInk;
    std::uint32_t background;
  };
  for (const Case& c : {Case{"a", true, 0xFFFFFFu}, Case{"b", false, 0x000000u}}) {
    SCOPED_TRACE(c.option);
    option(c.option);
    plot("Screen test");
    PLTHCP();
    RECT box{};
    ASSERT_TRUE(
        waitFor([&] { return findBox(capture(clientOnScreen(plotWindow(1))), c.darkInk, box); }));
    const Shot s = capture(clientOnScreen(plotWindow(1)));
    keep(s, std::string("plot-frame-") + c.option);
    EXPECT_EQ(s.at((box.left + box.right) / 2, (box.top + box.bottom) / 2), c.background);
    EXPECT_EQ(s.at(box.left, (box.top + box.bottom) / 2), c.background ^ 0xFFFFFFu);
    // The box spans 12.5 by 7.5 plot units at equal scales in x and y.
    EXPECT_NEAR(static_cast<double>(box.right - box.left) / (box.bottom - box.top), 12.5 / 7.5,
                0.02);
    PLCLOS();
  }
}

TEST_F(LayerWindows, OptionsAAndBStayOnTopCAndDDoNot) {
  for (const char* letter : {"a", "b", "c", "d"}) {
    SCOPED_TRACE(letter);
    option(letter);
    plot("On top");
    PLTHCP();
    plot("On top, cascaded");
    PLTHCP();
    const bool onTop = *letter == 'a' || *letter == 'b';
    for (int id : {1, 2})
      EXPECT_EQ((GetWindowLongA(plotWindow(id), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, onTop) << id;
    PLCLOS();
    EXPECT_TRUE(plotWindows().empty());
  }
}

// Nine plots of a run: eight windows, cascaded, and the ninth plot in window 1, which comes last
// in the cascade and in front.
TEST_F(LayerWindows, NinthPlotReusesWindowOne) {
  option("a");
  for (int n = 1; n <= 9; ++n) {
    plot("Plot " + std::to_string(n));
    if (n == 9) {  // a red cross over the data area marks the ninth plot
      PLTSTY(1, 1, 2);
      PLTMOV(0.0f, 0.0f);
      PLTDRW(12.5f, 7.5f);
      PLTMOV(0.0f, 7.5f);
      PLTDRW(12.5f, 0.0f);
    }
    PLTHCP();
  }
  EXPECT_NE(terminal().find(" Plot number 1 will be replaced"), std::string::npos) << terminal();
  EXPECT_TRUE(waitFor([] { return plotWindows().size() == 8; })) << plotWindows().size();

  auto reds = [&](int id) {
    const Shot s = capture(clientOnScreen(plotWindow(id)));
    int n = 0;
    for (std::uint32_t c : s.px) n += c == 0xFF0000u;
    return n;
  };
  EXPECT_TRUE(waitFor([&] { return reds(1) > 500; }));
  // Cascade: windows 2 to 8, then window 1, each one step down and to the right of the one before.
  std::vector<RECT> r;
  for (int k : {2, 3, 4, 5, 6, 7, 8, 1}) {
    RECT w;
    GetWindowRect(plotWindow(k), &w);
    r.push_back(w);
  }
  for (std::size_t i = 1; i < r.size(); ++i) {
    EXPECT_GT(r[i].left, r[i - 1].left);
    EXPECT_GT(r[i].top, r[i - 1].top);
    EXPECT_EQ(r[i].left - r[i - 1].left, r[1].left - r[0].left);
  }
  // Window 1 is the front one of the plots.
  EXPECT_TRUE(waitFor([&] {
    const std::vector<HWND> all = plotWindows();
    return !all.empty() && all.front() == plotWindow(1);
  }));
  // Behind it, window 2 still shows its own plot.
  ShowWindow(plotWindow(1), SW_HIDE);
  EXPECT_TRUE(waitFor([&] { return reds(2) == 0; }));
  PLCLOS();
}

TEST_F(PlotWindows, ResizedAndMovedWindowDrawsItsPageAgain) {
  const int id = open("/GW     ");
  drawFrame(*screen, "Resize");
  screen->PGUPDT();
  HWND h = plotWindow(id);
  RECT before{};
  ASSERT_TRUE(waitFor([&] { return findBox(shotOf(id), true, before); }));
  // Resized to about half its size and moved, from this thread while the device's own thread
  // serves the window.
  SetWindowPos(h, nullptr, 120, 90, 420, 330, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT after{};
  ASSERT_TRUE(waitFor([&] {
    RECT rc;
    GetClientRect(h, &rc);
    return rc.right < 500 && findBox(shotOf(id), true, after);
  }));
  const Shot s = shotOf(id);
  keep(s, "plot-resized");
  const double ratio = static_cast<double>(after.right - after.left) / (before.right - before.left);
  RECT rc;
  GetClientRect(h, &rc);
  EXPECT_NEAR(ratio, std::min(rc.right / 770.0, rc.bottom / 550.0), 0.02);
  // A new page takes the window's new size.
  drawFrame(*screen, "New page");
  screen->PGUPDT();
  float x1, x2, y1, y2;
  screen->PGQVSZ(3, x1, x2, y1, y2);
  EXPECT_EQ(x2, static_cast<float>(rc.right));
  EXPECT_EQ(y2, static_cast<float>(rc.bottom));
}

// Synthesised input from another thread while the program's thread waits in PGCURS.
class CursorInput : public PlotWindows {
 protected:
  // Runs PGCURS from (x, y) in the data area while `input` is sent, once the read has put the
  // pointer at (x, y) and given the window the keyboard.
  char read(float& x, float& y, const std::function<void()>& input) {
    std::atomic<bool> done{false};
    HWND h = plotWindow(id_);
    const RECT client = clientOnScreen(h);
    const POINT start{
        client.left + box_.left + static_cast<LONG>(x / 12.5f * (box_.right - box_.left)),
        client.top + box_.bottom - static_cast<LONG>(y / 7.5f * (box_.bottom - box_.top))};
    HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    std::thread user([&] {
      SetThreadDesktop(desktop);  // a new thread starts on the default desktop under Wine
      waitFor([&] {
        POINT at;
        GetCursorPos(&at);
        return GetForegroundWindow() == h && std::abs(at.x - start.x) <= 2 &&
               std::abs(at.y - start.y) <= 2;
      });
      Sleep(300);  // the display's echo of the pointer's move comes in before the input
      while (!done) {
        input();
        Sleep(700);
      }
    });
    char ch = 0;
    screen->PGCURS(x, y, ch);
    done = true;
    user.join();
    return ch;
  }
  void SetUp() override {
    PlotWindows::SetUp();
    id_ = open("/GW     ");
    drawFrame(*screen, "Cursor");
    screen->PGUPDT();
    ASSERT_TRUE(waitFor([&] { return findBox(shotOf(id_), true, box_); }));
  }
  int id_ = 0;
  RECT box_{};
};

TEST_F(CursorInput, KeyGivesItsCharacterAtThePointer) {
  struct Case {
    WORD vk;
    char ch;
  };
  for (const Case& c : {Case{'W', 'w'}, Case{'H', 'h'}, Case{'X', 'x'}}) {
    float x = 5.0f, y = 3.0f;
    const char ch = read(x, y, [&] {
      INPUT in[2]{};
      in[0].type = in[1].type = INPUT_KEYBOARD;
      in[0].ki.wVk = in[1].ki.wVk = c.vk;
      in[1].ki.dwFlags = KEYEVENTF_KEYUP;
      SendInput(2, in, sizeof(INPUT));
    });
    EXPECT_EQ(ch, c.ch);
    // The pointer was put at the starting point, and the key is read there.
    EXPECT_NEAR(x, 5.0f, 0.05f);
    EXPECT_NEAR(y, 3.0f, 0.05f);
  }
}

TEST_F(CursorInput, MouseButtonsGiveTheirCharactersAtTheClick) {
  struct Case {
    UINT down;  // the button-up message follows it
    char ch;
  };
  // At the data area's top right corner, (12.5, 7.5) in plot units.
  HWND hwnd = plotWindow(id_);
  for (const Case& c :
       {Case{WM_LBUTTONDOWN, 'A'}, Case{WM_MBUTTONDOWN, 'D'}, Case{WM_RBUTTONDOWN, 'X'}}) {
    float x = 5.0f, y = 3.0f;
    const char ch = read(x, y, [&] {
      // The button's messages at the point: under Wine on Xvfb a synthesised pointer move is
      // overtaken by the display's own pointer, which the read put at its starting point.
      PostMessageA(hwnd, c.down, 0, MAKELPARAM(box_.right, box_.top));
      PostMessageA(hwnd, c.down + 1, 0, MAKELPARAM(box_.right, box_.top));
    });
    EXPECT_EQ(ch, c.ch);
    EXPECT_NEAR(x, 12.5f, 0.05f);
    EXPECT_NEAR(y, 7.5f, 0.05f);
  }
}

// A run of the helper program, with its input, output and error stream on pipes.
class ChildRun {
 public:
  explicit ChildRun(const std::string& mode) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, outWrite, errWrite;
    CreatePipe(&inRead, &in_, &sa, 0);
    CreatePipe(&out_, &outWrite, &sa, 0);
    CreatePipe(&err_, &errWrite, &sa, 0);
    for (HANDLE h : {in_, out_, err_}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    std::string cmd = std::string("\"") + TARQ_WINSCREEN_CHILD + "\" " + mode;
    started_ =
        CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_);
    for (HANDLE h : {inRead, outWrite, errWrite}) CloseHandle(h);
  }
  ~ChildRun() {
    if (started_) {
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 9);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    for (HANDLE h : {in_, out_, err_})
      if (h != nullptr) CloseHandle(h);
  }
  bool started() const { return started_; }
  std::string line() {
    std::string s;
    char c;
    DWORD n;
    while (ReadFile(out_, &c, 1, &n, nullptr) && n == 1 && c != '\n') s += c;
    return s;
  }
  void answer() {
    DWORD n;
    WriteFile(in_, "\r\n", 2, &n, nullptr);
  }
  // The exit status (259 while it still runs after 20 seconds), and what remained on the streams.
  DWORD finish(std::string& out, std::string& err) {
    WaitForSingleObject(pi_.hProcess, 20000);
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    out = rest(out_);
    err = rest(err_);
    return code;
  }

 private:
  static std::string rest(HANDLE h) {
    std::string s;
    char buf[512];
    DWORD n, avail;
    while (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
           ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
      s.append(buf, n);
    return s;
  }
  PROCESS_INFORMATION pi_{};
  HANDLE in_ = nullptr, out_ = nullptr, err_ = nullptr;
  bool started_ = false;
};

TEST(PlotWindowClosed, NextPlottingRequestEndsTheRun) {
  struct Case {
    const char* mode;
    bool userCloses;
    DWORD status;
    const char* out;  // the last line of output expected, or "" for none
    bool message;
  };
  for (const Case& c :
       {Case{"draw", true, 1, "", true}, Case{"draw", false, 0, "drawn", false},
        Case{"close", true, 0, "closed", false}, Case{"cursor", true, 1, "", true}}) {
    SCOPED_TRACE(std::string(c.mode) + (c.userCloses ? " closed by the user" : ""));
    ChildRun run(c.mode);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.line().rfind("ready 1", 0), 0u);
    HWND h = nullptr;
    ASSERT_TRUE(waitFor([&] { return (h = plotWindow(1)) != nullptr; }));
    // While the run waits, its window answers at once and draws its page again when resized.
    DWORD_PTR result;
    EXPECT_TRUE(SendMessageTimeoutA(h, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result));
    SetWindowPos(h, nullptr, 60, 40, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT box;
    EXPECT_TRUE(waitFor([&] {
      RECT rc;
      GetClientRect(h, &rc);
      return rc.right < 700 && findBox(capture(clientOnScreen(h)), true, box);
    }));
    if (c.userCloses) {
      PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      EXPECT_TRUE(waitFor([&] { return !IsWindow(h); }));
    }
    if (std::string(c.mode) != "cursor") run.answer();
    std::string out, err;
    EXPECT_EQ(run.finish(out, err), c.status);
    EXPECT_EQ(out.find(c.out) != std::string::npos, true) << out;
    if (std::string(c.out).empty()) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(err == "The window was closed.\r\n" || err == "The window was closed.\n", c.message)
        << err;
  }
}

}  // namespace

// The tests run on a Wine virtual desktop of the screen's size: Wine draws the windows' frames
// there, and windows come and go without waiting for a window manager, which the test display
// lacks. The program starts itself again on that desktop and hands on its exit status.
int main(int argc, char** argv) {
  constexpr const char* kDesktop = "TarqPlots";
  constexpr const char* kSizes = "Software\\Wine\\Explorer\\Desktops";
  char flag[8];
  if (GetEnvironmentVariableA("TARQ_PLOT_DESKTOP", flag, sizeof flag) == 0) {
    const std::string size = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN));
    RegSetKeyValueA(HKEY_CURRENT_USER, kSizes, kDesktop, REG_SZ, size.c_str(),
                    static_cast<DWORD>(size.size() + 1));
    SetEnvironmentVariableA("TARQ_PLOT_DESKTOP", "1");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string desktop = kDesktop;
    si.lpDesktop = desktop.data();
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string cmd = GetCommandLineA();
    DWORD code = 2;
    if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
      WaitForSingleObject(pi.hProcess, INFINITE);
      GetExitCodeProcess(pi.hProcess, &code);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kSizes, kDesktop);
    return static_cast<int>(code);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
