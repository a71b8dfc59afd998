// Solvent scattering correction of each histogram: Asolv, Usolv, their refinement flags and
// damping factor, and the constraints tying them across histograms.
//
// Record HSTKEY(h) + "FSOLV ": (2F10.3,3X,A,I5) Asolv, Usolv (fewer decimals when three do not
// fit), the two refinement flags ("Y" refines) in columns 24-25 and the damping factor 0 to 9.
// Constraints: kinds "FS1 " (Asolv) and "FS2 " (Usolv), see constraints.h.
#pragma once

namespace tarq {

// The solvent scattering menu on the experiment open on iexp, until X. With no histograms it
// says so and returns.
void EDTSLV(int iexp);

}  // namespace tarq
