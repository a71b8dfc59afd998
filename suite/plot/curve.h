// The curve plot: a calculated curve with observed points, differences and reflection markers,
// its range and scaling dialogue, and the interactive cursor labels.
#pragma once
#include <span>
#include <string_view>

namespace tarq {

// Option bits of PLTCRV's iopt.
inline constexpr int kCurveAsLine = 1;    // calculated curve as a line, observed points as markers
inline constexpr int kAskRangeFirst = 2;  // ask the x range before the first plot
inline constexpr int kPlusMarkers = 4;    // markers are plus signs (else dots)
inline constexpr int kCursorLabels = 8;   // interactive markers after each plot

// The complete plot of a curve, repeated until the range dialogue asks for no more.
// nc calculated points (xc, yc); xmin..xmax the first range; |no| observed points (xo, yo),
// no < 0 adds the difference curve yc - yo; title holds two lines of 66 characters; iphmsk
// bits 2-10 select the reflection markers of phases 1-9 and bit 15 leaves out the points whose
// irefl word has bit 15; irefl bit 1 draws a zero difference at that point, bits 2-10 mark
// reflection positions of phases 1-9.
void PLTCRV(int nc, std::span<const float> xc, std::span<const float> yc, float xmin, float xmax,
            int no, std::span<const float> xo, std::span<const float> yo, int iopt,
            std::string_view title, std::string_view xlab, std::string_view ylab, int iphmsk,
            std::span<const int> irefl);

// The box of the standard data area: window 0..12.5 x 0..7.5, its outline drawn and stroked.
void drawFrameBox();

// The standard frame: surface -1..13 x -1.7..8.3, data area 0..12.5 x 0..7.5, titles, labels.
void PLTFRM(std::string_view title, std::string_view xlab, std::string_view ylab);

// The x range and y scaling dialogue. scale comes back ' ' (no further plot, tmax = tmin),
// 'A', 'R' (yrev1..yrev2 the new y range) or 'S'.
void PLTRNG(float xfull1, float xfull2, char& scale, float& tmin, float& tmax, float ycur1,
            float ycur2, float& yrev1, float& yrev2);

// Reads the graphics cursor (plot units, from the last position) and its key; with no screen
// the key is "X" at once.
void RDCURS(float& x, float& y, char& ch);

// Plot units to data coordinates (the inverse of PLTXY's transform, without clamping).
void CURWLD(float xp, float yp, float& xd, float& yd);

}  // namespace tarq
