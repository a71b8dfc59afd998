// The plotting layer's screen on Windows: plot windows of our own, drawn with GDI.
#pragma once
#include <memory>

#include "suite/plot/screen.h"

namespace tarq {

// The graphics kit's behaviour for the layer, in windows served by one window thread of the
// device, so that they repaint, move and resize while the program waits on the console:
//  - "/GW" draws black on white, "/CGW" white on black; 2 to 15 are PGPLOT's default colours.
//  - A new window stays on top of other windows until show state 12; show state 3 restores it;
//    arrangement 1 cascades the open windows, the current one last and in front.
//  - Each window keeps what its page holds and draws it again, scaled to fit, when it is
//    uncovered or resized; a page takes the window's size at PGERAS.
//  - PGCURS waits for a key typed in the window or a mouse button pressed in it: the key's
//    character, "A" for the left, "D" for the middle and "X" for the right button.
//  - When the user has closed a window, the next plotting request (every call but PGSLCT and
//    PGCLOS, and a PGCURS in progress) writes "The window was closed." to the error stream and
//    stops the run with status 1.
// Windows are of the class "TarqPlotWindow", titled "TARQ plot <identifier>".
std::unique_ptr<PlotScreen> makeWin32Screen();

}  // namespace tarq
