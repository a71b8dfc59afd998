// Test driver: runs the reader calls named by its arguments against the real terminal and
// prints each answer, so that scripted sessions can be checked with answers piped on stdin.
//   S<mode>:<prompt>            GETSTR into an 8-character field
//   I<mode>:<prompt>:<default>  GETINT
//   R<mode>:<prompt>:<default>  GETREL
//   L:<prompt>                  GETLIN into a 20-character line
//   D:<name>:<default>          RDDAMP
//   $                           SYSCMD
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace {

std::string field(const std::string& arg, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) start = arg.find(':', start) + 1;
  return arg.substr(start, arg.find(':', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  ::alarm(10);  // a dialogue that never ends fails the test instead of hanging it
  using namespace tarq;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const int mode = arg.size() > 1 && arg[1] != ':' ? std::atoi(arg.c_str() + 1) : 0;
    std::string result;
    switch (arg[0]) {
      case 'S': {
        std::string s(8, ' ');
        GETSTR(field(arg, 1), mode, s);
        result = "[" + s + "]";
        break;
      }
      case 'I': {
        int v = std::atoi(field(arg, 2).c_str());
        GETINT(field(arg, 1), mode, v);
        result = std::to_string(v);
        break;
      }
      case 'R': {
        float v = std::strtof(field(arg, 2).c_str(), nullptr);
        GETREL(field(arg, 1), mode, v);
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        result = text;
        break;
      }
      case 'L': {
        std::string line(20, ' ');
        GETLIN(field(arg, 1), line);
        result = "[" + line + "]";
        break;
      }
      case 'D': {
        int v = std::atoi(field(arg, 2).c_str());
        RDDAMP(field(arg, 1), v);
        result = std::to_string(v);
        break;
      }
      case '$':
        SYSCMD();
        result = "done";
        break;
      default: return 2;
    }
    writeLine(TERMOUT, " = " + result);
  }
  stop(StopKind::Normal);
}
