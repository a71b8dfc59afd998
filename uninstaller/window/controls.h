// Containers and standard controls: button groups, pages, labels, buttons, the owner-drawn list
// box, the progress bar and icon images.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uninstaller/window/wnd.h"

namespace tideout {

// A child window that sizes itself to the union of its children.
class TWnd_ChildGroup : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  // Makes w a child of the group, lets the group adopt it and refits the group.
  void Add(TWnd* w);
  bool AutoSizes(uint32_t /*unused*/) override { return true; }
  void AdjustBounds(Rect& r) override;
  // The children's extent as the group keeps it (the base keeps it as it is).
  virtual void FitExtent(int32_t& /*unused*/, int32_t& /*unused*/) {}
  virtual void ChildAdded(TWnd* /*unused*/) {}

 protected:
  // Sets the group's size to its children's extent plus its own non-client insets.
  void Refit();
};

// A row or column of items with spacing between them.
class TWnd_ChildGroup_Align : public TWnd_ChildGroup {
 public:
  using TWnd_ChildGroup::TWnd_ChildGroup;
  void SetSpacing(int32_t pixels);
  void SetMode(uint32_t align);
  int32_t Spacing() const { return spacing_; }
  uint32_t Mode() const { return mode_; }
  void ChildAdded(TWnd* child) override;
  void FitExtent(int32_t& width, int32_t& height) override;

 private:
  // Gives every child its offsets (the first in window order none) and lays the items out.
  void Spread();
  uint32_t mode_ = 0x80040000;
  int32_t spacing_ = 0;
};

// Pages on top of one another, at most one of them visible.
class TWnd_ChildPages : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  // A position outside the list appends.
  TWnd_Child* AddPage(std::string_view caption, int32_t position);
  void AddPages(int32_t count);
  void ShowPage(int32_t index);
  TWnd_Child* Page(int32_t index) const;
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  int32_t CurrentPage() const { return current_; }
  void Destroyed() override;

 private:
  void ShowCurrent();
  std::vector<TWnd_Child*> pages_;
  int32_t current_ = -1;
};

// A window holding a text of its own (the window text is not set).
class TWnd_Txt : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  void SetText(const std::string& text) override;
  const std::string& Text() const { return text_; }
  bool TextChanged() const { return textChanged_; }

 protected:
  std::string text_;
  bool textChanged_ = false;
};

// Text drawn by the text engine, with an optional shadow.
inline constexpr COLORREF kNoShadow = 0x1FFFFFFF;
class TWnd_Label : public TWnd_Txt {
 public:
  using TWnd_Txt::TWnd_Txt;
  // The label sets the fill, no-line-fill and draw bits itself.
  void SetFormat(uint32_t format);
  uint32_t Format() const { return format_; }
  void SetLineSpacing(int32_t spacing);
  // A colour of kNoShadow switches the shadow off.
  void SetShadow(COLORREF colour, int32_t offsetX, int32_t offsetY);
  bool HasShadow() const { return shadowColour_ != kNoShadow; }
  const Rect& TextRect() const { return textRect_; }
  const Rect& ShadowRect() const { return shadowRect_; }
  // The text's size laid out in r, grown by the shadow offsets.
  SIZE Measure(const Rect& r);

  void BoundsChanged() override;
  void PaintContent(HDC dc, const Rect& update, const Rect& content) override;

 protected:
  uint32_t format_ = 0xA00;
  int32_t lineSpacing_ = 0;
  COLORREF shadowColour_ = kNoShadow;
  int32_t shadowX_ = 0, shadowY_ = 0;
  Rect textRect_, shadowRect_;
};

// A label that sizes itself to its text.
class TWnd_Label_AutoSize : public TWnd_Label {
 public:
  TWnd_Label_AutoSize(std::string_view caption, HWND parent);
  void SetAutoSize(bool on);
  bool AutoSize() const { return autoSize_; }
  // Measures the text in the current text rectangle and sizes the window around it.
  void Fit();

  void SetText(const std::string& text) override;
  bool AutoSizes(uint32_t align) override;
  void AdjustBounds(Rect& r) override;
  void FontChanged() override;

 private:
  bool autoSize_ = true;
};

// A control whose colour requests come back to its own object.
class TWnd_Ctrl : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  LRESULT Dispatch(TMessage& m, bool& cont) override;
};

// A standard control of a system class, subclassed: a tab stop that paints itself and takes its
// owner-draw requests.
class TWnd_Ctrl_Subclass : public TWnd_Ctrl {
 public:
  using TWnd_Ctrl::TWnd_Ctrl;
  THandler<void(TWnd&, MEASUREITEMSTRUCT*)> OnMeasureItem;
  THandler<void(TWnd&, DRAWITEMSTRUCT*)> OnDrawItem;
  THandler<void(TWnd&)> OnClick;

  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);

  void AfterCreate() override;
  void StyleBits(DWORD& style, DWORD& exStyle) override;
  bool ClassStyle(UINT& classStyle) override;
  LRESULT EraseBackground(HDC /*dc*/) override { return 1; }
  bool PaintsItself() override { return true; }
  LRESULT Dispatch(TMessage& m, bool& cont) override;
};

// A control with a hidden twin of the same class as its child (the shadow).
class TWnd_Ctrl_Subclass_Shadow : public TWnd_Ctrl_Subclass {
 public:
  using TWnd_Ctrl_Subclass::TWnd_Ctrl_Subclass;
  HWND ShadowHandle() const { return shadow_; }
  // Sends to the shadow (if any), then to the control; the control's answer.
  LRESULT PerformBoth(UINT msg, WPARAM wParam, LPARAM lParam);
  // Sends to the shadow, or to the control when there is none.
  LRESULT PerformShadow(UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  // When the control's style has a bit of the mask: a hidden twin without those bits.
  void CreateShadow(DWORD mask);
  HWND shadow_ = nullptr;
};

// Push and radio buttons.
class TWnd_Button : public TWnd_Ctrl_Subclass {
 public:
  TWnd_Button(std::string_view caption, DWORD style, HWND parent)
      : TWnd_Ctrl_Subclass(caption, 0, style, parent) {}
  static TWnd_Button* Create(std::string_view caption, HWND parent);
  static TWnd_Button* CreateRadio(std::string_view caption, HWND parent);

  // Runs the click: focus, the check state of a button that does not check itself, the click
  // handler, and the close of the top-level window with the result value when it is not 0.
  virtual bool Click();
  bool Checked();
  void SetChecked(bool on);
  void SetResult(int32_t value) { result_ = value; }
  int32_t Result() const { return result_; }

  void SetText(const std::string& text) override;
  void ClassName(std::string& name) override;
  void AfterCreate() override;
  void Destroyed() override;
  bool KeyRequest(const TKeyTarget& target) override;
  bool ShortcutAction(WPARAM /*unused*/) override;
  LRESULT Dispatch(TMessage& m, bool& cont) override;

 private:
  int32_t result_ = 0;
  [[maybe_unused]] int32_t repeatInterval_ = 0;  // auto-repeat, never set by the program
};

// A list box; an owner-drawn one keeps its item texts in a hidden plain list (the shadow).
class TWnd_ListBox : public TWnd_Ctrl_Subclass_Shadow {
 public:
  TWnd_ListBox(std::string_view caption, DWORD style, HWND parent, DWORD exStyle = 0)
      : TWnd_Ctrl_Subclass_Shadow(caption, exStyle, style, parent) {}

  int32_t Count();
  void Select(int32_t index, bool on);
  bool Selected(int32_t index);
  void Add(const std::string& text);
  void Clear();
  // The item's text; an index the list does not have gives an empty text.
  std::string Item(int32_t index);
  int32_t CaretIndex();
  bool ItemRect(int32_t index, Rect& r);
  SIZE ItemTextSize(int32_t index);
  int32_t MaxItemWidth();
  void SetHorizontalExtent(int32_t pixels);

  void StyleBits(DWORD& style, DWORD& exStyle) override;
  void ClassName(std::string& name) override;
  void AfterCreate() override;
  bool Command(int32_t notifyCode, int32_t id, HWND control) override;
  LRESULT Dispatch(TMessage& m, bool& cont) override;
};

// The common-controls progress bar.
class TWnd_Progress : public TWnd_Ctrl_Subclass {
 public:
  // allowExtended false keeps the 16-bit range even where 32-bit ranges are available.
  explicit TWnd_Progress(HWND parent, bool allowExtended = true)
      : TWnd_Ctrl_Subclass(std::string_view{}, parent), allowExtended_(allowExtended) {}
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPosition(int32_t position);
  int32_t Minimum() const { return minimum_; }
  int32_t Maximum() const { return maximum_; }
  int32_t Position() const { return position_; }
  int32_t Divisor() const { return divisor_; }
  bool Extended() const { return extended_; }

  void ClassName(std::string& name) override;
  LRESULT EraseBackground(HDC dc) override;

 private:
  bool allowExtended_ = true;
  bool extended_ = false;
  int32_t minimum_ = 0, maximum_ = 100, position_ = 0, divisor_ = 100;
};

// A picture placed in its window.
class TWnd_Image : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  // Stores the offsets and placement (span flags, low byte horizontal) and repaints.
  void SetPlacement(int32_t offsetX, int32_t offsetY, uint32_t placement);
  bool HasPicture() const { return hasPicture_; }
  int32_t PictureWidth() const { return pictureWidth_; }
  int32_t PictureHeight() const { return pictureHeight_; }
  const Rect& PictureRect() const { return pictureRect_; }
  THandler<void(TWnd&)> OnPictureChanged;

  virtual void DrawPicture() {}
  virtual void BeforeDraw() {}
  virtual void PlacePicture();
  virtual void PictureChanged();
  virtual void ReleasePicture();

  void PaintContent(HDC dc, const Rect& update, const Rect& content) override;
  void Destroyed() override;

 protected:
  bool hasPicture_ = false;
  bool autoSize_ = false;  // never set by the program
  int32_t pictureWidth_ = 0, pictureHeight_ = 0;
  uint32_t picturePlacement_ = 0x202;
  int32_t pictureOffsetX_ = 0, pictureOffsetY_ = 0;
  int32_t animationStep_ = 0;
  Rect updateRect_, paintArea_, pictureRect_;
  HDC paintDC_ = nullptr;
};

// The system icon of a resource number (LoadIconA without a module); shared, never destroyed.
HICON LoadStockIcon(int32_t id);

// An icon or cursor; the window owns its own copy of the handle it is given.
class TWnd_ImageIcon : public TWnd_Image {
 public:
  using TWnd_Image::TWnd_Image;
  void SetIcon(HICON icon);
  void SetStockIcon(int32_t id);
  HICON Icon() const { return icon_; }
  bool IsIcon() const { return isIcon_; }

  void DrawPicture() override;
  void PictureChanged() override;
  void ReleasePicture() override;

 protected:
  ~TWnd_ImageIcon() override;

 private:
  HICON icon_ = nullptr;
  bool isIcon_ = false;
  HBRUSH flickerBrush_ = nullptr;  // always 0
};

}  // namespace tideout
