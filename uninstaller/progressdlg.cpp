// The progress dialog of a visible removal: a message box with a progress bar below its text,
// shown modeless while the removal runs and modal for the end text.
#include "uninstaller/progressdlg.h"

#include "uninstaller/support/textlayout.h"

namespace tideout {

void TWnd_UninstallDlg::AfterCreate() {
  TWnd_MessageBox_Icon::AfterCreate();
  const TDialogMetrics& dm = WndShared().metrics;
  text_->SetFormat(0x11800);
  text_->SetMinWidth(220);
  progress_ = NewWnd<TWnd_Progress>(Handle());
  progress_->SetAlign(dockTop);
  progress_->SetShellMargins(0, 0, dm.margin, 10, dm.margin, 10);
  // The height goes to the shell: the bar's 10 pixels and the margins above and below it.
  progress_->SetHeight(10 + 20);
  progress_->SetBackColor(GetSysColor(COLOR_BTNFACE));
  extraHeight_ += 30;
  SetFitToText(true);
}

void TWnd_UninstallDlg::AddOk(const std::string& caption) { ok_ = AddButton(caption, 1); }

bool TWnd_UninstallDlg::CloseQuery() {
  if (running_) return false;
  return TWnd_MessageBox_Icon::CloseQuery();
}

void TWnd_UninstallDlg::StartRun(int32_t total) {
  running_ = true;
  progress_->SetRange(0, total);
  progress_->SetPosition(0);
  if (ok_) ok_->Enable(false);
  Center();
  ShowModeless();
  Refresh();
}

void TWnd_UninstallDlg::Step(int32_t n) {
  progress_->SetPosition(progress_->Position() + n);
  progress_->Refresh();
}

void TWnd_UninstallDlg::ShowPhase(const std::string& title, const std::string& text) {
  SetText(title, text);
  Center();
  Refresh();
}

void TWnd_UninstallDlg::RunEnd(const std::string& title, const std::string& text) {
  SetText(title, text);
  Center();
  running_ = false;
  if (ok_) {
    ok_->Enable(true);
    ok_->SetFocus();
  }
  ShowModal();
}

}  // namespace tideout
