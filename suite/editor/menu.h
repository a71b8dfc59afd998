// The option loop of the editors' menus: one letter answered, its handler run, until X.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarq {

// What a handler runs next: an option letter, run without asking (as the listing after a
// change), or nothing to ask for the next option.
using MenuNext = std::optional<char>;
inline constexpr MenuNext askNext{};

struct EditorMenu {
  std::function<std::string()> prompt;                // the question for the option letter
  std::function<void()> help;                         // the help listing
  std::map<char, std::function<MenuNext()>> options;  // by upper-case letter; X always leaves
  int firstMode = 1;                                  // reader mode of the first question
  int helpMode = 1;  // reader mode of the question after the help listing
};

// Runs option `first` (askNext: asks first), then each option answered, until X. A letter with no
// handler shows " *** Illegal option - c - try again ***" (not for "?" or an empty answer) and the
// help listing, then asks again.
void runMenu(const EditorMenu& menu, MenuNext first);

// The refusal of an option letter the menu does not have.
void sayIllegalOption(char letter);

}  // namespace tarq
