// velnor's run state reset, and the reset of a whole run.
#include "programs/velnor/state.h"

#include <memory>

#include "suite/editor/state.h"

namespace tarq {

void resetVelnorState() {
  // Built on the heap: the tables are too large for a temporary on the stack.
  const auto fresh = std::make_unique<CadCom>();
  CADCOM = *fresh;
  PSICOM() = PsiScans{};
  DECAY() = DecayState{};
  polfitSettings() = PolfitSettings{};
}

void resetRunState() {
  resetVelnorState();
  resetSuiteState();
}

}  // namespace tarq
