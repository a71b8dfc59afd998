// Phase editing menu: lists, inserts, renames, re-types, deletes and copies the phases of an
// experiment, keeping the phase table, the phase's records and the histograms' phase tables
// consistent.
//
// Records kept here (p the phase digit; CRSKEY(p) is "CRS" + p + two blanks):
//   " EXPR NPHAS "        (9I5) phase types of slots 1..9: 0 none, 1 nuclear, 2 nuclear and
//                         magnetic, 3 magnetic, 4 macromolecular (slot 1 only)
//   HSTKEY(h) + " NPHAS"  (9I5) per histogram: 0 the phase is not used, else used
//   CRSKEY(p) + "  PNAM"  two blanks and the 66-character phase name
//   CRSKEY(p) + " NATOM"  (I5) number of atoms, "    0" for a new phase
//   CRSKEY(p) + "SPAXIS"  "    0    0    1"
//   "  DSGL CDAT" + p     "  DRAD ARAD NOFO"; written on insert, kept on delete
// The records of a phase are every record whose key begins "CRS" + p or "HAP" + p.
#pragma once
#include <array>

namespace tarq {

using PhaseTable = std::array<int, 9>;

// The menu on the experiment open on iexp until the user answers X; iunit receives the
// space-group editor's summary.
void PHSEDT(int iexp, int iunit);

// Asks for a phase and deletes it with all its records; nph and iphs are updated, " EXPR NPHAS "
// is not written.
void PHSDEL(int iexp, int& nph, PhaseTable& iphs);

// Chooses the phase to act on: iphase holds the default on entry and the chosen phase on return.
void PHSSEL(const PhaseTable& iphs, int& iphase);

}  // namespace tarq
