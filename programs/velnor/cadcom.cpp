// The import tables CADCOM.
#include "programs/velnor/cadcom.h"

#include <memory>

namespace tarq {

CadCom CADCOM;

void resetCADCOM() {
  // Built on the heap: the tables are too large for a temporary on the stack.
  const auto fresh = std::make_unique<CadCom>();
  CADCOM = *fresh;
}

}  // namespace tarq
