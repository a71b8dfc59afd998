// pc-tarq: the window from which the suite's programs are started on an experiment.
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/experiment.h"
#include "launcher/form/application.h"
#include "launcher/main_window.h"

namespace {

std::string ModulePath() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

// The parameters keep the names of the platform's declaration.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int nShowCmd) {
  tarq::form::Application app(hInstance, "PC-TARQ");
  // Only the batch file beside this program is ever started, never one that happens to lie in
  // an experiment's directory.
  tarq::launcher::MainWindow TARQmn(tarq::launcher::BatchBesideExe(ModulePath()));
  if (!TARQmn.Create()) return 1;
  TARQmn.Show(nShowCmd);
  return tarq::form::Application::Run();
}
