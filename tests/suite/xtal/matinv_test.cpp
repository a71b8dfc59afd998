// Tests of the general in-place matrix inverse.
#include "suite/xtal/matinv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tarq;

namespace {
// Determinant by Gaussian elimination with partial pivoting in double: an independent reference.
double referenceDet(std::vector<double> m, int n) {
  double det = 1.0;
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::abs(m[r + n * c]) > std::abs(m[p + n * c])) p = r;
    if (m[p + n * c] == 0.0) return 0.0;
    if (p != c) {
      for (int k = 0; k < n; ++k) std::swap(m[c + n * k], m[p + n * k]);
      det = -det;
    }
    det *= m[c + n * c];
    for (int r = c + 1; r < n; ++r) {
      const double f = m[r + n * c] / m[c + n * c];
      for (int k = c; k < n; ++k) m[r + n * k] -= f * m[c + n * k];
    }
  }
  return det;
}
}  // namespace

TEST(Matinv, RandomWellConditionedMatrices) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int n = 1; n <= 9; ++n)
    for (int trial = 0; trial < 20; ++trial) {
      const int ia = n + trial % 3;  // leading dimension at or above n
      std::vector<float> a(static_cast<std::size_t>(ia) * n, 99.0f);
      std::vector<double> ref(static_cast<std::size_t>(n) * n);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          // Diagonally heavy, with the heavy element moved off the diagonal now and then so
          // that the row interchanges are exercised.
          float v = dist(gen);
          if (i == (j + trial) % n) v += static_cast<float>(n) * (trial % 2 ? -1.0f : 1.0f);
          a[i + ia * j] = v;
          ref[i + n * j] = v;
        }
      const std::vector<float> orig = a;
      float det = 0.0f;
      MATINV(a, ia, n, det);
      const double expected = referenceDet(ref, n);
      EXPECT_NEAR(det, expected, 1e-4 * std::abs(expected)) << "n=" << n << " trial " << trial;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0.0;
          for (int k = 0; k < n; ++k) s += static_cast<double>(orig[i + ia * k]) * a[k + ia * j];
          EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-4) << "n=" << n << " trial " << trial;
        }
      for (int j = 0; j < n; ++j)  // the rows beyond n are not touched
        for (int i = n; i < ia; ++i) EXPECT_EQ(a[i + ia * j], 99.0f);
    }
}

TEST(Matinv, PermutationMatrixDeterminantSign) {
  // Rows (0 1 0), (0 0 1), (1 0 0): an odd number of interchanges is not needed, det = +1.
  std::vector<float> a{0, 0, 1, 1, 0, 0, 0, 1, 0};
  float det = 0.0f;
  MATINV(a, 3, 3, det);
  EXPECT_FLOAT_EQ(det, 1.0f);
  // The inverse of a permutation matrix is its transpose.
  EXPECT_EQ(a, (std::vector<float>{0, 1, 0, 0, 0, 1, 1, 0, 0}));
  std::vector<float> s{0, 1, 1, 0};  // rows (0 1), (1 0)
  MATINV(s, 2, 2, det);
  EXPECT_FLOAT_EQ(det, -1.0f);
  EXPECT_EQ(s, (std::vector<float>{0, 1, 1, 0}));
}

TEST(Matinv, FailuresAreReportedWithZeroDeterminant) {
  struct Case {
    int ia, n;
    std::vector<float> a;
    const char* message;
    bool unchanged;
  };
  const Case cases[] = {
      {3, 0, {1, 2, 3}, " MATINV ERROR ****  N.LE.0 OR N.GT.IA\n", true},
      {2, 3, {1, 2, 3, 4, 5, 6}, " MATINV ERROR ****  N.LE.0 OR N.GT.IA\n", true},
      {1, 1, {0}, " MATINV ERROR ****  SYSTEM SINGULAR\n", true},
      {3, 3, {0, 0, 0, 1, 2, 3, 4, 5, 7}, " MATINV ERROR ****  SYSTEM SINGULAR\n", false},
      {2, 2, {1, 2, 2, 4}, " MATINV ERROR ****  SYSTEM SINGULAR\n", false},
  };
  for (const Case& c : cases) {
    std::vector<float> a = c.a;
    float det = 5.0f;
    testing::internal::CaptureStdout();
    MATINV(a, c.ia, c.n, det);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << "n=" << c.n;
    EXPECT_EQ(det, 0.0f);
    if (c.unchanged) {
      EXPECT_EQ(a, c.a);
    }
  }
  std::vector<float> one{4};
  float det = 0.0f;
  MATINV(one, 1, 1, det);
  EXPECT_EQ(det, 4.0f);
  EXPECT_EQ(one[0], 0.25f);
}

TEST(Matinv, DoublePrecisionHilbertMatrix) {
  // The Hilbert matrix of order 8 (condition about 1.5e10) is beyond 32-bit reals; the double
  // inverse still gives A * inv(A) = I closely, and its exact integer entries.
  const int n = 8, ia = 10;
  std::vector<double> a(static_cast<std::size_t>(ia) * n, 0.0), orig;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[i + ia * j] = 1.0 / (i + j + 1);
  orig = a;
  double det = 0.0;
  MATINV(std::span<double>(a), ia, n, det);
  EXPECT_NEAR(det, 2.737050e-33, 1e-38);
  EXPECT_NEAR(a[0], 64.0, 1e-4);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += orig[i + ia * k] * a[k + ia * j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
    }
}
