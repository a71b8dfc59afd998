// Small numeric routines: trigonometry in degrees, strided dot product, index sort of real keys.
#pragma once
#include <span>

namespace tarq {

// pi/180 rounded to a 32-bit real; the suite's angle routines all use this constant.
inline constexpr float DEGRAD = 0.017453292f;

// Sine, cosine and tangent of an angle in degrees: the angle times DEGRAD and the function both
// in 64 bits, the result rounded to 32 (so cos(60) is exactly 0.5).
float SINDG(float ang);
float COSDG(float ang);
float TANDG(float ang);

// Sum of a[i*ia] * b[i*ib] for i = 0..n-1, accumulated in extended precision; 0 for n <= 0.
// Strides are positive element counts (1 for a vector, the leading dimension for a row of
// a matrix stored by columns). The spans must hold every element addressed.
float DOTSTR(int n, std::span<const float> a, int ia, std::span<const float> b, int ib);

// indx[0..n-1] receives the 1-based positions of key in ascending order of their values;
// key is left unchanged. Equal keys come out in no particular order.
void SRTREL(int n, std::span<const float> key, std::span<int> indx);

}  // namespace tarq
