// Atom types of an experiment and their scattering data copied from the suite's atom-data file.
//
// Records (experiment-wide):
//   " EXPR  NATYP"      (I5) number of atom types (at most 36 for all phases)
//   " EXPR ATYP" + I2   (2X,A8,I5,A53) type name, atoms of this type in all phases, size data;
//                       slots 1..36 may have gaps, a new type takes the lowest free one
// Scattering data of a type (" AFAC " + 6 characters; code and fragment from ATKEYF):
//   code + "  "         X-ray form factor A1 B1 A2 B2 A3 B3 A4 B4 C, 9 fields of 7 columns read
//                       with four implied decimals (a field without a point is value * 1e-4)
//   code + " M"         magnetic j0, 9 fields of 7 columns
//   code + " N"         magnetic j2, 9 fields of 7 columns, then the Lande g factor in 5
//   code(1:2) + "_XAN"  a blank, then five (f', f'') pairs of 6-column fields
//   code(1:2) + "_XAB"  five X-ray absorption terms: 7 columns, then four of 6
//   fragment            neutron: atomic weight (7), b (6), n0 (6), n1 (6), absorption n0 + n1 *
//                       wavelength; with columns 65-66 not blank the resonance form AW, b0 (6),
//                       R1 (6), R2 (7), R3..R8 (6 each) instead
//   code(1:2) + "_SIZ"  size data; its first 53 characters go into the type record
//
// The atom-data file is $TARQ/data/atmdata.dat (TARQ matched without regard to case, its value
// used up to its first blank): 80-column text lines, columns 1-2 an atomic number (I2, blank 0).
// An element's group starts at the first line carrying its number (a heading, not used) and ends
// at, and includes, the first later line with another number, which must exist. Data lines hold
// a 12-character key and a 68-character value. Keys: X-ray "ZZ SYc " (charge "+n"/"-n" or "V" in
// columns 6-7), magnetic the X-ray key's columns 1-8 + "M"/"N", neutron "ZZ SY_iso", and
// "ZZ SY_XAN", "_XAB", "_SIZ". H, D and T use hydrogen's lines (neutron " 1  H_", "H_2", "H_3").
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr int MAXATY = 36;  // atom types of an experiment

// Type code (4 characters) and key fragment (6 characters) of a type name.
void ATKEYF(std::string_view name, std::string& code, std::string& frag);

// 0 and value = columns 13-80 of the first line whose columns 1-12 equal key; 1 and value blank
// when there is none.
int FNDREC(std::span<const std::string> lines, std::string_view key, std::string& value);

// Atomic number of a right-aligned two-character symbol (" H", " D", " T", "HE".."CF"); 0 when
// the symbol is not an element.
int elementNumber(std::string_view symbol);

// Makes sure name is a registered atom type, adding nadd to its count. name (8 characters) may
// be reduced ("D_2" to "D") or replaced by the user's choice.
void ATYPEN(int iexp, std::string& name, int nadd);

// Writes name's scattering-data records from the atom-data file: ierr 0, or 1 with a message.
// text receives the first 53 characters of the size data.
void ADDATY(int iexp, std::string_view name, int& ierr, std::string& text);

// Removes name's type record when its count is 0 or less.
void DELATY(int iexp, std::string_view name);

// Scattering data of a type for the composition: atomic weight, neutron b, the X-ray set and
// the absorption terms (five X-ray, then the neutron n0 and n1). Missing records give zeros.
void RDATFF(int iexp, std::string_view name, float& aw, float& b, std::array<float, 9>& fx,
            std::array<float, 7>& xab);

// The atom-data file's name: $TARQ up to its first blank + "/data/atmdata.dat". An unset or
// blank TARQ stops the run.
std::string atomDataFile();

// The lines of the element z's group (after its heading, the closing line included, each padded
// to 80 columns, at most 25). The file ending inside the group or a bad number in columns 1-2
// stops the run; a file without the element gives no lines.
std::vector<std::string> readElementGroup(int z);

}  // namespace tarq
