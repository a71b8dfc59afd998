// Text output engine: the font object, TextDraw (own line breaking and drawing) and bitmap helpers.
#include "uninstaller/support/textout.h"

#include <algorithm>
#include <cstring>

#include "uninstaller/support/drawing.h"
#include "uninstaller/support/memblock.h"

namespace tideout {

namespace {

// Values of the screen read once for every window of the thread.
struct TextUnit {
  int32_t baseX = 8;
  int32_t baseY = 16;
  int32_t pixelsPerInch = 96;
};

// The lambda runs on the first call and its result lasts for the rest of the run, so a later
// change of the screen's resolution is not seen here. The defaults 8, 16 and 96 stay wherever a
// query gives nothing.
const TextUnit& Unit() {
  static const TextUnit unit = [] {
    TextUnit u;
    const LONG base = GetDialogBaseUnits();
    if (base) {
      u.baseX = LOWORD(base);
      u.baseY = HIWORD(base);
    }
    if (HDC dc = GetDC(nullptr)) {
      if (int ppi = GetDeviceCaps(dc, LOGPIXELSY); ppi > 0) u.pixelsPerInch = ppi;
      ReleaseDC(nullptr, dc);
    }
    return u;
  }();
  return unit;
}

}  // namespace

// GDI takes a negative height as the character height without internal leading, a positive one as
// the cell height. At 96 pixels per inch 8 points give MulDiv(8, 96, 72) = 11, so -11;
// HeightToPoints turns -11 into 8.25, rounded to 8.
int32_t PointsToHeight(int32_t points, int32_t pixelsPerInch) {
  return -MulDiv(points, pixelsPerInch, 72);
}

int32_t HeightToPoints(int32_t height, int32_t pixelsPerInch) {
  return -MulDiv(height, 72, pixelsPerInch);
}

HFONT FontCreate(LOGFONTA& lf) {
  HFONT font = CreateFontIndirectA(&lf);
  if (font) GetObjectA(font, sizeof(LOGFONTA), &lf);
  return font;
}

LOGFONTA DefaultLogFont() {
  LOGFONTA lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  return lf;
}

// TTxt_Font ------------------------------------------------------------------------------------

void TTxt_Font::Create() {
  pixelsPerInch_ = Unit().pixelsPerInch;
  charset_ = DEFAULT_CHARSET;
  lf_ = DefaultLogFont();
  size_ = HeightToPoints(lf_.lfHeight, pixelsPerInch_);
}

void TTxt_Font::CreateFrom(HFONT from) {
  Create();
  Assign(from);
  if (!handle_) SetLogFont(DefaultLogFont());
}

void TTxt_Font::Destroy() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

// Only the description is copied, so the font passed in stays the caller's to delete. When it
// cannot be read, the current font stays and no change is sent.
void TTxt_Font::Assign(HFONT font) {
  LOGFONTA lf{};
  if (font && GetObjectA(font, sizeof(LOGFONTA), &lf) == sizeof(LOGFONTA)) {
    lf_ = lf;
    Recreate();
  }
}

void TTxt_Font::SetLogFont(const LOGFONTA& lf) {
  lf_ = lf;
  Recreate();
}

void TTxt_Font::SetFaceName(std::string_view name) {
  // The longest name accepted has 31 characters, which leaves a zero of the cleared array as
  // terminator; the view itself need not end in one.
  if (name.size() >= LF_FACESIZE) return;
  std::memset(lf_.lfFaceName, 0, sizeof lf_.lfFaceName);
  std::memcpy(lf_.lfFaceName, name.data(), name.size());
  // charset_ holds what SetCharset last stored, or DEFAULT_CHARSET, so a charset that came with
  // Assign or SetLogFont gives way to it here.
  lf_.lfCharSet = charset_;
  Recreate();
}

void TTxt_Font::SetCharset(BYTE charset) {
  if (charset == lf_.lfCharSet) return;
  charset_ = charset;
  lf_.lfCharSet = charset;
  Recreate();
}

void TTxt_Font::SetSize(int32_t points) {
  if (points == size_) return;
  lf_.lfHeight = PointsToHeight(points, pixelsPerInch_);
  Recreate();
}

// The GDI font is replaced at once even while updating; only OnChange waits, and several changes
// then end in one call.
void TTxt_Font::SetUpdating(bool updating) {
  updating_ = updating;
  if (!updating_ && changePending_) Changed();
}

// The setters that change lf_ end here. A handle taken from Handle() earlier is dead afterwards,
// so it must not be kept or left selected in a device context. Changed comes last so that OnChange
// already sees the new handle and size.
void TTxt_Font::Recreate() {
  Destroy();
  handle_ = FontCreate(lf_);
  size_ = HeightToPoints(lf_.lfHeight, pixelsPerInch_);
  Changed();
}

void TTxt_Font::Changed() {
  if (updating_) {
    changePending_ = true;
    return;
  }
  changePending_ = false;
  if (OnChange) OnChange(*this);
}

// Unit helpers --------------------------------------------------------------------------------

int32_t ScreenPixelsPerInch() { return Unit().pixelsPerInch; }

void ScaleUnits(int32_t& value) { value = MulDiv(value, Unit().baseY, 16); }

void TextExtent(std::string_view text, HDC dc, SIZE& size) {
  size = SIZE{0, 0};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
}

void FillRectCurrentBrush(const Rect& r, HDC dc) {
  const RECT rc = ToRECT(r);
  FillRect(dc, &rc, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
}

// TextDraw ------------------------------------------------------------------------------------

void LoadFontWidths(HDC dc, FontWidths& font) {
  LOGFONTA lf{};
  GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const bool trueType = tm.tmPitchAndFamily & TMPF_TRUETYPE;

  bool measured = false;
  if (trueType) {
    ABC abc[256];
    if (GetCharABCWidthsA(dc, 0, 255, abc)) {
      for (int k = 0; k < 256; ++k) {
        const ABC& w = abc[k];
        // The advance width is A + B + C, and negative bearings are also kept as positive
        // overhangs: A = -1, B = 7, C = -2 gives {-2, 4, 1, 2}.
        font.chars[k] = CharWidth{w.abcC, w.abcA + static_cast<int32_t>(w.abcB) + w.abcC,
                                  w.abcA < 0 ? -w.abcA : 0, w.abcC < 0 ? -w.abcC : 0};
      }
      measured = true;
    }
  }
  if (!measured) {
    INT widths[256] = {};
    GetCharWidthA(dc, 0, 255, widths);
    // Used for fonts other than TrueType and when the ABC query fails. These widths include the
    // overhang that GDI adds once per string, so it is taken off each character.
    for (int k = 0; k < 256; ++k) font.chars[k] = CharWidth{0, widths[k] - tm.tmOverhang, 0, 0};
  }

  font.height = tm.tmHeight;
  font.descent = tm.tmDescent;
  int extra = GetTextCharacterExtra(dc);
  // 0x80000000 is how GetTextCharacterExtra reports failure.
  if (extra == static_cast<int>(0x80000000)) extra = 0;
  font.extra = extra + ((trueType && tm.tmWeight >= FW_BOLD) ? tm.tmOverhang : 0);
  font.italicOverhang = tm.tmItalic ? tm.tmOverhang : 0;
  font.rightToLeft = tm.tmCharSet == HEBREW_CHARSET || tm.tmCharSet == ARABIC_CHARSET;
  font.rotation = rot0;
  if (trueType) {
    switch (lf.lfEscapement) {
      case 0: font.rotation = rot0; break;
      case 900: font.rotation = rot90; break;
      case 1800: font.rotation = rot180; break;
      case 2700: font.rotation = rot270; break;
      default: font.rotation = 0; break;  // laid out unrotated, no rotation bit
    }
  }
}

void TextDraw(std::string_view text, int32_t wrap, int32_t spacing, HDC dc, uint32_t format,
              TextResult* result, const Rect* r) {
  FontWidths font;
  LoadFontWidths(dc, font);
  const Rect box = r ? *r : Rect{};
  const bool drawing = format & tfDraw;
  int previousBkMode = 0;
  if (drawing) {
    // The background is filled once for the whole box, and the flag is dropped before format goes
    // on to the layout and line placement.
    if (format & tfFillRect) {
      FillRectCurrentBrush(box, dc);
      format &= ~tfFillRect;
    }
    previousBkMode = SetBkMode(dc, TRANSPARENT);
  }

  const int32_t lineHeight = LineHeight(font.height, spacing);
  // Lines turned by 90 or 270 degrees run vertically, so they wrap at the box height: a 200 by 50
  // box wraps at 50.
  const bool turned = font.rotation == rot90 || font.rotation == rot270;
  if (wrap <= 0) wrap = turned ? RectHeight(box) : RectWidth(box);
  const TextLayout layout = LayoutText(text, font, wrap, format);

  Rect bounds;
  if (drawing) {
    const RECT clip = ToRECT(box);
    const UINT options =
        ((format & tfClip) ? ETO_CLIPPED : 0) | (font.rightToLeft ? ETO_RTLREADING : 0);
    const bool prefix = format & tfPrefix;
    int savedDC = 0;
    // DrawTextA runs with DT_NOCLIP, so the device context has to do the clipping.
    // IntersectClipRect can only narrow the region already there, and RestoreDC brings that back
    // after the last line.
    if (prefix && (format & tfClip)) {
      savedDC = SaveDC(dc);
      IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    }
    bool first = true;
    for (const PlacedLine& p : PlaceLines(layout, font, box, lineHeight, format)) {
      const TextLine& line = layout.lines[p.index];
      // FillRect knows nothing of ETO_CLIPPED, so with tfClip the line's rectangle is cut to the
      // box first.
      if (!(format & tfNoLineFill))
        FillRectCurrentBrush((format & tfClip) ? RectIntersect(p.rect, box) : p.rect, dc);
      for (size_t s = 0; s < line.segments.size(); ++s) {
        const TextSegment& seg = line.segments[s];
        if (seg.count <= 0) continue;
        const char* chars = text.data() + seg.first;
        const int32_t x = p.origins[s][0], y = p.origins[s][1];
        if (prefix) {
          // DrawTextA interprets the '&' prefixes; its rectangle must hold the whole segment.
          RECT rc{x, y, x + seg.width + font.height, y + font.height};
          DrawTextA(dc, chars, seg.count, &rc, DT_NOCLIP);
        } else {
          ExtTextOutA(dc, x, y, options, &clip, chars, static_cast<UINT>(seg.count), nullptr);
        }
      }
      bounds = first ? p.rect : RectUnion(bounds, p.rect);
      first = false;
    }
    if (savedDC) RestoreDC(dc, savedDC);
    SetBkMode(dc, previousBkMode);
  }

  if (result) {
    result->lineCount = layout.lineCount;
    result->widest = layout.widest;
    result->totalHeight = BlockHeight(layout.lineCount, font.height, lineHeight);
    result->fontHeight = font.height;
    result->mostChars = layout.mostChars;
    result->state = font.rotation;
    result->descent = font.descent;
    result->bounds = bounds;
  }
}

// Bitmaps -------------------------------------------------------------------------------------

void BitmapSize(HBITMAP bitmap, int32_t& width, int32_t& height) {
  BITMAP bm{};
  if (bitmap && GetObjectA(bitmap, sizeof bm, &bm)) {
    width = bm.bmWidth;
    height = bm.bmHeight;
  } else {
    width = height = 0;
  }
}

int32_t BitmapImageSize(int32_t width, int32_t height, int32_t bitsPerPixel) {
  // The sign of the height only tells the row order, so it is dropped. 10 by -5 at 24 bits: 30
  // bytes per row become 32, times 5 is 160.
  return AlignedSize(width, bitsPerPixel, 4) * (height < 0 ? -height : height);
}

void BitmapInfoInit(BITMAPINFOHEADER& header, int32_t width, int32_t height, int32_t bitsPerPixel) {
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  // The sign is kept: a positive height means rows from the bottom up, a negative one from the top
  // down.
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitsPerPixel);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(BitmapImageSize(width, height, bitsPerPixel));
  header.biXPelsPerMeter = 75;
  header.biYPelsPerMeter = 75;
}

}  // namespace tideout
