// The application object: its title and the message loop that runs until the main form closes.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace tarq::form {

class Application {
 public:
  Application(HINSTANCE instance, std::string title)
      : instance_(instance), title_(std::move(title)) {}

  HINSTANCE Instance() const { return instance_; }
  const std::string& Title() const { return title_; }
  // Dispatches messages until WM_QUIT; returns its exit code.
  static int Run();

 private:
  HINSTANCE instance_;
  std::string title_;
};

}  // namespace tarq::form
