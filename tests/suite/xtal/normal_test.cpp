// Tests of the packed normal-equation routines: scaling, solution, inverse, rank deficiency.
#include "suite/xtal/normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tarq;

namespace {
// Packs the upper triangle of a row-major n x n matrix row by row.
std::vector<float> pack(const std::vector<double>& m, int n) {
  std::vector<float> p;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) p.push_back(static_cast<float>(m[i * n + j]));
  return p;
}
float el(const std::vector<float>& p, int n, int i, int j) { return p[packedIndex(n, i, j)]; }
// The packed inverse times the row-major matrix m is the identity.
void expectInverse(const std::vector<float>& inv, const std::vector<double>& m, int n, double tol) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0;
      for (int k = 1; k <= n; ++k) s += el(inv, n, i, k) * m[(k - 1) * n + (j - 1)];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << i << "," << j;
    }
}
}  // namespace

TEST(Normal, PackedIndexWalksRowsOfTheUpperTriangle) {
  int expected = 0;
  for (int i = 1; i <= 4; ++i)
    for (int j = i; j <= 4; ++j) {
      EXPECT_EQ(packedIndex(4, i, j), expected);
      EXPECT_EQ(packedIndex(4, j, i), expected);
      ++expected;
    }
}

TEST(Normal, ScaledSolveAndInverseOfAFullRankSystem) {
  // A symmetric positive definite matrix with very different diagonal scales.
  const int n = 3;
  const std::vector<double> m{400, 20, 2, 20, 5, 0.5, 2, 0.5, 0.3};
  const std::vector<double> x{1.5, -2.0, 4.0};
  std::vector<float> b(n);
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += m[i * n + j] * x[j];
    b[i] = static_cast<float>(s);
  }
  std::vector<float> a = pack(m, n), d(n);
  NMSCAL(n, 0, 1.0f, a, b, d);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(el(a, n, i, i), 1.0f, 1e-6f);
  EXPECT_NEAR(d[0], 1.0f / 20.0f, 1e-7f);
  float dlog = 0;
  std::vector<int> ip(n, -1);
  NMINVS(n, a, b, dlog, ip, 1, 0);
  EXPECT_EQ(ip[0], 0);
  NMUNSC(n, 0, 1.0f, d, a, b);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-4);
  expectInverse(a, m, n, 1e-4);
}

TEST(Normal, PivotingRecordsAndUndoesInterchanges) {
  // The largest diagonal element is last: elimination exchanges it to the front.
  const int n = 3;
  const std::vector<double> m{1, 0.5, 0.2, 0.5, 2, 0.3, 0.2, 0.3, 9};
  std::vector<float> a = pack(m, n), b{1, 2, 3};
  float dlog = 0;
  std::vector<int> ip(n);
  NMINVS(n, a, b, dlog, ip, 1, 0);
  EXPECT_EQ(ip[0], 0);
  EXPECT_EQ(ip[1], 3);  // row 3 exchanged with row 1 at the first step
  // Solution against m.
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += m[i * n + j] * b[j];
    EXPECT_NEAR(s, i + 1.0, 1e-5);
  }
  // dlog is the log of the determinant of a positive definite matrix.
  const double det = 1 * (2 * 9 - 0.09) - 0.5 * (0.5 * 9 - 0.06) + 0.2 * (0.15 - 0.4);
  EXPECT_NEAR(dlog, std::log(det), 1e-5);
  expectInverse(a, m, n, 1e-5);
}

TEST(Normal, ZeroThirdParameterIsReportedAndZeroed) {
  const int n = 3;
  const std::vector<double> m{4, 1, 0, 1, 3, 0, 0, 0, 0};
  std::vector<float> a = pack(m, n), b{6, 7, 0};
  float dlog = 0;
  std::vector<int> ip(n);
  testing::internal::CaptureStdout();
  NMINVS(n, a, b, dlog, ip, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n    1 Columns of the     3 Column matrix are 0.0\n");
  EXPECT_EQ(ip[0], 1);
  EXPECT_NEAR(b[0], 1.0f, 1e-6f);  // 4x + y = 6, x + 3y = 7
  EXPECT_NEAR(b[1], 2.0f, 1e-6f);
  EXPECT_EQ(b[2], 0.0f);
  // Inverse of the 2x2 block is (3 -1; -1 4)/11; row and column 3 are zero.
  EXPECT_NEAR(el(a, n, 1, 1), 3.0f / 11, 1e-6f);
  EXPECT_NEAR(el(a, n, 1, 2), -1.0f / 11, 1e-6f);
  EXPECT_NEAR(el(a, n, 2, 2), 4.0f / 11, 1e-6f);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(el(a, n, i, 3), 0.0f);
  // Unit 8 keeps the message off the terminal.
  a = pack(m, n);
  b = {6, 7, 0};
  testing::internal::CaptureStdout();
  NMINVS(n, a, b, dlog, ip, 0, 8);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Normal, AllZeroDiagonalLeavesEverythingUndetermined) {
  std::vector<float> a(6, 0.0f), b{1, 2, 3};
  a[1] = 5;  // an off-diagonal element alone
  float dlog = 1;
  std::vector<int> ip(3);
  testing::internal::CaptureStdout();
  NMINVS(3, a, b, dlog, ip, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n    3 Columns of the     3 Column matrix are 0.0\n");
  EXPECT_EQ(ip[0], 3);
  EXPECT_EQ(b, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(a, std::vector<float>(6, 0.0f));
  EXPECT_EQ(dlog, 0.0f);
}

TEST(Normal, ScalingHandlesNonPositiveDiagonalAndBandStorage) {
  std::vector<float> a{4, 2, 2, -1, 0, 9}, b{2, 3, 6}, d(3);  // diag 4, -1, 9
  NMSCAL(3, 0, 2.0f, a, b, d);
  EXPECT_FLOAT_EQ(d[0], 1.0f / std::sqrt(8.0f));
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(a[3], 0.0f);  // row 2 becomes 0
  EXPECT_FLOAT_EQ(a[0], 1.0f);
  NMUNSC(3, 0, 2.0f, d, a, b);
  EXPECT_FLOAT_EQ(a[0], 2.0f * d[0] * d[0]);

  // Band width 1 on n = 3: element (i,j) at i + j*nb (1-based), n*(nb+1) reals.
  std::vector<float> band{0, 4, 1, 9, 2, 16}, bb{4, 9, 16}, db(3);
  NMSCAL(3, 1, 1.0f, band, bb, db);
  EXPECT_FLOAT_EQ(band[1], 1.0f);            // (1,1)
  EXPECT_FLOAT_EQ(band[2], 1.0f / (2 * 3));  // (1,2)
  EXPECT_FLOAT_EQ(band[4], 2.0f / (3 * 4));  // (2,3)
  EXPECT_FLOAT_EQ(band[5], 1.0f);            // (3,3)
  EXPECT_FLOAT_EQ(bb[2], 4.0f);
  NMUNSC(3, 1, 1.0f, db, band, bb);
  EXPECT_FLOAT_EQ(band[1], 1.0f / 4);
}
