// The chain from the launcher to velnor under Wine: pc-tarq.exe and velnor.exe in one folder with a
// test pc-tarq.bat that starts "velnor.exe %2" with the demo's answers; the experiment chosen in
// pc-tarq's window and its Velnor entry clicked; velnor must have imported the bundled example
// into that experiment, in the experiment's folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/main_window.h"
#include "launcher/tarqmn.h"
#include "suite/runtime/runtime.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"
#include "tests/launcher/gui_driver.h"
#include "tests/support/files.h"

namespace tarq::launcher {
namespace {

namespace fs = std::filesystem;
using namespace tarq::testing;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One 82-byte experiment record.
std::string Record(const std::string& key, const std::string& text) {
  std::string r = key + text;
  r.resize(80, ' ');
  return r + "\r\n";
}

TEST(VelnorChain, VelnorEntryImportsIntoTheChosenExperimentInItsFolder) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string root =
      LongPath(temp) + "tarq-chain-" + std::to_string(GetCurrentProcessId()) + "\\";
  const std::string programs = root + "programs\\", data = root + "data\\";
  fs::remove_all(root);
  fs::create_directories(programs);
  fs::create_directories(data);
  fs::copy_file(DosPath(TARQ_PC_TARQ_EXE), programs + "pc-tarq.exe");
  fs::copy_file(DosPath(TARQ_VELNOR_EXE), programs + "velnor.exe");
  // The demo's answers without the two that create the experiment, which exists here.
  std::ifstream demo(DosPath(TARQ_EXAMPLE "/EXAMPLE.ANS"), std::ios::binary);
  std::string answers, line;
  for (int n = 0; std::getline(demo, line); ++n)
    if (n >= 2) answers += line + "\n";
  ASSERT_FALSE(answers.empty());
  WriteFile(programs + "answers.txt", answers);
  WriteFile(programs + "pc-tarq.bat",
            "@echo off\r\n"
            "\"%~dp0velnor.exe\" %2 <\"%~dp0answers.txt\" >\"%~dp0velnor.out\" 2>&1\r\n"
            "echo %ERRORLEVEL% [%CD%]>\"%~dp0velnor.status\"\r\n");
  for (const char* f : {"EXAMPLE.CAD", "CAD4MO.PRM"})
    fs::copy_file(DosPath(std::string(TARQ_EXAMPLE) + "/" + f), data + f);
  WriteFile(data + "MYEXP.EXP", Record("     VERSION", "    6") +
                                    Record("ZZZZZZZZZZZZ", "  Last EXP file record") +
                                    Record("      DESCR ", "  Started from pc-tarq"));

  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION process{};
  std::string cmd = "\"" + programs + "pc-tarq.exe\"";
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, root.c_str(),
                             &si, &process));
  HWND window = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    window = FindWindowA(kFormClass, "PC-TARQ");
    DWORD pid = 0;
    if (window) GetWindowThreadProcessId(window, &pid);
    return window && pid == process.dwProcessId && IsWindowVisible(window);
  }));

  PostMessageA(window, WM_COMMAND, CommandIdOf("Expname1"), 0);
  HWND dialog = WaitForDialog("Select Experiment Name");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(AcceptFileDialog(dialog, data + "MYEXP.EXP"));
  ASSERT_TRUE(WaitFor([&] { return TextOf(GetDlgItem(window, LabelId(7))) == "MYEXP "; }));
  PostMessageA(window, WM_COMMAND, CommandIdOf("Velnor1"), 0);

  const std::string status = programs + "velnor.status";
  const bool ended = WaitFor([&] { return fs::exists(status) && !test::slurp(status).empty(); },
                             std::chrono::seconds(120));
  PostMessageA(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(ended) << test::slurp(programs + "velnor.out");

  // velnor ended well, in the experiment's folder, and wrote that experiment's files there.
  std::string dataDir = data;
  dataDir.pop_back();
  EXPECT_EQ(test::slurp(status), "0 [" + dataDir + "]\r\n") << test::slurp(programs + "velnor.out");
  EXPECT_NE(test::slurp(programs + "velnor.out").find("STOP VELNOR run ended successfully"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(data + "MYEXP.LST"));
  EXPECT_FALSE(fs::exists(programs + "MYEXP.EXP"));

  // The experiment and its reflection file load: the histogram's count, its type, the history.
  int unit = 20, openStatus = -1;
  OPNEXP("READ", data + "MYEXP.EXP", unit, openStatus);
  ASSERT_EQ(openStatus, 0);
  std::string key = "HST  1 NREF ", text(68, ' ');
  ASSERT_EQ(READEXP(unit, key, text), 0);
  const int nref = std::stoi(text.substr(0, 5));
  EXPECT_EQ(nref, 400);
  key = " EXPR  HTYP1";
  ASSERT_EQ(READEXP(unit, key, text), 0);
  EXPECT_EQ(text.substr(2, 4), "SXCI");
  key = "    HSTRY  1";
  ASSERT_EQ(READEXP(unit, key, text), 0);
  EXPECT_EQ(text.substr(0, 15), " VELNOR  Win32 ");
  CLOSEXP(unit, "KEEP");
  ASSERT_TRUE(fs::exists(data + "MYEXP.S01"));
  EXPECT_EQ(fs::file_size(data + "MYEXP.S01"), static_cast<std::uintmax_t>(nref) * 36 * 4);

  closeAll();
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tarq::launcher
