// The experiment editor's run state, and its reset.
//
// What it holds: the answers the editing dialogues keep from one call to the next within a run,
// named in EditorState. The editor keeps nothing else between calls: every other value lives in
// the experiment file.
//
// resetEditorState() brings them back to their start-of-run values. resetSuiteState() resets every
// library of the suite, this one and those it stands on (plot, xtal, store, dialogue, run-time
// layer), for a new run in the same process; what each keeps across it is said in its state.h.
#pragma once

namespace tarq {

struct EditorState {
  int lastCopied = 0;                 // PHSEDT's copy: the phase last chosen (the next default)
  int lastHistogram = 0;              // SELHST: the histogram number given last (the next default)
  bool firstConstraintPrompt = true;  // EDTCON: the run's first prompt reads a fresh line
};

// The editor's one record, kept for the run.
EditorState& editorState();

void resetEditorState();

// The whole suite's run state: the editor's, the plotting layer's, the crystallography library's
// and the store's.
void resetSuiteState();

}  // namespace tarq
