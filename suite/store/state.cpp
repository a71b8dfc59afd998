// The keyed experiment store's run state reset.
#include "suite/store/state.h"

#include "suite/store/instfile.h"
#include "suite/store/isam.h"
#include "suite/store/reflfile.h"
#include "suite/store/runstart.h"

namespace tarq {

void resetStoreState() {
  isamReleaseAll();
  REFCOM = RefCom{};
  runStart() = RunStartState{};
  resetInstrumentDefault();
}

}  // namespace tarq
