// The error stops KEYERR and IOERR.
#include "suite/runtime/errors.h"

#include <cstring>
#include <string>

#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"

namespace tarq {

void KEYERR(std::string_view key) {
  std::size_t n = key.size();
  while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\0')) --n;
  writeLine(TERMOUT,
            " ISAM record with KEY = \"" + std::string(key.substr(0, n)) + "\" has problems.");
  stop(StopKind::Failure);
}

void IOERR(int status, int unit) {
  std::string line =
      fmtWrite("(A,I4,A,I3)", {" *** Input/output error", status, " on channel", unit});
  if (status > 0) line += std::string(" (") + std::strerror(status) + ")";
  writeLine(TERMOUT, line);
  stop(StopKind::Failure);
}

}  // namespace tarq
