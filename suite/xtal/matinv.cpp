// In-place inverse of a general square matrix (Crout decomposition with row interchanges).
#include "suite/xtal/matinv.h"

#include <cmath>
#include <utility>
#include <vector>

#include "suite/store/numerics.h"
#include "suite/store/runtime.h"

namespace tarq {

namespace {

const char* const kBadSize = " MATINV ERROR ****  N.LE.0 OR N.GT.IA";
const char* const kSingular = " MATINV ERROR ****  SYSTEM SINGULAR";

// 1-based element access on a column-major matrix with leading dimension ia.
struct ColMajor {
  std::span<float> a;
  int ia;
  std::size_t pos(int i, int j) const { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(ia) * (j - 1); }
  float& operator()(int i, int j) const { return a[pos(i, j)]; }
  // Sum over k = k0..k1 of A(i,k)*A(k,j): a row segment against a column segment.
  float rowCol(int i, int j, int k0, int k1) const {
    if (k1 < k0) return 0.0f;
    return DOTSTR(k1 - k0 + 1, a.subspan(pos(i, k0)), ia, a.subspan(pos(k0, j)), 1);
  }
};

}  // namespace

void MATINV(std::span<float> a, int ia, int n, float& det) {
  if (n < 1 || n > ia || a.size() < static_cast<std::size_t>(ia) * n) {
    writeLine(TERMOUT, kBadSize);
    det = 0.0f;
    return;
  }
  if (n == 1) {
    det = a[0];
    if (det == 0.0f)
      writeLine(TERMOUT, kSingular);
    else
      a[0] = 1.0f / det;
    return;
  }
  const ColMajor A{a, ia};
  std::vector<float> w(n + 1), v(n + 1);  // 1-based work vectors

  // Decomposition: L (unit diagonal) below, U on and above the diagonal; w(j) the pivot row.
  for (int j = 1; j <= n; ++j) {
    for (int i = j; i <= n; ++i) w[i] = A(i, j) - A.rowCol(i, j, 1, j - 1);
    int k = j;
    float big = std::abs(w[j]);
    for (int i = j + 1; i <= n; ++i)
      if (std::abs(w[i]) > big) {
        big = std::abs(w[i]);
        k = i;
      }
    if (big == 0.0f) {
      writeLine(TERMOUT, kSingular);
      det = 0.0f;
      return;
    }
    if (k != j) {
      std::swap(w[j], w[k]);
      for (int c = 1; c <= n; ++c) std::swap(A(j, c), A(k, c));
    }
    const float pivot = w[j];
    A(j, j) = pivot;
    w[j] = static_cast<float>(k);
    for (int i = j + 1; i <= n; ++i) {
      A(i, j) = w[i] / pivot;
      if (j > 1) A(j, i) = A(j, i) - A.rowCol(j, i, 1, j - 1);
    }
  }
  det = 1.0f;
  for (int j = 1; j <= n; ++j) det *= A(j, j);

  // Inverse of the unit lower triangle, column by column from the left.
  for (int j = 2; j <= n; ++j)
    for (int i = j; i <= n; ++i) A(i, j - 1) = -A(i, j - 1) - A.rowCol(i, j - 1, j, i - 1);

  // Product with the inverse of U, rows from the bottom up.
  A(n, n) = 1.0f / A(n, n);
  for (int c = 1; c < n; ++c) A(n, c) *= A(n, n);
  for (int r = n - 1; r >= 1; --r) {
    const float d = A(r, r);
    for (int c = 1; c <= n; ++c) {
      const float s = A.rowCol(r, c, r + 1, n);
      if (c < r)
        v[c] = (A(r, c) - s) / d;
      else if (c == r)
        v[c] = (1.0f - s) / d;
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

}  // namespace tarq
