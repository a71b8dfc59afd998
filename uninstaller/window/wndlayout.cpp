// TWnd sizes, bounds and limits, the layout passes, shells and painting.
#include <algorithm>

#include "uninstaller/support/drawing.h"
#include "uninstaller/window/wnd.h"

namespace tideout {

namespace {

// Moves keep the sibling order and the active window. SWP_NOCOPYBITS discards the old client
// pixels, so the area is redrawn at its new place.
constexpr UINT kMoveFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER;

// Non-client insets of a window's styles (left and top as positive amounts).
Rect NonClientInsets(HWND h, DWORD style, DWORD exStyle) {
  // An existing window's live styles replace the passed ones, which serve only before it has a
  // handle.
  if (h) {
    style = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE));
    exStyle = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_EXSTYLE));
  }
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // Growing an empty rectangle makes left and top negative: {-1, -1, 1, 1} becomes insets of {1,
  // 1, 1, 1}.
  return Rect{-r.left, -r.top, r.right, r.bottom};
}

}  // namespace

// Bounds and limits ---------------------------------------------------------------------------

TWnd* TWnd::Outermost() {
  TWnd* w = this;
  while (w->shell_) w = w->shell_;
  return w;
}

TWnd* TWnd::InnerWindow() {
  TWnd* w = this;
  while (w->framed_) w = w->framed_;
  return w;
}

void TWnd::GetLimits(int32_t& minW, int32_t& maxW, int32_t& minH, int32_t& maxH) {
  minW = minWidth_;
  maxW = maxWidth_;
  minH = minHeight_;
  maxH = maxHeight_;
}

bool TWnd::ValidateBounds(Rect& r) {
  int32_t minW, maxW, minH, maxH;
  GetLimits(minW, maxW, minH, maxH);
  // Unsigned comparisons, as the limits are sizes.
  uint32_t w = static_cast<uint32_t>(RectWidth(r)), h = static_cast<uint32_t>(RectHeight(r));
  // The maximum is checked after the minimum and wins if they conflict; a maximum of 0 means none.
  // With limits 50 and 200, a width of 30 becomes 50 and 300 becomes 200.
  if (w < static_cast<uint32_t>(minW)) w = static_cast<uint32_t>(minW);
  if (maxW != 0 && w > static_cast<uint32_t>(maxW)) w = static_cast<uint32_t>(maxW);
  if (h < static_cast<uint32_t>(minH)) h = static_cast<uint32_t>(minH);
  if (maxH != 0 && h > static_cast<uint32_t>(maxH)) h = static_cast<uint32_t>(maxH);
  r = RectPlace(r, static_cast<int32_t>(w), static_cast<int32_t>(h), placement & 0xF);
  return true;
}

void TWnd::SetBounds(const Rect& rect) {
  // Bounds belong to the outermost shell, since that is the window its parent places; the windows
  // inside follow through layout.
  TWnd* o = Outermost();
  Rect r = rect;
  o->ValidateBounds(r);
  // Compared after validation, so a request that the limits turn back into the current bounds
  // causes no layout.
  if (r == o->bounds) return;
  o->bounds = r;
  o->width = RectWidth(r);
  o->height = RectHeight(r);
  // With a top-level ancestor the new bounds are only recorded, and LayoutStep moves the window
  // during the parent's pass. Without one the window is moved directly.
  if (o->topHandle_)
    o->RequestLayout();
  else if (o->handle_ && !o->detached_)
    SetWindowPos(o->handle_, nullptr, r.left, r.top, o->width, o->height, kMoveFlags);
}

void TWnd::SetSize(int32_t w, int32_t h) {
  TWnd* o = Outermost();
  o->SetBounds(RectPlace(o->bounds, w, h, o->placement & 0xF));
}

void TWnd::SetWidth(int32_t w) {
  TWnd* o = Outermost();
  if (w != o->width) SetSize(w, o->height);
}

void TWnd::SetHeight(int32_t h) {
  TWnd* o = Outermost();
  if (h != o->height) SetSize(o->width, h);
}

void TWnd::SetClientSize(int32_t w, int32_t h) {
  Rect box = RectPlace(clientRect_, w, h, placement & 0xF);
  // The wanted client area grows by this window's non-client insets and by those and the margins
  // of each shell, giving the outermost rectangle.
  box = RectExpand(box, ShellInsets(2));
  TWnd* o = Outermost();
  HWND target = nullptr;
  if (o->handle_ && (GetWindowLongPtrA(o->handle_, GWL_STYLE) & WS_CHILD))
    target = GetAncestor(o->handle_, GA_PARENT);
  // The box is in this window's client coordinates, but SetBounds needs those of the outermost
  // window's parent. A null target means the screen, which suits a top-level window.
  if (handle_ && !detached_) MapWindowPoints(handle_, target, reinterpret_cast<POINT*>(&box), 2);
  o->SetBounds(box);
}

void TWnd::SetInnerSize(int32_t w, int32_t h) {
  const Rect in = ShellInsets(2);
  // With insets of 3 on the left and right, an inner width of 100 asks for 106 outside.
  Outermost()->SetSize(w + in.left + in.right, h + in.top + in.bottom);
}

void TWnd::SetLimits(int32_t minW, int32_t maxW, int32_t minH, int32_t maxH) {
  minWidth_ = minW;
  maxWidth_ = maxW;
  minHeight_ = minH;
  maxHeight_ = maxH;
  TWnd* o = Outermost();
  // Setting the same bounds again runs ValidateBounds, which applies the new limits at once.
  o->SetBounds(o->bounds);
}

void TWnd::SetMinWidth(int32_t w) {
  minWidth_ = w;
  if (Outermost()->width < w) SetWidth(w);
}

void TWnd::SetMinHeight(int32_t h) {
  minHeight_ = h;
  if (Outermost()->height < h) SetHeight(h);
}

void TWnd::SetAlign(uint32_t a) {
  if (a == align) return;
  align = a;
  // A window's alignment affects its siblings' space too, so the parent has to run the passes.
  SendToParent(wmRelayout, 0, 0);
}

void TWnd::SetOffsets(int32_t x, int32_t y) {
  if (x == offsetX && y == offsetY) return;
  offsetX = x;
  offsetY = y;
  SendToParent(wmRelayout, 0, 0);
}

void TWnd::SetLayoutOrder(int32_t order) {
  if (order == layoutOrder_) return;
  layoutOrder_ = order;
  // The order governs the passes over this window's own children, so the parent is not involved.
  Relayout();
}

void TWnd::SetMargins(int32_t l, int32_t t, int32_t r, int32_t b) {
  const Rect m{l, t, r, b};
  if (m == margins_) return;
  margins_ = m;
  RecomputeContent();
}

void TWnd::RecomputeContent() {
  if (handle_ && !detached_) {
    RECT cr;
    if (GetClientRect(handle_, &cr)) clientRect_ = FromRECT(cr);
  }
  const Rect content = RectShrink(clientRect_, margins_);
  // Stopping here when nothing changed keeps repeated position messages from triggering
  // ContentChanged.
  if (content == contentRect_) return;
  contentRect_ = content;
  ContentChanged();
}

void TWnd::ChildrenSize(int32_t& w, int32_t& h) {
  Rect u{};
  // Children add their rectangles to u through the pointer; if none does, the size is 0 by 0.
  SendToChildren(wmAddParentRect, 0, reinterpret_cast<LPARAM>(&u));
  w = RectWidth(u);
  h = RectHeight(u);
}

// Position changes and the layout passes ------------------------------------------------------

void TWnd::PositionChanged(const WINDOWPOS* wp) {
  if (!wp || !handle_ || detached_) return;
  Rect pr{wp->x, wp->y, wp->x + wp->cx, wp->y + wp->cy};
  if (wp->flags & (SWP_NOMOVE | SWP_NOSIZE)) {
    // The record holds only what changed: read the real rectangle.
    RECT wr;
    GetWindowRect(handle_, &wr);
    HWND parent = (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_CHILD)
                      ? GetAncestor(handle_, GA_PARENT)
                      : nullptr;
    // GetWindowRect reports screen coordinates, while parentRect_ is relative to the parent's
    // client area. For a top-level window both handles are null and the values stay as they are.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
    pr = FromRECT(wr);
  }
  const bool changed = !(pr == parentRect_);
  parentRect_ = pr;
  currentWidth_ = RectWidth(pr);
  currentHeight_ = RectHeight(pr);
  RefreshParents();
  // A move made by LayoutStep arrives here while inLayout_ is set; asking for a layout then would
  // make the pass trigger itself.
  if (changed && !inLayout_) RequestLayout();
  RecomputeContent();
  if (changed) BoundsChanged();
}

void TWnd::Relayout() {
  if (!handle_ || detached_) return;
  // A child fitting itself during a pass asks again: the passes run once more afterwards
  // instead of nesting.
  if (relayoutDepth_ > 0) {
    relayoutAgain_ = true;
    return;
  }
  ++relayoutDepth_;
  int rounds = 0;
  // At most eight rounds run, so children that keep asking for a new layout cannot hold the loop
  // forever.
  do {
    relayoutAgain_ = false;
    TLayoutRec rec;
    // Each round starts from the full content area. The same record then goes through all passes,
    // so a later pass gets only the space that earlier ones left.
    rec.remaining = contentRect_;
    rec.flags = lrNoneMeasured;
    SendToChildren(wmLayoutMeasure, 0, reinterpret_cast<LPARAM>(&rec));
    for (uint32_t mask : LayoutPasses(layoutOrder_)) {
      if (!mask) continue;
      rec.mask = mask;
      SendToChildren(wmLayoutPlace, 0, reinterpret_cast<LPARAM>(&rec));
    }
  } while (relayoutAgain_ && ++rounds < 8);
  relayoutAgain_ = false;
  --relayoutDepth_;
}

void TWnd::LayoutStep(TLayoutRec& rec) {
  if (!LayoutTakesPart(align, rec.mask)) return;
  // SetWindowPos delivers its position messages before it returns, so the flag must cover the
  // whole step.
  inLayout_ = true;
  Rect r = bounds;
  const Rect before = rec.remaining;
  LayoutPlace(r, align, offsetX, offsetY, descent, rec);
  // The first placement gives AdjustBounds a rectangle to fit. The space is then restored, or it
  // would be taken twice: docking 20 and then 40 high in 300 must leave 260, not 240.
  if (AutoSizes(align)) {
    rec.remaining = before;
    AdjustBounds(r);
    LayoutPlace(r, align, offsetX, offsetY, descent, rec);
  }
  if (handle_ && !detached_)
    SetWindowPos(handle_, nullptr, r.left, r.top, RectWidth(r), RectHeight(r), kMoveFlags);
  inLayout_ = false;
}

// Shells --------------------------------------------------------------------------------------

Rect TWnd::ShellInsets(uint32_t flags) {
  Rect in{};
  // Flag 4 drops only this window's own non-client insets; the shells' still count with flag 2.
  if ((flags & 2) && !(flags & 4)) in = RectAddRect(in, NonClientInsets(handle_, style_, exStyle_));
  for (TWnd* s = shell_; s; s = s->shell_) {
    in = RectAddRect(in, s->margins_);
    if (flags & 2) in = RectAddRect(in, NonClientInsets(s->handle_, s->style_, s->exStyle_));
  }
  return in;
}

Rect TWnd::ApplyShellInsets(const Rect& r, uint32_t flags) {
  Rect in = ShellInsets(flags);
  if (placement & 0x10000) {
    // An axis without extent stays empty instead of growing to the size of the insets.
    if (RectWidth(r) <= 0) in.left = in.right = 0;
    if (RectHeight(r) <= 0) in.top = in.bottom = 0;
  }
  return (flags & 1) ? RectShrink(r, in) : RectExpand(r, in);
}

TWnd* TWnd::EnsureShell(DWORD style, DWORD exStyle) {
  // An existing shell is returned as it is, and the style arguments are then ignored.
  if (shell_) return shell_;
  const DWORD own = style_ & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  TWnd_Shell* s = NewWnd<TWnd_Shell>(std::string_view{}, exStyle, style | own, parentHandle_);
  shell_ = s;
  s->framed_ = this;
  // The shell gets copies of the alignment, bounds and handlers, so the parent lays it out just as
  // it did the window.
  static_cast<TLayoutBlock&>(*s) = static_cast<const TLayoutBlock&>(*this);
  // The shell takes the window's place among its siblings, so the docking and Tab order stay
  // those in which the windows were created.
  if (s->handle_)
    SetWindowPos(s->handle_, handle_, bounds.left, bounds.top, RectWidth(bounds),
                 RectHeight(bounds), SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
  // This must follow the SetWindowPos above, which needs both windows as siblings, and precede
  // SetAlign, whose relayout request is meant for the shell.
  SetParentHandle(s->handle_);
  SetAlign(dockFill);
  return s;
}

TWnd* TWnd::SetShellMargins(DWORD style, DWORD exStyle, int32_t l, int32_t t, int32_t r,
                            int32_t b) {
  TWnd* s = EnsureShell(style, exStyle);
  s->SetMargins(l, t, r, b);
  return s;
}

TWnd* TWnd::SetShellPadding(DWORD style, DWORD exStyle, int32_t l, int32_t t, int32_t r,
                            int32_t b) {
  TWnd* s = EnsureShell(style, exStyle);
  const Rect old = s->margins_;
  s->SetMargins(l, t, r, b);
  TWnd* o = Outermost();
  const Rect grow{l - old.left, t - old.top, r - old.right, b - old.bottom};
  // Growing the outside by the change in margins keeps the inner window's size: a left margin
  // going from 4 to 10 adds 6 on the left.
  o->SetBounds(RectExpand(o->bounds, grow));
  return s;
}

namespace {

// Insets between the innermost window and the shell s (margins and non-client insets).
Rect InsetsUpTo(TWnd* inner, TWnd* s, bool ownNonClient) {
  Rect in{};
  if (ownNonClient) {
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, inner->Style(), FALSE, inner->ExStyle());
    in = Rect{-r.left, -r.top, r.right, r.bottom};
  }
  for (TWnd* w = inner->Shell(); w; w = w->Shell()) {
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, w->Style(), FALSE, w->ExStyle());
    in = RectAddRect(in, RectAddRect(w->Margins(), Rect{-r.left, -r.top, r.right, r.bottom}));
    // Shells outside s are left out, so a shell in the middle of a chain gets only the insets
    // within its own frame.
    if (w == s) break;
  }
  return in;
}

}  // namespace

void TWnd_Shell::AdjustBounds(Rect& r) {
  TWnd* inner = InnerWindow();
  // Until EnsureShell has set framed_, the shell is its own innermost window and has nothing to
  // fit.
  if (inner == this) return;
  const Rect in = InsetsUpTo(inner, this, true);
  // The inner window adjusts its own client area, so all insets come off first and go back on
  // afterwards.
  r = RectShrink(r, in);
  inner->AdjustBounds(r);
  r = RectExpand(r, in);
}

bool TWnd_Shell::AutoSizes(uint32_t a) {
  // In a chain only the outermost shell sizes itself; the shells inside it fill the one around
  // them.
  if (Shell()) return false;
  TWnd* inner = InnerWindow();
  return inner != this && inner->AutoSizes(a);
}

void TWnd_Shell::GetLimits(int32_t& minW, int32_t& maxW, int32_t& minH, int32_t& maxH) {
  TWnd* inner = InnerWindow();
  if (inner == this) return TWnd::GetLimits(minW, maxW, minH, maxH);
  inner->GetLimits(minW, maxW, minH, maxH);
  // The inner limits already include that window's border, so only the shells' insets are added.
  // With margins of 5 on each side and no border, a minimum width of 100 becomes 110.
  const Rect in = InsetsUpTo(inner, this, false);
  const int32_t dx = in.left + in.right, dy = in.top + in.bottom;
  // A zero limit (none) stays zero.
  if (minW > 0) minW += dx;
  if (maxW > 0) maxW += dx;
  if (minH > 0) minH += dy;
  if (maxH > 0) maxH += dy;
}

// Painting ------------------------------------------------------------------------------------

bool TWnd::Paint() {
  RECT ur;
  if (!handle_ || !GetUpdateRect(handle_, &ur, FALSE)) return false;
  // Leaving before BeginPaint keeps the update region pending for the code that does the painting.
  if (PaintsItself()) return true;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  Rect content = clientRect_;
  Rect update = FromRECT(ps.rcPaint);
  if (frameCount_ > 0) {
    const std::span<const FrameDesc> frames(frames_.data(), static_cast<size_t>(frameCount_));
    Rect inset{};
    FramesInset(inset, frames);
    Rect box = RectFromSize(inset.right - inset.left, inset.bottom - inset.top);
    Rect remaining = content;
    RectDock(box, remaining, 0, framePlacement_, 0);
    DrawFrames(dc, box, frames);
    // With another placement the content remains the whole client area.
    if (framePlacement_ == dockFill) content = box;
  }
  // Clipping to the content keeps the erase and PaintContent from being handed the area of the
  // frames just drawn.
  update = RectIntersect(update, content);
  // Erasing waits until here so that background and content are drawn in one go. The handler takes
  // content before update, the reverse of PaintContent.
  if (erasePending_) {
    if (OnEraseBackground)
      OnEraseBackground(*this, dc, content, update);
    else if (!(exStyle_ & WS_EX_TRANSPARENT))
      FillRectColor(dc, update, backColour);
    erasePending_ = false;
  }
  PaintContent(dc, update, content);
  EndPaint(handle_, &ps);
  return false;
}

}  // namespace tideout
