// Top-level windows (modal and modeless, with nesting), text dialogs and message boxes.
#include "uninstaller/window/mainwnd.h"

#include "uninstaller/support/drawing.h"

namespace tideout {

namespace {

// Implements windows that block the thread's other top-level windows while open, and builds text
// dialogs and message boxes on them. Opening broadcasts a disable message that each visible window
// counts, and ending the modal state broadcasts the matching enable, so nested windows can close
// in any order. ShowModal adds a message loop whose record EndModal stops and fills with the
// result, so resultValue must be set before that. The dialogs size themselves from their text,
// with extra room for the buttons and icon.
struct TThreadMessage {
  HWND except;
  UINT msg;
  WPARAM wParam;
};

BOOL CALLBACK SendToThreadWindow(HWND h, LPARAM lParam) {
  const auto& m = *reinterpret_cast<const TThreadMessage*>(lParam);
  // Sending rather than posting keeps the caller's stack record valid until every window has
  // answered.
  if (h != m.except) SendMessageA(h, m.msg, m.wParam, 0);
  return TRUE;
}

// Sends the message to every top-level window of this thread but one.
void SendToThreadWindows(HWND except, UINT msg, WPARAM wParam) {
  TThreadMessage m{except, msg, wParam};
  EnumThreadWindows(GetCurrentThreadId(), SendToThreadWindow, reinterpret_cast<LPARAM>(&m));
}

}  // namespace

// Top-level window ----------------------------------------------------------------------------

TWnd_Main::TWnd_Main(std::string_view caption, HWND owner)
    : TWnd_Ctrl(caption, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU, owner) {}

void TWnd_Main::StyleBits(DWORD& style, DWORD& exStyle) {
  // A top-level window: none of the child bits of the classes in between.
  TWnd::StyleBits(style, exStyle);  // NOLINT(bugprone-parent-virtual-call): skips them on purpose
  style |= WS_CLIPCHILDREN;
}

bool TWnd_Main::ClassStyle(UINT& classStyle) {
  classStyle = CS_OWNDC | CS_DBLCLKS;
  return true;
}

void TWnd_Main::ClassName(std::string& name) { name = kClassMain; }

void TWnd_Main::ShowModeless() {
  if (modal_) return;
  // Read before Show, which can itself change the active window.
  previousActive_ = GetActiveWindow();
  modal_ = true;
  Show(true);
  SendToThreadWindows(Handle(), wmModalDisable, 0);
}

int32_t TWnd_Main::ShowModal() {
  if (!Handle() || Detached()) return 0;
  // The record lives on this stack frame, so loop_ must not outlast the call.
  TModalLoop rec;
  loop_ = &rec;
  ShowModeless();
  RunMessageLoop(rec.running);
  // The window clears running when it ends its modal state or goes; a loop left for another
  // reason (WM_QUIT) leaves the window alive with the record still attached.
  if (rec.running) loop_ = nullptr;
  // Taken from the local record because the window may already be destroyed here.
  return rec.result;
}

void TWnd_Main::EndModal() {
  if (!modal_) return;
  // Passes this window's own depth, so only windows disabled more deeply count down. If M opens A
  // and A opens B, the depths are M 2, A 1, B 0. Should A end first it sends 1: M drops to 1 and B
  // is unaffected. B then sends 0 and both M and A reach 0.
  SendToThreadWindows(Handle(), wmModalEnable, static_cast<WPARAM>(disableDepth_));
  // Comes after the enable broadcast, so that the previous window can accept input again when it
  // is activated.
  if (previousActive_ && IsWindow(previousActive_))
    SendMessageA(previousActive_, wmActivateSelf, 0, 0);
  previousActive_ = nullptr;
  // The depth stays: it counts the modal windows above this one, which still have to give it
  // back; clearing it would leave this window disabled for good.
  modal_ = false;
  // Null when the window was opened through ShowModeless alone; there is no loop to stop then.
  if (loop_) {
    loop_->running = false;
    loop_->result = resultValue;
    loop_ = nullptr;
  }
}

void TWnd_Main::Center() {
  const Rect r = RectAlignIn(RectSizeOnly(ParentRect()), ScreenRect(), 0, 0x202, 0);
  SetBounds(r);
}

void TWnd_Main::SetIcon(HICON icon, int32_t kind) {
  Perform(WM_SETICON, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(icon));
}

void TWnd_Main::Activate() {
  if (Handle() && !Detached()) SetActiveWindow(Handle());
}

bool TWnd_Main::CloseQuery() {
  // Without a handler closing is allowed. A refusal leaves the modal state and its loop running.
  const bool may = !OnCloseQuery || OnCloseQuery(*this, resultValue);
  if (may) EndModal();
  return may;
}

bool TWnd_Main::AcceleratorCommand(int32_t id) {
  return OnAccelerator ? OnAccelerator(*this, id) : true;
}

bool TWnd_Main::MenuCommand(int32_t id) { return OnMenuCommand ? OnMenuCommand(*this, id) : true; }

bool TWnd_Main::Command(int32_t notifyCode, int32_t id, HWND control) {
  if (notifyCode == 0) return MenuCommand(id);
  if (notifyCode == 1) return AcceleratorCommand(id);
  return TWnd_Ctrl::Command(notifyCode, id, control);
}

bool TWnd_Main::KeyRequest(const TKeyTarget& target) {
  if (target.type & ktChild) {
    // Drops bits 31 and 30, so a child's first and second shortcuts arrive as the same type:
    // 0x8000000B and 0xC000000B both give 11.
    const auto type = static_cast<WPARAM>(static_cast<uint32_t>(target.type) & 0x3FFFFFFFu);
    return SendMessageA(WordHandle(target.param), wmRunShortcut, type, 0) != 0;
  }
  if (target.type == ktClose0 || target.type == ktClose1) {
    CloseWith(target.type == ktClose1 ? 1 : 0);
    return false;
  }
  return TWnd_Ctrl::KeyRequest(target);
}

void TWnd_Main::FocusFirstOrRemembered() {
  // The remembered child may have been destroyed since, hence the IsWindow test; the walk from the
  // start is the fallback.
  if (rememberedFocus_ && IsWindow(rememberedFocus_))
    ::SetFocus(rememberedFocus_);
  else
    FocusWalk(nullptr, 0, false);
}

void TWnd_Main::Destroyed() {
  // A window that goes while modal gives the others back.
  EndModal();
  TWnd_Ctrl::Destroyed();
}

LRESULT TWnd_Main::Dispatch(TMessage& m, bool& cont) {
  switch (m.msg) {
    case WM_ACTIVATE:
      // The focus comes back on activation only; on deactivation it is left alone, so as not to
      // fight the window being activated.
      if (LOWORD(m.wParam) != WA_INACTIVE) FocusFirstOrRemembered();
      cont = false;
      return 0;
    case WM_SHOWWINDOW:
      // Hiding also ends the modal state, or the other windows would stay disabled behind an
      // invisible one. The message still goes on to the base class.
      if (!m.wParam) EndModal();
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(m.lParam);
      // Adjusting an empty rectangle yields the frame's thickness alone. For -8, -31, 8, 8 that is
      // 16 by 39, so a minimum width of 300 becomes a track size of 316.
      RECT frame{0, 0, 0, 0};
      AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_EXSTYLE)));
      const int32_t fw = frame.right - frame.left, fh = frame.bottom - frame.top;
      int32_t minW, maxW, minH, maxH;
      GetLimits(minW, maxW, minH, maxH);
      if (info) {
        // A minimum of 0 still applies and a negative one is skipped; a maximum of 0 means no
        // limit.
        if (minW >= 0) info->ptMinTrackSize.x = minW + fw;
        if (minH >= 0) info->ptMinTrackSize.y = minH + fh;
        if (maxW > 0) info->ptMaxTrackSize.x = maxW + fw;
        if (maxH > 0) info->ptMaxTrackSize.y = maxH + fh;
      }
      cont = false;
      return 0;
    }
    case wmModalDisable:
      if (IsWindowVisible(Handle())) {
        // Saved at the first level only, so a window that was already disabled beforehand stays so
        // after the last enable.
        if (disableDepth_ == 0) savedEnabled_ = IsWindowEnabled(Handle()) != 0;
        ++disableDepth_;
        EnableWindow(Handle(), FALSE);
      }
      cont = false;
      return 0;
    case wmModalEnable:
      // Counted down whether visible or not: a window hidden while disabled is enabled again.
      if (disableDepth_ > 0 && static_cast<int32_t>(m.wParam) < disableDepth_) {
        if (--disableDepth_ == 0) EnableWindow(Handle(), savedEnabled_);
      }
      cont = false;
      return 0;
    case wmActivateSelf:
      Activate();
      cont = false;
      return 0;
    case wmCloseWith:
      // Stored before Close so that the close query and the loop result see the new value.
      resultValue = static_cast<int32_t>(m.wParam);
      Close();
      cont = false;
      return 0;
    case wmFocusNext:
    case wmFocusPrev:
      FocusWalk(reinterpret_cast<HWND>(m.wParam), static_cast<int32_t>(m.lParam),
                m.msg == wmFocusPrev);
      cont = false;
      return 0;
    case wmRegisterChildKey: {
      cont = false;
      if (!m.wParam) return 0;
      // Both parameters carry pointers, so this message must be sent, not posted, and what they
      // point to must live until it returns.
      const auto* seq = reinterpret_cast<const std::span<const int32_t>*>(m.lParam);
      return RegisterKeySeq(*reinterpret_cast<const TKeyTarget*>(m.wParam), seq, 0) ? 1 : 0;
    }
    case wmMnemonicModifiers: cont = false; return static_cast<LRESULT>(MnemonicModifiers());
    case wmChildFocused:
      rememberedFocus_ = reinterpret_cast<HWND>(m.wParam);
      cont = false;
      return 0;
    case wmRestoreFocus:
      if (rememberedFocus_ && IsWindow(rememberedFocus_)) ::SetFocus(rememberedFocus_);
      cont = false;
      return 0;
    default: break;
  }
  return TWnd_Ctrl::Dispatch(m, cont);
}

// Text dialog ---------------------------------------------------------------------------------

void TWnd_TxtDialogBox::StyleBits(DWORD& style, DWORD& exStyle) {
  TWnd_Main::StyleBits(style, exStyle);
  style |= WS_CAPTION;
  exStyle |= WS_EX_DLGMODALFRAME;
}

void TWnd_TxtDialogBox::AfterCreate() {
  TWnd_Main::AfterCreate();
  const TDialogMetrics& dm = WndShared().metrics;
  placement = placeCentre;
  handlesChildKeys = true;
  extraHeight_ = 40;

  text_ = NewWnd<TWnd_Label_AutoSize>(std::string_view{}, Handle());
  text_->SetAlign(dockTop);
  text_->SetShellMargins(0, 0, dm.margin, dm.margin, dm.margin, dm.margin);
  text_->SetAutoSize(false);
  text_->SetFormat(tfReadingOrder | tfNoWrap);

  buttons_ = NewWnd<TWnd_ChildGroup_Align>(std::string_view{}, Handle());
  buttons_->SetSpacing(dm.buttonSpacing);
  buttons_->SetHeight(dm.buttonHeight);
  buttons_->SetAlign(0x102);  // centred horizontally, at the bottom
  buttons_->SetOffsets(0, -dm.margin);
}

void TWnd_TxtDialogBox::SetText(const std::string& title, const std::string& text) {
  TWnd::SetText(title);
  text_->SetText(text);
  Fit();
}

void TWnd_TxtDialogBox::SetFitToText(bool on) {
  // Acts on changes only. Turned on before SetText, it lets the first text size the dialog.
  if (on == fitToText_) return;
  fitToText_ = on;
  text_->SetAutoSize(on);
  Fit();
}

void TWnd_TxtDialogBox::Fit() {
  if (!fitToText_) return;
  const TWnd* shell = text_->Outermost();
  // The shell includes the text's margins. A 200 by 50 shell with extras of 48 and 40 gives a 248
  // by 90 client area.
  SetClientSize(shell->width + extraWidth_, shell->height + extraHeight_);
}

TWnd_Button* TWnd_TxtDialogBox::AddButton(const std::string& caption, int32_t value) {
  const TDialogMetrics& dm = WndShared().metrics;
  TWnd_Button* b = TWnd_Button::Create(caption, buttons_->Handle());
  b->SetWidth(dm.buttonWidth);
  b->SetText(caption);  // registers the mnemonic
  b->SetResult(value);
  b->SetNavGroup(1);
  buttons_->Add(b);
  // Recomputed after each Add has refitted the row, so the window cannot be made narrower than its
  // buttons.
  SetLimits(buttons_->Outermost()->width + dm.widthExtra, 0, dm.minHeight, 0);
  return b;
}

void TWnd_TxtDialogBox::AddButtons(std::span<const std::string> captions,
                                   std::span<const int32_t> values, int32_t focused) {
  // Surplus entries of the longer list are ignored. A focused value outside the list, such as -1,
  // gives no button the focus.
  const size_t n = std::min(captions.size(), values.size());
  for (size_t i = 0; i < n; ++i) {
    TWnd_Button* b = AddButton(captions[i], values[i]);
    if (static_cast<int32_t>(i) == focused) {
      b->SetFocus();
      // A hidden window may not take the focus yet: remember it for the activation.
      Perform(wmChildFocused, reinterpret_cast<WPARAM>(b->Handle()), 0);
    }
  }
}

// Message boxes -------------------------------------------------------------------------------

void TWnd_MessageBox::AfterCreate() {
  // The base call has to come first: it creates the text label whose shell CreateIcon uses as
  // parent.
  TWnd_TxtDialogBox::AfterCreate();
  SetTopmost(true);
  CreateIcon();
  if (!icon_) return;
  // Must be in place before a picture is set, since the dialog's height follows the icon through
  // this handler.
  icon_->OnPictureChanged = [this](TWnd&) {
    // The text is at least as high as the icon.
    text_->SetMinHeight(icon_->PictureHeight());
    text_->Fit();
    Fit();
  };
  // Reserves the same 48 pixels as the icon's width below; change both together.
  extraWidth_ = 48;
  icon_->SetWidth(48);
  icon_->SetPlacement(2, 0, 0x200);
  icon_->SetAlign(dockLeft | dockCut);
}

void TWnd_MessageBox_Icon::CreateIcon() {
  // Placed in the text's shell, the icon sits beside the label; without a shell the dialog itself
  // is the parent.
  TWnd* shell = text_ ? text_->Shell() : nullptr;
  icon_ = NewWnd<TWnd_ImageIcon>(std::string_view{}, shell ? shell->Handle() : Handle());
}

int32_t RunMessageBox(HWND owner, const std::string& title, const std::string& text,
                      std::span<const std::string> captions, std::span<const int32_t> values,
                      int32_t iconId, int32_t focused) {
  auto* box = NewWnd<TWnd_MessageBox_Icon>(std::string_view{}, owner);
  // Fitting is switched on before the text arrives, and centring waits until text, buttons and
  // icon have settled the size.
  box->SetFitToText(true);
  box->SetText(title, text);
  box->AddButtons(captions, values, focused);
  box->Icon()->SetStockIcon(iconId);
  box->Center();
  return box->ShowModal();
}

}  // namespace tideout
