// The application object: its title and the message loop that runs until the main form closes.
#include "launcher/form/application.h"

namespace tarq::form {

int Application::Run() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace tarq::form
