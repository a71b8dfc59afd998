// In-place inverse of a general square matrix (Crout decomposition with row interchanges).
#include "suite/xtal/matinv.h"

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "suite/runtime/numerics.h"
#include "suite/runtime/runtime.h"

namespace tarq {

namespace {

const char* const kBadSize = " MATINV ERROR ****  N.LE.0 OR N.GT.IA";
const char* const kSingular = " MATINV ERROR ****  SYSTEM SINGULAR";

// 1-based element access on a column-major matrix with leading dimension ia.
template <class Real>
struct ColMajor {
  std::span<Real> a;
  int ia;
  std::size_t pos(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(ia) * (j - 1);
  }
  Real& operator()(int i, int j) const { return a[pos(i, j)]; }
  // Sum over k = k0..k1 of A(i,k)*A(k,j): a row segment against a column segment, accumulated
  // in extended precision.
  Real rowCol(int i, int j, int k0, int k1) const {
    if (k1 < k0) return Real(0);
    if constexpr (std::is_same_v<Real, float>) {
      return DOTSTR(k1 - k0 + 1, a.subspan(pos(i, k0)), ia, a.subspan(pos(k0, j)), 1);
    } else {
      long double s = 0;
      for (int k = k0; k <= k1; ++k) s += static_cast<long double>((*this)(i, k)) * (*this)(k, j);
      return static_cast<Real>(s);
    }
  }
};

template <class Real>
void invert(std::span<Real> a, int ia, int n, Real& det) {
  if (n < 1 || n > ia || a.size() < static_cast<std::size_t>(ia) * n) {
    writeLine(TERMOUT, kBadSize);
    det = Real(0);
    return;
  }
  if (n == 1) {
    det = a[0];
    if (det == Real(0))
      writeLine(TERMOUT, kSingular);
    else
      a[0] = Real(1) / det;
    return;
  }
  const ColMajor<Real> A{a, ia};
  std::vector<Real> w(n + 1), v(n + 1);  // 1-based work vectors

  // Decomposition: L (unit diagonal) below, U on and above the diagonal; w(j) the pivot row.
  for (int j = 1; j <= n; ++j) {
    for (int i = j; i <= n; ++i) w[i] = A(i, j) - A.rowCol(i, j, 1, j - 1);
    int k = j;
    Real big = std::abs(w[j]);
    for (int i = j + 1; i <= n; ++i)
      if (std::abs(w[i]) > big) {
        big = std::abs(w[i]);
        k = i;
      }
    if (big == Real(0)) {
      writeLine(TERMOUT, kSingular);
      det = Real(0);
      return;
    }
    if (k != j) {
      std::swap(w[j], w[k]);
      for (int c = 1; c <= n; ++c) std::swap(A(j, c), A(k, c));
    }
    const Real pivot = w[j];
    A(j, j) = pivot;
    w[j] = static_cast<Real>(k);
    for (int i = j + 1; i <= n; ++i) {
      A(i, j) = w[i] / pivot;
      if (j > 1) A(j, i) = A(j, i) - A.rowCol(j, i, 1, j - 1);
    }
  }
  det = Real(1);
  for (int j = 1; j <= n; ++j) det *= A(j, j);

  // Inverse of the unit lower triangle, column by column from the left.
  for (int j = 2; j <= n; ++j)
    for (int i = j; i <= n; ++i) A(i, j - 1) = -A(i, j - 1) - A.rowCol(i, j - 1, j, i - 1);

  // Product with the inverse of U, rows from the bottom up.
  A(n, n) = Real(1) / A(n, n);
  for (int c = 1; c < n; ++c) A(n, c) *= A(n, n);
  for (int r = n - 1; r >= 1; --r) {
    const Real d = A(r, r);
    for (int c = 1; c <= n; ++c) {
      const Real s = A.rowCol(r, c, r + 1, n);
      if (c < r)
        v[c] = (A(r, c) - s) / d;
      else if (c == r)
        v[c] = (Real(1) - s) / d;
      else
        v[c] = -s / d;
    }
    for (int c = 1; c <= n; ++c) A(r, c) = v[c];
  }

  // Undo the row interchanges as column interchanges.
  for (int j = n - 1; j >= 1; --j) {
    const int k = static_cast<int>(w[j]);
    if (k != j) {
      for (int i = 1; i <= n; ++i) std::swap(A(i, j), A(i, k));
      det = -det;
    }
  }
}

}  // namespace

void MATINV(std::span<float> a, int ia, int n, float& det) { invert(a, ia, n, det); }
void MATINV(std::span<double> a, int ia, int n, double& det) { invert(a, ia, n, det); }

}  // namespace tarq
