// Packed symmetric normal equations of a least-squares fit: scale, solve and invert, unscale.
//
// Full storage (nb = 0): the upper triangle row by row, n(n+1)/2 reals: row 1 columns 1..n,
// row 2 columns 2..n, ... Band storage (nb > 0): element (i,j), i <= j <= i+nb, at 1-based
// position i + j*nb, n*(nb+1) reals. The three routines are called in the order NMSCAL, NMINVS,
// NMUNSC with the same n, nb, scale and d; NMINVS takes full storage only.
#pragma once
#include <span>

namespace tarq {

// Position (0-based) of element (i,j), 1-based, of a full packed n x n triangle; i and j in any
// order.
int packedIndex(int n, int i, int j);

// Scales to unit diagonal: a positive diagonal element is multiplied by scale and
// d(i) = 1/sqrt(it); otherwise d(i) = 0. Then b(i) *= d(i) and a(i,j) *= d(i)*d(j).
void NMSCAL(int n, int nb, float scale, std::span<float> a, std::span<float> b, std::span<float> d);

// Solves a*x = b (x returned in b) by symmetric elimination with diagonal pivoting and, when
// inv != 0, replaces a by its inverse. ip(1) receives the number of undetermined parameters,
// ip(k+1) the row exchanged with row k (0 for none); dlog the sum of the logarithms of the
// pivots. Undetermined parameters get 0 in the solution and the inverse, and the line
// "    k Columns of the     n Column matrix are 0.0" after a blank line is written on the
// terminal unless iunit is 8, and on channel iunit when iunit > 0.
void NMINVS(int n, std::span<float> a, std::span<float> b, float& dlog, std::span<int> ip, int inv,
            int iunit);

// Undoes NMSCAL on the solution and the inverse: b(i) *= d(i), a(i,j) *= d(i)*d(j), then every
// diagonal element is multiplied by scale.
void NMUNSC(int n, int nb, float scale, std::span<const float> d, std::span<float> a,
            std::span<float> b);

}  // namespace tarq
