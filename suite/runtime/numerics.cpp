// Small numeric routines: trigonometry in degrees, strided dot product, index sort of real keys.
#include "suite/runtime/numerics.h"

#include <cassert>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace tarq {

namespace {
// The angle in radians, the product formed in 64 bits: rounded to 32 bits it would put
// cos(60) at 0.49999997 and sin(150) at 0.50000006.
double radians(float ang) { return static_cast<double>(ang) * static_cast<double>(DEGRAD); }
}  // namespace

float SINDG(float ang) { return static_cast<float>(std::sin(radians(ang))); }
float COSDG(float ang) { return static_cast<float>(std::cos(radians(ang))); }
float TANDG(float ang) { return static_cast<float>(std::tan(radians(ang))); }

float DOTSTR(int n, std::span<const float> a, int ia, std::span<const float> b, int ib) {
  if (n <= 0) return 0.0f;
  assert(ia > 0 && ib > 0);
  assert(static_cast<std::size_t>(n - 1) * ia < a.size());
  assert(static_cast<std::size_t>(n - 1) * ib < b.size());
  long double sum = 0.0L;
  for (int i = 0; i < n; ++i)
    sum += static_cast<long double>(a[static_cast<std::size_t>(i) * ia]) *
           static_cast<long double>(b[static_cast<std::size_t>(i) * ib]);
  return static_cast<float>(sum);
}

// Quicksort of the index vector. The larger part of each partition is pushed, so the stack
// depth stays logarithmic; it grows as needed instead of having a fixed 10 entries.
void SRTREL(int n, std::span<const float> key, std::span<int> indx) {
  if (n <= 0) return;
  assert(key.size() >= static_cast<std::size_t>(n) && indx.size() >= static_cast<std::size_t>(n));
  // 1-based views as the algorithm is stated on positions 1..N.
  auto X = [&](int p) { return key[static_cast<std::size_t>(p - 1)]; };
  auto I = [&](int i) -> int& { return indx[static_cast<std::size_t>(i - 1)]; };
  for (int i = 1; i <= n; ++i) I(i) = i;

  std::vector<std::pair<int, int>> stack;
  int l = 1, r = n;
  for (;;) {
    while (r - l > 1) {
      const int m = (l + r) / 2;
      const int p = I(m);
      const float pv = X(p);
      I(m) = I(l);
      int i = l + 1, j = r;
      while (i <= j) {
        if (X(I(i)) <= pv) {
          ++i;
          continue;
        }
        // I(i) is above the pivot: look downward for an entry below it.
        while (j >= i && X(I(j)) >= pv) --j;
        if (j < i) {
          j = i - 1;
          break;
        }
        std::swap(I(i), I(j));
        --j;
        ++i;
      }
      I(l) = I(j);
      I(j) = p;
      if (2 * j - l - r > 0) {
        stack.emplace_back(l, j - 1);
        l = j + 1;
      } else {
        stack.emplace_back(j + 1, r);
        r = j - 1;
      }
    }
    if (r - l == 1 && X(I(l)) > X(I(r))) std::swap(I(l), I(r));
    if (stack.empty()) break;
    std::tie(l, r) = stack.back();
    stack.pop_back();
  }
}

}  // namespace tarq
