// CAD4 data file reader: OPNCAD4 finds and opens the diffractometer's data file, RDCAD4 reads it
// into CADCOM and stores the orientation, cell, wavelength, file name and run title.
//
// Data file lines (record type in columns 1-2), each taken as 66 characters after the column shift
// (cad4Line):
//   1  measurement  (2X,I6,3I5,1X,6A1,F7.0,I4,I6,I7,I6) seq; h k l; flags in 25-30; psi; scan-speed
//                   divisor S (negative: attenuator 2); background B1; peak P; background B2
//   2  time         (2X,I6,F8.2,3F9.3,F7.3,F7.0) seq; five angles (unused); exposure time in 51-57
//   21 run header   (2X,I6,A) run number; title from column 9
//   31 orientation  (4X,3F9.0,2X,3F9.0) rows 1 and 2 of UB
//   32 orientation  (4X,3F9.0,2X,3F9.0) row 3 of UB; wavelength; two further values
// Other types are skipped. UB's columns are the reciprocal axes.
//
// Records written when an orientation is stored (CRSKEY(phase) / HSTKEY(hist) + suffix):
//   "ABC   "  (3F10.5) a, b, c, followed by columns 31-40 of the record it replaces: the phase's
//             refinement flag and damping ("    N    0" for a new record)
//   "ANGLES"  (3F10.5) alpha, beta, gamma
//   "CELVOL"  (F10.3) 1/det(UB)
//   "LAMBDA"  (3F10.6) wavelength and the two further values
//   "O-PHI ", "O-CHI ", "O-OMG "  (F10.3) setting angles
//   "  HFIL", "  HNAM"  two blanks and the 66-character data file name / run title
// A value that does not fit its field is written with fewer decimals; an orientation whose values
// cannot be written at all is not stored.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace tarq {

// Asks for the data file until one is open on unit (a free channel from the suggested one).
// A non-blank name is tried first, without a question. name is 66 characters.
void OPNCAD4(int& unit, std::string& name);

// Reads the data file on iunit from its current line to its end into CADCOM. prefix is the
// instrument key prefix ("INST" + I2). Returns the total exposure time in toffs, the wavelength
// of the last type-32 line in wave and the reflection count in nref.
void RDCAD4(int iexp, int iunit, int iterm, int ilist, int ihst, int iphase,
            std::string_view prefix, std::string_view fileName, float& toffs, float& wave,
            int& nref);

// True when the data file open on unit holds at least one measurement line that RDCAD4 takes as
// an ordinary reflection; the file is read from its current line and rewound. Nothing is written.
// A failed read or rewind stops the run (IOERR).
bool cad4HasReflection(int unit);

// A data file line as the reader takes it: 66 characters, and when one of columns 60-66 holds a
// digit, shifted left so that the rightmost such digit stands in column 60 (old columns c-59 to
// c+1 of a digit in column c, blank-padded).
std::string cad4Line(std::string_view raw);
void cad4Line(std::string_view raw, std::string& line);  // the same into line, reusing its storage

// Intensity and sigma of a measurement: I = (P - 2B)/S * A and sigma = A * sqrt(P + 4B)/S with
// B = B1 + B2 and A = atncof[0], or atncof[1] when S is negative (then |S| is used).
enum class Cad4Counts { Taken, ZeroDivisor, NoCounts };
Cad4Counts cad4Intensity(int s, int b1, int p, int b2, const std::array<float, 6>& atncof,
                         float& intensity, float& sigma);

}  // namespace tarq
