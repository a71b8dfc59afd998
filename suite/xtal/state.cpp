// The crystallography library's run state reset.
#include "suite/xtal/state.h"

namespace tarq {

void resetXtalState() { SPGCOM = SpgCom{}; }

}  // namespace tarq
