// Text output engine: the font object, TextDraw (own line breaking and drawing) and bitmap helpers.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "uninstaller/support/rect.h"
#include "uninstaller/support/textlayout.h"

namespace tideout {

// -MulDiv(points, pixelsPerInch, 72) and its inverse.
int32_t PointsToHeight(int32_t points, int32_t pixelsPerInch);
int32_t HeightToPoints(int32_t height, int32_t pixelsPerInch);

// CreateFontIndirectA; when a font was made, lf is read back from it. Returns the font or null.
HFONT FontCreate(LOGFONTA& lf);

// The logical font every new font object starts from: 11 pixels high, "MS Sans Serif".
LOGFONTA DefaultLogFont();

// A logical font with its GDI font, its size in points and a change notification. The object
// owns the GDI font: recreating deletes the previous one, destroying the object the last one.
class TTxt_Font {
 public:
  TTxt_Font() { Create(); }
  explicit TTxt_Font(HFONT from) { CreateFrom(from); }
  ~TTxt_Font() { Destroy(); }
  TTxt_Font(const TTxt_Font&) = delete;
  TTxt_Font& operator=(const TTxt_Font&) = delete;

  // Screen resolution and charset 1; the default logical font, no GDI font yet.
  void Create();
  // Create, then Assign(from); without a resulting font, the default logical font.
  void CreateFrom(HFONT from);
  // Deletes the GDI font.
  void Destroy();

  // Takes the logical font of font (when it can be read) and recreates.
  void Assign(HFONT font);
  void SetLogFont(const LOGFONTA& lf);
  // Ignored for names of 32 characters or more; otherwise sets the face and the charset field.
  void SetFaceName(std::string_view name);
  void SetCharset(BYTE charset);
  void SetSize(int32_t points);
  // While updating, changes are only marked; ending the update sends a pending change.
  void SetUpdating(bool updating);

  HFONT Handle() const { return handle_; }
  int32_t Size() const { return size_; }
  int32_t PixelsPerInch() const { return pixelsPerInch_; }
  BYTE Charset() const { return charset_; }
  const LOGFONTA& LogFont() const { return lf_; }
  bool Updating() const { return updating_; }

  COLORREF colour = 0;  // text colour for those who draw with this font
  // Called after each change with the font that changed.
  std::function<void(TTxt_Font&)> OnChange;

 private:
  void Recreate();
  void Changed();

  HFONT handle_ = nullptr;
  int32_t size_ = 0;
  int32_t pixelsPerInch_ = 96;
  BYTE charset_ = DEFAULT_CHARSET;
  LOGFONTA lf_{};
  bool updating_ = false;
  bool changePending_ = false;
};

// Vertical resolution of the screen (LOGPIXELSY), read once.
int32_t ScreenPixelsPerInch();
// value = MulDiv(value, vertical dialog base unit, 16).
void ScaleUnits(int32_t& value);

// GetTextExtentPoint32A of the whole text.
void TextExtent(std::string_view text, HDC dc, SIZE& size);

// Reads what the layout needs of the DC's current font: one width record per code 0-255
// (single-byte codes only: a multibyte charset is measured byte by byte), metrics, reading
// direction and rotation.
void LoadFontWidths(HDC dc, FontWidths& font);

// Lays out text in the DC's font and draws it (tfDraw) or only measures it. A wrap width of 0 or
// less means the rectangle's extent along the text; spacing >= 0 is added to the font height,
// -p gives p percent of it. result and r may be null.
void TextDraw(std::string_view text, int32_t wrap, int32_t spacing, HDC dc, uint32_t format,
              TextResult* result, const Rect* r);

// FillRect with the DC's current brush.
void FillRectCurrentBrush(const Rect& r, HDC dc);

// Size of a bitmap (0 x 0 when it cannot be read).
void BitmapSize(HBITMAP bitmap, int32_t& width, int32_t& height);
// Bytes of an image: rows of whole 4-byte units, times |height|.
int32_t BitmapImageSize(int32_t width, int32_t height, int32_t bitsPerPixel);
// An uncompressed BITMAPINFOHEADER of that size and depth, 75 pixels per metre.
void BitmapInfoInit(BITMAPINFOHEADER& header, int32_t width, int32_t height, int32_t bitsPerPixel);

}  // namespace tideout
