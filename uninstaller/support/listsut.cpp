// Text lists, keyword tables, the INI engine and the command-line option reader.
#include "uninstaller/support/listsut.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "uninstaller/support/memblock.h"
#include "uninstaller/support/strings.h"

namespace tideout {

namespace {

// Edits delimited lists and INI-like texts held in plain strings, looks up packed keyword tables
// and parses option values and decimals. The list functions split the string into positions,
// compare items through the syntax's compare function and edit or rebuild the string; positions
// are computed afresh on each call. For INI texts, IniLocate uses Lines to find section, key and
// value offsets, which IniGetValue reads from and IniSetValue edits by, placing lines through
// TextInsertLine. CmdGetOption reuses the INI reader by treating a command line as a text whose
// line end is a blank plus the option prefix.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Byte comparison of two texts, ASCII letters folded unless exact: 1 equal, 2 before, 3 after.
int32_t CompareTexts(std::string_view a, std::string_view b, int32_t maximum, bool exact) {
  // Empty texts are settled here without MemCompare: two empty texts are equal, and an empty one
  // comes before a non-empty one whatever the maximum.
  if (a.empty() || b.empty())
    return int32_t(a.size() == b.size() ? mcEqual : a.empty() ? mcBefore : mcAfter);
  MemCompareResult r;
  MemCompare(a.data(), 0, int32_t(a.size()), b.data(), 0, int32_t(b.size()), maximum,
             exact ? uint32_t(mcExact) : 0u, r);
  return r.kind;
}

// Positions of the items of a list: (start, length) pairs between exact delimiters.
using Items = std::vector<std::pair<int32_t, int32_t>>;

// An empty list has no items, while a non-empty one has one more item than delimiters, empty items
// included: "a,,b" with "," gives (0,1), (2,0), (3,1). The pairs are offsets into the list and go
// stale once it changes.
Items Split(std::string_view list, std::string_view delim) {
  Items items;
  if (list.empty()) return items;
  size_t start = 0;
  // An empty delimiter would be found again at the same position without end, so the whole list is
  // taken as one item.
  if (!delim.empty()) {
    for (size_t p = list.find(delim); p != std::string_view::npos; p = list.find(delim, start)) {
      items.emplace_back(int32_t(start), int32_t(p - start));
      start = p + delim.size();
    }
  }
  items.emplace_back(int32_t(start), int32_t(list.size() - start));
  return items;
}

std::string_view ItemAt(std::string_view list, const std::pair<int32_t, int32_t>& it) {
  return list.substr(size_t(it.first), size_t(it.second));
}

int32_t Compare(const TListSyntax& syn, uint32_t flags, std::string_view item,
                std::string_view pattern) {
  // The upper 16 bits of the list flags carry compare flags, which add to those of the syntax and
  // can't switch them off.
  uint32_t cf = (flags >> 16) | syn.compareFlags;
  LstCompareFn fn = syn.compare ? syn.compare : LstCompareText;
  return fn(item.data(), int32_t(item.size()), pattern.data(), int32_t(pattern.size()), cf);
}

// Index of the first (or with lfFromEnd the last) item equal to `item`, or -1.
int32_t FindIn(std::string_view list, const Items& items, std::string_view item, uint32_t flags,
               const TListSyntax& syn) {
  int32_t n = int32_t(items.size());
  for (int32_t k = 0; k < n; ++k) {
    // The search order may be reversed, but the index returned still counts from the front.
    int32_t i = (flags & lfFromEnd) ? n - 1 - k : k;
    if (Compare(syn, flags, ItemAt(list, items[size_t(i)]), item) == 1) return i;
  }
  return -1;
}

// Removes item i with the delimiter after it (before it for the last item).
void RemoveItem(std::string& list, const Items& items, int32_t i, std::string_view delim) {
  // The items must come from the list as it is now, and are stale afterwards. In "a,b,c", removing
  // b erases "b," and leaves "a,c"; removing c erases ",c" and leaves "a,b", so no stray delimiter
  // remains.
  auto [start, len] = items[size_t(i)];
  if (items.size() == 1) {
    list.erase(size_t(start), size_t(len));
  } else if (size_t(i) + 1 < items.size()) {
    list.erase(size_t(start), size_t(len) + delim.size());
  } else {
    list.erase(size_t(start) - delim.size(), size_t(len) + delim.size());
  }
}

std::string Join(std::string_view list, const Items& items, const std::vector<size_t>& order,
                 std::string_view delim) {
  std::string out;
  out.reserve(list.size());
  for (size_t k = 0; k < order.size(); ++k) {
    if (k) out += delim;
    out += ItemAt(list, items[order[k]]);
  }
  return out;
}

// Line navigation over one text with one syntax's line end.
struct Lines {
  // A view, so the object is valid only while the text stays alive and unchanged; a change calls
  // for a new Lines.
  std::string_view t;
  char le0, le1;
  int32_t leLen;

  Lines(std::string_view text, std::string_view lineEnd)
      : t(text),
        le0(lineEnd.empty() ? '\n' : lineEnd[0]),
        le1(lineEnd.size() > 1 ? lineEnd[1] : '\0'),
        leLen(lineEnd.size() > 1 ? 2 : 1) {}

  int32_t Size() const { return int32_t(t.size()); }
  // The bounds are checked here, so callers may pass negative positions or ones past the end.
  bool LineEndAt(int32_t p) const {
    return p >= 0 && p + leLen <= Size() && t[size_t(p)] == le0 &&
           (leLen == 1 || t[size_t(p) + 1] == le1);
  }
  // A blank is a character of code 0..32 other than the first character of the line end.
  bool Blank(char c) const { return IsBlank(c) && c != le0; }
  bool BlankOrEol(char c) const { return IsBlank(c) || c == le0 || (leLen == 2 && c == le1); }

  // Walks back to just after the nearest line end that finishes at or before p. A position on a
  // line end therefore belongs to the line it closes.
  int32_t LineStart(int32_t p) const {
    for (int32_t q = std::min(p, Size()); q > 0; --q)
      if (q >= leLen && LineEndAt(q - leLen)) return q;
    return 0;
  }
  // The line end at or after p (a position on the second character of a line end finds that one).
  int32_t NextLineEnd(int32_t p) const {
    if (leLen == 2 && p > 0 && LineEndAt(p - 1)) return p - 1;
    for (int32_t q = p; q + leLen <= Size(); ++q)
      if (LineEndAt(q)) return q;
    return Size();
  }
  int32_t PrevLineEnd(int32_t p) const {
    int32_t s = LineStart(p);
    return s >= leLen ? s - leLen : -1;
  }
  // Returns Size() after the last line, which is what ends the line loops in IniLocate.
  int32_t NextLineStart(int32_t p) const {
    int32_t e = NextLineEnd(p);
    return e >= Size() ? Size() : e + leLen;
  }
  // Stops at the line end on a blank line and may return Size(), so callers check the bound before
  // reading the character.
  int32_t FirstNonBlank(int32_t lineStart) const {
    int32_t q = lineStart;
    while (q < Size() && Blank(t[size_t(q)])) ++q;
    return q;
  }
  // Position after the last character in [from, end) that is neither blank nor part of a line end;
  // `from` when there is none.
  int32_t AfterLastNonBlank(int32_t end, int32_t from) const {
    int32_t q = std::min(end, Size());
    while (q > from && BlankOrEol(t[size_t(q) - 1])) --q;
    return q;
  }
  // Where a line goes after the last non-blank line in [from, end): the end of the line that holds
  // the last non-blank character, so that blanks and control bytes after it stay on their line;
  // `from` when there is none.
  int32_t AfterLastNonBlankLine(int32_t end, int32_t from) const {
    const int32_t q = AfterLastNonBlank(end, from);
    return q > from ? std::min(NextLineEnd(q), std::min(end, Size())) : q;
  }
  // First occurrence of `pat` beginning in [from, to) at the first non-blank character of its line;
  // -1 when none.
  int32_t FindAtLineStart(const std::string& text, const std::string& pat, int32_t from, int32_t to,
                          bool exact) const {
    // The text must be the one this object views, because the filter checks each match position
    // against t. The filter captures nothing and gets the object through its data argument.
    if (from >= to) return -1;
    auto atLineStart = [](const StrMatchInfo& m, const StrRangeInfo&, intptr_t data) {
      const Lines& ln = *reinterpret_cast<const Lines*>(data);
      return ln.FirstNonBlank(ln.LineStart(m.position)) == m.position;
    };
    int32_t p = StrFindFiltered(text, from, to - from, pat, exact ? 0u : uint32_t(sfIgnoreCase),
                                atLineStart, reinterpret_cast<intptr_t>(this));
    return p >= 0 ? p : -1;
  }
};

const TIniSyntax& SynOf(const TIniSyntax* syn) { return syn ? *syn : IniSynDefault; }

}  // namespace

// ---- Keyword tables ----------------------------------------------------------------------------

std::string KwdTable(std::initializer_list<std::pair<std::string_view, int32_t>> entries) {
  std::string table;
  for (const auto& [name, value] : entries) {
    // The length is stored in one byte, which limits a name to 255 characters, and KwdLookupBuf
    // takes a length of 0 as the end of the table.
    if (name.empty() || name.size() > 255) continue;
    table += char(name.size());
    table += name;
    auto v = uint32_t(value);
    // The value follows the name as four bytes, lowest first: ("on", 258) is stored as 2, 'o',
    // 'n', 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) table += char((v >> (8 * i)) & 0xFF);
  }
  return table;
}

int32_t KwdLookupBuf(const char* text, std::string_view table, int32_t length, int32_t def) {
  if (!text) return def;
  size_t p = 0;
  while (p < table.size()) {
    size_t n = static_cast<unsigned char>(table[p]);
    // A zero length or an entry that runs past the table ends the lookup, so a cut-off table gives
    // def instead of a read beyond its end.
    if (n == 0 || p + 1 + n + 4 > table.size()) break;
    std::string_view name = table.substr(p + 1, n);
    int32_t available = length >= 0 ? length : PCharLen(text);
    // With a length given, the whole text must equal the name; with a negative length, a matching
    // beginning is enough. "onward" finds "on" with length -1 but not with length 6. The first
    // match wins, so for negative lengths a longer name must stand before one that is its
    // beginning. The size test comes first so that the n characters viewed below exist.
    bool match = size_t(available) >= n && (length < 0 || size_t(length) == n) &&
                 CompareTexts(std::string_view(text, n), name, -1, false) == mcEqual;
    if (match) {
      uint32_t v = 0;
      // Going through unsigned char keeps bytes of 128 and above from being sign-extended over the
      // higher bits.
      for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(table[p + 1 + n + i])) << (8 * i);
      return int32_t(v);
    }
    p += 1 + n + 4;
  }
  return def;
}

int32_t KwdLookup(std::string_view text, std::string_view table, int32_t def) {
  return KwdLookupBuf(text.data() ? text.data() : "", table, int32_t(text.size()), def);
}

// ---- Lists
// ---------------------------------------------------------------------------------------

int32_t LstCompareText(const char* item, int32_t itemLen, const char* pattern, int32_t patternLen,
                       uint32_t flags) {
  // A null pointer or a negative length counts as an empty text.
  std::string_view a(item ? item : "", item ? size_t(std::max(itemLen, 0)) : 0);
  std::string_view b(pattern ? pattern : "", pattern ? size_t(std::max(patternLen, 0)) : 0);
  // Only the item is trimmed; blanks around the pattern still count.
  if (flags & cfTrimItem) {
    while (!a.empty() && IsBlank(a.front())) a.remove_prefix(1);
    while (!a.empty() && IsBlank(a.back())) a.remove_suffix(1);
  }
  int32_t maximum = (flags & cfPatternLength) ? int32_t(b.size()) : -1;
  // Under cfPatternLength an empty pattern equals each item. Without this test CompareTexts would
  // put a non-empty item after it.
  if ((flags & cfPatternLength) && b.empty()) return 1;
  return CompareTexts(a, b, maximum, false);
}

// Returns the number of items left in the list, also when the index is out of range and item is
// cleared. With lfFromEnd index 0 is the last item. Index 0 with lfRemove takes items off one by
// one until the count reaches 0.
int32_t LstGetItem(std::string& list, std::string& item, int32_t index, uint32_t flags,
                   const TListSyntax& syn) {
  flags |= syn.flags;
  Items items = Split(list, syn.delimiter);
  int32_t n = int32_t(items.size());
  int32_t i = (flags & lfFromEnd) ? n - 1 - index : index;
  if (index < 0 || i < 0 || i >= n) {
    item.clear();
    return n;
  }
  // Copied before the removal, because ItemAt only views the list.
  item = std::string(ItemAt(list, items[size_t(i)]));
  if (flags & lfRemove) {
    RemoveItem(list, items, i, syn.delimiter);
    return n - 1;
  }
  return n;
}

// Returns whether an equal item was there before the call. An item already present is left in
// place unless lfMove or lfDelete is set. For "a,b,c" and item b, lfMove gives "b,a,c", lfMove
// with lfAppend gives "a,c,b", and lfDelete gives "a,c".
bool LstAddItem(std::string& list, std::string_view item, uint32_t flags, const TListSyntax& syn) {
  flags |= syn.flags;
  bool found = false;
  // lfNoLookup skips the comparison, so duplicates can be added and the answer is false.
  if (!(flags & lfNoLookup)) {
    Items items = Split(list, syn.delimiter);
    // lfFromEnd is masked out, so among duplicates the first one is moved or deleted.
    int32_t i = FindIn(list, items, item, flags & ~lfFromEnd, syn);
    found = i >= 0;
    if (found && (flags & (lfMove | lfDelete))) RemoveItem(list, items, i, syn.delimiter);
  }
  if ((!found || (flags & lfMove)) && !(flags & lfDelete)) {
    std::string piece(item);
    if (flags & lfAppend) {
      if (!list.empty()) list += syn.delimiter;
      list += piece;
    } else {
      if (!list.empty()) piece += syn.delimiter;
      list.insert(0, piece);
    }
  }
  return found;
}

int32_t LstFind(std::string_view list, std::string_view item, uint32_t flags,
                const TListSyntax& syn) {
  flags |= syn.flags;
  return FindIn(list, Split(list, syn.delimiter), item, flags, syn);
}

void LstForEach(std::string_view list, uint32_t flags,
                const std::function<bool(std::string_view item, int32_t index)>& handler,
                const TListSyntax& syn) {
  // An empty std::function would throw when called.
  if (!handler) return;
  flags |= syn.flags;
  Items items = Split(list, syn.delimiter);
  int32_t n = int32_t(items.size());
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = (flags & lfFromEnd) ? n - 1 - k : k;
    std::string_view it = ItemAt(list, items[size_t(i)]);
    // Skipped empty items still count in the index: "a,,b" reports a as 0 and b as 2.
    if (it.empty() && !(flags & lfWithEmpty)) continue;
    if (!handler(it, i)) break;
  }
}

void LstUnion(std::string_view list, std::string_view other, const TListSyntax& syn,
              std::string& out, const TListSyntax& otherSyn) {
  // Built in a separate string and moved to out at the end, so out may be the string that list or
  // other views. Items are looked up in the growing result, so one that repeats in other is added
  // once: "a,b" with "b,c" gives "a,b,c".
  std::string result(list);
  LstForEach(
      other, 0,
      [&](std::string_view it, int32_t) {
        LstAddItem(result, it, lfAppend, syn);
        return true;
      },
      otherSyn);
  out = std::move(result);
}

void LstDifference(std::string_view list, std::string_view other, const TListSyntax& syn,
                   std::string& out, const TListSyntax& otherSyn) {
  std::string result(list);
  LstForEach(
      other, 0,
      [&](std::string_view it, int32_t) {
        // Each call deletes one equal item, so the loop goes on until no duplicate is left.
        while (LstAddItem(result, it, lfDelete, syn)) {
        }
        return true;
      },
      otherSyn);
  out = std::move(result);
}

void LstSort(std::string& list, uint32_t flags, const TListSyntax& syn) {
  flags |= syn.flags;
  Items items = Split(list, syn.delimiter);
  if (items.size() < 2) return;
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  int32_t wanted = (flags & lfDescending) ? 3 : 2;
  // Sorts indices, since the items are views into the list, which must stay unchanged until Join
  // has read it. The test is true only for a strict order, as stable_sort requires, so equal items
  // keep their order in both directions: with letter case ignored, "b,A,a" becomes "A,a,b", or
  // "b,A,a" when descending.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    return Compare(syn, flags, ItemAt(list, items[x]), ItemAt(list, items[y])) == wanted;
  });
  list = Join(list, items, order, syn.delimiter);
}

// ---- Texts and lines
// -----------------------------------------------------------------------------

bool TextStartsWith(std::string_view text, std::string_view prefix) {
  // An empty prefix matches only an empty text, not every text.
  if (prefix.empty()) return text.empty();
  size_t s = 0;
  while (s < text.size() && IsBlank(text[s])) ++s;
  text.remove_prefix(s);
  return text.size() >= prefix.size() &&
         CompareTexts(text.substr(0, prefix.size()), prefix, -1, false) == mcEqual;
}

// Returns the offset at which the line begins in the changed text. In "a\nb", inserting "c" at 1
// (on the line end) or at 2 (the start of b) gives "a\nc\nb" and returns 2 both times. A position
// inside a line splits that line.
int32_t TextInsertLine(std::string& text, std::string_view line, int32_t position,
                       std::string_view lineEnd) {
  // The first line of a text gets no line end after it.
  if (text.empty()) {
    text = std::string(line);
    return 0;
  }
  // Views the text, so its questions are asked before the text is modified.
  Lines ln(text, lineEnd);
  int32_t size = int32_t(text.size());
  if (position < 0 || position > size) position = size;
  if (position == size) {
    if (!ln.LineEndAt(size - ln.leLen)) text += lineEnd;
    int32_t start = int32_t(text.size());
    text += line;
    return start;
  }
  // A position on the second character of a line end counts as that line end.
  if (ln.leLen == 2 && position > 0 && ln.LineEndAt(position - 1)) --position;
  bool atLineStart = position == 0 || (position >= ln.leLen && ln.LineEndAt(position - ln.leLen));
  std::string piece;
  if (!atLineStart) piece += lineEnd;
  int32_t start = position + int32_t(piece.size());
  piece += line;
  // A line end already at the position closes the new line, so inserting at an empty line fills
  // that line instead of adding another.
  if (!ln.LineEndAt(position)) piece += lineEnd;
  text.insert(size_t(position), piece);
  return start;
}

// ---- INI engine
// ----------------------------------------------------------------------------------

std::string_view TIniSyntax::Prefix() const {
  // The prefix ends at the first zero character or, when there is none, at the end of the array.
  size_t n = 0;
  while (n < prefix.size() && prefix[n]) ++n;
  return std::string_view(prefix.data(), n);
}

std::string_view TIniSyntax::LineEnd() const {
  // A zero second character marks a line end of one character.
  return std::string_view(lineEnd.data(), lineEnd[1] ? 2 : 1);
}

// Fills loc with offsets into the text, valid until the text changes. What isn't found keeps its
// default, which callers recognise by a negative headerPos or valuePos; insertPos is set in each
// case, so IniSetValue has a place for a new line.
void IniLocate(const std::string& text, std::string_view section, std::string_view key,
               TIniLocation& loc, const TIniSyntax* synp) {
  const TIniSyntax& syn = SynOf(synp);
  loc = TIniLocation{};
  Lines ln(text, syn.LineEnd());
  bool exact = syn.flags & isExact;
  int32_t size = ln.Size();
  int32_t bodyEnd = size;

  if (!section.empty()) {
    int32_t p = -1;
    // A syntax without an opening character has no headers, so a named section is never found in
    // it.
    if (syn.open) {
      std::string header;
      header += syn.open;
      header += section;
      header += syn.close;
      p = ln.FindAtLineStart(text, header, 0, size, exact);
    }
    if (p < 0) {
      loc.insertPos = ln.AfterLastNonBlankLine(size, 0);
      return;
    }
    loc.headerPos = ln.LineStart(p);
    loc.bodyStart = ln.NextLineStart(p);
    for (int32_t q = loc.bodyStart; q < size;) {
      int32_t f = ln.FirstNonBlank(q);
      // Within a named section, the first later line that begins with the opening character ends
      // the body, whether or not that header is closed.
      if (f < size && text[size_t(f)] == syn.open) {
        bodyEnd = q;
        break;
      }
      int32_t next = ln.NextLineStart(q);
      if (next <= q) break;
      q = next;
    }
    // New keys go right after the last non-blank line, so blank lines before the next section stay
    // below them. In "[a]\nx=1\n\n[b]" the position for section a is 7, the end of the x line.
    loc.insertPos = ln.AfterLastNonBlankLine(bodyEnd, loc.headerPos);
  } else {
    // Top level: up to the first line that is a section header.
    loc.headerPos = 0;
    loc.bodyStart = 0;
    for (int32_t q = 0; syn.open && q < size;) {
      int32_t f = ln.FirstNonBlank(q);
      if (f < size && text[size_t(f)] == syn.open) {
        int32_t e = ln.NextLineEnd(f);
        int32_t c = f + 1;
        while (c < e && text[size_t(c)] != syn.close && text[size_t(c)] != syn.open) ++c;
        if (c < e && text[size_t(c)] == syn.close) {
          bodyEnd = q;
          break;
        }
      }
      int32_t next = ln.NextLineStart(q);
      if (next <= q) break;
      q = next;
    }
    loc.insertPos = ln.AfterLastNonBlankLine(bodyEnd, 0);
  }
  loc.sectionLen = bodyEnd - loc.headerPos;
  loc.bodyLen = bodyEnd - loc.bodyStart;

  // With isAlwaysAdd the key is not searched for, so IniSetValue adds another line instead of
  // replacing one.
  if (key.empty() || (syn.flags & isAlwaysAdd)) return;
  std::string pat(key);
  // The separator is part of the pattern, so "name" doesn't match a line "names=1"; it must follow
  // the key directly, without blanks.
  pat += syn.separator;
  int32_t p = ln.FindAtLineStart(text, pat, loc.bodyStart, bodyEnd, exact);
  if (p < 0) return;
  loc.valuePos = p + int32_t(pat.size());
  loc.lineStart = ln.LineStart(p);
  int32_t end = ln.NextLineEnd(loc.valuePos);
  // Following lines that begin with the mark belong to the value. With mark '|', "k=a\n|b\nc=1"
  // has the value "a\n|b", length 4 from offset 2, since the c line doesn't begin with the mark.
  if ((syn.flags & isContinued) && syn.mark) {
    while (end < size) {
      int32_t f = ln.FirstNonBlank(end + ln.leLen);
      if (f >= size || text[size_t(f)] != syn.mark) break;
      end = ln.NextLineEnd(f + 1);
    }
  }
  // Both lengths leave out the last line end but include those between continued lines.
  loc.valueLen = end - loc.valuePos;
  loc.lineLen = end - loc.lineStart;
}

void IniGetValue(const std::string& text, std::string_view section, std::string_view key,
                 std::string& out, const TIniSyntax* synp) {
  const TIniSyntax& syn = SynOf(synp);
  TIniLocation loc;
  IniLocate(text, section, key, loc, &syn);
  if (loc.valuePos < 0) {
    out.clear();
    return;
  }
  std::string v(text.substr(size_t(loc.valuePos), size_t(loc.valueLen)));
  if (syn.flags & isContinued) {
    std::string_view le = syn.LineEnd();
    // Lets a value that begins on the line after its key lose the line end and mark in front of
    // it: "\n|a" becomes "a".
    if (syn.flags & isTrimStart) {
      // The first character that is neither white, a mark, nor part of a line end.
      std::string set(le);
      set += syn.mark;
      int32_t first = StrFind(v, 0, -1, set, sfNegate | sfWhite);
      if (first == strNotFound)
        v.clear();
      else if (first > 0)
        v.erase(0, size_t(first));
    }
    std::string_view prefix = syn.Prefix();
    bool prefixIsMark = prefix.size() == 1 && prefix[0] == syn.mark;
    if ((syn.flags & isJoin) && syn.mark && !prefixIsMark) {
      // Keeps each line end but drops what follows it up to and including the mark, so "a\n  |b"
      // becomes "a\nb". The search resumes after the line end, so one that was kept isn't found
      // twice.
      for (size_t p = v.find(le); p != std::string::npos; p = v.find(le, p)) {
        p += le.size();
        size_t m = v.find(syn.mark, p);
        if (m == std::string::npos) break;
        v.erase(p, m + 1 - p);
      }
    }
  }
  out = std::move(v);
}

void IniSetValue(std::string& text, std::string_view section, std::string_view key,
                 std::string_view value, const TIniSyntax* synp, uint32_t flags) {
  const TIniSyntax& syn = SynOf(synp);
  std::string_view le = syn.LineEnd();
  // Without continued values these two flags would write lines that IniLocate doesn't count as
  // part of the value.
  if (!(syn.flags & isContinued)) flags &= ~(iniValueOnNextLine | iniPrefixLines);
  TIniLocation loc;
  IniLocate(text, section, key, loc, &syn);

  int32_t pos = loc.insertPos;
  bool newKey = loc.valuePos < 0;
  if (!newKey) {
    // The line end stays behind, so TextInsertLine at the same position fills the emptied line and
    // the key keeps its place. With an empty value nothing is put back.
    text.erase(size_t(loc.lineStart), size_t(loc.lineLen));
    pos = loc.lineStart;
  }
  if (!value.empty() && !key.empty()) {
    std::string line(key);
    line += syn.separator;
    if (newKey && (flags & iniValueOnNextLine)) {
      line += le;
      if (syn.mark) line += syn.mark;
    }
    if (flags & iniPrefixLines) {
      std::string_view prefix = syn.Prefix();
      // Puts the prefix after each line end inside the value: with prefix "  |", "a\nb" becomes
      // "a\n  |b", which the joining in IniGetValue undoes.
      for (size_t p = 0;;) {
        size_t e = value.find(le, p);
        line += value.substr(
            p, e == std::string_view::npos ? std::string_view::npos : e + le.size() - p);
        if (e == std::string_view::npos) break;
        line += prefix;
        p = e + le.size();
      }
    } else {
      line += value;
    }
    TextInsertLine(text, line, pos, le);
  }
  if (!section.empty() && loc.headerPos < 0 && syn.open) {
    std::string header;
    header += syn.open;
    header += section;
    header += syn.close;
    // The header goes in after the key line but at the same insertPos, which pushes the key line
    // below it. For "a=1", section s and k=2, insertPos is 3: first "a=1\nk=2", then
    // "a=1\n[s]\nk=2".
    int32_t start = TextInsertLine(text, header, loc.insertPos, le);
    if (syn.flags & isGapBeforeSection) TextInsertLine(text, "", start, le);
  }
}

void CmdGetOption(std::string_view args, std::string_view letter, char prefix, char separator,
                  std::string& out) {
  TIniSyntax syn{0, 0, separator, 0, {}, {' ', prefix}, isExact};
  // The added blank completes the line end before the first option, so that it is found like the
  // others. For "/a=1 /b=2" with prefix '/' and separator '=', letter b gives "2" and letter a
  // gives "1", ending before " /". Letter case counts because of isExact.
  std::string text = " ";
  text += args;
  IniGetValue(text, "", letter, out, &syn);
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  // Blanks around the number are allowed (hand-edited logs leave them), nowhere else.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  // Rejects an empty text and a sign without digits.
  if (i >= text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v can't overflow however long the text is. The limit applies
    // before the sign: 4294967295 and -4294967295 are accepted, 4294967296 is not.
    if (v > int64_t(UINT32_MAX)) return std::nullopt;
  }
  return neg ? -v : v;
}

int32_t StrToIntDefEx(std::string_view text, int32_t def) {
  const std::optional<int64_t> v = ParseDecimal(text);
  // ParseDecimal accepts a wider range than int32_t, so 2147483648 parses but still gives def,
  // while -2147483648 is returned.
  if (!v || *v > INT32_MAX || *v < INT32_MIN) return def;
  return int32_t(*v);
}

}  // namespace tideout
