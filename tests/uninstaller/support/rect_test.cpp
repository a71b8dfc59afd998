// Tests of rectangle arithmetic, docking, alignment and frame geometry (tables of cases).
#include "uninstaller/support/rect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tideout {
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the namespace
// of Rect. Without it a failed comparison would show the raw bytes of the object.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace tideout

using namespace tideout;

TEST(Rect, Basics) {
  const Rect a{1, 2, 11, 22};
  EXPECT_EQ(RectSet(1, 2, 11, 22), a);
  EXPECT_EQ(RectFromPosSize(1, 2, 10, 20), a);
  EXPECT_EQ(RectFromSize(10, 20), (Rect{0, 0, 10, 20}));
  EXPECT_EQ(RectSizeOnly(a), (Rect{0, 0, 10, 20}));
  EXPECT_TRUE(RectIsZero(RectClear()));
  EXPECT_FALSE(RectIsZero(Rect{0, 0, 0, 1}));
  EXPECT_TRUE(RectEqual(a, Rect{1, 2, 11, 22}));
  EXPECT_FALSE(RectEqual(a, Rect{1, 2, 11, 23}));
  EXPECT_EQ(RectWidth(a), 10);
  EXPECT_EQ(RectHeight(a), 20);
  // Width is plain right minus left and is not clamped, so a reversed rectangle gives 2 - 5 = -3.
  EXPECT_EQ(RectWidth(Rect{5, 0, 2, 0}), -3);
  // Serves as four side amounts, not as a position. Expanding subtracts left and top and adds
  // right and bottom, shrinking does the reverse, and RectAddRect adds all four, as in 11 + 3 =
  // 14.
  const Rect m{1, 2, 3, 4};
  EXPECT_EQ(RectExpand(a, m), (Rect{0, 0, 14, 26}));
  EXPECT_EQ(RectShrink(a, m), (Rect{2, 4, 8, 18}));
  EXPECT_EQ(RectAddRect(a, m), (Rect{2, 4, 14, 26}));
  EXPECT_EQ(RectUnion(a, Rect{-5, 5, 3, 30}), (Rect{-5, 2, 11, 30}));
}

TEST(Rect, InflateSides) {
  struct Case {
    uint32_t sides;
    Rect want;
  };
  const Case cases[] = {
      {0, {10, 10, 20, 20}},         {sideLeft, {7, 10, 20, 20}},    {sideTop, {10, 7, 20, 20}},
      {sideRight, {10, 10, 23, 20}}, {sideBottom, {10, 10, 20, 23}}, {sideAll, {7, 7, 23, 23}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectInflateSides(Rect{10, 10, 20, 20}, 3, c.sides), c.want) << c.sides;
  // A negative amount moves the chosen sides inward.
  EXPECT_EQ(RectInflateSides(Rect{10, 10, 20, 20}, -2, sideAll), (Rect{12, 12, 18, 18}));
}

TEST(Rect, Intersect) {
  struct Case {
    Rect a, b, want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}},    // disjoint
      {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 0, 0}},     // disjoint on one axis only
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},  // touching: empty, not zero
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},        // inside
  };
  // Both argument orders are checked because the result must not depend on them. Touching
  // rectangles keep the shared edge as a zero-width result, while a gap on either axis clears all
  // four sides.
  for (const Case& c : cases) {
    EXPECT_EQ(RectIntersect(c.a, c.b), c.want);
    EXPECT_EQ(RectIntersect(c.b, c.a), c.want);
  }
}

TEST(Rect, Place) {
  struct Case {
    Rect c;
    int32_t w, h;
    uint32_t flags;
    Rect want;
  };
  // An edge flag overrides centring on its own axis only. Halving rounds toward the lower number,
  // also below zero: 30 - 41 = -11 gives a shift of -6, where C++ integer division would give -5.
  const Case cases[] = {
      {{0, 0, 30, 30}, 10, 10, 0, {0, 0, 10, 10}},
      {{0, 0, 30, 30}, 10, 10, placeRight, {20, 0, 30, 10}},
      {{0, 0, 30, 30}, 10, 10, placeRightBottom, {20, 20, 30, 30}},
      {{0, 0, 30, 30}, 10, 10, placeBottom, {0, 20, 10, 30}},
      {{0, 0, 30, 30}, 10, 10, placeCentre, {10, 10, 20, 20}},
      {{0, 0, 30, 30}, 10, 10, placeCentre | placeRight, {20, 10, 30, 20}},
      {{0, 0, 30, 30}, 10, 10, placeCentre | placeBottom, {10, 20, 20, 30}},
      {{0, 0, 30, 30}, 11, 11, placeCentre, {9, 9, 20, 20}},    // odd remainder rounds down
      {{0, 0, 30, 30}, 41, 40, placeCentre, {-6, -5, 35, 35}},  // larger: shift rounds down
      {{5, 5, 15, 15}, 4, 4, placeRightBottom, {11, 11, 15, 15}},
  };
  for (const Case& c : cases) EXPECT_EQ(RectPlace(c.c, c.w, c.h, c.flags), c.want) << c.flags;
}

TEST(Rect, ShadowPair) {
  struct Case {
    int32_t dx, dy;
    Rect text, shadow;
  };
  // Both rectangles stay inside the given one, and each loses the size of the shift. With dx = 2
  // the text spans 0..98 and the shadow 2..100; a negative shift swaps the sides, so dy = -1 puts
  // the text at 1..20 and the shadow at 0..19.
  const Case cases[] = {
      {2, -1, {0, 1, 98, 20}, {2, 0, 100, 19}},
      {0, 0, {0, 0, 100, 20}, {0, 0, 100, 20}},
      {-3, 4, {3, 0, 100, 16}, {0, 4, 97, 20}},
  };
  for (const Case& c : cases) {
    Rect text, shadow;
    RectShadowPair(Rect{0, 0, 100, 20}, text, shadow, c.dx, c.dy);
    EXPECT_EQ(text, c.text) << c.dx << "," << c.dy;
    EXPECT_EQ(shadow, c.shadow) << c.dx << "," << c.dy;
  }
}

TEST(Rect, DockSequence) {
  Rect remaining{0, 0, 100, 100};
  struct Step {
    Rect r;
    int32_t x, y;
    uint32_t align;
    Rect placed, remaining;
  };
  // Each step docks into what the step before left over, so the order of the rows matters. Offsets
  // leave a gap on the docked side: the second row starts at 12 + 3 = 15, and the bottom one ends
  // at 100 - 5 = 95. Cutting limits only the placed rectangle: a height of 100 from 35 is cut to
  // 85, but the remaining top still moves to 135, past the bottom, so the last step gets nothing.
  const Step steps[] = {
      {{0, 0, 100, 10}, 0, 2, dockTop, {0, 2, 100, 12}, {0, 12, 100, 100}},
      {{0, 0, 50, 20}, 0, 3, dockTop, {0, 15, 100, 35}, {0, 35, 100, 100}},
      {{0, 0, 5, 5}, 0, 0, dockFill, {0, 35, 100, 100}, {0, 35, 100, 100}},  // consumes nothing
      {{0, 0, 10, 10}, 0, 5, dockBottom, {0, 85, 100, 95}, {0, 35, 100, 85}},
      {{0, 0, 20, 1}, 1, 0, dockLeft, {1, 35, 21, 85}, {21, 35, 100, 85}},
      {{0, 0, 30, 1}, 4, 0, dockRight, {66, 35, 96, 85}, {21, 35, 66, 85}},
      {{0, 0, 5, 100}, 0, 0, dockTop | dockCut, {21, 35, 66, 85}, {21, 135, 66, 85}},
      {{-10, -10, 500, 500}, 0, 0, dockCut, {0, 0, 0, 0}, {21, 135, 66, 85}},  // nothing remains
  };
  for (size_t k = 0; k < std::size(steps); ++k) {
    Rect r = steps[k].r;
    RectDock(r, remaining, steps[k].x, steps[k].align, steps[k].y);
    EXPECT_EQ(r, steps[k].placed) << "step " << k;
    EXPECT_EQ(remaining, steps[k].remaining) << "step " << k;
  }
  // Cut to a remaining area that the docked strip misses entirely.
  Rect r{0, 0, 10, 10}, rem{0, 0, 100, 5};
  // The offset puts the strip at 20..30, below the remaining 0..5, so the cut leaves a zero
  // rectangle.
  RectDock(r, rem, 0, dockTop | dockCut, 20);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
}

TEST(Rect, AlignIn) {
  const Rect src{0, 0, 10, 10}, box{0, 0, 100, 100};
  struct Case {
    uint32_t flags;
    int32_t x, y;
    Rect want;
  };
  // The offset counts inward from the far side in the second and third rows: 100 - 5 = 95 is the
  // left edge in one and the right edge in the other. Centring gives 45 before the offsets, hence
  // 50 and 48. In the last row -15..-5 is cut to 0..0 and 95..105 to 95..100.
  const Case cases[] = {
      {0x0000, 5, 7, {5, 7, 15, 17}},
      {0x0001, 5, 0, {95, 0, 105, 10}},
      {0x0041, 5, 0, {85, 0, 95, 10}},
      {0x0202, 5, 3, {50, 48, 60, 58}},  // centred spans also take their offset
      {0x0100, 0, 0, {0, 90, 10, 100}},
      {0x0C04, -15, 95, {0, 95, 0, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectAlignIn(src, box, c.x, c.flags, c.y), c.want) << c.flags;
  // A reversed container gives an empty span unless the flags accept it.
  EXPECT_EQ(RectAlignIn(src, Rect{100, 0, 0, 100}, 5, 0x0002, 0), (Rect{0, 0, 0, 10}));
  // The middle of the reversed span is still 50, so the ten-wide rectangle starts at 45 plus the
  // offset of 5.
  EXPECT_EQ(RectAlignIn(src, Rect{100, 0, 0, 100}, 5, 0x0022, 0), (Rect{50, 0, 60, 10}));
}

// Frames: the ring lines are rendered here the way a two-point Polyline draws them (end point
// left out) into a grid of per-pixel counts.
namespace {

// Light and dark strokes are counted separately for each pixel, so an overlap stays visible as '2'
// even when both strokes have the same shade.
struct Grid {
  int w, h;
  std::vector<int> light, dark;
  Grid(int w_, int h_) : w(w_), h(h_), light(w * h), dark(w * h) {}
  void Line(const FrameLine& l) {
    int x = l.x0, y = l.y0;
    // Both coordinates advance by their sign until they meet the end point together, so a line
    // must be horizontal, vertical or exactly diagonal. With any other slope the loop would miss
    // the end point and not stop.
    const int dx = (l.x1 > l.x0) - (l.x1 < l.x0), dy = (l.y1 > l.y0) - (l.y1 < l.y0);
    while (x != l.x1 || y != l.y1) {
      // Pixels outside the grid are skipped, but the walk goes on, since a line may enter the grid
      // later.
      if (x >= 0 && y >= 0 && x < w && y < h) (l.light ? light : dark)[y * w + x]++;
      x += dx;
      y += dy;
    }
  }
  // 'L' light, 'D' dark, '.' nothing, '2' drawn twice.
  std::string Row(int y) const {
    std::string s;
    for (int x = 0; x < w; ++x) {
      const int n = light[y * w + x] + dark[y * w + x];
      s += n == 0 ? '.' : n > 1 ? '2' : light[y * w + x] ? 'L' : 'D';
    }
    return s;
  }
};

// The rectangle is changed in place: each ring is drawn around its current bounds, then the step
// moves those inward for the next ring. The caller can therefore check the final inner area as
// well as the pixels.
Grid DrawRings(Rect& r, int rings, uint32_t style, int w = 10, int h = 10) {
  Grid g(w, h);
  for (int k = 0; k < rings; ++k) {
    // A ring has at most four lines; the returned count says how many were filled in, so only
    // those are drawn.
    FrameLine lines[4];
    const int n = FrameRingLines(r, style, lines);
    for (int i = 0; i < n; ++i) g.Line(lines[i]);
    FrameRingStep(r, style);
  }
  return g;
}

}  // namespace

TEST(Frames, TwoRingsAroundTenByTen) {
  Rect r{0, 0, 10, 10};
  const Grid g = DrawRings(r, 2, 0);
  EXPECT_EQ(r, (Rect{2, 2, 8, 8}));
  // The dark right side owns the top right corner and the light left side owns the bottom left
  // one. The second ring repeats this one pixel further in.
  const char* want[10] = {
      "LLLLLLLLLD", "LLLLLLLLDD", "LL......DD", "LL......DD", "LL......DD",
      "LL......DD", "LL......DD", "LL......DD", "LLDDDDDDDD", "LDDDDDDDDD",
  };
  for (int y = 0; y < 10; ++y) EXPECT_EQ(g.Row(y), want[y]) << "row " << y;
}

TEST(Frames, TurnedLightSides) {
  Rect r{0, 0, 6, 6};
  const Grid g = DrawRings(r, 1, frameTurn, 6, 6);
  // With the sides turned, top and right are light while left and bottom are dark, and the top
  // line covers both of its corners.
  const char* want[6] = {"LLLLLL", "D....L", "D....L", "D....L", "D....L", "DDDDDD"};
  for (int y = 0; y < 6; ++y) EXPECT_EQ(g.Row(y), want[y]) << "row " << y;
}

TEST(Frames, LeftOutSidesDrawEachCornerOnce) {
  // For each leave-out bit and direction: the side that must stay empty and the rows expected.
  struct Case {
    uint32_t style;
    const char* rows[5];
    Rect inside;
  };
  // When a side is left out, its neighbours stretch to cover the freed corners: without the left
  // side, the top and bottom lines both reach column 0. A '2' in a row would reveal a corner drawn
  // by two lines.
  const Case cases[] = {
      {0x100, {"LLLLD", "....D", "....D", "....D", "DDDDD"}, {1, 1, 4, 4}},  // left
      {0x200, {"L...D", "L...D", "L...D", "L...D", "LDDDD"}, {1, 1, 4, 4}},  // top
      {0x400, {"LLLLL", "L....", "L....", "L....", "LDDDD"}, {1, 1, 4, 4}},  // right
      {0x800, {"LLLLD", "L...D", "L...D", "L...D", "L...D"}, {1, 1, 4, 4}},  // bottom
      // Turned: the bits name top, right, bottom, left.
      {frameTurn | 0x100, {"D...L", "D...L", "D...L", "D...L", "DDDDD"}, {1, 1, 4, 4}},
      {frameTurn | 0x800, {"LLLLL", "....L", "....L", "....L", "DDDDD"}, {1, 1, 4, 4}},
      // Turned with the second bit: left, top, right, bottom again.
      {frameTurn | frameTurnSides | 0x100,
       {"LLLLL", "....L", "....L", "....L", "DDDDD"},
       {1, 1, 4, 4}},
      // Only drawn sides move inward.
      {frameDrawnMove | 0x100, {"LLLLD", "....D", "....D", "....D", "DDDDD"}, {0, 1, 4, 4}},
      {frameDrawnMove | 0x500, {"LLLLL", ".....", ".....", ".....", "DDDDD"}, {0, 1, 5, 4}},
  };
  for (const Case& c : cases) {
    Rect r{0, 0, 5, 5};
    const Grid g = DrawRings(r, 1, c.style, 5, 5);
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(g.Row(y), c.rows[y]) << "style " << std::hex << c.style << " row " << y;
    EXPECT_EQ(r, c.inside) << "style " << std::hex << c.style;
  }
}

TEST(Frames, Inset) {
  // The widths add up per side, skipping sides that do not move: left 2 + 0 + 3 = 5, top 2 + 1 + 0
  // = 3, right and bottom 2 + 1 + 3 = 6.
  const FrameDesc frames[] = {
      {2, 0xFFFFFF, 0x808080, 0},
      {1, 0, 0, frameDrawnMove | 0x100},              // left side left out and not moving
      {3, 0, 0, frameDrawnMove | frameTurn | 0x100},  // top left out and not moving
  };
  Rect r;
  // The rectangle grows outward by these totals, so left and top become negative when it starts at
  // zero.
  FramesInset(r, frames);
  EXPECT_EQ(r, (Rect{-5, -3, 6, 6}));
  Rect content{10, 10, 50, 50};
  FramesInset(content, std::span(frames, 1));
  EXPECT_EQ(content, (Rect{8, 8, 52, 52}));
  EXPECT_EQ(FrameOmittedSides(frameTurn | 0x100), uint32_t{sideTop});
  // Without frameDrawnMove, a side that is left out still moves inward with the others.
  EXPECT_EQ(FrameMovingSides(0x100), uint32_t{sideAll});
}
