// Top-level windows (modal and modeless, with nesting), text dialogs and message boxes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "uninstaller/window/controls.h"

namespace tideout {

// Stock icon resource numbers of message boxes.
enum : int32_t {
  kIconError = 32513,        // IDI_HAND
  kIconQuestion = 32514,     // IDI_QUESTION
  kIconWarning = 32515,      // IDI_EXCLAMATION
  kIconInformation = 32516,  // IDI_ASTERISK
};

// The record of a running modal loop; it lives on the caller's stack.
struct TModalLoop {
  volatile bool running = true;
  int32_t result = 0;
};

// A top-level popup window with caption and system menu: focus memory, child shortcuts, focus
// walks and the modal state, which disables the thread's other top-level windows with nesting.
class TWnd_Main : public TWnd_Ctrl {
 public:
  TWnd_Main(std::string_view caption, HWND owner);

  // Shows the window and disables the other top-level windows; the caller pumps messages.
  void ShowModeless();
  // The same with a loop of its own; returns the result value. The object may be gone when this
  // returns (closing destroys it): read nothing of it afterwards.
  int32_t ShowModal();
  void EndModal();
  bool Modal() const { return modal_; }
  int32_t DisableDepth() const { return disableDepth_; }
  HWND RememberedFocus() const { return rememberedFocus_; }
  void Center();
  void SetIcon(HICON icon, int32_t kind);
  void Activate();

  THandler<bool(TWnd&, int32_t)> OnCloseQuery;
  THandler<bool(TWnd&, int32_t)> OnAccelerator;
  THandler<bool(TWnd&, int32_t)> OnMenuCommand;

  virtual bool AcceleratorCommand(int32_t id);
  virtual bool MenuCommand(int32_t id);
  // Modifier keys that mnemonics need (bits as VkKeyScanA's high byte, shifted left by 8).
  virtual uint32_t MnemonicModifiers() { return 0x400; }

  bool CloseQuery() override;
  bool Command(int32_t notifyCode, int32_t id, HWND control) override;
  bool KeyRequest(const TKeyTarget& target) override;
  void StyleBits(DWORD& style, DWORD& exStyle) override;
  void ControlID(int32_t& /*id*/) override {}
  bool ClassStyle(UINT& classStyle) override;
  void ClassName(std::string& name) override;
  bool InitiallyVisible() override { return false; }
  void Destroyed() override;
  LRESULT Dispatch(TMessage& m, bool& cont) override;

 private:
  void FocusFirstOrRemembered();
  bool modal_ = false;
  bool savedEnabled_ = true;
  TModalLoop* loop_ = nullptr;
  HWND previousActive_ = nullptr;
  HWND rememberedFocus_ = nullptr;
  [[maybe_unused]] bool unusedFlag1_ = false, unusedFlag2_ = false;  // never set by the program
  int32_t disableDepth_ = 0;
};

// A top-level window with a text in a shell of margins and a centred row of buttons below it.
class TWnd_TxtDialogBox : public TWnd_Main {
 public:
  using TWnd::SetText;
  using TWnd_Main::TWnd_Main;
  // The caption and the text; then fits.
  void SetText(const std::string& title, const std::string& text);
  void SetFitToText(bool on);
  TWnd_Button* AddButton(const std::string& caption, int32_t value);
  // Buttons for each caption with the value of the same index; the one at focused takes the focus.
  void AddButtons(std::span<const std::string> captions, std::span<const int32_t> values,
                  int32_t focused);
  TWnd_Label_AutoSize* TextWindow() const { return text_; }
  TWnd_ChildGroup_Align* ButtonRow() const { return buttons_; }
  // Sizes the client area to the text's shell plus the extra width and height.
  void Fit();

  void AfterCreate() override;
  void StyleBits(DWORD& style, DWORD& exStyle) override;

 protected:
  TWnd_Label_AutoSize* text_ = nullptr;
  TWnd_ChildGroup_Align* buttons_ = nullptr;
  int32_t extraHeight_ = 40;
  int32_t extraWidth_ = 0;
  bool fitToText_ = false;
};

// A text dialog with a place for an icon at the left of its text.
class TWnd_MessageBox : public TWnd_TxtDialogBox {
 public:
  using TWnd_TxtDialogBox::TWnd_TxtDialogBox;
  TWnd_Image* IconWindow() const { return icon_; }
  // Creates the icon window inside the text's shell; the plain box creates none.
  virtual void CreateIcon() {}
  uint32_t MnemonicModifiers() override { return 0; }
  void AfterCreate() override;

 protected:
  TWnd_Image* icon_ = nullptr;
};

// A message box with a stock icon.
class TWnd_MessageBox_Icon : public TWnd_MessageBox {
 public:
  using TWnd_MessageBox::TWnd_MessageBox;
  TWnd_ImageIcon* Icon() const { return static_cast<TWnd_ImageIcon*>(icon_); }
  void CreateIcon() override;
};

// Builds and runs a message box; returns the value of the button pressed, or 0 when the box was
// closed another way (system menu, Alt+F4). Escape is not bound in message boxes. The texts are
// shown as given: the caller translates their escapes.
int32_t RunMessageBox(HWND owner, const std::string& title, const std::string& text,
                      std::span<const std::string> captions, std::span<const int32_t> values,
                      int32_t iconId, int32_t focused);

}  // namespace tideout
