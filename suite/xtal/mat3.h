// 3x3 matrix algebra on nine 32-bit reals stored by columns, and angle functions in degrees.
#pragma once
#include <array>

namespace tarq {

// Element (row i, column j), 1-based, is entry (i-1) + 3*(j-1).
using Mat3 = std::array<float, 9>;

constexpr float& at(Mat3& m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }
constexpr float at(const Mat3& m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }

// Determinant by expansion along the first row.
float DET3(const Mat3& a);

// b = inverse of a by cofactors. A zero determinant prints
// " Matrix is SINGULAR.  Determinant set to 1.0E-30" and the determinant is clamped to
// +-1.0E-30 whenever it is smaller than that. b may be a.
void INV33(const Mat3& a, Mat3& b);

// a replaced by its inverse.
void INV33P(Mat3& a);

// c = a*b; c may be a or b.
void MATMUL3(const Mat3& a, const Mat3& b, Mat3& c);

// c = a*transpose(b); c may be a or b.
void MXMTR(const Mat3& a, const Mat3& b, Mat3& c);

// Arc cosine in degrees. Arguments beyond +-1 by rounding only (at most 1e-6) are clamped.
float ACOSDG(float x);

// Arc tangent of y/x in degrees, -180..180; 0 when both are exactly 0.
float ATAN2D(float y, float x);

}  // namespace tarq
