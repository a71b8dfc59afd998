// Tests of the drawing helpers in a memory DC: frames pixel by pixel, pen and brush caches.
#include "uninstaller/support/drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/uninstaller/support/dib_canvas.h"

using namespace tideout;

namespace {

constexpr COLORREF kBack = RGB(0, 0, 255);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kDark = RGB(128, 128, 128);

// The canvas row as 'L' light, 'D' dark, '.' background, '?' anything else.
std::string Row(const DibCanvas& c, int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x < x1; ++x) {
    const COLORREF p = c.Pixel(x, y);
    s += p == kLight ? 'L' : p == kDark ? 'D' : p == kBack ? '.' : '?';
  }
  return s;
}

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override { DrawingStart(); }
  void TearDown() override { DrawingEnd(); }
};

}  // namespace

TEST_F(Drawing, TwoRingsPixelByPixel) {
  DibCanvas c(12, 12);
  ASSERT_TRUE(c.ok());
  c.Clear(kBack);
  Rect r{0, 0, 10, 10};
  const FrameDesc frame{2, kLight, kDark, 0};
  DrawFrames(c.dc(), r, std::span(&frame, 1));
  EXPECT_EQ(r, (Rect{2, 2, 8, 8}));
  const char* want[12] = {
      "LLLLLLLLLD..", "LLLLLLLLDD..", "LL......DD..", "LL......DD..",
      "LL......DD..", "LL......DD..", "LL......DD..", "LL......DD..",
      "LLDDDDDDDD..", "LDDDDDDDDD..", "............", "............",
  };
  for (int y = 0; y < 12; ++y) EXPECT_EQ(Row(c, y, 0, 12), want[y]) << "row " << y;
}

TEST_F(Drawing, LeftOutSidesPixelByPixel) {
  struct Case {
    uint32_t style;
    const char* rows[7];
  };
  const Case cases[] = {
      {0x100, {".......", ".LLLLD.", ".....D.", ".....D.", ".....D.", ".DDDDD.", "......."}},
      {0x200, {".......", ".L...D.", ".L...D.", ".L...D.", ".L...D.", ".LDDDD.", "......."}},
      {0x400, {".......", ".LLLLL.", ".L.....", ".L.....", ".L.....", ".LDDDD.", "......."}},
      {0x800, {".......", ".LLLLD.", ".L...D.", ".L...D.", ".L...D.", ".L...D.", "......."}},
      {frameTurn, {".......", ".LLLLL.", ".D...L.", ".D...L.", ".D...L.", ".DDDDD.", "......."}},
      {frameTurn | 0x100,
       {".......", ".D...L.", ".D...L.", ".D...L.", ".D...L.", ".DDDDD.", "......."}},
      {frameTurn | frameTurnSides | 0x100,
       {".......", ".LLLLL.", ".....L.", ".....L.", ".....L.", ".DDDDD.", "......."}},
  };
  for (const Case& k : cases) {
    DibCanvas c(7, 7);
    c.Clear(kBack);
    Rect r{1, 1, 6, 6};
    DrawFrameRings(c.dc(), r, 1, k.style, GetCachedPen(kDark), GetCachedPen(kLight));
    for (int y = 0; y < 7; ++y)
      EXPECT_EQ(Row(c, y, 0, 7), k.rows[y]) << std::hex << k.style << " row " << y;
  }
}

TEST_F(Drawing, OnePenWhenLightIsMissing) {
  DibCanvas c(6, 6);
  c.Clear(kBack);
  Rect r{0, 0, 6, 6};
  DrawFrameRings(c.dc(), r, 1, 0, GetCachedPen(kDark), nullptr);
  EXPECT_EQ(Row(c, 0, 0, 6), "DDDDDD");
  EXPECT_EQ(Row(c, 3, 0, 6), "D....D");
  EXPECT_EQ(Row(c, 5, 0, 6), "DDDDDD");
}

TEST_F(Drawing, BrushCacheEvictsLeastRecentlyUsed) {
  std::vector<HBRUSH> b;
  for (int k = 0; k < 16; ++k) b.push_back(GetCachedBrush(RGB(k, 1, 2)));
  EXPECT_EQ(GetCachedBrush(RGB(0, 1, 2)), b[0]);  // a hit: no new object
  // Colour 0 was just used, so the 17th colour deletes colour 1's brush.
  HBRUSH extra = GetCachedBrush(RGB(99, 1, 2));
  EXPECT_EQ(GetObjectType(b[1]), 0u);
  EXPECT_EQ(GetObjectType(b[0]), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(extra), static_cast<DWORD>(OBJ_BRUSH));
  // Without hits in between, 17 colours delete the first one's brush; asking for it again
  // creates it anew and deletes the then oldest.
  DrawingEnd();
  DrawingStart();
  b.clear();
  for (int k = 0; k < 17; ++k) b.push_back(GetCachedBrush(RGB(k, 5, 5)));
  EXPECT_EQ(GetObjectType(b[0]), 0u);
  for (int k = 1; k < 17; ++k) EXPECT_EQ(GetObjectType(b[k]), static_cast<DWORD>(OBJ_BRUSH)) << k;
  HBRUSH again = GetCachedBrush(RGB(0, 5, 5));
  EXPECT_EQ(GetObjectType(again), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(b[1]), 0u);
  // Ending the unit deletes every cached object.
  DrawingEnd();
  for (int k = 2; k < 17; ++k) EXPECT_EQ(GetObjectType(b[k]), 0u) << k;
  DrawingStart();
}

TEST_F(Drawing, FramesKeepTheirPensWhenTheCacheIsFull) {
  // The frame's dark colour is the oldest pen in a full cache; making the light pen must not
  // delete the dark one just fetched.
  HPEN dark = GetCachedPen(kDark);
  for (int k = 0; k < 15; ++k) GetCachedPen(RGB(k, 7, 7));
  DibCanvas c(6, 6);
  c.Clear(kBack);
  Rect r{0, 0, 6, 6};
  const FrameDesc frame{1, kLight, kDark, 0};
  DrawFrames(c.dc(), r, std::span(&frame, 1));
  EXPECT_EQ(GetObjectType(dark), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetCachedPen(kDark), dark);
  EXPECT_EQ(Row(c, 0, 0, 6), "LLLLLD");
  EXPECT_EQ(Row(c, 3, 0, 6), "L....D");
  EXPECT_EQ(Row(c, 5, 0, 6), "LDDDDD");
}

TEST_F(Drawing, FillRectColor) {
  DibCanvas c(8, 8);
  c.Clear(kBack);
  FillRectColor(c.dc(), Rect{2, 3, 5, 7}, kDark);
  EXPECT_EQ(Row(c, 2, 0, 8), "........");
  EXPECT_EQ(Row(c, 3, 0, 8), "..DDD...");
  EXPECT_EQ(Row(c, 6, 0, 8), "..DDD...");
  EXPECT_EQ(Row(c, 7, 0, 8), "........");
}

TEST_F(Drawing, ScreenRect) {
  const Rect s = ScreenRect();
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(s.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(s.right, 0);
}
