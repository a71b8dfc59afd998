// Lattice and space-group editing of a phase: its symbol, cell and sigmas, and their consistency.
//
// A phase designation (PREFIX) begins with the six characters "CRS", the phase digit and two
// blanks; each record below is that prefix followed by a six-character suffix:
//   "ABC   "  (3F10.6,4X,A1,I5)  a, b, c; refinement flag Y/N; damping   [read (3F10.0,4X,A,I5)]
//   "ANGLES"  (3F10.4)           alpha, beta, gamma in degrees           [read (3F10.0)]
//   "CELVOL"  (F10.3)            cell volume
//   "ABCSIG"  (3F10.6,4X,A1,I5)  sigmas of a, b, c; always flag N and damping 0
//   "ANGSIG"  (3F10.4)           sigmas of the angles
//   "SG SYM"  (2X,20A1)          two blanks and the 20 characters of the space-group symbol
// A real that does not fit its field is stored with fewer decimals; values that cannot be stored
// at all are refused and asked again, so a record never holds asterisks.
//
// The Laue class and unique axis that CELENT, SIGENT and LATCHK use come from SPGCOM, which
// SGEDT (or PHSSYM) fills with the phase's own group: the phase menu runs SGEDT before CELEDT
// and LATCHK, and SIGEDT expands the phase's stored symbol itself.
#pragma once
#include <string>
#include <string_view>

#include "suite/xtal/cell.h"
#include "suite/xtal/spacegroup.h"

namespace tarq {

// Shows the phase's space group, asks for a new symbol (or "/" to keep it, unless the stored one
// names no group, which the interpreter's error report on iunit explains), interprets it with the
// listing and error messages on iunit, and stores it.
void SGEDT(int iexp, int iunit, std::string_view prefix);

// Shows and edits a, b, c and the angles; writes "ABC   ", "ANGLES" and "CELVOL".
void CELEDT(int iexp, std::string_view prefix);

// Shows and edits the sigmas that the phase's own group leaves free (its stored symbol expanded
// into SPGCOM first); writes "ABCSIG" and "ANGSIG". A phase without a symbol, or whose symbol
// names no group, gets the reason and the advice to give its space group with E; nothing is
// asked or written then.
void SIGEDT(int iexp, std::string_view prefix);

// Asks for the cell constants that the Laue class of SPGCOM leaves free (current values as
// defaults) and sets the others.
void CELENT(int iexp, std::string_view prefix, Vec3& abc, Vec3& ang);

// Asks for the sigmas that the Laue class leaves free; expands the stored symbol first when
// SPGCOM holds no group yet.
void SIGENT(int iexp, std::string_view prefix, Vec3& sabc, Vec3& sang);

// Compares the lattice symmetry of the stored cell with the group in SPGCOM and reports on the
// terminal. ierr = 1 when the user must change the cell or the group (also when the phase has
// no usable cell).
void LATCHK(int iexp, int& ierr, std::string_view prefix);

// Forces a cell to the constraints of a Laue class, with a warning on iunit for each value that
// changed.
void CELSYM(int iunit, int laue, int iaxis, Vec3& abc, Vec3& ang);

// What a phase's stored space-group symbol gives.
enum class StoredSymbol {
  Group,    // a group
  Missing,  // no "SG SYM" record
  NoGroup,  // a symbol that names no group (files written before such symbols were refused)
};

// Expands the phase's stored symbol into SPGCOM without listing, as PHSSYM does, without stopping
// the run; for a symbol that names no group the interpreter's error report goes to eunit (none
// when eunit <= 0).
StoredSymbol expandStoredSymbol(int iexp, std::string_view prefix, int eunit);

// Reads the phase's "SG SYM" record (all 20 characters of the symbol) into sgsym and expands it
// into sg without listing or messages. A missing record stops the run (KEYERR).
void PHSSYM(int iexp, int iphase, SpaceGroup& sg, std::string& sgsym);

}  // namespace tarq
