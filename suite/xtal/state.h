// The crystallography library's run state, and its reset.
//
// What it holds: SPGCOM (spacegroup.h), the goniometer axis sense factors and the current phase's
// space group with its symbol. Nothing else in the library keeps anything between calls.
//
// resetXtalState() brings SPGCOM back to its start-of-run values: sense factors 1, no group
// expanded, a blank symbol. Nothing of the library outlives a run.
#pragma once
#include "suite/xtal/spacegroup.h"

namespace tarq {

void resetXtalState();

}  // namespace tarq
