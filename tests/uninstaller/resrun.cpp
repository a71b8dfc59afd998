// Test helper: the run after a restart, as the RunOnce value starts it ("/C=RES"): removes what the
// residue file lists. TARQ_RESIDUE names the residue file in place of the Windows directory's.
#include <windows.h>

#include <string>

#include "uninstaller/cleanup.h"
#include "uninstaller/instlog.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/support/listsut.h"

using namespace tideout;

int main() {
  std::string own, args, mode;
  CmdLineSplit(own, args);
  CmdGetOption(args, "C", '/', '=', mode);
  while (!mode.empty() && mode.back() == ' ') mode.pop_back();
  if (mode != "RES") return 2;
  TRunState state;
  InitRunPaths(state);
  char residue[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TARQ_RESIDUE", residue, MAX_PATH);
  if (n > 0 && n < MAX_PATH) state.residuePath.assign(residue, n);
  ReadUninstallLog(state);
  BuildProtectedLists(state);
  CleanupFoldersAndKeys(state);
  return 0;
}
