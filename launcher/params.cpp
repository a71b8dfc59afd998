// The parameter text handed to pc-tarq.bat, and the check for command-interpreter syntax.
#include "launcher/params.h"

namespace tarq::launcher {

std::string ParamsFile(std::string_view word, std::string_view name, std::string_view dir) {
  std::string p(word);
  p += ' ';
  p += name;
  p += ' ';
  p += dir;
  return p;
}

std::string ParamsNoFile(std::string_view word, std::string_view dir) {
  std::string p(word);
  p += " noname ";
  p += dir;
  return p;
}

bool HasCmdSyntaxChar(std::string_view text) {
  return text.find_first_of("&|<>^%") != std::string_view::npos;
}

}  // namespace tarq::launcher
