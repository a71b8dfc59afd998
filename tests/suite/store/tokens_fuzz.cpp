// libFuzzer target: the answer tokeniser and the number readers on arbitrary answer lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "suite/store/tokens.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the implied decimals and a start column; the rest is the line.
  const int idec = data[0] % 4;
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  const int n = static_cast<int>(line.size());

  // The whole line and every tail of it as one number field.
  for (int start = 1; start <= n + 1; start += 1 + data[0] / 64) {
    int ipos = start, ierr = -1;
    const float v = tarq::TXTREL(line, ipos, n, idec, 1.5f, ierr);
    check(ierr == 0 || ierr == 1);
    check(std::isfinite(v));
    check(ierr == 0 || v == 0.0f);
    check(ipos >= start && ipos <= n + 1);
  }
  int ierr = -1;
  check(std::isfinite(tarq::RDCNUM(line, n + 3, ierr)));

  // Item by item as the answer readers take them.
  std::string token(255, ' ');
  int ipos = 1 + data[0] % 8;
  for (int guard = 0; guard <= n + 1; ++guard) {
    const int before = ipos;
    int ltok = -1;
    tarq::NXTTOK(line, ipos, token, ltok);
    check(token.size() == 255);
    check(ltok >= 0 && ltok <= 255);
    if (before > n) {
      check(ltok == 0);
      break;
    }
    check(ipos > before && ipos <= n + 1);
    int value = 0;
    tarq::readInteger(std::string_view(token).substr(0, static_cast<std::size_t>(ltok)), value);
    int tpos = 1;
    const float v = tarq::TXTREL(token, tpos, ltok, 0, 0.0f, ierr);
    check(std::isfinite(v));
  }
  tarq::CASEMT(line, "abcdmnR");
  tarq::UPCASE(line);
  return 0;
}
