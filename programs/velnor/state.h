// velnor's run state, and the reset of a whole run.
//
// What velnor holds for a run, beside the suite's records:
//  - CADCOM (cadcom.h): the import tables of the data file and the reader's settings;
//  - PSICOM() (psiscan.h): the psi scans found and the sets saved;
//  - DECAY() (standards.h): the decay correction chosen in the standards dialogue;
//  - polfitSettings() (polfit.h): the polynomial fit's convergence criterion and search answer.
//
// resetVelnorState() brings these back to their start-of-run values (empty tables, psi scans not
// searched, no correction chosen, the fit's first-use settings). resetRunState() resets the whole
// run: velnor's state and every library's of the suite (resetSuiteState), as at the start of a
// process. What each library keeps across it is said in its own state header.
#pragma once
#include "programs/velnor/cadcom.h"
#include "programs/velnor/polfit.h"
#include "programs/velnor/psiscan.h"
#include "programs/velnor/standards.h"

namespace tarq {

void resetVelnorState();

void resetRunState();

}  // namespace tarq
