// The shared space-group record.
#include "suite/xtal/spacegroup.h"

namespace tarq {

SpgCom SPGCOM;

}  // namespace tarq
