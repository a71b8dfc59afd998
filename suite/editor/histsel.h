// Histogram selection and status: stepping to the next histogram in use, asking for a histogram
// number, and the summary of a histogram with the meaning of its status letter.
//
// A histogram's type is 4 characters: P/S (powder, single crystal), X/N (X-ray, neutron),
// C/T/E (constant wavelength, time of flight, energy dispersive) and the status letter
// ("*" not used, blank used, any other: work left for another program).
#pragma once
#include "suite/store/expfile.h"

namespace tarq {

// Next histogram after ihst (0 = none yet) whose status letter is not "*", wrapping past the last
// one with " **** No more histograms available ****". Without a qualifying histogram ihst is
// left on the last one reached; with no histograms nothing changes.
void NXTHST(int nhst, const HistTypes& htyp, int& ihst);

// As NXTHST, for powder histograms.
void NXTPWD(int nhst, const HistTypes& htyp, int& ihst);

// Asks for a histogram number 1 to nhst until one is given, then " New histogram selected".
// With no histograms it says so and gives 0.
void SELHST(int nhst, const HistTypes& htyp, int& ihst);

// Prints the histogram's number, bank and wavelength or angle, title and status lines.
void HSTSTA(int iexp, int ihst, const std::string& htyp4);

}  // namespace tarq
