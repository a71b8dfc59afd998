// Experiment file version upgrade: brings an open experiment file from its version to the current one.
//
// Before the first conversion the file is copied byte for byte to its next backup name
// (NAME.O01 ... as compaction names them), so that an interrupted upgrade never loses the old
// records; a file that cannot be saved so is not converted and the run stops.
#pragma once
#include <string_view>

namespace tarq {

// Upgrades the experiment file open on unit from version to the current version; version becomes
// the current version. OPNEXP calls it for files below the current version opened for writing.
void EXPUPG(int unit, int& version);

// Writes the scattering-data records of an atom type into the experiment open on unit. The
// oldest conversion re-registers every atom type through it; the editor library provides it
// (the store does not read the atom-data file itself). Unset, atom types are converted without
// their scattering data and a warning says so.
using AtomTypeWriter = void (*)(int unit, std::string_view name);
void setAtomTypeWriter(AtomTypeWriter writer);

}  // namespace tarq
