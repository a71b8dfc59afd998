// Form-factor editing: the X-ray and magnetic form-factor editors with their data files and
// least-squares fit, the neutron scattering length, and the menu that leads to them.
//
// A form factor is f(s) = A1 exp(-B1 s^2) + ... + A4 exp(-B4 s^2) + C, s = sin(theta)/lambda;
// a coefficient set is A1 B1 A2 B2 A3 B3 A4 B4 C. Records written (atomtypes.h has the layouts):
//   " AFAC " + code + "  "  (9F7.4)                    X-ray set
//   " AFAC " + code + " M"  (4(F7.4,F7.3),F7.4)        j0 set
//   " AFAC " + code + " N"  (4(F7.4,F7.3),F7.4,F5.3)   j2 set and the Lande g factor
//   " AFAC " + fragment      (F7.2,F6.3) in columns 1-13: atomic weight and neutron b
// A value that does not fit its field is written with fewer decimals; one that cannot fit at all
// is not stored. Form-factor data files are text lines that begin with two free-format numbers
// (s, f); reading ends at the end of the file or at the first line that is not two numbers, and
// at most MAXFFP points are kept.
#pragma once
#include <array>
#include <span>
#include <string_view>

namespace tarq {

inline constexpr int MAXFFP = 100;  // data points of a form-factor editor

using FFPoints = std::array<float, MAXFFP>;

// The form-factor menu until X (iphs is not used).
void FFMENU(int iexp, int iphs);

// The X-ray and magnetic form-factor editors, until X.
void EDTXFF(int iexp);
void EDTMFF(int iexp);

// The data-point editor, until X.
void EDTFFD(int& nobs, FFPoints& x, FFPoints& y);

// Interactive damped least-squares fit of coef (A1 B1 .. A4 B4 C) to the points.
void FITFFC(int nobs, std::span<const float> x, std::span<const float> y,
            std::array<float, 9>& coef);

// Asks for val until it lies within lo..hi (bit 0 of flags excludes lo, bit 1 excludes hi).
void RDLIMR(std::string_view prompt, int mode, float lo, float hi, int flags, float& val);

}  // namespace tarq
