// velnor.exe imports the bundled example with screen plots (option A): its standards plot in a
// window of its own, kept as a screenshot while velnor waits for the next answer; the run then ends
// normally with the psi-scan plot in a second window.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/suite/plot/winscreen_shot.h"

using namespace tarq::test;

namespace {

// The example's answers with screen plots on (A, no hardcopy) in place of hardcopy only.
std::string answers() {
  std::ifstream in(std::string(TARQ_TEST_DATA) + "/velnor/example/EXAMPLE.ANS");
  std::string all, line;
  while (std::getline(in, line)) {
    if (line.rfind("Z ", 0) == 0)
      line = "A                       ! screen plots, black on white";
    else if (line.rfind("B ", 0) == 0)
      line = "N                       ! no hardcopy";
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

TEST(VelnorPlotWindow, StandardsPlotOnScreen) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string dir =
      std::string(tmp) + "tarq_velnor_plot_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  ASSERT_TRUE(copyExample("EXAMPLE.CAD", dir));
  ASSERT_TRUE(copyExample("CAD4MO.PRM", dir));
  Desktop desktop;
  ASSERT_TRUE(desktop.entered());

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &sa, 0));
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &sa, 0));
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  std::string name = Desktop::kName;
  si.lpDesktop = name.data();
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = si.hStdError = outWrite;
  PROCESS_INFORMATION pi{};
  std::string cmd = std::string("\"") + TARQ_VELNOR + "\" example";
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                             &si, &pi));
  CloseHandle(inRead);
  CloseHandle(outWrite);

  // The answers up to the standards plot; velnor then asks whether to use all of the standards.
  const std::string all = answers();
  const std::size_t cut = all.find("\r\n", all.find("! screen plots"));
  const std::size_t rest = all.find("\r\n", cut + 2) + 2;  // "no hardcopy" goes with them
  DWORD n;
  WriteFile(inWrite, all.data(), static_cast<DWORD>(rest), &n, nullptr);
  std::string out;
  char buf[4096];
  while (out.find("Use all of the standards?") == std::string::npos &&
         ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0)
    out.append(buf, n);
  ASSERT_NE(out.find("Use all of the standards?"), std::string::npos) << out;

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
  WriteFile(inWrite, all.data() + rest, static_cast<DWORD>(all.size() - rest), &n, nullptr);
  CloseHandle(inWrite);
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD avail;
  while (PeekNamedPipe(outRead, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
         ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0)
    out.append(buf, n);
  DWORD code = 259;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_NE(out.find("VELNOR run ended successfully"), std::string::npos) << out;
  EXPECT_EQ(FindWindowA("TarqPlotWindow", nullptr), nullptr);
  CloseHandle(outRead);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  for (const char* f : {"EXAMPLE.CAD", "CAD4MO.PRM", "EXAMPLE.EXP", "EXAMPLE.LST", "EXAMPLES01"})
    DeleteFileA((dir + "\\" + f).c_str());
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do DeleteFileA((dir + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace
