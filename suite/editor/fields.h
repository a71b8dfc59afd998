// Real values in the fixed fields of stored records, never written as asterisks.
#pragma once
#include <optional>
#include <string>

namespace tarq {

// v as an Fw.d field, with fewer decimals (down to none) when d decimals do not fit the width;
// nothing when the value cannot fit the field at all.
std::optional<std::string> fixedField(double v, int w, int d);

}  // namespace tarq
