// Default records of the powder histograms: histogram-phase and histogram records created where
// they are missing, and the two derived records refreshed on every call.
//
// Records written (keys HAPKEY(p, h) / HSTKEY(h) + suffix; "+ k" is the line number in column 12):
//   HAP "PRCF  "   first 20 characters of the histogram's profile header
//   HAP "PRCF "+k  profile coefficient line k, copied as it stands (at most 9 lines)
//   HAP "PHSFR " "EXTPOW" "RADDAM" "NAXIS " "PREFO1" " ZONE "   fixed default texts
//   HST "BAKGD " "BAKGD1" "ABSCOR" "HSCALE" " NPHAS" " EPHAS" "CHI   " "PHI   " "OMEGA "
//   HST " ICONR"   copy of " ICONS" (every call)
//   HST "MNREF "   (I5,F10.5), neutron histograms only (every call)
#pragma once

namespace tarq {

// Creates the missing default records of every powder histogram of the experiment open on iexp.
// Asks nothing and prints nothing; a missing profile record stops the run through KEYERR.
void HSTDEF(int iexp);

}  // namespace tarq
