// Answer items and free-format numbers: the tokeniser, case conversion and the number parsers.
#include "suite/dialogue/tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "suite/runtime/numerics.h"
#include "suite/runtime/text.h"

namespace tarq {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are refused: they overflow every 32-bit real long before, and the
// digit-by-digit accumulation must not overflow its integer.
constexpr std::int64_t kMaxExponent = 99999;

}  // namespace

void NXTTOK(std::string_view line, int& ipos, std::string& token, int& ltok) {
  std::fill(token.begin(), token.end(), ' ');
  const int n = static_cast<int>(line.size());
  int i = std::max(ipos, 1);
  if (i > n) {  // nothing left to read
    ltok = 0;
    ipos = i;
    return;
  }
  auto at = [&](int col) { return line[static_cast<std::size_t>(col - 1)]; };
  while (i < n && (at(i) == ' ' || at(i) == '\t')) ++i;
  int j = i;
  while (j < n && !isSeparator(at(j))) ++j;
  // The item and the column that stopped the scan (its separator, or the last column).
  const std::size_t take = std::min(static_cast<std::size_t>(j - i + 1), token.size());
  token.replace(0, take, line.substr(static_cast<std::size_t>(i - 1), take));
  ltok = std::min(j - i, static_cast<int>(token.size()));
  ipos = j + 1;
}

void UPCASE(std::string& str) { str = upcase(str); }

void CASEMT(std::string& str, std::string_view set) {
  for (char& c : str) {
    if (!isLetter(c)) continue;
    for (char s : set)
      if (isLetter(s) && std::abs(c - s) == 32) c = s;
  }
}

float TXTREL(std::string_view str, int& ipos, int n, int idec, float deflt, int& ierr) {
  ierr = 1;
  float mantissa = 0.0f, divisor = 0.0f;
  int digits = 0, decimals = 0;
  std::int64_t exponent = 0;
  bool point = false, inExponent = false, inDivisor = false;
  int mantissaSign = 0, exponentSign = 0;
  char function = 0;  // 'S', 'C' or 'T'
  int count = 1;      // characters read so far, counting from 1
  if (ipos < 1) ipos = 1;

  for (int k = 0; k < n && ipos <= static_cast<int>(str.size()); ++k) {
    char c = str[static_cast<std::size_t>(ipos - 1)];
    ++ipos;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (isDigit(c)) {
      const int d = c - '0';
      if (inExponent) {
        exponent = exponent * 10 + d;
        if (exponent > kMaxExponent) return 0.0f;
      } else if (inDivisor) {
        divisor = divisor * 10.0f + static_cast<float>(d);
      } else {
        mantissa = mantissa * 10.0f + static_cast<float>(d);
        ++digits;
        if (point) ++decimals;
      }
    } else if (c == ' ') {
      if (digits > 0) break;
    } else if (c == '.') {
      if (point || inExponent || inDivisor) return 0.0f;
      point = true;
    } else if (c == 'E') {
      if (inExponent || inDivisor || digits == 0) return 0.0f;
      inExponent = true;
    } else if (c == '+' || c == '-') {
      const int sign = c == '-' ? -1 : 1;
      if (digits > 0) {  // a sign behind the digits starts the exponent: 1.5-3
        if (exponentSign != 0) return 0.0f;
        exponentSign = sign;
        inExponent = true;
      } else {
        if (mantissaSign != 0) return 0.0f;
        mantissaSign = sign;
      }
    } else if (c == '/') {
      if (point || inExponent || inDivisor) return 0.0f;
      inDivisor = true;
    } else if (c == ',') {
      break;
    } else if (c == 'S' || c == 'C' || c == 'T') {
      if (count > 2 || function != 0) return 0.0f;
      function = c;
    } else {  // "*" and every character outside the number's alphabet
      return 0.0f;
    }
    ++count;
  }

  if (digits == 0) {
    if (function != 0) return 0.0f;
    ierr = 0;
    return deflt;
  }
  if (inDivisor && divisor == 0.0f) return 0.0f;
  if (!point && !inExponent && !inDivisor) decimals = idec;

  // mantissa * 10**(exponent - decimals), the power by repeated squaring of 10 or 0.1.
  const std::int64_t power = (exponentSign < 0 ? -exponent : exponent) - decimals;
  float base = power >= 0 ? 10.0f : 0.1f;
  float factor = 1.0f;
  for (std::uint64_t u = static_cast<std::uint64_t>(power >= 0 ? power : -power); u != 0;) {
    if (u & 1) factor *= base;
    u >>= 1;
    if (u != 0) base *= base;
  }
  float value = mantissa * factor;
  if (inDivisor) value /= divisor;
  if (function == 'S') value = SINDG(value);
  if (function == 'C') value = COSDG(value);
  if (function == 'T') value = TANDG(value);
  if (mantissaSign < 0) value = -value;  // after the function: C-60 is -0.5
  if (!std::isfinite(value)) return 0.0f;
  ierr = 0;
  return value;
}

float RDCNUM(std::string_view str, int n, int& ierr) {
  int ipos = 1;
  return TXTREL(str, ipos, n, 0, 0.0f, ierr);
}

}  // namespace tarq
