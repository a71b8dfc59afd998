// The terminal dialogue's run state, and its reset.
//
// What it holds for a run: the shared answer line of the readers (answerLine(), answers.h) and
// where answers come from and go to (dialogue.cpp): the macro file being replayed, the one being
// recorded and the name last entered for either.
//
// resetDialogueState() brings them back to their start-of-run values: no answer line read yet,
// answers from the terminal, no recording (the channels of a macro file in use are closed).
// The terminal's binding (bindTerminal) is the run-time layer's and stays.
#pragma once

namespace tarq {

void resetDialogueState();

}  // namespace tarq
