// A run with one plot window for the plot window tests: it draws the standard frame, writes
// "ready" and waits for a line on its input, as velnor waits for an answer, then makes one more
// request: "draw" a line, "close" the window (PGSLCT and PGCLOS, as at the end of a run), or
// "cursor" a cursor read (started before the wait). What it did goes to its output.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "suite/plot/winscreen.h"
#include "winscreen_draw.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "draw";
  // Kept as the layer keeps its screen, until the program's end.
  static std::unique_ptr<tarq::PlotScreen> screen = tarq::makeWin32Screen();
  const int id = screen->PGOPEN("/GW     ");
  if (id <= 0) return 2;
  screen->showState(3);
  tarq::test::drawFrame(*screen, "Waiting run");
  screen->PGUPDT();
  std::printf("ready %d\n", id);
  std::fflush(stdout);
  if (mode == "cursor") {
    float x = 5.0f, y = 3.0f;
    char ch = 0;
    screen->PGCURS(x, y, ch);
    std::printf("key %c\n", ch);
    return 0;
  }
  char line[256];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 3;
  if (mode == "close") {
    screen->PGSLCT(id);
    screen->PGCLOS();
    std::printf("closed\n");
    return 0;
  }
  screen->PGMOVE(0.0f, 0.0f);
  screen->PGDRAW(12.5f, 7.5f);
  screen->PGUPDT();
  std::printf("drawn\n");
  return 0;
}
