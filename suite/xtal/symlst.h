// Origin freedom and the printed summary of an interpreted space group.
#pragma once
#include <string_view>

#include "suite/xtal/spacegroup.h"

namespace tarq {

// Sets sg.IORIG from the operators (directions in which the origin is free: 1 x, 2 y, 4 z,
// 8 the body diagonal; 0 for a centrosymmetric group) and, when lunit > 0, writes the summary
// of the group and its equivalent positions on that channel.
void SYMLST(std::string_view symbol, SpaceGroup& sg, int lunit);

}  // namespace tarq
