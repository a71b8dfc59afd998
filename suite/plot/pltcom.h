// The plot state record of the run, shared by the device layer, the primitives and the curve plot.
#pragma once
#include <array>
#include <string>

namespace tarq {

struct PlotState {
  std::string screenDevice;         // "/GW", "/CGW", "Z"; empty until PLTDEV has run
  int onTop = 1;                    // 1 for screen options A, B (and Z), 0 for C, D
  char hardcopy = ' ';              // ' ' for none, else 'A' to 'E'
  std::string hcFile;               // hardcopy file name (base name + extension, or the EPS name)
  int hcChannel = 0;                // channel of the open hardcopy file, 0 while none is open
  int drawChannel = 0;              // channel of the drawing file
  int recording = 0;                // 1 while the primitives write the drawing file
  int devWidth = 0, devHeight = 0;  // hardcopy device units

  // Data range (low and high x and y), data window (origin and extent in plot units) and
  // hardcopy frame (origin and extent in plot units).
  float dataLowX = 0, dataHighX = 1, dataLowY = 0, dataHighY = 1;
  float winX = 0, winY = 0, winW = 1, winH = 1;
  float frameX = 0, frameY = 0, frameW = 1, frameH = 1;

  // Screen windows: PGPLOT identifiers of up to 8 windows, the count of plots begun in the
  // run, and whether the run's first plot is still to come.
  std::array<int, 8> windows{};
  int plotCount = 0;
  bool firstPlot = true;
  int pageCount = 0;  // hardcopies made into the current hardcopy file

  // Private to the primitives: marker type and size; style, colour and width last written to
  // the drawing file (-1: none yet in this plot's drawing file).
  int markerType = 0;
  float markerSize = 0.0f;
  int lastStyle = -1, lastColour = -1, lastWide = -1;

  // Kept by the curve plot for the whole run: the last y range, difference-curve location,
  // reflection-marker base and spacing, and the last cursor position.
  float crvLow = 0, crvHigh = 0, crvDiff = 0, crvBase = 0, crvSpacing = 0;
  float cursorX = 0, cursorY = 0;

  bool screen() const { return !screenDevice.empty() && screenDevice[0] == '/'; }
  bool postscript() const { return hardcopy >= 'B' && hardcopy <= 'E'; }
  bool hpgl() const { return hardcopy == 'A'; }
  bool eps() const { return hardcopy == 'C' || hardcopy == 'E'; }
  bool colourPs() const { return hardcopy == 'D' || hardcopy == 'E'; }
  bool recordingOn() const { return hardcopy != ' ' && recording == 1; }
};

// The run's plot state.
PlotState& PLTCOM();

}  // namespace tarq
