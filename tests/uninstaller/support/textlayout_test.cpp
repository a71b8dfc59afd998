// Tests of the text engine's line breaking and placement over a made-up width table.
#include "uninstaller/support/textlayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace tideout;

namespace {

// Every character 10 wide, the space 5, '#' one tab width; 16 pixels high.
FontWidths TestFont() {
  FontWidths f;
  for (auto& c : f.chars) c = CharWidth{0, 10, 0, 0};
  f.chars[' '].advance = 5;
  f.chars['#'].advance = kTabWidth;
  f.height = 16;
  f.descent = 4;
  return f;
}

std::string LineText(const std::string& text, const TextLine& l) {
  return text.substr(l.first, l.end - l.first);
}

struct Expect {
  std::string text;
  int32_t wrap;
  uint32_t format;
  std::vector<std::string> lines;
  std::vector<int32_t> widths;
};

void Check(const FontWidths& f, const Expect& e) {
  const TextLayout t = LayoutText(e.text, f, e.wrap, e.format);
  ASSERT_EQ(t.lines.size(), e.lines.size()) << e.text;
  for (size_t k = 0; k < e.lines.size(); ++k) {
    EXPECT_EQ(LineText(e.text, t.lines[k]), e.lines[k]) << e.text << " line " << k;
    EXPECT_EQ(t.lines[k].width, e.widths[k]) << e.text << " line " << k;
  }
}

}  // namespace

TEST(TextLayout, LineEndsAndBreaks) {
  const FontWidths f = TestFont();
  const Expect cases[] = {
      {"", 100, 0, {}, {}},
      {"A\r\nB", 100, 0, {"A", "B"}, {10, 10}},
      {"A\nB", 100, 0, {"A\nB"}, {30}},  // a lone line feed is a glyph of its own width
      {"A\rB", 100, 0, {"A", "B"}, {10, 10}},
      {"A\r", 100, 0, {"A"}, {10}},
      {"A\r\r\nB", 100, 0, {"A", "", "B"}, {10, 0, 10}},
      {"aa bb cc", 50, 0, {"aa bb", "cc"}, {45, 20}},
      {"aa bb cc", 1000, tfNoWrap, {"aa bb cc"}, {70}},
      {"aa bb cc", 10, tfNoWrap, {"aa bb cc"}, {70}},
      {"aa   bb", 22, 0, {"aa", " ", "bb"}, {20, 5, 20}},  // spaces wrap onto lines of their own
      // A word longer than the wrap width: overflows, is cut, or widens the layout.
      {"aaaaaaaaaa", 35, 0, {"aaaaaaaaaa"}, {100}},
      {"aaaaaaaaaa", 35, tfBreakWords, {"aaa", "aaa", "aaa", "a"}, {30, 30, 30, 10}},
      {"aaaaaaaaaa", 35, tfWidenWrap, {"aaaaaaaaaa"}, {100}},
      {"aaaaaaaaaa", 35, tfWidenWrap | tfBreakWords, {"aaa", "aaa", "aaa", "a"}, {30, 30, 30, 10}},
      {"aa aaaaaaaaaa b", 35, tfWidenWrap, {"aa", "aaaaaaaaaa", "b"}, {20, 100, 10}},
      {"aa aaaaaaaaaa b", 35, 0, {"aa", "aaaaaaaaaa", "b"}, {20, 100, 10}},
      {"a aaaaa", 25, tfBreakWords, {"a", "aa", "aa", "a"}, {10, 20, 20, 10}},
  };
  for (const Expect& e : cases) Check(f, e);
  EXPECT_EQ(LayoutText("aa aaaaaaaaaa b", f, 35, tfWidenWrap).wrap, 100);
}

TEST(TextLayout, Tabs) {
  const FontWidths f = TestFont();
  const Expect cases[] = {
      {"A\tB", 1000, 0, {"A\tB"}, {58}},   // 10 moves to 48
      {"#\tB", 1000, 0, {"#\tB"}, {106}},  // 48 moves to 96
      {"\tB", 1000, 0, {"\tB"}, {58}},
      {"\tAB", 30, 0, {"\t", "AB"}, {30, 20}},  // a leading tab stops at the wrap width
      {"\tAB", 30, tfNoWrap, {"\tAB"}, {68}},
      {"AAA\tB", 40, 0, {"AAA", "\t", "B"}, {30, 40, 10}},          // the tab begins the next line
      {"AA\tBB\tCC", 60, 0, {"AA\t", "BB\t", "CC"}, {48, 48, 20}},  // a break after each tab
  };
  for (const Expect& e : cases) Check(f, e);

  const TextLayout t = LayoutText("AB\tC\t\tD", f, 1000, 0);
  ASSERT_EQ(t.lines.size(), 1u);
  const auto& s = t.lines[0].segments;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].first, 0);
  EXPECT_EQ(s[0].count, 2);
  EXPECT_EQ(s[0].width, 20);
  EXPECT_EQ(s[1].first, 3);
  EXPECT_EQ(s[1].x, 48);
  EXPECT_EQ(s[1].width, 10);
  EXPECT_EQ(s[2].count, 0);
  EXPECT_EQ(s[2].x, 96);
  EXPECT_EQ(s[3].x, 144);
  EXPECT_EQ(t.lines[0].width, 154);
}

TEST(TextLayout, HundredsOfTabsOnOneLine) {
  // Text from an installation log: far more tab segments than a fixed table would hold.
  const FontWidths f = TestFont();
  std::string text;
  for (int k = 0; k < 700; ++k) text += "x\t";
  text += "end";
  const TextLayout t = LayoutText(text, f, 0, tfNoWrap);
  ASSERT_EQ(t.lines.size(), 1u);
  EXPECT_EQ(t.lines[0].segments.size(), 701u);
  EXPECT_EQ(t.lines[0].segments.back().x, 700 * kTabWidth);
  EXPECT_EQ(t.lines[0].width, 700 * kTabWidth + 30);
  EXPECT_EQ(t.mostChars, static_cast<int32_t>(text.size()));
  // Wrapped, every tab ends a line of its own or starts the next.
  const TextLayout w = LayoutText(text, f, 100, 0);
  EXPECT_GT(w.lines.size(), 100u);
  for (const TextLine& l : w.lines) EXPECT_LE(l.width, 100);
}

TEST(TextLayout, Prefixes) {
  const FontWidths f = TestFont();
  const Expect cases[] = {
      {"A&&B", 1000, tfPrefix, {"A&&B"}, {30}},  // "&&" is one '&'
      {"A&B", 1000, tfPrefix, {"A&B"}, {20}},    // a single '&' takes no room
      {"AB&", 1000, tfPrefix, {"AB&"}, {20}},   {"&&&A", 1000, tfPrefix, {"&&&A"}, {20}},
      {"A&B", 1000, 0, {"A&B"}, {30}},
  };
  for (const Expect& e : cases) Check(f, e);
}

TEST(TextLayout, Overhangs) {
  FontWidths f = TestFont();
  f.chars['L'] = CharWidth{0, 10, 2, 0};   // A = -2
  f.chars['R'] = CharWidth{-3, 10, 0, 3};  // C = -3
  f.chars['P'] = CharWidth{4, 10, 0, 0};   // C = +4
  const Expect cases[] = {
      {"La", 1000, 0, {"La"}, {22}},  // the first character's left overhang opens the line
      {"aL", 1000, 0, {"aL"}, {20}},
      {"aR", 1000, 0, {"aR"}, {23}},  // only the last character's right overhang counts
      {"Ra", 1000, 0, {"Ra"}, {20}},
      {"RR", 1000, 0, {"RR"}, {23}},
      {"aP", 1000, 0, {"aP"}, {16}},  // a positive C of the last character is taken off
      {"aP b", 15, 0, {"aP", "b"}, {16, 10}},
  };
  for (const Expect& e : cases) Check(f, e);
  f.extra = 2;
  f.italicOverhang = 3;
  Check(f, Expect{"abc", 1000, 0, {"abc"}, {39}});
}

TEST(TextLayout, Counting) {
  const FontWidths f = TestFont();
  struct Case {
    std::string text;
    uint32_t format;
    int32_t count, widest, most;
  };
  const Case cases[] = {
      {"", 0, 0, 0, 0},
      {"A\r\nBBB\r\nCC", 0, 3, 30, 3},
      {"A\r\n  \r\n", 0, 2, 10, 2},
      {"A\r\n  \r\n", tfCountBlank, 1, 10, 1},
      {"A\r\n\r\n\tB", tfCountBlank, 3, 58, 2},  // blank lines between counted ones stay
      {"  \r\n\t", tfCountBlank, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TextLayout t = LayoutText(c.text, f, 1000, c.format);
    EXPECT_EQ(t.lineCount, c.count) << c.text;
    EXPECT_EQ(t.widest, c.widest) << c.text;
    EXPECT_EQ(t.mostChars, c.most) << c.text;
  }
}

TEST(TextLayout, Heights) {
  EXPECT_EQ(LineHeight(16, -150), 24);
  EXPECT_EQ(LineHeight(16, 2), 18);
  EXPECT_EQ(LineHeight(16, 0), 16);
  EXPECT_EQ(LineHeight(13, -50), 7);  // 6.5 rounds up
  EXPECT_EQ(BlockHeight(3, 13, 15), 43);
  EXPECT_EQ(BlockHeight(0, 13, 15), 0);
  EXPECT_EQ(BlockHeight(1, 13, 15), 13);
}

TEST(TextLayout, Placement) {
  FontWidths f = TestFont();
  const TextLayout one = LayoutText("AB", f, 1000, 0);  // width 20
  struct Case {
    Rect r;
    uint32_t format;
    Rect want;
  };
  const Case cases[] = {
      {{0, 0, 101, 50}, 0, {0, 0, 20, 16}},
      {{0, 0, 101, 50}, tfRight, {81, 0, 101, 16}},
      {{0, 0, 101, 50}, tfCentre, {40, 0, 60, 16}},  // odd remainder rounds down
      {{0, 0, 15, 50}, tfCentre, {-3, 0, 17, 16}},   // negative difference: shift
      {{0, 0, 101, 50}, tfBottom, {0, 34, 20, 50}},
      {{0, 0, 101, 51}, tfVCentre, {0, 17, 20, 33}},
      {{10, 20, 111, 70}, tfRight | tfCentre, {50, 20, 70, 36}},    // centre wins
      {{0, 0, 101, 50}, tfReadingOrder | tfRight, {0, 0, 20, 16}},  // left-to-right font
  };
  for (const Case& c : cases) {
    const auto p = PlaceLines(one, f, c.r, 16, c.format);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].rect, c.want) << std::hex << c.format;
    EXPECT_EQ(p[0].origins[0][0], c.want.left);
    EXPECT_EQ(p[0].origins[0][1], c.want.top);
  }

  // Right-to-left: reading order aligns right; segments are mirrored within the line.
  f.rightToLeft = true;
  const TextLayout tabs = LayoutText("AB\tC", f, 1000, 0);  // segments at 0 (20) and 48 (10)
  const auto p = PlaceLines(tabs, f, Rect{0, 0, 100, 50}, 16, tfReadingOrder);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].rect, (Rect{42, 0, 100, 16}));
  EXPECT_EQ(p[0].origins[0][0], 42 + 38);
  EXPECT_EQ(p[0].origins[1][0], 42);
  EXPECT_EQ(PlaceLines(tabs, f, Rect{0, 0, 100, 50}, 16, tfReadingOrder | tfCentre)[0].rect.left,
            21);
}

TEST(TextLayout, LinesStackAndWholeLines) {
  const FontWidths f = TestFont();
  const TextLayout t = LayoutText("A\rB\rC", f, 1000, 0);
  auto p = PlaceLines(t, f, Rect{0, 0, 100, 40}, 15, 0);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].rect.top, 15);
  EXPECT_EQ(p[2].rect.top, 30);
  // The third line (30..46) does not fit into 40 pixels.
  p = PlaceLines(t, f, Rect{0, 0, 100, 40}, 15, tfWholeLines);
  EXPECT_EQ(p.size(), 2u);
  // Bottom-aligned block of 46 pixels in 40: the first line starts above the rectangle.
  p = PlaceLines(t, f, Rect{0, 0, 100, 40}, 15, tfWholeLines | tfBottom);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].index, 1);
}

TEST(TextLayout, Rotation) {
  FontWidths f = TestFont();
  const TextLayout t = LayoutText("AB\rC", f, 1000, 0);  // widths 20 and 10
  const Rect r{0, 0, 100, 200};
  struct Case {
    int32_t rot;
    Rect first, second;
    int32_t ox, oy;
  };
  const Case cases[] = {
      {rot0, {0, 0, 20, 16}, {0, 16, 10, 32}, 0, 0},
      {rot90, {0, 180, 16, 200}, {16, 190, 32, 200}, 0, 200},  // up from the bottom-left
      {rot180, {80, 184, 100, 200}, {90, 168, 100, 184}, 100, 200},
      {rot270, {84, 0, 100, 20}, {68, 0, 84, 10}, 100, 0},  // down from the top-right
  };
  for (const Case& c : cases) {
    f.rotation = c.rot;
    const auto p = PlaceLines(t, f, r, 16, 0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].rect, c.first) << c.rot;
    EXPECT_EQ(p[1].rect, c.second) << c.rot;
    EXPECT_EQ(p[0].origins[0][0], c.ox) << c.rot;
    EXPECT_EQ(p[0].origins[0][1], c.oy) << c.rot;
  }
  TextResult res;
  res.widest = 20;
  res.totalHeight = 32;
  res.state = rot0;
  EXPECT_EQ(TextBoxSize(res), (Rect{0, 0, 20, 32}));
  res.state = rot270;
  EXPECT_EQ(TextBoxSize(res), (Rect{0, 0, 32, 20}));
}
