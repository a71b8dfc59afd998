// Questions, messages, the progress dialog and the wizard of a visible removal through the
// framework's message boxes, with the button captions of the log.
#include "uninstaller/plainui.h"

#include <initializer_list>
#include <span>
#include <string>

#include "uninstaller/instlog.h"
#include "uninstaller/window/mainwnd.h"

namespace tideout {

namespace {

int ShowBox(HWND owner, const std::string& title, const std::string& text,
            std::initializer_list<std::string> captions, std::initializer_list<int32_t> values,
            int32_t icon, int32_t focused) {
  // The spans point into the caller's brace lists, which live only until the end of the calling
  // statement, so they must not be kept beyond this call.
  return RunMessageBox(owner, title, text,
                       std::span<const std::string>(captions.begin(), captions.size()),
                       std::span<const int32_t>(values.begin(), values.size()), icon, focused);
}

}  // namespace

bool TPlainUi::AskYesNo(TUninstallState& s, std::string_view key) {
  std::string text = ExpandFilePlaceholders(s, RawUninstallText(s, key));
  // Only 6, the value paired with the Yes caption, counts as consent. With any other result
  // SharedDllRelease reports that the DLL may not be removed.
  return ShowBox(owner, s.texts.title, text, {s.texts.btnYes, s.texts.btnNo}, {6, 7}, kIconQuestion,
                 0) == 6;
}

int32_t TPlainUi::AskSkipCancel(TUninstallState& s, std::string_view key) {
  std::string text = ExpandFilePlaceholders(s, RawUninstallText(s, key));
  return ShowBox(owner, s.texts.title, text, {s.texts.btnSkip, s.texts.btnDlgCancel},
                 {idSkip, idCancelRun}, kIconQuestion, 1);
}

void TPlainUi::ProgressStart(TUninstallState& s, int32_t total) {
  // Kept because ShowPhase and ShowEnd receive no state, so it must outlive the dialog's use.
  state_ = &s;
  // A cancelled run only hides the dialog, so a run started again from the wizard finds it here
  // and reuses it.
  if (!dialog_) {
    dialog_ = NewWnd<TWnd_UninstallDlg>(std::string_view{}, owner);
    // Closing the end text destroys the dialog. Clearing the pointer makes later calls skip it and
    // the next ProgressStart build a new one.
    dialog_->OnDestroy = [this](TWnd&) { dialog_ = nullptr; };
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), "ICONSETUP");
    if (icon)
      dialog_->Icon()->SetIcon(icon);
    else
      dialog_->Icon()->SetStockIcon(kIconInformation);
    dialog_->AddOk(s.texts.btnOk);
    dialog_->SetText(s.texts.title, std::string());
  }
  dialog_->StartRun(total);
}

void TPlainUi::Step(int32_t n) {
  if (dialog_) dialog_->Step(n);
}

void TPlainUi::ShowPhase(std::string_view text) {
  if (dialog_ && state_) dialog_->ShowPhase(state_->texts.title, std::string(text));
}

void TPlainUi::ShowEnd(std::string_view text) {
  if (!state_) return;
  if (dialog_)
    dialog_->RunEnd(state_->texts.title, std::string(text));
  else
    ShowBox(owner, state_->texts.title, std::string(text), {state_->texts.btnOk}, {6},
            kIconInformation, 0);
}

void TPlainUi::RunCancelled(TUninstallState& /*unused*/) {
  // RunUninstall has already set logLists to the entries that remain, so the refill has to come
  // after that assignment.
  if (wizard_) wizard_->FillEntryList();
  if (!dialog_) return;
  dialog_->EndModal();
  dialog_->Show(false);
}

bool TPlainUi::CollectSelection(TUninstallState& /*unused*/, TLogLists& remove, TLogLists& remain) {
  // False makes RunUninstall remove everything in logLists instead of a selection.
  if (!wizard_ || !wizard_->CustomSelected()) return false;
  // The qualifier is needed: inside this method the plain name finds the member, which hides the
  // free function.
  tideout::CollectSelection(*wizard_->EntryList(), remove, remain);
  return true;
}

void TPlainUi::Message(TUninstallState& s, std::string_view text, uint32_t icon) {
  ShowBox(owner, s.texts.title, std::string(text), {s.texts.btnOk}, {6}, int32_t(icon), 0);
}

void TPlainUi::RunWizard(TUninstallState& s) {
  state_ = &s;
  const HWND hiddenMain = owner;
  wizard_ = NewWnd<TMainUninstall>(s, *this);
  wizard_->OnDestroy = [this](TWnd&) { wizard_ = nullptr; };
  const HWND handle = wizard_->Handle();
  // Questions and the progress dialog belong to the wizard while it is open.
  owner = handle;
  wizard_->Show(true);
  wizard_->Activate();
  RunMainLoop(handle);
  // The wizard's handle is no use as an owner once its loop ends, so later boxes return to the
  // previous window.
  owner = hiddenMain;
}

}  // namespace tideout
