// The import tables CADCOM: reflections and standard reflections of one CAD4 data file, and the
// reader's settings that last for the run.
//
// Tables are 0-based: reflection n (1..NREF) is entry n-1; measurement m (1..NMEAS[L]) of standard
// L (1..NSTD) is STDI[L-1][m-1]. Counts never exceed the capacities; the reader stops the run
// rather than write beyond them.
#pragma once
#include <array>

namespace tarq {

inline constexpr int MAXREF = 20000;  // reflections per import
inline constexpr int MAXSTD = 10;     // standard reflections
inline constexpr int MAXMEAS = 500;   // measurements per standard (and measurement slots)

// NPSI before the psi-scan search has run.
inline constexpr int PSI_NOT_SEARCHED = -1;

struct CadCom {
  // Reflection table, in data file order.
  int NREF = 0;
  std::array<int, MAXREF> REFHKL{};    // packed index h*262144 + k*512 + l
  std::array<float, MAXREF> REFI{};    // intensity
  std::array<float, MAXREF> REFS{};    // sigma
  std::array<float, MAXREF> REFPSI{};  // psi value of the measurement line
  std::array<float, MAXREF> REFT{};    // exposure time, run offset included
  std::array<int, MAXREF> PSIMRK{};  // 0 ordinary; g > 0 in psi scan g; < 0 in a scan also written

  // Standards table, in order of first appearance.
  int NSTD = 0;
  std::array<int, MAXSTD> STDHKL{};                       // packed index
  std::array<int, MAXSTD> NMEAS{};                        // measurements taken
  std::array<std::array<float, MAXMEAS>, MAXSTD> STDI{};  // intensity
  std::array<std::array<float, MAXMEAS>, MAXSTD> STDS{};  // sigma
  std::array<std::array<float, MAXMEAS>, MAXSTD> STDT{};  // exposure time, run offset included
  std::array<double, MAXSTD> SUMI{};                      // sum of I
  std::array<double, MAXSTD> SUMI2{};                     // sum of I^2
  std::array<double, MAXSTD> SUMIW{};                     // sum of I/sigma^2
  std::array<double, MAXSTD> SUMW{};                      // sum of 1/sigma^2
  int LASTM = 0;  // measurement number of the last standard line taken (0 none)

  // Statistics and slot averages of the standards dialogue.
  std::array<float, MAXSTD> WAVG{};   // weighted mean
  std::array<float, MAXSTD> ADEV{};   // mean absolute deviation / sum of I
  std::array<float, MAXSTD> RMSD{};   // rms deviation / weighted mean
  std::array<float, MAXMEAS> AVGI{};  // slot average of the normalised intensities
  std::array<float, MAXMEAS> AVGT{};  // slot average of the exposure times

  // Psi-scan search state: PSI_NOT_SEARCHED until the search has run, then the scans found.
  int NPSI = PSI_NOT_SEARCHED;

  // Reader settings kept for the run: attenuator coefficients, and whether the next orientation
  // is the run's first (stored without asking).
  std::array<float, 6> ATNCOF{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  bool firstOrientation = true;
};

// The program's one set of import tables (reset with velnor's run state, state.h).
extern CadCom CADCOM;

}  // namespace tarq
