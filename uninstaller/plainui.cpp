// Questions, messages and the run of a visible removal through the system message box, with the
// button captions of the log.
#include "uninstaller/plainui.h"

#include <array>
#include <string>

#include "uninstaller/instlog.h"

namespace tideout {

namespace {

// Captions given to the buttons of the next message box; the hook renames them when it activates.
struct TBoxCaptions {
  std::array<std::pair<int, std::string>, 2> buttons;
  HHOOK hook = nullptr;
};
TBoxCaptions* pendingCaptions = nullptr;

LRESULT CALLBACK CaptionHook(int code, WPARAM wParam, LPARAM lParam) {
  TBoxCaptions* c = pendingCaptions;
  HHOOK hook = c ? c->hook : nullptr;
  if (code == HCBT_ACTIVATE && c) {
    HWND box = reinterpret_cast<HWND>(wParam);
    for (const auto& [id, text] : c->buttons)
      if (id) SetDlgItemTextA(box, id, text.c_str());
    UnhookWindowsHookEx(c->hook);
    pendingCaptions = nullptr;
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

int ShowBox(HWND owner, const std::string& text, const std::string& title, UINT style,
            std::array<std::pair<int, std::string>, 2> buttons) {
  TBoxCaptions captions{std::move(buttons), nullptr};
  captions.hook = SetWindowsHookExA(WH_CBT, CaptionHook, nullptr, GetCurrentThreadId());
  pendingCaptions = captions.hook ? &captions : nullptr;
  int r = MessageBoxA(owner, text.c_str(), title.c_str(), style | MB_SETFOREGROUND);
  if (pendingCaptions) {
    UnhookWindowsHookEx(captions.hook);
    pendingCaptions = nullptr;
  }
  return r;
}

UINT IconStyle(uint32_t icon) {
  switch (icon) {
    case iconError: return MB_ICONERROR;
    case iconQuestion: return MB_ICONQUESTION;
    default: return MB_ICONINFORMATION;
  }
}

} // namespace

bool TPlainUi::AskYesNo(TUninstallState& s, std::string_view key) {
  std::string text = ExpandFilePlaceholders(s, RawUninstallText(s, key));
  return ShowBox(owner, text, s.texts.title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1,
                 {{{IDYES, s.texts.btnYes}, {IDNO, s.texts.btnNo}}}) == IDYES;
}

int32_t TPlainUi::AskSkipCancel(TUninstallState& s, std::string_view key) {
  std::string text = ExpandFilePlaceholders(s, RawUninstallText(s, key));
  int r = ShowBox(owner, text, s.texts.title, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                  {{{IDOK, s.texts.btnSkip}, {IDCANCEL, s.texts.btnDlgCancel}}});
  if (r == IDOK) return idSkip;
  if (r == IDCANCEL) return idCancelRun;
  return 0;
}

void TPlainUi::ProgressStart(TUninstallState& s, int32_t) { state_ = &s; }

void TPlainUi::ShowEnd(std::string_view text) {
  if (!state_) return;
  ShowBox(owner, std::string(text), state_->texts.title, MB_OK | MB_ICONINFORMATION, {{{IDOK, state_->texts.btnOk}, {}}});
}

void TPlainUi::Message(TUninstallState& s, std::string_view text, uint32_t icon) {
  ShowBox(owner, std::string(text), s.texts.title, MB_OK | IconStyle(icon), {{{IDOK, s.texts.btnOk}, {}}});
}

void TPlainUi::RunWizard(TUninstallState& s) {
  state_ = &s;
  for (;;) {
    if (!AskYesNo(s, "DLGSTART")) return;
    RunUninstall(s);
    if (!s.cancelled) return;
  }
}

} // namespace tideout
