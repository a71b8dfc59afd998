// Real values in the fixed fields of stored records, never written as asterisks.
#include "suite/editor/fields.h"

#include <cmath>

#include "suite/runtime/format.h"

namespace tarq {

std::optional<std::string> fixedField(double v, int w, int d) {
  if (!std::isfinite(v)) return std::nullopt;
  for (int dec = d; dec >= 0; --dec) {
    const std::string format = "(F" + std::to_string(w) + "." + std::to_string(dec) + ")";
    std::string field = fmtWrite(format, {v});
    if (field.find('*') == std::string::npos) return field;
  }
  return std::nullopt;
}

}  // namespace tarq
