// Splitting a chosen file name into experiment name and directory; the dialog's file history.
#include "launcher/experiment.h"

#include <algorithm>

namespace tarq::launcher {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameFileName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::size_t FilePartStart(std::string_view path) {
  std::size_t sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

Experiment SplitExperiment(std::string_view path) {
  std::size_t start = FilePartStart(path);
  std::string_view file = path.substr(start);
  // The extension is searched only in the file part, so a dot in a folder name is no extension.
  std::size_t dot = file.rfind('.');
  Experiment e;
  e.dir = std::string(path.substr(0, start));
  e.name = std::string(file.substr(0, dot)) + ' ';
  return e;
}

std::string BatchBesideExe(std::string_view exePath) {
  return std::string(exePath.substr(0, FilePartStart(exePath))) + "pc-tarq.bat";
}

void History::Add(std::string_view fileName) {
  std::erase_if(items_, [&](const std::string& s) { return SameFileName(s, fileName); });
  items_.insert(items_.begin(), std::string(fileName));
}

}  // namespace tarq::launcher
