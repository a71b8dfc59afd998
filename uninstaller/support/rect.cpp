// Rectangle arithmetic, docking and alignment steps, and the geometry of 3-D frames.
#include "uninstaller/support/rect.h"

#include <algorithm>

#include "uninstaller/support/intmath.h"

namespace tideout {

Rect RectSet(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return Rect{left, top, right, bottom};
}

Rect RectFromPosSize(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Rect{x, y, x + width, y + height};
}

Rect RectFromSize(int32_t width, int32_t height) { return Rect{0, 0, width, height}; }

Rect RectSizeOnly(const Rect& a) { return Rect{0, 0, RectWidth(a), RectHeight(a)}; }

Rect RectClear() { return Rect{}; }

bool RectIsZero(const Rect& a) {
  return a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0;
}

bool RectEqual(const Rect& a, const Rect& b) { return a == b; }

int32_t RectWidth(const Rect& a) { return a.right - a.left; }

int32_t RectHeight(const Rect& a) { return a.bottom - a.top; }

Rect RectExpand(const Rect& a, const Rect& m) {
  return Rect{a.left - m.left, a.top - m.top, a.right + m.right, a.bottom + m.bottom};
}

Rect RectShrink(const Rect& a, const Rect& m) {
  return Rect{a.left + m.left, a.top + m.top, a.right - m.right, a.bottom - m.bottom};
}

Rect RectAddRect(const Rect& a, const Rect& b) {
  return Rect{a.left + b.left, a.top + b.top, a.right + b.right, a.bottom + b.bottom};
}

Rect RectInflateSides(const Rect& a, int32_t amount, uint32_t sides) {
  Rect r = a;
  if (sides & sideLeft) r.left -= amount;
  if (sides & sideTop) r.top -= amount;
  if (sides & sideRight) r.right += amount;
  if (sides & sideBottom) r.bottom += amount;
  return r;
}

Rect RectIntersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left > r.right || r.top > r.bottom) return Rect{};
  return r;
}

Rect RectUnion(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Rect RectPlace(const Rect& c, int32_t width, int32_t height, uint32_t flags) {
  int32_t x = c.left, y = c.top;
  bool movedX = false, movedY = false;
  if (flags & (placeRight | placeRightBottom)) {
    x = c.right - width;
    movedX = true;
  }
  if (flags & (placeRightBottom | placeBottom)) {
    y = c.bottom - height;
    movedY = true;
  }
  if (flags & placeCentre) {
    // Arithmetic shift: a box larger than the container is centred rounding down.
    if (!movedX) x = c.left + ((c.right - c.left - width) >> 1);
    if (!movedY) y = c.top + ((c.bottom - c.top - height) >> 1);
  }
  return Rect{x, y, x + width, y + height};
}

Rect RectAlignIn(const Rect& source, const Rect& container, int32_t offsetX, uint32_t spanFlags,
                 int32_t offsetY) {
  Rect r;
  const uint32_t fx = spanFlags & 0xFF, fy = (spanFlags >> 8) & 0xFF;
  // SpanAlign leaves the offset out when centring; here it applies in every mode.
  if (SpanAlign(RectWidth(source), offsetX, container.left, container.right, r.left, r.right, fx) !=
          spanReversed &&
      (fx & saCentre)) {
    r.left += offsetX;
    r.right += offsetX;
  }
  if (SpanAlign(RectHeight(source), offsetY, container.top, container.bottom, r.top, r.bottom,
                fy) != spanReversed &&
      (fy & saCentre)) {
    r.top += offsetY;
    r.bottom += offsetY;
  }
  return r;
}

void RectDock(Rect& r, Rect& remaining, int32_t offsetX, uint32_t align, int32_t offsetY) {
  const Rect entry = remaining;
  const int32_t w = RectWidth(r), h = RectHeight(r);
  if (align & dockFill) {
    r = remaining;
  } else if (align & dockTop) {
    r = Rect{remaining.left, remaining.top + offsetY, remaining.right, remaining.top + offsetY + h};
    remaining.top = r.bottom;
  } else if (align & dockBottom) {
    r = Rect{remaining.left, remaining.bottom - offsetY - h, remaining.right,
             remaining.bottom - offsetY};
    remaining.bottom = r.top;
  } else if (align & dockLeft) {
    r = Rect{remaining.left + offsetX, remaining.top, remaining.left + offsetX + w,
             remaining.bottom};
    remaining.left = r.right;
  } else if (align & dockRight) {
    r = Rect{remaining.right - offsetX - w, remaining.top, remaining.right - offsetX,
             remaining.bottom};
    remaining.right = r.left;
  }
  if (align & dockCut) r = RectIntersect(r, entry);
}

void RectShadowPair(const Rect& source, Rect& text, Rect& shadow, int32_t offsetX,
                    int32_t offsetY) {
  text = source;
  shadow = source;
  if (offsetX >= 0) {
    shadow.left += offsetX;
    text.right -= offsetX;
  } else {
    shadow.right += offsetX;
    text.left -= offsetX;
  }
  if (offsetY >= 0) {
    shadow.top += offsetY;
    text.bottom -= offsetY;
  } else {
    shadow.bottom += offsetY;
    text.top -= offsetY;
  }
}

// Frames ----------------------------------------------------------------------------------------

namespace {

// Sides in the order in which they follow each other around a ring: each side's line starts at
// the corner it shares with the previous side and stops short of the next side's corner.
enum Side { kLeft, kTop, kRight, kBottom };
constexpr uint32_t kSideBit[4] = {sideLeft, sideTop, sideRight, sideBottom};

}  // namespace

uint32_t FrameOmittedSides(uint32_t style) {
  // Without frameTurn (or with both turn bits) the four bits name left, top, right, bottom;
  // with frameTurn alone they name top, right, bottom, left.
  const bool rotated = (style & frameTurn) && !(style & frameTurnSides);
  uint32_t sides = 0;
  for (int k = 0; k < 4; ++k)
    if (style & (0x100u << k)) sides |= kSideBit[rotated ? (k + 1) % 4 : k];
  return sides;
}

uint32_t FrameMovingSides(uint32_t style) {
  return (style & frameDrawnMove) ? (sideAll & ~FrameOmittedSides(style)) : sideAll;
}

int FrameRingLines(const Rect& r, uint32_t style, FrameLine (&out)[4]) {
  const int32_t L = r.left, T = r.top, R = r.right - 1, B = r.bottom - 1;
  const uint32_t omitted = FrameOmittedSides(style);
  // Start and end of each side; the end point itself belongs to the next side.
  FrameLine line[4] = {
      {L, B, L, T, false},  // left: bottom-left up to the top-left corner
      {L, T, R, T, false},  // top: to the top-right corner
      {R, T, R, B, false},  // right: top-right down to the bottom-right corner
      {R, B, L, B, false},  // bottom: to the bottom-left corner
  };
  // Dx, dy of one step along each side, to reach into the next corner when the next side is out.
  constexpr int32_t step[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const bool turned = style & frameTurn;
  for (int s = 0; s < 4; ++s) {
    line[s].light = turned ? (s == kTop || s == kRight) : (s == kLeft || s == kTop);
    if (omitted & kSideBit[(s + 1) % 4]) {
      line[s].x1 += step[s][0];
      line[s].y1 += step[s][1];
    }
  }
  int n = 0;
  for (bool light : {true, false})
    for (int s = 0; s < 4; ++s)
      if (line[s].light == light && !(omitted & kSideBit[s])) out[n++] = line[s];
  return n;
}

void FrameRingStep(Rect& r, uint32_t style) {
  const uint32_t moving = FrameMovingSides(style);
  if (moving & sideLeft) ++r.left;
  if (moving & sideTop) ++r.top;
  if (moving & sideRight) --r.right;
  if (moving & sideBottom) --r.bottom;
}

void FramesInset(Rect& r, std::span<const FrameDesc> frames) {
  for (const FrameDesc& f : frames) r = RectInflateSides(r, f.rings, FrameMovingSides(f.style));
}

}  // namespace tideout
