// Questions, messages, the progress dialog and the wizard of a visible removal through the
// framework's message boxes, with the button captions of the log.
#pragma once

#include <cstdint>
#include <string_view>

#include <windows.h>

#include "uninstaller/entry.h"
#include "uninstaller/progressdlg.h"
#include "uninstaller/wizard.h"

namespace tideout {

class TPlainUi : public TEntryUi {
 public:
  bool AskYesNo(TUninstallState& state, std::string_view key) override;
  int32_t AskSkipCancel(TUninstallState& state, std::string_view key) override;
  void ShowEnd(std::string_view text) override;
  void ProgressStart(TUninstallState& state, int32_t total) override;
  void Step(int32_t n) override;
  void ShowPhase(std::string_view text) override;
  void RunCancelled(TUninstallState& state) override;
  void Message(TUninstallState& state, std::string_view text, uint32_t icon) override;
  bool CollectSelection(TUninstallState& state, TLogLists& remove, TLogLists& remain) override;
  // Shows the wizard and runs the program's loop until it closes.
  void RunWizard(TUninstallState& state) override;

  HWND owner = nullptr;

 private:
  TUninstallState* state_ = nullptr;
  TWnd_UninstallDlg* dialog_ = nullptr;  // dropped when the dialog goes
  TMainUninstall* wizard_ = nullptr;     // dropped when the wizard goes
};

}  // namespace tideout
