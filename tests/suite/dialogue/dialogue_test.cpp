// Tests of terminal line input: prompts, comments, macro recording and replay, failed reads.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "suite/dialogue/dialogue.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/state.h"
#include "suite/runtime/text.h"
#include "tests/suite/dialogue/terminal_fixture.h"
#include "tests/suite/runtime/test_platform.h"

namespace tarq {
namespace {

using GetlinTest = testing_support::TerminalTest;

const std::string kHelp = "\n " + std::string(80, '-') +
                          "\n The commands for creating and reading a macro file are:"
                          "\n  @M - Create a macro file"
                          "\n       The name of a file to hold the macro will be requested"
                          "\n  @Q - Terminate the macro file"
                          "\n  @R - Open and read a Macro file"
                          "\n       The name of the file containing the macro will be requested"
                          "\n " +
                          std::string(80, '-') + "\n\n";

TEST_F(GetlinTest, PromptLines) {
  struct C {
    std::string prompt, shown;
  };
  const C cases[] = {
      {"Name", " Name >"},
      {"A|B`C", " A\n B >"},  // the grave accent ends the prompt
      {"A|", " A\n   >"},     // an empty last line is one blank
      {"|", "  \n   >"},
      {"", "   >"},
      {"`hidden", "   >"},
      {"Enter the no.| (/ for the last one)", " Enter the no.\n  (/ for the last one) >"},
      {std::string(200, 'x'), " " + std::string(200, 'x') + " >"},  // long lines are shown whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    feed("answer\n");
    std::string line(10, '?');
    GETLIN(c.prompt, line);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(line, "answer    ");
  }
}

TEST_F(GetlinTest, LineIsCutPaddedAndLosesItsComment) {
  struct C {
    std::string input;
    std::size_t length;
    std::string line;
  };
  const C cases[] = {
      {"abcdefgh\n", 5, "abcde"},
      {"ab\n", 5, "ab   "},
      {"ab\r\n", 5, "ab   "},  // one CR is dropped
      {"abc ! note\n", 12, "abc         "},
      {"!all comment\n", 4, "    "},
      {"a!b!c\n", 6, "a     "},
      {"last line without end", 9, "last line"},
      {" @M\n", 4, " @M "},                          // a command behind a blank is an answer
      {"abcde\r\n", 5, "abcde"},                     // the CR behind the last column
      {std::string(4 << 20, 'z') + "\n", 3, "zzz"},  // a line of 4 MB: its rest is skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    feed(c.input);
    std::string line(c.length, '?');
    GETLIN("P", line);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(GetlinTest, UnknownCommandsShowTheHelp) {
  feed("@x\n@\nok\n");
  std::string line(4, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "ok  ");
  EXPECT_EQ(shown(), " P >" + kHelp + " P >" + kHelp + " P >");
}

TEST_F(GetlinTest, StopRecordingWithoutRecording) {
  feed("@q\nok\n");
  std::string line(4, ' ');
  GETLIN("P", line);
  EXPECT_EQ(shown(), " P > You are NOT writing to a macro file!\a\n P >");
}

TEST_F(GetlinTest, RecordAndReplay) {
  const std::string mac = path("answers.mac");
  feed("@m\n" + mac + "\nabc ! note\n\n   x   \n@M\n@Q\nafter\n");
  std::string line(12, '?');
  GETLIN("First", line);
  EXPECT_EQ(line, "abc         ");
  GETLIN("Second", line);
  EXPECT_EQ(line, std::string(12, ' '));
  GETLIN("Third", line);
  EXPECT_EQ(line, "   x        ");
  GETLIN("Fourth", line);  // "@M" while recording, "@Q", then an answer not recorded
  EXPECT_EQ(line, "after       ");
  EXPECT_EQ(shown(),
            " First > Enter the name of your macro file:  First > Second > Third >"
            " Fourth > You are already writing a macro to" +
                pad(mac, 80) +
                "\n"
                " Fourth > Fourth >");
  // One record per answer as typed, trailing blanks cut, an empty answer as one blank.
  EXPECT_EQ(slurp(mac), tarq::test::textLines("abc ! note\n \n   x\n"));

  feed("@R\n" + mac + "\nfrom terminal\n");
  GETLIN("One", line);
  EXPECT_EQ(line, "abc         ");
  GETLIN("Two", line);
  EXPECT_EQ(line, std::string(12, ' '));
  GETLIN("Three", line);
  EXPECT_EQ(line, "   x        ");
  GETLIN("Four", line);
  EXPECT_EQ(line, "from termina");
  EXPECT_EQ(shown(), " One > Enter the name of your macro file:  The commands will be read from " +
                         pad(mac, 80) +
                         "\n One > abc ! note\n Two >  \n Three >    x\n"
                         " Four > The macro file is empty, reading from the terminal is resumed.\n"
                         " Four >");
}

TEST_F(GetlinTest, ReplayRejectsNestingAndMayRecord) {
  const std::string mac = path("outer.mac"), rec = path("inner.mac");
  spit(mac, "@r\n@M\n" + rec + "\nhello\n@Q\n");
  feed("@R\n" + mac + "\nend\n");
  std::string line(8, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "hello   ");
  GETLIN("P", line);
  EXPECT_EQ(line, "end     ");
  EXPECT_EQ(shown(), " P > Enter the name of your macro file:  The commands will be read from " +
                         pad(mac, 80) + "\n P >" + kHelp +
                         " P > Enter the name of your macro file:  P > hello\n"
                         " P > P > The macro file is empty, reading from the terminal is resumed.\n"
                         " P >");
  EXPECT_EQ(slurp(rec), tarq::test::textLines("hello\n"));
}

TEST_F(GetlinTest, ReplayAsksUntilAFileOpensOrQuit) {
  feed("@R\nmissing.mac\nquit\nQUIT now\nok\n");
  std::string line(4, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "ok  ");
  const std::string notFound = " File NOT found!!\a Enter \"QUIT\" to resume terminal input\n";
  const std::string ask = " Enter the name of your macro file: ";
  EXPECT_EQ(shown(), " P >" + ask + notFound + ask + notFound + ask +
                         " Commands will be read from the terminal\n P >");
}

TEST_F(GetlinTest, RecordingRefusesAnExistingFile) {
  const std::string mac = path("keep.mac");
  spit(mac, "precious\n");
  feed("@M\n" + mac + "\nanswer\n@Q\nok\n");
  std::string line(8, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "answer  ");
  GETLIN("P", line);
  EXPECT_EQ(shown(), " P > Enter the name of your macro file:  The file " + mac +
                         " exists already: no macro is recorded.\n P > P > You are NOT writing to"
                         " a macro file!\a\n P >");
  EXPECT_EQ(slurp(mac), "precious\n");
  EXPECT_FALSE(outputLost());  // a refusal, not a failure
}

// A recording that cannot be created (no such folder) is said with the system's reason; the run
// goes on and ends with status 1, as for a listing.
TEST_F(GetlinTest, RecordingThatCannotBeCreatedEndsTheRunWithStatus1) {
  const std::string mac = path("missing") + "/rec.mac";
  feed("@M\n" + mac + "\nanswer\n");
  std::string line(8, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "answer  ");
  EXPECT_NE(shown().find(" The macro file " + mac +
                         " cannot be created (No such file or directory): no macro is recorded."),
            std::string::npos)
      << shown();
  EXPECT_TRUE(outputLost());
  resetRuntimeState();
}

#ifndef _WIN32
// A recording the disk refuses (a file size limit stands in for a full disk) is reported once with
// the file and the reason; the answers go on and the run will end with status 1.
TEST_F(GetlinTest, ARecordingThatCannotBeWrittenIsReportedOnce) {
  const std::string mac = path("big.mac");
  feed("@M\n" + mac + "\nabcdefghijklmnopqrstuvwxyz\n@Q\nok\n");
  // The terminal shown in memory, where the limit does not reach.
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* mem = ::open_memstream(&buf, &len);
  bindTerminal(in_, mem);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string line(40, ' ');
  GETLIN("P", line);
  GETLIN("P", line);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  bindTerminal(nullptr, nullptr);
  std::fclose(mem);
  const std::string said(buf, len);
  std::free(buf);
  EXPECT_EQ(rtrim(line), "ok");
  const std::string report = " *** The macro file " + mac +
                             " cannot be written (File too large) - the run goes on without it";
  const std::size_t at = said.find(report);
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(report, at + 1), std::string::npos) << said;
  EXPECT_TRUE(outputLost());
  resetRuntimeState();
}
#endif

TEST_F(GetlinTest, RecordingTakesTheNameFromTheReplayedFile) {
  // A replayed file that ends while the name of a recording is read gives the terminal back.
  const std::string mac = path("short.mac");
  spit(mac, "@M\n");
  feed("@R\n" + mac + "\nok\n");
  std::string line(4, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "ok  ");
  EXPECT_NE(shown().find(" Enter the name of your macro file: "
                         " The macro file is empty, reading from the terminal is resumed.\n P >"),
            std::string::npos);
}

#ifndef _WIN32  // Windows opens no folder as a file
// A replayed file whose read fails (a folder opens for reading here, and its read fails) is told
// with its name and the system's reason, not as a file that ended; the terminal answers next.
TEST_F(GetlinTest, AReplayedFileThatCannotBeReadIsToldWithItsReason) {
  const std::string folder = path("folder.mac");
  std::filesystem::create_directory(folder);
  feed("@R\n" + folder + "\nok\n");
  std::string line(4, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "ok  ");
  const std::string said = shown();
  const std::string told =
      " P > Enter the name of your macro file:  The commands will be read from " + pad(folder, 80) +
      "\n P > The macro file " + folder + " cannot be read (";
  const std::string resumed = "), reading from the terminal is resumed.\n P >";
  // Between them the system's reason.
  EXPECT_EQ(said.substr(0, told.size()), told) << said;
  ASSERT_GT(said.size(), told.size() + resumed.size()) << said;
  EXPECT_EQ(said.substr(said.size() - resumed.size()), resumed) << said;
  EXPECT_EQ(said.find(')'), said.size() - resumed.size()) << said;
}
#endif

#ifndef _WIN32  // a stream of callbacks (fopencookie) is glibc's
// A terminal whose first read fails (an end of file typed at the keyboard) and then answers.
ssize_t failOnceThenAnswer(void* cookie, char* buf, std::size_t size) {
  auto* calls = static_cast<int*>(cookie);
  const std::string answer = "ok\n";
  if ((*calls)++ != 1 || size < answer.size()) return 0;
  answer.copy(buf, answer.size());
  return static_cast<ssize_t>(answer.size());
}

TEST_F(GetlinTest, OneFailedTerminalReadAsksAgain) {
  int calls = 0;
  std::FILE* in = fopencookie(&calls, "r", {failOnceThenAnswer, nullptr, nullptr, nullptr});
  bindTerminal(in, out_);
  std::string line(4, ' ');
  GETLIN("P", line);
  EXPECT_EQ(line, "ok  ");
  EXPECT_EQ(shown(), " P > P >");
  bindTerminal(nullptr, nullptr);
  std::fclose(in);
}
#endif

// Two failed reads on the terminal in one call stop the run with status 1; so does the end of
// input while a replay asks for its file name, instead of asking for ever.
TEST_F(GetlinTest, EndOfInputStops) {
  const auto run = [this](const std::string& input) {
    feed(input);
    bindTerminal(in_, stderr);
    std::string line(4, ' ');
    GETLIN("P", line);
  };
  EXPECT_EXIT(run(""), ::testing::ExitedWithCode(1),
              "^ P > P > \\*\\*\\* Input/output error  -1 on channel  5\n$");
  EXPECT_EXIT(run("@R\n"), ::testing::ExitedWithCode(1),
              "Enter the name of your macro file:  Enter the name of your macro file:  \\*\\*\\* "
              "Input/output error  -1 on channel  5");
  EXPECT_EXIT(run("@M\n"), ::testing::ExitedWithCode(1), "Input/output error  -1 on channel  5");
}

TEST_F(GetlinTest, SystemCommandRuns) {
  const std::string out = path("cmd.out");
#ifdef _WIN32
  feed("echo ran>\"" + out + "\" ! a comment\n");  // through cmd.exe, which ends lines in CR LF
  const std::string ran = "ran\r\n";
#else
  feed("echo ran > '" + out + "' ! a comment\n");
  const std::string ran = "ran\n";
#endif
  SYSCMD();
  EXPECT_EQ(shown(), " Enter system command >");
  EXPECT_EQ(slurp(out), ran);
}

}  // namespace
}  // namespace tarq
