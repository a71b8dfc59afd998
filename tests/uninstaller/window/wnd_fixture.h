// Shared helpers of the window framework tests: the framework's start, an owner window and pumps.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include "uninstaller/window/wnd.h"

namespace tideout::test {

// Starts the framework once for the whole test program.
class FrameworkEnv : public ::testing::Environment {
 public:
  void SetUp() override { fw_ = new TWndFramework; }
  void TearDown() override { delete fw_; }

 private:
  TWndFramework* fw_ = nullptr;
};

// A hidden plain owner for test top-level windows: owned windows post no WM_QUIT when destroyed.
inline HWND Owner() {
  static HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
  return owner;
}

// Dispatches every waiting message; returns whether a WM_QUIT was met (it is then removed), and
// its exit code through code.
inline bool Pump(int* code = nullptr) {
  bool quit = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      if (code) *code = static_cast<int>(msg.wParam);
      continue;
    }
    DispatchMessageA(&msg);
    if (!WndShared().suppressTranslation) TranslateMessage(&msg);
    WndShared().suppressTranslation = false;
  }
  TWnd::EmptyDeferredList();
  return quit;
}

// A popup top-level window owned by Owner(), shown at the given screen rectangle.
class TTestTop : public TWnd {
 public:
  TTestTop(std::string_view caption, HWND owner, DWORD style = WS_POPUP | WS_CLIPCHILDREN)
      : TWnd(caption, 0, style, owner), show_(owner != nullptr) {}
  // Shown without activation: destroying an active window makes Wine wait for the X focus.
  bool InitiallyVisible() override { return false; }
  void AfterCreate() override {
    TWnd::AfterCreate();
    // An unowned window stays hidden: Wine waits for the window manager when it goes.
    if (show_) ShowWindow(Handle(), SW_SHOWNA);
  }

 private:
  bool show_;
};

inline TTestTop* NewTop(const Rect& r, bool owned = true) {
  auto* t = NewWnd<TTestTop>("top", owned ? Owner() : nullptr);
  t->SetBounds(r);
  return t;
}

// A window's rectangle in its parent's client coordinates, read from the window system.
inline Rect PlacedRect(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, GetAncestor(h, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
  return Rect{r.left, r.top, r.right, r.bottom};
}

}  // namespace tideout::test

namespace tideout {
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
}  // namespace tideout
