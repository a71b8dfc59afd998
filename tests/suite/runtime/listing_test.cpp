// Listing output: page length from LENPAGE, banner box, page headers and line counting.
#include "suite/runtime/listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "tests/suite/runtime/test_platform.h"
#include "tests/suite/store/store_fixture.h"

using namespace tarq;

namespace {

// The platform name as page headers and banners show it ("Linux" or "Win32").
const std::string kOs(PLATFORM_TEXT.substr(0, 5));

// Fixture that gives each test a newly created listing on channel kUnit and reads the written text
// back from disk.
class Listing : public tarq::test::StoreDir {
 protected:
  void SetUp() override {
    StoreDir::SetUp();
    // A LENPAGE inherited from the caller's environment could otherwise change the page length
    // that the tests expect.
    tarq::test::unsetEnv("LENPAGE");
    ASSERT_EQ(openUnit(kUnit, path("T.LST"), {OpenStatus::New}), 0);
  }
  void TearDown() override {
    tarq::test::unsetEnv("LENPAGE");
    StoreDir::TearDown();
  }
  // The flush comes first because written lines may still be buffered while the channel is open.
  // An empty file gives no lines, and the last line end adds no extra empty one.
  std::vector<std::string> lines() {
    flushUnit(kUnit);
    std::vector<std::string> out;
    std::stringstream ss(slurp(path("T.LST")));
    for (std::string l; std::getline(ss, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();  // listing lines end in CR LF on Windows
      out.push_back(l);
    }
    return out;
  }
  // Replaces the 20 characters from month to year, so that output can be compared whatever the
  // time; a weekday before them stays.
  static std::string mask(std::string s) {
    static const std::regex date("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    return std::regex_replace(s, date, "<date>");
  }
  static constexpr int kUnit = 12;
};

}  // namespace

TEST_F(Listing, PageLengthFromLenpage) {
  struct Case {
    const char* value;
    int want;
  };
  // "100" gives 10 because only two characters count; blank, non-numeric, zero and negative values
  // fall back to 60.
  for (const Case& c :
       {Case{nullptr, 60}, Case{"45", 45}, Case{"100", 10}, Case{"   ", 60}, Case{"ab", 60},
        Case{"0", 60}, Case{"-5", 60}, Case{"5", 5}, Case{" 7", 7}}) {
    if (c.value)
      tarq::test::setEnv("LENPAGE", c.value);
    else
      tarq::test::unsetEnv("LENPAGE");
    EXPECT_EQ(pageLengthFromEnv(), c.want) << (c.value ? c.value : "unset");
  }
  tarq::test::setEnv("LENPAGE", "45");
  PRGHDR(kUnit, "VELNOR", "x");
  EXPECT_EQ(LSTCOM().pageLength, 45);
}

TEST_F(Listing, BannerForOneShortSegment) {
  PRGHDR(kUnit, "VELNOR", "CAD4 data into a TAR");  // 20 characters: box width 39
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 15u);
  // The margin centres the box: (77 - 39) / 2 = 19, just as width 75 leaves 1 in BannerSegments.
  const std::string m(19, ' ');
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], m + "|" + std::string(41, '-') + "|");
  EXPECT_EQ(l[2], m + "|      Program VELNOR Version " + kOs + "       |");
  EXPECT_EQ(l[3], m + "|           CAD4 data into a TAR          |");
  // This line sets the width: 14 + 1 + 3 + 1 + 20 = 39 characters, more than the segment's 20. A
  // blank on each side makes the 41 between the bars.
  EXPECT_TRUE(
      std::regex_match(mask(l[4]), std::regex(m + "\\| Distributed on [A-Z][a-z]{2} <date> \\|")));
  EXPECT_EQ(l[5], l[1]);
  EXPECT_EQ(l[6], "");
  EXPECT_EQ(l[7], "        |" + std::string(63, '-') + "|");
  // Only the frame of the second box is checked: 8 blanks, a bar, 63 characters and a bar make 73.
  for (int i = 8; i < 13; ++i) {
    EXPECT_EQ(l[static_cast<std::size_t>(i)].size(), 73u);
    EXPECT_EQ(l[static_cast<std::size_t>(i)].substr(0, 9), "        |");
    EXPECT_EQ(l[static_cast<std::size_t>(i)].back(), '|');
  }
  EXPECT_EQ(l[13], l[7]);
  EXPECT_EQ(l[14], "");
  EXPECT_EQ(LSTCOM().program, "VELNOR  ");
  EXPECT_EQ(LSTCOM().platform, kOs + " ");
  EXPECT_EQ(LSTCOM().lines[kUnit], 15);  // 1 + 6 + 8, as the banner counts them
}

TEST_F(Listing, BannerSegments) {
  // The six segments land on l[3] to l[8], between the program line and the distribution line.
  // When the spare blanks are odd in number, the extra one goes on the left, as for AB.
  PRGHDR(kUnit, "VELNOR", "AB|CDE|A||B|" + std::string(80, 'x'));
  const std::vector<std::string> l = lines();
  // Width 75 (the longest segment, at most 75), margin 1; a segment of 80 is cut to 76.
  for (std::size_t i = 1; i <= 10; ++i) {
    ASSERT_EQ(l[i].size(), 1u + 1u + 77u + 1u) << i;
    EXPECT_EQ(l[i][1], '|');
  }
  EXPECT_EQ(l[3], " |" + std::string(38, ' ') + "AB" + std::string(37, ' ') + "|");
  EXPECT_EQ(l[4], " |" + std::string(37, ' ') + "CDE" + std::string(37, ' ') + "|");
  EXPECT_EQ(l[6], " |" + std::string(77, ' ') + "|");  // the empty segment of A||B
  EXPECT_EQ(l[8], " |" + std::string(1, ' ') + std::string(76, 'x') + "|");
}

TEST_F(Listing, LineCountingAndPageHeader) {
  LSTCOM().title = pad("Test title", 66);
  LSTCOM().program = "VELNOR  ";
  LSTCOM().platform = kOs + " ";
  int flag = -1;
  // With 60 lines to a page, 58 + 2 still fits and writes nothing. 58 + 3 does not: a header is
  // written and the count restarts at its 2 lines plus the 3 requested, giving 5.
  LSTCOM().lines[kUnit] = 58;
  LINCNT(kUnit, 2, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(LSTCOM().lines[kUnit], 60);
  EXPECT_TRUE(lines().empty());
  LSTCOM().lines[kUnit] = 58;
  LINCNT(kUnit, 3, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(LSTCOM().lines[kUnit], 5);
  EXPECT_EQ(LSTCOM().page[kUnit], 1);
  NEWPAG(kUnit);
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 4u);
  // Measured before masking, since "<date>" is shorter than the date: 1 + 66 + 18 + 5 + 2 + 20 + 9
  // = 121.
  EXPECT_EQ(l[0].size(), 121u);
  EXPECT_EQ(mask(l[0]),
            "1" + pad("Test title", 66) + " VELNOR   Version " + kOs + "  <date> Page   1");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2].substr(l[2].size() - 8), "Page   2");
  EXPECT_EQ(LSTCOM().lines[kUnit], 2);
  EXPECT_EQ(LSTCOM().page[6], 0);  // counters are per channel
}

TEST_F(Listing, DatesEnvironmentAndPlatform) {
  EXPECT_TRUE(std::regex_match(
      DATTIM(), std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")));
  EXPECT_TRUE(std::regex_match(
      PRGDAT(), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}")));
  tarq::test::setEnv("TARQ_TEST_VALUE", "abc");
  std::string v(5, '?');
  // Trailing blanks in the name are ignored. The result is 5, not the 3 characters of "abc", and v
  // keeps its size.
  EXPECT_EQ(ENVVAL("TARQ_TEST_VALUE  ", v), 5);
  EXPECT_EQ(v, "abc  ");
  tarq::test::unsetEnv("TARQ_TEST_VALUE");
  // An unset variable also blanks v, so the earlier value cannot linger.
  EXPECT_EQ(ENVVAL("TARQ_TEST_VALUE", v), 0);
  EXPECT_EQ(v, "     ");
  std::string os(6, ' ');
  // The string's own size decides how much of the platform text it receives; any rest is blank.
  OSNAME(os);
  EXPECT_EQ(os, kOs + " ");
  std::string longer(12, ' ');
  OSNAME(longer);
  EXPECT_EQ(longer, std::string(PLATFORM_TEXT) + "   ");
}
