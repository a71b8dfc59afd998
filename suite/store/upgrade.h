// Experiment file version upgrade: brings an open experiment file from its version to the current one.
#pragma once

namespace tarq {

// Upgrades the experiment file open on unit from version to the current version; version becomes
// the current version. OPNEXP calls it for files below the current version opened for writing.
void EXPUPG(int unit, int& version);

}  // namespace tarq
