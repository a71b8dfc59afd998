// Scripted velnor sessions: the real program in an empty scratch directory, answers on stdin.
#include <fcntl.h>
#include <pty.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "velnor_session.h"

namespace {

using namespace tarq::test;

const std::string kBanner = "Program VELNOR Version Linux";
const std::string kQuitInstrument = "STOP Program stopped in OPNINST statement executed\n";
const std::regex kDate(R"([A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");

// velnor creating an experiment with its standard output on a pseudo-terminal (else a pipe), under
// strace: the number of line feeds in each write to the standard output.
std::vector<int> lineFeedsPerWrite(const fs::path& dir, const fs::path& io, bool terminal) {
  std::ofstream(io / "answers") << "y\nFirst title\nQUIT\n";
  int readEnd = -1, writeEnd = -1;
  if (terminal) {
    if (::openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) return {};
  } else {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  const std::string trace = (io / "trace").string(), answers = (io / "answers").string(),
                    err = (io / "err").string();
  // A sanitizer build's leak check cannot run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(answers.c_str(), O_RDONLY);
    const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || errors < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 ||
        ::dup2(writeEnd, 1) < 0 || ::dup2(errors, 2) < 0)
      ::_exit(127);
    ::close(readEnd);
    ::close(writeEnd);
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::execlp("strace", "strace", "-f", "-qq", "-xx", "-s", "65536", "-e", "trace=write", "-o",
             trace.c_str(), TARQ_VELNOR, "demo", nullptr);
    ::_exit(127);
  }
  ::close(writeEnd);
  // The output is read as it comes, so that velnor never waits for room; a terminal whose other
  // end has closed answers EIO.
  char buf[4096];
  for (ssize_t n; (n = ::read(readEnd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);) {
  }
  ::close(readEnd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(trace);
  std::vector<int> feeds;
  std::istringstream lines(slurp(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("write(1, \"");
    if (at == std::string::npos) continue;
    const std::string bytes = line.substr(at, line.find('"', at + 10) - at);
    feeds.push_back(count(bytes, "\\x0a"));
  }
  return feeds;
}

// On a terminal each line goes out as it is written, so that a run interrupted, killed or
// crashed has shown everything it printed; output to a pipe or a file goes out in few writes.
TEST_F(VelnorSession, ATerminalGetsEachLineAsItIsWritten) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  const std::vector<int> terminal = lineFeedsPerWrite(dir_, io_, true);
  ASSERT_GT(terminal.size(), 20u);
  EXPECT_EQ(*std::ranges::max_element(terminal), 1) << "a write held several lines";
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  const std::vector<int> pipe = lineFeedsPerWrite(dir_, io_, false);
  ASSERT_FALSE(pipe.empty());
  EXPECT_LT(pipe.size(), 6u);
  EXPECT_GT(*std::ranges::max_element(pipe), 10);
}

TEST_F(VelnorSession, NewExperimentIsCreatedAndListed) {
  const Outcome r = run("y\nFirst title\nQUIT\n", {"demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kQuitInstrument);
  EXPECT_EQ(files(), (std::set<std::string>{"DEMO.EXP", "DEMO.LST"}));
  EXPECT_NE(
      r.out.find(
          " Experiment - DEMO - was not found in directory\n " + fs::canonical(dir_).string() +
          "\n Do you wish to create it (Y/<N>)? >  Enter a title for this experiment\n   > The "
          "new experiment - DEMO - has been created.\n"),
      std::string::npos)
      << r.out;

  // The records of a new file in their order on disk; a run that stops before its data file is
  // accepted writes nothing more (its history record is written with the import).
  const std::string exp = slurp(dir_ / "DEMO.EXP");
  ASSERT_EQ(exp.size(), 3u * 82u) << exp;
  EXPECT_EQ(exp.substr(0, 22), "     VERSION    6     ");
  EXPECT_TRUE(std::regex_match(exp.substr(26, 20), kDate)) << exp.substr(0, 82);
  EXPECT_EQ(exp.substr(46, 36), std::string(34, ' ') + "\r\n");
  EXPECT_EQ(exp.substr(82, 82), rec("ZZZZZZZZZZZZ", "  Last EXP file record"));
  EXPECT_EQ(exp.substr(164, 82), rec("      DESCR ", "  First title"));

  // The banner goes to the terminal and, after a page header with the title, to the listing.
  const std::string lst = slurp(dir_ / "DEMO.LST");
  EXPECT_EQ(count(r.out, kBanner), 1);
  EXPECT_EQ(count(lst, kBanner), 1);
  EXPECT_EQ(lst.rfind("1First title" + std::string(55, ' ') + " VELNOR   Version Linux  ", 0), 0u)
      << lst;
  EXPECT_EQ(lst.find('\r'), std::string::npos);
}

TEST_F(VelnorSession, DecliningCreatesNothing) {
  for (const char* answer : {"n\n", "\n", "no thanks\n"}) {
    const Outcome r = run(answer, {"demo"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "STOP Run terminated in STRTRN statement executed\n");
    EXPECT_TRUE(fs::is_empty(dir_)) << answer;
  }
}

TEST_F(VelnorSession, TypedNameAndListingOnTheTerminal) {
  // No argument, or a blank one: the name is asked for until one is given.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const Outcome r = run("\ntest.exp\ny\nT\nQUIT\n", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out.rfind(" Enter the experiment name for VELNOR > Enter the experiment name for VELNOR >"
                    " Experiment - TEST - was not found",
                    0),
        0u)
        << r.out;
    EXPECT_EQ(files(), std::set<std::string>{"TEST.EXP"});
    EXPECT_EQ(count(r.out, kBanner), 1);
    EXPECT_NE(slurp(dir_ / "TEST.EXP").find(rec("      DESCR ", "  T")), std::string::npos);
  }
}

TEST_F(VelnorSession, SecondRunAppendsToTheListing) {
  ASSERT_EQ(run("y\nTwice\nQUIT\n", {"twice.exp"}).status, 0);
  const Outcome r = run("QUIT\n", {"twice.exp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Do you wish to create it"), std::string::npos);
  EXPECT_EQ(files(), (std::set<std::string>{"TWICE.EXP", "TWICE.LST"}));
  const std::string lst = slurp(dir_ / "TWICE.LST");
  EXPECT_EQ(count(lst, kBanner), 2);
  // Neither run got as far as its import: the experiment is as the first run created it.
  EXPECT_EQ(slurp(dir_ / "TWICE.EXP").size(), 3u * 82u);
}

TEST_F(VelnorSession, NameWithADirectoryKeepsItsCase) {
  fs::create_directory(dir_ / "runs");
  const Outcome r = run("y\nIn a folder\nQUIT\n", {"runs/demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files(), (std::set<std::string>{"runs/DEMO.EXP", "runs/DEMO.LST"}));
}

TEST_F(VelnorSession, IncompleteFileIsRefusedAndLeftUnchanged) {
  const std::string incomplete =
      rec("     VERSION", "    6") + rec("      DESCR ", "  no end record");
  std::ofstream(dir_ / "INCOMPLETE.EXP", std::ios::binary) << incomplete;
  const Outcome r = run("y\n", {"incomplete"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " *** ERROR - Experiment file is incomplete ***\n");
  EXPECT_EQ(r.err, "STOP  Run terminated in STRTRN statement executed\n");
  EXPECT_EQ(files(), std::set<std::string>{"INCOMPLETE.EXP"});
  EXPECT_EQ(slurp(dir_ / "INCOMPLETE.EXP"), incomplete);
}

}  // namespace
