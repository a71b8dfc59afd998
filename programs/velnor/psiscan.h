// Psi-scan reflections: runs of one hkl measured at many psi values, found in the reflection
// table, listed, plotted and copied into the histogram's psi-scan records.
//
// Records of the histogram (HSTKEY(n) + suffix), written per saved set k = 1..9:
//   " NPSI" + k      (4I5) number of measurements in the set, h, k, l
//   "PSIINT"         (F10.5,I5) psi step of the last saved set (second psi - first), 9
//   "PSIA" + I2(10k+j)  (9F7.2) psi values of the set's measurements 9j-8 .. 9j
//   "PSIV" + I2(10k+j)  (9F7.4) their intensities / the set's mean intensity
//   " NPSIS"         (I5) number of sets, written when the dialogue ends
// A set holds at most 81 measurements; the records of an earlier import into the histogram are
// removed before the new ones are written.
#pragma once
#include <array>
#include <string_view>

#include "programs/velnor/cadcom.h"

namespace tarq {

inline constexpr int MAXPSI = 20;      // psi scans per import
inline constexpr int MAXPSISET = 9;    // saved sets per histogram
inline constexpr int MAXPSIMEAS = 81;  // measurements per saved set

// The scans found (CADCOM.NPSI of them) and the sets saved in this run.
struct PsiScans {
  std::array<int, MAXPSI> HKL{};     // packed index
  std::array<int, MAXPSI> NPT{};     // measurements
  std::array<int, MAXPSI> FIRST{};   // table position (1-based) of the first measurement
  std::array<float, MAXPSI> AVG{};   // mean intensity
  std::array<float, MAXPSI> IMAX{};  // largest intensity, at least 0
  int COUNT = 0;                     // sets saved
};
PsiScans& PSICOM();

// Marks the psi scans of the reflection table (once per run): a run of more than 10 consecutive
// measurements of one hkl, or of 10 or more at the end of the table, is a scan; its members get
// the scan's number as mark. Scans beyond the 20th stay ordinary reflections, with a message.
void findPsiScans(int iterm);

// The psi-scan dialogue: finds the scans when not done yet, lists and plots them on request and
// copies the chosen ones into the records of histogram ihst.
void PSISCN(int iexp, int iterm, int ilist, int ihst, int nref, std::string_view base);

// Plots the npt measurements of a scan from table position first on.
void PSIPLT(int h, int k, int l, int first, int npt, float imax, float avg);

}  // namespace tarq
