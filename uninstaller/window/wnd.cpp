// The window framework's root class: creation, the window procedure, destruction and the loops.
#include "uninstaller/window/wnd.h"

#include <algorithm>

#include "uninstaller/support/drawing.h"

namespace tideout {

namespace {

// Binds C++ objects to window handles and runs the message loops that drive them. CreateWnd makes
// the window, stores the object in a window property and puts StdWndProc in front of the class's
// own procedure. From there a message passes through PreProcess, which updates state, Reflect,
// which offers it to another window, Dispatch, which calls handlers, and at last the previous
// procedure, unless a step stops it. Objects that die while still on the call stack go to the
// deferred list in g_shared, which the loop empties after each message.
int g_live = 0;
TWndShared g_shared;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The 16-bit colour request (25), which the Win32 headers no longer name.
constexpr UINT kWmCtlColor16 = 0x0019;

}  // namespace

TWndShared& WndShared() { return g_shared; }

TWndFramework::TWndFramework() {
  // The count lets several framework objects coexist: the first sets up the shared state, and the
  // last destructor tears it down.
  if (g_shared.startCount++ > 0) return;
  g_shared.classTemplate = WNDCLASSA{};
  g_shared.classTemplate.lpfnWndProc = DefWindowProcA;
  g_shared.classTemplate.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  g_shared.deferred.reserve(256);
  DrawingStart();
  TDialogMetrics& m = g_shared.metrics;
  m = TDialogMetrics{};
  ScaleUnits(m.widthExtra);
  ScaleUnits(m.minHeight);
  ScaleUnits(m.buttonWidth);
  ScaleUnits(m.buttonHeight);
}

TWndFramework::~TWndFramework() {
  if (--g_shared.startCount > 0) return;
  // Waiting objects are freed before DrawingEnd, because an object that still has to run Destroy
  // releases its font there.
  TWnd::EmptyDeferredList();
  DrawingEnd();
}

// Climbs while the window is a child. For a button in a panel in a dialog it returns the dialog; a
// window that is not a child gives null, not itself. Reflect relies on that null to stop
// forwarding keys once they have reached the top window.
HWND TopLevelAncestor(HWND window) {
  HWND last = nullptr;
  while (window && (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) {
    window = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_HWNDPARENT));
    last = window;
  }
  return last;
}

// The one window procedure of the framework: the object is found through its property.
LRESULT CALLBACK StdWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* obj = static_cast<TWnd*>(GetPropA(h, kPropObject));
  if (!obj) return DefWindowProcA(h, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam};
  // The depth counts the calls of this object now on the stack. Destroy puts off the deletion
  // while it is above zero, so the object is still there for the decrement after WindowProc
  // returns.
  ++obj->depth_;
  const LRESULT r = obj->WindowProc(m);
  --obj->depth_;
  return r;
}

// Construction and creation -----------------------------------------------------------------

TWnd::TWnd(std::string_view caption, HWND parent) : caption_(caption), parentHandle_(parent) {
  ++g_live;
}

TWnd::TWnd(std::string_view caption, DWORD exStyle, DWORD style, HWND parent)
    : caption_(caption), style_(style), exStyle_(exStyle), parentHandle_(parent) {
  ++g_live;
}

TWnd::~TWnd() {
  KeyTableFree(keyTable_);
  KeyTableFree(claimTable_);
  // The links between a window and its shell run both ways. Each side is cleared if it still
  // points here, so the survivor keeps no dangling pointer.
  if (shell_ && shell_->framed_ == this) shell_->framed_ = nullptr;
  if (framed_ && framed_->shell_ == this) framed_->shell_ = nullptr;
  --g_live;
}

int TWnd::LiveCount() { return g_live; }

// The order matters: class, style bits and control id must be settled before the window exists,
// the object is attached next, then the font, and AfterCreate and OnCreate come last. Overrides of
// AfterCreate can thus create children that find a parent window with its font in place.
void TWnd::CreateWnd() {
  g_shared.registerError = 0;
  g_shared.createError = 0;
  keyTable_ = KeyTableAlloc();
  claimTable_ = KeyTableAlloc();
  backColour = GetSysColor(COLOR_BTNFACE);

  WNDCLASSA wc = g_shared.classTemplate;
  ClassName(className_);
  UINT classStyle = 0;
  if (ClassStyle(classStyle)) {
    wc.style = classStyle;
    wc.lpszClassName = className_.c_str();
    wc.hInstance = Instance();
    // A failure, such as a class name registered by an earlier window, is just recorded. Creation
    // goes on and succeeds if the class exists.
    if (!RegisterClassA(&wc)) g_shared.registerError = GetLastError();
  }
  StyleBits(style_, exStyle_);
  ControlID(controlId_);

  // The position and size start at zero. Messages sent during this call go to the class's own
  // procedure, as the object is not attached yet.
  handle_ = CreateWindowExA(
      exStyle_, className_.c_str(), caption_.c_str(), style_, 0, 0, 0, 0, parentHandle_,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(controlId_)), Instance(), nullptr);
  prevProc_ = DefWindowProcA;
  if (!handle_) {
    // The object lives on without a window: every window call fails quietly.
    g_shared.createError = GetLastError();
    // Being marked detached makes the guarded calls do nothing. With created_ still false,
    // Destroyed also posts no quit message for this object.
    detached_ = true;
    parentHandle_ = nullptr;
  } else {
    created_ = true;
    // CreateWindowExA may adjust the style bits it is given, so they are written again as asked
    // for. The SWP_FRAMECHANGED call further down makes the system apply them to the frame.
    SetWindowLongPtrA(handle_, GWL_STYLE, static_cast<LONG_PTR>(style_));
    SetWindowLongPtrA(handle_, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle_));
    prevProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle_, GWLP_WNDPROC));
    SubclassHook(prevProc_);
    // The property goes in before the procedure is swapped. In the other order a message in
    // between would find no object and go to DefWindowProcA, past the control's own procedure.
    SetPropA(handle_, kPropObject, this);
    SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StdWndProc));
    RefreshParents();
    enabled_ = IsWindowEnabled(handle_) != 0;
  }

  HFONT parentFont = nullptr;
  if (parentHandle_) {
    parentFont = reinterpret_cast<HFONT>(SendMessageA(parentHandle_, WM_GETFONT, 0, 0));
    // WM_GETFONT gives null for a window that uses the system font or does not answer, so the font
    // property that ApplyFont leaves on framework windows is tried next.
    if (!parentFont) parentFont = static_cast<HFONT>(GetPropA(parentHandle_, kPropFont));
  }
  font_ = std::make_unique<TTxt_Font>(parentFont);
  font_->OnChange = [this](TTxt_Font&) { FontChanged(); };
  ApplyFont();

  fontFollowsParent_ = true;
  Show(InitiallyVisible());
  if (handle_)
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  AfterCreate();
  if (OnCreate) OnCreate(*this);
}

void TWnd::AfterCreate() { framePlacement_ = dockFill; }

bool TWnd::ClassStyle(UINT& classStyle) {
  classStyle = CS_PARENTDC | CS_DBLCLKS;
  return true;
}

void TWnd::ClassName(std::string& name) { name = kClassChild; }

// Reads the parent and top window back from the system instead of trusting the values passed in.
// For a top-level window parentHandle_ becomes its owner and topHandle_ null.
void TWnd::RefreshParents() {
  if (!handle_ || detached_) return;
  parentHandle_ = reinterpret_cast<HWND>(GetWindowLongPtrA(handle_, GWLP_HWNDPARENT));
  topHandle_ = TopLevelAncestor(handle_);
}

void TWnd::ApplyFont() {
  if (!handle_ || detached_) return;
  HFONT f = font_->Handle();
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(f), 1);
  SetPropA(handle_, kPropFont, f);
  if (HDC dc = GetDC()) {
    // The font may have changed since the DC was taken.
    SelectObject(dc, f);
    GetTextMetricsA(dc, &textMetrics_);
  }
  ReleaseDC();
  Outermost()->descent = textMetrics_.tmDescent;
}

void TWnd::FontChanged() {
  ApplyFont();
  Invalidate();
  if (fontFollowsParent_)
    SendToChildren(wmParentFont, reinterpret_cast<WPARAM>(font_->Handle()), 0);
}

// Destruction ---------------------------------------------------------------------------------

void TWnd::Destroy() {
  // A second call, for example from an OnDestroy handler, ends here, so the clean-up runs once.
  if (destroyDone_) return;
  destroyDone_ = true;
  if (!detached_) {
    destroying_ = true;
    DestroyWindow(handle_);
  }
  Destroyed();
  const bool listed = std::find(g_shared.deferred.begin(), g_shared.deferred.end(), this) !=
                      g_shared.deferred.end();
  if (depth_ > 0 || listed) {
    // Still on the stack (or waiting on the list): the message loop frees it.
    if (!listed) g_shared.deferred.push_back(this);
    return;
  }
  delete this;
}

void TWnd::Detach() {
  if (detached_) return;
  // Without destroying_ the window was destroyed from outside, by its parent or by the default
  // handling of WM_CLOSE. The object is then listed so that EmptyDeferredList calls Destroy for
  // it.
  if (!destroying_) g_shared.deferred.push_back(this);
  // Messages after this one bypass the object. The current WM_NCDESTROY still reaches the previous
  // procedure, because handle_ and prevProc_ keep their values.
  SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prevProc_));
  RemovePropA(handle_, kPropObject);
  detached_ = true;
}

void TWnd::Destroyed() {
  // Only a real window without parent or owner ends the program's loop.
  if (created_ && !parentHandle_) PostQuitMessage(resultValue);
  StopTimer();
  ReleaseDC();
  // The shell goes with the window it frames. The close is posted, so the shell is dealt with
  // after the current message.
  if (shell_ && !shell_->detached_) PostMessageA(shell_->handle_, WM_CLOSE, 0, 0);
  if (OnDestroy) OnDestroy(*this);
  KeyTableFree(keyTable_);
  KeyTableFree(claimTable_);
  font_.reset();
}

// Frees listed objects that are off the call stack and leaves the others for a later pass. With A
// at depth 1 and B at depth 0, A is skipped, B is erased and freed, the scan restarts, skips A
// again and ends with A still listed.
void TWnd::EmptyDeferredList() {
  auto& list = g_shared.deferred;
  for (size_t i = 0; i < list.size();) {
    TWnd* w = list[i];
    if (w->depth_ > 0) {
      ++i;
      continue;
    }
    // The entry is removed before Destroy runs. If it were still listed, Destroy would leave the
    // object waiting instead of deleting it.
    list.erase(list.begin() + static_cast<ptrdiff_t>(i));
    if (w->destroyDone_)
      delete w;
    else
      w->Destroy();
    i = 0;  // Destroyed handlers may have changed the list.
  }
}

// Posts rather than sends, so the caller finishes first and CloseQuery can still refuse.
void TWnd::Close() {
  if (handle_ && !detached_) PostMessageA(handle_, WM_CLOSE, 0, 0);
}

void TWnd::CloseWith(int32_t value) {
  resultValue = value;
  Close();
}

// The window procedure ------------------------------------------------------------------------

LRESULT TWnd::WindowProc(TMessage& m) {
  bool cont = true;
  int32_t* reflectFlag = nullptr;
  LRESULT result = 0;
  // PreProcess gets the message as it arrived and cannot stop it, so the state flags are up to
  // date before handlers look at them.
  PreProcess(m);
  TMessage msg = m;
  if (m.msg == wmReflect && m.lParam) {
    auto* rec = reinterpret_cast<TReflectRecord*>(m.lParam);
    // A reflected message is unpacked here, and the later steps see the inner code, such as
    // wmCommand, with the original parameters.
    msg = TMessage{rec->code, rec->wParam, rec->lParam};
    reflectFlag = &rec->continueFlag;
  }
  if (cont) result = Reflect(msg, cont);
  if (cont) result = Dispatch(msg, cont);
  // The flag in the sender's record is the answer about going on: 0 means handled here, and the
  // sender then skips its own Dispatch and default handling and returns this window's result.
  if (reflectFlag) *reflectFlag = cont ? -1 : 0;
  if (cont) {
    result = CallWindowProcA(prevProc_, handle_, msg.msg, msg.wParam, msg.lParam);
    AfterDefault(msg);
  }
  return result;
}

void TWnd::PreProcess(TMessage& m) {
  switch (m.msg) {
    case WM_DESTROY:
      // The object property stays until WM_NCDESTROY has reached the object.
      RemovePropA(handle_, kPropFont);
      break;
    case WM_ACTIVATE: Activated(m.wParam, m.lParam); break;
    case WM_SETFOCUS:
      focused_ = true;
      SendToTop(wmChildFocused, reinterpret_cast<WPARAM>(handle_), 0);
      break;
    case WM_KILLFOCUS:
      // When no window of this thread has the focus, focused_ stays set.
      if (GetFocus()) focused_ = false;
      // The releases of keys held now will go to another window, so the tracked keys are
      // forgotten.
      KeySeqReset(g_shared.currentKeys);
      break;
    case WM_ENABLE:
      if ((m.wParam != 0) != enabled_) {
        enabled_ = m.wParam != 0;
        EnabledChanged();
      }
      break;
    case WM_SHOWWINDOW:
      if ((m.wParam != 0) != visible_) {
        visible_ = m.wParam != 0;
        VisibilityChanged();
      }
      break;
    case WM_WINDOWPOSCHANGED: PositionChanged(reinterpret_cast<const WINDOWPOS*>(m.lParam)); break;
    case WM_NCDESTROY: Detach(); break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      KeySeqTrack(g_shared.currentKeys, static_cast<int32_t>(m.wParam),
                  static_cast<uint32_t>(m.lParam));
      TKeyTarget t;
      // Worked out before Reflect runs, which keeps a key claimed by this window from being
      // offered to the top window.
      keyClaimed_ =
          claimTable_ && KeyTableFind(g_shared.currentKeys.View(), *claimTable_, nullptr, t);
      break;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window resets the inside state without calling MouseLeave.
      // The next move over the window then counts as entering.
      if (reinterpret_cast<HWND>(m.lParam) != handle_) mouseInside_ = false;
      break;
    case wmLayoutPlace:
      if (m.lParam) LayoutStep(*reinterpret_cast<TLayoutRec*>(m.lParam));
      break;
    case wmRelayout: Relayout(); break;
    case wmAddParentRect:
      if (m.lParam) {
        Rect& r = *reinterpret_cast<Rect*>(m.lParam);
        r = RectUnion(r, parentRect_);
      }
      break;
    case wmLayoutMeasure:
      if (m.lParam) LayoutMeasure(*reinterpret_cast<TLayoutRec*>(m.lParam), align, descent);
      break;
    case wmSetAlign: SetAlign(static_cast<uint32_t>(m.wParam)); break;
    case wmSetOffsets:
      if (m.lParam) {
        auto& rec = *reinterpret_cast<TOffsetsRec*>(m.lParam);
        // The first window to receive the record gets offsets of zero and clears the flag, so
        // later receivers of the same record take x and y.
        if (rec.first) {
          rec.first = 0;
          SetOffsets(0, 0);
        } else {
          SetOffsets(rec.x, rec.y);
        }
      }
      break;
    case wmParentFont:
      // font_ is null once Destroyed has run, and a window with its own font choice ignores the
      // parent's.
      if (fontFollowsParent_ && font_) font_->Assign(reinterpret_cast<HFONT>(m.wParam));
      break;
    default: break;
  }
}

// Offers notifications to the control they concern, and keys to the top window, before this window
// handles them. The target answers through the record's flag.
LRESULT TWnd::Reflect(const TMessage& m, bool& cont) {
  UINT code = 0;
  HWND target = nullptr;
  switch (m.msg) {
    case kWmCtlColor16:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      code = wmCtlColor;
      target = reinterpret_cast<HWND>(m.lParam);
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(m.wParam) != handle_) {
        code = wmSetCursor;
        target = reinterpret_cast<HWND>(m.wParam);
      }
      break;
    case WM_DRAWITEM:
      // A control id of zero means a menu sent the message, so there is no control to ask.
      if (m.lParam && m.wParam) {
        code = wmDrawItem;
        target = reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam)->hwndItem;
      }
      break;
    case WM_MEASUREITEM:
      if (m.wParam) {
        code = wmMeasureItem;
        // This message carries no handle, just the id, which is why TWnd_Child::ControlID hands
        // out numbers from a shared counter.
        target = GetDlgItem(handle_, static_cast<int>(m.wParam));
      }
      break;
    case WM_NOTIFY:
      if (m.lParam) {
        code = wmNotify;
        target = reinterpret_cast<const NMHDR*>(m.lParam)->hwndFrom;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case wmChildKey:
      if (!keyClaimed_ && topHandle_) {
        code = wmChildKey;
        target = topHandle_;
      }
      break;
    case WM_COMMAND:
      // Menu and accelerator commands have no control handle and stay with this window.
      if (m.lParam && reinterpret_cast<HWND>(m.lParam) != handle_) {
        code = wmCommand;
        target = reinterpret_cast<HWND>(m.lParam);
      }
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      code = m.msg == WM_HSCROLL ? wmHScroll : wmVScroll;
      target = reinterpret_cast<HWND>(m.lParam);
      break;
    default: break;
  }
  // A window's own scroll bars (lParam 0) and missing targets are not reflected.
  if (!code || !target) return 0;
  TReflectRecord rec;
  rec.code = code;
  rec.wParam = m.wParam;
  rec.lParam = m.lParam;
  rec.target = target;
  rec.sender = handle_;
  // Preset to go on: a target that is not a framework window leaves the flag alone, and normal
  // handling continues.
  rec.continueFlag = 1;
  rec.senderParent = parentHandle_;
  rec.senderTop = topHandle_;
  rec.keyClaimed = keyClaimed_;
  const LRESULT r = SendMessageA(target, wmReflect, code, reinterpret_cast<LPARAM>(&rec));
  cont = rec.continueFlag != 0;
  return r;
}

LRESULT TWnd::Dispatch(TMessage& m, bool& cont) {
  // The casts keep the sign, as a captured mouse can be left of or above the window. An lParam of
  // 0x0014FFF6 gives x = -10 and y = 20.
  const auto x = static_cast<int32_t>(static_cast<int16_t>(LOWORD(m.lParam)));
  const auto y = static_cast<int32_t>(static_cast<int16_t>(HIWORD(m.lParam)));
  switch (m.msg) {
    case WM_MOVE:
      if (OnMove) OnMove(*this, cont);
      break;
    case WM_SIZE:
      if (OnSize) OnSize(*this, cont);
      break;
    case WM_SETFOCUS:
      if (OnSetFocus) OnSetFocus(*this, reinterpret_cast<HWND>(m.wParam));
      break;
    case WM_KILLFOCUS:
      if (OnKillFocus) OnKillFocus(*this, reinterpret_cast<HWND>(m.wParam));
      break;
    case WM_PAINT: cont = Paint(); break;
    case WM_CLOSE: cont = CloseQuery(); break;
    // EraseBackground returning 0 stops the default erasing, and the 1 returned here tells the
    // system that the background is done. An override returning nonzero lets the previous
    // procedure erase.
    case WM_ERASEBKGND: cont = EraseBackground(reinterpret_cast<HDC>(m.wParam)) != 0; return 1;
    case WM_SHOWWINDOW:
      if (OnShow) OnShow(*this, m.wParam != 0);
      break;
    case WM_SETCURSOR:
    case wmSetCursor:
      if (reinterpret_cast<HWND>(m.wParam) == handle_ && OnSetCursor) {
        const bool handled = OnSetCursor(*this, LOWORD(m.lParam), HIWORD(m.lParam));
        cont = !handled;
        return handled;
      }
      break;
    case WM_DISPLAYCHANGE: DisplayChanged(); break;
    case WM_NCHITTEST: {
      // The previous procedure is asked first so that OnHitTest can see and replace its answer.
      // Clearing cont prevents a second call after Dispatch.
      LRESULT r = CallWindowProcA(prevProc_, handle_, m.msg, m.wParam, m.lParam);
      if (OnHitTest) r = OnHitTest(*this, x, r, y);
      hitTest_ = static_cast<int32_t>(r);
      cont = false;
      return r;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      cont = OnKeyDown
                 ? OnKeyDown(*this, static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam))
                 : true;
      // A handler that returns false consumes the key, and no shortcut is looked up for it.
      if (cont) cont = RunKeySequences(cont);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      cont = OnKeyUp
                 ? OnKeyUp(*this, static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam))
                 : true;
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      cont = OnChar ? OnChar(*this, static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam))
                    : true;
      if (cont) cont = RunKeySequences(cont);
      break;
    case WM_COMMAND:
      cont = !Command(HIWORD(m.wParam), LOWORD(m.wParam), reinterpret_cast<HWND>(m.lParam));
      break;
    case WM_TIMER: Timer(); break;
    case WM_MOUSEMOVE:
      // Runs before the event, so that MouseEnter comes ahead of the first OnMouseMove.
      MouseMove(x, y);
      if (OnMouseMove) OnMouseMove(*this, x, static_cast<int32_t>(m.wParam), y);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      RestoreFocus();
      const int32_t button = m.msg == WM_LBUTTONDOWN ? 0 : m.msg == WM_RBUTTONDOWN ? 1 : 2;
      if (OnMouseDown) OnMouseDown(*this, x, button, static_cast<int32_t>(m.wParam), y);
      break;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      const int32_t button = m.msg == WM_LBUTTONDBLCLK ? 0 : m.msg == WM_RBUTTONDBLCLK ? 1 : 2;
      if (OnDblClick) OnDblClick(*this, x, button, static_cast<int32_t>(m.wParam), y);
      break;
    }
    case WM_PALETTECHANGED: PaletteChanged(); break;
    case wmChildKey:
      if (handlesChildKeys) cont = RunKeySequences(cont);
      break;
    case wmFocusWalk:
      if (m.lParam) FocusWalkStep(*reinterpret_cast<TFocusWalk*>(m.lParam));
      break;
    // The sender reads 0 as key used and 1 as not used. OnShortcut returning false ends the matter
    // with 0; otherwise ShortcutAction decides. Clearing cont keeps the default procedure from
    // replacing the answer.
    case wmRunShortcut: {
      LRESULT r;
      if (!IsShowing())
        r = 1;  // not used: the next match may take the key
      else if (OnShortcut && !OnShortcut(*this, m.wParam))
        r = 0;
      else
        r = ShortcutAction(m.wParam) ? 1 : 0;
      cont = false;
      return r;
    }
    default: break;
  }
  return 0;
}

// Default operations --------------------------------------------------------------------------

void TWnd::ContentChanged() { Relayout(); }

bool TWnd::Command(int32_t /*unused*/, int32_t /*unused*/, HWND /*unused*/) { return false; }

void TWnd::EnabledChanged() {
  // A disabled window must not keep the focus. The request is posted, so the focus moves after the
  // current state change is over.
  if (!enabled_ && focused_ && topHandle_)
    PostMessageA(topHandle_, wmFocusNext, reinterpret_cast<WPARAM>(handle_), 0);
}

void TWnd::VisibilityChanged() {
  if (!visible_ && focused_ && topHandle_)
    PostMessageA(topHandle_, wmFocusNext, reinterpret_cast<WPARAM>(handle_), 0);
}

LRESULT TWnd::EraseBackground(HDC /*unused*/) {
  erasePending_ = true;
  return 0;
}

// Derives enter and leave from plain move messages. PtVisible tests against the visible region, so
// a part covered by another window counts as outside, as does a missing DC.
void TWnd::MouseMove(int32_t x, int32_t y) {
  const bool hadDC = dc_ != nullptr;
  HDC dc = GetDC();
  const bool inside = dc && PtVisible(dc, x, y);
  // The DC is released just when this call took it, since a caller further up may still be using
  // the cached one.
  if (!hadDC) ReleaseDC();
  if (inside == mouseInside_) return;
  mouseInside_ = inside;
  if (inside) {
    // Without the capture, moves outside the window would not arrive and leaving would go
    // unnoticed.
    SetCapture(handle_);
    MouseEnter();
  } else {
    ReleaseCapture();
    MouseLeave();
  }
}

void TWnd::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TWnd::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}

void TWnd::PaintContent(HDC dc, const Rect& update, const Rect& content) {
  if (OnPaint) OnPaint(*this, dc, content, update);
}

void TWnd::PaletteChanged() {
  if (OnPaletteChanged) OnPaletteChanged(*this);
}

void TWnd::ParentChanged(HWND oldParent) {
  if (oldParent) PostMessageA(oldParent, wmRelayout, 0, 0);
  if (parentHandle_) PostMessageA(parentHandle_, wmRelayout, 0, 0);
}

void TWnd::RequestLayout() { SendToParent(wmRelayout, 0, 0); }

void TWnd::SetText(const std::string& text) {
  if (handle_ && !detached_)
    SendMessageA(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The DC is cached and not counted: repeated calls return the same one, and a single ReleaseDC
// ends it for every user.
HDC TWnd::GetDC() {
  if (!dc_ && handle_ && !detached_) {
    dc_ = ::GetDC(handle_);
    if (dc_ && font_ && font_->Handle()) prevFont_ = SelectObject(dc_, font_->Handle());
  }
  return dc_;
}

void TWnd::ReleaseDC() {
  if (!dc_) return;
  // The original font is put back first, so that ours is no longer selected when it is deleted.
  if (prevFont_) SelectObject(dc_, prevFont_);
  prevFont_ = nullptr;
  ::ReleaseDC(handle_, dc_);
  dc_ = nullptr;
}

void TWnd::RestoreFocus() { SendToTop(wmRestoreFocus, 0, 0); }

void TWnd::Activated(WPARAM wParam, LPARAM lParam) {
  active_ = LOWORD(wParam) != 0;
  if (reinterpret_cast<HWND>(lParam) == handle_ && OnActivate) OnActivate(*this, wParam);
}

void TWnd::SetRedraw(bool on) {
  Perform(WM_SETREDRAW, on ? 1 : 0, 0);
  // Changes made while drawing was off left nothing on the screen, so the window, its frame and
  // its children are redrawn at once.
  if (on && handle_)
    RedrawWindow(handle_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}

// State and messages --------------------------------------------------------------------------

bool TWnd::IsShowing() const {
  if (!handle_ || detached_) return false;
  HWND h = handle_;
  while (h) {
    const LONG_PTR s = GetWindowLongPtrA(h, GWL_STYLE);
    if (!(s & WS_VISIBLE)) return false;
    if (!(s & WS_CHILD)) return true;
    h = reinterpret_cast<HWND>(GetWindowLongPtrA(h, GWLP_HWNDPARENT));
  }
  return false;
}

void TWnd::Show(bool show) {
  // visible_ is not set here; it follows when WM_SHOWWINDOW passes through PreProcess.
  if (show != visible_ && handle_ && !detached_) ShowWindow(handle_, show ? SW_SHOW : SW_HIDE);
}

void TWnd::Enable(bool enable) {
  if (handle_ && !detached_) EnableWindow(handle_, enable);
}

void TWnd::SetFocus() {
  if (!focused_ && handle_ && !detached_) ::SetFocus(handle_);
}

void TWnd::SetTopmost(bool topmost) {
  if (handle_ && !detached_)
    SetWindowPos(handle_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWnd::SetParentHandle(HWND parent) {
  if (parent == parentHandle_ || !handle_ || detached_) return;
  const HWND old = parentHandle_;
  ::SetParent(handle_, parent);
  // Must come before ParentChanged, which reads the new parent from parentHandle_ and asks both
  // the old and the new one to lay out again.
  RefreshParents();
  ParentChanged(old);
}

void TWnd::SetBackColor(COLORREF colour) {
  if (colour == backColour) return;
  backColour = colour;
  Invalidate();
}

void TWnd::SetFrames(std::span<const FrameDesc> frames) {
  // Frames beyond the capacity of the fixed array are dropped.
  frameCount_ = static_cast<int32_t>(std::min<size_t>(frames.size(), frames_.size()));
  std::copy_n(frames.begin(), frameCount_, frames_.begin());
  Invalidate();
}

void TWnd::SetPaintFlags(uint32_t alignWord) {
  framePlacement_ = alignWord;
  Invalidate();
}

namespace {

// Invalidates r of h; a transparent window first invalidates the same area of its parent.
void InvalidateArea(HWND h, RECT r, bool update) {
  if (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TRANSPARENT) {
    if (HWND parent = GetParent(h); parent && (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) {
      RECT pr = r;
      // A RECT is passed as two points. For a child whose client area starts at (10, 20) in the
      // parent, (0, 0, 50, 30) becomes (10, 20, 60, 50). The parent goes first, so the child
      // paints over a fresh background.
      MapWindowPoints(h, parent, reinterpret_cast<POINT*>(&pr), 2);
      InvalidateArea(parent, pr, update);
    }
  }
  InvalidateRect(h, &r, TRUE);
  if (update) UpdateWindow(h);
}

}  // namespace

void TWnd::InvalidateWith(bool update) {
  if (!handle_ || detached_) return;
  if (shell_) {
    // A window inside a shell has its surroundings repainted too, from the outermost window down
    // through its children.
    RedrawWindow(Outermost()->handle_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (update) UpdateWindow(Outermost()->handle_);
    return;
  }
  RECT r;
  GetClientRect(handle_, &r);
  InvalidateArea(handle_, r, update);
}

void TWnd::Invalidate() { InvalidateWith(false); }
void TWnd::Refresh() { InvalidateWith(true); }

void TWnd::StartTimer(UINT milliseconds) {
  if (!handle_ || detached_) return;
  // Each window has one timer, with id 1, so starting again replaces the running interval.
  KillTimer(handle_, 1);
  SetTimer(handle_, 1, milliseconds, nullptr);
}

void TWnd::StopTimer() {
  if (handle_ && !detached_) KillTimer(handle_, 1);
}

LRESULT TWnd::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  return handle_ && !detached_ ? SendMessageA(handle_, msg, wParam, lParam) : 0;
}

LRESULT TWnd::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) {
  return parentHandle_ ? SendMessageA(parentHandle_, msg, wParam, lParam) : 0;
}

LRESULT TWnd::SendToTop(UINT msg, WPARAM wParam, LPARAM lParam) {
  return topHandle_ ? SendMessageA(topHandle_, msg, wParam, lParam) : 0;
}

void TWnd::SendToChildren(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!handle_ || detached_) return;
  // The handles are collected before sending, because a handler may create, destroy or reorder
  // siblings and upset a walk in progress. Those destroyed meanwhile are skipped. Only direct
  // children are reached.
  std::vector<HWND> children;
  for (HWND c = GetWindow(handle_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    children.push_back(c);
  for (HWND c : children)
    if (IsWindow(c)) SendMessageA(c, msg, wParam, lParam);
}

void TWnd::DrawText(std::string_view text, const Rect& r, TextResult* result, uint32_t format,
                    int32_t spacing) {
  HDC dc = GetDC();
  if (dc) TextDraw(text, -1, spacing, dc, format, result, &r);
  ReleaseDC();
}

// Child windows -------------------------------------------------------------------------------

void TWnd_Child::StyleBits(DWORD& style, DWORD& exStyle) {
  TWnd::StyleBits(style, exStyle);
  style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

void TWnd_Child::ControlID(int32_t& id) { id = WndShared().nextControlId++; }

// Message loops -------------------------------------------------------------------------------

namespace {

void DispatchAndTranslate(MSG& msg) {
  // Dispatch comes before translation, so code run for a key press can set suppressTranslation and
  // keep the key from also arriving as WM_CHAR. The flag is cleared after each message and affects
  // just the current one.
  DispatchMessageA(&msg);
  if (!g_shared.suppressTranslation) TranslateMessage(&msg);
  g_shared.suppressTranslation = false;
}

}  // namespace

// The flag is tested between messages, so a handler that clears it ends the loop as soon as its
// message is done.
void RunMessageLoop(const volatile bool& running) {
  ++g_shared.loopDepth;
  MSG msg;
  while (running) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT ends every loop: a nested one leaves it for the loop outside.
      if (g_shared.loopDepth > 1) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    DispatchAndTranslate(msg);
    TWnd::EmptyDeferredList();
  }
  --g_shared.loopDepth;
}

void RunMainLoop(HWND window) {
  // Nothing clears this flag, so the loop runs until WM_QUIT or an error of GetMessageA.
  bool running = true;
  RunMessageLoop(running);
  if (window && IsWindow(window)) DestroyWindow(window);
  // Destroying the window has just listed objects through Detach, and no loop is left to free
  // them.
  TWnd::EmptyDeferredList();
}

// Handles at most one waiting message without blocking. False means an empty queue or a quit,
// which is posted again for the loop outside. The deferred list is not emptied here, so closed
// objects stay until a message loop does it.
bool ProcessOneMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  DispatchAndTranslate(msg);
  return true;
}

}  // namespace tideout
