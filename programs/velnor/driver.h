// The import driver: VELNOR runs one import from the start of the run to its end, step by step.
#pragma once
#include <string>

#include "suite/store/runtime.h"

namespace tarq {

// Run state held by the driver for the whole run.
struct ImportRun {
  int iexp = 11;        // experiment channel
  int ilist = 12;       // listing channel; equals iterm when the listing goes to the terminal
  int iterm = TERMOUT;  // terminal channel
  std::string base;     // experiment name: names the reflection and hardcopy files
};

// The steps of the run, in order.
void startRun(ImportRun& run);     // run start: experiment and listing channels, base name
void writeHeaders(ImportRun& run); // listing title and program banners
void writeHistory(ImportRun& run); // last history record listed, this run's record written

// The program: runs the steps and ends the run.
[[noreturn]] void VELNOR();

}  // namespace tarq
