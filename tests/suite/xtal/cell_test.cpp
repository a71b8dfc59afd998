// Tests of the cell metric, orthogonalisation and orientation-matrix routines.
#include "suite/xtal/cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "suite/xtal/spacegroup.h"
#include "suite/xtal/state.h"

using namespace tarq;

namespace {
Mat3 rows(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32,
          float a33) {
  return {a11, a21, a31, a12, a22, a32, a13, a23, a33};
}
void expectNear(const Mat3& a, const Mat3& b, float tol) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], tol) << "entry " << k;
}
// Rotations about z and x in double, rounded to float.
Mat3 rotZ(double deg) {
  const double r = deg * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
  return rows(c, -s, 0, s, c, 0, 0, 0, 1);
}
Mat3 rotX(double deg) {
  const double r = deg * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
  return rows(1, 0, 0, 0, c, -s, 0, s, c);
}
// An orientation matrix whose crystal-to-diffractometer rotation has the setting angles given:
// R = Rz(180-omega) Rx(chi) Rz(180-phi) has R13 = sin(chi)sin(omega), R23 = sin(chi)cos(omega),
// R31 = sin(chi)sin(phi), R32 = -sin(chi)cos(phi), R33 = cos(chi).
Mat3 orientation(const Vec3& abc, const Vec3& ang, double phi, double chi, double omega) {
  Mat3 r, o, oinv, s, ub;
  MATMUL3(rotZ(180 - omega), rotX(chi), r);
  MATMUL3(r, rotZ(180 - phi), r);
  ORTHMX(abc, ang, o, oinv);
  MATMUL3(o, r, s);
  INV33(s, ub);
  return ub;
}
struct SenseFactors {  // sets SPGCOM's factors for one test; the run state is fresh afterwards
  SenseFactors(float chir, float phir, float omgr) {
    SPGCOM.CHIR = chir;
    SPGCOM.PHIR = phir;
    SPGCOM.OMGR = omgr;
  }
  ~SenseFactors() { resetXtalState(); }
};
}  // namespace

TEST(Cell, OrthogonalisationInDegreesAndCosines) {
  const Mat3 hex = rows(1, 0, 0, -0.5f, std::sqrt(3.0f) / 2, 0, 0, 0, 1);
  for (const Vec3 ang : {Vec3{90, 90, 120}, Vec3{0, 0, -0.5f}}) {
    Mat3 o, oinv;
    ORTHMX({1, 1, 1}, ang, o, oinv);
    expectNear(o, hex, 1e-6f);
    Mat3 p;
    MATMUL3(o, oinv, p);
    expectNear(p, rows(1, 0, 0, 0, 1, 0, 0, 0, 1), 1e-6f);
  }
  // Triclinic: the rows have the cell-edge lengths and the cell angles between them.
  Mat3 o, oinv;
  ORTHMX({5, 6, 7}, {80, 95, 105}, o, oinv);
  auto row = [&](int i) { return std::array<float, 3>{at(o, i, 1), at(o, i, 2), at(o, i, 3)}; };
  auto dot = [](auto u, auto v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  EXPECT_NEAR(std::sqrt(dot(row(2), row(2))), 6.0f, 1e-5f);
  EXPECT_NEAR(std::sqrt(dot(row(3), row(3))), 7.0f, 1e-5f);
  EXPECT_NEAR(dot(row(2), row(3)) / 42, std::cos(80 * std::numbers::pi / 180), 1e-6);
  EXPECT_NEAR(dot(row(1), row(3)) / 35, std::cos(95 * std::numbers::pi / 180), 1e-6);
  EXPECT_NEAR(dot(row(1), row(2)) / 30, std::cos(105 * std::numbers::pi / 180), 1e-6);
  EXPECT_EQ(at(o, 3, 2), 0.0f);  // c lies in the x-z plane
}

TEST(Cell, VolumeAndReciprocalMetric) {
  std::array<float, 6> coef{};
  float vol = 0;
  CELVMT({2, 2, 2}, {90, 90, 90}, coef, vol);
  EXPECT_NEAR(vol, 8.0f, 1e-5f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(coef[i], 0.25f, 1e-6f);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(coef[i], 0.0f, 1e-7f);
  // Hexagonal a = 3, c = 5: 1/d^2 = 4/3 (h^2 + hk + k^2)/a^2 + l^2/c^2.
  CELVMT({3, 3, 5}, {90, 90, 120}, coef, vol);
  EXPECT_NEAR(vol, 9 * 5 * std::sqrt(3.0) / 2, 1e-4);
  EXPECT_NEAR(coef[0], 4.0 / 27, 1e-6);
  EXPECT_NEAR(coef[3], 4.0 / 27, 1e-6);
  EXPECT_NEAR(coef[2], 1.0 / 25, 1e-6);
  // A flat cell has no volume and leaves the coefficients alone; so does an impossible one.
  const std::array<float, 6> keep{1, 2, 3, 4, 5, 6};
  for (const Vec3 ang : {Vec3{90, 90, 180}, Vec3{150, 150, 150}}) {
    coef = keep;
    vol = 1;
    CELVMT({2, 2, 2}, ang, coef, vol);
    EXPECT_EQ(vol, 0.0f);
    EXPECT_EQ(coef, keep);
  }
}

TEST(Cell, MetricToCoefficients) {
  const Mat3 s = rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
  std::array<float, 6> c{};
  MT2COF(s, c, 0);
  EXPECT_EQ(c, (std::array<float, 6>{1, 5, 9, 6, 10, 14}));
  MT2COF(s, c, 1);
  EXPECT_EQ(c, (std::array<float, 6>{1, 5, 9, 3, 5, 7}));
}

TEST(Cell, OrientationOfAnAlignedOrthorhombicCell) {
  Vec3 abc, ang, gon;
  UBCELL(rows(1.0f / 5, 0, 0, 0, 1.0f / 6, 0, 0, 0, 1.0f / 7), abc, ang, gon);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(abc[i], 5.0f + i, 1e-5f);
    EXPECT_NEAR(ang[i], 90.0f, 1e-4f);
    EXPECT_NEAR(gon[i], 0.0f, 1e-4f);
  }
}

TEST(Cell, SettingAnglesAreRecoveredAndFolded) {
  struct Case {
    Vec3 abc, ang;
    double phi, chi, omega;  // angles the orientation is built from
    Vec3 gon;                // phi, chi, omega returned
  };
  const Case cases[] = {
      {{5, 6, 7}, {90, 90, 90}, 40, 30, 20, {40, 30, 20}},
      {{5, 6, 7}, {90, 90, 90}, 40, 30, -70, {40, 30, 290}},
      // omega = 120 folds: omega - 180 = -60 -> 300; phi + 180; chi negated.
      {{5, 6, 7}, {90, 90, 90}, 40, 30, 120, {220, -30, 300}},
      {{8.1f, 9.2f, 10.3f}, {75, 100, 112}, 250, 65, 150, {70, -65, 330}},
      {{4, 4, 9}, {90, 90, 120}, 10, 80, -100, {190, -80, 80}},
  };
  for (const Case& c : cases) {
    Vec3 abc, ang, gon;
    UBCELL(orientation(c.abc, c.ang, c.phi, c.chi, c.omega), abc, ang, gon);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(abc[i], c.abc[i], 1e-4f);
      EXPECT_NEAR(ang[i], c.ang[i], 2e-3f);
      EXPECT_NEAR(gon[i], c.gon[i], 2e-3f) << "omega " << c.omega << " angle " << i;
    }
  }
}

TEST(Cell, SenseFactorsAndTheOmegaTolerance) {
  const Mat3 ub = orientation({5, 6, 7}, {90, 90, 90}, 40, 30, 20);
  {
    SenseFactors f(-1, -1, -1);
    Vec3 abc, ang, gon;
    UBCELL(ub, abc, ang, gon);
    // phi -40 -> 320, chi -30, omega -20 -> 340.
    EXPECT_NEAR(gon[0], 320.0f, 2e-3f);
    EXPECT_NEAR(gon[1], -30.0f, 2e-3f);
    EXPECT_NEAR(gon[2], 340.0f, 2e-3f);
  }
  {
    // chi = 0: R13 and R23 vanish, omega is 0 whatever its sense factor; phi takes the turn.
    SenseFactors f(1, 1, -1);
    Vec3 abc, ang, gon;
    UBCELL(orientation({5, 6, 7}, {90, 90, 90}, 0, 0, 0), abc, ang, gon);
    EXPECT_EQ(gon[2], 0.0f);
    EXPECT_NEAR(gon[1], 0.0f, 1e-4f);
  }
}
