// Line breaking and placement of the text output engine over a per-character width table.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "uninstaller/support/rect.h"

namespace tideout {

// Format bits of TextDraw.
enum : uint32_t {
  tfFillRect = 0x02,         // before drawing, fill the rectangle with the DC's current brush
  tfClip = 0x04,             // clip the text (and line backgrounds) to the rectangle
  tfNoLineFill = 0x08,       // do not fill each line's background
  tfDraw = 0x10,             // draw (without it the text is only measured)
  tfWholeLines = 0x40,       // skip lines that do not fit vertically
  tfRight = 0x100,           // horizontal alignment: right
  tfCentre = 0x200,          // horizontal alignment: centre
  tfBottom = 0x400,          // vertical alignment of the block: bottom
  tfVCentre = 0x800,         // vertical alignment of the block: centre
  tfNoWrap = 0x1000,         // no automatic line breaks
  tfWidenWrap = 0x2000,      // widen the wrap width to the longest unbreakable word
  tfBreakWords = 0x4000,     // break a word that does not fit anywhere (cancels tfWidenWrap)
  tfCountBlank = 0x8000,     // only lines holding more than spaces and tabs count
  tfReadingOrder = 0x10000,  // horizontal alignment follows the font's reading direction
  tfPrefix = 0x20000,        // '&' prefixes; lines drawn with DrawTextA
};

// Rotation bits of the result's state word: 0, 90, 180 and 270 degrees.
enum : int32_t { rot0 = 1, rot90 = 2, rot180 = 4, rot270 = 8 };

inline constexpr int32_t kTabWidth = 48;

// Width record of one character code.
struct CharWidth {
  int32_t c = 0;              // right bearing C (0 for fonts without ABC widths)
  int32_t advance = 0;        // A + B + C
  int32_t leftOverhang = 0;   // -A when A < 0
  int32_t rightOverhang = 0;  // -C when C < 0
};

// What the layout needs of the DC's font.
struct FontWidths {
  std::array<CharWidth, 256> chars{};
  int32_t height = 0;          // tmHeight
  int32_t descent = 0;         // tmDescent
  int32_t italicOverhang = 0;  // tmOverhang of an italic font
  int32_t extra = 0;           // added to every character's advance
  bool rightToLeft = false;    // Hebrew or Arabic charset
  int32_t rotation = rot0;     // rot* bit, or 0 for an escapement laid out unrotated
};

// One run of characters between tabs, at x from the line's start.
struct TextSegment {
  int32_t first = 0;
  int32_t count = 0;
  int32_t x = 0;
  int32_t width = 0;
};

struct TextLine {
  int32_t first = 0;  // first character
  int32_t end = 0;    // one past the last character on the line
  int32_t width = 0;
  bool hasText = false;               // holds a character other than spaces and tabs
  std::vector<TextSegment> segments;  // as many as the line's tabs call for
};

struct TextLayout {
  std::vector<TextLine> lines;  // every finished line
  int32_t lineCount = 0;        // number of the last line that counts
  int32_t widest = 0;
  int32_t mostChars = 0;
  int32_t wrap = 0;  // the wrap width used (widened by tfWidenWrap)
};

// Breaks text into lines for the wrap width.
TextLayout LayoutText(std::string_view text, const FontWidths& font, int32_t wrap, uint32_t format);

// Distance between line tops: spacing >= 0 is added to the font height, -p gives p percent of it.
int32_t LineHeight(int32_t fontHeight, int32_t spacing);
// Height of the block: 0 for no line, else font height + (lines - 1) x line height.
int32_t BlockHeight(int32_t lineCount, int32_t fontHeight, int32_t lineHeight);

// Where a line goes on the device: its rectangle and the origin of each segment.
struct PlacedLine {
  int32_t index = 0;                            // into TextLayout::lines
  Rect rect;                                    // the line's cell, normalised
  std::vector<std::array<int32_t, 2>> origins;  // device point of each segment's start
};

// Places the counted lines in the rectangle by the alignment bits and the rotation; lines that
// tfWholeLines leaves out are not returned.
std::vector<PlacedLine> PlaceLines(const TextLayout& layout, const FontWidths& font, const Rect& r,
                                   int32_t lineHeight, uint32_t format);

// The eleven values TextDraw reports.
struct TextResult {
  int32_t lineCount = 0;
  int32_t widest = 0;
  int32_t totalHeight = 0;
  int32_t fontHeight = 0;
  int32_t mostChars = 0;
  int32_t state = 0;  // low four bits: the rot* bit
  int32_t descent = 0;
  Rect bounds;  // union of the drawn lines
};

// {0, 0, widest, total height}, exchanged for text turned by 90 or 270 degrees.
Rect TextBoxSize(const TextResult& result);

}  // namespace tideout
