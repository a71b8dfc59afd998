// The screen side of the plotting layer: the PGPLOT calls it makes, behind one interface.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tarq {

// The PGPLOT calls of the plotting layer and the graphics kit's two window calls. The real
// one draws through giza; tests put a recording one in its place (setPlotScreen).
class PlotScreen {
 public:
  virtual ~PlotScreen() = default;
  virtual int PGOPEN(std::string_view device) = 0;  // identifier > 0, or <= 0 on failure
  virtual void PGSLCT(int id) = 0;
  virtual void PGERAS() = 0;
  virtual void PGASK(bool flag) = 0;
  virtual void PGCLOS() = 0;
  virtual void PGMOVE(float x, float y) = 0;
  virtual void PGDRAW(float x, float y) = 0;
  virtual void PGSLS(int ls) = 0;
  virtual void PGSCI(int ci) = 0;
  virtual void PGSLW(int lw) = 0;
  virtual void PGQWIN(float& x1, float& x2, float& y1, float& y2) = 0;
  virtual void PGSCF(int font) = 0;
  virtual void PGSCH(float size) = 0;
  virtual void PGPTXT(float x, float y, float angle, float fjust, std::string_view text) = 0;
  virtual void PGQVSZ(int units, float& x1, float& x2, float& y1, float& y2) = 0;
  virtual void PGVSIZ(float x1, float x2, float y1, float y2) = 0;
  virtual void PGWNAD(float x1, float x2, float y1, float y2) = 0;
  virtual int PGCURS(float& x, float& y, char& ch) = 0;
  // Brings the screen up to date before the program waits for an answer.
  virtual void PGUPDT() {}
  // The kit's show state of its current window (3 restore, 12 no longer on top) and the
  // arrangement of its windows (1 cascade).
  virtual void showState(int code) = 0;
  virtual void arrange(int code) = 0;
};

// PGPLOT through giza's X11 device: the kit's "/GW" and "/CGW" become "/xw" ("/CGW" with
// white on black); PGPLOT's colour table is set at each open; every draw starts with a move to
// the pen's last point, since giza loses the pen position after each draw, and a draw to the
// pen's own point (a dot marker) becomes a small filled square, which giza would not show as a
// line of no length. The window calls have no X11 counterpart here and do nothing.
std::unique_ptr<PlotScreen> makeGizaScreen();

// The screen the plotting layer draws on (giza unless a test has put another in place).
PlotScreen& plotScreen();
void setPlotScreen(std::unique_ptr<PlotScreen> screen);

}  // namespace tarq
