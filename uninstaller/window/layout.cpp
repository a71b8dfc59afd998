// Layout arithmetic of the window framework: pass masks, the measure step and placing one child.
#include "uninstaller/window/layout.h"

namespace tideout {

// Decides where a child goes inside the rectangle its siblings have left. A pass mask selects the
// children, LayoutMeasure collects their largest descent in the shared record, and LayoutPlace
// then docks or aligns each one and shrinks the remaining rectangle. Measuring has to precede
// placing, because its flags decide whether line alignment applies.
std::array<uint32_t, 4> LayoutPasses(int32_t order) {
  switch (order) {
    case 1: return {0xC0000, 0x30000, alignPlaceMask, dockFill};
    case 2: return {0xF0000, 0, alignPlaceMask, dockFill};
    default: return {0x30000, 0xC0000, alignPlaceMask, dockFill};
  }
}

bool LayoutTakesPart(uint32_t align, uint32_t mask) {
  // A child with align 0 matches no bit, so it is assigned to the alignment pass explicitly.
  return mask != 0 && ((align & mask) != 0 || (mask == alignPlaceMask && align == 0));
}

void LayoutMeasure(TLayoutRec& rec, uint32_t align, int32_t descent) {
  if (descent <= 0 || (rec.flags & lrMixedAligns)) return;
  if (rec.flags & lrNoneMeasured) {
    rec.firstAlign = align;
    rec.largestDescent = descent;
    rec.flags &= ~lrNoneMeasured;
  } else if (align != rec.firstAlign) {
    // Sticky: once two align words differ, later children are ignored and LayoutPlace skips line
    // alignment.
    rec.flags |= lrMixedAligns;
  } else if (descent > rec.largestDescent) {
    rec.largestDescent = descent;
  }
}

void LayoutPlace(Rect& r, uint32_t align, int32_t offsetX, int32_t offsetY, int32_t descent,
                 TLayoutRec& rec) {
  if (align != 0 && !(align & alignPlaceMask)) {
    RectDock(r, rec.remaining, offsetX, align, offsetY);
    return;
  }
  if (!(align & alignOwnOffsetsMask)) {
    // The bounds are relative to the remaining rectangle's corner.
    offsetX = r.left;
    offsetY = r.top;
  }
  uint32_t span = align & 0xFFFF;
  const uint32_t line = align & alignLineMask;
  if (line && !(rec.flags & (lrNoneMeasured | lrMixedAligns))) {
    const bool vertical = (line & (alignLineBottom | alignLineTop)) != 0;
    const bool nearSide = (line & (alignLineTop | alignLineLeft)) != 0;
    // The first child placed turns the descent into a line coordinate, once only. With a top edge
    // of 10 and descents 12 and 8 the line is 22; children whose own top is 0 get offsets 10 and
    // 14.
    if (!(rec.flags & lrBaselineSet)) {
      const int32_t nearEdge = vertical ? rec.remaining.top : rec.remaining.left;
      const int32_t farEdge = vertical ? rec.remaining.bottom : rec.remaining.right;
      rec.largestDescent = nearSide ? nearEdge + rec.largestDescent : farEdge - rec.largestDescent;
      rec.flags |= lrBaselineSet;
    }
    const int32_t ownNear = vertical ? r.top : r.left;
    const int32_t ownFar = vertical ? r.bottom : r.right;
    const int32_t offset =
        nearSide ? rec.largestDescent - descent - ownNear : rec.largestDescent + descent - ownFar;
    if (vertical) {
      offsetY = offset;
      // Clears this axis's span bits so that the line offset alone positions it.
      span &= 0x00FF;
    } else {
      offsetX = offset;
      span &= 0xFF00;
    }
  }
  r = RectAlignIn(r, rec.remaining, offsetX, span, offsetY);
  // Flow takes the strip on the child's own side; a centred child (0x02) consumes nothing.
  if ((align & alignFlowX) && !(align & 0x02)) {
    if (align & 0x01)
      rec.remaining.right = r.left;
    else
      rec.remaining.left = r.right;
  }
  if ((align & alignFlowY) && !(align & 0x200)) {
    if (align & 0x100)
      rec.remaining.bottom = r.top;
    else
      rec.remaining.top = r.bottom;
  }
}

}  // namespace tideout
