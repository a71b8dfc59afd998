// Tests of the degree trigonometry, the strided dot product and the index sort.
#include "suite/runtime/numerics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tarq;

TEST(Numerics, DegreeFunctionsRoundTo32Bits) {
  // The angle times the 32-bit constant is formed in 64 bits: rounding that product to 32 bits
  // first gave cos(60) = 0.49999997 and sin(150) = 0.50000006.
  const struct {
    float (*fn)(float);
    float ang, want;
  } exact[] = {{SINDG, 30, 0.5f},   {SINDG, 150, 0.5f}, {SINDG, -30, -0.5f},
               {COSDG, 60, 0.5f},   {COSDG, -60, 0.5f}, {COSDG, 120, -0.5f},
               {COSDG, 240, -0.5f}, {TANDG, 45, 1.0f},  {TANDG, 135, -1.0f}};
  for (const auto& c : exact) EXPECT_EQ(c.fn(c.ang), c.want) << c.ang;
  // The rounded constant leaves cos(90) a small non-zero value.
  EXPECT_NE(COSDG(90.0f), 0.0f);
  EXPECT_LT(std::abs(COSDG(90.0f)), 1e-7f);
  EXPECT_NEAR(SINDG(-90.0f), -1.0f, 1e-7f);
}

TEST(Numerics, DotProductOverStrides) {
  // Column-major 3x3: columns (1,2,3), (4,5,6), (7,8,9); row 2 is (2,5,8).
  const std::vector<float> m{1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<float> v{1, 10, 100};
  EXPECT_EQ(DOTSTR(3, v, 1, std::span(m).subspan(1), 3), 2 + 50 + 800);
  EXPECT_EQ(DOTSTR(3, v, 1, m, 1), 321);
  EXPECT_EQ(DOTSTR(0, v, 1, m, 1), 0.0f);
  EXPECT_EQ(DOTSTR(-2, v, 1, m, 1), 0.0f);
  // Summed in extended precision: the small term survives the cancellation.
  const std::vector<float> a{1e8f, 1.0f, -1e8f}, ones{1, 1, 1};
  EXPECT_EQ(DOTSTR(3, a, 1, ones, 1), 1.0f);
}

namespace {
std::vector<int> sorted(const std::vector<float>& keys) {
  std::vector<int> idx(keys.size(), -1);
  SRTREL(static_cast<int>(keys.size()), keys, idx);
  return idx;
}
void expectSortedPermutation(const std::vector<float>& keys, const std::vector<int>& idx) {
  std::vector<int> seen(idx);
  std::sort(seen.begin(), seen.end());
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i) + 1);
  for (std::size_t i = 1; i < idx.size(); ++i)
    ASSERT_LE(keys[idx[i - 1] - 1], keys[idx[i] - 1]) << "at " << i;
}
}  // namespace

TEST(Numerics, IndexSortSmallCases) {
  EXPECT_EQ(sorted({7}), std::vector<int>{1});
  EXPECT_EQ(sorted({5, 3}), (std::vector<int>{2, 1}));
  EXPECT_EQ(sorted({3, 5}), (std::vector<int>{1, 2}));
  EXPECT_EQ(sorted({3, 1, 2}), (std::vector<int>{2, 3, 1}));
  std::vector<float> equal(9, 2.5f);
  expectSortedPermutation(equal, sorted(equal));
  std::vector<float> keys{4, -1, 4, 0, 9, -1, 3, 3, 8, 0};
  const std::vector<float> copy = keys;
  expectSortedPermutation(keys, sorted(keys));
  EXPECT_EQ(keys, copy);
}

TEST(Numerics, IndexSortLargeAndAdversarialLists) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
  std::vector<float> random(5000);
  for (float& k : random) k = dist(gen);
  expectSortedPermutation(random, sorted(random));
  // Long ascending, descending and few-valued lists exceed what a 10-entry stack could hold
  // for an unlucky pivot sequence; the sort must still finish and order them.
  std::vector<float> up(20000), down(20000), few(20000);
  for (int i = 0; i < 20000; ++i) {
    up[i] = static_cast<float>(i);
    down[i] = static_cast<float>(-i);
    few[i] = static_cast<float>(i % 3);
  }
  expectSortedPermutation(up, sorted(up));
  expectSortedPermutation(down, sorted(down));
  expectSortedPermutation(few, sorted(few));
}
