// The plotting layer's run state, and its reset.
//
// What it holds: PLTCOM (pltcom.h), the plot state record of the run: screen option, hardcopy
// choice and file, window identifiers, plot and page counts, the primitives' pen style and the
// curve plot's ranges and cursor.
//
// resetPlotState() brings PLTCOM back to its start-of-run values: no screen option chosen, no
// hardcopy, no window, the run's first plot still to come.
//
// What stays across the reset, since it belongs to the process rather than to a run: the screen
// the layer draws on (setPlotScreen; the platform's own is made at first use) and, on Linux, giza's
// library once loaded. Windows a run opened on the screen are not closed: a new run opens its own.
#pragma once
#include "suite/plot/pltcom.h"

namespace tarq {

void resetPlotState();

}  // namespace tarq
