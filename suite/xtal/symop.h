// Rotation codes of symmetry operations and their operation flags.
#pragma once
#include <array>

namespace tarq {

// Integer rotation by rows: r[i][j] is R(i+1, j+1).
using Rot3 = std::array<std::array<int, 3>, 3>;

// 81*c1 + 9*c2 + c3 with ci = 2*R(i,1) + 3*R(i,2) + 4*R(i,3): one number per rotation.
constexpr int rowCode(const std::array<int, 3>& row) {
  return 2 * row[0] + 3 * row[1] + 4 * row[2];
}
constexpr int rotationCode(const Rot3& r) {
  return 81 * rowCode(r[0]) + 9 * rowCode(r[1]) + rowCode(r[2]);
}

// The operation flag of the rotation with this code (32 rotations and their negatives);
// -1 for a code not in the table.
int SYOPFL(int rotcode);

}  // namespace tarq
