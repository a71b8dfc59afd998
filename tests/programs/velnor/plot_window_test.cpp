// velnor.exe imports the bundled example with screen plots (option A): its standards plot in a
// window of its own, kept as a screenshot while velnor waits for the next answer; the run then ends
// normally with the psi-scan plot in a second window. A run whose plot window the user closes
// ends with its hardcopy file whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/suite/plot/winscreen_shot.h"

using namespace tarq::test;

namespace {

// The example's answers with screen plots on (A) in place of hardcopy only; `hardcopy` stands for
// the hardcopy option's line (by default: no hardcopy).
std::string answers(const std::string& hardcopy = "N                       ! no hardcopy") {
  std::ifstream in(std::string(TARQ_TEST_DATA) + "/velnor/example/EXAMPLE.ANS");
  std::string all, line;
  while (std::getline(in, line)) {
    if (line.rfind("Z ", 0) == 0)
      line = "A                       ! screen plots, black on white";
    else if (line.rfind("B ", 0) == 0)
      line = hardcopy;
    all += line + "\r\n";
  }
  return all;
}

// A Wine virtual desktop of the screen's size, entered by this thread, for velnor's windows: Wine
// draws their frames there, and the screen this thread reads back is that desktop's.
class Desktop {
 public:
  static constexpr const char* kName = "TarqVelnorPlots";
  Desktop() {
    const std::string size = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN));
    RegSetKeyValueA(HKEY_CURRENT_USER, kSizes, kName, REG_SZ, size.c_str(),
                    static_cast<DWORD>(size.size() + 1));
    previous_ = GetThreadDesktop(GetCurrentThreadId());
    desktop_ = CreateDesktopA(kName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    entered_ = desktop_ != nullptr && SetThreadDesktop(desktop_);
  }
  ~Desktop() {
    if (entered_) SetThreadDesktop(previous_);
    if (desktop_ != nullptr) CloseDesktop(desktop_);
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kSizes, kName);
  }
  bool entered() const { return entered_; }

 private:
  static constexpr const char* kSizes = "Software\\Wine\\Explorer\\Desktops";
  HDESK previous_ = nullptr, desktop_ = nullptr;
  bool entered_ = false;
};

bool copyExample(const std::string& name, const std::string& dir) {
  return CopyFileA((std::string(TARQ_TEST_DATA) + "/velnor/example/" + name).c_str(),
                   (dir + "\\" + name).c_str(), FALSE) != 0;
}

// One velnor.exe import of the example in a folder of its own on the plots' desktop, its answers
// given through a pipe and its output and error stream read from another; the folder goes at the
// end.
class VelnorRun {
 public:
  explicit VelnorRun(const std::string& tag) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    dir_ = std::string(tmp) + "tarq_velnor_" + tag + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
    if (!copyExample("EXAMPLE.CAD", dir_) || !copyExample("CAD4MO.PRM", dir_)) return;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, outWrite;
    if (!CreatePipe(&inRead, &in_, &sa, 0) || !CreatePipe(&out_, &outWrite, &sa, 0)) return;
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string name = Desktop::kName;
    si.lpDesktop = name.data();
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = si.hStdError = outWrite;
    std::string cmd = std::string("\"") + TARQ_VELNOR + "\" example";
    started_ = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir_.c_str(),
                              &si, &pi_) != 0;
    CloseHandle(inRead);
    CloseHandle(outWrite);
  }
  ~VelnorRun() {
    if (started_) {
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 9);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    for (HANDLE h : {in_, out_})
      if (h != nullptr) CloseHandle(h);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileA((dir_ + "\\" + fd.cFileName).c_str());
      while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(dir_.c_str());
  }
  bool started() const { return started_; }
  const std::string& dir() const { return dir_; }
  const std::string& out() const { return out_text_; }

  void send(std::string_view text) {
    DWORD n;
    WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  }
  // Reads the output until it holds the text: false when the output ends first.
  bool readUntil(const std::string& text) {
    char buf[4096];
    DWORD n;
    while (out_text_.find(text) == std::string::npos) {
      if (!ReadFile(out_, buf, sizeof buf, &n, nullptr) || n == 0) return false;
      out_text_.append(buf, n);
    }
    return true;
  }
  // The input's end; the exit status (259 while velnor still runs after a minute), with the rest
  // of the output read.
  DWORD finish() {
    CloseHandle(in_);
    in_ = nullptr;
    WaitForSingleObject(pi_.hProcess, 60000);
    char buf[4096];
    DWORD n, avail;
    while (PeekNamedPipe(out_, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
           ReadFile(out_, buf, sizeof buf, &n, nullptr) && n > 0)
      out_text_.append(buf, n);
    DWORD code = 259;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

 private:
  std::string dir_, out_text_;
  HANDLE in_ = nullptr, out_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

TEST(VelnorPlotWindow, StandardsPlotOnScreen) {
  Desktop desktop;
  ASSERT_TRUE(desktop.entered());
  VelnorRun run("plot");
  ASSERT_TRUE(run.started());

  // The answers up to the standards plot; velnor then asks whether to use all of the standards.
  const std::string all = answers();
  const std::size_t cut = all.find("\r\n", all.find("! screen plots"));
  const std::size_t rest = all.find("\r\n", cut + 2) + 2;  // "no hardcopy" goes with them
  run.send(std::string_view(all).substr(0, rest));
  ASSERT_TRUE(run.readUntil("Use all of the standards?")) << run.out();

  HWND plot = FindWindowA("TarqPlotWindow", "TARQ plot 1");
  ASSERT_NE(plot, nullptr);
  // The frame: the data area's box (its top and bottom, with the line at 1.0 between them) and
  // its two sides, drawn black on white.
  auto framed = [&] {
    const Shot s = capture(clientOnScreen(plot));
    return groups(inkLines(s, true, 600, true)).size() >= 2 &&
           groups(inkLines(s, false, 350, true)).size() == 2;
  };
  bool found = false;
  for (int t = 0; t < 100 && !found; ++t, Sleep(50)) found = framed();
  EXPECT_TRUE(found);
  RECT wr;
  GetWindowRect(plot, &wr);
  const Shot shot = capture(wr);
  keep(shot, "velnor-standards-windows");
  // The three standards in colours 2 to 4: red, green and blue markers.
  int red = 0, green = 0, blue = 0;
  for (std::uint32_t c : shot.px) {
    red += c == 0xFF0000u;
    green += c == 0x00FF00u;
    blue += c == 0x0000FFu;
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(green, 20);
  EXPECT_GT(blue, 20);

  // The rest of the answers: the psi-scan plot in a second window, and the normal end.
  run.send(std::string_view(all).substr(rest));
  EXPECT_EQ(run.finish(), 0u) << run.out();
  EXPECT_NE(run.out().find("VELNOR run ended successfully"), std::string::npos) << run.out();
  EXPECT_EQ(FindWindowA("TarqPlotWindow", nullptr), nullptr);
}

// The user closes the standards plot's window after its hardcopy was made into the PostScript
// printer file: the next plot (the standards with the chosen correction) then ends the run, and
// the file is a whole document of that page, its trailer resolving "%%Pages: (atend)".
TEST(VelnorPlotWindow, HardcopyOfARunEndedByAClosedWindowIsWhole) {
  Desktop desktop;
  ASSERT_TRUE(desktop.entered());
  VelnorRun run("closed");
  ASSERT_TRUE(run.started());

  // Screen plots with PostScript hardcopy, and the standards plot's hardcopy made.
  const std::string all = answers(
      "Y                       ! save graphics output\r\n"
      "B                       ! PostScript\r\n"
      "Y                       ! hardcopy of the standards plot");
  const std::size_t rest = all.find("\r\n", all.find("! hardcopy of the standards plot")) + 2;
  run.send(std::string_view(all).substr(0, rest));
  ASSERT_TRUE(run.readUntil("Use all of the standards?")) << run.out();

  HWND plot = FindWindowA("TarqPlotWindow", "TARQ plot 1");
  ASSERT_NE(plot, nullptr);
  PostMessageA(plot, WM_SYSCOMMAND, SC_CLOSE, 0);
  for (int t = 0; t < 100 && IsWindow(plot); ++t) Sleep(50);
  EXPECT_FALSE(IsWindow(plot));

  run.send(std::string_view(all).substr(rest));
  EXPECT_EQ(run.finish(), 1u) << run.out();
  // The error stream's message comes after what was shown before it.
  const std::size_t asked = run.out().find("Data will be corrected with the polynomial fit");
  ASSERT_NE(asked, std::string::npos) << run.out();
  EXPECT_NE(run.out().find("The window was closed.", asked), std::string::npos) << run.out();
  std::ifstream in(run.dir() + "\\EXAMPLE.PS", std::ios::binary);
  std::vector<std::string> ps;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ps.push_back(line);
  }
  ASSERT_GT(ps.size(), 3u) << run.out();
  EXPECT_EQ(ps[2], "%%Pages: (atend)");
  EXPECT_EQ(std::count(ps.begin(), ps.end(), "%%Page:   1  1"), 1);
  EXPECT_EQ(std::count(ps.begin(), ps.end(), "showpage"), 1);
  EXPECT_EQ(ps.back(), "%%Trailer");
}

}  // namespace
