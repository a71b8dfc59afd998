// Experiment file version upgrade. Until the record conversions are written, an old file opened for
// writing stops the run before anything is written, so the file stays as it was.
#include "upgrade.h"

#include "format.h"
#include "runtime.h"

namespace tarq {

void EXPUPG(int unit, int& version) {
  writeLine(TERMOUT, fmtWrite("(A,I2,A)", {" *** The EXP file is version", version,
                                           "; this program cannot convert it yet."}));
  writeLine(TERMOUT, " *** The file was not changed.");
  (void)unit;
  stop(StopKind::Failure, "Program terminated in OPNEXP");
}

}  // namespace tarq
