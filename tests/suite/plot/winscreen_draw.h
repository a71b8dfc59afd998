// Drawings for the plot window tests, made with the calls the plotting layer makes: the
// standard frame (surface -1 to 13 by -1.7 to 8.3, data area 0 to 12.5 by 0 to 7.5) and a
// standards plot's markers, curve and texts.
#pragma once
#include <cmath>
#include <cstdio>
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

// A page with the standard frame, its box, two titles and the axis labels.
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

// Ticks and labels of both axes: x from 0 to 60 hours, y from 0.90 to 1.10.
inline void drawAxes(PlotScreen& s) {
  for (int i = 0; i <= 6; ++i) {
    const float p = 12.5f * static_cast<float>(i) / 6.0f;
    style(s, 1, false, 1);
    s.PGMOVE(p, 0.0f);
    s.PGDRAW(p, 0.2f);
    s.PGMOVE(p, 7.5f);
    s.PGDRAW(p, 7.3f);
    char label[16];
    std::snprintf(label, sizeof label, "%5.1f", 10.0 * i);
    text(s, p - 0.35f, -0.35f, 0.203f, 0.0f, label);
  }
  for (int i = 0; i <= 4; ++i) {
    const float p = 7.5f * static_cast<float>(i) / 4.0f;
    style(s, 1, false, 1);
    s.PGMOVE(0.0f, p);
    s.PGDRAW(0.2f, p);
    s.PGMOVE(12.5f, p);
    s.PGDRAW(12.3f, p);
    char label[16];
    std::snprintf(label, sizeof label, "%5.2f", 0.90 + 0.05 * i);
    text(s, -0.1f, p - 0.55f, 0.203f, 90.0f, label);
  }
}

// Three standards measured every 2 hours, each with its own colour and marker, and the solid
// line of their averages.
inline void drawStandards(PlotScreen& s) {
  s.PGERAS();
  s.PGASK(false);
  float x1, x2, y1, y2;
  s.PGQVSZ(1, x1, x2, y1, y2);
  s.PGVSIZ(x1, x2, y1, y2);
  s.PGWNAD(-1.0f, 13.0f, -1.7f, 8.3f);
  style(s, 1, true, 1);
  text(s, 0.5f, 8.0f, 0.175f, 0.0f, "Standard reflections plot");
  text(s, 0.5f, 7.6f, 0.175f, 0.0f, "EXAMPLE");
  s.PGMOVE(0.0f, 0.0f);
  s.PGDRAW(12.5f, 0.0f);
  s.PGDRAW(12.5f, 7.5f);
  s.PGDRAW(0.0f, 7.5f);
  s.PGDRAW(0.0f, 0.0f);
  text(s, 0.0f, -0.75f, 0.203f, 0.0f, "Xray exposure time");
  text(s, -0.5f, 0.0f, 0.203f, 90.0f, "Relative value");
  drawAxes(s);
  const char* lines[3] = {" =  2  0  0 I =    5321. Sig-I/I =0.0123 rms(Del-I)/I =0.0151",
                          " =  0  2  2 I =    2874. Sig-I/I =0.0167 rms(Del-I)/I =0.0198",
                          " = -1  3  1 I =    1733. Sig-I/I =0.0211 rms(Del-I)/I =0.0240"};
  auto yOf = [](float v) { return (v - 0.90f) / 0.20f * 7.5f; };
  float ytext = 7.1f;
  for (int l = 0; l < 3; ++l) {
    style(s, 1, false, l + 2);
    const float h = 0.05f;
    for (int k = 0; k <= 30; ++k) {
      const float t = 2.0f * static_cast<float>(k);
      const float v = 1.0f - 0.0012f * t + 0.012f * std::sin(1.7f * static_cast<float>(k + 3 * l));
      const float x = t / 60.0f * 12.5f, y = yOf(v);
      if (l == 0) {  // squares
        s.PGMOVE(x - h, y - h);
        s.PGDRAW(x + h, y - h);
        s.PGDRAW(x + h, y + h);
        s.PGDRAW(x - h, y + h);
        s.PGDRAW(x - h, y - h);
      } else if (l == 1) {  // crosses
        s.PGMOVE(x - h, y - h);
        s.PGDRAW(x + h, y + h);
        s.PGMOVE(x + h, y - h);
        s.PGDRAW(x - h, y + h);
      } else {  // pluses
        s.PGMOVE(x, y - h);
        s.PGDRAW(x, y + h);
        s.PGMOVE(x - h, y);
        s.PGDRAW(x + h, y);
      }
    }
    text(s, 0.5f, ytext, 0.15f, 0.0f, lines[l]);
    ytext -= 0.3f;
  }
  style(s, 1, false, 1);
  for (int k = 0; k <= 30; ++k) {
    const float t = 2.0f * static_cast<float>(k);
    const float x = t / 60.0f * 12.5f, y = yOf(1.0f - 0.0012f * t);
    if (k == 0) s.PGMOVE(x, y);
    else s.PGDRAW(x, y);
  }
  text(s, 0.5f, ytext, 0.15f, 0.0f, "Solid line connects the average values");
  style(s, 5, false, 1);
  s.PGMOVE(0.0f, yOf(1.0f));
  s.PGDRAW(12.5f, yOf(1.0f));
}

}  // namespace tarq::test
