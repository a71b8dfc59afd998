// The experiment editor's run state, and the reset of the whole suite's.
#include "suite/editor/state.h"

#include "suite/dialogue/state.h"
#include "suite/plot/state.h"
#include "suite/runtime/state.h"
#include "suite/store/state.h"
#include "suite/xtal/state.h"

namespace tarq {

EditorState& editorState() {
  static EditorState state;
  return state;
}

void resetEditorState() { editorState() = EditorState{}; }

void resetSuiteState() {
  resetEditorState();
  resetPlotState();
  resetXtalState();
  // The rooms below, from the top down: the store's places are released before the run-time
  // layer closes the channels they stand on.
  resetStoreState();
  resetDialogueState();
  resetRuntimeState();
}

}  // namespace tarq
