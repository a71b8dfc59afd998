// Plot primitives: screen through PGPLOT, hardcopy lines into the drawing file.
#include "suite/plot/primitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "suite/plot/pltcom.h"
#include "suite/plot/screen.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/numerics.h"
#include "suite/runtime/runtime.h"

namespace tarq {
namespace {

struct Colour {
  int index;  // PGPLOT colour index
  float r, g, b;
};
constexpr std::array<Colour, 7> kColours{{
    {1, 0.0f, 0.0f, 0.0f},
    {2, 1.0f, 0.0f, 0.0f},
    {4, 0.0f, 0.0f, 1.0f},
    {3, 0.0f, 1.0f, 0.0f},
    {7, 0.8f, 0.4f, 0.0f},
    {6, 0.8f, 0.0f, 0.8f},
    {5, 0.0f, 0.8f, 0.8f},
}};
constexpr std::array<const char*, 5> kStyleHpgl{"LT", "LT1,0.5,1", "LA1,1;LT2,2,1", "LA1,1;LT3,4,1",
                                                "LA1,1;LT4,4,1"};
constexpr std::array<const char*, 5> kStylePs{"[] 0 sd", "[8 8] 0 sd", "[32 8] 16 sd",
                                              "[16 8] 8 sd", "[32 8 8 8] 16 sd"};

// Plot units to hardcopy device units, truncated toward zero; the product comes first, in
// 32-bit reals, as the stored pages were made.
int toDevice(float p, float origin, int size, float extent) {
  return plotInteger((p - origin) * static_cast<float>(size) / extent);
}

int devX(float x) {
  const PlotState& s = PLTCOM();
  return toDevice(x, s.frameX, s.devWidth, s.frameW);
}
int devY(float y) {
  const PlotState& s = PLTCOM();
  return toDevice(y, s.frameY, s.devHeight, s.frameH);
}

// Rounds half away from zero.
int nint(float v) { return plotInteger(std::round(v)); }

bool finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

float pow10f(int e) { return static_cast<float>(std::pow(10.0, e)); }

// A text as a PostScript string body: "(", ")" and "\" escaped.
std::string psString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void writeDrawing(std::string_view line) {
  const PlotState& s = PLTCOM();
  if (s.drawChannel == 0) return;
  if (const int err = writeLine(s.drawChannel, line)) IOERR(err, s.drawChannel);
}

void PLTVPT(float xmin, float xmax, float ymin, float ymax) {
  PlotState& s = PLTCOM();
  s.dataLowX = xmin;
  s.dataHighX = xmax;
  s.dataLowY = ymin;
  s.dataHighY = ymax;
  s.winW = xmax - xmin;
  s.winH = ymax - ymin;
  if (s.screen()) {
    PlotScreen& scr = plotScreen();
    float x1, x2, y1, y2;
    scr.PGQVSZ(1, x1, x2, y1, y2);
    scr.PGVSIZ(x1, x2, y1, y2);
    scr.PGWNAD(xmin, xmax, ymin, ymax);
  }
  if (s.hardcopy != ' ') {
    s.frameX = xmin;
    s.frameY = ymin;
    s.frameW = xmax - xmin;
    s.frameH = ymax - ymin;
  }
}

void PLTWIN(float xmin, float xmax, float ymin, float ymax) {
  PlotState& s = PLTCOM();
  s.winX = xmin;
  s.winY = ymin;
  s.winW = xmax - xmin;
  s.winH = ymax - ymin;
}

namespace {

// The pen's move or draw: on the screen, then as a line of the drawing file. A point that is not
// finite is left out on both.
void pen(float x, float y, bool draw) {
  const PlotState& s = PLTCOM();
  if (!finite(x, y)) return;
  if (s.screen()) {
    if (draw)
      plotScreen().PGDRAW(x, y);
    else
      plotScreen().PGMOVE(x, y);
  }
  if (!s.recordingOn()) return;
  static constexpr const char* kFormats[2][2] = {
      {"('n ',2I5,' m')", "(2I5,' l')"}, {"(' PU',I5,',',I5,';')", "(' PD',I5,',',I5,';')"}};
  writeDrawing(fmtWrite(kFormats[s.hpgl()][draw], {devX(x), devY(y)}));
}

}  // namespace

void PLTMOV(float x, float y) { pen(x, y, false); }

void PLTDRW(float x, float y) { pen(x, y, true); }

void PLTSTK() {
  if (PLTCOM().postscript()) writeDrawing("st");
}

void PLTSTY(int istyle, int iwide, int icolor) {
  PlotState& s = PLTCOM();
  // Values of 0 or less count as 1.
  const int style = istyle >= 1 ? (istyle - 1) % 5 + 1 : 1;
  const int colour = icolor >= 1 ? (icolor - 1) % 7 + 1 : 1;
  const int wide = iwide != 0 ? 1 : 0;
  const Colour& c = kColours[colour - 1];
  if (s.screen()) {
    PlotScreen& scr = plotScreen();
    scr.PGSLS(style);
    scr.PGSCI(c.index);
    scr.PGSLW(wide ? 4 : 2);
  }
  if (!s.recordingOn()) return;
  if (colour != s.lastColour) {
    if (s.colourPs()) writeDrawing(fmtWrite("(3F4.1,A)", {c.r, c.g, c.b, " srgb"}));
    s.lastColour = colour;
  }
  if (wide != s.lastWide) {
    if (s.hpgl())
      writeDrawing(wide ? "WU1;PW0.50,1" : "WU1;PW0.25,1");
    else
      writeDrawing(fmtWrite("(I1,' slw')", {wide ? 6 : 3}));
    s.lastWide = wide;
  }
  if (style != s.lastStyle) {
    writeDrawing(s.hpgl() ? kStyleHpgl[style - 1] : kStylePs[style - 1]);
    s.lastStyle = style;
  }
}

void PLTTXT(float x, float y, float height, float angle, std::string_view text) {
  const PlotState& s = PLTCOM();
  if (!finite(x, y) || !finite(height, angle)) return;
  if (s.screen()) {
    PlotScreen& scr = plotScreen();
    float x1, x2, y1, y2;
    scr.PGQWIN(x1, x2, y1, y2);
    scr.PGSLW(1);
    scr.PGSCF(1);
    scr.PGSCH(72.0f * height / (y2 - y1));
    scr.PGPTXT(x, y, angle, 0.0f, text);
  }
  PLTMOV(x, y);
  if (!s.recordingOn()) return;
  if (s.hpgl()) {
    writeDrawing(fmtWrite("(A,2F8.5)", {"DI", COSDG(angle), SINDG(angle)}));
    const float w = height * 17.0f / s.frameW;
    writeDrawing(fmtWrite("(A,2F8.5)", {"SI", w, 1.48f * w}));
    writeDrawing(std::string("LB").append(text).append(1, '\3'));
    return;
  }
  std::size_t n = text.find_last_not_of(' ');
  n = n == std::string_view::npos ? 1 : std::min<std::size_t>(n + 1, 128);
  std::string shown(text.substr(0, n));
  shown.resize(n, ' ');
  const int size = plotInteger(height * 5530.0f / s.frameW);
  writeDrawing(fmtWrite("(A,I4,A)", {"Cf", size, " sf"}));
  const int turn = nint(angle);
  if (turn != 0) {
    writeDrawing("gct");
    writeDrawing(fmtWrite("(I4,A)", {turn, " r"}));
  }
  writeDrawing("(" + psString(shown) + ") s");
  if (turn != 0) writeDrawing("gr");
}

void PLTSYM(int itype, float size) {
  PlotState& s = PLTCOM();
  s.markerType = itype >= 0 && itype <= 5 ? itype : 0;
  s.markerSize = size >= 0.0f ? size : 0.01f;
}

void PLTPNT(float x, float y) {
  const PlotState& s = PLTCOM();
  if (!finite(x, y)) return;
  const float h = s.markerSize / 2.0f;
  switch (s.markerType) {
    case 0:
      PLTMOV(x, y);
      PLTDRW(x, y);
      if (s.recordingOn()) writeDrawing(s.hpgl() ? "PD;PU;" : " 1 1 rlineto");
      break;
    case 1:
      PLTMOV(x, y - h);
      PLTDRW(x, y + h);
      break;
    case 2:
      PLTMOV(x, y - h);
      PLTDRW(x, y + h);
      PLTSTK();
      PLTMOV(x - h, y);
      PLTDRW(x + h, y);
      break;
    case 3:
      PLTMOV(x - h, y - h);
      PLTDRW(x + h, y + h);
      PLTSTK();
      PLTMOV(x + h, y - h);
      PLTDRW(x - h, y + h);
      break;
    case 4:
      PLTMOV(x - h, y - h);
      PLTDRW(x + h, y - h);
      PLTDRW(x + h, y + h);
      PLTDRW(x - h, y + h);
      PLTDRW(x - h, y - h);
      break;
    default:
      PLTMOV(x - h, y);
      PLTDRW(x, y - h);
      PLTDRW(x + h, y);
      PLTDRW(x, y + h);
      PLTDRW(x - h, y);
      break;
  }
  PLTSTK();
  PLTMOV(x, y);
}

void PLTXY(std::span<const float> x, std::span<const float> y, int n, int istep) {
  const PlotState& s = PLTCOM();
  n = std::min<int>(n, static_cast<int>(std::min(x.size(), y.size())));
  if (n < 1) return;
  const int step = istep == 0 ? 1 : std::abs(istep);
  const float rx = s.dataHighX - s.dataLowX;
  const float ry = s.dataHighY - s.dataLowY;
  // A point that is not a number is left out, and the line goes on from the next point with a
  // move; an infinite value is clamped to the edge like every value outside the range.
  bool gap = true;
  auto point = [&](int i) {
    if (std::isnan(x[i]) || std::isnan(y[i])) {
      gap = true;
      return;
    }
    const float cx = std::min(std::max(x[i] - s.dataLowX, 0.0f), rx);
    const float cy = std::min(std::max(y[i] - s.dataLowY, 0.0f), ry);
    const float xp = s.winX + cx * s.winW / rx;
    const float yp = s.winY + cy * s.winH / ry;
    if (istep < 0)
      PLTPNT(xp, yp);
    else if (gap)
      PLTMOV(xp, yp);
    else
      PLTDRW(xp, yp);
    gap = false;
  };
  point(0);
  for (int i = 2; i <= n; i += step) point(i - 1);
  if (istep == 0) PLTSTK();
}

namespace {

// One axis of PLTAXS. The x axis runs along the bottom and top of the 12.5 x 7.5 data area, the
// y axis along its left and right sides.
void drawAxis(bool xAxis, float amin, float amax, float& lowOut, float& highOut) {
  // A limit that is not finite takes the other limit's value (0 when neither is finite), and the
  // limits stay within +-1e30, so that the range, its margins and the tick count are finite.
  if (!std::isfinite(amin)) amin = std::isfinite(amax) ? amax : 0.0f;
  if (!std::isfinite(amax)) amax = amin;
  amin = std::clamp(amin, -1.0e30f, 1.0e30f);
  amax = std::clamp(amax, -1.0e30f, 1.0e30f);
  float low = amin, high = amax;
  const float r = std::fabs(amin - amax) / std::max(std::fabs(amin) + std::fabs(amax), 1.0e-7f);
  if (r <= 1.0e-5f) {
    low = amin - 1.0f;
    high = amax + 1.0f;
    // Beyond about 1e7 a difference of 1 is lost in the reals: widen by a part of the value.
    if (!(high > low)) {
      low = amin - std::fabs(amin) * 1.0e-5f;
      high = amax + std::fabs(amax) * 1.0e-5f;
    }
  }
  const float m = (xAxis ? 0.04f : 0.06f) * (high - low);
  low -= m;
  high += m;
  lowOut = low;
  highOut = high;
  const float range = std::fabs(high - low);

  const int e = nint(std::log10(range));
  const float limit = xAxis ? 12.0f : 7.0f;
  float step = 0.1f * pow10f(e);
  if (range / step >= limit) step *= 2.0f;
  if (range / step >= limit) step *= 2.5f;
  if (range / step >= limit) step *= 2.0f;

  int k = plotInteger((low + 0.6f * m) / step);
  if (low >= 0.0f) k += 1;
  const float first = static_cast<float>(k) * step;
  auto dropSmall = [&](int q) { return (q == 1 || (xAxis && q == 2)) ? 0 : q; };
  int p = first != 0.0f ? dropSmall(plotInteger(std::log10(std::fabs(first)))) : 0;
  float last;
  if (high >= 0.0f)
    last = static_cast<float>(plotInteger((high - 0.6f * m) / step)) * step;
  else
    last = -static_cast<float>(plotInteger(std::fabs(high - 0.3f * m) / step) + 1) * step;
  if (last != 0.0f) {
    const int q = dropSmall(plotInteger(std::log10(std::fabs(last))));
    const int a = std::max(std::abs(p), std::abs(q));
    p = q < 0 ? -a : a;
  }
  const int d = std::max(p - e + 1, 1);

  if (p != 0) {
    PLTSTY(1, 0, 1);
    std::string label = fmtWrite("(A,I3)", {"X10E", p});
    label.resize(8, ' ');
    if (xAxis)
      PLTTXT(10.5f, -0.75f, 0.203f, 0.0f, label);
    else
      PLTTXT(-0.5f, 5.5f, 0.203f, 90.0f, label);
  }

  const int ticks = nint((last - first) / step);
  const float scale = pow10f(p);
  const float length = xAxis ? 12.5f : 7.5f;
  for (int i = 0; i <= ticks; ++i) {
    const float v = first + static_cast<float>(i) * step;
    const float pos = (v - low) * length / range;
    PLTSTY(1, 0, 1);
    if (xAxis) {
      PLTMOV(pos, 0.0f);
      PLTDRW(pos, 0.2f);
      PLTSTK();
      PLTMOV(pos, 7.5f);
      PLTDRW(pos, 7.3f);
    } else {
      PLTMOV(0.0f, pos);
      PLTDRW(0.2f, pos);
      PLTSTK();
      PLTMOV(12.5f, pos);
      PLTDRW(12.3f, pos);
    }
    PLTSTK();
    float b = v / scale;
    if (std::fabs(b) < 0.5f * pow10f(-d)) b = 0.0f;  // no "-0.0"
    int w;
    if (b <= -100.0f)
      w = d + 5;
    else if (xAxis ? (b > -10.0f && b < 100.0f) : b > -10.0f)
      w = d + 3;
    else
      w = d + 4;
    // The label field holds 8 characters; a wider format would not fit in it.
    w = std::min(w, 8);
    std::string label = fmtWrite("(F" + std::to_string(w) + "." + std::to_string(d) + ")", {b});
    label.resize(8, ' ');
    PLTSTY(1, 0, 1);
    if (xAxis)
      PLTTXT(pos - 0.35f, -0.35f, 0.203f, 0.0f, label);
    else
      PLTTXT(-0.1f, pos - 0.55f, 0.203f, 90.0f, label);
  }
}

}  // namespace

void PLTAXS(float xmin, float xmax, float ymin, float ymax) {
  PlotState& s = PLTCOM();
  drawAxis(true, xmin, xmax, s.dataLowX, s.dataHighX);
  drawAxis(false, ymin, ymax, s.dataLowY, s.dataHighY);
}

// Every conversion of the layer goes through here: a value beyond +-1e9 becomes that bound and a
// value that is not a number becomes 0, so that no conversion is undefined whatever reached the
// plot.
int plotInteger(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

}  // namespace tarq
