// Layout arithmetic of the window framework: pass masks, the measure step and placing one child.
#pragma once
#include <array>
#include <cstdint>

#include "uninstaller/support/rect.h"

namespace tideout {

// Align word bits beyond the docking bits of rect.h.
enum : uint32_t {
  alignFlowX = 0x400000,
  alignFlowY = 0x800000,
  alignLineBottom = 0x1000000,  // vertical, reference at the far edge
  alignLineTop = 0x2000000,     // vertical, reference at the near edge
  alignLineRight = 0x4000000,   // horizontal, far edge
  alignLineLeft = 0x8000000,    // horizontal, near edge
  alignLineMask = 0xF000000,
  alignMarker = 0x80000000,
  alignDockMask = 0xF0000,
  alignPlaceMask = 0xC01313,  // the bits of the alignment pass
  alignOwnOffsetsMask = 0x1F0303,
};

// Layout record (lParam of the place and measure messages).
enum : uint32_t { lrNoneMeasured = 1, lrMixedAligns = 2, lrBaselineSet = 4 };
struct TLayoutRec {
  Rect remaining;              // changed by each docked or flowing child
  uint32_t mask = 0;           // the current pass
  int32_t largestDescent = 0;  // after lrBaselineSet: the reference line
  uint32_t firstAlign = 0;
  uint32_t flags = lrNoneMeasured;
};

// Offsets record (lParam of the group offsets message).
struct TOffsetsRec {
  uint8_t first = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// The pass masks of a layout order (0, 1 or 2); a 0 mask is skipped.
std::array<uint32_t, 4> LayoutPasses(int32_t order);
// Whether a child of this align word takes part in the pass.
bool LayoutTakesPart(uint32_t align, uint32_t mask);
// The measure step of one child.
void LayoutMeasure(TLayoutRec& rec, uint32_t align, int32_t descent);
// Places r (the child's bounds) in the record's remaining rectangle by the align word, offsets
// and descent, consuming what docking and flow take.
void LayoutPlace(Rect& r, uint32_t align, int32_t offsetX, int32_t offsetY, int32_t descent,
                 TLayoutRec& rec);

}  // namespace tideout
