// Scripted sessions: the test driver runs reader calls with the answers piped on its stdin.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

struct Outcome {
  int status;  // exit status, or -1 when the driver did not exit normally
  // Holds standard error too, since run sends both streams to one file.
  std::string out;
};

// Makes one shell word of s, so that the bars, grave accents and dollar signs in the calls reach
// the driver unchanged. A single quote closes the word, is added escaped and opens it again: it's
// becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using tarq::test::slurp;

// Each test has its own scratch directory, which is also the driver's working directory, so a
// relative name such as run.mac ends up there and is removed with it.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/tarq-session-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the driver in the scratch directory with answers piped on stdin.
  Outcome run(const std::string& answers, const std::vector<std::string>& calls) {
    // The unnamed stream is closed at the end of this statement, so the answers are on disk before
    // the shell starts.
    std::ofstream(dir_ / "answers.txt", std::ios::binary) << answers;
    // The driver stands last in the pipeline, which makes its exit status the one the shell
    // returns.
    std::string cmd = "cd " + quote(dir_.string()) + " && cat answers.txt | " + quote(TARQ_PROBE);
    for (const auto& c : calls) cmd += " " + quote(c);
    cmd += " > out.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out.txt")};
  }

  std::filesystem::path dir_;
};

// The slash keeps Count at 2, yet Name still reads "word" behind it, so the first line serves four
// calls with one prompt. Another is asked three times: for the empty line, for x7 and for 12. In
// the last line the empty item leaves Skip at 8.
TEST_F(SessionTest, TypedAheadAnswersAndErrors) {
  const Outcome r = run("3 4.5 / word\n\nx7\n12 ! comment\nC-60,,1.5-3\n",
                        {"R1:Enter the cell edge| (in A)`hidden:1", "R1:Next:9", "I1:Count:2",
                         "S1:Name", "I1:Another:5", "R1:Angle:0", "R2:Skip:8", "R2:Small:0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " Enter the cell edge\n  (in A) > = 3\n"
            " = 4.5\n"
            " = 2\n"
            " = [word    ]\n"
            " Another > Another > Error in the string: \a\n " +
                std::string("x7") + std::string(253, ' ') +
                "\n Another > = 12\n"
                " Angle > = -0.5\n"
                " = 8\n"
                " = 0.0015\n");
}

// Each macro line replayed is echoed behind the prompt.
TEST_F(SessionTest, MacroRecordedAndReplayed) {
  const Outcome r = run("@M\nrun.mac\n2 3\n@Q\nnext\n@R\nrun.mac\n",
                        {"I1:A:0", "I1:B:0", "S1:After", "I1:C:0", "I1:D:0"});
  EXPECT_EQ(r.status, 0);
  // The name run.mac has 7 characters and is padded to 80, hence the 73 blanks. B and D show no
  // prompt because they take the 3 left on the line.
  EXPECT_EQ(r.out,
            " A > Enter the name of your macro file:  A > = 2\n"
            " = 3\n"
            " After > After > = [next    ]\n"
            " C > Enter the name of your macro file:  The commands will be read from run.mac" +
                std::string(73, ' ') + "\n C > 2 3\n = 2\n = 3\n");
  EXPECT_EQ(slurp(dir_ / "run.mac"), "2 3\n");
}

// A system command that reads its input gets nothing, so the piped answers behind it, also
// those not yet buffered by the dialogue, stay for the dialogue.
TEST_F(SessionTest, SystemCommandCannotEatAnswers) {
  const Outcome r =
      run("cat > eaten.txt\n" + std::string(9000, 'x') + "\n77\n", {"$", "L:Long", "I1:Last:0"});
  EXPECT_EQ(r.status, 0);
  // Long keeps 20 of the 9000 characters and the rest of that line is skipped, so Last gets 77.
  EXPECT_EQ(r.out, " Enter system command > = done\n Long > = [" + std::string(20, 'x') +
                       "]\n Last > = 77\n");
  EXPECT_EQ(slurp(dir_ / "eaten.txt"), "");
}

// One failed read only repeats the question; the second stops the run, which is why the prompts in
// the tails come twice. After none.mac is not found, the name is asked for again and the input
// ends there.
TEST_F(SessionTest, EndOfInputStopsWithFailure) {
  struct C {
    std::string answers;
    std::vector<std::string> calls;
    std::string tail;
  };
  const C cases[] = {
      {"1\n", {"I1:A:0", "I1:B:0"}, " B > B > *** Input/output error  -1 on channel  5\n"},
      {"@R\nnone.mac\n",
       {"S1:A"},
       " Enter the name of your macro file:  *** Input/output error  -1 on channel  5\n"},
      {"@R\n",
       {"L:A"},
       " Enter the name of your macro file:  *** Input/output error  -1 on channel  5\n"},
      {"",
       {"D:Profile:12"},
       " Enter new Profile damping factor (0 to 9) > Enter new Profile"
       " damping factor (0 to 9) > *** Input/output error  -1 on channel  5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    const Outcome r = run(c.answers, c.calls);
    EXPECT_EQ(r.status, 1);
    // A shorter output would make the subtraction below wrap round and substr throw, so the test
    // stops here instead.
    ASSERT_GE(r.out.size(), c.tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.tail.size()), c.tail);
  }
}

}  // namespace
