// Containers and standard controls: button groups, pages, labels, buttons, the owner-drawn list
// box, the progress bar and icon images.
#include "uninstaller/window/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "uninstaller/support/drawing.h"
#include "uninstaller/support/intmath.h"

namespace tideout {

// Button groups -------------------------------------------------------------------------------

void TWnd_ChildGroup::Add(TWnd* w) {
  // The order matters: the window is moved under the group, ChildAdded lets a derived group set it
  // up, and Refit then measures the children with the new one among them.
  if (!w) return;
  w->SetParentHandle(Handle());
  ChildAdded(w);
  Refit();
}

void TWnd_ChildGroup::AdjustBounds(Rect& r) {
  // The group goes to its place first, so that its items are laid out in it before measuring.
  if (Handle() && !Detached())
    SetWindowPos(Handle(), nullptr, r.left, r.top, RectWidth(r), RectHeight(r),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
  int32_t w = 0, h = 0;
  ChildrenSize(w, h);
  FitExtent(w, h);
  r = RectFromSize(w, h);
}

void TWnd_ChildGroup::Refit() {
  int32_t w = 0, h = 0;
  ChildrenSize(w, h);
  FitExtent(w, h);
  SetInnerSize(w, h);
}

namespace {
constexpr uint32_t kGroupHorizontal = 0x804C0000;
constexpr uint32_t kGroupVertical = 0x830000;
constexpr uint32_t kGroupDocking = 0xF0C0C;
}  // namespace

void TWnd_ChildGroup_Align::SetSpacing(int32_t pixels) {
  spacing_ = pixels;
  Spread();
  Refit();
}

// Children already in the group are told by message; later ones get mode_ in ChildAdded. Spread
// reads mode_ too, so the mode set before SetSpacing or Add decides the axis of their spacing.
void TWnd_ChildGroup_Align::SetMode(uint32_t alignWord) {
  mode_ = alignWord;
  SendToChildren(wmSetAlign, alignWord, 0);
}

void TWnd_ChildGroup_Align::ChildAdded(TWnd* child) {
  child->SetAlign(mode_);
  Spread();
}

void TWnd_ChildGroup_Align::Spread() {
  // The children get the address of this local record, so a receiver must not keep it after the
  // message. A spacing of 6 in a purely horizontal mode sends x = 6, y = 0.
  TOffsetsRec rec;
  rec.first = 1;
  rec.x = (mode_ & kGroupHorizontal) ? spacing_ : 0;
  rec.y = (mode_ & kGroupVertical) ? spacing_ : 0;
  SendToChildren(wmSetOffsets, 0, reinterpret_cast<LPARAM>(&rec));
  Relayout();
}

// Without a docking bit the measured size stands. For items in a vertical run measuring 80 by 120,
// in a group whose outermost window is 200 wide, the result is 200 by 120.
void TWnd_ChildGroup_Align::FitExtent(int32_t& width, int32_t& height) {
  if (!(mode_ & kGroupDocking)) return;
  // The items run along one axis; across it the group keeps its own size.
  TWnd* o = Outermost();
  if (!(mode_ & kGroupHorizontal)) width = o->width;
  if (!(mode_ & kGroupVertical)) height = o->height;
}

// Pages ---------------------------------------------------------------------------------------

TWnd_Child* TWnd_ChildPages::AddPage(std::string_view caption, int32_t position) {
  auto* page = NewWnd<TWnd_Child>(caption, Handle());
  page->SetAlign(dockFill);
  page->Show(false);
  if (position >= 0 && position < PageCount())
    pages_.insert(pages_.begin() + position, page);
  else
    pages_.push_back(page);
  // current_ is an index and does not move with an insertion: with page 1 current, a page inserted
  // at 0 pushes the old page 0 to index 1, and that one is shown.
  ShowCurrent();
  return page;
}

void TWnd_ChildPages::AddPages(int32_t count) {
  for (int32_t i = 0; i < count; ++i) AddPage(std::string_view{}, -1);
}

void TWnd_ChildPages::ShowPage(int32_t index) {
  if (index == current_ || index < 0 || index >= PageCount()) return;
  current_ = index;
  ShowCurrent();
}

TWnd_Child* TWnd_ChildPages::Page(int32_t index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void TWnd_ChildPages::ShowCurrent() {
  // From the last page to the first, so that the first page ends on top of the z-order.
  for (int32_t i = PageCount() - 1; i >= 0; --i) {
    TWnd_Child* p = pages_[static_cast<size_t>(i)];
    if (p->Handle() && !p->Detached())
      SetWindowPos(p->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    p->Show(i == current_);
  }
}

void TWnd_ChildPages::Destroyed() {
  // The pages are child windows and go with the container's window.
  pages_.clear();
  TWnd_Child::Destroyed();
}

// Text windows and labels ---------------------------------------------------------------------

void TWnd_Txt::SetText(const std::string& text) {
  // textChanged_ tells a derived class whether its call changed anything; TWnd_Label_AutoSize
  // measures again only then.
  if (text == text_) {
    textChanged_ = false;
    return;
  }
  text_ = text;
  textChanged_ = true;
  Invalidate();
}

void TWnd_Label::SetFormat(uint32_t format) {
  // PaintContent adds tfDraw and tfNoLineFill itself, while Measure passes format_ as it is and
  // must not draw. The bits go before the comparison, so a call that differs only in them causes
  // no repaint.
  format &= ~static_cast<uint32_t>(tfFillRect | tfNoLineFill | tfDraw);
  if (format == format_) return;
  format_ = format;
  Invalidate();
}

void TWnd_Label::SetLineSpacing(int32_t spacing) {
  if (spacing == lineSpacing_) return;
  lineSpacing_ = spacing;
  Invalidate();
}

void TWnd_Label::SetShadow(COLORREF colour, int32_t offsetX, int32_t offsetY) {
  shadowColour_ = colour;
  shadowX_ = offsetX;
  shadowY_ = offsetY;
  BoundsChanged();
  Invalidate();
}

void TWnd_Label::BoundsChanged() {
  if (HasShadow()) {
    RectShadowPair(ClientRect(), textRect_, shadowRect_, shadowX_, shadowY_);
  } else {
    textRect_ = ClientRect();
    shadowRect_ = Rect{};
  }
}

SIZE TWnd_Label::Measure(const Rect& r) {
  TextResult res;
  DrawText(text_, r, &res, format_, lineSpacing_);
  const Rect box = TextBoxSize(res);
  SIZE s{RectWidth(box), RectHeight(box)};
  // The shadow may fall to either side, hence the absolute values: a text of 60 by 13 with offsets
  // -1 and 2 needs 61 by 15.
  if (HasShadow()) {
    s.cx += std::abs(shadowX_);
    s.cy += std::abs(shadowY_);
  }
  return s;
}

void TWnd_Label::PaintContent(HDC dc, const Rect& /*update*/, const Rect& /*content*/) {
  const HGDIOBJ old = Font() ? SelectObject(dc, Font()->Handle()) : nullptr;
  const uint32_t format = format_ | tfDraw | tfNoLineFill;
  // The shadow goes first so that the text lies over it. tfNoLineFill keeps the second pass from
  // filling its lines over the shadow, and the width of -1 makes TextDraw wrap at the rectangle's
  // own extent.
  if (HasShadow()) {
    SetTextColor(dc, shadowColour_);
    TextDraw(text_, -1, lineSpacing_, dc, format, nullptr, &shadowRect_);
  }
  SetTextColor(dc, Font() ? Font()->colour : 0);
  TextDraw(text_, -1, lineSpacing_, dc, format, nullptr, &textRect_);
  if (old) SelectObject(dc, old);
}

TWnd_Label_AutoSize::TWnd_Label_AutoSize(std::string_view caption, HWND parent)
    : TWnd_Label(caption, parent) {
  format_ = 0x1A00;
}

void TWnd_Label_AutoSize::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  Fit();
}

void TWnd_Label_AutoSize::Fit() {
  if (!autoSize_) return;
  const SIZE s = Measure(textRect_);
  SetInnerSize(s.cx, s.cy);
}

void TWnd_Label_AutoSize::SetText(const std::string& text) {
  TWnd_Label::SetText(text);
  if (textChanged_) Fit();
}

bool TWnd_Label_AutoSize::AutoSizes(uint32_t alignWord) {
  return autoSize_ && (alignWord & alignDockMask) && !(format_ & tfNoWrap);
}

void TWnd_Label_AutoSize::AdjustBounds(Rect& r) {
  // Measured in the proposed rectangle, so its extent sets the line breaks; the top left corner
  // stays and the size gives way to the measured one.
  const SIZE s = Measure(r);
  r = RectFromPosSize(r.left, r.top, s.cx, s.cy);
  ValidateBounds(r);
}

void TWnd_Label_AutoSize::FontChanged() {
  TWnd_Label::FontChanged();
  Fit();
}

// Controls ------------------------------------------------------------------------------------

LRESULT TWnd_Ctrl::Dispatch(TMessage& m, bool& cont) {
  // The text background and the returned brush use the same colour, so the text shows no box of
  // another shade. The brush comes from a cache and is not this control's to delete; cont = false
  // makes it the final answer.
  if (m.msg == wmCtlColor) {
    HDC dc = reinterpret_cast<HDC>(m.wParam);
    SetTextColor(dc, Font() ? Font()->colour : 0);
    SetBkColor(dc, backColour);
    cont = false;
    return reinterpret_cast<LRESULT>(GetCachedBrush(backColour));
  }
  return TWnd_Child::Dispatch(m, cont);
}

void TWnd_Ctrl_Subclass::AfterCreate() {
  TWnd_Ctrl::AfterCreate();
  SetTabStop(true);
}

void TWnd_Ctrl_Subclass::StyleBits(DWORD& style, DWORD& exStyle) {
  TWnd_Ctrl::StyleBits(style, exStyle);
  style |= WS_TABSTOP;
}

bool TWnd_Ctrl_Subclass::ClassStyle(UINT& classStyle) {
  TWnd_Ctrl::ClassStyle(classStyle);
  return false;  // a system class: never registered by us
}

void TWnd_Ctrl_Subclass::DrawItem(DRAWITEMSTRUCT* item) {
  if (OnDrawItem) OnDrawItem(*this, item);
}

void TWnd_Ctrl_Subclass::MeasureItem(MEASUREITEMSTRUCT* item) {
  if (OnMeasureItem) OnMeasureItem(*this, item);
}

LRESULT TWnd_Ctrl_Subclass::Dispatch(TMessage& m, bool& cont) {
  if (m.msg == wmMeasureItem || m.msg == wmDrawItem) {
    // lParam points to a structure that is valid only during the message, so a handler must not
    // keep it. The answer is 1 even when no handler is set.
    if (m.msg == wmMeasureItem)
      MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(m.lParam));
    else
      DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(m.lParam));
    cont = false;
    return 1;
  }
  return TWnd_Ctrl::Dispatch(m, cont);
}

void TWnd_Ctrl_Subclass_Shadow::CreateShadow(DWORD mask) {
  // The shadow is a hidden control of the same class without the style bits in mask. It is made
  // once, and only for a style that has one of those bits; its parent is the control's own window,
  // so it goes with it.
  if (shadow_ || !Handle() || Detached() || !(style_ & mask)) return;
  const DWORD style = style_ & ~mask & ~static_cast<DWORD>(WS_VISIBLE);
  shadow_ = CreateWindowExA(0, className_.c_str(), "", style, 0, 0, 0, 0, Handle(), nullptr,
                            GetModuleHandleA(nullptr), nullptr);
}

LRESULT TWnd_Ctrl_Subclass_Shadow::PerformBoth(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (shadow_) SendMessageA(shadow_, msg, wParam, lParam);
  return Perform(msg, wParam, lParam);
}

LRESULT TWnd_Ctrl_Subclass_Shadow::PerformShadow(UINT msg, WPARAM wParam, LPARAM lParam) {
  return shadow_ ? SendMessageA(shadow_, msg, wParam, lParam) : Perform(msg, wParam, lParam);
}

// Buttons -------------------------------------------------------------------------------------

TWnd_Button* TWnd_Button::Create(std::string_view caption, HWND parent) {
  return NewWnd<TWnd_Button>(caption, static_cast<DWORD>(BS_PUSHBUTTON), parent);
}

TWnd_Button* TWnd_Button::CreateRadio(std::string_view caption, HWND parent) {
  return NewWnd<TWnd_Button>(caption, static_cast<DWORD>(BS_AUTORADIOBUTTON), parent);
}

void TWnd_Button::ClassName(std::string& name) { name = "BUTTON"; }

void TWnd_Button::AfterCreate() {
  TWnd_Ctrl_Subclass::AfterCreate();
  const std::span<const int32_t> enter = BuiltinKeySeq(ksEnter);
  RegisterKeySeq(TKeyTarget{ktEnter, 0}, &enter, 0);
}

void TWnd_Button::Destroyed() {
  AddKeySeq(nullptr);
  AddKeySeqFlagged(nullptr);
  TWnd_Ctrl_Subclass::Destroyed();
}

void TWnd_Button::SetText(const std::string& text) {
  TWnd_Ctrl_Subclass::SetText(text);
  AddMnemonic(text);
}

// BM_GETSTATE also reports the pushed and focus state, so the check bit is picked out of it.
bool TWnd_Button::Checked() { return (Perform(BM_GETSTATE, 0, 0) & BST_CHECKED) != 0; }

void TWnd_Button::SetChecked(bool on) { Perform(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

bool TWnd_Button::Click() {
  if (!IsShowing()) return false;
  SetFocus();
  // The low four style bits give the kind of button. Windows itself changes the state of the auto
  // kinds when they are clicked, and a second change here could undo it; the other kinds are
  // switched here.
  const DWORD kind = style_ & 0xF;
  if (kind != BS_AUTOCHECKBOX && kind != BS_AUTO3STATE && kind != BS_AUTORADIOBUTTON)
    SetChecked(!Checked());
  // result_ is read after the handler, so a value changed in OnClick counts, and the handler must
  // not delete the button.
  if (OnClick) OnClick(*this);
  if (result_ != 0) SendToTop(wmCloseWith, static_cast<WPARAM>(result_), 0);
  return false;
}

bool TWnd_Button::KeyRequest(const TKeyTarget& target) {
  if (target.type == ktEnter) return Click();
  return TWnd_Ctrl_Subclass::KeyRequest(target);
}

bool TWnd_Button::ShortcutAction(WPARAM /*unused*/) {
  // BM_CLICK makes Windows send BN_CLICKED, which Dispatch turns into Click, so a shortcut takes
  // the same path as the mouse. True means the button was not showing and did nothing.
  if (!IsShowing()) return true;
  Perform(BM_CLICK, 0, 0);
  return false;
}

LRESULT TWnd_Button::Dispatch(TMessage& m, bool& cont) {
  // A click reported to the parent: processing goes on, so the parent's own command follows.
  if (m.msg == wmCommand && HIWORD(m.wParam) == BN_CLICKED) Click();
  return TWnd_Ctrl_Subclass::Dispatch(m, cont);
}

// List box ------------------------------------------------------------------------------------

void TWnd_ListBox::StyleBits(DWORD& style, DWORD& exStyle) {
  TWnd_Ctrl_Subclass_Shadow::StyleBits(style, exStyle);
  // Without LBS_NOTIFY the list box sends no LBN_SELCHANGE, and OnClick would stay silent.
  style |= LBS_NOTIFY;
}

void TWnd_ListBox::ClassName(std::string& name) { name = "LISTBOX"; }

void TWnd_ListBox::AfterCreate() {
  TWnd_Ctrl_Subclass_Shadow::AfterCreate();
  backColour = 0xFFFFFF;
  if (style_ & LBS_OWNERDRAWVARIABLE) {
    Perform(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    Perform(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    Perform(LB_RESETCONTENT, 0, 0);
  }
  // Only an owner-drawn list gets a shadow; a plain one keeps its own strings, and Add, Clear and
  // Item then work on it alone.
  CreateShadow(LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}

bool TWnd_ListBox::Command(int32_t notifyCode, int32_t id, HWND control) {
  // The shadow's own notifications reach the list as its parent: nothing to do with them.
  if (control && control == shadow_) return true;
  return TWnd_Ctrl_Subclass_Shadow::Command(notifyCode, id, control);
}

LRESULT TWnd_ListBox::Dispatch(TMessage& m, bool& cont) {
  // Windows sends this for a choice by mouse or keyboard, not for LB_SETCURSEL, so selecting an
  // item that way does not run OnClick.
  if (m.msg == wmCommand && HIWORD(m.wParam) == LBN_SELCHANGE) {
    if (OnClick) OnClick(*this);
    cont = false;
    return 0;
  }
  return TWnd_Ctrl_Subclass_Shadow::Dispatch(m, cont);
}

int32_t TWnd_ListBox::Count() { return static_cast<int32_t>(Perform(LB_GETCOUNT, 0, 0)); }

void TWnd_ListBox::Select(int32_t index, bool on) {
  // The two messages take the index in different parameters: LB_SETSEL in lParam after the flag,
  // LB_SETCURSEL in wParam. In a single-selection list an index of -1 clears the selection.
  if (style_ & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
    Perform(LB_SETSEL, on ? TRUE : FALSE, index);
  else
    Perform(LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TWnd_ListBox::Selected(int32_t index) {
  return Perform(LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TWnd_ListBox::Add(const std::string& text) {
  const auto data = reinterpret_cast<LPARAM>(text.c_str());
  if (!shadow_) {
    Perform(LB_ADDSTRING, 0, data);
    return;
  }
  // The text stays in the shadow. An owner-drawn list without strings keeps the lParam as item
  // data: it gets the shadow's index instead of a pointer that would dangle.
  const LRESULT index = SendMessageA(shadow_, LB_ADDSTRING, 0, data);
  Perform(LB_ADDSTRING, 0, (style_ & LBS_HASSTRINGS) ? data : static_cast<LPARAM>(index));
}

// Both lists are emptied together, since Item looks in the shadow by the list's own index.
void TWnd_ListBox::Clear() { PerformBoth(LB_RESETCONTENT, 0, 0); }

std::string TWnd_ListBox::Item(int32_t index) {
  const LRESULT len = PerformShadow(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (len <= 0) return {};  // LB_ERR for an index the list does not have
  // One byte more for the terminator that LB_GETTEXT writes; the length announced may exceed the
  // real one, so the string is cut to what was copied.
  std::string text(static_cast<size_t>(len) + 1, '\0');
  const LRESULT got =
      PerformShadow(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? std::min<size_t>(static_cast<size_t>(got), static_cast<size_t>(len)) : 0);
  return text;
}

int32_t TWnd_ListBox::CaretIndex() { return static_cast<int32_t>(Perform(LB_GETCARETINDEX, 0, 0)); }

bool TWnd_ListBox::ItemRect(int32_t index, Rect& r) {
  RECT rc{};
  if (Perform(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc)) == LB_ERR)
    return false;
  r = FromRECT(rc);
  return true;
}

SIZE TWnd_ListBox::ItemTextSize(int32_t index) {
  SIZE s{0, 0};
  const std::string text = Item(index);
  if (HDC dc = GetDC()) TextExtent(text, dc, s);
  ReleaseDC();
  return s;
}

int32_t TWnd_ListBox::MaxItemWidth() {
  int32_t widest = 0;
  const int32_t n = Count();
  // Count gives LB_ERR, -1, on failure, which ends here like an empty list.
  if (n <= 0) return 0;
  HDC dc = GetDC();
  for (int32_t i = 0; dc && i < n; ++i) {
    SIZE s{0, 0};
    TextExtent(Item(i), dc, s);
    widest = std::max<int32_t>(widest, s.cx);
  }
  ReleaseDC();
  return widest;
}

void TWnd_ListBox::SetHorizontalExtent(int32_t pixels) {
  Perform(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pixels), 0);
}

// Progress bar --------------------------------------------------------------------------------

namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// InitCommonControlsEx of the loaded common-controls library, looked up once.
InitCommonControlsExFn CommonControlsInitEx() {
  // GetModuleHandleA only finds a library that is already loaded and adds no reference. When the
  // library or the function is not there, null is remembered, and ClassName falls back on
  // InitCommonControls.
  static const InitCommonControlsExFn fn = [] {
    HMODULE module = GetModuleHandleA("comctl32.dll");
    if (!module) return InitCommonControlsExFn{};
    return reinterpret_cast<InitCommonControlsExFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")));
  }();
  return fn;
}

}  // namespace

void TWnd_Progress::ClassName(std::string& name) {
  // Besides giving the name this registers the control class, which must exist before a window of
  // it is created. extended_ later decides between the 32-bit range and the scaled 16-bit one.
  extended_ = false;
  if (allowExtended_) {
    if (InitCommonControlsExFn init = CommonControlsInitEx()) {
      INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
      extended_ = init(&icc) != FALSE;
    }
  }
  if (!extended_) InitCommonControls();
  name = PROGRESS_CLASSA;
}

LRESULT TWnd_Progress::EraseBackground(HDC dc) {
  RECT box;
  if (GetClipBox(dc, &box) != ERROR) FillRectColor(dc, FromRECT(box), backColour);
  return 0;
}

void TWnd_Progress::SetRange(int32_t minimum, int32_t maximum) {
  // The limits are kept unscaled because SetPosition clamps against them. It also uses divisor_,
  // so the range must be set before the position.
  minimum_ = minimum;
  maximum_ = maximum;
  if (extended_) {
    divisor_ = 1;
    Perform(PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    return;
  }
  // The 16-bit range: both ends scaled by 100 / divisor so that the maximum stays below 65536.
  divisor_ = IntMulDivRound(maximum, 100, 65535);
  // A maximum of 131070 gives the divisor 200, and the top end sent is 131070 * 100 / 200 = 65535.
  // SetPosition scales in the same way, so 26214 is sent as 13107.
  const int32_t low = IntMulDivF(minimum, 100, divisor_);
  const int32_t high = IntMulDivF(maximum, 100, divisor_);
  Perform(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
}

void TWnd_Progress::SetPosition(int32_t position) {
  IntClamp(position, minimum_, maximum_);
  position_ = position;
  const int32_t sent = extended_ ? position : IntMulDivF(position, 100, divisor_);
  Perform(PBM_SETPOS, static_cast<WPARAM>(sent), 0);
}

// Images --------------------------------------------------------------------------------------

void TWnd_Image::SetPlacement(int32_t offsetX, int32_t offsetY, uint32_t placementWord) {
  if (offsetX == pictureOffsetX_ && offsetY == pictureOffsetY_ &&
      placementWord == picturePlacement_)
    return;
  pictureOffsetX_ = offsetX;
  pictureOffsetY_ = offsetY;
  picturePlacement_ = placementWord;
  Invalidate();
}

void TWnd_Image::PaintContent(HDC dc, const Rect& update, const Rect& content) {
  // These members carry the arguments to the three steps below, and the rectangle must be placed
  // before anything draws in it. paintDC_ is valid for this paint only; clearing it makes
  // TWnd_ImageIcon::DrawPicture do nothing at other times.
  paintDC_ = dc;
  updateRect_ = update;
  paintArea_ = content;
  PlacePicture();
  BeforeDraw();
  DrawPicture();
  paintDC_ = nullptr;
}

void TWnd_Image::PlacePicture() {
  pictureRect_ = RectAlignIn(RectFromSize(pictureWidth_, pictureHeight_), paintArea_,
                             pictureOffsetX_, picturePlacement_, pictureOffsetY_);
}

void TWnd_Image::PictureChanged() {
  hasPicture_ = true;
  Invalidate();
  if (OnPictureChanged) OnPictureChanged(*this);
}

void TWnd_Image::ReleasePicture() { hasPicture_ = false; }

void TWnd_Image::Destroyed() {
  ReleasePicture();
  TWnd_Child::Destroyed();
}

HICON LoadStockIcon(int32_t id) { return LoadIconA(nullptr, MAKEINTRESOURCEA(id)); }

// Normally released when the window went; never leave the copy behind.
TWnd_ImageIcon::~TWnd_ImageIcon() { TWnd_ImageIcon::ReleasePicture(); }

void TWnd_ImageIcon::SetIcon(HICON icon) {
  // The old copy goes first, so icon must not be the handle this control holds itself. A null
  // icon, or a failed copy, leaves the control empty and only repaints it.
  ReleasePicture();
  // A copy of our own (never the caller's handle), so that releasing it destroys only ours.
  icon_ = icon ? static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 0, 0, 0)) : nullptr;
  if (icon_)
    PictureChanged();
  else
    Invalidate();
}

void TWnd_ImageIcon::SetStockIcon(int32_t id) { SetIcon(LoadStockIcon(id)); }

void TWnd_ImageIcon::PictureChanged() {
  ICONINFO info{};
  if (icon_ && GetIconInfo(icon_, &info)) {
    isIcon_ = info.fIcon != FALSE;
    // The mask is measured because a monochrome icon has no colour bitmap: its 32 by 64 mask
    // stands for a 32 by 32 picture.
    BitmapSize(info.hbmMask, pictureWidth_, pictureHeight_);
    // A monochrome icon's mask holds the AND and XOR halves one above the other.
    if (!info.hbmColor) pictureHeight_ /= 2;
    // GetIconInfo hands out bitmaps of its own: free them.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  // The base class comes last, so OnPictureChanged already finds the new size.
  TWnd_Image::PictureChanged();
}

void TWnd_ImageIcon::ReleasePicture() {
  if (icon_) {
    if (isIcon_)
      DestroyIcon(icon_);
    else
      DestroyCursor(icon_);
    // Cleared so that a second release, such as the destructor's after Destroyed, does nothing.
    icon_ = nullptr;
  }
  TWnd_Image::ReleasePicture();
}

void TWnd_ImageIcon::DrawPicture() {
  if (!icon_ || !paintDC_) return;
  const Rect& p = pictureRect_;
  // DrawIconEx fails for a frame that an animated cursor does not have; the step then starts over
  // at 0 and that frame is drawn in its place.
  if (!DrawIconEx(paintDC_, p.left, p.top, icon_, pictureWidth_, pictureHeight_,
                  static_cast<UINT>(animationStep_), flickerBrush_, DI_NORMAL)) {
    animationStep_ = 0;
    DrawIconEx(paintDC_, p.left, p.top, icon_, pictureWidth_, pictureHeight_, 0, flickerBrush_,
               DI_NORMAL);
  }
}

}  // namespace tideout
