// The screen the plotting layer draws on: the platform's own device unless a test put another one
// in its place.
#include "suite/plot/screen.h"

#ifdef _WIN32
#include "suite/plot/winscreen.h"
#endif

namespace tarq {
namespace {

std::unique_ptr<PlotScreen>& screenSlot() {
  static std::unique_ptr<PlotScreen> screen;
  return screen;
}

}  // namespace

PlotScreen& plotScreen() {
  auto& s = screenSlot();
#ifdef _WIN32
  if (!s) s = makeWin32Screen();
#else
  if (!s) s = makeGizaScreen();
#endif
  return *s;
}

void setPlotScreen(std::unique_ptr<PlotScreen> screen) { screenSlot() = std::move(screen); }

}  // namespace tarq
