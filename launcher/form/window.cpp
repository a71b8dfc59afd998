// A window object that owns its window, with virtual message handlers; the top-level form.
#include "launcher/form/window.h"

#include "launcher/form/label.h"

namespace tarq::form {

// Ties a window handle to a C++ object and turns its messages into virtual calls.
// CreateWindowObject passes the object to the system, StaticWndProc stores it in the window at
// WM_NCCREATE, and WndProc then calls the handlers. The link is cut either at WM_NCDESTROY or
// here, before the window goes, so deleting a Form with a live window does not run its OnDestroy.
Window::~Window() {
  if (!hwnd_) return;
  HWND hwnd = hwnd_;
  // Detach first: the derived parts of this object are gone, so no handler may run.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
}

void Window::Destroy() {
  if (hwnd_) DestroyWindow(hwnd_);
}

bool Window::CreateWindowObject(DWORD exStyle, const char* className, const std::string& caption,
                                DWORD style, const RECT& bounds, HWND parent) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  // A class name is registered once in the process; later windows with the same name reuse that
  // class.
  if (!GetClassInfoExA(inst, className, &wc)) {
    wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Window::StaticWndProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour index plus one stands in for a brush handle here, so there is no brush to
    // free.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    if (!RegisterClassExA(&wc)) return false;
  }
  HWND hwnd = CreateWindowExA(exStyle, className, caption.c_str(), style, bounds.left, bounds.top,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              nullptr, inst, this);
  return hwnd != nullptr;
}

LRESULT CALLBACK Window::StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    // Stored before CreateWindowExA returns, so Handle() already works inside OnCreate.
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Covers messages that come before WM_NCCREATE or after the link has been cut.
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    // The handle is dead after this message; clearing it keeps the destructor from destroying the
    // window again.
    self->hwnd_ = nullptr;
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  return self->WndProc(msg, wp, lp);
}

LRESULT Window::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: OnCreate(); return 0;
    case WM_COMMAND:
      if (OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp))) return 0;
      break;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_CTLCOLORSTATIC:
      if (HBRUSH b = OnCtlColorStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)))
        return reinterpret_cast<LRESULT>(b);
      break;
  }
  return Default(msg, wp, lp);
}

bool Form::Create(const FormSpec& spec) {
  font_ = Font(spec.fontFace, spec.fontHeight);
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT r{0, 0, spec.clientWidth, spec.clientHeight};
  // Grows the client size to the whole window, and left and top become negative. With 8-pixel
  // borders and 51 pixels on top, 435 x 300 becomes (-8, -51, 443, 308), a window of 451 x 359.
  AdjustWindowRectEx(&r, style, TRUE, 0);
  RECT bounds{spec.left, spec.top, spec.left + (r.right - r.left), spec.top + (r.bottom - r.top)};
  return CreateWindowObject(0, spec.className, spec.caption, style, bounds, nullptr);
}

void Form::Show(int showCommand) {
  ShowWindow(Handle(), showCommand);
  UpdateWindow(Handle());
}

void Form::SetMainMenu(Menu menu) {
  HMENU old = GetMenu(Handle());
  SetMenu(Handle(), menu.Release());
  // SetMenu does not free the menu it replaces, so the old one is destroyed here, once the window
  // no longer uses it.
  if (old) DestroyMenu(old);
  DrawMenuBar(Handle());
}

void Form::Close() { SendMessageA(Handle(), WM_CLOSE, 0, 0); }

void Form::OnDestroy() { PostQuitMessage(0); }

HBRUSH Form::OnCtlColorStatic(HDC dc, HWND control) {
  if (Label* label = Label::FromHandle(control)) return label->CtlColor(dc);
  return nullptr;
}

}  // namespace tarq::form
