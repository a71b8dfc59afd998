// Packed symmetric normal equations of a least-squares fit: scale, solve and invert, unscale.
#include "suite/xtal/normal.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"

namespace tarq {

int packedIndex(int n, int i, int j) {
  if (i > j) std::swap(i, j);
  // Row i starts after rows 1..i-1, which hold n, n-1, ..., n-i+2 elements.
  return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i);
}

namespace {

// 1-based access to a full packed symmetric matrix.
struct Packed {
  std::span<float> a;
  int n;
  float& operator()(int i, int j) const {
    return a[static_cast<std::size_t>(packedIndex(n, i, j))];
  }
  // Exchanges rows and columns k and m of the symmetric matrix.
  void swapRowCol(int k, int m) const {
    if (k == m) return;
    std::swap((*this)(k, k), (*this)(m, m));
    for (int j = 1; j <= n; ++j)
      if (j != k && j != m) std::swap((*this)(k, j), (*this)(m, j));
  }
};

// 0-based position of band element (i,j), 1-based, i <= j <= i+nb.
std::size_t bandIndex(int nb, int i, int j) { return static_cast<std::size_t>(i + j * nb - 1); }

// a(i,j) *= d(i)*d(j) over the stored triangle or band; b(i) *= d(i).
void scaleBoth(int n, int nb, std::span<float> a, std::span<float> b, std::span<const float> d) {
  for (int i = 1; i <= n; ++i) {
    b[i - 1] *= d[i - 1];
    const int last = nb > 0 ? std::min(n, i + nb) : n;
    for (int j = i; j <= last; ++j) {
      float& e =
          nb > 0 ? a[bandIndex(nb, i, j)] : a[static_cast<std::size_t>(packedIndex(n, i, j))];
      e = d[i - 1] * e * d[j - 1];
    }
  }
}

float& diagonal(int n, int nb, std::span<float> a, int i) {
  return nb > 0 ? a[bandIndex(nb, i, i)] : a[static_cast<std::size_t>(packedIndex(n, i, i))];
}

}  // namespace

void NMSCAL(int n, int nb, float scale, std::span<float> a, std::span<float> b,
            std::span<float> d) {
  for (int i = 1; i <= n; ++i) {
    float& e = diagonal(n, nb, a, i);
    if (e > 0.0f) {
      e *= scale;
      d[i - 1] = 1.0f / std::sqrt(e);
    } else {
      d[i - 1] = 0.0f;
    }
  }
  scaleBoth(n, nb, a, b, d);
}

void NMUNSC(int n, int nb, float scale, std::span<const float> d, std::span<float> a,
            std::span<float> b) {
  scaleBoth(n, nb, a, b, d);
  for (int i = 1; i <= n; ++i) diagonal(n, nb, a, i) *= scale;
}

void NMINVS(int n, std::span<float> a, std::span<float> b, float& dlog, std::span<int> ip, int inv,
            int iunit) {
  dlog = 0.0f;
  if (n < 1) return;
  const Packed A{a, n};
  const int stored = n * (n + 1) / 2;
  for (int i = 1; i <= n; ++i) ip[i - 1] = 0;

  float tol = 0.0f;
  for (int k = 0; k < stored; ++k) tol += std::abs(a[static_cast<std::size_t>(k)]);
  tol = 1.0E-12f * tol / static_cast<float>(stored);

  // first: the first undetermined parameter (n+1 when all are determined).
  int first = n + 1;
  bool allZero = true;
  for (int i = 1; i <= n; ++i)
    if (A(i, i) != 0.0f) allZero = false;
  if (allZero) {
    first = 1;
  } else {
    for (int k = 1; k < n; ++k) {
      int m = k;
      for (int i = k + 1; i <= n; ++i)
        if (A(i, i) > A(m, m)) m = i;
      if (!(A(m, m) > tol)) {
        first = k;
        break;
      }
      if (m != k) {
        A.swapRowCol(k, m);
        std::swap(b[k - 1], b[m - 1]);
        ip[k] = m;
      }
      for (int i = k + 1; i <= n; ++i) {
        const float f = A(k, i) / A(k, k);
        for (int j = i; j <= n; ++j) A(i, j) -= f * A(k, j);
        b[i - 1] -= f * b[k - 1];
      }
    }
    if (first > n && !(A(n, n) > tol)) first = n;
  }

  const int undetermined = n + 1 - first;
  if (undetermined > 0) {
    constexpr std::string_view fmt = "(/,I5,' Columns of the ',I5,' Column matrix are 0.0')";
    if (iunit != 8) writeFmt(TERMOUT, fmt, {undetermined, n});
    if (iunit > 0) writeFmt(iunit, fmt, {undetermined, n});
    for (int i = first; i <= n; ++i) {
      b[i - 1] = 0.0f;
      if (i < n) ip[i] = 0;
    }
  }
  ip[0] = undetermined;

  // Back-substitution over the determined rows.
  double logSum = 0.0;
  for (int r = first - 1; r >= 1; --r) {
    if (!(A(r, r) > 0.0f)) continue;
    double s = b[r - 1];
    for (int j = r + 1; j <= n; ++j) s -= static_cast<double>(A(r, j)) * b[j - 1];
    b[r - 1] = static_cast<float>(s / A(r, r));
    logSum += std::log(static_cast<double>(A(r, r)));
  }
  dlog = static_cast<float>(logSum);

  if (inv != 0) {
    // a = L*D*L' with the rows of D*L' stored; the inverse is V*V' with V = inv(L')*sqrt(inv(D)).
    std::vector<float> w(n + 1);
    for (int i = 1; i <= n; ++i) {
      w[i] = A(i, i) > tol ? 1.0f / A(i, i) : 0.0f;
      A(i, i) = 1.0f;
      for (int j = i + 1; j <= n; ++j) A(i, j) = -A(i, j) * w[i];
      w[i] = std::sqrt(w[i]);
    }
    // Invert the unit upper triangle in place, from the bottom row up.
    for (int i = n - 1; i >= 1; --i)
      for (int j = n; j > i; --j) {
        float s = A(i, j);
        for (int k = i + 1; k < j; ++k) s += A(i, k) * A(k, j);
        A(i, j) = s;
      }
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= j; ++i) A(i, j) *= w[j];
    // Row i of V*V' needs rows i.. of V only, so each finished row may overwrite its own.
    for (int i = 1; i <= n; ++i) {
      for (int j = i; j <= n; ++j) {
        float s = 0.0f;
        for (int k = j; k <= n; ++k) s += A(i, k) * A(j, k);
        w[j] = s;
      }
      for (int j = i; j <= n; ++j) A(i, j) = w[j];
    }
  }

  // Undo the interchanges.
  for (int k = n - 1; k >= 1; --k) {
    const int m = ip[k];
    if (m == 0) continue;
    A.swapRowCol(k, m);
    std::swap(b[k - 1], b[m - 1]);
  }
}

}  // namespace tarq
