// Tests of the answer readers: typed-ahead items, modes, "/" and empty items, errors, macros.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/state.h"
#include "suite/runtime/text.h"
#include "tests/suite/dialogue/terminal_fixture.h"
#include "tests/suite/runtime/test_platform.h"

namespace tarq {
namespace {

using AnswersTest = testing_support::TerminalTest;

// One reader call: kind S (GETSTR into an 8-character field), I (GETINT) or R (GETREL), its
// mode, the value it holds on entry and the value expected back (texts without trailing blanks).
struct Call {
  char kind;
  int mode;
  std::string before;
  std::string after;
};

// One input, fed once, and the calls that use it up in order. What a call leaves of a line, or a
// slash still pending, carries over to the next call, so the rows of a sequence cannot be
// reordered or checked alone.
struct Sequence {
  std::string name;
  std::string input;
  std::vector<Call> calls;
  int prompts;  // how many times the prompt "Q" was shown
};

// Makes the call and returns its result as text, so that all kinds compare alike. The variable is
// loaded from before because some answers leave it as it stands: a slash met with before "9" must
// give "9" back.
std::string runCall(const Call& c) {
  switch (c.kind) {
    case 'S': {
      std::string s = pad(c.before, 8);
      GETSTR("Q", c.mode, s);
      // Checked before trimming, which would hide a reader that changed the length of the field.
      EXPECT_EQ(s.size(), 8u);
      return std::string(rtrim(s));
    }
    case 'I': {
      int v = std::atoi(c.before.c_str());
      GETINT("Q", c.mode, v);
      return std::to_string(v);
    }
    default: {
      float v = std::strtof(c.before.c_str(), nullptr);
      GETREL("Q", c.mode, v);
      char text[32];
      // %g rounds to six significant digits, so the float nearest to 0.0015 prints as "0.0015" and
      // 1E38 as "1e+38".
      std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
      return text;
    }
  }
}

// Counts prompts by their exact form with the blank in front. Two prompts in a row, " Q > Q >",
// give hits at 0 and 4, so n is 2.
int countPrompts(const std::string& shown) {
  int n = 0;
  for (auto p = shown.find(" Q >"); p != std::string::npos; p = shown.find(" Q >", p + 1)) ++n;
  return n;
}

// Covers how the mode decides what an empty or exhausted line means. With "1,,3", a text call in
// mode 2 keeps "old" at the empty item and then reads 3, while in mode 1 it drops the 3 and
// prompts for a new line. After the last item, mode 2 blanks a text but keeps a number, both
// without a prompt.
TEST_F(AnswersTest, ReaderSequences) {
  const Sequence cases[] = {
      {"slash keeps the rest of the line",
       "3 4.5 /\n",
       {{'R', 1, "9", "3"}, {'R', 1, "9", "4.5"}, {'R', 1, "9", "9"}, {'R', 1, "8", "8"}},
       1},
      {"slash behind a value", "7/\n", {{'I', 1, "5", "7"}, {'I', 1, "5", "5"}}, 1},
      {"pending slash outlives further items",
       "1/ 2 3\n",
       {{'I', 1, "0", "1"},
        {'I', 1, "9", "9"},
        {'I', 2, "8", "8"},
        {'S', 1, "x", "2"},
        {'I', -1, "0", "3"}},
       1},
      {"mode -1 passes a pending slash",
       "5/ 6\n",
       {{'R', 1, "0", "5"}, {'R', 1, "1", "1"}, {'R', -1, "0", "6"}},
       1},
      {"empty items between commas, integers",
       "1,,3\n",
       {{'I', 1, "0", "1"}, {'I', 1, "-4", "-4"}, {'I', 1, "0", "3"}},
       1},
      {"empty items between commas, mode 2",
       "1,,3\n",
       {{'I', 2, "0", "1"}, {'I', 2, "-4", "-4"}, {'I', 2, "0", "3"}, {'I', 2, "6", "6"}},
       1},
      {"empty item, text in mode 2",
       "1,,3\n",
       {{'S', 2, "old", "1"}, {'S', 2, "old", "old"}, {'S', 2, "old", "3"}, {'S', 2, "old", ""}},
       1},
      {"empty item, text in mode 1 reads a new line",
       "1,,3\nx\ny\n",
       {{'S', 1, "old", "1"}, {'S', 1, "old", "x"}, {'S', 1, "old", "y"}},
       3},
      {"line beginning with a comma keeps the text", ",a\n", {{'S', 1, "old", "old"}}, 1},
      {"empty line: text blank", "\n", {{'S', 1, "old", ""}}, 1},
      {"empty line: number asks again", "\n\n42\n", {{'I', 1, "5", "42"}}, 3},
      {"empty line: number in mode 0 and -1",
       "\n7\n\n8\n",
       {{'I', 0, "5", "7"}, {'R', -1, "5", "8"}},
       4},
      {"empty line: mode 2 keeps the default", "\n", {{'I', 2, "5", "5"}, {'R', 2, "2", "2"}}, 1},
      {"mode 2 reads the first line of the run", "4\n", {{'I', 2, "0", "4"}}, 1},
      {"mode 0 always reads a new line", "1 2\n3\n", {{'I', 0, "0", "1"}, {'I', 0, "0", "3"}}, 2},
      {"exhausted line in mode 1 asks again",
       "4 ! 5\n6\n",
       {{'I', 1, "0", "4"}, {'I', 1, "0", "6"}},
       2},
      {"tabs and commas separate",
       "1\t2, 3\n",
       {{'I', 1, "0", "1"}, {'I', 1, "0", "2"}, {'I', 1, "0", "3"}},
       1},
      {"free-format numbers",
       "C-60 1.5-3 3/4 -S30 t45\n",
       {{'R', 1, "0", "-0.5"},
        {'R', 1, "0", "0.0015"},
        {'R', 1, "0", "0.75"},
        {'R', 1, "0", "-0.5"},
        {'R', 1, "0", "1"}},
       1},
      {"fraction behind a value", "3/ 4\n", {{'R', 1, "0", "3"}, {'R', 1, "2", "2"}}, 1},
      {"text keeps its slash for a number",
       "abc/ 5\n",
       {{'S', 1, "", "abc"}, {'I', 1, "9", "9"}, {'S', 1, "", "5"}},
       1},
      {"text is cut to its field", "abcdefghijk\n", {{'S', 1, "", "abcdefgh"}}, 1},
      {"a lone slash for text", "/\n", {{'S', 1, "old", "/"}}, 1},
      {"bad integer asks again", "abc 9\n12\n", {{'I', 1, "5", "12"}}, 2},
      {"bad real asks again", "1.2.3\n2\n", {{'R', 1, "5", "2"}}, 2},
      {"huge exponent is no real", "1E40\n1E38\n", {{'R', 1, "5", "1e+38"}}, 2},
      {"last column of the line is never an item",
       std::string(254, ' ') + "12\n3\n",
       {{'I', 1, "5", "3"}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the typed-ahead rest and any pending slash of the previous case, which could otherwise
    // answer the first call of this one.
    resetDialogueState();
    feed(c.input);
    // Reading the output also empties it, so the count below covers this case alone.
    shown();
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(runCall(c.calls[i]), c.calls[i].after);
    }
    EXPECT_EQ(countPrompts(shown()), c.prompts);
  }
}

// Integer items: an optional sign and digits within 32 bits and 99 characters; anything else
// draws the error message and the prompt again, answered here with 7.
TEST_F(AnswersTest, IntegerItems) {
  // A value of 0 marks an item that must be refused, so an accepted zero cannot be listed here.
  // The length limit is tested from both sides: 98 zeros and a 5 make 99 characters and pass, 99
  // zeros and a 5 make 100 and fail. The lowest value is written as a difference because
  // 2147483648 does not fit an int.
  const std::pair<std::string, int> cases[] = {
      {"7", 7},
      {"-12", -12},
      {"+3", 3},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {std::string(98, '0') + "5", 5},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"+", 0},
      {"-", 0},
      {"1.5", 0},
      {"1e3", 0},
      {"12a", 0},
      {"1-2", 0},
      {std::string(99, '0') + "5", 0},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    resetDialogueState();
    feed(text + "\n7\n");
    shown();
    int v = 5;
    GETINT("Q", 1, v);
    const bool error = shown().find("Error in the string") != std::string::npos;
    // The row "7" expects the same number as the retry answer, so the value alone cannot tell
    // acceptance from refusal; the message is checked as well.
    EXPECT_EQ(v, error ? 7 : value);
    EXPECT_EQ(error, value == 0);
  }
}

// A bad item discards the rest of its line: the 5 behind "12x" is not used, and the second prompt
// takes 7. The message shows the token padded to 255 characters, without the 5.
TEST_F(AnswersTest, ErrorMessageShowsTheWholeToken) {
  feed("12x 5\n7\n");
  int v = 3;
  GETINT("Q", 1, v);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(shown(), " Q > Error in the string: \a\n " + pad("12x", 255) + "\n Q >");
}

TEST_F(AnswersTest, DampingFactorUntilInRange) {
  feed("12\n-1\n3\n");
  int damp = 0;
  RDDAMP("Profile", damp);
  EXPECT_EQ(damp, 3);
  const std::string q = " Enter new Profile damping factor (0 to 9) >";
  // The refused answers 12 and -1 draw only the prompt again, with no message between.
  EXPECT_EQ(shown(), q + q + q);

  feed("/\n");  // a default in range is kept
  // The reset clears what the readers remember, not the fed input, so the "/" is still there to be
  // read.
  resetDialogueState();
  damp = 4;
  RDDAMP("Profile", damp);
  EXPECT_EQ(damp, 4);
}

// The same readers give the same answers from a recorded macro as from the terminal.
TEST_F(AnswersTest, RecordedAnswersReplayTheSame) {
  const std::string mac = path("session.mac");
  // The six calls take 3, 4.5 and the slash from the first line and "name" from the second. The
  // integer call then meets an empty line, asks again and reads 1 from "1,,3"; the last call keeps
  // its 0 at the empty item. The after fields stay empty because the results are compared as a
  // whole.
  const auto session = [] {
    std::vector<std::string> got;
    for (const Call& c : {Call{'R', 1, "9", ""}, Call{'R', 1, "9", ""}, Call{'R', 1, "9", ""},
                          Call{'S', 1, "", ""}, Call{'I', 1, "0", ""}, Call{'I', 1, "0", ""}})
      got.push_back(runCall(c));
    return got;
  };
  feed("@M\n" + mac + "\n3 4.5 /\nname ! the file\n\n1,,3   \n@Q\ndone\n");
  const auto typed = session();
  EXPECT_EQ(typed, (std::vector<std::string>{"3", "4.5", "9", "name", "1", "0"}));
  std::string line(4, ' ');
  GETLIN("Q", line);  // "@Q" ends the recording
  EXPECT_EQ(line, "done");
  // Lines are recorded as typed, comment included, but with trailing blanks cut and the empty line
  // stored as one blank. The commands and the file name are not recorded.
  EXPECT_EQ(slurp(mac), tarq::test::textLines("3 4.5 /\nname ! the file\n \n1,,3\n"));

  // The typed session ends with the 3 of "1,,3" unread; the reset keeps such a remainder out of
  // the replay.
  resetDialogueState();
  feed("@R\n" + mac + "\n");
  // The terminal holds only the command and the file name this time, so the answers must come from
  // the macro.
  EXPECT_EQ(session(), typed);
}

}  // namespace
}  // namespace tarq
