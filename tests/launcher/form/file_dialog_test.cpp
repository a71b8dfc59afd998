// The file-open dialog driven as a user would: filter, proposed name, default extension,
// cancel, the history in the file-name list, and the current directory left behind.
#include "launcher/form/file_dialog.h"

#include <commctrl.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/launcher/gui_driver.h"

namespace tarq::form {
namespace {

namespace fs = std::filesystem;
using tarq::testing::AcceptFileDialog;
using tarq::testing::CancelDialog;
using tarq::testing::TextOf;
using tarq::testing::WaitForDialog;

// Runs the real file-open dialog against a scratch directory and checks what it shows, returns and
// leaves behind. The fixture creates the directory with one empty experiment file and presets the
// dialog; Run then blocks in Execute on the test's thread while a second thread finds the window
// by its title and works its controls. What that thread records in captured locals may be read
// once Run has returned, because Run joins it first.
constexpr char kTitle[] = "Choose a test experiment";

struct Dialog : ::testing::Test {
  std::string dir;
  FileOpenDialog dlg;
  void SetUp() override {
    char temp[MAX_PATH], full[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The temporary path can come in its short 8.3 form; the tests compare dir as text with paths
    // in long form, so it is expanded here.
    GetLongPathNameA(temp, full, MAX_PATH);
    dir = std::string(full) + "tarq-dialog-" + std::to_string(GetCurrentProcessId()) + "\\";
    fs::create_directories(dir);
    std::ofstream(dir + "MYEXP.exp") << "";
    dlg.title = kTitle;
    dlg.filter = "Experiment file|*.exp";
    dlg.defaultExt = "exp";
    dlg.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT;
  }
  void TearDown() override {
    // Windows does not remove a directory that is the current one of a process, and the dialog may
    // have moved there, so step out before deleting.
    SetCurrentDirectoryA("C:\\");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Shows the dialog while a second thread plays the user.
  bool Run(const std::function<void(HWND)>& user) {
    std::thread t([&] {
      HWND d = WaitForDialog(kTitle);
      if (d) user(d);
    });
    bool ok = dlg.Execute(nullptr);
    t.join();
    return ok;
  }
};

TEST_F(Dialog, ANameWithoutExtensionGetsTheDefaultOneAndTheDirectoryIsKept) {
  std::string filterShown;
  bool ok = Run([&](HWND d) {
    char first[64] = {};
    SendMessageA(GetDlgItem(d, cmb1), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    filterShown = first;
    // Move to the folder first, as a user does, then accept the bare name there.
    AcceptFileDialog(d, dir);
    // Accepting a folder is only posted to the dialog, so wait until the move shows in the current
    // directory; a bare name accepted earlier could be resolved in the old folder.
    tarq::testing::WaitFor([&] {
      char cwd[MAX_PATH];
      GetCurrentDirectoryA(MAX_PATH, cwd);
      return std::string(cwd) + "\\" == dir;
    });
    AcceptFileDialog(d, "MYEXP");
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(filterShown, "Experiment file");
  EXPECT_EQ(dlg.fileName, dir + "MYEXP.exp");
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_EQ(std::string(cwd) + "\\", dir);  // left where the user moved to
}

TEST_F(Dialog, CancelKeepsTheProposedName) {
  dlg.title = kTitle;
  dlg.fileName = "dummy";
  dlg.options = OFN_PATHMUSTEXIST;
  std::string proposed;
  bool ok = Run([&](HWND d) {
    proposed = TextOf(GetDlgItem(d, cmb13));
    CancelDialog(d);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(proposed, "dummy");
  EXPECT_EQ(dlg.fileName, "dummy");
}

TEST_F(Dialog, TheFileNameListOffersTheHistoryNewestFirst) {
  // TWO.exp is not created on disk, so the list must offer history entries without regard to
  // whether the files exist.
  dlg.history = {dir + "TWO.exp", dir + "MYEXP.exp"};
  std::vector<std::string> offered;
  bool ok = Run([&](HWND d) {
    HWND field = GetDlgItem(d, cmb13);
    int n = static_cast<int>(SendMessageA(field, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[MAX_PATH] = {};
      COMBOBOXEXITEMA item{};
      item.mask = CBEIF_TEXT;
      item.iItem = i;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      // The message copies the text into the caller's buffer; the pointers in item are valid for
      // the dialog because both threads share one process.
      SendMessageA(field, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
      offered.push_back(text);
    }
    AcceptFileDialog(d, dir + "MYEXP.exp");
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(offered, dlg.history);
  EXPECT_EQ(dlg.fileName, dir + "MYEXP.exp");
}

}  // namespace
}  // namespace tarq::form
