// The keyed experiment store's run state, and its reset.
//
// What it holds for a run:
//  - the keyed engine's places (isam.cpp): the key table of each experiment file open;
//  - REFCOM (reflfile.h): the reflection file open, its record buffer and the records gathered
//    for the next write;
//  - runStart() (runstart.h): the experiment name, directory and whether the name was typed;
//  - the default name of the instrument file prompt (instfile.cpp).
//
// resetStoreState() brings these back to their start-of-run values: every place released, REFCOM
// fresh (records gathered and not yet written are dropped), no experiment name, a blank default
// instrument file name. The channels the files are open on are the run-time layer's
// (resetRuntimeState closes them).
//
// What stays: the atom-type writer that main hands to the version upgrade (setAtomTypeWriter),
// which belongs to the program, not to a run.
#pragma once

namespace tarq {

void resetStoreState();

}  // namespace tarq
