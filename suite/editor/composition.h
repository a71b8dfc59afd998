// Unit-cell composition of a phase: the menu that edits it and computes the formula weight,
// F(000), density and absorption coefficients.
//
// Records of phase p (keys CRSKEY(p) + suffix):
//   " ATYPS"   (I5) number of composition entries, 0..36
//   " FRML"+m  (4(A,F8.2)) entries 4m-3..4m: 8-character type name and atoms in the cell
//              (fewer decimals when two do not fit); an empty composition has one blank line
//   " F000 "   (2F10.3) F(000) for neutrons, then for X-rays
//   "DENSTY"   (F10.3) density in g/cm3
//   " ABSCO"   (7F9.2) five X-ray absorption coefficients, then the neutron terms n0 and n1
//   "CELVOL"   (F10.3) cell volume, written from the cell when missing
// Density and absorption need the cell volume: without a cell they are neither shown nor stored.
#pragma once

namespace tarq {

// The composition menu of phase iphase until X; iphs is passed to the form-factor menu.
void CMPEDT(int iexp, int iphase, int iphs);

}  // namespace tarq
