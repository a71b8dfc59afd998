// tideout: removes an installation recorded in an installation log, finishes the removal after a
// restart, or registers and unregisters one COM library. The exit code is always 0.
#include <windows.h>

#include <string>

#include "uninstaller/entry.h"
#include "uninstaller/plainui.h"
#include "uninstaller/support/filesut.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string own, args;
  tideout::CmdLineSplit(own, args);
  tideout::TUninstallState state;
  tideout::TPlainUi ui;
  tideout::UninstallMain(state, ui, args);
  return 0;
}
