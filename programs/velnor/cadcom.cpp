// The import tables CADCOM.
#include "programs/velnor/cadcom.h"

namespace tarq {

CadCom CADCOM;

}  // namespace tarq
