// The option loop of the editors' menus.
#include "suite/editor/menu.h"

#include "suite/dialogue/answers.h"
#include "suite/runtime/runtime.h"

namespace tarq {

// Runs a menu as a chain of letters: a handler may return the next letter to run, and an empty
// return makes the loop ask the user.
void sayIllegalOption(char letter) {
  writeLine(TERMOUT, std::string(" *** Illegal option - ") + letter + " - try again ***");
}

void runMenu(const EditorMenu& menu, MenuNext first) {
  int mode = menu.firstMode;
  MenuNext command = first;
  for (;;) {
    if (!command) {
      command = askLetter(menu.prompt(), mode);
      // firstMode and helpMode each serve a single question; the mode then falls back to 1.
      mode = 1;
    }
    if (*command == 'X') return;
    if (const auto it = menu.options.find(*command); it != menu.options.end()) {
      command = it->second();
      continue;
    }
    if (*command != '?' && *command != ' ') sayIllegalOption(*command);
    menu.help();
    mode = menu.helpMode;
    command = askNext;
  }
}

}  // namespace tarq
