// A window object that owns its window, with virtual message handlers; the top-level form.
#pragma once

#include <windows.h>

#include <string>

#include "launcher/form/gdi.h"
#include "launcher/form/menu.h"

namespace tarq::form {

// Base of every window kind of the layer. The object owns its window: destroying the object
// destroys the window. The window procedure finds the object through GWLP_USERDATA, set while
// the window is created, so no handler is missed after WM_NCCREATE.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Handle() const { return hwnd_; }
  // Destroys the window; its handlers see WM_DESTROY as usual.
  void Destroy();

 protected:
  // Registers the class on first use (background brush, arrow cursor) and creates the window.
  bool CreateWindowObject(DWORD exStyle, const char* className, const std::string& caption,
                          DWORD style, const RECT& bounds, HWND parent);

  // Every message arrives here first; the default dispatches to the handlers below.
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd_, msg, wp, lp); }

  virtual void OnCreate() {}
  // A menu command (code 0) or a control notification; true when handled.
  virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
  virtual void OnClose() { Destroy(); }
  virtual void OnDestroy() {}
  // The colours of a static control; nullptr leaves them to the default.
  virtual HBRUSH OnCtlColorStatic(HDC /*dc*/, HWND /*control*/) { return nullptr; }

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
};

// How a form looks when it is created.
struct FormSpec {
  const char* className;
  std::string caption;
  int left, top;                  // window position on the screen
  int clientWidth, clientHeight;  // client area, with a main menu bar outside it
  std::string fontFace;
  int fontHeight;
};

// A top-level window with a caption, a main menu bar, its own font and the button-face colour.
// Closing it ends the application's message loop.
class Form : public Window {
 public:
  bool Create(const FormSpec& spec);
  void Show(int showCommand);
  // Replaces the main menu bar; the window owns the new one and the old one is freed.
  void SetMainMenu(Menu menu);
  // Asks the form to close, as the close box does.
  void Close();
  const Font& FormFont() const { return font_; }

 protected:
  void OnDestroy() override;
  // Lets the label behind the control choose its colours.
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;

 private:
  Font font_;
};

}  // namespace tarq::form
