// The current experiment taken from a chosen file name, the file history, and the batch file path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq::launcher {

// A chosen file name split the way the launcher passes it on: the file part with its extension
// replaced by one blank ("MYEXP ") and the directory part ending in its separator ("C:\DATA\").
struct Experiment {
  std::string name;
  std::string dir;
};

// Position just past the last path separator ('\', '/' or the drive colon); 0 when there is none.
std::size_t FilePartStart(std::string_view path);

// Replaces the extension of the file part (from its last '.') by one blank, or appends the blank
// when the file part has no extension, and splits the result into name and directory.
Experiment SplitExperiment(std::string_view path);

// The batch file that lies beside the given executable: its directory part plus "pc-tarq.bat".
std::string BatchBesideExe(std::string_view exePath);

// File names chosen in a dialog, newest first; choosing a name again moves it to the top.
// Windows file names are compared without regard to ASCII letter case.
class History {
 public:
  void Add(std::string_view fileName);
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace tarq::launcher
