// Tests of the 3x3 matrix routines and the degree angle functions.
#include "suite/xtal/mat3.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarq;

namespace {
// Builds a column-major matrix from rows as one writes it.
Mat3 rows(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32,
          float a33) {
  return {a11, a21, a31, a12, a22, a32, a13, a23, a33};
}
}  // namespace

TEST(Mat3, DeterminantUsesColumnMajorOrder) {
  EXPECT_FLOAT_EQ(DET3(rows(2, 0, 0, 0, 3, 0, 0, 0, 4)), 24.0f);
  // Upper triangular with off-diagonal terms; its transpose has the same determinant.
  const Mat3 u = rows(1, 2, 3, 0, 4, 5, 0, 0, 6);
  EXPECT_FLOAT_EQ(DET3(u), 24.0f);
  EXPECT_FLOAT_EQ(DET3(rows(0, 1, 0, 1, 0, 0, 0, 0, 1)), -1.0f);
  EXPECT_FLOAT_EQ(DET3(rows(2, -1, 0, 1, 3, 2, 0, 5, -4)), 2 * (-12 - 10) + 1 * (-4));
}

TEST(Mat3, InverseProductAndInPlaceAliases) {
  const Mat3 a = rows(2, -1, 0, 1, 3, 2, 0, 5, -4);
  Mat3 b;
  INV33(a, b);
  Mat3 p;
  MATMUL3(a, b, p);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(at(p, i, j), i == j ? 1.0f : 0.0f, 1e-6f);
  Mat3 c = a;
  INV33P(c);
  EXPECT_EQ(c, b);
  // The product may overwrite either input.
  Mat3 x = a;
  MATMUL3(x, b, x);
  EXPECT_NEAR(at(x, 2, 2), 1.0f, 1e-6f);
  Mat3 y = b;
  MATMUL3(a, y, y);
  EXPECT_NEAR(at(y, 3, 3), 1.0f, 1e-6f);
  // a * transpose(a), also in place.
  Mat3 t = a;
  MXMTR(t, t, t);
  EXPECT_FLOAT_EQ(at(t, 1, 1), 5.0f);
  EXPECT_FLOAT_EQ(at(t, 1, 2), 2 * 1 - 3);
  EXPECT_FLOAT_EQ(at(t, 2, 3), 15 - 8);
  EXPECT_FLOAT_EQ(at(t, 3, 2), 15 - 8);
}

TEST(Mat3, SingularInverseIsReportedOnce) {
  const Mat3 s = rows(1, 2, 3, 2, 4, 6, 1, 0, 1);
  testing::internal::CaptureStdout();
  Mat3 b;
  INV33(s, b);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " Matrix is SINGULAR.  Determinant set to 1.0E-30\n");
  // The adjugate divided by 1.0E-30: cofactor (1,1) of s is 4*1 - 6*0 = 4.
  EXPECT_FLOAT_EQ(at(b, 1, 1), 4.0f / 1.0E-30f);
  // A tiny non-zero determinant is clamped without a message.
  testing::internal::CaptureStdout();
  INV33(rows(1e-11f, 0, 0, 0, 1e-11f, 0, 0, 0, 1e-11f), b);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FLOAT_EQ(at(b, 1, 1), 1e-22f / 1.0E-30f);
}

TEST(Mat3, AngleFunctions) {
  EXPECT_EQ(ATAN2D(0, 0), 0.0f);
  EXPECT_NEAR(ATAN2D(1, 0), 90.0f, 1e-5f);
  EXPECT_NEAR(ATAN2D(0, -1), 180.0f, 1e-4f);
  EXPECT_NEAR(ATAN2D(-1, -1), -135.0f, 1e-4f);
  EXPECT_NEAR(ACOSDG(0.5f), 60.0f, 1e-4f);
  EXPECT_NEAR(ACOSDG(-1.0f), 180.0f, 1e-4f);
  // Rounding just past +-1 is clamped, not NaN; a real domain error still is NaN.
  EXPECT_EQ(ACOSDG(std::nextafter(1.0f, 2.0f)), 0.0f);
  EXPECT_NEAR(ACOSDG(std::nextafter(-1.0f, -2.0f)), 180.0f, 1e-4f);
  EXPECT_TRUE(std::isnan(ACOSDG(1.1f)));
}
