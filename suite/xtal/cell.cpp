// Cell metrics, orthogonalisation and cell and setting angles from an orientation matrix.
#include "suite/xtal/cell.h"

#include <algorithm>
#include <cmath>

#include "suite/runtime/numerics.h"
#include "suite/xtal/spacegroup.h"

namespace tarq {

void ORTHMX(const Vec3& abc, const Vec3& ang, Mat3& o, Mat3& oinv) {
  Vec3 c, s;
  for (int i = 0; i < 3; ++i) {
    c[i] = ang[i] > 1.0f ? COSDG(ang[i]) : ang[i];
    s[i] = std::sqrt(std::max(0.0f, 1.0f - c[i] * c[i]));
  }
  // Only alpha* of the reciprocal angles enters the matrix.
  const float cosas = (c[1] * c[2] - c[0]) / (s[1] * s[2]);
  const float sinas = std::sqrt(std::max(0.0f, 1.0f - cosas * cosas));
  Mat3 m{};
  at(m, 1, 1) = 1.0f;
  at(m, 2, 1) = c[2];
  // Rows 2 and 3 are unit vectors along b and c; their dot product, c[1]*c[2] - s[1]*s[2]*cosas,
  // gives back c[0], the cosine of alpha.
  at(m, 2, 2) = s[2] * sinas;
  at(m, 2, 3) = -s[2] * cosas;
  at(m, 3, 1) = c[1];
  at(m, 3, 3) = s[1];
  Mat3 d{};
  at(d, 1, 1) = abc[0];
  at(d, 2, 2) = abc[1];
  at(d, 3, 3) = abc[2];
  MATMUL3(d, m, o);
  INV33(o, oinv);
}

void MT2COF(const Mat3& s, std::array<float, 6>& c, int iflag) {
  c[0] = at(s, 1, 1);
  c[1] = at(s, 2, 2);
  c[2] = at(s, 3, 3);
  // For a symmetric s this is twice the element, as the hk term of the quadratic form needs.
  c[3] = at(s, 1, 2) + at(s, 2, 1);
  c[4] = at(s, 1, 3) + at(s, 3, 1);
  c[5] = at(s, 2, 3) + at(s, 3, 2);
  if (iflag == 1)
    for (int i = 3; i < 6; ++i) c[i] *= 0.5f;
}

// The determinant of the direct metric is the squared volume and its inverse the reciprocal
// metric: edges 2, 3, 4 at right angles give 576, volume 24 and c1 = 1/4. Unlike ORTHMX, this
// takes every angle in degrees.
void CELVMT(const Vec3& abc, const Vec3& ang, std::array<float, 6>& coef, float& vol) {
  Mat3 g;
  for (int i = 1; i <= 3; ++i) at(g, i, i) = abc[i - 1] * abc[i - 1];
  at(g, 1, 2) = at(g, 2, 1) = abc[0] * abc[1] * COSDG(ang[2]);
  at(g, 1, 3) = at(g, 3, 1) = abc[0] * abc[2] * COSDG(ang[1]);
  at(g, 2, 3) = at(g, 3, 2) = abc[1] * abc[2] * COSDG(ang[0]);
  const float d = DET3(g);
  // A negative determinant (angles no cell can have) is treated like a zero one: no volume.
  if (!(d > 0.0f)) {
    vol = 0.0f;
    return;
  }
  vol = std::sqrt(d);
  INV33P(g);
  MT2COF(g, coef, 0);
}

void UBCELL(const Mat3& ub, Vec3& abc, Vec3& ang, Vec3& gon) {
  Mat3 s, g;
  // The rows of the inverse are the direct cell edges, so s times its transpose is the direct
  // metric.
  INV33(ub, s);
  MXMTR(s, s, g);
  for (int i = 1; i <= 3; ++i) abc[i - 1] = std::sqrt(at(g, i, i));
  ang[0] = ACOSDG(at(g, 2, 3) / (abc[1] * abc[2]));
  ang[1] = ACOSDG(at(g, 1, 3) / (abc[0] * abc[2]));
  ang[2] = ACOSDG(at(g, 1, 2) / (abc[0] * abc[1]));

  Mat3 o, oinv, r;
  ORTHMX(abc, ang, o, oinv);
  // o and s hold the same edges in two Cartesian frames, so this product leaves only the rotation
  // between them.
  MATMUL3(oinv, s, r);

  constexpr float tol = 1.0E-5f;
  float omega = 0.0f, phi = 0.0f;
  // With both elements near zero the arc tangent would only measure rounding noise, so omega stays
  // 0.
  if (!(std::abs(at(r, 1, 3)) < tol && std::abs(at(r, 2, 3)) < tol))
    omega = ATAN2D(at(r, 1, 3), at(r, 2, 3)) * SPGCOM.OMGR;
  if (!(std::abs(at(r, 3, 1)) < tol && std::abs(at(r, 3, 2)) < tol))
    phi = ATAN2D(at(r, 3, 1), -at(r, 3, 2)) * SPGCOM.PHIR;
  float chi =
      ATAN2D(std::sqrt(at(r, 1, 3) * at(r, 1, 3) + at(r, 2, 3) * at(r, 2, 3)), at(r, 3, 3)) *
      SPGCOM.CHIR;

  // The same orientation is reached with omega and phi turned by 180 and chi negated: phi 30, chi
  // 40, omega 120 becomes 210, -40, -60, and omega ends as 300.
  if (std::abs(omega) > 90.0f) {
    omega -= 180.0f;
    phi += 180.0f;
    if (phi > 360.0f) phi -= 360.0f;
    chi = -chi;
  }
  if (phi > 360.0f) phi -= 360.0f;
  if (phi < 0.0f) phi += 360.0f;
  if (omega > 360.0f) omega -= 360.0f;
  if (omega < 0.0f) omega += 360.0f;
  gon = {phi, chi, omega};
}

}  // namespace tarq
