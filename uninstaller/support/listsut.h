// Text lists, keyword tables, the INI engine, the command-line option reader and text wrappers of
// Windows calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tideout {

// ---- Keyword tables ----------------------------------------------------------------------------
// A table is a byte string of entries: a length byte (1..255), the name (upper case), a 32-bit
// little-endian value. A zero length byte or the end of the table ends it.

// Builds a keyword table from (name, value) pairs.
std::string KwdTable(std::initializer_list<std::pair<std::string_view, int32_t>> entries);
// Value of the first entry whose name equals `length` characters of `text` (ignoring ASCII case);
// with a negative length the text is NUL-terminated and an entry matches the start of it.
int32_t KwdLookupBuf(const char* text, std::string_view table, int32_t length, int32_t def);
// Value of the entry whose name is exactly `text` (ignoring case), else `def`.
int32_t KwdLookup(std::string_view text, std::string_view table, int32_t def);

// ---- Lists
// ---------------------------------------------------------------------------------------

// Compare routine of a list syntax: 1 equal, 2 the item sorts before the pattern, 3 after it.
using LstCompareFn = int32_t (*)(const char* item, int32_t itemLen, const char* pattern,
                                 int32_t patternLen, uint32_t flags);

struct TListSyntax {
  std::string_view delimiter;
  uint32_t flags = 0;              // added to the flags of every call
  LstCompareFn compare = nullptr;  // none: LstCompareText
  uint32_t compareFlags = 0;       // added to the call flags' upper 16 bits for the compare
};

// Call flags of the list routines.
inline constexpr uint32_t lfRemove = 0x001;      // LstGetItem: take the item out of the list
inline constexpr uint32_t lfFromEnd = 0x008;     // index counted from the end / walk backwards
inline constexpr uint32_t lfAppend = 0x010;      // LstAddItem: add at the end (else at the start)
inline constexpr uint32_t lfMove = 0x020;        // LstAddItem: move an item already present
inline constexpr uint32_t lfWithEmpty = 0x040;   // LstForEach: pass empty items too
inline constexpr uint32_t lfDelete = 0x080;      // LstAddItem: delete the item, add nothing
inline constexpr uint32_t lfDescending = 0x100;  // LstSort
inline constexpr uint32_t lfNoLookup = 0x200;    // LstAddItem: add without looking for the item
// Compare flags (in the upper 16 bits of call flags, or the syntax's compare flags).
inline constexpr uint32_t cfTrimItem = 0x4;  // ignore blanks (codes 0..32) at both ends of the item
inline constexpr uint32_t cfPatternLength = 0x8;  // compare only the pattern's length

// The text compare: bytes ignoring ASCII case.
int32_t LstCompareText(const char* item, int32_t itemLen, const char* pattern, int32_t patternLen,
                       uint32_t flags);

inline constexpr TListSyntax LstSemicolon{";"};
inline constexpr TListSyntax LstLines{"\r\n"};
inline constexpr TListSyntax LstItemPrefix{": "};
// The path list (LstPaths) is declared with the path compare in filesut.h.

// Item `index` of the list into `item` (empty when out of range); returns the item count, or with
// lfRemove the count left after taking the item out.
int32_t LstGetItem(std::string& list, std::string& item, int32_t index, uint32_t flags,
                   const TListSyntax& syn);
// Adds, moves or deletes `item` as the flags say; returns whether it was found.
bool LstAddItem(std::string& list, std::string_view item, uint32_t flags, const TListSyntax& syn);
// Index of the first item equal to `item` (lfFromEnd: the last one), or -1.
int32_t LstFind(std::string_view list, std::string_view item, uint32_t flags,
                const TListSyntax& syn);
// Calls the handler with each item (non-empty unless lfWithEmpty) and its index until it returns
// false.
void LstForEach(std::string_view list, uint32_t flags,
                const std::function<bool(std::string_view item, int32_t index)>& handler,
                const TListSyntax& syn);
// out := list followed by every item of `other` that the list lacks.
void LstUnion(std::string_view list, std::string_view other, const TListSyntax& syn,
              std::string& out, const TListSyntax& otherSyn);
// out := list without the items of `other`.
void LstDifference(std::string_view list, std::string_view other, const TListSyntax& syn,
                   std::string& out, const TListSyntax& otherSyn);
// Orders the items by the syntax's compare, ascending or with lfDescending descending.
void LstSort(std::string& list, uint32_t flags, const TListSyntax& syn);

// ---- Texts and lines
// -----------------------------------------------------------------------------

// True when the text, leading blanks ignored, begins with the prefix (ignoring case).
bool TextStartsWith(std::string_view text, std::string_view prefix);
// Inserts `line` as a whole line at `position` (outside the text: the end); returns where it
// starts.
int32_t TextInsertLine(std::string& text, std::string_view line, int32_t position,
                       std::string_view lineEnd);

// ---- INI engine
// ----------------------------------------------------------------------------------

struct TIniSyntax {
  char open = '[';
  char close = ']';
  char separator = '=';
  char mark = '+';               // continuation mark
  std::array<char, 4> prefix{};  // written after every line end inside a value (NUL-ended)
  std::array<char, 2> lineEnd{'\r', '\n'};  // one character with a second 0, or two characters
  uint32_t flags = 0;

  std::string_view Prefix() const;
  std::string_view LineEnd() const;
};

// Syntax flags.
inline constexpr uint32_t isContinued = 0x001;  // lines starting with the mark continue a value
inline constexpr uint32_t isJoin = 0x002;       // reading drops line starts up to the mark
inline constexpr uint32_t isTrimStart =
    0x004;  // reading drops blanks, line ends, marks at the start
inline constexpr uint32_t isGapBeforeSection = 0x008;  // an empty line before a created section
inline constexpr uint32_t isExact = 0x010;             // names and keys compared exactly
inline constexpr uint32_t isAlwaysAdd = 0x100;         // keys never looked up; setting adds a line
// Call flags of IniSetValue (effective only with isContinued).
inline constexpr uint32_t iniValueOnNextLine =
    0x2000;  // a new key's value starts on a continuation line
inline constexpr uint32_t iniPrefixLines = 0x4000;  // line ends in the value get the prefix

inline constexpr TIniSyntax IniSynDefault{};
inline constexpr TIniSyntax IniSynLogValues{'[', ']', '=', '"', {}, {'\r', '\n'}, 0x3};
inline constexpr TIniSyntax IniSynLogLists{'[', ']', '=', '"', {}, {'\r', '\n'}, 0x7};
inline constexpr TIniSyntax IniSynLogWrite{'[', ']', '=', '"', {'"'}, {'\r', '\n'}, 0xB};
inline constexpr TIniSyntax IniSynEntry{'[', ']', '=', '"', {}, {'\x04', 0}, 0};
inline constexpr TIniSyntax IniSynWininit{'[', ']', '=', 0, {}, {'\r', '\n'}, 0x108};

// Result of IniLocate; positions into the text.
struct TIniLocation {
  int32_t valuePos = -1;  // -1: key absent
  int32_t valueLen = 0;
  int32_t lineStart = 0;   // start of the key's line
  int32_t lineLen = 0;     // from the line start to the value's end
  int32_t headerPos = -1;  // -1: section absent; 0 for the top level
  int32_t bodyStart = 0;
  int32_t sectionLen = 0;  // from the header to the section's end
  int32_t bodyLen = 0;
  // At the end of the line that holds the section's last non-blank character (or the text's): a new
  // line never splits one.
  int32_t insertPos = 0;
};

// An empty section names the top level; a null syntax is IniSynDefault.
void IniLocate(const std::string& text, std::string_view section, std::string_view key,
               TIniLocation& loc, const TIniSyntax* syn = nullptr);
void IniGetValue(const std::string& text, std::string_view section, std::string_view key,
                 std::string& out, const TIniSyntax* syn = nullptr);
// Replaces, adds or (empty value) removes the key; creates a missing section.
void IniSetValue(std::string& text, std::string_view section, std::string_view key,
                 std::string_view value, const TIniSyntax* syn = nullptr, uint32_t flags = 0);

// Value of option `letter` in an argument text of options "<prefix><letter><sep><value>" that are
// separated by a blank followed by the prefix character.
void CmdGetOption(std::string_view args, std::string_view letter, char prefix, char separator,
                  std::string& out);

// Optional sign and decimal digits, with blanks (codes 0 to 32) allowed before and after them;
// nothing for any other text or a magnitude above 32 bits unsigned.
std::optional<int64_t> ParseDecimal(std::string_view text);
// ParseDecimal within the 32-bit signed range; anything else gives `def`.
int32_t StrToIntDefEx(std::string_view text, int32_t def);

// ---- Windows text calls
// --------------------------------------------------------------------------

// Routine filling `buffer` of `size` characters from `input`; returns the length written or,
// when the buffer is too small, the size it needs; 0 on failure.
using ApiStrRoutine = uint32_t (*)(char* buffer, const char* input, uint32_t size);

std::string WideToAnsi(std::wstring_view wide);
// The text in UTF-16, read in a code page (CP_ACP, CP_UTF8); empty when the text is not valid in it
// (UTF-8 tells).
std::wstring TextToWide(std::string_view text, uint32_t codePage);
void ApiStrCall(const std::string& input, ApiStrRoutine routine, std::string& out);
void GetWinDir(std::string& out);
void GetSysDir(std::string& out);
void ExpandEnvStr(const std::string& text, std::string& out);
void GetShortPath(const std::string& path, std::string& out);

}  // namespace tideout
