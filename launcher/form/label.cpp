// A label: a static text control with its own font, colours, alignment and automatic size.
#include "launcher/form/label.h"

#include <vector>

namespace tarq::form {

namespace {
// Wraps a STATIC control whose window carries a property pointing back to its Label object. Create
// stores the style, makes the control and its font, then lets FitToText size it, and SetCaption
// repeats that fit for new text. FromHandle reads the property to get from a control handle to its
// Label, so that CtlColor can answer a colour message.
constexpr char kLabelProperty[] = "TarqLabel";
}

Label::~Label() {
  // The control may already be gone with its parent; only a live control of ours is destroyed.
  if (hwnd_ && IsWindow(hwnd_) && GetPropA(hwnd_, kLabelProperty) == this) {
    RemovePropA(hwnd_, kLabelProperty);
    DestroyWindow(hwnd_);
  }
}

bool Label::Create(HWND parent, int id, const std::string& caption, int x, int y, int width,
                   int height, const LabelStyle& style) {
  style_ = style;
  font_ = Font(style.fontFace, style.fontHeight);
  if (style.background) background_.emplace(*style.background);
  DWORD ss = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | (style.centred ? SS_CENTER : SS_LEFT);
  hwnd_ = CreateWindowExA(0, "STATIC", caption.c_str(), ss, x, y, width, height, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) return false;
  SetPropA(hwnd_, kLabelProperty, this);
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
  FitToText();
  return true;
}

void Label::SetCaption(const std::string& caption) {
  SetWindowTextA(hwnd_, caption.c_str());
  FitToText();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

std::string Label::Caption() const {
  int n = GetWindowTextLengthA(hwnd_);
  // GetWindowTextLengthA leaves out the terminating NUL, so the buffer needs one more char; an
  // empty caption gives a buffer of 1.
  std::vector<char> buf(n + 1);
  GetWindowTextA(hwnd_, buf.data(), n + 1);
  return std::string(buf.data());
}

HBRUSH Label::CtlColor(HDC dc) const {
  if (!background_) return nullptr;
  SetTextColor(dc, style_.textColour);
  SetBkColor(dc, *style_.background);
  // The brush stays owned by background_; the caller must not delete it.
  return background_->Handle();
}

Label* Label::FromHandle(HWND control) {
  return static_cast<Label*>(GetPropA(control, kLabelProperty));
}

void Label::FitToText() {
  if (!style_.autoSize) return;
  std::string text = Caption();
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font_.Handle());
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);

  RECT now;
  GetWindowRect(hwnd_, &now);
  MapWindowPoints(nullptr, GetParent(hwnd_), reinterpret_cast<POINT*>(&now), 2);
  int width = r.right - r.left;
  int left = now.left;
  // Keeps the centre: a control from 120 to 299 has its centre at 419 / 2 = 209, so text 160 wide
  // moves left to 209 - 80 = 129.
  if (style_.centred) left = (now.left + now.right) / 2 - width / 2;
  SetWindowPos(hwnd_, nullptr, left, now.top, width, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tarq::form
