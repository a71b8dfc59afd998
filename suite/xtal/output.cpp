// Line output of the crystallographic routines: the terminal and numbered channels.
#include "suite/xtal/output.h"

#include <cstdio>

namespace tarq {

void terminalLine(std::string_view text) { unitLine(6, text); }

void unitLine(int unit, std::string_view text) {
  if (unit != 6) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace tarq
