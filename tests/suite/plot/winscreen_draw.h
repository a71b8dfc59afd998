// A drawing for the plot window tests, made with the calls the plotting layer makes: the
// standard frame (surface -1 to 13 by -1.7 to 8.3, data area 0 to 12.5 by 0 to 7.5).
#pragma once
#include <string>

#include "suite/plot/screen.h"

namespace tarq::test {

inline void text(PlotScreen& s, float x, float y, float height, float angle, const std::string& t) {
  float x1, x2, y1, y2;
  s.PGQWIN(x1, x2, y1, y2);
  s.PGSLW(1);
  s.PGSCF(1);
  s.PGSCH(72.0f * height / (y2 - y1));
  s.PGPTXT(x, y, angle, 0.0f, t);
}

inline void style(PlotScreen& s, int ls, bool wide, int ci) {
  s.PGSLS(ls);
  s.PGSCI(ci);
  s.PGSLW(wide ? 4 : 2);
}

// A page with the standard frame, its box, a title and the axis labels.
inline void drawFrame(PlotScreen& s, const std::string& title) {
  s.PGERAS();
  s.PGASK(false);
  float x1, x2, y1, y2;
  s.PGQVSZ(1, x1, x2, y1, y2);
  s.PGVSIZ(x1, x2, y1, y2);
  s.PGWNAD(-1.0f, 13.0f, -1.7f, 8.3f);
  style(s, 1, true, 1);
  text(s, -0.8f, 8.0f, 0.203f, 0.0f, title);
  style(s, 1, true, 1);
  s.PGMOVE(0.0f, 0.0f);
  s.PGDRAW(12.5f, 0.0f);
  s.PGDRAW(12.5f, 7.5f);
  s.PGDRAW(0.0f, 7.5f);
  s.PGDRAW(0.0f, 0.0f);
  text(s, 0.0f, -0.75f, 0.203f, 0.0f, "Xray exposure time");
  text(s, -0.5f, 0.0f, 0.203f, 90.0f, "Relative value");
}

}  // namespace tarq::test
