// Tests of the text output engine in a memory DC, with expectations from the font's own metrics.
#include "uninstaller/support/textout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/uninstaller/support/dib_canvas.h"
#include "uninstaller/support/drawing.h"

using namespace tideout;

namespace {

// Draws and measures text through TextDraw on an in-memory canvas and compares the outcome with
// figures read from the same DC's selected font, so widths are not written down as fixed numbers.
// A test builds a TextCanvas, calls TextDraw with tfDraw or without it to measure only, and then
// checks the TextResult or scans the canvas pixels for ink. The later tests leave the canvas
// aside: they follow TTxt_Font through change notifications and ownership of its GDI font, and
// check the unit and bitmap helpers against worked sizes.
constexpr COLORREF kWhite = RGB(255, 255, 255);

LOGFONTA Face(const char* face, int height, BYTE charset = DEFAULT_CHARSET, int escapement = 0) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = charset;
  // Both angles are in tenths of a degree, counterclockwise, so 900 is a quarter turn. They are
  // kept equal so that the glyphs turn together with the baseline.
  lf.lfEscapement = lf.lfOrientation = escapement;
  // Without antialiasing a glyph leaves no grey edge pixels, which the exact colour comparisons of
  // the pixel checks would count as ink.
  lf.lfQuality = NONANTIALIASED_QUALITY;
  strcpy(lf.lfFaceName, face);
  return lf;
}

// A canvas with a font selected, black text on white.
class TextCanvas : public DibCanvas {
 public:
  TextCanvas(int w, int h, const LOGFONTA& lf) : DibCanvas(w, h) {
    LOGFONTA copy = lf;
    font_ = FontCreate(copy);
    old_ = SelectObject(dc(), font_);
    SetTextColor(dc(), RGB(0, 0, 0));
    // TextDraw fills each line's cell with the current brush unless tfNoLineFill is given. A white
    // brush keeps that fill from showing up as ink.
    SelectObject(dc(), GetStockObject(WHITE_BRUSH));
    Clear(kWhite);
    // Must follow the selection of the font, since it describes whatever font the DC holds at that
    // moment.
    GetTextMetricsA(dc(), &tm);
  }
  ~TextCanvas() {
    // A font still selected into a DC cannot be deleted, so the previous one goes back first. The
    // DC belongs to the base class, whose destructor runs after this body.
    SelectObject(dc(), old_);
    DeleteObject(font_);
  }
  // A is the space before the glyph, B its ink and C the space after it; A and C are negative
  // where the glyph overhangs. The call works for TrueType fonts only, and on failure the widths
  // stay 0.
  ABC Abc(unsigned char ch) const {
    ABC abc{};
    GetCharABCWidthsA(dc(), ch, ch, &abc);
    return abc;
  }
  int Extent(const std::string& s) const {
    SIZE sz{};
    TextExtent(s, dc(), sz);
    return sz.cx;
  }
  // Width that the engine gives a run of text without tabs: its extent, plus the first
  // character's left overhang, less the last character's right bearing.
  int LineWidth(const std::string& s) const {
    // The text must not be empty, as it has no first or last character then. The empty case in the
    // line break table therefore gives its width as a plain 0.
    const ABC first = Abc(s.front()), last = Abc(s.back());
    // With an extent of 20, a first A of -2 and a last C of -3 the width is 20 + 2 + 3 = 25. A
    // positive A adds nothing, while a positive C makes the line narrower.
    return Extent(s) + (first.abcA < 0 ? -first.abcA : 0) - last.abcC;
  }
  // Leftmost and rightmost columns with any non-white pixel in rows [y0, y1); -1 when none.
  void InkColumns(int y0, int y1, int& left, int& right) const {
    left = right = -1;
    // Columns are visited from left to right, so the first one with ink sets left and each later
    // one moves right. One inked pixel settles a column.
    for (int x = 0; x < width(); ++x)
      for (int y = y0; y < y1; ++y)
        if (Pixel(x, y) != kWhite) {
          if (left < 0) left = x;
          right = x;
          break;
        }
  }
  TEXTMETRICA tm{};

 private:
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A negative height asks for the character height without internal leading. The line cell can be
// taller than 16, which is why the tests take line heights from tm.tmHeight.
const LOGFONTA kSans = Face("DejaVu Sans", -16);

}  // namespace

TEST(TextDraw, MeasuresOneLineFromTheFontsWidths) {
  TextCanvas c(300, 60, kSans);
  ASSERT_TRUE(c.ok());
  // The expected widths come from the ABC widths, which exist only for TrueType fonts; with
  // another font they would all be 0.
  ASSERT_TRUE(c.tm.tmPitchAndFamily & TMPF_TRUETYPE);
  TextResult res;
  const Rect box{0, 0, 300, 60};
  TextDraw("Hello, world", 0, 0, c.dc(), 0, &res, &box);
  EXPECT_EQ(res.lineCount, 1);
  EXPECT_EQ(res.widest, c.LineWidth("Hello, world"));
  EXPECT_EQ(res.totalHeight, c.tm.tmHeight);
  EXPECT_EQ(res.fontHeight, c.tm.tmHeight);
  EXPECT_EQ(res.descent, c.tm.tmDescent);
  EXPECT_EQ(res.mostChars, 12);
  EXPECT_EQ(res.state, rot0);
  EXPECT_EQ(TextBoxSize(res), (Rect{0, 0, res.widest, res.totalHeight}));
  EXPECT_TRUE(RectIsZero(res.bounds));  // nothing drawn
  // Measuring draws nothing.
  int l, r;
  c.InkColumns(0, 60, l, r);
  EXPECT_EQ(l, -1);
}

TEST(TextDraw, LineBreaksAndSpacing) {
  TextCanvas c(400, 200, kSans);
  const int h = c.tm.tmHeight;
  // Just wide enough for "one two", so that "three" has to move to a second line.
  const int wrap = c.Extent("one two") + 1;
  struct Case {
    std::string text;
    int32_t spacing;
    uint32_t format;
    int32_t lines, widest, total;
  };
  // A negative spacing is a percentage of the font height, rounded to the nearest pixel; a
  // positive one adds pixels. It applies between lines, and the last line counts with its plain
  // height. With h = 19, -150 gives a step of (2850 + 50) / 100 = 29 and a total of 48, while 2
  // gives 21 + 19 = 40.
  const Case cases[] = {
      {"one two three", 0, 0, 2, c.LineWidth("one two"), 2 * h},
      {"one two three", -150, 0, 2, c.LineWidth("one two"), h + (h * 150 + 50) / 100},
      {"one two three", 2, 0, 2, c.LineWidth("one two"), 2 * h + 2},
      {"one two three", 0, tfNoWrap, 1, c.LineWidth("one two three"), h},
      {"A\r\nB", 0, 0, 2, std::max(c.LineWidth("A"), c.LineWidth("B")), 2 * h},
      {"A\rB", 0, 0, 2, std::max(c.LineWidth("A"), c.LineWidth("B")), 2 * h},
      {"A\nB", 0, 0, 1, c.LineWidth("A\nB"), h},  // the line feed is a glyph of the line
      {"", 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    TextResult res;
    TextDraw(k.text, wrap, k.spacing, c.dc(), k.format, &res, nullptr);
    EXPECT_EQ(res.lineCount, k.lines) << k.text;
    EXPECT_EQ(res.widest, k.widest) << k.text;
    EXPECT_EQ(res.totalHeight, k.total) << k.text;
  }
  // A wrap width of 0 takes the rectangle's width.
  TextResult res;
  const Rect box{0, 0, wrap, 200};
  TextDraw("one two three", 0, 0, c.dc(), 0, &res, &box);
  EXPECT_EQ(res.lineCount, 2);
}

TEST(TextDraw, LongWordsOverflowBreakOrWiden) {
  TextCanvas c(400, 200, kSans);
  const std::string word = "abcdefghijklmnopqrstuvwxyz";
  // Eight letters fit, so the 26-letter word cannot stay within one line and has no space to break
  // at.
  const int wrap = c.Extent("abcdefgh");
  TextResult res;
  TextDraw("ab " + word, wrap, 0, c.dc(), 0, &res, nullptr);
  EXPECT_EQ(res.lineCount, 2);
  EXPECT_EQ(res.widest, c.LineWidth(word));  // overflows
  TextDraw("ab " + word, wrap, 0, c.dc(), tfBreakWords, &res, nullptr);
  // The exact number of pieces depends on the letter widths, so only a lower bound is checked:
  // "ab" and at least three pieces of the word.
  EXPECT_GE(res.lineCount, 4);
  EXPECT_LE(res.widest, wrap);
  TextDraw("ab " + word, wrap, 0, c.dc(), tfWidenWrap, &res, nullptr);
  EXPECT_EQ(res.lineCount, 2);
  EXPECT_EQ(res.widest, c.LineWidth(word));
  // With both flags the word is still cut, so tfBreakWords takes precedence over widening.
  TextDraw("ab " + word, wrap, 0, c.dc(), tfWidenWrap | tfBreakWords, &res, nullptr);
  EXPECT_GE(res.lineCount, 4);
}

TEST(TextDraw, TabsGoToStopsOf48Pixels) {
  TextCanvas c(300, 40, kSans);
  const ABC b = c.Abc('b');
  TextResult res;
  TextDraw("a\tb", 0, 0, c.dc(), tfNoWrap, &res, nullptr);
  // The last segment starts at the stop and is as wide as the advance of 'b' less its right
  // bearing: A + B + C - C = A + B. The width of 'a' does not matter, as it ends before the stop.
  EXPECT_EQ(res.widest, kTabWidth + b.abcA + static_cast<int>(b.abcB));
  // Drawn: the 'b' begins at the stop.
  const Rect box{0, 0, 300, 40};
  TextDraw("a\tb", 0, 0, c.dc(), tfDraw | tfNoLineFill, &res, &box);
  int l, r;
  c.InkColumns(0, 40, l, r);
  EXPECT_LT(l, kTabWidth / 2);
  // The last inked column is one less than the right edge; a pixel either way is allowed for how
  // the glyph is rasterised.
  EXPECT_NEAR(r, kTabWidth + b.abcA + static_cast<int>(b.abcB) - 1, 1);
  // No ink between the 'a' and the stop.
  bool gap = true;
  // The scan leaves a pixel free next to each glyph, so that only ink well inside the gap fails
  // the test.
  for (int x = c.LineWidth("a") + 1; x < kTabWidth + b.abcA - 1; ++x)
    for (int y = 0; y < 40; ++y) gap = gap && c.Pixel(x, y) == kWhite;
  EXPECT_TRUE(gap);
}

TEST(TextDraw, HundredsOfTabsOnOneLine) {
  TextCanvas c(600, 40, kSans);
  std::string text;
  for (int k = 0; k < 500; ++k) text += "x\t";
  text += "end";
  TextResult res;
  const Rect box{0, 0, 600, 40};
  // The line is 500 * 48 = 24000 pixels wide on a canvas of 600, so nearly all of it falls outside
  // the box, yet the results still describe the whole line.
  TextDraw(text, 0, 0, c.dc(), tfDraw | tfNoWrap | tfClip, &res, &box);
  EXPECT_EQ(res.lineCount, 1);
  EXPECT_EQ(res.widest, 500 * kTabWidth + c.LineWidth("end"));
  // Tabs count as characters: 500 pairs of "x" and tab plus "end" make 1003.
  EXPECT_EQ(res.mostChars, static_cast<int32_t>(text.size()));
  // The first few x's are drawn, one per stop.
  for (int k = 1; k < 10; ++k) {
    bool ink = false;
    for (int x = k * kTabWidth; x < k * kTabWidth + 12; ++x)
      for (int y = 0; y < 40; ++y) ink = ink || c.Pixel(x, y) != kWhite;
    EXPECT_TRUE(ink) << k;
  }
  // Wrapped instead, the line breaks after every tab.
  TextDraw(text, 100, 0, c.dc(), 0, &res, nullptr);
  // The stops within 100 pixels are 48 and 96, so a line holds at most two tabs and 500 tabs need
  // at least 250 lines.
  EXPECT_GE(res.lineCount, 250);
  EXPECT_LE(res.widest, 100);
}

TEST(TextDraw, AlignmentInTheRectangle) {
  TextCanvas c(201, 100, kSans);
  const Rect box{0, 0, 201, 100};
  const int w = c.LineWidth("Mid");
  const int h = c.tm.tmHeight;
  struct Case {
    uint32_t format;
    Rect want;
  };
  const Case cases[] = {
      {0, {0, 0, w, h}},
      {tfRight, {201 - w, 0, 201, h}},
      {tfCentre, {(201 - w) >> 1, 0, ((201 - w) >> 1) + w, h}},
      {tfBottom, {0, 100 - h, w, 100}},
      {tfVCentre | tfCentre,
       {(201 - w) >> 1, (100 - h) >> 1, ((201 - w) >> 1) + w, ((100 - h) >> 1) + h}},
  };
  for (const Case& k : cases) {
    TextResult res;
    // The bounds are filled in only when drawing; a measuring call leaves them zero.
    TextDraw("Mid", 0, 0, c.dc(), tfDraw | k.format, &res, &box);
    EXPECT_EQ(res.bounds, k.want) << std::hex << k.format;
  }
  // Centred in a box narrower than the text: the difference is negative and rounds down.
  TextResult res;
  const Rect narrow{0, 0, 5, 100};
  TextDraw("Mid", 0, 0, c.dc(), tfDraw | tfCentre | tfNoWrap, &res, &narrow);
  // The shift rounds towards minus infinity, where a division would round towards zero. With w =
  // 30, -25 >> 1 is -13, while -25 / 2 is -12.
  EXPECT_EQ(res.bounds.left, (5 - w) >> 1);
}

TEST(TextDraw, BackgroundFillAndLineFill) {
  TextCanvas c(100, 60, kSans);
  SelectObject(c.dc(), GetCachedBrush(RGB(0, 0, 255)));
  const Rect box{10, 10, 90, 50};
  // Empty text has no lines, so whatever colour appears comes from tfFillRect alone. The result
  // pointer may be null.
  TextDraw("", 0, 0, c.dc(), tfDraw | tfFillRect, nullptr, &box);
  EXPECT_EQ(c.Pixel(10, 10), RGB(0, 0, 255));
  // The right and bottom edges are exclusive, so a box ending at 90 and 50 has its last pixel at
  // 89, 49.
  EXPECT_EQ(c.Pixel(89, 49), RGB(0, 0, 255));
  EXPECT_EQ(c.Pixel(9, 10), kWhite);
  // Without tfNoLineFill each line's cell is filled with the current brush.
  c.Clear(kWhite);
  SelectObject(c.dc(), GetCachedBrush(RGB(0, 255, 0)));
  TextResult res;
  TextDraw("ii", 0, 0, c.dc(), tfDraw, &res, &box);
  EXPECT_EQ(c.Pixel(box.left, box.top), RGB(0, 255, 0));
  EXPECT_EQ(c.Pixel(res.bounds.right - 1, res.bounds.bottom - 1), RGB(0, 255, 0));
  EXPECT_EQ(c.Pixel(res.bounds.right + 1, box.top), kWhite);
  // Takes the cached brush out of the DC before the canvas is torn down.
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
}

TEST(TextDraw, RightToLeftFontFollowsReadingOrder) {
  // Hebrew text in the Hebrew code page; the font's charset makes it right-to-left.
  const std::string shalom = "\xF9\xEC\xE5\xED";
  TextCanvas c(200, 40, Face("DejaVu Sans", -16, HEBREW_CHARSET));
  // The font mapper may answer with another charset, and then the font would not count as
  // right-to-left and the checks below would mean nothing.
  ASSERT_EQ(c.tm.tmCharSet, HEBREW_CHARSET);
  const Rect box{0, 0, 200, 40};
  TextDraw(shalom, 0, 0, c.dc(), tfDraw | tfNoLineFill | tfReadingOrder, nullptr, &box);
  int l, r;
  c.InkColumns(0, 40, l, r);
  EXPECT_GT(l, 100);
  // Up to four columns are left for the bearing of the glyph at the right edge.
  EXPECT_GE(r, 200 - 4);
  // Without tfReadingOrder it stays on the left.
  c.Clear(kWhite);
  TextDraw(shalom, 0, 0, c.dc(), tfDraw | tfNoLineFill, nullptr, &box);
  c.InkColumns(0, 40, l, r);
  EXPECT_LE(l, 4);
  EXPECT_LT(r, 100);
  // A left-to-right font with tfReadingOrder and tfRight is left-aligned.
  TextCanvas ltr(200, 40, kSans);
  TextDraw("abc", 0, 0, ltr.dc(), tfDraw | tfNoLineFill | tfReadingOrder | tfRight, nullptr, &box);
  ltr.InkColumns(0, 40, l, r);
  EXPECT_LE(l, 4);
}

TEST(TextDraw, PrefixesShowOneAmpersand) {
  const Rect box{0, 0, 120, 30};
  // Two canvases of the same size and font, so that the two spellings can be compared pixel by
  // pixel.
  TextCanvas prefixed(120, 30, kSans), plain(120, 30, kSans);
  TextResult a, b;
  TextDraw("A&&B", 0, 0, prefixed.dc(), tfDraw | tfNoLineFill | tfPrefix, &a, &box);
  TextDraw("A&B", 0, 0, plain.dc(), tfDraw | tfNoLineFill, &b, &box);
  EXPECT_EQ(a.widest, b.widest);
  int differing = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) differing += prefixed.Pixel(x, y) != plain.Pixel(x, y);
  EXPECT_EQ(differing, 0);
  // A single '&' takes no room; a trailing one neither.
  TextResult single;
  TextDraw("A&B", 0, 0, prefixed.dc(), tfPrefix, &single, &box);
  EXPECT_EQ(single.widest, prefixed.LineWidth("AB"));
  TextDraw("AB&", 0, 0, prefixed.dc(), tfPrefix, &single, &box);
  // The bearing taken off is that of 'B', the last character with any width, and not that of the
  // trailing '&'.
  EXPECT_EQ(single.widest, prefixed.Extent("AB") - prefixed.Abc('B').abcC);
}

TEST(TextDraw, RotatedFontsReportTheirTurn) {
  TextCanvas c(100, 200, Face("DejaVu Sans", -16, DEFAULT_CHARSET, 900));
  TextResult res;
  const Rect box{0, 0, 100, 200};
  TextDraw("Up", 0, 0, c.dc(), tfDraw | tfNoLineFill, &res, &box);
  EXPECT_EQ(res.state, rot90);
  // A quarter turn swaps the sides: the box is as wide as the lines are high and as high as the
  // widest line is long.
  EXPECT_EQ(TextBoxSize(res), (Rect{0, 0, res.totalHeight, res.widest}));
  // Drawn upward from the bottom-left corner.
  EXPECT_EQ(res.bounds, (Rect{0, 200 - res.widest, res.fontHeight, 200}));
  int l, r;
  c.InkColumns(0, 200, l, r);
  EXPECT_GE(l, 0);
  EXPECT_LT(r, res.fontHeight + 2);
  bool lowInk = false;
  for (int y = 200 - res.widest; y < 200; ++y)
    for (int x = 0; x < 100; ++x) lowInk = lowInk || c.Pixel(x, y) != kWhite;
  EXPECT_TRUE(lowInk);
  TextCanvas odd(100, 100, Face("DejaVu Sans", -16, DEFAULT_CHARSET, 450));
  TextDraw("x", 0, 0, odd.dc(), 0, &res, nullptr);
  // 450 is 45 degrees, none of the four quarter turns, and is reported as 0.
  EXPECT_EQ(res.state, 0);
}

TEST(TtxtFont, ChangesAndNotifications) {
  TTxt_Font font;
  EXPECT_EQ(font.Handle(), nullptr);
  EXPECT_EQ(font.PixelsPerInch(), ScreenPixelsPerInch());
  int changes = 0;
  font.OnChange = [&](TTxt_Font& f) {
    EXPECT_EQ(&f, &font);
    ++changes;
  };
  font.SetFaceName("DejaVu Sans");
  EXPECT_EQ(changes, 1);
  // A new object has no GDI font; the first change creates one.
  EXPECT_NE(font.Handle(), nullptr);
  EXPECT_STREQ(font.LogFont().lfFaceName, "DejaVu Sans");

  // lfFaceName has room for 32 characters with the terminator, so 31 is the longest name that
  // fits.
  font.SetFaceName(std::string(32, 'x'));  // too long: ignored
  EXPECT_EQ(changes, 1);
  EXPECT_STREQ(font.LogFont().lfFaceName, "DejaVu Sans");

  font.SetSize(12);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(font.Size(), 12);
  // At 96 pixels per inch 12 points are 12 * 96 / 72 = 16 pixels, stored as -16 because sizes mean
  // the character height.
  EXPECT_EQ(font.LogFont().lfHeight, -MulDiv(12, font.PixelsPerInch(), 72));
  font.SetSize(12);  // no change
  EXPECT_EQ(changes, 2);

  font.SetCharset(DEFAULT_CHARSET);  // the same as the logical font's: nothing
  EXPECT_EQ(changes, 2);

  // Three changes while updating give one notification when the update ends.
  font.SetUpdating(true);
  font.SetSize(14);
  font.SetCharset(ANSI_CHARSET);
  font.SetFaceName("Liberation Sans");
  EXPECT_EQ(changes, 2);
  font.SetUpdating(false);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(font.LogFont().lfCharSet, ANSI_CHARSET);
  EXPECT_STREQ(font.LogFont().lfFaceName, "Liberation Sans");
  font.SetUpdating(true);
  font.SetUpdating(false);  // nothing pending
  EXPECT_EQ(changes, 3);

  // The object owns its GDI font: recreating deletes the previous one.
  HFONT before = font.Handle();
  font.SetSize(20);
  EXPECT_EQ(GetObjectType(before), 0u);
  EXPECT_EQ(GetObjectType(font.Handle()), static_cast<DWORD>(OBJ_FONT));
}

TEST(TtxtFont, CreateFrom) {
  // The cast picks the constructor that takes a font handle. A null handle gives the fallback font
  // checked below.
  TTxt_Font fallback(static_cast<HFONT>(nullptr));
  EXPECT_NE(fallback.Handle(), nullptr);
  EXPECT_STREQ(fallback.LogFont().lfFaceName, "MS Sans Serif");
  EXPECT_EQ(fallback.LogFont().lfHeight, -11);

  LOGFONTA lf = Face("Liberation Sans", -20);
  HFONT source = CreateFontIndirectA(&lf);
  {
    // The inner block ends the copy's life before the source is checked, so a copy that deleted
    // the source would be noticed.
    TTxt_Font copy(source);
    EXPECT_NE(copy.Handle(), source);
    EXPECT_STREQ(copy.LogFont().lfFaceName, "Liberation Sans");
    EXPECT_EQ(copy.LogFont().lfHeight, -20);
    // At 96 pixels per inch a height of -20 gives 20 * 72 / 96 = 15 points.
    EXPECT_EQ(copy.Size(), -MulDiv(-20, 72, copy.PixelsPerInch()));
  }
  EXPECT_EQ(GetObjectType(source), static_cast<DWORD>(OBJ_FONT));  // not the copy's to delete
  DeleteObject(source);
}

TEST(TextHelpers, UnitsAndBitmaps) {
  EXPECT_EQ(PointsToHeight(12, 96), -16);
  EXPECT_EQ(HeightToPoints(-16, 96), 12);
  EXPECT_EQ(PointsToHeight(8, 120), -13);  // 13.33 rounds to 13
  int32_t v = 16;
  ScaleUnits(v);
  // 16 is the reference height of the scaling, so it turns into exactly the vertical dialog base
  // unit, which is the high word.
  EXPECT_EQ(v, HIWORD(GetDialogBaseUnits()));

  HBITMAP bmp = CreateBitmap(13, 7, 1, 32, nullptr);
  // Starting from -1 shows that both values are really written. The null bitmap further down must
  // likewise replace 13 and 7 with zeros.
  int32_t w = -1, h = -1;
  BitmapSize(bmp, w, h);
  EXPECT_EQ(w, 13);
  EXPECT_EQ(h, 7);
  DeleteObject(bmp);
  BitmapSize(nullptr, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // Rows are padded to whole 4-byte units: 10 pixels of 24 bits take 30 bytes, padded to 32. A
  // negative height, meaning top-down rows, counts by its absolute value. At 1 bit, 33 pixels need
  // 5 bytes, padded to 8.
  EXPECT_EQ(BitmapImageSize(10, 3, 24), 32 * 3);
  EXPECT_EQ(BitmapImageSize(10, -3, 24), 32 * 3);
  EXPECT_EQ(BitmapImageSize(33, 2, 1), 8 * 2);
  BITMAPINFOHEADER bi;
  BitmapInfoInit(bi, 10, -3, 24);
  EXPECT_EQ(bi.biSize, 40u);
  EXPECT_EQ(bi.biWidth, 10);
  // The header keeps the sign, which carries the row order, while biSizeImage uses the absolute
  // height: 32 * 3 = 96.
  EXPECT_EQ(bi.biHeight, -3);
  EXPECT_EQ(bi.biPlanes, 1);
  EXPECT_EQ(bi.biBitCount, 24);
  EXPECT_EQ(bi.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(bi.biSizeImage, 96u);
  EXPECT_EQ(bi.biXPelsPerMeter, 75);
  EXPECT_EQ(bi.biYPelsPerMeter, 75);
  EXPECT_EQ(bi.biClrUsed, 0u);
}
