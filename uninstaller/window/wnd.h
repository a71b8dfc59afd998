// The window framework's root class TWnd: creation, the window procedure with reflection and
// dispatch, destruction with the deferred list, message loops, layout, painting and shortcuts.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uninstaller/support/rect.h"
#include "uninstaller/support/textlayout.h"
#include "uninstaller/support/textout.h"
#include "uninstaller/window/keys.h"
#include "uninstaller/window/layout.h"

namespace tideout {

// Private messages of the framework's windows.
enum : UINT {
  wmReflect = 1911,   // wParam code, lParam TReflectRecord*
  wmCtlColor = 1912,  // reflected WM_CTLCOLOR family
  wmCommand = 1913,   // reflected WM_COMMAND
  wmMeasureItem = 1914,
  wmDrawItem = 1915,
  wmSetCursor = 1916,
  wmChildKey = 1917,     // key message of a descendant, forwarded to the top-level window
  wmLayoutPlace = 1918,  // lParam TLayoutRec*
  wmRelayout = 1919,
  wmAddParentRect = 1920,  // lParam Rect*
  wmLayoutMeasure = 1921,  // lParam TLayoutRec*
  wmModalDisable = 1922,
  wmModalEnable = 1923,  // wParam depth of the closing window
  wmActivateSelf = 1924,
  wmCloseWith = 1925,  // wParam result value
  wmFocusNext = 1926,  // wParam window asking, lParam navigation group
  wmFocusPrev = 1927,
  wmFocusWalk = 1928,         // lParam TFocusWalk*
  wmRegisterChildKey = 1929,  // wParam TKeyTarget*, lParam std::span<const int32_t>* or 0
  wmRunShortcut = 1930,       // wParam target type without bits 30 and 31
  wmMnemonicModifiers = 1931,
  wmSetAlign = 1932,      // wParam align word
  wmSetOffsets = 1933,    // lParam TOffsetsRec*
  wmParentFont = 1934,    // wParam font
  wmChildFocused = 1935,  // wParam child
  wmRestoreFocus = 1936,
  wmNotify = 1937,
  wmHScroll = 1938,
  wmVScroll = 1939,
};

// Property names other programs can see on the framework's windows.
inline constexpr const char* kPropObject = "ORVEL_OBJ";
inline constexpr const char* kPropFont = "ORVEL_FNT";
inline constexpr const char* kClassChild = "WNDCHILD";
inline constexpr const char* kClassMain = "WNDMAIN";

// The message as the framework's handlers see it.
struct TMessage {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Built by the sender of a reflected notification; the target writes the continue flag back
// (all ones: not handled, 0: handled).
struct TReflectRecord {
  UINT code = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  HWND target = nullptr;
  HWND sender = nullptr;
  int32_t continueFlag = 1;
  HWND senderParent = nullptr;
  HWND senderTop = nullptr;
  uint8_t keyClaimed = 0;
};

// Focus-walk record (lParam of the focus-walk step).
struct TFocusWalk {
  uint8_t armed = 1;
  uint8_t backward = 0;
  HWND asker = nullptr;
  HWND result = nullptr;
  int32_t group = 0;
};

// Shared dialog metrics; the four sizes are scaled once when the framework starts.
struct TDialogMetrics {
  int32_t margin = 10;
  int32_t widthExtra = 20;
  int32_t minHeight = 92;
  int32_t buttonWidth = 74;
  int32_t buttonHeight = 22;
  int32_t buttonSpacing = 6;
};

class TWnd;
template <class F>
using THandler = std::function<F>;

// The framework's shared state; started once by the first TWndFramework and ended by the last.
struct TWndShared {
  int startCount = 0;
  TKeySeq currentKeys;
  std::vector<TWnd*> deferred;  // objects whose windows Windows destroyed
  int32_t nextControlId = 119;
  WNDCLASSA classTemplate{};
  bool suppressTranslation = false;
  int loopDepth = 0;
  DWORD registerError = 0;
  DWORD createError = 0;
  TDialogMetrics metrics;
};
TWndShared& WndShared();

// Starts the framework's shared state for its lifetime (counted; the first start loads the arrow
// cursor and scales the dialog metrics).
class TWndFramework {
 public:
  TWndFramework();
  ~TWndFramework();
  TWndFramework(const TWndFramework&) = delete;
  TWndFramework& operator=(const TWndFramework&) = delete;
};

// The part of a window's state that a shell takes over when it is put around the window.
struct TLayoutBlock {
  bool handlesChildKeys = false;
  uint32_t align = 0;
  int32_t offsetX = 0, offsetY = 0;
  int32_t descent = 0;
  COLORREF backColour = 0;
  int32_t height = 0, width = 0;
  uint32_t placement = 0;
  int32_t resultValue = 0;
  Rect bounds;
  THandler<bool(TWnd&, int32_t, int32_t)> OnChar;
  THandler<bool(TWnd&, const TKeyTarget&)> OnKeyRequest;
  THandler<bool(TWnd&, WPARAM)> OnShortcut;
  THandler<bool(TWnd&, int32_t, int32_t)> OnKeyDown;
  THandler<bool(TWnd&, int32_t, int32_t)> OnKeyUp;
  THandler<bool(TWnd&, int32_t, int32_t)> OnSetCursor;
  THandler<void(TWnd&, bool)> OnShow;
};

class TWnd_Shell;

class TWnd : public TLayoutBlock {
 public:
  // Two-phase construction: the constructor stores the arguments, CreateWnd (called by NewWnd
  // after the most-derived constructor) runs the overridable creation steps.
  template <class T, class... Args>
  friend T* NewWnd(Args&&... args);

  TWnd(std::string_view caption, HWND parent);
  TWnd(std::string_view caption, DWORD exStyle, DWORD style, HWND parent);
  TWnd(const TWnd&) = delete;
  TWnd& operator=(const TWnd&) = delete;

  // Destroys the window (unless Windows already did), runs Destroyed and frees the object; an
  // object whose window procedure is still running is freed by the message loop.
  void Destroy();
  void Close();
  void CloseWith(int32_t value);

  HWND Handle() const { return handle_; }
  HWND ParentHandle() const { return parentHandle_; }
  HWND TopHandle() const { return topHandle_; }
  bool Detached() const { return detached_; }
  bool Focused() const { return focused_; }
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  bool Active() const { return active_; }
  bool TabStop() const { return tabStop_; }
  int32_t NavGroup() const { return navGroup_; }
  int32_t ControlId() const { return controlId_; }
  DWORD Style() const { return style_; }
  DWORD ExStyle() const { return exStyle_; }
  const std::string& Caption() const { return caption_; }
  const std::string& ClassNameText() const { return className_; }
  const Rect& ClientRect() const { return clientRect_; }
  const Rect& ContentRect() const { return contentRect_; }
  const Rect& ParentRect() const { return parentRect_; }
  const Rect& Margins() const { return margins_; }
  int32_t LayoutOrder() const { return layoutOrder_; }
  int32_t HitTestResult() const { return hitTest_; }
  bool MouseInside() const { return mouseInside_; }
  bool KeyClaimed() const { return keyClaimed_; }
  TTxt_Font* Font() const { return font_.get(); }
  const TEXTMETRICA& TextMetrics() const { return textMetrics_; }
  TKeyTable* KeyTable() const { return keyTable_; }
  TKeyTable* ClaimTable() const { return claimTable_; }
  TWnd* Shell() const { return shell_; }
  TWnd* Framed() const { return framed_; }
  bool IsShowing() const;

  void Show(bool show);
  void Enable(bool enable);
  void SetFocus();
  void SetTopmost(bool topmost);
  void SetParentHandle(HWND parent);
  void SetBackColor(COLORREF colour);
  void SetFrames(std::span<const FrameDesc> frames);
  void SetPaintFlags(uint32_t align);
  void Invalidate();
  void Refresh();
  void StartTimer(UINT milliseconds);
  void StopTimer();
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT SendToTop(UINT msg, WPARAM wParam, LPARAM lParam);
  void SendToChildren(UINT msg, WPARAM wParam, LPARAM lParam);
  void DrawText(std::string_view text, const Rect& r, TextResult* result, uint32_t format,
                int32_t spacing);

  // Layout, sizes and shells.
  void SetBounds(const Rect& r);
  void SetSize(int32_t width, int32_t height);
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetClientSize(int32_t width, int32_t height);
  void SetInnerSize(int32_t width, int32_t height);
  void SetLimits(int32_t minWidth, int32_t maxWidth, int32_t minHeight, int32_t maxHeight);
  void SetMinWidth(int32_t w);
  void SetMinHeight(int32_t h);
  void SetAlign(uint32_t align);
  void SetOffsets(int32_t x, int32_t y);
  void SetLayoutOrder(int32_t order);
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  TWnd* EnsureShell(DWORD style, DWORD exStyle);
  TWnd* SetShellMargins(DWORD style, DWORD exStyle, int32_t l, int32_t t, int32_t r, int32_t b);
  TWnd* SetShellPadding(DWORD style, DWORD exStyle, int32_t l, int32_t t, int32_t r, int32_t b);
  TWnd* Outermost();
  TWnd* Frame() { return shell_ ? shell_ : this; }
  TWnd* InnerWindow();
  void ChildrenSize(int32_t& width, int32_t& height);
  // Insets: flag 2 adds non-client insets (the window's own unless flag 4), each shell adds its
  // margins (and with flag 2 its non-client insets).
  Rect ShellInsets(uint32_t flags);
  // r grown by the insets, or shrunk with flag 1; placement 0x10000 leaves empty axes alone.
  Rect ApplyShellInsets(const Rect& r, uint32_t flags);

  // Keyboard shortcuts and focus navigation.
  void SetTabStop(bool on);
  void SetNavGroup(int32_t group);
  bool RegisterKeySeq(const TKeyTarget& target, const std::span<const int32_t>* seq,
                      uint32_t flags);
  bool AddKeySeq(const std::span<const int32_t>* seq);
  bool AddKeySeqFlagged(const std::span<const int32_t>* seq);
  void AddMnemonic(std::string_view caption);
  bool RunKeySequences(bool flag);
  // The top-level window's focus walk over its visible and enabled descendants.
  void FocusWalk(HWND asker, int32_t group, bool backward);

  // Operations of the virtual table.
  virtual void ContentChanged();
  virtual bool Command(int32_t notifyCode, int32_t id, HWND control);
  virtual void EnabledChanged();
  virtual LRESULT EraseBackground(HDC dc);
  virtual void MouseMove(int32_t x, int32_t y);
  virtual void PaintContent(HDC dc, const Rect& update, const Rect& content);
  virtual void BoundsChanged() {}
  virtual void Timer() {}
  virtual bool Paint();
  virtual void ParentChanged(HWND oldParent);
  virtual void AdjustBounds(Rect& /*unused*/) {}
  virtual bool AutoSizes(uint32_t /*unused*/) { return false; }
  virtual void GetLimits(int32_t& minW, int32_t& maxW, int32_t& minH, int32_t& maxH);
  virtual bool PaintsItself() { return false; }
  virtual void PaletteChanged();
  virtual bool ValidateBounds(Rect& r);
  virtual void Relayout();
  virtual void RequestLayout();
  virtual void SetText(const std::string& text);
  virtual void VisibilityChanged();
  virtual LRESULT Dispatch(TMessage& m, bool& cont);
  virtual void AfterDefault(TMessage& /*unused*/) {}
  virtual HDC GetDC();
  virtual void ReleaseDC();

  // Operations looked up by number in the original layout; ordinary virtual functions here.
  virtual void RestoreFocus();
  virtual void DisplayChanged() {}
  virtual void Activated(WPARAM wParam, LPARAM lParam);
  virtual bool CloseQuery() { return true; }
  virtual void AfterCreate();
  virtual void Destroyed();
  virtual void FontChanged();
  virtual bool ShortcutAction(WPARAM /*unused*/) { return true; }
  virtual void SetRedraw(bool on);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual bool KeyRequest(const TKeyTarget& target);
  virtual bool ClassStyle(UINT& classStyle);
  virtual void ClassName(std::string& name);
  virtual void SubclassHook(WNDPROC& /*unused*/) {}
  virtual void ControlID(int32_t& /*unused*/) {}
  virtual void StyleBits(DWORD& /*unused*/, DWORD& /*unused*/) {}
  virtual bool InitiallyVisible() { return true; }

  // Event handlers beyond those of the layout block.
  THandler<void(TWnd&, WPARAM)> OnActivate;
  THandler<void(TWnd&)> OnCreate;
  THandler<void(TWnd&)> OnDestroy;
  THandler<LRESULT(TWnd&, int32_t, LRESULT, int32_t)> OnHitTest;
  THandler<void(TWnd&, HWND)> OnKillFocus;
  THandler<void(TWnd&, int32_t, int32_t, int32_t, int32_t)> OnMouseDown;
  THandler<void(TWnd&, int32_t, int32_t, int32_t, int32_t)> OnDblClick;
  THandler<void(TWnd&, int32_t, int32_t, int32_t)> OnMouseMove;
  THandler<void(TWnd&)> OnMouseEnter;
  THandler<void(TWnd&)> OnMouseLeave;
  THandler<void(TWnd&, bool&)> OnMove;
  THandler<void(TWnd&, HDC, const Rect&, const Rect&)> OnPaint;
  THandler<void(TWnd&, HDC, const Rect&, const Rect&)> OnEraseBackground;
  THandler<void(TWnd&)> OnPaletteChanged;
  THandler<void(TWnd&, HWND)> OnSetFocus;
  THandler<void(TWnd&, bool&)> OnSize;

  // Number of framework objects alive (for leak checks).
  static int LiveCount();
  // Frees the deferred objects whose window procedures are not running.
  static void EmptyDeferredList();

 protected:
  virtual ~TWnd();
  // The window procedure of every framework window: PreProcess, reflection, Dispatch, write-back
  // and the previous procedure.
  LRESULT WindowProc(TMessage& m);
  void PreProcess(TMessage& m);
  LRESULT Reflect(const TMessage& m, bool& cont);
  WNDPROC PreviousProc() const { return prevProc_; }
  void RecomputeContent();

  std::string caption_;
  std::string className_;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  int32_t controlId_ = 0;
  int32_t minWidth_ = 0, maxWidth_ = 0, minHeight_ = 0, maxHeight_ = 0;

 private:
  friend class TWnd_Shell;
  friend LRESULT CALLBACK StdWndProc(HWND /*h*/, UINT /*msg*/, WPARAM /*wParam*/,
                                     LPARAM /*lParam*/);
  void CreateWnd();
  void Detach();
  void PositionChanged(const WINDOWPOS* wp);
  void LayoutStep(TLayoutRec& rec);
  void ApplyFont();
  void FocusWalkStep(TFocusWalk& walk);
  void RefreshParents();
  void InvalidateWith(bool update);

  WNDPROC prevProc_ = DefWindowProcA;
  HWND handle_ = nullptr;
  HWND parentHandle_ = nullptr;
  HWND topHandle_ = nullptr;
  TWnd* shell_ = nullptr;
  TWnd* framed_ = nullptr;
  HDC dc_ = nullptr;
  int32_t layoutOrder_ = 0;
  int32_t navGroup_ = 0;
  bool created_ = false;
  bool active_ = false;
  bool detached_ = false;
  bool destroying_ = false;
  bool destroyDone_ = false;
  bool enabled_ = false;
  bool focused_ = false;
  bool inLayout_ = false;
  bool keyClaimed_ = false;
  bool tabStop_ = false;
  bool mouseInside_ = false;
  bool visible_ = false;
  bool fontFollowsParent_ = false;
  bool erasePending_ = false;
  Rect clientRect_, contentRect_, margins_, parentRect_;
  std::array<FrameDesc, 16> frames_{};
  int32_t frameCount_ = 0;
  uint32_t framePlacement_ = dockFill;
  std::unique_ptr<TTxt_Font> font_;
  HGDIOBJ prevFont_ = nullptr;
  TEXTMETRICA textMetrics_{};
  int32_t currentWidth_ = 0, currentHeight_ = 0;
  int32_t hitTest_ = 0;
  TKeyTable* keyTable_ = nullptr;
  TKeyTable* claimTable_ = nullptr;
  int depth_ = 0;  // window procedure calls of this object on the stack
  int relayoutDepth_ = 0;
  bool relayoutAgain_ = false;
};

template <class T, class... Args>
T* NewWnd(Args&&... args) {
  T* w = new T(std::forward<Args>(args)...);
  w->CreateWnd();
  return w;
}

// A child window: child style bits and automatic control IDs.
class TWnd_Child : public TWnd {
 public:
  using TWnd::TWnd;
  void StyleBits(DWORD& style, DWORD& exStyle) override;
  void ControlID(int32_t& id) override;
};

// The frame window that EnsureShell puts around another window.
class TWnd_Shell : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  void AdjustBounds(Rect& r) override;
  bool AutoSizes(uint32_t align) override;
  void GetLimits(int32_t& minW, int32_t& maxW, int32_t& minH, int32_t& maxH) override;
};

// Message loops. RunMessageLoop runs while running is set and no WM_QUIT came; a nested loop
// posts WM_QUIT again for the loop outside it.
void RunMessageLoop(const volatile bool& running);
void RunMainLoop(HWND window);
// Dispatches one waiting message; false when none was waiting (or WM_QUIT, which stays queued).
bool ProcessOneMessage();

// The top-level ancestor (0 for a window that is not a child).
HWND TopLevelAncestor(HWND window);
// A window handle in a 32-bit key-table word and back.
inline int32_t HandleWord(HWND h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }
inline HWND WordHandle(int32_t w) { return reinterpret_cast<HWND>(static_cast<intptr_t>(w)); }

}  // namespace tideout
