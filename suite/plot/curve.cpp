// The curve plot, its range and scaling dialogue, the frame and the cursor labels.
#include "suite/plot/curve.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/plot/device.h"
#include "suite/plot/pltcom.h"
#include "suite/plot/primitives.h"
#include "suite/plot/screen.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {
namespace {

constexpr int kWork = 2400;  // points per curve drawn

void say(std::string_view line) { writeLine(TERMOUT, line); }

bool bit(int word, int n) { return (word >> n) & 1; }

int flags(std::span<const int> irefl, int i) {
  return i >= 0 && i < static_cast<int>(irefl.size()) ? irefl[i] : 0;
}

// Index range [first, last] (0-based) of the points of x[0..n) within tmin..tmax.
void indexRange(std::span<const float> x, int n, bool descending, float tmin, float tmax,
                int& first, int& last) {
  first = 0;
  last = n - 1;
  int below = -1, inside = -1;
  for (int i = 0; i < n; ++i) {
    if (descending ? x[i] > tmax : x[i] < tmin) below = i;
    if (descending ? x[i] >= tmin : x[i] <= tmax) inside = i;
  }
  if (below >= 0) first = descending ? std::min(n - 1, below + 1) : std::max(0, below - 1);
  if (inside >= 0) last = inside;
}

// The points of a curve drawn: at most kWork, a point taken when its x has reached the next
// grid position; more points than that overwrite the last place.
struct Work {
  std::vector<float> x, y;
  void add(float px, float py) {
    if (static_cast<int>(x.size()) == kWork) {
      x.back() = px;
      y.back() = py;
    } else {
      x.push_back(px);
      y.push_back(py);
    }
  }
  int size() const { return static_cast<int>(x.size()); }
};

bool reached(float x, float pos, bool descending) { return descending ? x <= pos : x >= pos; }

Work selectCurve(std::span<const float> x, std::span<const float> y, int first, int last,
                 bool descending, int iphmsk, std::span<const int> irefl) {
  Work w;
  if (first > last) return w;
  const float x1 = x[first], span = x[last] - x[first];
  int taken = 0;
  float lastX = x1;
  for (int i = first; i <= last; ++i) {
    if (bit(iphmsk, 15) && bit(flags(irefl, i), 15)) continue;
    float pos = x1 + static_cast<float>(taken) * span / static_cast<float>(kWork - 1);
    if (taken > 0) pos = descending ? std::min(pos, lastX) : std::max(pos, lastX);
    if (!reached(x[i], pos, descending)) continue;
    w.add(x[i], y[i]);
    lastX = x[i];
    ++taken;
  }
  return w;
}

// A value for a cursor label: 11 characters, exponent form for large and small magnitudes.
std::string cursorValue(float v) {
  const float a = std::fabs(v);
  return fmtWrite(a > 100000.0f || a < 0.1f ? "(1PE11.4)" : "(F11.4)", {v});
}

}  // namespace

void drawFrameBox() {
  PLTWIN(0.0f, 12.5f, 0.0f, 7.5f);
  PLTMOV(0.0f, 0.0f);
  PLTDRW(12.5f, 0.0f);
  PLTDRW(12.5f, 7.5f);
  PLTDRW(0.0f, 7.5f);
  PLTDRW(0.0f, 0.0f);
  PLTSTK();
}

void PLTFRM(std::string_view title, std::string_view xlab, std::string_view ylab) {
  const std::string t = pad(title, 132);
  PLTVPT(-1.0f, 13.0f, -1.7f, 8.3f);
  PLTSTY(1, 0, 1);
  PLTTXT(-0.8f, 8.0f, 0.203f, 0.0f, std::string_view(t).substr(0, 66));
  PLTSTY(1, 0, 1);
  PLTTXT(-0.8f, 7.6f, 0.203f, 0.0f, std::string_view(t).substr(66, 66));
  drawFrameBox();
  PLTSTY(1, 0, 1);
  PLTTXT(0.0f, -0.75f, 0.203f, 0.0f, pad(xlab, 20));
  PLTSTY(1, 0, 1);
  PLTTXT(-0.5f, 0.0f, 0.203f, 90.0f, pad(ylab, 20));
}

void PLTRNG(float xfull1, float xfull2, char& scale, float& tmin, float& tmax, float ycur1,
            float ycur2, float& yrev1, float& yrev2) {
  for (;;) {
    std::string field = fmtWrite("(1P,E12.5)", {tmin});
    field.resize(12, ' ');
    GETSTR("Give X-min and X-max for next plot| (default plot=\"0 0\" & <CR> for no plot)", 0,
           field);
    if (rtrim(field).empty()) {
      tmax = tmin;
      scale = ' ';
      return;
    }
    if (field[0] == '/') break;
    int ipos = 1, ierr = 0;
    const std::size_t blank = field.find(' ');
    const int n = static_cast<int>(blank == std::string::npos ? field.size() : blank);
    const float value = TXTREL(field, ipos, n, 0, tmin, ierr);
    if (ierr != 0) {
      say(" *** Uninterpretable string " + field + " - ERROR - ***");
      continue;
    }
    tmin = value;
    GETREL("Give X-max for new plot", 1, tmax);
    if (tmin == 0.0f && tmax == 0.0f) {
      tmin = xfull1;
      tmax = xfull2;
      break;
    }
    if (tmax <= tmin) {
      say(" TMIN must be smaller than TMAX. Try again");
      continue;
    }
    break;
  }
  scale = '?';
  int mode = 1;
  while (scale == '?') {
    std::string a(1, ' ');
    GETSTR("Type of scaling desired (<?>,A,R,S)", mode, a);
    UPCASE(a);
    if (a[0] == 'A' || a[0] == 'S') {
      scale = a[0];
    } else if (a[0] == 'R') {
      yrev1 = ycur1;
      yrev2 = ycur2;
      int m = 1;
      for (;;) {
        GETREL("Enter new YMIN and YMAX", m, yrev1);
        GETREL("Enter new YMAX", 1, yrev2);
        if (yrev2 > yrev1) break;
        say(" YMIN must be less than YMAX, try again");
        m = 0;
      }
      scale = 'R';
    } else {
      say(" A = automatic, R = revise, S = same Y-axis scaling");
      mode = 0;
    }
  }
}

void RDCURS(float& x, float& y, char& ch) {
  PlotState& s = PLTCOM();
  if (!s.screen()) {
    x = y = 0.0f;
    ch = 'X';
    return;
  }
  x = s.cursorX;
  y = s.cursorY;
  ch = ' ';
  // The text shown so far goes out before the wait for a key or a click.
  flushUnit(TERMOUT);
  plotScreen().PGCURS(x, y, ch);
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  if (ch == 'A')
    ch = 'W';
  else if (ch == 'D')
    ch = 'H';
  s.cursorX = x;
  s.cursorY = y;
}

void CURWLD(float xp, float yp, float& xd, float& yd) {
  const PlotState& s = PLTCOM();
  xd = s.dataLowX + (xp - s.winX) * (s.dataHighX - s.dataLowX) / s.winW;
  yd = s.dataLowY + (yp - s.winY) * (s.dataHighY - s.dataLowY) / s.winH;
}

namespace {

// The points PLTCRV was given, after its counts are checked against the arrays.
struct CurveData {
  int nc;  // calculated points
  std::span<const float> xc, yc;
  int nobs;  // observed points
  std::span<const float> xo, yo;
  bool withDiff;  // the difference curve yc - yo is drawn
  int iphmsk;
  std::span<const int> irefl;
};

// The points of one plot's x range: calculated cFirst..cLast, observed oFirst..oLast (empty when
// oFirst > oLast), and whether x runs from high to low.
struct Window {
  int cFirst, cLast, oFirst = 0, oLast = -1;
  bool descending;
};

// The y scale of one plot: the axis low..high, the first reflection-marker row (base) and the
// distance between rows (spacing), and the zero line of the difference curve (d0).
struct YScale {
  float low = 0, high = 0, spacing, base, d0;
};

// The highest phase (1-9) whose reflection markers iphmsk asks for; 0 for none.
int highestPhase(int iphmsk) {
  int pmax = 0;
  for (int p = 1; p <= 9; ++p)
    if (bit(iphmsk, p + 1)) pmax = p;
  return pmax;
}

// The points within tmin..tmax; an empty or reversed range is first widened to all the calculated
// points.
Window windowOf(const CurveData& d, float& tmin, float& tmax) {
  Window w{};
  w.descending = d.xc[d.nc - 1] < d.xc[0];
  if (tmax <= tmin) {
    tmin = d.xc[0];
    tmax = d.xc[d.nc - 1];
  }
  indexRange(d.xc, d.nc, w.descending, tmin, tmax, w.cFirst, w.cLast);
  if (d.nobs > 0) indexRange(d.xo, d.nobs, w.descending, tmin, tmax, w.oFirst, w.oLast);
  return w;
}

// Automatic scaling: the y range of the calculated and the positive observed points, with room
// below for the marker rows of phases 1..pmax and then for the difference curve.
void autoScale(const CurveData& d, const Window& w, int pmax, YScale& y) {
  bool seen = false, seenDiff = false;
  float dlow = 0, dhigh = 0;
  auto take = [](float v, bool& any, float& lo, float& hi) {
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  };
  for (int i = w.cFirst; i <= w.cLast; ++i) {
    take(d.yc[i], seen, y.low, y.high);
    if (i < d.nobs && d.yo[i] > 0.0f) {
      take(d.yo[i], seen, y.low, y.high);
      // A lowest or highest difference of exactly 0 counts as not yet set: the next difference
      // takes its place.
      if (d.withDiff) {
        const float v = d.yc[i] - d.yo[i];
        if (!seenDiff || dlow == 0.0f || v < dlow) dlow = v;
        if (!seenDiff || dhigh == 0.0f || v > dhigh) dhigh = v;
        seenDiff = true;
      }
    }
  }
  y.spacing = (y.high - y.low) / 40.0f;
  if (d.iphmsk != 0) {
    y.base = y.low - static_cast<float>(pmax) * y.spacing;
    y.low = y.base - y.spacing;
  }
  if (d.withDiff) {
    y.d0 = y.low - dhigh;
    y.low = y.d0 + dlow - 2.0f * y.spacing;
  }
  if (y.high <= y.low) y.high = y.low + 1.0f;
}

// Revised scaling: the y range typed in the range dialogue; the marker rows and the difference
// curve are placed by asking.
void reviseScale(const CurveData& d, float yrev1, float yrev2, YScale& y) {
  y.low = yrev1;
  y.high = yrev2;
  if (y.high <= y.low) y.high = y.low + 1.0f;
  if (d.iphmsk != 0) {
    GETREL("Enter location and spacing for reflection markers", 0, y.base);
    GETREL("Enter spacing for reflection markers", 1, y.spacing);
  }
  if (d.withDiff) GETREL("Enter location for difference curve", 0, y.d0);
}

// The y scale of the next plot by the scaling letter ('A', 'R', else the same as before), kept in
// the plot state for the plot after it.
YScale scaleOf(PlotState& s, const CurveData& d, const Window& w, char scale, int pmax, float yrev1,
               float yrev2) {
  YScale y{0, 0, s.crvSpacing, s.crvBase, s.crvDiff};
  if (scale == 'A') {
    autoScale(d, w, pmax, y);
  } else if (scale == 'R') {
    reviseScale(d, yrev1, yrev2, y);
  } else {
    y.low = s.crvLow;
    y.high = s.crvHigh;
  }
  s.crvLow = y.low;
  s.crvHigh = y.high;
  s.crvDiff = y.d0;
  s.crvBase = y.base;
  s.crvSpacing = y.spacing;
  return y;
}

// The calculated curve (red) and the observed points (green), one as a line and the other as
// markers as iopt says.
void drawCurves(const CurveData& d, const Window& w, int iopt) {
  PLTSYM(iopt & kPlusMarkers ? 2 : 0, 0.1f);
  const Work calc = selectCurve(d.xc, d.yc, w.cFirst, w.cLast, w.descending, d.iphmsk, d.irefl);
  PLTSTY(1, 0, 2);
  PLTXY(calc.x, calc.y, calc.size(), iopt & kCurveAsLine ? 0 : -1);

  if (d.nobs > 0) {
    const Work obs = selectCurve(d.xo, d.yo, w.oFirst, w.oLast, w.descending, d.iphmsk, d.irefl);
    PLTSTY(1, 0, 4);
    PLTXY(obs.x, obs.y, obs.size(), iopt & kCurveAsLine ? -1 : 0);
  }
}

// The difference curve yc - yo shifted to d0 (purple) over the observed points, thinned to the
// grid like the curves, and its dash-dotted zero line.
void drawDifference(const CurveData& d, const Window& w, float d0) {
  Work diff;
  const float step = (d.xo[w.oLast] - d.xo[w.oFirst]) / static_cast<float>(kWork - 1);
  float pos = d.xo[w.oFirst];
  for (int i = w.oFirst; i <= w.oLast; ++i) {
    if (bit(d.iphmsk, 15) && bit(flags(d.irefl, i), 15)) continue;
    if (!reached(d.xo[i], pos, w.descending)) continue;
    const bool zero = d.iphmsk != 0 && bit(flags(d.irefl, i), 1);
    diff.add(d.xo[i], zero ? d0 : d.yc[i] - d.yo[i] + d0);
    pos = w.descending ? std::min(pos + step, d.xo[i]) : std::max(pos + step, d.xo[i]);
  }
  if (diff.size() == 0) return;
  PLTSTY(1, 0, 6);
  PLTXY(diff.x, diff.y, diff.size(), 0);
  const float zx[2] = {diff.x.front(), diff.x.back()};
  const float zy[2] = {d0, d0};
  PLTSTY(5, 0, 1);
  PLTXY(zx, zy, 2, 0);
}

// A row of bar markers for each phase iphmsk selects, in the phase's colour, at the calculated
// points whose irefl word marks a reflection of that phase; a marker closer than one grid step
// to the one before is left out.
void drawMarkers(const CurveData& d, const Window& w, const YScale& y) {
  const float step = std::fabs(d.xc[w.cLast] - d.xc[w.cFirst]) / static_cast<float>(kWork - 1);
  for (int p = 1; p <= 9; ++p) {
    if (!bit(d.iphmsk, p + 1)) continue;
    Work marks;
    const float at = y.base + static_cast<float>(p - 1) * y.spacing;
    for (int i = w.cFirst; i <= w.cLast; ++i) {
      if (!bit(flags(d.irefl, i), p + 1)) continue;
      if (marks.size() > 0 && std::fabs(d.xc[i] - marks.x.back()) < step) continue;
      marks.add(d.xc[i], at);
    }
    if (marks.size() == 0) continue;
    PLTSTY(1, 0, p);
    PLTSYM(1, 0.1f);
    PLTXY(marks.x, marks.y, marks.size(), -1);
  }
}

// The interactive labels: the instruction line on the screen only, then a label with a plus at
// each cursor position, the x value for "W" and the height for "H", until "X".
void cursorLabels() {
  PLTSTY(1, 0, 1);
  HCPAUS();
  PLTTXT(-0.5f, -1.25f, 0.15f, 0.0f,
         "Mouse (keyboard): Left(H) - Height, Right(W) - Location Both(X) - exit");
  HCRSUM();
  for (;;) {
    float x, y;
    char ch;
    RDCURS(x, y, ch);
    if (ch == 'X') break;
    if (ch != 'W' && ch != 'H') continue;
    float xd, yd;
    CURWLD(x, y, xd, yd);
    if (ch == 'W')
      PLTTXT(x + 0.075f, y > 6.0f ? y - 2.0f : y, 0.15f, 90.0f, cursorValue(xd));
    else
      PLTTXT(x > 10.0f ? x - 2.0f : x, y - 0.075f, 0.15f, 0.0f, cursorValue(yd));
    PLTSYM(2, 0.2f);
    PLTPNT(x, y);
  }
}

}  // namespace

void PLTCRV(int nc, std::span<const float> xc, std::span<const float> yc, float xmin, float xmax,
            int no, std::span<const float> xo, std::span<const float> yo, int iopt,
            std::string_view title, std::string_view xlab, std::string_view ylab, int iphmsk,
            std::span<const int> irefl) {
  PlotState& s = PLTCOM();
  nc = std::min<int>(nc, static_cast<int>(std::min(xc.size(), yc.size())));
  if (nc < 1) return;
  const bool withDiff = no < 0;
  int nobs = std::min<int>(std::abs(no), static_cast<int>(std::min(xo.size(), yo.size())));
  if (withDiff) nobs = std::min(nobs, nc);  // a difference needs yc at every observed index
  const CurveData d{nc, xc, yc, nobs, xo, yo, withDiff, iphmsk, irefl};
  const int pmax = highestPhase(iphmsk);

  float tmin = xmin, tmax = xmax;
  char scale = 'A';
  float yrev1 = s.crvLow, yrev2 = s.crvHigh;
  if (iopt & kAskRangeFirst) {
    PLTRNG(xmin, xmax, scale, tmin, tmax, s.crvLow, s.crvHigh, yrev1, yrev2);
    if (scale == 'S') scale = 'A';
  }

  while (tmin != tmax) {
    const Window w = windowOf(d, tmin, tmax);
    const YScale y = scaleOf(s, d, w, scale, pmax, yrev1, yrev2);

    PLTBEG();
    PLTFRM(title, xlab, ylab);
    PLTAXS(tmin, tmax, y.low, y.high);
    drawCurves(d, w, iopt);
    if (withDiff && w.oFirst <= w.oLast) drawDifference(d, w, y.d0);
    if (iphmsk != 0) drawMarkers(d, w, y);
    if (iopt & kCursorLabels) cursorLabels();

    PLTHCP();
    PLTRNG(xmin, xmax, scale, tmin, tmax, y.low, y.high, yrev1, yrev2);
  }
}

}  // namespace tarq
