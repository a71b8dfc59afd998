// Formatted reads and writes: a format text is parsed into a list of edit steps in which repeat
// counts stay counts (a group is bracketed by open and close steps), which the writer and the
// reader walk with format reversion. Limits that keep any format text safe: numbers up to 100000,
// groups nested at most 32 deep, at most 2^22 steps carried out per call, records of at most 2^20
// characters and 2^24 characters written per call; beyond them the format is a programming error.
#include "suite/runtime/format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "suite/runtime/runtime.h"

namespace tarq {

namespace {

enum class Op { I, F, E, G, A, X, T, TL, TR, Slash, Lit, P, Open, Close };

constexpr int kMaxDepth = 32;
constexpr long kMaxSteps = 1L << 22;
constexpr std::size_t kMaxRecord = std::size_t{1} << 20;
constexpr std::size_t kMaxOutput = std::size_t{1} << 24;

struct Step {
  Op op;
  int w = 0;   // field width (0 with A: none given); the repeat count of Open
  int d = -1;  // decimals, or the minimum digits of Iw.m (-1: none); Open/Close: the other end
  int e = 0;   // exponent digits of Ew.dEe (0: none given)
  std::string lit;
  int rep = 1;  // repeat count of a data descriptor
  bool data() const {
    return op == Op::I || op == Op::F || op == Op::E || op == Op::G || op == Op::A;
  }
};

// A data field of a format whose columns do not depend on what is read: the step, the column it
// starts in and the scale factor in force.
struct FlatField {
  const Step* step;
  std::size_t col;
  int scale;
  std::size_t reach;  // the column after the last one this field or any before it reads
};

struct Program {
  std::vector<Step> steps;
  std::size_t reversion = 0;  // where format reversion resumes
  bool data = false;          // a data descriptor in the format, and after the reversion point
  bool dataAfterReversion = false;
  // For a format of one record without groups, text or A without a width (most input formats):
  // its data fields in order, so that a read of at most this many items needs no walk.
  bool flat = false;
  std::vector<FlatField> fields;
};

constexpr std::size_t kMaxFlatFields = 256;

// The column (from 0) after the position descriptor s (X, TR, TL or T) at column col: X and TR
// move right, TL moves left but not before the first column, T goes to its column.
std::size_t positioned(const Step& s, std::size_t col) {
  const auto w = static_cast<std::size_t>(s.w);
  switch (s.op) {
    case Op::TL: return col > w ? col - w : 0;
    case Op::T: return s.w > 0 ? w - 1 : 0;
    default: return col + w;
  }
}

// Lays out the fields of a format that reads the same columns whatever the items (see Program).
void flatten(Program& p) {
  if (p.steps.size() > kMaxFlatFields) return;  // far below the walk's step limit
  std::size_t col = 0;
  int scale = 0;
  for (const Step& s : p.steps) {
    switch (s.op) {
      case Op::I:
      case Op::F:
      case Op::E:
      case Op::G:
      case Op::A:
        if (s.w <= 0 || static_cast<std::size_t>(s.rep) > kMaxFlatFields - p.fields.size()) return;
        for (int r = 0; r < s.rep; ++r) {
          const std::size_t end = col + static_cast<std::size_t>(s.w);
          p.fields.push_back(
              {&s, col, scale, std::max(end, p.fields.empty() ? 0 : p.fields.back().reach)});
          col = end;
        }
        break;
      case Op::X:
      case Op::TR:
      case Op::TL:
      case Op::T: col = positioned(s, col); break;
      case Op::P: scale = s.w; break;
      default: p.fields.clear(); return;  // groups, records and text
    }
  }
  p.flat = true;
}

[[noreturn]] void bad(std::string_view format, const char* why) {
  throw std::invalid_argument(std::string("format ") + std::string(format) + ": " + why);
}

class Parser {
 public:
  explicit Parser(std::string_view f) : f_(f) {}

  Program parse() {
    Program p;
    skipBlanks();
    if (i_ >= f_.size() || f_[i_] != '(') bad(f_, "must start with '('");
    ++i_;
    list(p.steps, 1, &p.reversion);
    skipBlanks();
    if (i_ != f_.size()) bad(f_, "text after the closing ')'");
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
      if (!p.steps[k].data()) continue;
      p.data = true;
      if (k >= p.reversion) p.dataAfterReversion = true;
    }
    return p;
  }

 private:
  void skipBlanks() {
    while (i_ < f_.size() && (f_[i_] == ' ' || f_[i_] == '\t')) ++i_;
  }
  bool digit() const { return i_ < f_.size() && std::isdigit(static_cast<unsigned char>(f_[i_])); }
  int number() {
    int v = 0;
    if (!digit()) bad(f_, "number expected");
    while (digit()) {
      v = v * 10 + (f_[i_++] - '0');
      if (v > 100000) bad(f_, "number too large");
    }
    return v;
  }
  int optNumber(int dflt) { return digit() ? number() : dflt; }

  // Parses the items up to the matching ')', appending them to out. A group becomes an open step
  // (its count), its items and a close step; items repeated 0 times are left out.
  void list(std::vector<Step>& out, int depth, std::size_t* reversion) {
    for (;;) {
      skipBlanks();
      if (i_ >= f_.size()) bad(f_, "missing ')'");
      const char c = f_[i_];
      if (c == ')') {
        ++i_;
        return;
      }
      if (c == ',') {
        ++i_;
        continue;
      }
      if (c == '/') {
        ++i_;
        out.push_back({Op::Slash, 0, -1, 0, {}});
        continue;
      }
      if (c == '\'' || c == '"') {
        out.push_back({Op::Lit, 0, -1, 0, quoted(c)});
        continue;
      }
      int sign = 1;
      if (c == '-' || c == '+') {
        sign = c == '-' ? -1 : 1;
        ++i_;
      }
      const bool counted = digit();
      const int count = counted ? number() : 1;
      skipBlanks();
      if (i_ >= f_.size()) bad(f_, "missing ')'");
      const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(f_[i_])));
      if (k == 'P') {
        ++i_;
        if (!counted) bad(f_, "P needs a scale factor");
        out.push_back({Op::P, sign * count, -1, 0, {}});
        continue;
      }
      if (sign < 0) bad(f_, "misplaced sign");
      if (k == '(') {
        ++i_;
        if (depth >= kMaxDepth) bad(f_, "groups nested too deep");
        if (depth == 1 && reversion) *reversion = out.size();
        const std::size_t open = out.size();
        out.push_back({Op::Open, count, -1, 0, {}});
        list(out, depth + 1, nullptr);
        if (count == 0 || out.size() == open + 1) {
          out.resize(open);  // a group repeated 0 times, or an empty one, does nothing
        } else {
          out[open].d = static_cast<int>(out.size());
          out.push_back({Op::Close, 0, static_cast<int>(open), 0, {}});
        }
        continue;
      }
      if (k == 'X') {
        ++i_;
        out.push_back({Op::X, count, -1, 0, {}});
        continue;
      }
      if (k == 'T') {
        ++i_;
        Op op = Op::T;
        if (i_ < f_.size() && std::toupper(static_cast<unsigned char>(f_[i_])) == 'L')
          op = Op::TL, ++i_;
        else if (i_ < f_.size() && std::toupper(static_cast<unsigned char>(f_[i_])) == 'R')
          op = Op::TR, ++i_;
        out.push_back({op, number(), -1, 0, {}});
        continue;
      }
      Step s{};
      ++i_;
      switch (k) {
        case 'I':
          s.op = Op::I;
          s.w = number();
          if (i_ < f_.size() && f_[i_] == '.') ++i_, s.d = number();
          break;
        case 'F':
        case 'E':
        case 'G':
        case 'D':
          s.op = k == 'F' ? Op::F : k == 'G' ? Op::G : Op::E;
          s.w = number();
          if (i_ < f_.size() && f_[i_] == '.') {
            ++i_;
            s.d = number();
          } else if (s.op == Op::F || s.op == Op::E) {
            bad(f_, "decimals expected");
          }
          if (s.op != Op::F && i_ < f_.size() &&
              std::toupper(static_cast<unsigned char>(f_[i_])) == 'E') {
            ++i_;
            s.e = number();
          }
          if (s.d < 0) s.d = 0;
          break;
        case 'A':
          s.op = Op::A;
          s.w = optNumber(0);
          break;
        default: bad(f_, "unknown edit descriptor");
      }
      if (s.w <= 0 && s.op != Op::A) bad(f_, "field width must be positive");
      s.rep = count;
      if (count > 0) out.push_back(s);
    }
  }

  std::string quoted(char q) {
    std::string s;
    ++i_;
    for (;;) {
      if (i_ >= f_.size()) bad(f_, "unterminated text");
      if (f_[i_] == q) {
        if (i_ + 1 < f_.size() && f_[i_ + 1] == q) {
          s.push_back(q);
          i_ += 2;
          continue;
        }
        ++i_;
        return s;
      }
      s.push_back(f_[i_++]);
    }
  }

  std::string_view f_;
  std::size_t i_ = 0;
};

// Walks a program's steps: repeat counts are counted down here, never expanded; reversion starts
// the walk again at the reversion point. Every step carried out counts against kMaxSteps.
class Walk {
 public:
  Walk(const Program& p, std::string_view format) : p_(p), format_(format) {}

  // The next edit step to carry out; nullptr at the end of the format.
  const Step* next() {
    for (;;) {
      if (++done_ > kMaxSteps) bad(format_, "runs too long");
      if (left_ > 0) {
        --left_;
        return current_;
      }
      if (i_ == p_.steps.size()) return nullptr;
      const Step& s = p_.steps[i_];
      if (s.op == Op::Open) {
        groups_.push_back({i_, s.w});
        ++i_;
        continue;
      }
      if (s.op == Op::Close) {
        Group& g = groups_.back();
        if (--g.left > 0) {
          i_ = g.open + 1;
        } else {
          groups_.pop_back();
          ++i_;
        }
        continue;
      }
      ++i_;
      current_ = &s;
      left_ = s.rep - 1;
      return &s;
    }
  }

  void revert() {
    i_ = p_.reversion;
    left_ = 0;
    groups_.clear();
  }

 private:
  struct Group {
    std::size_t open;
    int left;  // passes still to make, this one included
  };
  const Program& p_;
  std::string_view format_;
  std::size_t i_ = 0;
  const Step* current_ = nullptr;
  int left_ = 0;
  long done_ = 0;
  std::vector<Group> groups_;
};

// ---- output of numbers ----

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

// Adds one to a string of decimal digits; true when it carried out of the first digit.
bool increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// clang-format off
constexpr std::uint64_t kTens64[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                     100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                     1000000000000ull, 10000000000000ull, 100000000000000ull,
                                     1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                     1000000000000000000ull};
// clang-format on

// a >= 0 times 10^d rounded to an integer, halves up, for a of moderate size (below 10^19 after
// rounding), from a's binary value in integers: a = m 2^-s' exactly, so a 10^d = n 2^-s with
// n = m 5^d, whose bit s-1 says whether the fraction is a half or more. While 2^-s is coarser than
// the 10^-24 fixedDigits' general path carries, both round alike. False when a or d is outside the
// range where this is exact.
bool fixedRounded(double a, int d, std::uint64_t& rounded) {
#ifndef __SIZEOF_INT128__
  // Targets without 128-bit integers (the 32-bit Windows build) take the general path.
  (void)a, (void)d, (void)rounded;
  return false;
#else
  if (d < 0 || d > 18 || !(a < 1e18)) return false;
  int exp = 0;
  const double f = std::frexp(a, &exp);
  const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));  // a = m 2^(exp-53)
  unsigned __int128 n = m;
  for (int i = 0; i < d; ++i) n *= 5;
  const int s = 53 - exp - d;
  unsigned __int128 r;
  if (s <= 0) {
    if (s < -10) return false;
    r = n << -s;
  } else if (s <= 80) {
    r = (n >> s) + ((n >> (s - 1)) & 1);
  } else {
    return false;
  }
  if (r >= static_cast<unsigned __int128>(kTens64[18]) * 10) return false;
  rounded = static_cast<std::uint64_t>(r);
  return true;
#endif
}

// fixedDigits where fixedRounded is exact.
bool fixedDigitsExact(double a, int d, std::string& ip, std::string& fp) {
  std::uint64_t rounded = 0;
  if (!fixedRounded(a, d, rounded)) return false;
  const std::uint64_t unit = kTens64[d];
  ip = std::to_string(rounded / unit);
  fp.clear();
  if (d > 0) {
    const std::string frac = std::to_string(rounded % unit);
    fp.assign(static_cast<std::size_t>(d) - frac.size(), '0');
    fp += frac;
  }
  return true;
}

// A double's exact decimal expansion has at most 767 significant digits and 1074 decimals: printed
// with more, the text is exact and every further digit is 0, so no width needs more digits.
constexpr int kExactSignificant = 780;
constexpr int kExactDecimals = 1090;

// a >= 0 rounded to d decimals, halves away from zero: integer digits and fraction digits.
void fixedDigits(double a, int d, std::string& ip, std::string& fp) {
  if (fixedDigitsExact(a, d, ip, fp)) return;
  const int printed = std::min(d + 24, kExactDecimals);
  std::vector<char> buf(static_cast<std::size_t>(400 + printed));
  std::snprintf(buf.data(), buf.size(), "%.*f", printed, a);
  const std::string s(buf.data());
  const std::size_t dot = s.find('.');
  ip = s.substr(0, dot);
  const std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  const std::size_t n = static_cast<std::size_t>(d);
  fp = frac.substr(0, std::min(n, frac.size()));
  fp.resize(n, '0');
  if (n < frac.size() && frac[n] >= '5') {
    std::string all = ip + fp;
    const bool grew = increment(all);
    ip = all.substr(0, ip.size() + (grew ? 1 : 0));
    fp = all.substr(ip.size());
  }
}

// a > 0 rounded to n significant digits, halves away from zero: a = 0.digits x 10^exp10.
void sigDigits(double a, int n, std::string& digits, int& exp10) {
  const int printed = std::min(n - 1 + 24, kExactSignificant);  // digits behind the first
  char buf[kExactSignificant + 32];
  std::snprintf(buf, sizeof buf, "%.*e", printed, a);
  const std::string s(buf);
  const std::size_t epos = s.find('e');
  const std::string all = s.substr(0, 1) + s.substr(2, epos - 2);
  exp10 = std::atoi(s.c_str() + epos + 1) + 1;
  const std::size_t k = static_cast<std::size_t>(n);
  digits = all.substr(0, std::min(k, all.size()));
  digits.resize(k, '0');
  if (k < all.size() && all[k] >= '5' && increment(digits)) {
    digits.pop_back();
    ++exp10;
  }
}

std::string rightAlign(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string writeI(long long v, int w, int m) {
  std::string digits = std::to_string(v < 0 ? -(v + 1) + 1ULL : static_cast<unsigned long long>(v));
  if (m == 0 && v == 0) return std::string(static_cast<std::size_t>(w), ' ');
  if (m > 0 && static_cast<int>(digits.size()) < m)
    digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  return rightAlign((v < 0 ? "-" : "") + digits, w);
}

std::string writeF(double v, int w, int d, int scale) {
  if (!std::isfinite(v))
    return rightAlign(std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), w);
  // Without a scale factor the factor is exactly 1: no power is worked out.
  const double a = v == 0 ? 0.0 : scale == 0 ? std::fabs(v) : std::fabs(v) * std::pow(10.0, scale);
  if (!std::isfinite(a)) return stars(w);
  if (std::uint64_t rounded = 0; fixedRounded(a, d, rounded)) {
    // The same text as below, put together in place: sign, integer digits, point, d decimals.
    const std::uint64_t unit = kTens64[d];
    const std::uint64_t ipart = rounded / unit;
    char text[48];
    char* p = text;
    if (std::signbit(v)) *p++ = '-';
    char* const digits = p;
    p = std::to_chars(p, text + sizeof text, ipart).ptr;
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(d));
    p += d;
    char* q = p;
    for (std::uint64_t f = rounded % unit; f != 0; f /= 10) *--q = static_cast<char>('0' + f % 10);
    std::size_t length = static_cast<std::size_t>(p - text);
    // A leading 0 is left out where the field has no room for it.
    if (ipart == 0 && static_cast<int>(length) > w && d > 0) {
      std::memmove(digits, digits + 1, static_cast<std::size_t>(p - digits - 1));
      --length;
    }
    if (static_cast<int>(length) > w) return stars(w);
    std::string field(static_cast<std::size_t>(w), ' ');
    std::memcpy(field.data() + (static_cast<std::size_t>(w) - length), text, length);
    return field;
  }
  std::string ip, fp;
  fixedDigits(a, d, ip, fp);
  std::string body = ip + "." + fp;
  const std::string sign = std::signbit(v) ? "-" : "";
  if (ip == "0" && static_cast<int>((sign + body).size()) > w && d > 0) body = body.substr(1);
  return rightAlign(sign + body, w);
}

std::string writeE(double v, int w, int d, int e, int scale) {
  if (!std::isfinite(v))
    return rightAlign(std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), w);
  if (scale <= -d || scale >= d + 2) return stars(w);
  const int sig = scale <= 0 ? d + scale : d + 1;
  const double a = std::fabs(v);
  std::string digits;
  int exp10 = 0;
  if (a == 0) {
    digits.assign(static_cast<std::size_t>(sig), '0');
  } else {
    sigDigits(a, sig, digits, exp10);
  }
  const int shown = a == 0 ? 0 : exp10 - scale;
  std::string mant;
  if (scale <= 0) {
    mant = "0." + std::string(static_cast<std::size_t>(-scale), '0') + digits;
  } else {
    mant = digits.substr(0, static_cast<std::size_t>(scale)) + "." +
           digits.substr(static_cast<std::size_t>(scale));
  }
  const int ae = std::abs(shown);
  std::string ex;
  const char es = shown < 0 ? '-' : '+';
  if (e > 0) {
    std::string n = std::to_string(ae);
    if (static_cast<int>(n.size()) > e) return stars(w);
    ex = std::string("E") + es + std::string(static_cast<std::size_t>(e) - n.size(), '0') + n;
  } else if (ae <= 99) {
    char b[8];
    std::snprintf(b, sizeof b, "E%c%02d", es, ae);
    ex = b;
  } else if (ae <= 999) {
    ex = es + std::to_string(ae);
  } else {
    return stars(w);
  }
  const std::string sign = std::signbit(v) ? "-" : "";
  std::string s = sign + mant + ex;
  if (static_cast<int>(s.size()) > w && scale <= 0) s = sign + mant.substr(1) + ex;
  return rightAlign(s, w);
}

std::string writeG(double v, int w, int d, int e, int scale) {
  const int n = e > 0 ? e + 2 : 4;
  const double a = std::fabs(v);
  if (!std::isfinite(v)) return writeF(v, w, d, 0);
  if (a == 0) {
    if (w - n <= 0) return stars(w);
    return writeF(v, w - n, d > 0 ? d - 1 : 0, 0) + std::string(static_cast<std::size_t>(n), ' ');
  }
  if (d > 0) {
    std::string digits;
    int exp10 = 0;
    sigDigits(a, d, digits, exp10);
    if (exp10 >= 0 && exp10 <= d && w - n > 0) {
      const std::string f = writeF(v, w - n, d - exp10, 0);
      return f + std::string(static_cast<std::size_t>(n), ' ');
    }
  }
  return writeE(v, w, d, e, scale);
}

std::string writeA(std::string_view s, int w) {
  if (w == 0) return std::string(s);
  if (static_cast<std::size_t>(w) > s.size())
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
  return std::string(s.substr(0, static_cast<std::size_t>(w)));
}

// ---- input of fields ----

std::string noBlanks(std::string_view f) {
  std::string s;
  for (char c : f)
    if (c != ' ' && c != '\t') s.push_back(c);
  return s;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// An integer field: blanks anywhere are passed over, a sign may lead, a field of blanks is 0.
[[gnu::always_inline]] inline bool readInt(std::string_view field, long long& out) {
  if (field.size() <= 18) {
    // The common field: blanks, a sign and digits up to its end, one comparison per character.
    const char* c = field.data();
    const char* const end = c + field.size();
    while (c != end && *c == ' ') ++c;
    bool neg = false;
    if (c != end && (*c == '+' || *c == '-')) neg = *c++ == '-';
    long long v = 0;
    for (unsigned digit; c != end && (digit = static_cast<unsigned char>(*c) - unsigned{'0'}) <= 9;
         ++c)
      v = v * 10 + digit;
    if (c == end) {
      out = neg ? -v : v;
      return true;
    }
  }
  std::size_t i = 0;
  while (i < field.size() && isBlank(field[i])) ++i;
  bool neg = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) neg = field[i++] == '-';
  long long v = 0;
  // Up to 18 digits cannot overflow: the common short field needs no check per digit.
  const bool checked = field.size() - i > 18;
  for (; i < field.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(field[i]) - unsigned{'0'};
    if (digit > 9) {
      if (isBlank(field[i])) continue;
      return false;
    }
    if (checked && v > (LLONG_MAX - 9) / 10) return false;
    v = v * 10 + digit;
  }
  out = neg ? -v : v;
  return true;
}

// Powers of ten that float and double hold exactly.
constexpr float kTensF[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double kTensD[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The doubles nearest 10^-k.
constexpr double kTenthsD[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};

// The value of a real field of plain digits (a sign and a point at most, no exponent) where it is
// an integer m times a power of ten that T holds exactly, and m fits T's mantissa: one correctly
// rounded multiplication or division then gives the value exactly as strtof/strtod would. False
// sends every other field to the general path (realText).
template <class T>
bool quickReal(std::string_view field, int d, int scale, T& out) {
  constexpr std::uint64_t maxM = std::is_same_v<T, float> ? (1u << 24) : (1ull << 53);
  constexpr int maxTen = std::is_same_v<T, float> ? 10 : 22;
  const char* c = field.data();
  const char* const end = c + field.size();
  bool neg = false, point = false, any = false;
  std::uint64_t m = 0;
  int fraction = 0;
  if (field.size() <= 18) {
    // The common field: blanks, a sign, digits and a point up to its end, in one pass with one
    // comparison per character. Any other field is read again below.
    while (c != end && *c == ' ') ++c;
    if (c == end) {
      out = 0;
      return true;
    }
    if (*c == '+' || *c == '-') neg = *c++ == '-';
    const char* const first = c;
    for (unsigned digit; c != end && (digit = static_cast<unsigned char>(*c) - unsigned{'0'}) <= 9;
         ++c)
      m = m * 10 + digit;
    if (c != end && *c == '.') {
      point = true;
      const char* const fractionStart = ++c;
      for (unsigned digit;
           c != end && (digit = static_cast<unsigned char>(*c) - unsigned{'0'}) <= 9; ++c)
        m = m * 10 + digit;
      fraction = static_cast<int>(c - fractionStart);
    }
    any = c - first > (point ? 1 : 0);
    if (c != end || !any) {
      c = field.data();
      neg = point = any = false;
      m = 0;
      fraction = 0;
    }
  }
  if (!any) {
    while (c != end && isBlank(*c)) ++c;
    if (c == end) {
      out = 0;
      return true;
    }
    if (*c == '+' || *c == '-') neg = *c++ == '-';
    int digits = 0;
    for (; c != end; ++c) {
      const unsigned digit = static_cast<unsigned char>(*c) - unsigned{'0'};
      if (digit <= 9) {
        any = true;
        if (point) ++fraction;
        if (m == 0 && digit == 0) continue;
        if (++digits > 18) return false;
        m = m * 10 + digit;
      } else if (*c == '.' && !point) {
        point = true;
      } else if (!isBlank(*c)) {
        return false;
      }
    }
  }
  if (!any || m > maxM) return false;
  const long long ten = -static_cast<long long>(fraction) - (point ? 0 : d) - scale;
  if (ten < -maxTen || ten > maxTen) return false;
  const std::size_t k = static_cast<std::size_t>(ten < 0 ? -ten : ten);
  T power;
  if constexpr (std::is_same_v<T, float>)
    power = kTensF[k];
  else
    power = kTensD[k];
  T v = static_cast<T>(m);
  if constexpr (std::is_same_v<T, float>) {
    // m (at most 2^24) times the double nearest 10^-k, rounded to float, is m / 10^k correctly
    // rounded for every such m and k up to 10 (checked for each of them): no division.
    if (ten < 0)
      v = static_cast<float>(static_cast<double>(m) * kTenthsD[k]);
    else if (ten > 0)
      v *= power;
  } else {
    if (ten < 0)
      v /= power;
    else if (ten > 0)
      v *= power;
  }
  out = neg ? -v : v;
  return true;
}

// Builds a text that strtod reads as the field's value: implied decimals and scale when no point.
bool realText(std::string_view field, int d, int scale, std::string& out) {
  const std::string s = noBlanks(field);
  if (s.empty()) {
    out = "0";
    return true;
  }
  std::size_t i = 0;
  std::string sign;
  if (s[i] == '+' || s[i] == '-') sign = s[i++] == '-' ? "-" : "";
  std::string ip, fp;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      (point ? fp : ip).push_back(c);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (ip.empty() && fp.empty()) return false;
  long long ex = 0;
  bool hasExp = false;
  if (i < s.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    if (c == 'E' || c == 'D' || c == 'Q')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j == s.size() || !readInt(s.substr(i), ex)) return false;
    hasExp = true;
  }
  long long shift = ex;
  if (!point) shift -= d;
  if (!hasExp) shift -= scale;
  out = sign + (ip.empty() ? "0" : ip) + "." + fp + "e" + std::to_string(shift);
  return true;
}

struct Cursor {
  std::string_view rec;
  std::size_t col = 0;
  [[gnu::always_inline]] std::string_view field(int w) {
    std::string_view r(rec);
    const std::size_t from = std::min(col, r.size());
    col += static_cast<std::size_t>(w);
    return r.substr(from, std::min(static_cast<std::size_t>(w), r.size() - from));
  }
};

// Parsed formats, kept for the run by their text: the suite's format texts are a fixed set, used
// again and again (one per line of a data file), and parsing is most of a short read's work.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

const Program& compile(std::string_view format) {
  using Parsed = std::unordered_map<std::string, Program, TextHash, std::equal_to<>>;
  static Parsed parsed;
  // Formats used lately, by where their text lies: a call passes the same literal again and
  // again. The slot only suggests an entry; the texts are compared before it is taken.
  static std::array<const Parsed::value_type*, 64> recent{};
  const Parsed::value_type*& slot =
      recent[(reinterpret_cast<std::uintptr_t>(format.data()) >> 2) % recent.size()];
  if (slot && slot->first == format) return slot->second;
  auto it = parsed.find(format);
  if (it == parsed.end()) {
    // The program's formats are a few hundred; formats made at run time must not grow the store
    // for ever. No program is in use across this call, so the store may start afresh.
    if (parsed.size() >= 4096) {
      parsed.clear();
      recent.fill(nullptr);
    }
    Program p = Parser(format).parse();  // a malformed format throws and is not kept
    it = parsed.emplace(std::string(format), std::move(p)).first;
    flatten(it->second);  // its fields point into the kept steps
  }
  slot = &*it;
  return it->second;
}

void put(std::string& rec, std::size_t& col, const std::string& s, std::string_view format) {
  if (col > kMaxRecord || s.size() > kMaxRecord - col) bad(format, "record too long");
  if (rec.size() <= col) {
    rec.resize(col, ' ');
    rec += s;  // the usual case: the record grows at its end
  } else {
    rec.replace(col, std::min(s.size(), rec.size() - col), s);
  }
  col += s.size();
}

std::string writeOne(const Step& s, const FmtArg& a, int scale, std::string_view format) {
  using K = FmtArg::Kind;
  switch (s.op) {
    case Op::I:
      if (a.kind() != K::Int) bad(format, "I needs an integer");
      return writeI(a.i(), s.w, s.d);
    case Op::F:
    case Op::E:
    case Op::G: {
      if (a.kind() == K::Text) {
        if (s.op == Op::G) return writeA(a.s(), s.w);
        bad(format, "F and E need a number");
      }
      if (a.kind() == K::Int && s.op == Op::G) return writeI(a.i(), s.w, -1);
      const double v = a.kind() == K::Int ? static_cast<double>(a.i()) : a.r();
      if (s.op == Op::F) return writeF(v, s.w, s.d, scale);
      if (s.op == Op::E) return writeE(v, s.w, s.d, s.e, scale);
      return writeG(v, s.w, s.d, s.e, scale);
    }
    case Op::A:
      if (a.kind() != K::Text) bad(format, "A needs a text");
      return writeA(a.s(), s.w);
    default: return {};
  }
}

// A real field that quickReal does not take (exponents, long mantissas), through strtof/strtod.
[[gnu::noinline]] int readRealText(std::string_view field, int d, int scale, const FmtRef& t) {
  std::string txt;
  if (!realText(field, d, scale, txt)) return 1;
  if (t.kind() == FmtRef::Kind::Float)
    *t.as<float>() = std::strtof(txt.c_str(), nullptr);
  else
    *t.as<double>() = std::strtod(txt.c_str(), nullptr);
  return 0;
}

[[gnu::always_inline]] inline int readOne(const Step& s, Cursor& cur, const FmtRef& t, int scale,
                                          std::string_view format) {
  using K = FmtRef::Kind;
  if (s.op == Op::A || (s.op == Op::G && t.kind() == K::Text)) {
    if (t.kind() != K::Text) bad(format, "A needs a text");
    std::string* str = t.as<std::string>();
    std::size_t len = str->size();
    int w = s.w;
    if (w == 0) {
      if (len == 0) len = cur.rec.size() > cur.col ? cur.rec.size() - cur.col : 0;
      w = static_cast<int>(len);
    }
    // The field, blank-padded to w, keeps its last len characters or is blank-padded to len.
    const std::string_view f = cur.field(w);
    const std::size_t from =
        static_cast<std::size_t>(w) >= len ? static_cast<std::size_t>(w) - len : 0;
    str->assign(f.substr(std::min(from, f.size())));
    str->resize(len, ' ');
    return 0;
  }
  const std::string_view field = cur.field(s.w);
  if (t.kind() == K::Int || t.kind() == K::Long) {
    if (s.op != Op::I && s.op != Op::G) bad(format, "an integer needs I");
    long long v = 0;
    if (!readInt(field, v)) return 1;
    if (t.kind() == K::Int) {
      if (v < INT_MIN || v > INT_MAX) return 1;
      *t.as<int>() = static_cast<int>(v);
    } else {
      *t.as<long>() = static_cast<long>(v);
    }
    return 0;
  }
  if (s.op == Op::I) bad(format, "I needs an integer");
  if (t.kind() == K::Text) bad(format, "a real descriptor needs a real");
  if (t.kind() == K::Float ? quickReal(field, s.d, scale, *t.as<float>())
                           : quickReal(field, s.d, scale, *t.as<double>()))
    return 0;
  return readRealText(field, s.d, scale, t);
}

}  // namespace

std::string fmtWrite(std::string_view format, std::initializer_list<FmtArg> args) {
  const Program& p = compile(format);
  std::string out;
  std::string rec;
  std::size_t col = 0;
  int scale = 0;
  const auto* next = args.begin();
  if (next != args.end() && !p.data) bad(format, "no data descriptor for the items");
  auto endRecord = [&]() {
    if (out.size() + rec.size() >= kMaxOutput) bad(format, "output too long");
    out += rec;
    out += '\n';
    rec.clear();
    col = 0;
  };
  Walk walk(p, format);
  for (;;) {
    const Step* step = walk.next();
    if (!step) {
      if (next == args.end()) break;
      if (!p.dataAfterReversion) bad(format, "no data descriptor for the items");
      endRecord();
      walk.revert();
      continue;
    }
    const Step& s = *step;
    if (s.data()) {
      if (next == args.end()) break;
      put(rec, col, writeOne(s, *next++, scale, format), format);
      continue;
    }
    switch (s.op) {
      case Op::X:
      case Op::TR:
      case Op::TL:
      case Op::T: col = positioned(s, col); break;
      case Op::P: scale = s.w; break;
      case Op::Lit: put(rec, col, s.lit, format); break;
      case Op::Slash: endRecord(); break;
      default: break;
    }
  }
  if (out.empty()) return rec;
  out += rec;
  return out;
}

namespace {

// Reads the targets from the records that next(std::string_view&) gives; false: no more records.
// A record given stays valid until the next one is asked for.
template <class Next>
int readRecords(const Program& p, Next&& next, std::string_view format,
                std::initializer_list<FmtRef> targets) {
  Cursor cur;
  if (!next(cur.rec)) return -1;
  int scale = 0;
  const auto* t = targets.begin();
  if (t != targets.end() && !p.data) bad(format, "no data descriptor for the items");
  if (p.flat && targets.size() <= p.fields.size()) {
    // Every item has its field in this record: the walk would reach the same columns.
    for (const FlatField* f = p.fields.data(); t != targets.end(); ++f) {
      cur.col = f->col;
      if (int r = readOne(*f->step, cur, *t++, f->scale, format)) return r;
    }
    return 0;
  }
  auto newRecord = [&]() {
    cur.col = 0;
    return next(cur.rec);
  };
  Walk walk(p, format);
  for (;;) {
    const Step* step = walk.next();
    if (!step) {
      if (t == targets.end()) return 0;
      if (!p.dataAfterReversion) bad(format, "no data descriptor for the items");
      if (!newRecord()) return -1;
      walk.revert();
      continue;
    }
    const Step& s = *step;
    if (s.data()) {
      if (t == targets.end()) return 0;
      if (int r = readOne(s, cur, *t++, scale, format)) return r;
      if (t == targets.end()) return 0;  // the record after the last item is not consumed
      continue;
    }
    switch (s.op) {
      case Op::X:
      case Op::TR:
      case Op::TL:
      case Op::T: cur.col = positioned(s, cur.col); break;
      case Op::P: scale = s.w; break;
      case Op::Lit: bad(format, "text in an input format");
      case Op::Slash:
        if (!newRecord()) return -1;
        break;
      default: break;
    }
  }
}

// True when a text target lies in text: the records are then read from copies, so that a field
// read into it never changes the fields still to be read.
bool targetInText(std::string_view text, std::initializer_list<FmtRef> targets) {
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const auto end = begin + text.size();
  return std::any_of(targets.begin(), targets.end(), [&](const FmtRef& t) {
    if (t.kind() != FmtRef::Kind::Text) return false;
    const std::string& s = *t.as<std::string>();
    const auto b = reinterpret_cast<std::uintptr_t>(s.data());
    return b < end && begin < b + s.size() + 1;
  });
}

}  // namespace

int fmtReadFrom(const std::function<bool(std::string&)>& next, std::string_view format,
                std::initializer_list<FmtRef> targets) {
  std::string rec;
  auto source = [&](std::string_view& view) {
    if (!next(rec)) return false;
    view = rec;
    return true;
  };
  return readRecords(compile(format), source, format, targets);
}

int fmtReadInt(std::string_view text, std::size_t col, int width, int& target) {
  const std::size_t w = static_cast<std::size_t>(width > 0 ? width : 0);
  // Only the first record's columns up to the field's end matter: its line end is looked for there.
  const std::size_t reach = col < text.size() ? col + std::min(w, text.size() - col) : text.size();
  const void* nl = std::memchr(text.data(), '\n', reach);
  const std::string_view rec = text.substr(
      0, nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : reach);
  const std::size_t from = std::min(col, rec.size());
  long long v = 0;
  if (!readInt(rec.substr(from, std::min(w, rec.size() - from)), v) || v < INT_MIN || v > INT_MAX)
    return 1;
  target = static_cast<int>(v);
  return 0;
}

int fmtRead(std::string_view text, std::string_view format, std::initializer_list<FmtRef> targets) {
  const Program& p = compile(format);
  const bool copy = targetInText(text, targets);
  if (p.flat && targets.size() <= p.fields.size() && !copy) {
    // Only the first record's columns up to the last field read matter: its line end is looked
    // for there alone, a longer record reads the same.
    std::string_view rec = text;
    if (targets.size() > 0) {
      const std::size_t reach = std::min(p.fields[targets.size() - 1].reach, text.size());
      const void* nl = std::memchr(text.data(), '\n', reach);
      rec = text.substr(
          0, nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : reach);
    }
    auto first = [rec](std::string_view& r) {
      r = rec;
      return true;
    };
    return readRecords(p, first, format, targets);
  }
  std::size_t at = 0;
  bool done = false;
  std::string own;
  auto next = [&](std::string_view& rec) {
    if (done) return false;
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      rec = text.substr(at);
      done = true;
    } else {
      rec = text.substr(at, nl - at);
      at = nl + 1;
    }
    if (copy) rec = own.assign(rec);
    return true;
  };
  return readRecords(p, next, format, targets);
}

int readFmt(int unit, std::string_view format, std::initializer_list<FmtRef> targets) {
  int err = 0;
  std::string line;
  auto next = [&](std::string_view& rec) {
    const int r = readLine(unit, line);
    if (r > 0) err = r;
    rec = line;
    return r == 0;
  };
  const int r = readRecords(compile(format), next, format, targets);
  return err ? err : r;
}

int writeFmt(int unit, std::string_view format, std::initializer_list<FmtArg> args) {
  const std::string text = fmtWrite(format, args);
  std::size_t at = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', at);
    const std::string_view line =
        std::string_view(text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (int err = writeLine(unit, line)) return err;
    if (nl == std::string::npos) return 0;
    at = nl + 1;
  }
}

}  // namespace tarq
