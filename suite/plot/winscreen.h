// Plot windows of our own on Windows, behind the plotting layer's screen interface.
#pragma once
#include <memory>

#include "suite/plot/screen.h"

namespace tarq {

// The Windows screen device for "/GW" and "/CGW".
std::unique_ptr<PlotScreen> makeWin32Screen();

}  // namespace tarq
