// Experiment file version upgrade: brings an experiment file from its version to the current one.
//
// The upgrade never changes the file in place. The bytes of the old file, read through the file the
// run holds, are first kept under its next backup name (NAME.O01 ... as compaction names them);
// then the work file NAME.NEW, made empty and held, gets those bytes, is converted and marked
// current, reaches the disk, and is put in place of NAME.EXP as a creation puts its new file in
// place (replaceHeldExperiment). A run interrupted at any point leaves NAME.EXP either untouched or
// completely converted; a work file left over is removed by the next upgrade, never merged.
#pragma once
#include <string_view>

namespace tarq {

// The conversion steps: rewrites the records of the keyed file open on unit from version to the
// current one, in place, and sets version to the current one. Run on the work copy only.
void EXPUPG(int unit, int& version);

// Upgrades the experiment file open on unit (registered or not) as described above and opens the
// upgraded file again on the same unit, for writing. OPNEXP calls it for files below the current
// version opened for writing. A file that cannot be saved, copied or replaced is left as it was,
// and the run stops.
void upgradeExperiment(int unit, int& version);

// Writes the scattering-data records of an atom type into the experiment open on unit. The
// oldest conversion re-registers every atom type through it; the editor library provides it
// (the store does not read the atom-data file itself). Unset, atom types are converted without
// their scattering data and a warning says so.
using AtomTypeWriter = void (*)(int unit, std::string_view name);
void setAtomTypeWriter(AtomTypeWriter writer);

}  // namespace tarq
