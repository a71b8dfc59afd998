// Tests of the string unit: range resolution, searches, filters, edits, trims, swaps and escapes.
#include "uninstaller/support/strings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tideout;

namespace {
// Eleven characters, at positions 0 to 10; "World" begins at 6.
const std::string kHello = "Hello World";
}

TEST(Strings, Allocation) {
  EXPECT_EQ(StrBufAlloc(0), "");
  EXPECT_EQ(StrBufAlloc(-4), "");
  EXPECT_EQ(StrLen(StrBufAlloc(5)), 5);
  std::string s = "abcdef";
  EXPECT_EQ(StrBufSetLen(s, 3), "abc");
  // Growing from three to five promises the length and the old characters. What the two new ones
  // hold is not checked.
  EXPECT_EQ(StrLen(StrSetLen(s, 5)), 5);
  EXPECT_EQ(s.substr(0, 3), "abc");
  StrBufSetLen(s, 0);
  EXPECT_TRUE(s.empty());
  StrAllocZeroed(1024, s);
  EXPECT_EQ(s, std::string(1024, '\0'));
  StrBufRelease(s);
  EXPECT_EQ(StrLen(s), 0);
  EXPECT_EQ(PCharLen(nullptr), 0);
  EXPECT_EQ(PCharLen("abc"), 3);
  // The length is given, so the null in the middle is copied like any other character.
  StrFromBuf("a\0b", 3, s);
  EXPECT_EQ(s, std::string("a\0b", 3));
  StrFromPChar("xyz", s);
  EXPECT_EQ(s, "xyz");
  StrFromPChar(nullptr, s);
  EXPECT_EQ(s, "");
}

TEST(Strings, CasePartners) {
  EXPECT_EQ(StrCasePartner('a', 0), 'A');
  EXPECT_EQ(StrCasePartner('Z', 0), 'z');
  // '[' comes directly after 'Z', so it catches a letter range that is one too wide.
  EXPECT_EQ(StrCasePartner('[', 0), '[');
  EXPECT_EQ(StrCasePartner(0xC9, 0), 0xC9);
  // Upper and lower case lie 0x20 apart in Latin-1 as in ASCII, but bytes above ASCII are paired
  // only with sfLatin1.
  EXPECT_EQ(StrCasePartner(0xC9, sfLatin1), 0xE9);
  EXPECT_EQ(StrCasePartner(0xE9, sfLatin1), 0xC9);
  // 0xD7 and 0xF7 are 0x20 apart but are the multiplication and division signs. 0xDF and 0xFF are
  // letters whose capitals are not in Latin-1. Each must stay its own partner.
  for (unsigned char c : {0xD7, 0xF7, 0xDF, 0xFF}) EXPECT_EQ(StrCasePartner(c, sfLatin1), c);
}

TEST(Strings, CountChar) {
  // The carriage returns are at 1, 4, 8 and 9 of eleven characters. Backward from 5 meets the ones
  // at 4 and 1, and sfNegate counts the other seven.
  const std::string s = "a\rbb\rccc\r\rd";
  EXPECT_EQ(StrCountChar(s, 0, -1, '\r', 0), 4);
  EXPECT_EQ(StrCountChar(s, 2, -1, '\r', 0), 3);
  EXPECT_EQ(StrCountChar(s, 5, -1, '\r', sfBackward), 2);
  EXPECT_EQ(StrCountChar(s, 0, 5, '\r', 0), 2);
  EXPECT_EQ(StrCountChar(s, 0, -1, '\r', sfNegate), 7);
  EXPECT_EQ(StrCountChar("aAbA", 0, -1, 'a', sfIgnoreCase), 3);
  // An empty text gives the code strEmpty, so a caller must tell that apart from a count.
  EXPECT_EQ(StrCountChar("", 0, -1, 'a', 0), strEmpty);
}

TEST(Strings, FindCharRanges) {
  // Nine characters: spaces at 0, 1, 4, 7 and 8, a and b at 2 and 3, c and d at 5 and 6.
  const std::string s = "  ab cd  ";
  struct Case {
    int32_t start, count;
    char ch;
    uint32_t flags;
    int32_t want;
  };
  // The count limits the positions examined in the direction of the search. Backward from 7, a
  // count of 2 covers 7 and 6 and misses the a, while 6 reaches down to 2. With sfFromEnd the
  // start is measured from the last character: 2 becomes 8 - 2 = 6.
  const Case cases[] = {
      {3, -1, ' ', 0, 4},
      {-1, -1, ' ', sfWrap, 8},
      {-1, -1, ' ', 0x30004, 6},
      {9, -1, ' ', 0, strOutside},
      {0, -1, ' ', 0x20004, 2},
      {4, -1, ' ', 0x20005, 3},
      {9, -1, ' ', sfBackward, 8},  // backward alone rescues an outside start
      {9, -1, 'a', sfFromEnd, 2},   // from the end alone: the first character, forward
      {-1, -1, 'a', sfBackward | sfFromEnd, strOutside},
      {-1, -1, ' ', sfBackward | sfFromEnd | sfWrap,
       0},  // reversed to a forward scan from position 0
      {0, 2, 'a', 0, strNotFound},
      {0, 1, 'B', sfIgnoreCase, strNotFound},
      {0, -1, 'B', sfIgnoreCase, 3},
      {4, -1, 'c', sfFromEnd, 5},               // first position 4, forward
      {2, -1, 'c', sfFromEnd, strNotFound},     // first position 6, forward
      {2, -1, 'c', sfFromEnd | sfBackward, 5},  // first position 6, backward
      {7, 2, 'a', sfBackward, strNotFound},
      {7, 6, 'a', sfBackward, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrFindChar(s, c.start, c.count, c.ch, c.flags), c.want)
        << "start " << c.start << " flags " << std::hex << c.flags;
  }
  EXPECT_EQ(StrFindChar("", 0, -1, ' ', 0), strEmpty);
  // The negated white-space search also skips tabs and line ends.
  EXPECT_EQ(StrFindChar(" \t\r\nx", 0, -1, ' ', sfWhite | sfNegate), 4);
  // Without sfWhite only the given space is skipped, so the tab at 1 is already a hit.
  EXPECT_EQ(StrFindChar(" \t\r\nx", 0, -1, ' ', sfNegate), 1);
}

TEST(Strings, FindSet) {
  // The third text is a set of characters, not a word: c at 2 is found before A at 3.
  EXPECT_EQ(StrFind("abcABCabc", 0, -1, "cA", 0), 2);
  EXPECT_EQ(StrFind("abcABCabc", 0, -1, "CA", sfIgnoreCase), 0);
  // sfWhite adds white space to the set, so the tab at 1 is found before the x at 3.
  EXPECT_EQ(StrFind("a\tbxc", 0, -1, "x", sfWhite), 1);
  EXPECT_EQ(StrFind("a\tbxc", 0, -1, "x", 0), 3);
  EXPECT_EQ(StrFind("abcABCabc", 0, -1, "abc", sfNegate), 3);
  // With case ignored every letter of the text belongs to the set, and nothing is left for the
  // negated search.
  EXPECT_EQ(StrFind("abcABCabc", 0, -1, "abc", sfNegate | sfIgnoreCase), strNotFound);
  EXPECT_EQ(StrFind("ab \tcd", 0, -1, "ab", sfNegate | sfWhite), 4);
  EXPECT_EQ(StrFind("abcABCabc", -1, -1, "A", sfWrap), 3);  // backward from the end
  EXPECT_EQ(StrFind("x\xC9y", 0, -1, "\xE9", sfIgnoreCase), strNotFound);
  EXPECT_EQ(StrFind("x\xC9y", 0, -1, "\xE9", sfIgnoreCase | sfLatin1), 1);
  EXPECT_EQ(StrFind("abc", 0, -1, "", 0), strEmpty);
  EXPECT_EQ(StrFind("", 0, -1, "a", 0), strEmpty);
  EXPECT_EQ(StrFind("abc", 5, -1, "a", 0), strOutside);
}

namespace {

// Records every candidate offered and accepts none, or the one at data.
struct Offers {
  std::vector<int32_t> positions;
  std::vector<StrMatchInfo> matches;
  StrRangeInfo range;
  // No position is negative, so -1 accepts nothing.
  int32_t accept = -1;
};

// The data argument carries a pointer to the test's Offers, which must outlive the search. The
// records are copied so that they can be examined after the search returns; range keeps the one
// from the latest call.
bool Record(const StrMatchInfo& match, const StrRangeInfo& range, intptr_t data) {
  auto* offers = reinterpret_cast<Offers*>(data);
  offers->positions.push_back(match.position);
  offers->matches.push_back(match);
  offers->range = range;
  return match.position == offers->accept;
}

}  // namespace

TEST(Strings, FindFilteredOffersEveryOccurrence) {
  const std::string s = "abababab";
  Offers fwd;
  EXPECT_EQ(StrFindFiltered(s, 0, -1, "aba", 0, Record, reinterpret_cast<intptr_t>(&fwd)),
            strNotFound);
  // The occurrences overlap, so a refused candidate must move the search on by less than the
  // length of the pattern.
  EXPECT_EQ(fwd.positions, (std::vector<int32_t>{0, 2, 4}));  // 6 does not fit

  Offers back;
  EXPECT_EQ(StrFindFiltered(s, 7, -1, "aba", sfBackward | sfWrap, Record,
                            reinterpret_cast<intptr_t>(&back)),
            strNotFound);
  EXPECT_EQ(back.positions, (std::vector<int32_t>{4, 2, 0}));
  // The records the filter sees: candidate 4 is the fourth position examined, 4 remain after it.
  EXPECT_EQ(back.matches[0].candidate, s.data() + 4);
  // Backward from 7 the search examines 7, 6, 5 and then 4, which leaves the four positions 3 to
  // 0.
  EXPECT_EQ(back.matches[0].examined, 4);
  EXPECT_EQ(back.matches[0].remaining, 4);
  EXPECT_EQ(back.range.text, s.data());
  EXPECT_EQ(back.range.rangeStart, s.data() + 7);
  EXPECT_EQ(back.range.length, 8);
  EXPECT_EQ(back.range.first, 7);
  EXPECT_EQ(back.range.count, 8);
  EXPECT_EQ(back.range.flags, uint32_t{sfBackward});

  Offers pick;
  // The occurrence at 0 is refused and the one at 2 accepted, which ends the search: 4 is not
  // offered.
  pick.accept = 2;
  EXPECT_EQ(StrFindFiltered(s, 0, -1, "aba", 0, Record, reinterpret_cast<intptr_t>(&pick)), 2);
  EXPECT_EQ(pick.positions, (std::vector<int32_t>{0, 2}));

  // A wrapped search reports its direction to the filter without sfWrap.
  Offers wrapped;
  StrFindFiltered(s, -1, -1, "ab", sfWrap, Record, reinterpret_cast<intptr_t>(&wrapped));
  EXPECT_EQ(wrapped.range.flags, uint32_t{sfBackward});
  EXPECT_EQ(wrapped.positions, (std::vector<int32_t>{6, 4, 2, 0}));

  // With no filter the first occurrence is taken.
  EXPECT_EQ(StrFindFiltered("xAbAB", 0, -1, "ab", sfIgnoreCase, nullptr, 0), 1);
  EXPECT_EQ(StrFindFiltered("xAbAB", 0, -1, "ab", 0, nullptr, 0), strNotFound);
  // A count of 1 allows a match to begin at 0 alone, and "bc" begins at 1.
  EXPECT_EQ(StrFindFiltered("abc", 0, 1, "bc", 0, nullptr, 0), strNotFound);
  EXPECT_EQ(StrFindFiltered("abc", 1, 1, "bcd", 0, nullptr, 0), strNotFound);
  EXPECT_EQ(StrFindFiltered("abc", 0, -1, "", 0, nullptr, 0), strEmpty);
  EXPECT_EQ(StrFindFiltered("", 0, -1, "a", 0, nullptr, 0), strEmpty);
}

TEST(Strings, ReplaceAll) {
  struct Case {
    std::string s;
    int32_t start, count;
    std::string pattern, replacement;
    uint32_t flags;
    std::string want;
  };
  // The count limits where an occurrence may begin, not where it ends: in "abcabc" a count of 4
  // still admits the one at 3. Inserted text is not searched again, so replacing a with aa comes
  // to an end, and "aaaa" holds two separate matches of aa.
  const Case cases[] = {
      {"a%FILE%b%file%c", 0, -1, "%FILE%", "X", sfIgnoreCase, "aXbXc"},
      {"a%FILE%b%file%c", 0, -1, "%FILE%", "X", 0, "aXb%file%c"},
      {"abcabc", 0, 4, "abc", "X", 0, "XX"},  // the second occurrence begins inside the range
      {"abcabc", 0, 3, "abc", "X", 0, "Xabc"},
      {"aaaa", 0, -1, "aa", "b", 0, "bb"},
      {"aXa", 0, -1, "a", "aa", 0, "aaXaa"},
      {"a,b,c", 0, -1, ",", "", 0, "abc"},
      {"abcabc", 2, -1, "abc", "-", 0, "abc-"},
      {"abab", 3, -1, "ab", "x", sfBackward, "xx"},
      {"abc", 0, -1, "zz", "x", 0, "abc"},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    StrReplaceAll(s, c.start, c.count, c.pattern, c.replacement, c.flags);
    EXPECT_EQ(s, c.want) << c.s << " " << c.pattern;
  }
  std::string s = "abc";
  EXPECT_EQ(StrReplaceAll(s, 0, -1, "", "x", 0), strEmpty);
  EXPECT_EQ(StrReplaceAll(s, 7, -1, "a", "x", 0), strOutside);
  EXPECT_EQ(s, "abc");
  // The pattern refers to the string being changed, so its text must not be lost while the
  // replacement is made.
  EXPECT_EQ(StrReplaceAll(s, 0, -1, s, "x", 0), 1);  // the pattern may be the subject itself
  EXPECT_EQ(s, "x");
}

TEST(Strings, InsertRange) {
  struct Case {
    std::string s, text;
    int32_t position, textStart, textCount;
    std::string want;
    int32_t result;
  };
  // A position outside the string means its end, and the result is where the text was put: 4 in
  // "abc" gives 3. The inserted part is cut to what exists, so a count of 9 from 2 in "WXYZ" gives
  // YZ. The last two rows return a code and leave the string alone.
  const Case cases[] = {
      {"abc", "XY", 1, 0, -1, "aXYbc", 1},
      {"abc", "XY", -1, 0, -1, "abcXY", 3},
      {"abc", "XY", 4, 0, -1, "abcXY", 3},
      {"abc", "XY", 3, 0, -1, "abcXY", 3},
      {"", "XY", 0, 0, -1, "XY", 0},
      {"abc", "WXYZ", 0, 1, 2, "XYabc", 0},
      {"abc", "WXYZ", 0, 2, 9, "YZabc", 0},
      {"abc", "", 0, 0, -1, "abc", strEmpty},
      {"abc", "XY", 0, 2, -1, "abc", strOutside},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    EXPECT_EQ(StrInsertRange(s, c.text, c.position, c.textStart, c.textCount), c.result)
        << c.s << "+" << c.text;
    EXPECT_EQ(s, c.want);
  }
  std::string s = "abc";
  // The text must be taken as it was before the insertion: a, then abc, then bc.
  StrInsert(s, s, 1);  // inserting a string into itself
  EXPECT_EQ(s, "aabcbc");
}

TEST(Strings, DeleteAndCopyRanges) {
  struct Case {
    int32_t start, count;
    uint32_t flags;
    std::string deleted, copied;
  };
  // Deleting and copying resolve a range alike, so what one removes the other returns. Backward
  // ranges are copied in reading order: start 4 and count 3 covers 4, 3 and 2 and gives "llo".
  // With sfFromEnd start 2 is 10 - 2 = 8, and the count of 5 is cut to the three characters left.
  const Case cases[] = {
      {2, 5, 0, "Heorld", "llo W"},
      {3, -1, 0, "Hel", "lo World"},
      {2, 5, sfBackward, "lo World", "Hel"},
      {2, 5, sfFromEnd, "Hello Wo", "rld"},
      {4, 3, sfBackward, "He World", "llo"},
      {2, 3, sfFromEnd | sfBackward, "Hello ld", "Wor"},
      {-1, 3, sfWrap, "Hello Wo", "rld"},
      {-1, 2, 0, kHello, ""},
      {11, 2, 0, kHello, ""},
      {0, 0, 0, kHello, ""},
  };
  for (const Case& c : cases) {
    std::string s = kHello;
    const int32_t deleted = StrDeleteRange(s, c.start, c.count, c.flags);
    EXPECT_EQ(s, c.deleted) << c.start << "," << c.count << " flags " << c.flags;
    // Old content must be gone afterwards, also in the rows where nothing is copied.
    std::string dest = "old";
    const int32_t copied = StrCopyRange(kHello, c.start, c.count, c.flags, dest);
    EXPECT_EQ(dest, c.copied) << c.start << "," << c.count << " flags " << c.flags;
    EXPECT_EQ(deleted, copied);
  }
  std::string s = kHello;
  // Without sfWrap a start of -1 is outside the string and does not mean the end.
  EXPECT_EQ(StrDeleteRange(s, -1, 2, 0), strOutside);
  EXPECT_EQ(StrCopyRange("", 0, -1, 0, s), strEmpty);
  EXPECT_EQ(s, "");
  s = kHello;
  StrCopyRange(s, 6, -1, 0, s);  // the destination may be the subject
  EXPECT_EQ(s, "World");
}

TEST(Strings, DeleteRunAndTrim) {
  struct Case {
    std::string s;
    int32_t start;
    char ch;
    uint32_t flags;
    std::string want;
  };
  // The run must begin at the start position and ends at the first character that does not match.
  // With sfWhite the control character \x01 is removed along with the tab. The literals are split
  // because a and b are hexadecimal digits and would otherwise become part of the \x01 escape.
  const Case cases[] = {
      {"xx\t\x01"
       "ab",
       0, 'x', sfWhite, "ab"},
      {"xx\t\x01"
       "ab",
       0, 'x', 0,
       "\t\x01"
       "ab"},
      {"xXxab", 0, 'x', sfIgnoreCase, "ab"},
      {"ab \tx", 0, 'x', sfNegate, "x"},
      {"abxx", -1, 'x', sfWrap, "ab"},
      {"abxx", 3, 'x', sfBackward, "ab"},
      {"abxx", 1, 'x', 0, "abxx"},  // the character at the start does not match
      {"abxxa", 2, 'x', 0, "aba"},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    StrDeleteRun(s, c.start, c.ch, c.flags);
    EXPECT_EQ(s, c.want) << c.s;
  }
  struct TrimCase {
    std::string s, want;
  };
  // StrTrim removes spaces alone: a tab stops it, and spaces behind the tab stay.
  const TrimCase trims[] = {
      {"  ab c  ", "ab c"}, {"\t ab \t", "\t ab \t"}, {" \tab\t ", "\tab\t"}, {"   ", ""}, {"", ""},
      {"ab", "ab"},
  };
  for (const TrimCase& c : trims) {
    std::string s = c.s;
    StrTrim(s);
    EXPECT_EQ(s, c.want) << "[" << c.s << "]";
  }
  std::string s = "--a--";
  StrTrimLeft(s, '-');
  EXPECT_EQ(s, "a--");
  StrTrimRight(s, '-');
  EXPECT_EQ(s, "a");
}

TEST(Strings, SwapRanges) {
  struct Case {
    int32_t s1, c1, s2, c2;
    std::string want;
  };
  // The ranges may differ in length and come in either order: bc and fgh change places around de
  // in the first two rows. Overlapping ranges, such as 1 to 3 and 2 to 4, have no clear result, so
  // the string stays as it was.
  const Case cases[] = {
      {1, 2, 5, 3, "afghdebcij"},  {5, 3, 1, 2, "afghdebcij"}, {1, 2, 1, 2, "abcdefghij"},
      {0, 1, 9, 1, "jbcdefghia"},  {0, 2, 2, 3, "cdeabfghij"},  // adjacent ranges
      {0, 2, -1, 5, "cdefghijab"},  // an outside start is the end: the range moves there
      {8, -1, 0, 1, "ijbcdefgha"},  // count -1 runs to the end
      {1, 3, 2, 3, "abcdefghij"},   // overlapping: refused
  };
  for (const Case& c : cases) {
    std::string s = "abcdefghij";
    StrSwapRanges(s, c.s1, c.c1, c.s2, c.c2);
    EXPECT_EQ(s, c.want) << c.s1 << "," << c.c1 << " " << c.s2 << "," << c.c2;
  }
}

TEST(Strings, Unescape) {
  struct Case {
    std::string s;
    uint32_t flags;
    std::string want;
  };
  // Digits are read until one does not fit, and the value is kept modulo 256. 10^40 is a multiple
  // of 256, so forty nines give 255. An unknown escape such as |N, or a lone mark at the end,
  // stays in the text. With sfCrLf both |n and |r become a carriage return and line feed.
  const Case cases[] = {
      {"a|nb", sfCrLf, "a\r\nb"},
      {"a|nb", 0, "a\nb"},
      {"a|rb", sfCrLf, "a\r\nb"},
      {"a|rb", 0, "a\rb"},
      {"a|#39b|#39", sfCrLf, "a'b'"},
      {"|||n", sfCrLf, "|\r\n"},
      {"a|", sfCrLf, "a|"},
      {"a|Nb", sfCrLf, "a|Nb"},
      {"|a|b|t|v|f", 0, "\a\b\t\v\f"},
      {"|x41|X4a|xz", 0, "AJz"},  // no digit: the escape gives nothing
      {"|#39;", 0, "';"},
      {"|#0x", 0, std::string("\0x", 2)},
      {"|#321", 0, "A"},                                // 321 modulo 256 = 65
      {"|#" + std::string(40, '9') + "!", 0, "\xFF!"},  // 10^40 - 1 modulo 256
      {"|x" + std::string(30, 'f'), 0, "\xFF"},
      {"|'|\"|?||", 0, "'\"?|"},
      {"|#", 0, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    StrUnescape(s, 0, -1, '|', c.flags);
    EXPECT_EQ(s, c.want) << c.s;
  }
  // Only escapes that begin in the range are translated.
  std::string s = "|n|n|n";
  // The range covers positions 2 and 3, which is the second escape; its neighbours stay as they
  // are.
  StrUnescape(s, 2, 2, '|', 0);
  EXPECT_EQ(s, "|n\n|n");
  s = "";
  EXPECT_EQ(StrUnescape(s, 0, -1, '|', 0), strEmpty);
}

TEST(Strings, SharedValuesStayIntact) {
  // The edits work in place on a copy. If strings shared their storage, an edit that did not
  // separate them first would change this constant as well.
  static const std::string kConstant = "  constant  ";
  std::string s = kConstant;
  StrTrim(s);
  StrReplaceAll(s, 0, -1, "con", "in", 0);
  EXPECT_EQ(s, "instant");
  EXPECT_EQ(kConstant, "  constant  ");
}
