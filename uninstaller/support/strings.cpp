// The uninstaller's byte strings: one range resolution shared by every operation, then a plain
// scan per operation with the flag combination settled before the loop.
#include "uninstaller/support/strings.h"

#include <array>
#include <cstring>

namespace tideout {

namespace {

using uchar = unsigned char;

// A range after resolution: first position, number of positions and scan direction.
struct Range {
  // After a successful Resolve this is a true index from 0 to len - 1, with sfFromEnd already
  // converted.
  int32_t first = 0;
  int32_t count = 0;
  bool backward = false;

  // Maps scan step i to a position: with first 4 and backward set, step 2 gives 2. Holds for i
  // from 0 to count - 1.
  int32_t At(int32_t i) const { return backward ? first - i : first + i; }
  // An empty backward range gives first + 1, which is at most the length, so substr and erase
  // still accept it.
  int32_t Lowest() const { return backward ? first - count + 1 : first; }
  // Flags as the scan sees them: sfWrap cleared, sfBackward exactly when scanning backward.
  uint32_t ScanFlags(uint32_t flags) const {
    // Resolve may have turned the direction round, so the backward bit is rebuilt from the range
    // and not copied from the caller's flags.
    return (flags & ~(sfWrap | sfBackward)) | (backward ? uint32_t{sfBackward} : 0u);
  }
};

// Resolves start and count on a string of length len; returns 0, strEmpty or strOutside.
int32_t Resolve(int32_t len, int32_t start, int32_t count, uint32_t flags, Range& r) {
  if (len <= 0) return strEmpty;
  bool backward = flags & sfBackward;
  const bool fromEnd = flags & sfFromEnd;
  if (start < 0 || start >= len) {
    // A start outside the string, negative ones included, is clamped to the end that the scan
    // moves away from. When the scan would run off that end at once, it fails unless sfWrap
    // reverses it. For length 5, start 9 and no flags the result is strOutside; with sfWrap the
    // scan runs backward from 4; with sfBackward alone it does so without sfWrap.
    if (backward == fromEnd) {
      if (!(flags & sfWrap)) return strOutside;
      backward = !backward;
    }
    start = len - 1;
  }
  r.backward = backward;
  // Length 5 and start 1 with sfFromEnd give position 3, leaving 4 positions backward or 2
  // forward.
  r.first = fromEnd ? len - 1 - start : start;
  const int32_t available = backward ? r.first + 1 : len - r.first;
  // A negative count takes all that is available and a larger one is cut to it; 0 stays 0 and is a
  // valid, empty range.
  r.count = (count < 0 || count > available) ? available : count;
  return 0;
}

int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

// The unsigned result matters: bytes from 128 up must not turn negative, or they would pass the c
// <= 32 test and index tables wrongly.
uchar At(const std::string& s, int32_t i) { return static_cast<uchar>(s[static_cast<size_t>(i)]); }

// A single-character test: ch or (with sfIgnoreCase) its partner, optionally any white space, and
// optionally negated.
struct CharTest {
  uchar ch, partner;
  bool white, negate;
  bool operator()(uchar c) const {
    // The comparison with negate inverts the whole test, so negate with white matches characters
    // that are neither ch, its partner nor white.
    return (c == ch || c == partner || (white && c <= 32)) != negate;
  }
};

// The caller decides when white applies, because the operations combine sfWhite with sfNegate
// differently.
CharTest MakeCharTest(char ch, uint32_t flags, bool white) {
  const uchar c = static_cast<uchar>(ch);
  // Without sfIgnoreCase the partner is the character itself, so the test needs no separate case.
  return {c, (flags & sfIgnoreCase) ? StrCasePartner(c, flags) : c, white, (flags & sfNegate) != 0};
}

// Whether pattern occurs at pos (it must fit before the end of s).
bool PatternAt(const std::string& s, int32_t pos, const std::string& pattern, uint32_t flags) {
  const int32_t m = Len(pattern);
  // The sum is formed in 64 bits so that it cannot overflow. Only the end of s limits the match,
  // so an occurrence may run past the end of the caller's range.
  if (pos + int64_t{m} > Len(s)) return false;
  const bool ignoreCase = flags & sfIgnoreCase;
  for (int32_t j = 0; j < m; ++j) {
    const uchar t = At(s, pos + j), p = At(pattern, j);
    // Converting one side is enough, since the case tables are symmetric.
    if (t != p && !(ignoreCase && StrCasePartner(t, flags) == p)) return false;
  }
  return true;
}

// The view points into s and is valid only while s is unchanged; pos must not exceed the length,
// or substr throws.
std::string_view Slice(const std::string& s, int32_t pos, int32_t n) {
  return std::string_view(s).substr(static_cast<size_t>(pos), static_cast<size_t>(n));
}

}  // namespace

unsigned char StrCasePartner(unsigned char c, uint32_t flags) {
  if (c >= 'A' && c <= 'Z') return static_cast<uchar>(c + 32);
  if (c >= 'a' && c <= 'z') return static_cast<uchar>(c - 32);
  if (flags & sfLatin1) {
    // The skipped codes 0xD7 and 0xF7 are the multiplication and division signs, which lie among
    // the letters but have no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uchar>(c + 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uchar>(c - 32);
  }
  return c;
}

std::string StrBufAlloc(int32_t n) {
  // The test keeps a negative n from becoming a huge size_t.
  return n > 0 ? std::string(static_cast<size_t>(n), '\0') : std::string();
}

// Swapping with a temporary gives up the buffer as well, whereas clear() usually keeps the
// capacity.
void StrBufRelease(std::string& s) { std::string().swap(s); }

std::string& StrBufSetLen(std::string& s, int32_t n) {
  if (n <= 0)
    StrBufRelease(s);
  else
    s.resize(static_cast<size_t>(n), '\0');
  return s;
}

std::string& StrSetLen(std::string& s, int32_t n) { return StrBufSetLen(s, n); }

int32_t StrLen(const std::string& s) { return Len(s); }

void StrAllocZeroed(int32_t n, std::string& s) { s = StrBufAlloc(n); }

int32_t PCharLen(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

void StrFromBuf(const void* data, int32_t n, std::string& s) {
  if (!data || n <= 0)
    StrBufRelease(s);
  else
    s.assign(static_cast<const char*>(data), static_cast<size_t>(n));
}

// A null text has length 0 here, and StrFromBuf then empties s.
void StrFromPChar(const char* text, std::string& s) { StrFromBuf(text, PCharLen(text), s); }

int32_t StrCountChar(const std::string& s, int32_t start, int32_t count, char ch, uint32_t flags) {
  Range r;
  // Resolve's errors are negative, so they cannot be confused with a count or position.
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  // White space counts only together with sfNegate; sfWhite alone has no effect here.
  const CharTest test = MakeCharTest(ch, flags, (flags & sfWhite) && (flags & sfNegate));
  int32_t n = 0;
  for (int32_t i = 0; i < r.count; ++i) n += test(At(s, r.At(i)));
  return n;
}

int32_t StrFindChar(const std::string& s, int32_t start, int32_t count, char ch, uint32_t flags) {
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  const CharTest test = MakeCharTest(ch, flags, (flags & sfWhite) && (flags & sfNegate));
  for (int32_t i = 0; i < r.count; ++i)
    if (test(At(s, r.At(i)))) return r.At(i);
  return strNotFound;
}

int32_t StrFind(const std::string& s, int32_t start, int32_t count, const std::string& set,
                uint32_t flags) {
  // An empty set fails even with sfNegate, where every character would otherwise match.
  if (s.empty() || set.empty()) return strEmpty;
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  // One table lookup per position replaces a search through the set, whatever its size.
  std::array<bool, 256> member{};
  for (const char c : set) {
    const uchar u = static_cast<uchar>(c);
    member[u] = true;
    if (flags & sfIgnoreCase) member[StrCasePartner(u, flags)] = true;
  }
  // Here white space joins the set with or without sfNegate, unlike in the single-character
  // operations.
  if (flags & sfWhite)
    for (int c = 0; c <= 32; ++c) member[static_cast<size_t>(c)] = true;
  const bool negate = flags & sfNegate;
  for (int32_t i = 0; i < r.count; ++i)
    if (member[At(s, r.At(i))] != negate) return r.At(i);
  return strNotFound;
}

int32_t StrFindFiltered(const std::string& s, int32_t start, int32_t count,
                        const std::string& pattern, uint32_t flags, StrFilterFunc filter,
                        intptr_t data) {
  if (s.empty() || pattern.empty()) return strEmpty;
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  // Both info structures point into s, so the filter can rely on them only while s stays
  // unchanged.
  const StrRangeInfo range{s.data(), s.data() + r.first, Len(s), r.first,
                           r.count,  r.ScanFlags(flags)};
  for (int32_t i = 0; i < r.count; ++i) {
    const int32_t pos = r.At(i);
    if (!PatternAt(s, pos, pattern, flags)) continue;
    // In a range of 5 positions, the second one examined (i = 1) reports 3 remaining and 2
    // examined.
    const StrMatchInfo match{s.data() + pos, pos, r.count - i - 1, i + 1};
    // After a refusal the scan moves on by one position, so overlapping occurrences are offered
    // too.
    if (!filter || filter(match, range, data)) return pos;
  }
  return strNotFound;
}

int32_t StrReplaceAll(std::string& s, int32_t start, int32_t count, const std::string& pattern,
                      const std::string& replacement, uint32_t flags) {
  if (s.empty() || pattern.empty()) return strEmpty;
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  const int32_t m = Len(pattern);
  int32_t replaced = 0;
  if (!r.backward) {
    // Built into a new string: the scan resumes after each occurrence, so replacements are never
    // scanned again and occurrences never overlap.
    std::string out(Slice(s, 0, r.first));
    const int32_t end = r.first + r.count;
    int32_t q = r.first;
    while (q < end) {
      if (PatternAt(s, q, pattern, flags)) {
        out += replacement;
        q += m;
        ++replaced;
      } else {
        out += s[static_cast<size_t>(q)];
        ++q;
      }
    }
    // The last occurrence may have carried q past end; copying from q and not from end keeps its
    // characters out of the result.
    if (q < Len(s)) out += Slice(s, q, Len(s) - q);
    // Until this point s is only read, so pattern and replacement may be s itself.
    if (replaced) s = std::move(out);
    return replaced;
  }
  // Backward: each replacement is made in place and the scan goes on just before it.
  const std::string pat = pattern, rep = replacement;  // they may be s itself
  // A replacement moves only the text behind q, so the lower positions still to be visited stay
  // valid whatever its length. Replacing "aa" by "X" in "aaa" gives "aX" here, but "Xa" forward.
  for (int32_t q = r.first, low = r.Lowest(); q >= low; --q) {
    if (PatternAt(s, q, pat, flags)) {
      s.replace(static_cast<size_t>(q), static_cast<size_t>(m), rep);
      ++replaced;
    }
  }
  return replaced;
}

int32_t StrInsert(std::string& s, const std::string& text, int32_t position) {
  return StrInsertRange(s, text, position, 0, -1);
}

int32_t StrInsertRange(std::string& s, const std::string& text, int32_t position, int32_t textStart,
                       int32_t textCount) {
  Range r;
  // An empty text or a textStart outside it returns the error before s is touched.
  if (const int32_t e = Resolve(Len(text), textStart, textCount, 0, r)) return e;
  const std::string piece(Slice(text, r.first, r.count));  // text may be s itself
  if (position < 0 || position >= Len(s)) position = Len(s);
  s.insert(static_cast<size_t>(position), piece);
  return position;
}

int32_t StrDeleteRange(std::string& s, int32_t start, int32_t count, uint32_t flags) {
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  s.erase(static_cast<size_t>(r.Lowest()), static_cast<size_t>(r.count));
  return r.count;
}

int32_t StrDeleteRun(std::string& s, int32_t start, char ch, uint32_t flags) {
  Range r;
  if (const int32_t e = Resolve(Len(s), start, -1, flags, r)) return e;
  // White space joins the run only without sfNegate, the opposite of counting and finding.
  const CharTest test = MakeCharTest(ch, flags, (flags & sfWhite) && !(flags & sfNegate));
  int32_t n = 0;
  while (n < r.count && test(At(s, r.At(n)))) ++n;
  if (n == 0) return 0;
  // The run may be shorter than the range, so its low end comes from n and not from Lowest(). For
  // a backward run of 2 from position 3, low is 2.
  const int32_t low = r.backward ? r.first - n + 1 : r.first;
  s.erase(static_cast<size_t>(low), static_cast<size_t>(n));
  return n;
}

int32_t StrTrimLeft(std::string& s, char ch) { return StrDeleteRun(s, 0, ch, 0); }

// Start -1 lies outside the string, so sfWrap turns it into a backward scan from the last
// character.
int32_t StrTrimRight(std::string& s, char ch) { return StrDeleteRun(s, -1, ch, sfWrap); }

void StrTrim(std::string& s) {
  // If the string is all blanks this call empties it, and the right trim then returns strEmpty
  // without effect.
  StrTrimLeft(s, ' ');
  StrTrimRight(s, ' ');
}

int32_t StrCopyRange(const std::string& s, int32_t start, int32_t count, uint32_t flags,
                     std::string& dest) {
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) {
    StrBufRelease(dest);
    return e;
  }
  // Starting at the lowest position keeps string order even for a backward range.
  dest = std::string(Slice(s, r.Lowest(), r.count));  // dest may be s itself
  return r.count;
}

int32_t StrSwapRanges(std::string& s, int32_t start1, int32_t count1, int32_t start2,
                      int32_t count2) {
  const int32_t len = Len(s);
  if (len == 0) return strEmpty;
  // Each range runs forward; a start outside the string is its end, with nothing in the range.
  auto resolve = [len](int32_t start, int32_t count) {
    // Swapping with such an empty range moves the other one to the end: "abcdef" with (0, 2) and
    // start -1 becomes "cdefab".
    if (start < 0 || start >= len) return std::pair<int32_t, int32_t>{len, 0};
    const int32_t available = len - start;
    return std::pair<int32_t, int32_t>{start, (count < 0 || count > available) ? available : count};
  };
  auto a = resolve(start1, count1), b = resolve(start2, count2);
  if (a == b) return 0;
  // With equal starts the shorter range must come first, so that an empty range passes the overlap
  // check below.
  if (b.first < a.first || (b.first == a.first && b.second < a.second)) std::swap(a, b);
  if (a.first + a.second > b.first) return strNotFound;
  // The order is head, second range, middle, first range, tail: "abcdef" with (0, 1) and (3, 2)
  // becomes "debcaf".
  std::string out(Slice(s, 0, a.first));
  out += Slice(s, b.first, b.second);
  out += Slice(s, a.first + a.second, b.first - a.first - a.second);
  out += Slice(s, a.first, a.second);
  out += Slice(s, b.first + b.second, len - b.first - b.second);
  s = std::move(out);
  return 0;
}

namespace {

int DigitValue(uchar c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t StrUnescape(std::string& s, int32_t start, int32_t count, char escape, uint32_t flags) {
  Range r;
  if (const int32_t e = Resolve(Len(s), start, count, flags, r)) return e;
  // Direction only helps to select the range; translation runs forward over the whole string. A
  // count of 0 makes high less than low, so nothing is translated.
  const int32_t low = r.Lowest(), high = low + r.count - 1, len = Len(s);
  const char* lineEnd = (flags & sfCrLf) ? "\r\n" : nullptr;
  std::string out;
  // A sequence takes at least two characters and yields at most two, so the output never outgrows
  // this.
  out.reserve(s.size());
  int32_t translated = 0;
  int32_t i = 0;
  while (i < len) {
    const char c = s[static_cast<size_t>(i)];
    if (c != escape || i < low || i > high || i + 1 >= len) {
      out += c;
      ++i;
      continue;
    }
    const uchar next = At(s, i + 1);
    int32_t used = 2;  // characters consumed, the escape included
    switch (next) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': lineEnd ? out += lineEnd : out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': lineEnd ? out += lineEnd : out += '\r'; break;
      case 'x':
      case 'X':
      case '#': {
        // The value of all following digits modulo 256, reduced as the digits come in.
        const int base = next == '#' ? 10 : 16;
        unsigned value = 0;
        bool any = false;
        // Digits may lie beyond the range, and used grows with each one so that the final step
        // skips them all.
        for (int d; i + used < len && (d = DigitValue(At(s, i + used), base)) >= 0; ++used) {
          // Masking at each step prevents overflow for any number of digits: hexadecimal 141 gives
          // 1, 20, then 321 & 255 = 65.
          value = (value * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xFFu;
          any = true;
        }
        // A marker without digits adds nothing, yet the sequence is removed and counted.
        if (any) out += static_cast<char>(value);
        break;
      }
      case '\'':
      case '"':
      case '?': out += static_cast<char>(next); break;
      default:
        // The cases above take precedence, so a doubled escape character yields one only if it is
        // not itself among them.
        if (next == static_cast<uchar>(escape)) {
          out += escape;
          break;
        }
        out += c;  // not an escape: left unchanged
        ++i;
        // Continues the while loop, bypassing the count; the character after the escape is handled
        // in the next round.
        continue;
    }
    ++translated;
    i += used;
  }
  if (translated) s = std::move(out);
  return translated;
}

}  // namespace tideout
