// A label: a static text control with its own font, colours, alignment and automatic size.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "launcher/form/gdi.h"

namespace tarq::form {

struct LabelStyle {
  std::string fontFace = "System";
  int fontHeight = 13;
  COLORREF textColour = RGB(0, 0, 0);
  std::optional<COLORREF> background;  // none: the parent's button-face colour
  bool centred = false;                // text centred in the control
  // The control takes the size of its text whenever the caption changes; when the text is
  // centred, the control keeps its centre, otherwise its left edge.
  bool autoSize = true;
};

class Label {
 public:
  Label() = default;
  Label(const Label&) = delete;
  Label& operator=(const Label&) = delete;
  ~Label();

  // Creates the control as child `id` of the parent at (x, y); width and height are used when
  // the style does not size the label to its text.
  bool Create(HWND parent, int id, const std::string& caption, int x, int y, int width, int height,
              const LabelStyle& style);
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  HWND Handle() const { return hwnd_; }

  // The label's colours for WM_CTLCOLORSTATIC; nullptr leaves them to the default.
  HBRUSH CtlColor(HDC dc) const;
  // The label behind a static control created by this layer, or nullptr.
  static Label* FromHandle(HWND control);

 private:
  void FitToText();

  HWND hwnd_ = nullptr;
  Font font_;
  std::optional<SolidBrush> background_;
  LabelStyle style_;
};

}  // namespace tarq::form
