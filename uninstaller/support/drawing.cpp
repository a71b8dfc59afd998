// GDI drawing helpers: cached solid pens and brushes, 3-D frames and the screen rectangle.
#include "uninstaller/support/drawing.h"

#include <algorithm>
#include <array>

namespace tideout {

namespace {

// A few GDI objects by colour, least recently requested first. The object that is about to be
// deleted to make room is always the one requested longest ago, never one just handed out.
class ColourCache {
 public:
  using Create = HGDIOBJ (*)(COLORREF);
  explicit ColourCache(Create create) : create_(create) {}
  ColourCache(const ColourCache&) = delete;
  ColourCache& operator=(const ColourCache&) = delete;
  ~ColourCache() { Clear(); }

  HGDIOBJ Get(COLORREF colour) {
    auto* end = entries_.begin() + count_;
    auto* hit =
        std::find_if(entries_.begin(), end, [&](const Entry& e) { return e.colour == colour; });
    if (hit != end) {
      // Most recently requested goes last.
      std::rotate(hit, hit + 1, end);
      return entries_[count_ - 1].object;
    }
    HGDIOBJ object = create_(colour);
    if (count_ == kColourCacheSize) {
      if (entries_[0].object) DeleteObject(entries_[0].object);
      std::move(entries_.begin() + 1, end, entries_.begin());
      --count_;
    }
    entries_[count_++] = Entry{colour, object};
    return object;
  }

  void Clear() {
    for (int i = 0; i < count_; ++i)
      if (entries_[i].object) DeleteObject(entries_[i].object);
    count_ = 0;
  }

 private:
  struct Entry {
    COLORREF colour;
    HGDIOBJ object;
  };
  Create create_;
  std::array<Entry, kColourCacheSize> entries_{};
  int count_ = 0;
};

HGDIOBJ CreatePenObject(COLORREF c) { return CreatePen(PS_SOLID, 1, c); }
HGDIOBJ CreateBrushObject(COLORREF c) { return CreateSolidBrush(c); }

// The unit's shared state: the caches of the user-interface thread and the screen size.
struct DrawingUnit {
  ColourCache pens{CreatePenObject};
  ColourCache brushes{CreateBrushObject};
  int starts = 0;
  bool haveScreen = false;
  Rect screen;

  void ReadScreen() {
    HDC dc = GetDC(nullptr);
    screen = Rect{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    ReleaseDC(nullptr, dc);
    haveScreen = true;
  }
};

DrawingUnit& Unit() {
  static DrawingUnit unit;
  return unit;
}

void DrawLine(HDC dc, const FrameLine& l) {
  // A two-point polyline leaves out its end point; the ring geometry relies on that.
  const POINT pts[2] = {{l.x0, l.y0}, {l.x1, l.y1}};
  Polyline(dc, pts, 2);
}

}  // namespace

void DrawingStart() {
  DrawingUnit& u = Unit();
  if (u.starts++ == 0) u.ReadScreen();
}

void DrawingEnd() {
  DrawingUnit& u = Unit();
  if (u.starts == 0 || --u.starts > 0) return;
  u.pens.Clear();
  u.brushes.Clear();
}

HPEN GetCachedPen(COLORREF colour) { return static_cast<HPEN>(Unit().pens.Get(colour)); }

HBRUSH GetCachedBrush(COLORREF colour) { return static_cast<HBRUSH>(Unit().brushes.Get(colour)); }

void FillRectColor(HDC dc, const Rect& r, COLORREF colour) {
  const RECT rc = ToRECT(r);
  FillRect(dc, &rc, GetCachedBrush(colour));
}

void DrawFrameRings(HDC dc, Rect& r, int32_t rings, uint32_t style, HPEN dark, HPEN light) {
  if (!light) light = dark;
  const bool twoPens = light != dark;
  HGDIOBJ previous = SelectObject(dc, light);
  for (int32_t ring = 0; ring < rings; ++ring) {
    FrameLine lines[4];
    const int n = FrameRingLines(r, style, lines);
    int i = 0;
    for (; i < n && lines[i].light; ++i) DrawLine(dc, lines[i]);
    if (twoPens) SelectObject(dc, dark);
    for (; i < n; ++i) DrawLine(dc, lines[i]);
    FrameRingStep(r, style);
    if (twoPens) SelectObject(dc, light);
  }
  if (previous) SelectObject(dc, previous);
}

void DrawFrames(HDC dc, Rect& r, std::span<const FrameDesc> frames) {
  for (const FrameDesc& f : frames) {
    HPEN dark = GetCachedPen(f.dark);
    HPEN light = GetCachedPen(f.light);
    DrawFrameRings(dc, r, f.rings, f.style, dark, light);
  }
}

Rect ScreenRect() {
  DrawingUnit& u = Unit();
  if (!u.haveScreen) u.ReadScreen();
  return u.screen;
}

}  // namespace tideout
