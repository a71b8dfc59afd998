// Cell metrics, orthogonalisation and cell and setting angles from an orientation matrix.
#pragma once
#include <array>

#include "suite/xtal/mat3.h"

namespace tarq {

using Vec3 = std::array<float, 3>;

// Orthogonalisation matrix o (row i: the Cartesian components of cell edge i, a along x,
// c in the x-z plane) and its inverse. An angle greater than 1 is taken in degrees, one of at
// most 1 as its cosine.
void ORTHMX(const Vec3& abc, const Vec3& ang, Mat3& o, Mat3& oinv);

// Cell volume and reciprocal-metric coefficients
// (1/d^2 = c1 h^2 + c2 k^2 + c3 l^2 + c4 hk + c5 hl + c6 kl). A zero metric determinant gives
// vol = 0 and leaves coef as it was.
void CELVMT(const Vec3& abc, const Vec3& ang, std::array<float, 6>& coef, float& vol);

// c(1..3) = diagonal of s; c(4) = s12+s21, c(5) = s13+s31, c(6) = s23+s32; iflag = 1 halves
// c(4..6).
void MT2COF(const Mat3& s, std::array<float, 6>& c, int iflag);

// Cell (abc, ang) and goniometer setting angles gon = (phi, chi, omega) of an orientation
// matrix whose columns are the reciprocal axes; the angles take the sense factors of SPGCOM.
void UBCELL(const Mat3& ub, Vec3& abc, Vec3& ang, Vec3& gon);

}  // namespace tarq
