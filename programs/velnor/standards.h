// The standard reflections: their statistics and plots, the choice of standards and correction
// mode, and the decay correction factor of each written reflection.
#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "programs/velnor/cadcom.h"
#include "programs/velnor/polfit.h"

namespace tarq {

enum class CorrectionMode { Interpolation, Polynomial };

// The decay correction of the run, beside the standards table of CADCOM (which holds WAVG, ADEV,
// RMSD and the curve AVGI/AVGT).
struct DecayState {
  std::array<PolyCoef, MAXSTD> COEF{};  // each standard's polynomial
  std::array<bool, MAXSTD> fitted{};    // its polynomial was fitted (else the constant curve)
  int NMAX = 0;                         // measurement slots
  float YMIN = 0.95f, YMAX = 1.05f;     // plot range of the normalised intensities
  int M = 0;                            // number of terms carried from standard to standard
  int MMAX = 0;                         // most terms of a fitted standard
  bool firstFit = true;
  std::vector<int> USE;  // chosen standards (1-based); empty: no correction
  CorrectionMode mode = CorrectionMode::Polynomial;
  PolyCoef ACOEF{};   // averaged polynomial (polynomial mode)
  double D = 1.0;     // its scale: fitted intensity at t = 0 / weighted mean
  float TTOT = 0.0f;  // time scale of the polynomials
  int NCURVE = 0;     // points of the curve AVGI/AVGT
  // Slot averages of the chosen standards as measured (on the polynomial's scale in polynomial
  // mode): the fall-back where the curve gives no usable value.
  std::array<float, MAXMEAS> MEASI{}, MEAST{};
  int J = 2;            // interpolation interval of the last factor
  int substituted = 0;  // factors of the output pass that came from the fall-back
};
DecayState& DECAY();

// The standards dialogue, run after the data file is read when it held standards: statistics on
// the terminal and the listing, fits, plots on request ("X" at the plot offer ends the run), the
// choice of standards and of the correction mode. base names the hardcopy files; fileName (66
// characters) titles the plots; ttot is the total exposure time of the file.
void standardsDialogue(int iterm, int ilist, std::string_view base, std::string_view fileName,
                       float ttot);

// Number of chosen standards (0: no correction).
inline int NUSE() { return static_cast<int>(DECAY().USE.size()); }

// Starts an output pass: the interpolation starts again at the first interval, and no factor has
// come from the fall-back yet.
void startCorrection();

// After an output pass: how many reflections got the fall-back factor, on the terminal and the
// listing (nothing when none did).
void reportSubstitutes(int iterm, int ilist);

// The correction factor of a reflection measured at exposure time t: always finite and positive.
float correctionFactor(float t);

// One plot of the standards: mode 0 labels the curve as the slot averages, 1 as the correction.
void STDPLT(int mode, std::string_view name, float ymin, float ymax, float ts);

// The 12.5 x 7.5 data area of the plots of standards and psi scans, framed, with its labels.
void plotFrame(std::string_view xlab, std::string_view ylab);

}  // namespace tarq
