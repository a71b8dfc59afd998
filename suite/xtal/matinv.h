// In-place inverse of a general square matrix (Crout decomposition with row interchanges).
#pragma once
#include <span>

namespace tarq {

// a holds an n x n matrix by columns with leading dimension ia (element (i,j), 1-based, at
// (i-1) + ia*(j-1)); it is replaced by its inverse and det receives the determinant.
// det = 0 tells that a holds no inverse: n < 1 or n > ia prints
// " MATINV ERROR ****  N.LE.0 OR N.GT.IA" and leaves a unchanged; a singular matrix prints
// " MATINV ERROR ****  SYSTEM SINGULAR" and leaves a partly decomposed.
void MATINV(std::span<float> a, int ia, int n, float& det);
// The same in double precision, for ill-conditioned systems such as polynomial normal equations.
void MATINV(std::span<double> a, int ia, int n, double& det);

}  // namespace tarq
