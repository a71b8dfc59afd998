// 3x3 matrix algebra on nine 32-bit reals stored by columns, and angle functions in degrees.
#include "suite/xtal/mat3.h"

#include <cmath>

#include "suite/runtime/numerics.h"
#include "suite/runtime/runtime.h"

namespace tarq {

namespace {
constexpr int next(int i) { return i % 3 + 1; }  // cyclic successor 1->2->3->1
}  // namespace

float DET3(const Mat3& a) {
  float d = 0.0f;
  for (int i = 1; i <= 3; ++i) {
    const int i1 = next(i), i2 = next(i1);
    d += at(a, 1, i) * (at(a, 2, i1) * at(a, 3, i2) - at(a, 3, i1) * at(a, 2, i2));
  }
  return d;
}

void INV33(const Mat3& a, Mat3& b) {
  float d = DET3(a);
  if (d == 0.0f) writeLine(TERMOUT, " Matrix is SINGULAR.  Determinant set to 1.0E-30");
  if (std::abs(d) < 1.0E-30f) d = d >= 0.0f ? 1.0E-30f : -1.0E-30f;
  Mat3 r;
  for (int i = 1; i <= 3; ++i) {
    const int i1 = next(i), i2 = next(i1);
    for (int j = 1; j <= 3; ++j) {
      const int j1 = next(j), j2 = next(j1);
      at(r, j, i) = (at(a, i1, j1) * at(a, i2, j2) - at(a, i1, j2) * at(a, i2, j1)) / d;
    }
  }
  b = r;
}

void INV33P(Mat3& a) {
  const Mat3 copy = a;
  INV33(copy, a);
}

namespace {
// r = a*b or a*transpose(b), built in a private matrix so that r may be a or b.
void product(const Mat3& a, const Mat3& b, Mat3& c, bool transposeB) {
  Mat3 r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += at(a, i, k) * (transposeB ? at(b, j, k) : at(b, k, j));
      at(r, i, j) = s;
    }
  c = r;
}
}  // namespace

void MATMUL3(const Mat3& a, const Mat3& b, Mat3& c) { product(a, b, c, false); }

void MXMTR(const Mat3& a, const Mat3& b, Mat3& c) { product(a, b, c, true); }

float ACOSDG(float x) {
  // Rounding can push a cosine just past +-1; that must not turn into NaN.
  if (x > 1.0f && x <= 1.0f + 1e-6f) x = 1.0f;
  if (x < -1.0f && x >= -1.0f - 1e-6f) x = -1.0f;
  return static_cast<float>(std::acos(static_cast<double>(x)) / static_cast<double>(DEGRAD));
}

float ATAN2D(float y, float x) {
  if (y == 0.0f && x == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) /
                            static_cast<double>(DEGRAD));
}

}  // namespace tarq
