// The experiment editor's run state, and the reset of the whole suite's.
#include "suite/editor/state.h"

#include "suite/plot/state.h"
#include "suite/store/answers.h"
#include "suite/store/dialogue.h"
#include "suite/store/instfile.h"
#include "suite/store/isam.h"
#include "suite/store/listing.h"
#include "suite/store/reflfile.h"
#include "suite/store/runstart.h"
#include "suite/store/runtime.h"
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
  // The store's records, from the keyed engine's places down to the channels they stand on.
  isamReleaseAll();
  REFCOM = RefCom{};
  runStart() = RunStartState{};
  resetInstrumentDefault();
  LSTCOM() = ListingState{};
  resetTerminalInput();
  answerLine() = AnswerLine{};
  closeAll();
  resetOutputLost();
}

}  // namespace tarq
