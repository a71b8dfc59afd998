// tideout: removes an installation recorded in an installation log, finishes the removal after a
// restart, or registers and unregisters one COM library. The exit code is always 0.
#include <windows.h>

#include <string>

#include "uninstaller/entry.h"
#include "uninstaller/plainui.h"
#include "uninstaller/support/filesut.h"
#include "uninstaller/window/mainwnd.h"

int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int /*nShowCmd*/) {
  std::string own, args;
  tideout::CmdLineSplit(own, args);
  tideout::TWndFramework framework;
  // The main window stays hidden; it owns every box, and its end ends the program's loop.
  auto* main = tideout::NewWnd<tideout::TWnd_Main>(std::string_view{}, nullptr);
  tideout::TUninstallState state;
  tideout::TPlainUi ui;
  ui.owner = main->Handle();
  tideout::UninstallMain(state, ui, args);
  HWND handle = main->Handle();
  main->Close();
  tideout::RunMainLoop(handle);
  return 0;
}
