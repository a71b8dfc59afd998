// The terminal dialogue's run state reset.
#include "suite/dialogue/state.h"

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"

namespace tarq {

void resetDialogueState() {
  resetTerminalInput();
  answerLine() = AnswerLine{};
}

}  // namespace tarq
