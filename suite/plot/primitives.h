// Plot primitives: each draws on the screen through PGPLOT and, while recording, writes the same
// drawing into the drawing file as HP-GL or PostScript in hardcopy device units.
#pragma once
#include <span>
#include <string_view>

namespace tarq {

// Drawing surface in plot units (the frame the hardcopy page maps to the device size).
void PLTVPT(float xmin, float xmax, float ymin, float ymax);
// Data window: where the data area lies, in plot units.
void PLTWIN(float xmin, float xmax, float ymin, float ymax);
// Pen up to a point, line to a point (plot units), stroke of the PostScript path.
void PLTMOV(float x, float y);
void PLTDRW(float x, float y);
void PLTSTK();
// Line style (1-5), wide (iwide != 0) or thin lines, colour (1-7).
void PLTSTY(int istyle, int iwide, int icolor);
// Text at a point, left-justified, height in plot units, angle in degrees.
void PLTTXT(float x, float y, float height, float angle, std::string_view text);
// Marker type (0 dot, 1 bar, 2 plus, 3 cross, 4 square, 5 diamond) and size for PLTPNT.
void PLTSYM(int itype, float size);
void PLTPNT(float x, float y);
// Data points 1, 2, 2+step, ... as a polyline (istep >= 0; 0 also strokes) or as markers (istep <
// 0).
void PLTXY(std::span<const float> x, std::span<const float> y, int n, int istep);
// Data range of the 12.5 x 7.5 data area, with ticks, tick labels and scale labels.
void PLTAXS(float xmin, float xmax, float ymin, float ymax);

// A real as an integer, truncated toward zero; beyond +-1e9 the bound, not a number 0.
int plotInteger(float v);

// Writes one line to the drawing file (nothing while none is open).
void writeDrawing(std::string_view line);

}  // namespace tarq
