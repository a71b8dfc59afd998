// libFuzzer target: the CAD4 reader on arbitrary bytes as its data file, with an experiment that
// holds a phase and an instrument: the check for a file without reflections, then the reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "programs/velnor/cad4.h"
#include "programs/velnor/cadcom.h"
#include "programs/velnor/state.h"
#include "suite/store/expfile.h"
#include "suite/xtal/spacegroup.h"
#include "tests/suite/store/fuzz_support.h"

using namespace tarq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clearScratch();
  fuzz::writeFile(fuzz::scratch("FUZZ.CAD"), data, size);
  resetRunState();
  // Attenuator coefficients kept ("/"), further orientations not saved.
  fuzz::Run run("", "/\n");
  try {
    int iexp = 11, status = 0;
    OPNEXP("NEW", fuzz::scratch("FUZZ.EXP"), iexp, status);
    fuzz::check(status == 0);
    WRITEXP(iexp, "ZZZZZZZZZZZZ", "  Last EXP file record");
    WRITEXP(iexp, "CRS1    PNAM", "  Fuzz phase");
    WRITEXP(iexp, "CRS1  SG SYM", "  P m m m");
    WRITEXP(iexp, "CRS1  ABC   ", "  9.000000  9.000000  9.000000    Y    3");
    WRITEXP(iexp, "INST 1ATTN 1", " 0.71073 1.00000 2.50000 1.00000 1.00000 1.00000 1.00000");
    WRITEXP(iexp, "INST 1CHIR  ", "      -1.0");
    WRITEXP(iexp, "INST 1OMGR  ", "       1.0");

    int unit = 30;
    FREUNT(unit);
    fuzz::check(openUnit(unit, fuzz::scratch("FUZZ.CAD"), {OpenStatus::Old}) == 0);
    const bool any = cad4HasReflection(unit);
    float ttot = 0, wave = 0;
    int nref = -1;
    RDCAD4(iexp, unit, TERMOUT, TERMOUT, 1, 1, "INST 1", "FUZZ.CAD", ttot, wave, nref);
    // The check before the import and the reader agree on whether there is anything to import.
    fuzz::check(any == (nref > 0));
    fuzz::check(nref == CADCOM.NREF && nref <= MAXREF && CADCOM.NSTD <= MAXSTD);
  } catch (const fuzz::Stopped&) {
    // A full table or an unusable phase stops the run with its message.
  }
  return 0;
}
