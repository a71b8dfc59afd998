// libFuzzer target: an arbitrary file given as the instrument parameter file of a new experiment:
// refused and asked for again, or opened, read in key order and copied into the experiment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "suite/store/expfile.h"
#include "suite/store/instfile.h"
#include "tests/suite/store/fuzz_support.h"

using namespace tarq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clearScratch();
  fuzz::writeFile(fuzz::scratch("FUZZ.PRM"), data, size);
  // The file's name, then QUIT when it is refused.
  fuzz::Run run(fuzz::scratch("FUZZ.PRM") + "\n", "QUIT\n");
  try {
    int iexp = 11, status = 0;
    OPNEXP("NEW", fuzz::scratch("FUZZ.EXP"), iexp, status);
    fuzz::check(status == 0);
    int inst = 0;
    INSTSEL(iexp, 0, "LOCATE  ", inst);
    fuzz::check(inst == 1);
    // The file was taken: its name is recorded, and the count says one instrument.
    std::string key = "INST 1  IFIL";
    std::string text;
    fuzz::check(READEXP(iexp, key, text) == 0);
    key = "INST  NINSTS";
    fuzz::check(READEXP(iexp, key, text) == 0 && text.substr(0, 5) == "    1");
  } catch (const fuzz::Stopped&) {
    // QUIT after a refusal, or a damaged file (a key held twice) stopped the run.
  }
  return 0;
}
