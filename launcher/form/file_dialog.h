// The common file-open dialog with a title, filter, default extension, options and history.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarq::form {

class FileOpenDialog {
 public:
  std::string title;
  std::string filter;      // pairs "description|pattern|...", e.g. "Experiment file|*.exp"
  std::string defaultExt;  // without the dot
  std::string fileName;    // proposed before, chosen after Execute
  DWORD options = 0;       // OFN_ flags; the explorer style is always used
  // Offered in the file-name field's drop-down list, where the dialog has one.
  std::vector<std::string> history;

  // Shows the dialog owned by the window; true with fileName set, false when cancelled.
  // The process's current directory is left where the user last was.
  bool Execute(HWND owner);

 private:
  static UINT_PTR CALLBACK Hook(HWND hook, UINT msg, WPARAM wp, LPARAM lp);
  void FillHistory(HWND dialog) const;
};

}  // namespace tarq::form
