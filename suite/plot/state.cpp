// The plotting layer's run state reset.
#include "suite/plot/state.h"

namespace tarq {

void resetPlotState() { PLTCOM() = PlotState{}; }

}  // namespace tarq
