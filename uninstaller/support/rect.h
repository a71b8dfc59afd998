// Rectangle arithmetic, docking and alignment steps, and the geometry of 3-D frames (no windows.h).
#pragma once
#include <cstdint>
#include <span>

namespace tideout {

// left, top, right, bottom in pixels; right and bottom are exclusive (width = right - left).
// Same layout as the Win32 RECT, so the drawing code converts by copying the four fields.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Sides for RectInflateSides (and the moving sides of a frame).
enum : uint32_t { sideLeft = 1, sideTop = 2, sideRight = 4, sideBottom = 8, sideAll = 15 };

// RectPlace flags.
enum : uint32_t {
  placeRight = 1,        // at the right edge
  placeRightBottom = 2,  // at the right and bottom edges
  placeBottom = 4,       // at the bottom edge
  placeCentre = 8,       // centred on each axis not already moved
};

// Docking bits of an align word (the span flags are the low two bytes, see SpanAlign).
enum : uint32_t {
  dockTop = 0x10000,
  dockBottom = 0x20000,
  dockLeft = 0x40000,
  dockRight = 0x80000,
  dockFill = 0x100000,
  dockCut = 0x200000,
};

Rect RectSet(int32_t left, int32_t top, int32_t right, int32_t bottom);
Rect RectFromPosSize(int32_t x, int32_t y, int32_t width, int32_t height);
Rect RectFromSize(int32_t width, int32_t height);
Rect RectSizeOnly(const Rect& a);
Rect RectClear();
bool RectIsZero(const Rect& a);
bool RectEqual(const Rect& a, const Rect& b);
int32_t RectWidth(const Rect& a);
int32_t RectHeight(const Rect& a);
// Grows a by the margins (left and top outward to lower values, right and bottom to higher).
Rect RectExpand(const Rect& a, const Rect& margins);
// Shrinks a by the margins.
Rect RectShrink(const Rect& a, const Rect& margins);
// Component sums.
Rect RectAddRect(const Rect& a, const Rect& b);
// Moves the chosen sides (side* bits) outward by amount.
Rect RectInflateSides(const Rect& a, int32_t amount, uint32_t sides);
// Common part; {0, 0, 0, 0} when the rectangles do not overlap (touching ones give an empty
// rectangle at the seam).
Rect RectIntersect(const Rect& a, const Rect& b);
Rect RectUnion(const Rect& a, const Rect& b);
// A box of width x height placed in the container by the place* flags.
Rect RectPlace(const Rect& container, int32_t width, int32_t height, uint32_t flags);
// The source's size aligned in the container: width on the horizontal span with the low byte of
// spanFlags and offsetX, height on the vertical span with the second byte and offsetY.
Rect RectAlignIn(const Rect& source, const Rect& container, int32_t offsetX, uint32_t spanFlags,
                 int32_t offsetY);
// One docking step of the layout: places r in the remaining area by the dock* bits of the align
// word and takes the docked strip off the remaining area.
void RectDock(Rect& r, Rect& remaining, int32_t offsetX, uint32_t align, int32_t offsetY);
// Text and shadow rectangles for a text drawn with a shadow offset by (offsetX, offsetY).
void RectShadowPair(const Rect& source, Rect& text, Rect& shadow, int32_t offsetX, int32_t offsetY);

// 3-D frames ----------------------------------------------------------------------------------

// One frame description as a window keeps it in its frame list (16 bytes).
struct FrameDesc {
  int32_t rings = 0;   // one-pixel rings
  uint32_t light = 0;  // colour (0x00BBGGRR) of the left and top sides
  uint32_t dark = 0;   // colour of the right and bottom sides
  uint32_t style = 0;  // frame* bits and the leave-out bits 0x100-0x800
};

// Frame style bits.
enum : uint32_t {
  frameOmitMask = 0xF00,  // leave out sides (which side each bit names depends on the bits below)
  frameTurn = 0x1000,     // light on the top and right sides, dark on the bottom and left
  frameTurnSides =
      0x2000,  // with frameTurn: the leave-out bits name left, top, right, bottom again
  frameDrawnMove = 0x4000,  // after each ring only the drawn sides move inward
};

// The sides (side* bits) that a frame style leaves out.
uint32_t FrameOmittedSides(uint32_t style);
// The sides that move inward after each ring.
uint32_t FrameMovingSides(uint32_t style);

// One side of a ring: a two-point line whose end point is not drawn.
struct FrameLine {
  int32_t x0, y0, x1, y1;
  bool light;
};

// The lines of one ring on r's inner pixel edge, light lines first, in drawing order; returns
// how many of out were written (at most 4). Each corner pixel is covered exactly once.
int FrameRingLines(const Rect& r, uint32_t style, FrameLine (&out)[4]);
// Moves the moving sides of r inward by one pixel (after a ring).
void FrameRingStep(Rect& r, uint32_t style);
// Grows r by each frame's ring count on its moving sides: from an empty rectangle this gives the
// insets of the whole frame list (left and top negated).
void FramesInset(Rect& r, std::span<const FrameDesc> frames);

}  // namespace tideout
