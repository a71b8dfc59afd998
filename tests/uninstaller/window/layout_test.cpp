// Layout under Wine: the placing arithmetic as tables, then real children docked, aligned and
// framed by shells, size limits and painting with frames and the deferred background.
#include <algorithm>
#include <vector>

#include "tests/uninstaller/window/wnd_fixture.h"
#include "uninstaller/support/drawing.h"

using namespace tideout;
using namespace tideout::test;

namespace {

struct PlaceCase {
  uint32_t align;
  Rect bounds;
  int32_t ox, oy;
  Rect remaining;
  Rect placed;
  Rect remainingAfter;
};

TEST(LayoutPlace, DockAlignAndFlow) {
  const Rect rem{10, 20, 110, 220};
  const PlaceCase cases[] = {
      // Align word 0: own bounds relative to the remaining corner, nothing consumed.
      {0, {5, 6, 25, 16}, 99, 99, rem, {15, 26, 35, 36}, rem},
      {0x10000, {0, 0, 7, 10}, 0, 3, rem, {10, 23, 110, 33}, {10, 33, 110, 220}},
      {0x20000, {0, 0, 7, 10}, 0, 3, rem, {10, 207, 110, 217}, {10, 20, 110, 207}},
      {0x40000, {0, 0, 7, 10}, 2, 0, rem, {12, 20, 19, 220}, {19, 20, 110, 220}},
      {0x80040000, {0, 0, 7, 10}, 2, 0, rem, {12, 20, 19, 220}, {19, 20, 110, 220}},
      {0x80000, {0, 0, 7, 10}, 2, 0, rem, {101, 20, 108, 220}, {10, 20, 101, 220}},
      {0x100000, {0, 0, 7, 10}, 5, 5, rem, rem, rem},
      // Cut: a dock wider than the remaining area is cut to it.
      {0x240000, {0, 0, 150, 10}, 0, 0, rem, {10, 20, 110, 220}, {160, 20, 110, 220}},
      // Centred horizontally at the bottom, ten pixels above it.
      {0x102, {0, 0, 40, 20}, 0, -10, rem, {40, 190, 80, 210}, rem},
      // Flow: horizontal from the left, the remaining area loses the taken part.
      {0x400100, {0, 0, 30, 20}, 0, 0, rem, {10, 200, 40, 220}, {40, 20, 110, 220}},
      // Flow vertical, placed at the right: the remaining top moves below it.
      {0x800001, {0, 0, 30, 20}, 0, 0, rem, {80, 20, 110, 40}, {10, 40, 110, 220}},
      // Centred axes do not flow.
      {0x400202, {0, 0, 30, 20}, 0, 0, rem, {45, 110, 75, 130}, rem},
  };
  for (const PlaceCase& c : cases) {
    TLayoutRec rec;
    rec.remaining = c.remaining;
    Rect r = c.bounds;
    LayoutPlace(r, c.align, c.ox, c.oy, 0, rec);
    EXPECT_EQ(r, c.placed) << std::hex << c.align;
    EXPECT_EQ(rec.remaining, c.remainingAfter) << std::hex << c.align;
  }
}

TEST(LayoutPlace, PassesMeasureAndLineAlignment) {
  EXPECT_EQ(LayoutPasses(0), (std::array<uint32_t, 4>{0x30000, 0xC0000, 0xC01313, 0x100000}));
  EXPECT_EQ(LayoutPasses(1), (std::array<uint32_t, 4>{0xC0000, 0x30000, 0xC01313, 0x100000}));
  EXPECT_EQ(LayoutPasses(2), (std::array<uint32_t, 4>{0xF0000, 0, 0xC01313, 0x100000}));
  EXPECT_TRUE(LayoutTakesPart(0, 0xC01313));
  EXPECT_FALSE(LayoutTakesPart(0, 0x30000));
  EXPECT_FALSE(LayoutTakesPart(0, 0));
  EXPECT_TRUE(LayoutTakesPart(0x80040000, 0xC0000));
  EXPECT_FALSE(LayoutTakesPart(0x80040000, 0xC01313));
  EXPECT_TRUE(LayoutTakesPart(0x101, 0xC01313));
  EXPECT_FALSE(LayoutTakesPart(0x100000, 0xC01313));

  TLayoutRec rec;
  LayoutMeasure(rec, 0x101, 0);  // no descent: not counted
  EXPECT_EQ(rec.flags, static_cast<uint32_t>(lrNoneMeasured));
  LayoutMeasure(rec, 0x101, 3);
  LayoutMeasure(rec, 0x101, 5);
  LayoutMeasure(rec, 0x101, 4);
  EXPECT_EQ(rec.flags, 0u);
  EXPECT_EQ(rec.largestDescent, 5);
  LayoutMeasure(rec, 0x102, 9);
  EXPECT_EQ(rec.flags, static_cast<uint32_t>(lrMixedAligns));
  EXPECT_EQ(rec.largestDescent, 5);

  // Line alignment at the bottom: the reference is the far edge minus the largest descent, each
  // child's offset the reference plus its descent minus its own far edge.
  TLayoutRec line;
  line.remaining = {0, 0, 100, 50};
  LayoutMeasure(line, 0x1000101, 4);
  LayoutMeasure(line, 0x1000101, 2);
  Rect a{0, 0, 10, 12};
  LayoutPlace(a, 0x1000101, 0, 0, 4, line);
  EXPECT_EQ(line.largestDescent, 46);
  EXPECT_EQ(line.flags, static_cast<uint32_t>(lrBaselineSet));
  EXPECT_EQ(a.top, 38);  // offset 46 + 4 - 12 from the near edge, vertical span flags cleared
}

// Children of a framework window placed by the real layout.
class LayoutWindows : public ::testing::Test {
 protected:
  void SetUp() override { top = NewTop({0, 0, 200, 100}); }
  void TearDown() override {
    top->Destroy();
    Pump();
  }
  TWnd_Child* Child(uint32_t align, const Rect& bounds, int32_t ox = 0, int32_t oy = 0,
                    TWnd* parent = nullptr) {
    auto* c = NewWnd<TWnd_Child>("", (parent ? parent : top)->Handle());
    c->SetOffsets(ox, oy);
    c->SetBounds(bounds);
    c->SetAlign(align);
    return c;
  }
  TTestTop* top = nullptr;
};

TEST_F(LayoutWindows, TopDocksFillAndAlignWordZero) {
  auto* a = Child(0x10000, {0, 0, 1, 10}, 0, 4);
  auto* fill = Child(0x100000, {0, 0, 1, 1});
  auto* b = Child(0x10000, {0, 0, 1, 20}, 0, 4);
  auto* own = Child(0, {5, 5, 15, 15});
  auto* fill2 = Child(0x100000, {0, 0, 1, 1});
  top->Relayout();
  EXPECT_EQ(PlacedRect(a->Handle()), (Rect{0, 4, 200, 14}));
  EXPECT_EQ(PlacedRect(b->Handle()), (Rect{0, 18, 200, 38}));
  EXPECT_EQ(PlacedRect(own->Handle()), (Rect{5, 43, 15, 53}));
  // Fills get what the docks left; a fill consumes nothing.
  EXPECT_EQ(PlacedRect(fill->Handle()), (Rect{0, 38, 200, 100}));
  EXPECT_EQ(PlacedRect(fill2->Handle()), (Rect{0, 38, 200, 100}));
  EXPECT_EQ(a->ParentRect(), (Rect{0, 4, 200, 14}));
  // Bounds are not changed by layout.
  EXPECT_EQ(a->bounds, (Rect{0, 0, 1, 10}));

  // The parent's margins shrink the area; a resized parent lays out again.
  top->SetMargins(5, 5, 5, 5);
  EXPECT_EQ(PlacedRect(a->Handle()), (Rect{5, 9, 195, 19}));
  top->SetSize(300, 100);
  EXPECT_EQ(PlacedRect(fill->Handle()), (Rect{5, 43, 295, 95}));
  int32_t w, h;
  top->ChildrenSize(w, h);
  EXPECT_EQ(w, 295);
  EXPECT_EQ(h, 95);
}

TEST_F(LayoutWindows, LayoutOrderDecidesTheCorners) {
  auto* t = Child(0x10000, {0, 0, 1, 10});
  auto* l = Child(0x40000, {0, 0, 20, 1});
  auto* b = Child(0x20000, {0, 0, 1, 10});
  struct {
    int order;
    Rect t, l, b;
  } cases[] = {
      {0, {0, 0, 200, 10}, {0, 10, 20, 90}, {0, 90, 200, 100}},
      {1, {20, 0, 200, 10}, {0, 0, 20, 100}, {20, 90, 200, 100}},
      {2, {0, 0, 200, 10}, {0, 10, 20, 100}, {20, 90, 200, 100}},
  };
  for (const auto& c : cases) {
    top->SetLayoutOrder(c.order);
    top->Relayout();
    EXPECT_EQ(PlacedRect(t->Handle()), c.t) << c.order;
    EXPECT_EQ(PlacedRect(l->Handle()), c.l) << c.order;
    EXPECT_EQ(PlacedRect(b->Handle()), c.b) << c.order;
  }
}

TEST_F(LayoutWindows, ShellsKeepTheOuterOrTheInnerSize) {
  auto* first = Child(0x10000, {0, 0, 1, 10});
  auto* m = Child(0x10000, {0, 0, 1, 30});
  auto* last = Child(0x10000, {0, 0, 1, 10});
  TWnd* shell = m->SetShellMargins(0, 0, 5, 6, 7, 8);
  top->Relayout();
  // The shell takes the window's place among the siblings and its layout block.
  EXPECT_EQ(m->Shell(), shell);
  EXPECT_EQ(shell->Framed(), m);
  EXPECT_EQ(m->Outermost(), shell);
  EXPECT_EQ(shell->InnerWindow(), m);
  EXPECT_EQ(m->align, 0x100000u);
  EXPECT_EQ(PlacedRect(first->Handle()), (Rect{0, 0, 200, 10}));
  EXPECT_EQ(PlacedRect(shell->Handle()), (Rect{0, 10, 200, 40}));
  EXPECT_EQ(PlacedRect(last->Handle()), (Rect{0, 40, 200, 50}));
  EXPECT_EQ(PlacedRect(m->Handle()), (Rect{5, 6, 193, 22}));
  EXPECT_EQ(m->ShellInsets(0), (Rect{5, 6, 7, 8}));

  // Padding keeps the framed window's size: the outer height grows by the margins.
  auto* p = Child(0x10000, {0, 0, 1, 30});
  p->SetShellPadding(0, 0, 0, 4, 0, 6);
  top->Relayout();
  EXPECT_EQ(RectHeight(PlacedRect(p->Handle())), 30);
  EXPECT_EQ(RectHeight(PlacedRect(p->Outermost()->Handle())), 40);

  // Limits of the framed window grow by the shell's insets; a zero limit stays zero.
  m->SetLimits(50, 0, 20, 100);
  int32_t minW, maxW, minH, maxH;
  shell->GetLimits(minW, maxW, minH, maxH);
  EXPECT_EQ(minW, 62);
  EXPECT_EQ(maxW, 0);
  EXPECT_EQ(minH, 34);
  EXPECT_EQ(maxH, 114);
  // Placement 0x10000: an empty rectangle gets no insets.
  m->placement = 0x10000;
  EXPECT_EQ(m->ApplyShellInsets({0, 0, 0, 0}, 0), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(m->ApplyShellInsets({0, 0, 10, 0}, 0), (Rect{-5, 0, 17, 0}));
  EXPECT_EQ(m->ApplyShellInsets({0, 0, 20, 20}, 1), (Rect{5, 6, 13, 12}));
}

TEST_F(LayoutWindows, LimitsAndPlacement) {
  auto* c = Child(0, {0, 0, 10, 10});
  struct {
    uint32_t placement;
    Rect in, out;
  } cases[] = {
      {0, {10, 10, 20, 20}, {10, 10, 40, 30}},
      {2, {10, 10, 20, 20}, {-10, 0, 20, 20}},    // right and bottom edges kept
      {8, {10, 10, 20, 20}, {0, 5, 30, 25}},      // centred on the old rectangle
      {0, {10, 10, 100, 100}, {10, 10, 60, 70}},  // lowered to the maxima
  };
  c->SetLimits(30, 50, 20, 60);
  for (const auto& k : cases) {
    c->placement = k.placement;
    Rect r = k.in;
    EXPECT_TRUE(c->ValidateBounds(r));
    EXPECT_EQ(r, k.out) << k.placement;
  }
  // A negative width passes unchanged when no maximum is set (unsigned comparison).
  c->SetLimits(5, 0, 0, 0);
  c->placement = 0;
  Rect neg{10, 0, 0, 10};
  c->ValidateBounds(neg);
  EXPECT_EQ(neg, (Rect{10, 0, 0, 10}));
  // SetMinWidth widens a narrower window.
  c->SetLimits(0, 0, 0, 0);
  c->SetBounds({0, 0, 10, 10});
  c->SetMinWidth(25);
  EXPECT_EQ(c->width, 25);
  // A top-level window moves itself; its client size includes no frame for a plain popup.
  top->SetClientSize(150, 80);
  EXPECT_EQ(top->ClientRect(), (Rect{0, 0, 150, 80}));
}

// Counts layouts of a parent while a child fits itself during the passes.
class TCountingParent : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  void Relayout() override {
    ++layouts;
    TWnd_Child::Relayout();
  }
  int layouts = 0;
};

class TGrowing : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  void BoundsChanged() override {
    if (width < 60) SetSize(width + 10, height);  // asks its parent again, inside the pass
  }
};

TEST_F(LayoutWindows, ReentrantLayoutRequestsEnd) {
  auto* parent = NewWnd<TCountingParent>("", top->Handle());
  parent->SetAlign(0x100000);
  top->Relayout();
  parent->layouts = 0;
  auto* g = NewWnd<TGrowing>("", parent->Handle());
  g->SetBounds({0, 0, 10, 10});
  EXPECT_GE(parent->layouts, 1);
  EXPECT_LE(parent->layouts, 20);
  EXPECT_EQ(RectWidth(PlacedRect(g->Handle())), 60);
}

// Sizes itself in layout to a fixed width, as a label fits its text.
class TAutoWidth : public TWnd_Child {
 public:
  using TWnd_Child::TWnd_Child;
  bool AutoSizes(uint32_t /*unused*/) override { return true; }
  void AdjustBounds(Rect& r) override {
    seen.push_back(r);
    r.right = r.left + 33;
  }
  std::vector<Rect> seen;
};

TEST_F(LayoutWindows, AutoSizingChildrenAndShellsAroundThem) {
  auto* a = NewWnd<TAutoWidth>("", top->Handle());
  a->SetBounds({0, 0, 50, 10});
  a->SetAlign(0x40000);
  auto* next = Child(0x40000, {0, 0, 20, 10});
  top->Relayout();
  // The remaining area is restored before the adjusted rectangle is placed again.
  EXPECT_EQ(PlacedRect(a->Handle()), (Rect{0, 0, 33, 100}));
  EXPECT_EQ(PlacedRect(next->Handle()), (Rect{33, 0, 53, 100}));
  ASSERT_FALSE(a->seen.empty());
  EXPECT_EQ(a->seen.back(), (Rect{0, 0, 50, 100}));

  // In a shell: the shell auto-sizes through the framed window, which sees its own size.
  a->seen.clear();
  TWnd* shell = a->SetShellMargins(0, 0, 4, 4, 4, 4);
  top->Relayout();
  EXPECT_TRUE(shell->AutoSizes(0x40000));
  EXPECT_EQ(PlacedRect(shell->Handle()), (Rect{0, 0, 41, 100}));
  EXPECT_EQ(PlacedRect(next->Handle()), (Rect{41, 0, 61, 100}));
  EXPECT_NE(std::find(a->seen.begin(), a->seen.end(), Rect{4, 4, 46, 96}), a->seen.end());
  // A shell with a shell of its own does not auto-size.
  shell->EnsureShell(0, 0);
  EXPECT_FALSE(shell->AutoSizes(0x40000));

  // SetInnerSize: the framed window gets that size inside the two shells.
  auto* inner = Child(0, {0, 0, 10, 10});
  inner->SetShellMargins(0, 0, 1, 2, 3, 4);
  inner->SetInnerSize(30, 20);
  EXPECT_EQ(inner->Outermost()->width, 34);
  EXPECT_EQ(inner->Outermost()->height, 26);
  top->Relayout();
  EXPECT_EQ(RectWidth(PlacedRect(inner->Handle())), 30);
  EXPECT_EQ(RectHeight(PlacedRect(inner->Handle())), 20);
}

COLORREF PixelAt(HWND h, int x, int y) {
  HDC dc = GetDC(h);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

TEST_F(LayoutWindows, PaintFillsAtPaintTimeInsideTheFrames) {
  top->SetBackColor(RGB(0, 0, 255));
  auto* c = Child(0, {10, 10, 60, 40});
  c->SetBackColor(RGB(255, 0, 0));
  const FrameDesc frames[] = {{2, RGB(255, 255, 255), RGB(0, 0, 0), 0}};
  c->SetFrames(frames);
  Rect content, update;
  c->OnPaint = [&](TWnd&, HDC, const Rect& ct, const Rect& up) {
    content = ct;
    update = up;
  };
  auto* clear = NewWnd<TWnd_Child>("", WS_EX_TRANSPARENT, 0, top->Handle());
  clear->SetBounds({70, 10, 90, 40});
  clear->SetBackColor(RGB(0, 255, 0));
  top->Relayout();
  RedrawWindow(top->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(PixelAt(c->Handle(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(c->Handle(), 49, 29), RGB(0, 0, 0));
  EXPECT_EQ(PixelAt(c->Handle(), 25, 15), RGB(255, 0, 0));
  EXPECT_EQ(content, (Rect{2, 2, 48, 28}));
  EXPECT_EQ(update, (Rect{2, 2, 48, 28}));
  EXPECT_EQ(PixelAt(top->Handle(), 5, 5), RGB(0, 0, 255));
  EXPECT_NE(PixelAt(clear->Handle(), 5, 5), RGB(0, 255, 0));  // a transparent window is not filled

  // WM_ERASEBKGND only marks the erase: nothing is drawn until WM_PAINT.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  SetPixel(mem, 1, 1, RGB(1, 2, 3));
  EXPECT_EQ(SendMessageA(c->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0), 1);
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(1, 2, 3));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FrameworkEnv);
  return RUN_ALL_TESTS();
}
