// libFuzzer target: an arbitrary file loaded as an experiment through the run start (the path
// every program takes), then read, written and walked as the programs do.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "suite/store/expfile.h"
#include "suite/store/isam.h"
#include "suite/store/runstart.h"
#include "tests/suite/store/fuzz_support.h"

using namespace tarq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clearScratch();
  fuzz::writeFile(fuzz::scratch("FUZZ.EXP"), data, size);
  const std::string name = fuzz::scratch("FUZZ");
  const char* argv[] = {"fuzz", name.c_str()};
  setArguments(2, argv);
  {
    // Questions (create, reformat, upgrade) are answered N.
    fuzz::Run run("", "N\n");
    try {
      int iexp = 11, ilist = 12, iterm = 0;
      STRTRN("FUZZ", "NEW", "LIST", iexp, ilist, iterm);
      int nhst = 0;
      HistTypes types;
      GETHTP(iexp, nhst, types);
      fuzz::check(nhst >= 0 && nhst <= 99);
      std::array<int, 9> phases{};
      GETNPH(iexp, phases);
      int next = 0;
      HSTRYN(iexp, ilist, next);
      fuzz::check(next >= 1 && next <= 999);
      // Every live record, in ascending key order.
      isamRewind(iexp);
      int records = 0;
      std::string last;
      for (;;) {
        std::string key(12, ' ');
        std::string text;
        if (READEXP(iexp, key, text) != 0) break;
        fuzz::check(key.size() == 12 && text.size() == 68);
        fuzz::check(last.empty() || key >= last);
        last = key;
        fuzz::check(++records <= ISAM_MAXREC);
      }
      WRITEXP(iexp, "FUZZ  RECORD", "written by the fuzz target");
      std::string key = "FUZZ  RECORD";
      std::string text;
      fuzz::check(READEXP(iexp, key, text) == 0 &&
                  text.rfind("written by the fuzz target", 0) == 0);
      fuzz::check(DELEXP(iexp, key) == 0);
      CLOSEXP(iexp, "KEEP");
    } catch (const fuzz::Stopped&) {
      // The run stopped with its message, as it may on a file it cannot use.
    }
  }
  return 0;
}
