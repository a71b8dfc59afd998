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

constexpr int kWork = 2400;    // points per curve drawn
constexpr int kLeaveOut = 1 << 15;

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
    GETSTR("Give X-min and X-max for next plot| (default plot=\"0 0\" & <CR> for no plot)", 0, field);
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
  plotScreen().PGCURS(x, y, ch);
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  if (ch == 'A') ch = 'W';
  else if (ch == 'D') ch = 'H';
  s.cursorX = x;
  s.cursorY = y;
}

void CURWLD(float xp, float yp, float& xd, float& yd) {
  const PlotState& s = PLTCOM();
  xd = s.dataLowX + (xp - s.winX) * (s.dataHighX - s.dataLowX) / s.winW;
  yd = s.dataLowY + (yp - s.winY) * (s.dataHighY - s.dataLowY) / s.winH;
}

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

  float tmin = xmin, tmax = xmax;
  int pmax = 0;
  for (int p = 1; p <= 9; ++p)
    if (bit(iphmsk, p + 1)) pmax = p;
  char scale = 'A';
  float yrev1 = s.crvLow, yrev2 = s.crvHigh;
  if (iopt & kAskRangeFirst) {
    PLTRNG(xmin, xmax, scale, tmin, tmax, s.crvLow, s.crvHigh, yrev1, yrev2);
    if (scale == 'S') scale = 'A';
  }

  while (tmin != tmax) {
    const bool descending = xc[nc - 1] < xc[0];
    if (tmax <= tmin) {
      tmin = xc[0];
      tmax = xc[nc - 1];
    }
    int cFirst, cLast, oFirst = 0, oLast = -1;
    indexRange(xc, nc, descending, tmin, tmax, cFirst, cLast);
    if (nobs > 0) indexRange(xo, nobs, descending, tmin, tmax, oFirst, oLast);

    float low = 0, high = 0, spacing = s.crvSpacing, base = s.crvBase, d0 = s.crvDiff;
    if (scale == 'A') {
      bool seen = false, seenDiff = false;
      float dlow = 0, dhigh = 0;
      auto take = [](float v, bool& any, float& lo, float& hi) {
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
      };
      for (int i = cFirst; i <= cLast; ++i) {
        take(yc[i], seen, low, high);
        if (i < nobs && yo[i] > 0.0f) {
          take(yo[i], seen, low, high);
          if (withDiff) take(yc[i] - yo[i], seenDiff, dlow, dhigh);
        }
      }
      spacing = (high - low) / 40.0f;
      if (iphmsk != 0) {
        base = low - static_cast<float>(pmax) * spacing;
        low = base - spacing;
      }
      if (withDiff) {
        d0 = low - dhigh;
        low = d0 + dlow - 2.0f * spacing;
      }
      if (high <= low) high = low + 1.0f;
    } else if (scale == 'R') {
      low = yrev1;
      high = yrev2;
      if (high <= low) high = low + 1.0f;
      if (iphmsk != 0) {
        GETREL("Enter location and spacing for reflection markers", 0, base);
        GETREL("Enter spacing for reflection markers", 1, spacing);
      }
      if (withDiff) GETREL("Enter location for difference curve", 0, d0);
    } else {
      low = s.crvLow;
      high = s.crvHigh;
    }
    s.crvLow = low;
    s.crvHigh = high;
    s.crvDiff = d0;
    s.crvBase = base;
    s.crvSpacing = spacing;

    PLTBEG();
    PLTFRM(title, xlab, ylab);
    PLTAXS(tmin, tmax, low, high);

    PLTSYM(iopt & kPlusMarkers ? 2 : 0, 0.1f);
    const Work calc = selectCurve(xc, yc, cFirst, cLast, descending, iphmsk, irefl);
    PLTSTY(1, 0, 2);
    PLTXY(calc.x, calc.y, calc.size(), iopt & kCurveAsLine ? 0 : -1);

    if (nobs > 0) {
      const Work obs = selectCurve(xo, yo, oFirst, oLast, descending, iphmsk, irefl);
      PLTSTY(1, 0, 4);
      PLTXY(obs.x, obs.y, obs.size(), iopt & kCurveAsLine ? -1 : 0);
    }

    if (withDiff && oFirst <= oLast) {
      Work diff;
      const float step = (xo[oLast] - xo[oFirst]) / static_cast<float>(kWork - 1);
      float pos = xo[oFirst];
      for (int i = oFirst; i <= oLast; ++i) {
        if (bit(iphmsk, 15) && bit(flags(irefl, i), 15)) continue;
        if (!reached(xo[i], pos, descending)) continue;
        const bool zero = iphmsk != 0 && bit(flags(irefl, i), 1);
        diff.add(xo[i], zero ? d0 : yc[i] - yo[i] + d0);
        pos = descending ? std::min(pos + step, xo[i]) : std::max(pos + step, xo[i]);
      }
      if (diff.size() > 0) {
        PLTSTY(1, 0, 6);
        PLTXY(diff.x, diff.y, diff.size(), 0);
        const float zx[2] = {diff.x.front(), diff.x.back()};
        const float zy[2] = {d0, d0};
        PLTSTY(5, 0, 1);
        PLTXY(zx, zy, 2, 0);
      }
    }

    if (iphmsk != 0) {
      const float step = std::fabs(xc[cLast] - xc[cFirst]) / static_cast<float>(kWork - 1);
      for (int p = 1; p <= 9; ++p) {
        if (!bit(iphmsk, p + 1)) continue;
        Work marks;
        const float at = base + static_cast<float>(p - 1) * spacing;
        for (int i = cFirst; i <= cLast; ++i) {
          if (!bit(flags(irefl, i), p + 1)) continue;
          if (marks.size() > 0 && std::fabs(xc[i] - marks.x.back()) < step) continue;
          marks.add(xc[i], at);
        }
        if (marks.size() == 0) continue;
        PLTSTY(1, 0, p);
        PLTSYM(1, 0.1f);
        PLTXY(marks.x, marks.y, marks.size(), -1);
      }
    }

    if (iopt & kCursorLabels) {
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

    PLTHCP();
    PLTRNG(xmin, xmax, scale, tmin, tmax, low, high, yrev1, yrev2);
  }
}

}  // namespace tarq
