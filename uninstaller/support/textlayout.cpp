// Line breaking and placement of the text output engine over a per-character width table.
#include "uninstaller/support/textlayout.h"

#include <algorithm>

namespace tideout {

namespace {

// Floor division, so that tab stops stay multiples of the tab width for any position.
int32_t NextTabStop(int32_t pos) {
  int64_t q = pos / kTabWidth;
  if (pos < 0 && pos % kTabWidth != 0) --q;
  return static_cast<int32_t>((q + 1) * kTabWidth);
}

// A place where the line may end: its width there, where the line ends and where the next starts.
struct BreakPoint {
  bool have = false;
  int32_t width = 0;
  int32_t end = 0;
  int32_t next = 0;
};

// Lays out one line from start (start < text length). Returns false when tfWidenWrap asks for a
// wider wrap width (widenTo) and the whole layout has to start again.
bool LayoutLine(std::string_view text, const FontWidths& f, int32_t wrap, uint32_t format,
                int32_t start, TextLine& line, int32_t& next, int32_t& widenTo) {
  const int32_t n = static_cast<int32_t>(text.size());
  const bool noWrap = format & tfNoWrap;
  const bool prefix = format & tfPrefix;
  auto code = [&](int32_t i) { return static_cast<unsigned char>(text[i]); };

  line = TextLine{};
  line.first = start;
  int32_t pos = code(start) == '\r' ? 0 : f.chars[code(start)].leftOverhang + f.italicOverhang;
  int32_t prevRight = 0;  // right overhang of the previous character, counted in pos
  int32_t lastC = 0;      // right bearing of the last character
  BreakPoint brk;
  bool breakBeforeNext = false;  // a tab puts a break point before the character after it
  int32_t ampersands = 0;        // length of the current run of '&' (tfPrefix)
  TextSegment seg{start, 0, f.chars[code(start)].leftOverhang, 0};

  auto widthNow = [&] { return pos - std::max(lastC, 0); };
  auto finish = [&](int32_t end, int32_t nextStart, int32_t width) {
    line.end = end;
    line.width = width;
    next = nextStart;
    // The open segment runs to the line's end unless the line ended before it began.
    if (seg.first < end || line.segments.empty()) {
      seg.count = std::max(end - seg.first, 0);
      seg.width = std::max(width - seg.x, 0);
      line.segments.push_back(seg);
    }
    while (line.segments.size() > 1 && line.segments.back().first >= end) line.segments.pop_back();
  };

  for (int32_t i = start; i < n; ++i) {
    const unsigned char ch = code(i);
    if (ch == '\r') {
      finish(i, (i + 1 < n && code(i + 1) == '\n') ? i + 2 : i + 1, widthNow());
      return true;
    }
    if (breakBeforeNext) {
      brk = BreakPoint{true, widthNow(), i, i};
      breakBeforeNext = false;
    }
    int32_t posBefore = pos, lastCBefore = lastC;
    if (ch == '\t') {
      // The tab would begin the next line; the text after it starts a new segment at the stop.
      brk = BreakPoint{true, widthNow(), i, i};
      seg.count = i - seg.first;
      seg.width = std::max(widthNow() - seg.x, 0);
      line.segments.push_back(seg);
      int32_t stop = NextTabStop(pos);
      if (!noWrap && i == start && stop > wrap) stop = wrap;
      pos = stop;
      prevRight = 0;
      lastC = 0;
      seg = TextSegment{i + 1, 0, pos, 0};
      breakBeforeNext = true;
      ampersands = 0;
    } else if (prefix && ch == '&' && (++ampersands & 1)) {
      // The first, third, ... '&' of a run is a prefix: no room.
      line.hasText = true;
      continue;
    } else {
      if (ch != '&') ampersands = 0;
      if (ch == ' ')
        brk = BreakPoint{true, widthNow(), i, i + 1};  // ends before the space, next after it
      else
        line.hasText = true;
      const CharWidth& w = f.chars[ch];
      pos += w.advance + f.extra - prevRight + w.rightOverhang;
      prevRight = w.rightOverhang;
      lastC = w.c;
    }
    if (!noWrap && pos > wrap) {
      if (brk.have && brk.next > start) {
        finish(brk.end, brk.next, brk.width);
        return true;
      }
      if ((format & tfBreakWords) && i > start) {
        finish(i, i, posBefore - std::max(lastCBefore, 0));
        return true;
      }
      if (format & tfWidenWrap) {
        widenTo = pos;
        return false;
      }
      // Otherwise the line overflows.
    }
  }
  finish(n, n, widthNow());
  return true;
}

}  // namespace

TextLayout LayoutText(std::string_view text, const FontWidths& font, int32_t wrap,
                      uint32_t format) {
  if (format & tfBreakWords) format &= ~tfWidenWrap;
  TextLayout out;
  out.wrap = wrap;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  text = text.substr(0, n);
  for (bool done = false; !done;) {
    out.lines.clear();
    done = true;
    for (int32_t start = 0; start < n;) {
      TextLine line;
      int32_t next = start, widenTo = 0;
      if (!LayoutLine(text, font, out.wrap, format, start, line, next, widenTo)) {
        out.wrap = widenTo;  // wider each time, so this ends
        done = false;
        break;
      }
      out.lines.push_back(std::move(line));
      start = next;
    }
  }
  if (format & tfCountBlank) {
    out.lineCount = 0;
    for (size_t k = 0; k < out.lines.size(); ++k)
      if (out.lines[k].hasText) out.lineCount = static_cast<int32_t>(k + 1);
  } else {
    out.lineCount = static_cast<int32_t>(out.lines.size());
  }
  for (int32_t k = 0; k < out.lineCount; ++k) {
    out.widest = std::max(out.widest, out.lines[k].width);
    out.mostChars = std::max(out.mostChars, out.lines[k].end - out.lines[k].first);
  }
  return out;
}

int32_t LineHeight(int32_t fontHeight, int32_t spacing) {
  if (spacing >= 0) return fontHeight + spacing;
  // p percent of the font height, rounded to the nearest pixel (halves away from zero).
  const int64_t prod = int64_t{fontHeight} * -int64_t{spacing};
  return static_cast<int32_t>(prod >= 0 ? (prod + 50) / 100 : (prod - 50) / 100);
}

int32_t BlockHeight(int32_t lineCount, int32_t fontHeight, int32_t lineHeight) {
  return lineCount <= 0 ? 0 : fontHeight + (lineCount - 1) * lineHeight;
}

std::vector<PlacedLine> PlaceLines(const TextLayout& layout, const FontWidths& font, const Rect& r,
                                   int32_t lineHeight, uint32_t format) {
  const int32_t rot = font.rotation;
  const bool turned = rot == rot90 || rot == rot270;
  // Extents along the text (W) and across its lines (H).
  const int32_t W = turned ? RectHeight(r) : RectWidth(r);
  const int32_t H = turned ? RectWidth(r) : RectHeight(r);
  const int32_t total = BlockHeight(layout.lineCount, font.height, lineHeight);
  int32_t v0 = 0;
  if (format & tfBottom)
    v0 = H - total;
  else if (format & tfVCentre)
    v0 = (H - total) >> 1;
  const bool centre = format & tfCentre;
  bool right = format & tfRight;
  if ((format & tfReadingOrder) && !centre) right = font.rightToLeft;

  // Text-frame point (u along the text, v across the lines) to the device.
  auto map = [&](int32_t u, int32_t v) -> std::array<int32_t, 2> {
    switch (rot) {
      case rot90: return {r.left + v, r.bottom - u};
      case rot180: return {r.right - u, r.bottom - v};
      case rot270: return {r.right - v, r.top + u};
      default: return {r.left + u, r.top + v};
    }
  };

  std::vector<PlacedLine> placed;
  for (int32_t k = 0; k < layout.lineCount; ++k) {
    const TextLine& line = layout.lines[k];
    const int32_t v = v0 + k * lineHeight;
    if ((format & tfWholeLines) && (v < 0 || v + font.height > H)) continue;
    const int32_t u0 = centre ? (W - line.width) >> 1 : right ? W - line.width : 0;
    PlacedLine p;
    p.index = k;
    const auto a = map(u0, v), b = map(u0 + line.width, v + font.height);
    p.rect = Rect{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]),
                  std::max(a[1], b[1])};
    for (const TextSegment& s : line.segments) {
      // Right-to-left text mirrors its segments within the line.
      const int32_t x = font.rightToLeft ? line.width - s.x - s.width : s.x;
      p.origins.push_back(map(u0 + x, v));
    }
    placed.push_back(std::move(p));
  }
  return placed;
}

Rect TextBoxSize(const TextResult& result) {
  if (result.state & (rot90 | rot270)) return Rect{0, 0, result.totalHeight, result.widest};
  return Rect{0, 0, result.widest, result.totalHeight};
}

}  // namespace tideout
