// Stand-in for the Windows plot windows until their device is built: it opens no window, so a
// plot on the screen stops the run with "Error: cannot set graphics mode".
#include "suite/plot/winscreen.h"

namespace tarq {
namespace {

class NoWindows final : public PlotScreen {
public:
  int PGOPEN(std::string_view) override { return 0; }
  void PGSLCT(int) override {}
  void PGERAS() override {}
  void PGASK(bool) override {}
  void PGCLOS() override {}
  void PGMOVE(float, float) override {}
  void PGDRAW(float, float) override {}
  void PGSLS(int) override {}
  void PGSCI(int) override {}
  void PGSLW(int) override {}
  void PGQWIN(float& x1, float& x2, float& y1, float& y2) override { x1 = x2 = y1 = y2 = 0.0f; }
  void PGSCF(int) override {}
  void PGSCH(float) override {}
  void PGPTXT(float, float, float, float, std::string_view) override {}
  void PGQVSZ(int, float& x1, float& x2, float& y1, float& y2) override { x1 = x2 = y1 = y2 = 0.0f; }
  void PGVSIZ(float, float, float, float) override {}
  void PGWNAD(float, float, float, float) override {}
  int PGCURS(float& x, float& y, char& ch) override {
    x = y = 0.0f;
    ch = 'X';
    return 0;
  }
  void showState(int) override {}
  void arrange(int) override {}
};

}  // namespace

std::unique_ptr<PlotScreen> makeWin32Screen() { return std::make_unique<NoWindows>(); }

}  // namespace tarq
