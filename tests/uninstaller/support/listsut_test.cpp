// Tests of the keyword tables, text lists, line insertion, the INI engine and the option reader.
#include "uninstaller/support/listsut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

using namespace tideout;

namespace {

// Order matters to the tests below: UL stands before ULH, so a prefix lookup meets the shorter
// name first, and T must stay the first entry for the cut table. The static string is built once,
// so the returned reference stays valid between calls.
const std::string& ModeTable() {
  static const std::string t = KwdTable({{"T", 0x2},
                                         {"UL", 0x102},
                                         {"ULH", 0x10102},
                                         {"UC", 0x104},
                                         {"UCH", 0x10104},
                                         {"ULR", 0x10202},
                                         {"RES", 0x11000},
                                         {"IS", 0x310000},
                                         {"US", 0x110000},
                                         {"ISM", 0x330000},
                                         {"USM", 0x130000}});
  return t;
}

// Collects what LstForEach visits, in visiting order. Each view is copied into a string of its
// own, so the result does not depend on the list's storage, and the callback returns true to keep
// the walk going to the end.
std::vector<std::string> Items(const std::string& list, const TListSyntax& syn,
                               uint32_t flags = 0) {
  std::vector<std::string> out;
  LstForEach(
      list, flags,
      [&](std::string_view it, int32_t) {
        out.emplace_back(it);
        return true;
      },
      syn);
  return out;
}

}  // namespace

// The default -7 equals no value in the table, so it marks a miss clearly. A name must match in
// full: "U" is too short for UL, and "ulhx" is too long for ULH.
TEST(KeywordTable, LookupMatchesWholeNamesIgnoringCase) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"ul", 0x102},    {"UL", 0x102}, {"U", -7}, {"ULH", 0x10102},  {"ulhx", -7},
      {"res", 0x11000}, {"t", 0x2},    {"", -7},  {"usm", 0x130000},
  };
  for (const auto& c : cases) EXPECT_EQ(KwdLookup(c.text, ModeTable(), -7), c.want) << c.text;
  // Without a length the first entry that the text begins with counts.
  EXPECT_EQ(KwdLookupBuf("ULTRA", ModeTable(), -1, -7), 0x102);
  // With length 3 the text is "ULT", which must equal an entry in full, so the UL entry that
  // matched above no longer counts.
  EXPECT_EQ(KwdLookupBuf("ULTRA", ModeTable(), 3, -7), -7);
  // A table cut short inside an entry ends the lookup.
  std::string cut = ModeTable().substr(0, 9);
  // Nine bytes hold the whole T entry but only part of the UL entry. The lookup must stop there
  // instead of reading past the end, while the complete entry before the cut is still found.
  EXPECT_EQ(KwdLookup("UL", cut, -7), -7);
  EXPECT_EQ(KwdLookup("T", cut, -7), 2);
}

// The result is the item's index from 0, or -1. Case is ignored, but without compare flags blanks
// count, so " dll" does not find "dll". An empty list has no items at all, so even an empty
// pattern misses.
TEST(ListFind, SemicolonLists) {
  EXPECT_EQ(LstFind("ocx;dll", "DLL", 0, LstSemicolon), 1);
  EXPECT_EQ(LstFind("ocx;dll", "dl", 0, LstSemicolon), -1);
  EXPECT_EQ(LstFind("ocx;dll", " dll", 0, LstSemicolon), -1);
  EXPECT_EQ(LstFind("ocx;dll", "ocx", 0, LstSemicolon), 0);
  EXPECT_EQ(LstFind("", "", 0, LstSemicolon), -1);
  // Compare flag 4 (in the call's upper 16 bits) ignores blanks around the item.
  EXPECT_EQ(LstFind("ocx; dll ", "dll", 0, LstSemicolon), -1);
  EXPECT_EQ(LstFind("ocx; dll ", "dll", cfTrimItem << 16, LstSemicolon), 1);
  // Compare flag 8 compares the pattern's length only.
  EXPECT_EQ(LstFind("hlp;gid", "gi", cfPatternLength << 16, LstSemicolon), 1);
  // Searching from the end finds the last match first, but its index still counts from the front:
  // 2, not 0.
  EXPECT_EQ(LstFind("a;b;a", "A", lfFromEnd, LstSemicolon), 2);
}

// An empty text has no items, whereas a separator at the end opens one more, empty item: "a\r\n"
// holds two. Without lfWithEmpty the empty items are passed over.
TEST(ListItems, SplitAndGet) {
  EXPECT_EQ(Items("", LstLines, lfWithEmpty).size(), 0u);
  EXPECT_EQ(Items("a", LstLines, lfWithEmpty), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Items("a\r\n", LstLines, lfWithEmpty), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(Items("a\r\n\r\nb", LstLines), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Items("a\r\nb\r\nc", LstLines, lfFromEnd), (std::vector<std::string>{"c", "b", "a"}));

  struct Case {
    const char* list;
    int32_t index;
    uint32_t flags;
    int32_t count;
    const char* item;
    const char* after;
  };
  // The count returned is the one after removal. Removing the first item takes the separator
  // behind it, removing the last takes the one before it, so "a\r\n" without item 1 becomes "a".
  // With lfFromEnd index 0 means the last item. An index outside the list empties the item and
  // leaves the list alone.
  Case cases[] = {
      {"a\r\nb\r\nc", 1, 0, 3, "b", "a\r\nb\r\nc"},
      {"a\r\nb\r\nc", 1, lfRemove, 2, "b", "a\r\nc"},
      {"a\r\nb\r\nc", 0, lfRemove, 2, "a", "b\r\nc"},
      {"a\r\nb\r\nc", 2, lfRemove, 2, "c", "a\r\nb"},
      {"a\r\nb\r\nc", 0, lfRemove | lfFromEnd, 2, "c", "a\r\nb"},
      {"a\r\nb\r\nc", 3, lfRemove, 3, "", "a\r\nb\r\nc"},
      {"a\r\nb\r\nc", -1, lfRemove, 3, "", "a\r\nb\r\nc"},
      {"a", 0, lfRemove, 0, "a", ""},
      {"a\r\n", 1, 0, 2, "", "a\r\n"},
      {"a\r\n", 1, lfRemove, 1, "", "a"},
      {"", 0, lfRemove, 0, "", ""},
  };
  for (const auto& c : cases) {
    // The junk text shows that the item is overwritten even when the index finds nothing.
    std::string list = c.list, item = "junk";
    EXPECT_EQ(LstGetItem(list, item, c.index, c.flags, LstLines), c.count)
        << c.list << " " << c.index;
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(list, c.after);
  }
}

TEST(ListAdd, FlagsDecideWhereAndWhether) {
  struct Case {
    const char* list;
    const char* item;
    uint32_t flags;
    bool found;
    const char* after;
  };
  // The result tells whether the item was already there, and lfNoLookup reports false because it
  // skips that search. A new item goes to the front unless lfAppend is set. A found item stays
  // where it is, with its old spelling, unless lfMove shifts it to the front or end or lfDelete
  // takes it out. lfDelete adds nothing when the item is missing.
  Case cases[] = {
      {"a\r\nb", "b", lfDelete, true, "a"},
      {"a\r\nb", "a", lfAppend | lfMove, true, "b\r\na"},
      {"a\r\nb", "B", lfAppend | lfNoLookup, false, "a\r\nb\r\nB"},
      {"a\r\nb", "B", lfAppend, true, "a\r\nb"},
      {"a\r\nb", "c", 0, false, "c\r\na\r\nb"},
      {"a\r\nb", "c", lfAppend, false, "a\r\nb\r\nc"},
      {"a\r\nb", "c", lfDelete, false, "a\r\nb"},
      {"", "x", lfAppend, false, "x"},
      {"", "x", 0, false, "x"},
      {"a", "", lfAppend, false, "a\r\n"},
      {"b\r\na", "a", lfMove, true, "a\r\nb"},
      {"a", "a", lfDelete, true, ""},
  };
  for (const auto& c : cases) {
    std::string list = c.list;
    EXPECT_EQ(LstAddItem(list, c.item, c.flags, LstLines), c.found) << c.list << " + " << c.item;
    EXPECT_EQ(list, c.after) << c.list << " + " << c.item;
  }
}

TEST(ListSetOps, UnionDifferenceForEach) {
  std::string out;
  // The union ignores case and keeps the first spelling met, so "b" and "C" add nothing, and the
  // empty item is dropped.
  LstUnion("a\r\nB", "b\r\n\r\nc\r\nC", LstLines, out, LstLines);
  EXPECT_EQ(out, "a\r\nB\r\nc");
  // The first syntax also governs the output, while the last one splits the second list: "x;y"
  // comes out on separate lines. The old content of out is replaced.
  LstUnion("", "x;y", LstLines, out, LstSemicolon);
  EXPECT_EQ(out, "x\r\ny");
  // Every item that occurs in the second list goes, so both "a" and "A" disappear.
  LstDifference("a\r\nb\r\nA\r\nc", "A;c", LstLines, out, LstSemicolon);
  EXPECT_EQ(out, "b");

  std::vector<int32_t> seen;
  LstForEach(
      "a;;b;c", 0,
      [&](std::string_view, int32_t i) {
        seen.push_back(i);
        // Returning false at index 2 stops the walk before "c". The skipped empty item still uses
        // up index 1, which is why "b" is reported as 2.
        return i < 3 - 1;
      },
      LstSemicolon);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 2}));
  seen.clear();
  LstForEach(
      "a;;b", lfWithEmpty | lfFromEnd,
      [&](std::string_view, int32_t i) {
        seen.push_back(i);
        return true;
      },
      LstSemicolon);
  // Walking backward reverses the order of the visits, not the numbering.
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 1, 0}));
}

TEST(ListSort, TextAscendingAndDescending) {
  std::string list = "b;C;a;B";
  LstSort(list, 0, LstSemicolon);
  // Items that differ by case alone compare equal and keep their order, so "b" stays before "B".
  // The descending sort below keeps it too, so it is not a plain reversal, which would give
  // C;B;b;a.
  EXPECT_EQ(list, "a;b;B;C");
  LstSort(list, lfDescending, LstSemicolon);
  EXPECT_EQ(list, "C;b;B;a");
  list = "x";
  LstSort(list, 0, LstSemicolon);
  EXPECT_EQ(list, "x");
}

// Blanks and line breaks before the text are skipped and case is ignored. An empty prefix matches
// the empty text but not "x", so it does not act as a wildcard.
TEST(Text, StartsWith) {
  struct Case {
    const char* text;
    const char* prefix;
    bool want;
  } cases[] = {
      {"  hlp;gid", "HLP;", true}, {"hlp", "hlp;", false}, {"", "", true}, {"x", "", false},
      {"\t\r\nAbc", "a", true},    {"", "a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextStartsWith(c.text, c.prefix), c.want) << c.text << "|" << c.prefix;
}

TEST(Text, InsertLine) {
  struct Case {
    const char* text;
    const char* line;
    int32_t pos;
    const char* want;
    int32_t start;
  };
  // The return value is the offset where the new line starts. In "a\r\nb" positions 1, 2 and 3
  // give the same text, because a break is not split and the line goes behind it; inside "ab" the
  // line itself is split. A position of -1 or past the end appends, reusing a break that is
  // already there.
  Case cases[] = {
      {"", "x", 5, "x", 0},
      {"a", "x", -1, "a\r\nx", 3},
      {"a\r\n", "x", 99, "a\r\nx", 3},
      {"a\r\nb", "x", 3, "a\r\nx\r\nb", 3},
      {"a\r\nb", "x", 1, "a\r\nx\r\nb", 3},
      {"a\r\nb", "x", 2, "a\r\nx\r\nb", 3},
      {"ab", "x", 1, "a\r\nx\r\nb", 3},
      {"a\r\nb", "x", 0, "x\r\na\r\nb", 0},
      {"[S]", "", 0, "\r\n[S]", 0},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(TextInsertLine(t, c.line, c.pos, "\r\n"), c.start) << c.text << " @" << c.pos;
    EXPECT_EQ(t, c.want) << c.text << " @" << c.pos;
  }
  // The literal is written in two parts because "b" is a hex digit and would otherwise be read as
  // part of the \x04 escape.
  std::string t =
      "a\x04"
      "b";
  TextInsertLine(t, "x", 1, std::string_view("\x04", 1));
  EXPECT_EQ(t,
            "a\x04x\x04"
            "b");
}

// One log text serves all rows, with near misses placed ahead of or behind the real entries. A
// blank before "=" spoils a key, as in "Path =x", while blanks before a key or around a section
// header are accepted.
TEST(Ini, GetValueTable) {
  // Lines that start with "[" but are no section header do not end the top level.
  const char* log =
      "[no close\r\n"
      "[[nested]]\r\n"
      "[a[b]\r\n"
      "Path =x\r\n"
      "  path=C:\\App \r\n"
      "Start=Menu\\App\r\n"
      "Signature=513\r\n"
      "[UNINSTALL]\r\n"
      "Files=\r\n"
      "\"C:\\App\\a.exe\r\n"
      "  \"C:\\App\\b.dll\r\n"
      "\r\n"
      "\"C:\\App\\c.dll\r\n"
      "Links=C:\\L\\a.lnk\r\n"
      "  \"C:\\L\\b.lnk\r\n"
      "Files =no\r\n"
      " [uninstallcmd] \r\n"
      "Title=Remove \"App\"\r\n"
      "x\"Title=no\r\n"
      "[ADDED]\r\n"
      "Registry=r\r\n";
  struct Case {
    const char* section;
    const char* key;
    const TIniSyntax* syn;
    const char* want;
  };
  // The syntax decides what becomes of the lines that begin with a quote. IniSynLogLists joins
  // them without the quote and drops an empty first line, IniSynLogValues keeps that empty line,
  // IniSynLogWrite returns the lines raw with blanks and quote, and a null syntax reads the key's
  // own line. The blank line ends the value, so c.dll is missing from Files.
  Case cases[] = {
      {"", "Path", nullptr, "C:\\App "},
      {"", "Signature", &IniSynLogValues, "513"},
      {"", "Start", &IniSynLogValues, "Menu\\App"},
      {"", "Files", &IniSynLogLists, ""},
      {"UNINSTALL", "Files", &IniSynLogLists, "C:\\App\\a.exe\r\nC:\\App\\b.dll"},
      {"UNINSTALL", "Files", &IniSynLogValues, "\r\nC:\\App\\a.exe\r\nC:\\App\\b.dll"},
      {"UNINSTALL", "Files", nullptr, ""},
      {"uninstall", "LINKS", &IniSynLogLists, "C:\\L\\a.lnk\r\nC:\\L\\b.lnk"},
      {"UNINSTALL", "Links", &IniSynLogWrite, "C:\\L\\a.lnk\r\n  \"C:\\L\\b.lnk"},
      {"UNINSTALLCMD", "Title", &IniSynLogValues, "Remove \"App\""},
      {"UNINSTALL", "Title", &IniSynLogValues, ""},
      {"ADDED", "Registry", &IniSynLogValues, "r"},
      {"MISSING", "Registry", &IniSynLogValues, ""},
  };
  for (const auto& c : cases) {
    // A missing key or section must clear the output, not leave the junk in place.
    std::string out = "junk";
    IniGetValue(log, c.section, c.key, out, c.syn);
    EXPECT_EQ(out, c.want) << c.section << "/" << c.key;
  }
  // Exact comparison with flag 0x10.
  TIniSyntax exact = IniSynDefault;
  exact.flags = isExact;
  std::string out;
  IniGetValue("path=a\r\nPath=b", "", "Path", out, &exact);
  // The lower-case line comes first, so getting "b" shows that it was passed over because of its
  // case.
  EXPECT_EQ(out, "b");
}

TEST(Ini, LocateRecord) {
  // The offsets expected below follow from this text: "[S]" starts at 5, "K=v" at 10, its line
  // break at 13, the empty line at 15 and "[T]" at 17.
  const std::string text = "A=1\r\n[S]\r\nK=v\r\n\r\n[T]\r\nK=w";
  TIniLocation loc;
  IniLocate(text, "S", "K", loc, nullptr);
  EXPECT_EQ(loc.headerPos, 5);
  EXPECT_EQ(loc.bodyStart, 10);
  EXPECT_EQ(loc.valuePos, 12);
  EXPECT_EQ(loc.valueLen, 1);
  EXPECT_EQ(loc.lineStart, 10);
  EXPECT_EQ(loc.lineLen, 3);
  // The section runs from its header up to the next header, so the empty line before "[T]" belongs
  // to it.
  EXPECT_EQ(loc.sectionLen, 17 - 5);
  EXPECT_EQ(loc.bodyLen, 17 - 10);
  // New keys go right behind the last non-blank line, ahead of its line break at 13, so the empty
  // line stays between the sections.
  EXPECT_EQ(loc.insertPos, 13);
  // The empty name means the lines before the first header. K exists in S and T but not here, so
  // valuePos must go back to -1 although loc still holds the earlier result.
  IniLocate(text, "", "K", loc, nullptr);
  EXPECT_EQ(loc.valuePos, -1);
  EXPECT_EQ(loc.headerPos, 0);
  EXPECT_EQ(loc.bodyLen, 5);
  EXPECT_EQ(loc.insertPos, 3);
  IniLocate(text, "U", "K", loc, nullptr);
  EXPECT_EQ(loc.headerPos, -1);
  // For a missing section the insert position is the end of the text, where IniSetValue puts a new
  // one.
  EXPECT_EQ(loc.insertPos, int32_t(text.size()));
}

TEST(Ini, SetValueGoldenTexts) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;
    const TIniSyntax* syn;
    uint32_t flags;
    const char* want;
  };
  // With IniSynLogWrite these flags leave the line of a new key empty after "=" and start each
  // value line below it with a quote.
  const uint32_t w = iniValueOnNextLine | iniPrefixLines;
  // A key that already exists is written differently from a new one: its first value line stays
  // behind "=" and the lines after it get the quote, so "c\r\nd" becomes Files=c followed by "d. A
  // replaced key takes the caller's spelling, as with "k". The rename section of WININIT.INI may
  // hold many NUL lines, one for each file to delete, so replacing the old line would lose a
  // pending deletion.
  Case cases[] = {
      // A new section at the end after an empty line, the value on continuation lines.
      {"Path=x", "UNINSTALL", "Files", "a\r\nb", &IniSynLogWrite, w,
       "Path=x\r\n\r\n[UNINSTALL]\r\nFiles=\r\n\"a\r\n\"b"},
      {"Path=x\r\n\r\n", "UNINSTALL", "Files", "a", &IniSynLogWrite, w,
       "Path=x\r\n\r\n[UNINSTALL]\r\nFiles=\r\n\"a\r\n\r\n"},
      // A new key in an existing section goes after its last non-blank line.
      {"[UNINSTALL]\r\nFiles=\r\n\"a\r\n\r\n[FOLDERS]\r\n", "UNINSTALL", "Links", "l1\r\nl2",
       &IniSynLogWrite, w,
       "[UNINSTALL]\r\nFiles=\r\n\"a\r\nLinks=\r\n\"l1\r\n\"l2\r\n\r\n[FOLDERS]\r\n"},
      // Blanks and control bytes that end the last non-blank line stay on it.
      {"[S]\r\nK=v  \r\n\r\n[T]", "S", "L", "x", &IniSynLogWrite, w,
       "[S]\r\nK=v  \r\nL=\r\n\"x\r\n\r\n[T]"},
      {"[S]\r\nK=v\x01", "T", "K", "w", &IniSynLogWrite, w,
       "[S]\r\nK=v\x01\r\n\r\n[T]\r\nK=\r\n\"w"},
      {"A=1 \x04", "", "B", "2", &IniSynEntry, 0,
       "A=1 \x04"
       "B=2\x04"},
      // An existing key is replaced in place with its continuation lines.
      {"[UNINSTALL]\r\nFiles=\r\n\"a\r\n  \"b\r\nLinks=x\r\n", "UNINSTALL", "Files", "c\r\nd",
       &IniSynLogWrite, w, "[UNINSTALL]\r\nFiles=c\r\n\"d\r\nLinks=x\r\n"},
      // An empty value removes the key and its continuation lines; the section stays.
      {"[UNINSTALL]\r\nFiles=\r\n\"a\r\n\"b\r\nLinks=x\r\n", "UNINSTALL", "Files", "",
       &IniSynLogWrite, w, "[UNINSTALL]\r\n\r\nLinks=x\r\n"},
      {"[UNINSTALL]\r\nFiles=a", "UNINSTALL", "Files", "", &IniSynLogWrite, w, "[UNINSTALL]\r\n"},
      // A missing section is created even for an empty value.
      {"", "FOLDERS", "Files", "", &IniSynLogWrite, w, "\r\n[FOLDERS]"},
      {"", "FOLDERS", "Files", "x", &IniSynLogWrite, w, "\r\n[FOLDERS]\r\nFiles=\r\n\"x"},
      // WININIT.INI: always a new line.
      {"[rename]\r\nNUL=C:\\A~1\r\n", "rename", "NUL", "C:\\B~1", &IniSynWininit, 0,
       "[rename]\r\nNUL=C:\\A~1\r\nNUL=C:\\B~1\r\n"},
      {"[other]\r\nx=1", "rename", "NUL", "C:\\B~1", &IniSynWininit, 0,
       "[other]\r\nx=1\r\n\r\n[rename]\r\nNUL=C:\\B~1"},
      // Without the continuation flag the call flags have no effect; no empty line before a
      // section.
      {"A=1", "S", "K", "v", nullptr, w, "A=1\r\n[S]\r\nK=v"},
      {"A=1\r\nK=old\r\n[S]", "", "k", "new", nullptr, 0, "A=1\r\nk=new\r\n[S]"},
      {"A=1\r\n[S]", "", "K", "v", nullptr, 0, "A=1\r\nK=v\r\n[S]"},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    IniSetValue(t, c.section, c.key, c.value, c.syn, c.flags);
    EXPECT_EQ(t, c.want) << "text: " << c.text << " key: " << c.key;
  }
}

// Writing and reading use different syntaxes, and this test ties them together: the quotes that
// IniSynLogWrite puts before the lines must be the ones IniSynLogLists strips. The items include a
// blank and square brackets, which must not be taken for syntax.
TEST(Ini, WrittenListsReadBack) {
  std::string log =
      "Product=App\r\n[UNINSTALL]\r\nFiles=C:\\old\r\n[REG_SERVER]\r\nFiles=C:\\s.dll\r\n";
  const std::string list = "C:\\App\\a.exe\r\nC:\\App\\b b.dll\r\nC:\\App\\[x].txt";
  IniSetValue(log, "UNINSTALL", "Files", list, &IniSynLogWrite,
              iniValueOnNextLine | iniPrefixLines);
  IniSetValue(log, "FOLDERS", "Registry", "HKEY_CURRENT_USER\\Software\\App", &IniSynLogWrite,
              iniValueOnNextLine | iniPrefixLines);
  std::string out;
  IniGetValue(log, "UNINSTALL", "Files", out, &IniSynLogLists);
  EXPECT_EQ(out, list);
  // REG_SERVER has a key of the same name, which must survive the change made to UNINSTALL.
  IniGetValue(log, "REG_SERVER", "Files", out, &IniSynLogLists);
  EXPECT_EQ(out, "C:\\s.dll");
  IniGetValue(log, "FOLDERS", "Registry", out, &IniSynLogLists);
  EXPECT_EQ(out, "HKEY_CURRENT_USER\\Software\\App");
  IniGetValue(log, "", "Product", out, &IniSynLogValues);
  EXPECT_EQ(out, "App");
}

TEST(Ini, EntryFields) {
  // The explicit length must match the text: 17 bytes for Name, 12 for Key, 11 for InstMode and
  // two separators make 42. A larger number would read past the literal's contents.
  const std::string entry = std::string("Name=C:\\App\\a.exe\x04Key=HKEY_X\\Y\x04InstMode=64", 42);
  std::string out;
  IniGetValue(entry, "", "instmode", out, &IniSynEntry);
  EXPECT_EQ(out, "64");
  IniGetValue(entry, "", "Key", out, &IniSynEntry);
  EXPECT_EQ(out, "HKEY_X\\Y");
  std::string e = entry;
  IniSetValue(e, "", "InstMode", "", &IniSynEntry, 0);
  // Removing the last field leaves the separator before it in place, so the first 31 bytes remain
  // unchanged.
  EXPECT_EQ(e, std::string("Name=C:\\App\\a.exe\x04Key=HKEY_X\\Y\x04", 31));
}

// A value ends at a blank followed by the option character. Blanks inside a path therefore stay,
// "UL/N=x" is one value, and of two blanks before "/T" the first belongs to the value. Letters are
// case-sensitive, quotes are kept, and without the leading slash "C=UL" is no option.
TEST(CommandLine, OptionValues) {
  struct Case {
    const char* args;
    const char* letter;
    const char* want;
  } cases[] = {
      {"/C=UL/N=x", "C", "UL/N=x"},
      {"/C=UL /N=C:\\Prog Files\\App\\install.log", "N", "C:\\Prog Files\\App\\install.log"},
      {"/C=UL /N=C:\\Prog Files\\App\\install.log", "C", "UL"},
      {"/c=UL", "C", ""},
      {"junk /C=RES", "C", "RES"},
      {"/C=UL  /T=5", "C", "UL "},
      {"/T=abc", "T", "abc"},
      {"/N=\"q\" /C=IS", "N", "\"q\""},
      {"", "C", ""},
      {"C=UL", "C", ""},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    CmdGetOption(c.args, c.letter, '/', '=', out);
    EXPECT_EQ(out, c.want) << c.args << " " << c.letter;
  }
}

// A number outside the 32-bit range gives the default like malformed text does, instead of
// wrapping: 2147483647 is accepted, 2147483648 is not. Callers cannot tell a default of -1 from
// the text "-1".
TEST(Conversion, StrToIntDefEx) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"0", 0},
      {"500", 500},
      {"-12", -12},
      {"+7", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", -1},
      {"99999999999999999999", -1},
      {"12abc", -1},
      {"", -1},
      {"-", -1},
      // Blanks around the number are allowed, nowhere else.
      {" 5", 5},
      {"1 ", 1},
      {"\t-12 \t", -12},
      {" ", -1},
      {"5 6", -1},
      {"- 5", -1},
      {"0x10", -1},
      {" 0x10 ", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntDefEx(c.text, -1), c.want) << c.text;
}

// The magnitude may reach 4294967295 with either sign, which is why the result is 64 bits wide;
// one more gives no value. Unlike StrToIntDefEx, failure is kept apart from every number. Leading
// zeros do not mean octal, and a sign must touch its digits.
TEST(Conversion, ParseDecimal) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+7", 7},
      {"-12", -12},
      {"007", 7},
      {"4294967295", 4294967295LL},
      {"-4294967295", -4294967295LL},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 5", 5},
      {"2147483648 ", 2147483648LL},
      {"  -7\t", -7},
      {"\t", std::nullopt},
      {"+ 1", std::nullopt},
      {"1 2", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.want) << c.text;
}
