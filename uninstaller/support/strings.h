// The uninstaller's byte strings: allocation helpers and range operations (count, find, replace,
// insert, delete, copy, trim, swap, unescape) driven by one flag word.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tideout {

// A string is a std::string of bytes in the Windows ANSI code page; the empty string stands for the
// null string. Value semantics give every variable its own copy on change, so a shared or constant
// text is never changed through another variable.

// Flag word of the range operations; every other bit is ignored.
enum : uint32_t {
  sfBackward = 0x1,    // scan toward lower positions
  sfIgnoreCase = 0x2,  // a character also matches its case partner
  sfNegate = 0x4,      // match what does NOT match the character (is not in the set)
  sfFromEnd = 0x20,    // start counts from the last character
  sfCrLf = 0x100,      // StrUnescape: the line feed and carriage return escapes give CR LF
  sfWrap = 0x10000,    // a start outside the string takes the far end and reverses the direction
  sfWhite = 0x20000,   // characters of code 0 to 32 count as white space (see each operation)
  sfLatin1 = 0x80000,  // the Latin-1 case table instead of the ASCII one
};

// Failure results of the range operations. A failed operation changes nothing.
enum : int32_t {
  strNotFound = -1,  // nothing found
  strEmpty = -2,     // the subject, pattern or set is empty
  strOutside = -3,   // the start lies outside the string and the flags do not rescue it
};

// The candidate of a filtered search, passed to the filter.
struct StrMatchInfo {
  const char* candidate = nullptr;  // the candidate's first character
  int32_t position = 0;             // its position in the subject
  int32_t remaining = 0;            // positions of the range still to examine after it
  int32_t examined = 0;             // positions examined so far, this candidate included
};

// The resolved range of a filtered search, passed to the filter.
struct StrRangeInfo {
  const char* text = nullptr;        // the subject's first character
  const char* rangeStart = nullptr;  // the character at the range's first position
  int32_t length = 0;                // length of the subject
  int32_t first = 0;                 // first position of the range in scan order
  int32_t count = 0;                 // positions in the range
  uint32_t flags = 0;  // the call's flags, sfWrap cleared, sfBackward set when scanning backward
};

// Returns true to accept the candidate, false to go on searching.
using StrFilterFunc = bool (*)(const StrMatchInfo& match, const StrRangeInfo& range, intptr_t data);

// A string of n characters (zero bytes); n <= 0 gives the empty string.
std::string StrBufAlloc(int32_t n);
// Releases the variable's value: it becomes the empty string.
void StrBufRelease(std::string& s);
// Sets the length to n (n <= 0 empties it), keeping the first characters; new characters are zero.
std::string& StrBufSetLen(std::string& s, int32_t n);
std::string& StrSetLen(std::string& s, int32_t n);
int32_t StrLen(const std::string& s);
// s becomes n NUL characters.
void StrAllocZeroed(int32_t n, std::string& s);
// Length of a NUL-terminated text; 0 for null.
int32_t PCharLen(const char* text);
// s becomes the n bytes at the address (empty for n <= 0 or a null address).
void StrFromBuf(const void* data, int32_t n, std::string& s);
void StrFromPChar(const char* text, std::string& s);
// The case partner of c by the table the flags select (sfLatin1); c itself when it has none.
unsigned char StrCasePartner(unsigned char c, uint32_t flags);
// True when the texts are equal but for the case of ASCII letters.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Counts the positions of the range whose character matches ch.
int32_t StrCountChar(const std::string& s, int32_t start, int32_t count, char ch, uint32_t flags);
// The first position in scan order whose character matches ch (with sfNegate and sfWhite: is
// neither ch nor white); strNotFound when none.
int32_t StrFindChar(const std::string& s, int32_t start, int32_t count, char ch, uint32_t flags);
// The first position in scan order whose character belongs to the set (sfNegate: does not).
int32_t StrFind(const std::string& s, int32_t start, int32_t count, const std::string& set,
                uint32_t flags);
// The first occurrence of pattern beginning in the range, in scan order, that the filter accepts
// (a null filter accepts every occurrence).
int32_t StrFindFiltered(const std::string& s, int32_t start, int32_t count,
                        const std::string& pattern, uint32_t flags, StrFilterFunc filter,
                        intptr_t data);
// Replaces every occurrence of pattern beginning in the range; returns the number replaced.
int32_t StrReplaceAll(std::string& s, int32_t start, int32_t count, const std::string& pattern,
                      const std::string& replacement, uint32_t flags);
// Inserts text (or its range) before position; a position outside s appends. Returns the position.
int32_t StrInsert(std::string& s, const std::string& text, int32_t position);
int32_t StrInsertRange(std::string& s, const std::string& text, int32_t position, int32_t textStart,
                       int32_t textCount);
// Deletes the positions of the range; returns the number deleted.
int32_t StrDeleteRange(std::string& s, int32_t start, int32_t count, uint32_t flags);
// Deletes the run of characters matching ch that begins at the first position, in scan direction;
// returns the number deleted.
int32_t StrDeleteRun(std::string& s, int32_t start, char ch, uint32_t flags);
int32_t StrTrimLeft(std::string& s, char ch);
int32_t StrTrimRight(std::string& s, char ch);
// Removes leading and trailing blanks (code 32 only).
void StrTrim(std::string& s);
// dest becomes the range's characters in string order (empty on failure); returns their number.
int32_t StrCopyRange(const std::string& s, int32_t start, int32_t count, uint32_t flags,
                     std::string& dest);
// Exchanges two non-overlapping ranges, keeping the text between them; a start outside s means its
// end. Overlapping ranges are refused (strNotFound) unless they are identical.
int32_t StrSwapRanges(std::string& s, int32_t start1, int32_t count1, int32_t start2,
                      int32_t count2);
// Translates the escape sequences whose escape character lies in the range; returns their number.
int32_t StrUnescape(std::string& s, int32_t start, int32_t count, char escape, uint32_t flags);

}  // namespace tideout
