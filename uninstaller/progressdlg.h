// The progress dialog of a visible removal: a message box with a progress bar below its text,
// shown modeless while the removal runs and modal for the end text.
#pragma once

#include <cstdint>
#include <string>

#include "uninstaller/window/mainwnd.h"

namespace tideout {

class TWnd_UninstallDlg : public TWnd_MessageBox_Icon {
 public:
  using TWnd_MessageBox_Icon::TWnd_MessageBox_Icon;

  // The Ok button (result value 1), disabled while a run goes on.
  void AddOk(const std::string& caption);
  TWnd_Button* Ok() const { return ok_; }
  TWnd_Progress* Progress() const { return progress_; }
  // A run starts: range 0..total at position 0, Ok disabled, shown modeless.
  void StartRun(int32_t total);
  void Step(int32_t n);
  // The phase caption as the dialog's text under the title.
  void ShowPhase(const std::string& title, const std::string& text);
  // The end text: Ok enabled and focused, the dialog run modally until Ok. Closing destroys it.
  void RunEnd(const std::string& title, const std::string& text);

  void AfterCreate() override;
  // The dialog cannot be closed while a run goes on (close box, Alt+F4, system menu).
  bool CloseQuery() override;

 private:
  TWnd_Progress* progress_ = nullptr;
  TWnd_Button* ok_ = nullptr;
  bool running_ = false;
};

}  // namespace tideout
