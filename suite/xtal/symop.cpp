// Rotation codes of symmetry operations and their operation flags.
#include "suite/xtal/symop.h"

namespace tarq {

namespace {

// Rotation code, flag of R, flag of -R (whose code is the negative).
struct FlagRow {
  int code, flag, negFlag;
};

constexpr FlagRow kFlags[32] = {
    {193, 0, 7},     // x, y, z
    {185, 1, 6},     // x, y, -z
    {139, 2, 5},     // x, -y, z
    {-131, 4, 3},    // -x, y, z
    {-257, 98, 99},  // -y, -x, z
    {265, 8, 12},    // y, x, z
    {-299, 8, 12},   // -z, y, -x
    {353, 8, 12},    // z, y, x
    {123, 8, 12},    // x, -z, -y
    {201, 8, 12},    // x, z, y
    {-221, 16, 23},  // -y, x, z
    {229, 16, 23},   // y, -x, z
    {-295, 16, 23},  // -z, y, x
    {349, 16, 23},   // z, y, -x
    {129, 16, 23},   // x, -z, y
    {195, 16, 23},   // x, z, -y
    {345, 0, 7},     // z, x, y
    {281, 0, 7},     // y, z, x
    {-309, 0, 7},    // -z, x, -y
    {205, 0, 7},     // y, -z, -x
    {303, 0, 7},     // z, -x, -y
    {-277, 0, 7},    // -y, -z, x
    {-339, 0, 7},    // -z, -x, y
    {-209, 0, 7},    // -y, z, -x
    {-248, 0, 7},    // -y, x-y, z
    {67, 0, 7},      // -x+y, -x, z
    {-59, 16, 23},   // x-y, x, z
    {256, 16, 23},   // y, -x+y, z
    {112, 4, 3},     // -x+y, y, z
    {157, 4, 3},     // x, x-y, z
    {-149, 8, 12},   // -x, -x+y, z
    {-104, 8, 12},   // x-y, -y, z
};

}  // namespace

int SYOPFL(int rotcode) {
  for (const FlagRow& row : kFlags) {
    if (row.code == rotcode) return row.flag;
    if (row.code == -rotcode) return row.negFlag;
  }
  return -1;
}

}  // namespace tarq
