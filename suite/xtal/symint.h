// Space-group symbol interpreter: a Hermann-Mauguin symbol into lattice, Laue class and operators.
#pragma once
#include <string_view>

#include "suite/xtal/spacegroup.h"

namespace tarq {

// Interprets a symbol as typed ("P 21/c", "I 41/a m d", "R -3 c"): at most 20 characters, fields
// separated by blanks or tabs, the lattice letter first, letters in either case. No table of
// groups is consulted: each axis and plane symbol gives one generator, with the translations
// that its screw or glide and the conventional origin require, and the set is closed under
// products. sg receives one operator of each pair related by the centre of symmetry, without
// the lattice centring (those are ICEN and CENV). lunit > 0 lists the group on that channel;
// eunit > 0 receives error messages and translation-conflict reports.
// Returns the error code, 0 for success; after any error sg.IAXIS is 4 and the rest of sg is
// not to be used (a translation conflict, code 18, still leaves a complete operator list).
int SYMINT(std::string_view symbol, SpaceGroup& sg, int lunit, int eunit);

}  // namespace tarq
