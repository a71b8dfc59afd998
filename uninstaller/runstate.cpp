// The uninstaller's run state: the paths a run starts from.
#include "uninstaller/runstate.h"

#include "uninstaller/cleanup.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"

namespace tideout {

void InitRunPaths(TRunState& state) {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) {
      buf.clear();
      break;
    }
    // A result as large as the buffer means the name was cut off, so a shorter one is required;
    // otherwise the buffer doubles, from 260 to 520 characters at first, and the call is repeated.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.assign(buf.size() * 2, '\0');
  }
  state.ownPath = buf;
  std::string windows;
  GetWinDir(windows);
  JoinPath(windows, kResidueFileName, state.residuePath);
}

}  // namespace tideout
