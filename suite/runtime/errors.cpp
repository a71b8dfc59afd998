// The error stops KEYERR and IOERR.
#include "suite/runtime/errors.h"

#include <string>

#include "suite/runtime/runtime.h"

namespace tarq {

void KEYERR(std::string_view key) {
  std::size_t n = key.size();
  while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\0')) --n;
  writeLine(TERMOUT,
            " ISAM record with KEY = \"" + std::string(key.substr(0, n)) + "\" has problems.");
  stop(StopKind::Failure);
}

void IOERR(int status, int unit) { IOERR(status, unit, unitName(unit)); }

void IOERR(int status, int unit, std::string_view file) {
  // A file's failure is reported once: a later error of the same file only ends the run.
  if (firstReport(unit, file)) writeLine(TERMOUT, ioErrorText(status, unit, file));
  stop(StopKind::Failure);
}

}  // namespace tarq
