// The import driver (see driver.h).
#include "programs/velnor/driver.h"

#include "suite/store/expfile.h"
#include "suite/store/format.h"
#include "suite/store/listing.h"
#include "suite/store/runstart.h"
#include "suite/store/text.h"

namespace tarq {

namespace {

constexpr std::string_view kProgram = "VELNOR";
constexpr std::string_view kDescription =
    "Convert CAD4 data to a standard form|"
    "Decay of the standards corrected by interpolation or polynomial|"
    "Psi-scan reflections kept for absorption corrections";

}  // namespace

void startRun(ImportRun& run) {
  STRTRN(kProgram, "NEW", "LIST", run.iexp, run.ilist, run.iterm);
  run.base = runStart().name;
}

void writeHeaders(ImportRun& run) {
  std::string key = "      DESCR ";
  std::string text(68, ' ');
  READEXP(run.iexp, key, text);
  LSTCOM().title = text.substr(2, 66);
  PRGHDR(run.iterm, kProgram, kDescription);
  if (run.ilist != run.iterm) {
    NEWPAG(run.ilist);
    PRGHDR(run.ilist, kProgram, kDescription);
  }
}

void writeHistory(ImportRun& run) {
  int next = 1;
  HSTRYN(run.iexp, run.ilist, next);
  WRITEXP(run.iexp, fmtWrite("(A,I3)", {"    HSTRY", next}),
          fmtWrite("(A,2(1X,A))", {pad(" " + std::string(kProgram), 8), LSTCOM().platform, DATTIM()}));
}

void VELNOR() {
  ImportRun run;
  startRun(run);
  writeHeaders(run);
  writeHistory(run);
  // The histogram set-up, the data file, its reading and the corrected output follow here.
  stop(StopKind::Normal);
}

}  // namespace tarq
