// GDI drawing helpers: cached solid pens and brushes, 3-D frames and the screen rectangle.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "uninstaller/support/rect.h"

namespace tideout {

// Most pens and most brushes kept alive at any time.
inline constexpr int kColourCacheSize = 16;

inline RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
inline Rect FromRECT(const RECT& r) {
  return Rect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
              static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)};
}

// Starts the unit once (later starts only count): reads the screen size. Every start is matched
// by DrawingEnd; the last one deletes every cached pen and brush.
void DrawingStart();
void DrawingEnd();

// A solid one-pixel pen of the colour from the pen cache. The cache owns it: select it, never
// delete it. When the cache is full, the least recently requested pen is deleted, so a pen
// requested for the current drawing stays alive while fewer than 16 other colours are requested.
HPEN GetCachedPen(COLORREF colour);
// A solid brush of the colour from the brush cache (same rules as the pens).
HBRUSH GetCachedBrush(COLORREF colour);
// FillRect with the cached brush of the colour.
void FillRectColor(HDC dc, const Rect& r, COLORREF colour);

// Draws rings one-pixel rings on r's edge with the frame style; r ends up as the area inside
// them. Without a light pen the dark pen draws every side.
void DrawFrameRings(HDC dc, Rect& r, int32_t rings, uint32_t style, HPEN dark, HPEN light);
// Draws each frame of the list inside what the previous one left; r ends up inside all of them.
void DrawFrames(HDC dc, Rect& r, std::span<const FrameDesc> frames);

// {0, 0, HORZRES, VERTRES} of the screen, read when the unit started.
Rect ScreenRect();

}  // namespace tideout
