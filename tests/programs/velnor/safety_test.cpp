// The real velnor on experiments in trouble: damaged files, keys held twice, closed standard
// descriptors, a histogram left without a type, a second run at once and a read-only file. Each
// case checks the message, the exit status and every file of the directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "store_safety.h"

namespace {

using namespace tarq::test;

// strace, with the leak checker of a sanitizer build off: it cannot work under ptrace.
const std::string kStrace =
    "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq ";

class Safety : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    copyExample({"SMALL.CAD", "CAD4MO.PRM"});
  }
  // The experiment SAFE of one imported histogram, with its reflection file and listing.
  void makeExperiment() {
    const Outcome r = run(kCreateSmall, {"safe"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  // Runs a shell command line in the scratch directory with output and errors captured; the
  // command gives its own input.
  Outcome shell(const std::string& command) {
    const std::string cmd = "cd " + quote(dir_.string()) + " && " + command + " > " +
                            quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string());
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io_ / "out"), slurp(io_ / "err")};
  }
  static std::string velnor() { return quote(TARQ_VELNOR); }
  // Starts a shell command line in the background: its process id.
  static pid_t background(const std::string& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  // A velnor run on the experiment `name` in the scratch directory, its answers written to it on a
  // pipe as the test goes, its output (both streams) in the file out; strace options, when given,
  // run it under strace.
  struct PipedRun {
    pid_t pid = -1;
    int input = -1;
    fs::path out;
  };
  PipedRun startPiped(const std::string& name, const fs::path& out,
                      const std::string& strace = "") const {
    PipedRun r;
    r.out = out;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    const std::string command =
        "cd " + quote(dir_.string()) + " && " + strace + velnor() + " " + name;
    r.pid = ::fork();
    if (r.pid == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(o, 2);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    r.input = fds[1];
    return r;
  }
  // Waits up to 20 seconds for a text in a run's output.
  static bool shows(const PipedRun& r, const std::string& text) {
    for (int waited = 0; waited < 2000; ++waited) {
      if (slurp(r.out).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static bool answer(const PipedRun& r, const std::string& text) {
    return ::write(r.input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Ends the run's answers and waits for its end: its exit status.
  static int finish(PipedRun& r) {
    ::close(r.input);
    int st = 0;
    ::waitpid(r.pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Runs velnor on the experiment `name` with answers under strace, whose options (trace: what it
  // traces; inject: an injection that holds a call) make it hold a call, and once ready(trace)
  // says the call is held, puts data under the name target as another program: written into the
  // file there, or a file renamed over the name. The run's exit status and output (both streams);
  // a run that strace never held is a failure.
  template <class Ready>
  Outcome runHeldWhileDataAppear(const std::string& name, const std::string& answers,
                                 const std::string& trace, const std::string& inject, Ready ready,
                                 const std::string& target, bool renamedOver,
                                 const std::string& data) {
    const fs::path traced = io_ / "trace";
    fs::remove(traced);
    std::ofstream(io_ / "answers") << answers;
    const pid_t pid = background("cd " + quote(dir_.string()) + " && " + kStrace + "-o " +
                                 quote(traced.string()) + " " + trace + inject + velnor() + " " +
                                 name + " < " + quote((io_ / "answers").string()) + " > " +
                                 quote((io_ / "out").string()) + " 2>&1");
    EXPECT_GE(pid, 0);
    const bool holding = waitForTrace(traced, ready);
    if (renamedOver) {
      std::ofstream(dir_ / "OTHER", std::ios::binary) << data;
      fs::rename(dir_ / "OTHER", dir_ / target);
    } else {
      std::ofstream(dir_ / target, std::ios::binary | std::ios::trunc) << data;
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(holding) << slurp(traced);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(io_ / "out"), ""};
  }
  // Creates FRESH with the small import while strace holds a call of the placing (held: the call
  // as the trace shows it), as runHeldWhileDataAppear does.
  Outcome createHeldWhileDataAppear(const std::string& inject, const std::string& held,
                                    const std::string& target, bool renamedOver,
                                    const std::string& data) {
    return runHeldWhileDataAppear(
        "fresh", kCreateSmall, "-e trace=rename,renameat2,link ", inject,
        [&held](const std::string& t) { return t.find(held) != std::string::npos; }, target,
        renamedOver, data);
  }
  // Waits up to 20 s for a trace file that held() accepts: true when one came.
  template <class Held>
  static bool waitForTrace(const fs::path& trace, Held held) {
    for (int waited = 0; waited < 2000; ++waited) {
      if (fs::exists(trace) && held(slurp(trace))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(Safety, DamagedExperimentIsRefusedChangingNothing) {
  makeExperiment();
  const std::string good = slurp(dir_ / "SAFE.EXP");
  ASSERT_GT(good.size(), 10u * 82u);
  std::string dup = good;
  dup.replace(5 * 82, 82, good.substr(3 * 82, 82));  // record 6 becomes a second copy of record 4
  struct Case {
    const char* name;
    std::string bytes;
    std::string what;
  };
  for (const Case& c :
       {Case{"byte missing in record 4", good.substr(0, 3 * 82 + 20) + good.substr(3 * 82 + 21),
             "record 4 does not end in CR LF"},
        Case{"long line appended", good + std::string(10000, 'A') + "\r\n",
             "record " + std::to_string(good.size() / 82 + 1) + " does not end in CR LF"},
        Case{"key held twice", dup, "the key \"" + good.substr(3 * 82, 12) + "\" occurs twice"}}) {
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << c.bytes;
    const auto before = contents(dir_);
    const Outcome r = run(kAddSmall, {"safe"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, " *** ERROR *** The file SAFE.EXP is damaged: " + c.what +
                         "\n *** Nothing was changed.\n")
        << c.name;
    EXPECT_EQ(r.err, "STOP Halt in STARTISAM statement executed\n") << c.name;
    EXPECT_EQ(contents(dir_), before) << c.name;
  }
}

TEST_F(Safety, ClosedStandardDescriptorsReadAsTheNullDevice) {
  makeExperiment();
  const auto start = contents(dir_);
  // The reference: no input at all. The first question finds the end of the input and the run
  // stops.
  const Outcome ref = shell(velnor() + " safe < /dev/null");
  EXPECT_EQ(ref.status, 1);
  const Experiment want = readExperiment(dir_ / "SAFE.EXP");
  ASSERT_EQ(want.problem, "");
  for (const char* closed : {"<&-", "<&- >&- 2>&-"}) {
    for (const auto& [name, bytes] : start)
      std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    const Outcome r = shell(velnor() + " safe " + closed);
    EXPECT_EQ(r.status, 1) << closed;
    if (std::string(closed) == "<&-") {
      EXPECT_EQ(r.out, ref.out);
      EXPECT_EQ(r.err, ref.err);
    }
    const Experiment got = readExperiment(dir_ / "SAFE.EXP");
    EXPECT_EQ(got.problem, "") << closed;
    EXPECT_EQ(got.texts, want.texts) << closed;
    EXPECT_EQ(slurp(dir_ / "SAFE.S01"), start.at("SAFE.S01")) << closed;
  }
}

TEST_F(Safety, HistogramWithoutATypeIsTakenAgain) {
  makeExperiment();
  // Histogram 2 counted but never typed, as an interrupted run of an earlier version left it.
  std::string bytes = slurp(dir_ / "SAFE.EXP");
  const std::size_t at = bytes.find(rec(" EXPR  NHST ", "    1"));
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 82, rec(" EXPR  NHST ", "    2"));
  std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << bytes;
  const Outcome r = run(kAddSmall, {"safe"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" Histogram   2 has no type - it is used for these data\n"),
            std::string::npos)
      << r.out;
  const Experiment e = readExperiment(dir_ / "SAFE.EXP");
  EXPECT_EQ(e.problem, "");
  EXPECT_EQ(histogramTypes(e), (std::vector<std::string>{"SXCI", "SXCI"}));
  EXPECT_EQ(e.texts.at(" EXPR NMXTLS").substr(0, 10), "    1    1");
  EXPECT_EQ(e.texts.at("HST  2 NREF ").substr(0, 5), "   12");
  EXPECT_EQ(e.texts.count("HAP1 2XTLELM"), 1u);
  EXPECT_EQ(fs::file_size(dir_ / "SAFE.S02"), 12u * 144u);
  EXPECT_FALSE(fs::exists(dir_ / "SAFE.S03"));
}

TEST_F(Safety, ExperimentInUseStopsTheSecondRunAtOnce) {
  makeExperiment();
  const auto before = contents(dir_);
  // Another run holds the experiment: here, this test process.
  const int fd = ::open((dir_ / "SAFE.EXP").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const Outcome r = run(kAddSmall, {"safe"});
  ::close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " Experiment SAFE.EXP is in use by another run\n");
  EXPECT_EQ(r.err, "STOP Run terminated in STRTRN statement executed\n");
  EXPECT_EQ(contents(dir_), before);
  // Once the other run has ended, the import goes ahead.
  EXPECT_EQ(run(kAddSmall, {"safe"}).status, 0);
}

TEST_F(Safety, TwoRunsStartedTogetherImportOnce) {
  makeExperiment();
  const auto start = contents(dir_);
  ::signal(SIGPIPE, SIG_IGN);
  for (int trial = 0; trial < 5; ++trial) {
    for (const auto& [name, bytes] : start)
      std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    // Both runs wait for their answers on a pipe; the one that holds the experiment waits at its
    // first question, the other stops without one.
    std::array<PipedRun, 2> runs{startPiped("safe", io_ / "out0"),
                                 startPiped("safe", io_ / "out1")};
    std::array<int, 2> status{-1, -1};
    // The first to end is the one that found the experiment in use.
    int first = -1;
    for (int waited = 0; waited < 1000 && first < 0; ++waited) {
      for (int i = 0; i < 2 && first < 0; ++i) {
        int st = 0;
        if (::waitpid(runs[static_cast<std::size_t>(i)].pid, &st, WNOHANG) > 0) {
          status[static_cast<std::size_t>(i)] = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
          first = i;
        }
      }
      if (first < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (first < 0) {
      for (const PipedRun& r : runs) ::kill(r.pid, SIGKILL);
      for (PipedRun& r : runs) finish(r);
      FAIL() << "neither run stopped: both went ahead on one experiment";
    }
    PipedRun& winner = runs[static_cast<std::size_t>(1 - first)];
    ASSERT_TRUE(answer(winner, kAddSmall));
    ::close(runs[static_cast<std::size_t>(first)].input);
    const int winnerStatus = finish(winner);

    const std::string loserOut = slurp(io_ / ("out" + std::to_string(first)));
    EXPECT_EQ(status[static_cast<std::size_t>(first)], 1) << trial;
    EXPECT_EQ(loserOut,
              " Experiment SAFE.EXP is in use by another run\nSTOP Run terminated in STRTRN "
              "statement executed\n");
    EXPECT_EQ(winnerStatus, 0) << slurp(winner.out);
    const Experiment e = readExperiment(dir_ / "SAFE.EXP");
    EXPECT_EQ(e.problem, "") << trial;
    EXPECT_EQ(histogramTypes(e), (std::vector<std::string>{"SXCI", "SXCI"}))
        << trial;  // one import added
  }
}

// Two runs on an experiment that does not exist yet, both at the question whether to create it.
// The first to answer Y makes it; the second's Y finds it in use: that run stops and changes
// nothing, and the first run's import goes on to its end.
TEST_F(Safety, SecondRunCreatingTheSameExperimentFindsItInUse) {
  ::signal(SIGPIPE, SIG_IGN);
  std::array<PipedRun, 2> runs{startPiped("fresh", io_ / "out0"),
                               startPiped("fresh", io_ / "out1")};
  for (PipedRun& r : runs) {
    if (r.pid > 0 && shows(r, "Do you wish to create it (Y/<N>)?")) continue;
    for (PipedRun& k : runs)
      if (k.pid > 0) ::kill(k.pid, SIGKILL), finish(k);
    FAIL() << "a run did not ask to create the experiment: " << slurp(r.out);
  }
  PipedRun& first = runs[0];
  PipedRun& second = runs[1];
  ASSERT_TRUE(answer(first, "y\n"));
  const bool titleAsked = shows(first, "Enter a title for this experiment");
  const auto made = contents(dir_);
  EXPECT_TRUE(answer(second, "y\n"));
  EXPECT_EQ(finish(second), 1);
  EXPECT_NE(slurp(second.out).find(" Experiment FRESH.EXP is in use by another run\n"),
            std::string::npos)
      << slurp(second.out);
  EXPECT_EQ(contents(dir_), made);
  if (!titleAsked) ::kill(first.pid, SIGKILL);
  ASSERT_TRUE(titleAsked) << slurp(first.out);
  EXPECT_TRUE(answer(first, kCreateSmall.substr(2)));
  EXPECT_EQ(finish(first), 0) << slurp(first.out);
  const Experiment e = readExperiment(dir_ / "FRESH.EXP");
  EXPECT_EQ(e.problem, "");
  EXPECT_EQ(e.texts.at("      DESCR ").substr(0, 15), "  Small example");
  EXPECT_EQ(histogramTypes(e), std::vector<std::string>{"SXCI"});
}

// Two runs that create the same experiment at once, at the other moments of a creation: exactly
// one creates it, and the other stops with the words of any run that finds the experiment in use,
// having changed nothing; no work file is left. strace holds the first run where it puts its new
// file in place of the empty file that holds the name, while the second (waiting at its question,
// or started then) answers Y; or where it locks the empty file it has just made, while the second
// starts, finds that empty file and creates the experiment whole.
TEST_F(Safety, TwoRunsCreatingTheSameExperimentAtOnceCreateItOnce) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  ::signal(SIGPIPE, SIG_IGN);
  const auto inputs = contents(dir_);
  struct Case {
    const char* held;  // the call at which strace holds the first run
    bool secondWaits;  // the second run waits at its question before the first is held
    bool firstCreates;
  };
  for (const Case& c : {Case{"renameat2", true, true}, Case{"renameat2", false, true},
                        Case{"flock", false, false}}) {
    SCOPED_TRACE(std::string(c.held) + (c.secondWaits ? ", the second waiting" : ""));
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    for (const auto& [name, bytes] : inputs) std::ofstream(dir_ / name, std::ios::binary) << bytes;
    const fs::path trace = io_ / "trace";
    fs::remove(trace);
    PipedRun second;
    if (c.secondWaits) {
      second = startPiped("fresh", io_ / "out1");
      ASSERT_TRUE(shows(second, "Do you wish to create it (Y/<N>)?")) << slurp(second.out);
    }
    PipedRun first = startPiped("fresh", io_ / "out0",
                                kStrace + "-o " + quote(trace.string()) + " -e trace=" + c.held +
                                    " -e inject=" + c.held + ":delay_enter=3000000:when=1 ");
    ASSERT_TRUE(answer(first, kCreateSmall));
    const std::string call = std::string(c.held) + "(";
    const bool holding = waitForTrace(
        trace, [&call](const std::string& t) { return t.find(call) != std::string::npos; });
    if (!c.secondWaits) second = startPiped("fresh", io_ / "out1");
    answer(second, kCreateSmall);
    const int secondStatus = finish(second);
    const int firstStatus = finish(first);
    ASSERT_TRUE(holding) << slurp(trace);
    const std::string creator = slurp(c.firstCreates ? first.out : second.out);
    const std::string other = slurp(c.firstCreates ? second.out : first.out);
    EXPECT_EQ(c.firstCreates ? firstStatus : secondStatus, 0) << creator;
    EXPECT_EQ(c.firstCreates ? secondStatus : firstStatus, 1) << other;
    EXPECT_NE(creator.find(" The new experiment - FRESH - has been created.\n"), std::string::npos)
        << creator;
    EXPECT_NE(other.find(" Experiment FRESH.EXP is in use by another run\n"), std::string::npos)
        << other;
    EXPECT_EQ(other.find("has been created"), std::string::npos) << other;
    const Experiment e = readExperiment(dir_ / "FRESH.EXP");
    EXPECT_EQ(e.problem, "");
    EXPECT_EQ(histogramTypes(e), std::vector<std::string>{"SXCI"});
    auto names = contents(dir_);
    for (const auto& [name, bytes] : inputs) names.erase(name);
    std::vector<std::string> made;
    for (const auto& [name, bytes] : names) made.push_back(name);
    EXPECT_EQ(made, (std::vector<std::string>{"FRESH.EXP", "FRESH.LST", "FRESH.S01"}));
  }
}

// The records of an experiment in key order, as compaction writes them: "      DESCR " first.
std::string inKeyOrder(const std::string& records) {
  std::vector<std::string> all;
  for (std::size_t at = 0; at < records.size(); at += 82) all.push_back(records.substr(at, 82));
  std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
    return a.compare(0, 12, b, 0, 12) < 0;
  });
  std::string out;
  for (const std::string& r : all) out += r;
  return out;
}

// Only a part record after whole, sound records is the rest of an interrupted append: it is cut,
// the file as found kept under the next free backup name (an existing backup stays as it is), and
// the import goes on, whatever the order of the whole records (a compacted file is in key order).
// A tail that holds a line end, or follows a damaged record or a key held twice, leaves a damaged
// file that is refused as it is, with no copy made.
TEST_F(Safety, OnlyAPartRecordAfterSoundRecordsIsCut) {
  makeExperiment();
  const std::string good = slurp(dir_ / "SAFE.EXP");
  const std::string part = rec("HST  2 NREF ", "   12").substr(0, 40);
  const std::size_t n = good.size() / 82;
  std::string dup = good;
  dup.replace(5 * 82, 82, good.substr(3 * 82, 82));
  struct Case {
    const char* name;
    std::string bytes;
    std::string damage;  // empty: cut
  };
  for (const Case& c :
       {Case{"part record", good + part, ""},
        Case{"part record after records in key order", inKeyOrder(good) + part, ""},
        Case{"81 bytes ending in CR", good + rec("HST  2 NREF ", "   12").substr(0, 81), ""},
        Case{"a line appended", good + "AB\r\n",
             "record " + std::to_string(n + 1) + " is not 82 bytes long"},
        Case{"a line without CR appended", good + "AB\n",
             "record " + std::to_string(n + 1) + " is not 82 bytes long"},
        Case{"after a record without CR LF",
             good.substr(0, 3 * 82 + 20) + good.substr(3 * 82 + 21) + part,
             "record 4 does not end in CR LF"},
        Case{"after a key held twice", dup + part,
             "record " + std::to_string(n + 1) + " is not 82 bytes long"}}) {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".O01" || e.path().extension() == ".O02") fs::remove(e.path());
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << c.bytes;
    std::ofstream(dir_ / "SAFE.O01", std::ios::binary) << "an older backup";
    const auto before = contents(dir_);
    const Outcome r = run(kAddSmall, {"safe"});
    if (!c.damage.empty()) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.out, " *** ERROR *** The file SAFE.EXP is damaged: " + c.damage +
                           "\n *** Nothing was changed.\n")
          << c.name;
      EXPECT_EQ(contents(dir_), before) << c.name;
      continue;
    }
    const std::size_t dropped = c.bytes.size() % 82;
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    EXPECT_EQ(r.out.rfind(" *** The file SAFE.EXP ended in " + std::to_string(dropped) +
                              " bytes of a record cut short by an interrupted write;\n     they "
                              "were dropped. The file as found is kept as SAFE.O02.\n",
                          0),
              0u)
        << c.name << r.out;
    EXPECT_EQ(slurp(dir_ / "SAFE.O02"), c.bytes) << c.name;
    EXPECT_EQ(slurp(dir_ / "SAFE.O01"), "an older backup") << c.name;
    const Experiment e = readExperiment(dir_ / "SAFE.EXP");
    EXPECT_EQ(e.problem, "") << c.name;
    EXPECT_EQ(lostRecords(readExperiment(dir_ / "SAFE.O02"), e, 2), "") << c.name;
    EXPECT_EQ(histogramTypes(e), (std::vector<std::string>{"SXCI", "SXCI"})) << c.name;
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << good;
    fs::remove(dir_ / "SAFE.S02");
  }
}

// A lock attempt that finds no file, and another run that makes the experiment and holds it right
// then: the run must lock the file it looks at, find it in use and stop. strace holds the run at
// the look that follows its lock attempt while this test, the other run, puts the experiment in
// place and locks it.
TEST_F(Safety, ExperimentMadeRightAfterTheLockAttemptIsLockedBeforeUse) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  const std::string made = slurp(dir_ / "SAFE.EXP");
  fs::remove(dir_ / "SAFE.EXP");
  // The calls on FRESH.EXP in a run that declines to create it: the lock's open and the look
  // that follows it.
  const fs::path trace = io_ / "trace";
  std::ofstream(io_ / "answers") << "n\n";
  const std::string strace =
      kStrace + "-o " + quote(trace.string()) + " -e trace=openat,newfstatat ";
  ASSERT_EQ(shell(strace + velnor() + " fresh < " + quote((io_ / "answers").string())).status, 0);
  const std::string calls = slurp(trace);
  const std::size_t lock = calls.find("openat(AT_FDCWD, \"FRESH.EXP\"");
  const std::size_t look = calls.find("newfstatat(AT_FDCWD, \"FRESH.EXP\"", lock);
  ASSERT_NE(look, std::string::npos) << calls;
  const int next = count(calls.substr(0, look), "newfstatat(") + 1;
  const auto before = contents(dir_);
  std::ofstream(io_ / "answers") << kAddSmall;
  const std::string cmd = "cd " + quote(dir_.string()) + " && " + strace +
                          "-e inject=newfstatat:delay_enter=4000000:when=" + std::to_string(next) +
                          " " + velnor() + " fresh < " + quote((io_ / "answers").string()) + " > " +
                          quote((io_ / "out").string()) + " 2>&1";
  fs::remove(trace);
  const pid_t pid = background(cmd);
  ASSERT_GE(pid, 0);
  // The look has begun (strace shows its start) and waits.
  const bool held =
      waitForTrace(trace, [](const std::string& t) { return count(t, "\"FRESH.EXP\"") >= 2; });
  std::ofstream(dir_ / "FRESH.NEW", std::ios::binary) << made;
  fs::rename(dir_ / "FRESH.NEW", dir_ / "FRESH.EXP");
  const int fd = ::open((dir_ / "FRESH.EXP").c_str(), O_RDONLY);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ::close(fd);
  ASSERT_TRUE(held) << slurp(trace);
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1) << slurp(io_ / "out");
  EXPECT_EQ(slurp(io_ / "out"),
            " Experiment FRESH.EXP is in use by another run\n"
            "STOP Run terminated in STRTRN statement executed\n");
  auto now = contents(dir_);
  EXPECT_EQ(now["FRESH.EXP"], made);
  now.erase("FRESH.EXP");
  EXPECT_EQ(now, before);
}

// A file system that refuses locks (strace makes flock fail with ENOLCK): the run cannot keep a
// second one out, so it stops before it writes anything, naming the file and the reason; a file it
// made to lock is gone again. A lock attempt whose open fails (EIO at the open of the existing
// experiment, or at the creation of a new one) is told as a file that cannot be opened.
TEST_F(Safety, ALockRefusedForAnotherReasonStopsTheRunBeforeItWrites) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  struct Case {
    const char* name;
    const char* file;
    const char* strace;
    std::string said;
    const char* stop;
  };
  const std::string refused = " cannot be locked (No locks available)\n";
  const std::string unopened =
      " is in error or else not accessible\n *** Input/output error   5 on channel";
  for (const Case& c :
       {Case{"safe", "SAFE.EXP", "-e trace=flock -e inject=flock:error=ENOLCK",
             " *** ERROR - The experiment file SAFE.EXP" + refused,
             "STOP  Run terminated in STRTRN statement executed\n"},
        Case{"fresh", "FRESH.EXP", "-e trace=flock -e inject=flock:error=ENOLCK",
             " *** ERROR - The experiment file FRESH.EXP" + refused,
             "STOP  Run terminated in STRTRN statement executed\n"},
        Case{"safe", "SAFE.EXP", "-P SAFE.EXP -e trace=openat -e inject=openat:error=EIO:when=1",
             " ERROR - File SAFE.EXP" + unopened, ""},
        Case{"fresh", "FRESH.EXP", "-P FRESH.EXP -e trace=openat -e inject=openat:error=EIO:when=2",
             " ERROR - File FRESH.EXP" + unopened, ""}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.strace);
    const auto before = contents(dir_);
    std::ofstream(io_ / "answers") << kCreateSmall;
    const Outcome r = shell(kStrace + "-o /dev/null " + c.strace + " " + velnor() + " " + c.name +
                            " < " + quote((io_ / "answers").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cannot be locked") != std::string::npos,
              c.said.find("locked") != std::string::npos)
        << r.out;
    std::string err;  // strace's own notes aside
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("strace: ", 0) != 0) err += line + "\n";
    EXPECT_EQ(err, c.stop);
    EXPECT_EQ(contents(dir_), before);
  }
}

// Messages at the start of a run on files that hold no experiment, each of which changes nothing:
// a link to a missing file, a file of one record that is not the VERSION record (incomplete,
// not the start of an interrupted creation, whose advice is to delete the file), and a part record
// after no whole VERSION record.
TEST_F(Safety, FilesThatHoldNoExperimentAreToldForWhatTheyAre) {
  fs::create_symlink("GONE.EXP", dir_ / "SAFE.EXP");
  Outcome r = run(kCreateSmall, {"safe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " *** ERROR - SAFE.EXP is a link to a file that does not exist\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "SAFE.EXP"));
  EXPECT_FALSE(fs::exists(dir_ / "GONE.EXP"));
  fs::remove(dir_ / "SAFE.EXP");

  std::ofstream(dir_ / "SAFE.EXP", std::ios::binary) << rec("      DESCR ", "  A title");
  auto before = contents(dir_);
  r = run(kAddSmall, {"safe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" *** ERROR - Experiment file is incomplete ***\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("interrupted creation"), std::string::npos) << r.out;
  EXPECT_EQ(contents(dir_), before);

  // Bytes that hold no whole record, or whole records none of which is the VERSION record, with a
  // part record after them: no experiment, refused as it is (no part of it is cut). Whole records
  // that hold the VERSION record after another one are an experiment in key order: the part record
  // is cut (this one then lacks the sentinel).
  const std::string descr = rec("      DESCR ", "  A title");
  const std::string version = rec("     VERSION", "    6");
  const std::string sentinel = rec("ZZZZZZZZZZZZ", "  Last EXP file record");
  const std::string refused =
      " *** ERROR - The file SAFE.EXP is not an experiment: it holds no whole VERSION record\n"
      " *** Nothing was changed.\n";
  for (const auto& [bytes, said] : std::vector<std::pair<std::string, std::string>>{
           {"hello world, not an experiment", refused},
           {descr + "part of a record", refused},
           {descr + sentinel + "part of a record", refused},
           {descr + version + "part of a record",
            " *** The file SAFE.EXP ended in 16 bytes of a record cut short by an interrupted "
            "write;\n     they were dropped. The file as found is kept as SAFE.O01.\n"
            " *** ERROR - Experiment file is incomplete ***\n"}}) {
    SCOPED_TRACE(bytes);
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << bytes;
    before = contents(dir_);
    r = run(kCreateSmall, {"safe"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, said);
    if (said == refused) {
      EXPECT_EQ(contents(dir_), before);
    } else {
      EXPECT_EQ(slurp(dir_ / "SAFE.O01"), bytes);
      EXPECT_EQ(slurp(dir_ / "SAFE.EXP"), descr + version);
      fs::remove(dir_ / "SAFE.O01");
    }
  }
}

// Input that ends at the title question of a new experiment leaves no experiment: the next run
// asks to create it again, and the experiment it makes has its title.
TEST_F(Safety, ANewExperimentIsNeverLeftWithoutItsTitle) {
  const Outcome r = run("y\n", {"fresh"});
  EXPECT_EQ(r.status, 1) << r.out;
  const fs::path exp = dir_ / "FRESH.EXP";
  EXPECT_TRUE(!fs::exists(exp) || fs::file_size(exp) == 0);
  const Outcome again = run(kCreateSmall, {"fresh"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("Do you wish to create it"), std::string::npos) << again.out;
  const Experiment e = readExperiment(exp);
  EXPECT_EQ(e.problem, "");
  EXPECT_EQ(e.texts.at("      DESCR ").substr(0, 15), "  Small example");
}

// An experiment that is there but whose open for reading or whose look fails (strace makes one open
// or one stat of SAFE.EXP fail, with the errors of a failing disk, a full file table or a file
// that is looked for again) is never taken for a missing one: answering "Y" and a title, no run
// is offered to create it. A failure at the look or at the open for reading stops the run with
// the system's reason, every file as it was; an ENOENT there, and the failure of a call that is
// made again, lets the run go on with every record.
TEST_F(Safety, AnExperimentThatCannotBeOpenedIsNeverReplaced) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const auto before = contents(dir_);
  const Experiment old = readExperiment(dir_ / "SAFE.EXP");
  const std::string size = std::to_string(fs::file_size(dir_ / "SAFE.EXP"));
  std::ofstream(io_ / "answers") << "Y\nA title\n";
  const std::string input = " < " + quote((io_ / "answers").string());
  // The opens and stats of SAFE.EXP up to the load's read of the whole file: the open that read
  // is the open for reading; the look is the last stat by name before the second open.
  const fs::path trace = io_ / "trace";
  ASSERT_EQ(shell(kStrace + "-y -s 0 -o " + quote(trace.string()) +
                  " -P SAFE.EXP -e trace=openat,newfstatat,pread64 " + velnor() + " safe" + input)
                .status,
            1);
  int opens = 0, stats = 0, readOpen = 0, look = 0, lastNamedStat = 0;
  std::map<std::string, int> openOf;  // descriptor shown by strace -> its open's number
  std::istringstream lines(slurp(trace));
  for (std::string line; readOpen == 0 && std::getline(lines, line);) {
    const std::size_t eq = line.rfind(" = ");
    if (line.find("openat(") != std::string::npos) {
      if (++opens == 2) look = lastNamedStat;
      if (eq != std::string::npos) openOf[line.substr(eq + 3, line.find('<', eq) - eq - 3)] = opens;
    } else if (line.find("newfstatat(") != std::string::npos) {
      ++stats;
      if (line.find("\"SAFE.EXP\"") != std::string::npos) lastNamedStat = stats;
    } else if (line.find("pread64(") != std::string::npos && eq != std::string::npos &&
               line.substr(eq + 3) == size) {
      const std::size_t open = line.find('(') + 1;
      readOpen = openOf[line.substr(open, line.find('<', open) - open)];
    }
  }
  ASSERT_GT(readOpen, 1) << slurp(trace);
  ASSERT_GT(look, 0) << slurp(trace);
  struct Point {
    std::string call;
    int when;
    const char* error;
  };
  std::vector<Point> points;
  for (int n = 1; n <= readOpen; ++n)
    for (const char* error : {"EIO", "EMFILE", "ENOENT"}) points.push_back({"openat", n, error});
  for (int n = 1; n <= stats; ++n)
    for (const char* error : {"EIO", "EACCES", "ENOENT"})
      points.push_back({"newfstatat", n, error});
  int stopped = 0;
  for (const Point& p : points) {
    SCOPED_TRACE(p.call + " #" + std::to_string(p.when) + " " + p.error);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : before) std::ofstream(dir_ / name, std::ios::binary) << bytes;
    const Outcome r = shell(kStrace + "-o /dev/null -P SAFE.EXP -e trace=" + p.call +
                            " -e inject=" + p.call + ":error=" + p.error +
                            ":when=" + std::to_string(p.when) + " " + velnor() + " safe" + input);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("was not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Do you wish to create it"), std::string::npos) << r.out;
    const bool stops = r.out.find(" ERROR - File SAFE.EXP is in error or else not accessible\n") !=
                       std::string::npos;
    // The failures that must stop the run, and the ENOENT that must not.
    const bool failure = std::string(p.error) != "ENOENT";
    if ((p.call == "openat" && p.when == readOpen) || (p.call == "newfstatat" && p.when == look)) {
      EXPECT_EQ(stops, failure) << r.out;
    }
    if (stops) {
      ++stopped;
      EXPECT_NE(r.out.find(", file SAFE.EXP ("), std::string::npos) << r.out;
      EXPECT_EQ(contents(dir_), before);
    } else {
      const Experiment now = readExperiment(dir_ / "SAFE.EXP");
      EXPECT_EQ(now.problem, "");
      EXPECT_EQ(lostRecords(old, now, 1), "");
    }
  }
  EXPECT_GE(stopped, 4);
}

// A look at the experiment that fails every time (strace makes every stat of SAFE.EXP fail, from
// the first, the second or the third on, as on a network or FUSE mount whose look at files fails)
// or an open that answers "unavailable" ends the run with status 1 and the system's reason: it
// never goes on for ever, and never says that another run holds the experiment. Nothing changes.
TEST_F(Safety, ALookThatFailsEveryTimeEndsTheRunWithItsReason) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const auto before = contents(dir_);
  std::ofstream(io_ / "answers") << kAddSmall;
  struct Case {
    const char* call;
    const char* inject;
    const char* reason;
  };
  for (const Case& c :
       {Case{"newfstatat", "error=EIO:when=1+", "Input/output error"},
        Case{"newfstatat", "error=ENOENT:when=2+", "No such file or directory"},
        Case{"newfstatat", "error=ENOENT:when=3+", "No such file or directory"},
        Case{"openat", "error=EAGAIN:when=1", "Resource temporarily unavailable"}}) {
    SCOPED_TRACE(std::string(c.call) + " " + c.inject);
    const Outcome r = shell(kStrace + "-o /dev/null -P SAFE.EXP -e trace=" + c.call +
                            " -e inject=" + c.call + ":" + c.inject + " timeout 20 " + velnor() +
                            " safe < " + quote((io_ / "answers").string()));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(" ERROR - File SAFE.EXP is in error or else not accessible\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", file SAFE.EXP (" + std::string(c.reason) + ")"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("in use"), std::string::npos) << r.out;
    EXPECT_EQ(contents(dir_), before);
  }
}

// A look that finds nothing once is looked at again: the experiment is never taken for a missing
// one, nor for a link to nothing, and the import goes on. strace answers ENOENT to the look that
// follows the lock and to the lstat after it (a locked experiment that no look finds once); or to
// the lock's open and to the look's stat, while the lstat finds the file (a file removed and made
// again between the looks: no link). Where the look that follows the lock, or the lock's own look
// at the name, finds nothing every time (its name stood for another file, or none, at each of the
// run's few looks), the run stops saying that the file kept being replaced, having changed nothing.
TEST_F(Safety, ALookThatFindsNothingOnceIsLookedAtAgain) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const auto before = contents(dir_);
  std::ofstream(io_ / "answers") << kAddSmall;
  const std::string input = " < " + quote((io_ / "answers").string());
  // The look is the second stat of SAFE.EXP by its name: the lock's comparison makes the first.
  const fs::path trace = io_ / "trace";
  ASSERT_EQ(shell(kStrace + "-o " + quote(trace.string()) + " -P SAFE.EXP -e trace=newfstatat " +
                  velnor() + " safe" + input)
                .status,
            0);
  int stats = 0, named = 0, lockLook = 0, look = 0;
  std::istringstream lines(slurp(trace));
  for (std::string line; look == 0 && std::getline(lines, line);) {
    if (line.find("newfstatat(") == std::string::npos) continue;
    ++stats;
    if (line.find("\"SAFE.EXP\"") == std::string::npos) continue;
    if (++named == 1) lockLook = stats;
    if (named == 2) look = stats;
  }
  ASSERT_GT(look, 0) << slurp(trace);
  // Each later look comes four stats after the one before it: the lstat after a look that found
  // nothing, and the comparison of the run's lock with the name (the held file, then the name).
  // The lock's own look at the name, made to find nothing every time, comes every two stats: the
  // lock is taken again on the file opened anew, and compared again.
  const std::string everyLook =
      "-e trace=newfstatat -e inject=newfstatat:error=ENOENT:when=" + std::to_string(look) + "+4";
  const std::string everyLockLook =
      "-e trace=newfstatat -e inject=newfstatat:error=ENOENT:when=" + std::to_string(lockLook) +
      "+2";
  for (const std::string& inject :
       {"-e trace=newfstatat -e inject=newfstatat:error=ENOENT:when=" + std::to_string(look) +
            ".." + std::to_string(look + 1),
        std::string("-e trace=openat,newfstatat -e inject=openat:error=ENOENT:when=1 "
                    "-e inject=newfstatat:error=ENOENT:when=1"),
        everyLook, everyLockLook}) {
    SCOPED_TRACE(inject);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : before) std::ofstream(dir_ / name, std::ios::binary) << bytes;
    const Outcome r =
        shell(kStrace + "-o /dev/null -P SAFE.EXP " + inject + " " + velnor() + " safe" + input);
    if (inject == everyLook || inject == everyLockLook) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out,
                " *** ERROR - SAFE.EXP kept being replaced by another program: the run "
                "could not open it; nothing was changed.\n");
      EXPECT_EQ(contents(dir_), before);
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("was not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("a link to a file"), std::string::npos) << r.out;
    const Experiment e = readExperiment(dir_ / "SAFE.EXP");
    EXPECT_EQ(e.problem, "");
    EXPECT_EQ(histogramTypes(e), (std::vector<std::string>{"SXCI", "SXCI"}));
  }
}

// A NAME.EXP with data that appears while a new experiment is being put in place is never
// replaced, whichever way the file system lets the placing go: the atomic swap of the two names;
// where there is no swap (strace refuses every renameat2, as NFS does), the move of the empty file
// that holds the name to a free backup name, a look at it, and a link that refuses a taken name;
// or, where there are no links either (strace refuses them too), the move aside and its look, as
// before. strace holds the run at a call of the placing while this test, another program, writes
// data into the empty file that holds the name, or renames a file with data over the name. The run
// stops naming the file, which it leaves there as it is, and the run's work file and empty file go.
// A file renamed over the name in the instant of the swap itself leaves the swap with the work
// file's name, where no look tells it from one renamed over that name right after the swap: the new
// experiment stays, and that file is kept byte for byte under a backup name and named. A file
// renamed over the work file's name in the instant before the swap is swapped into place; the look
// right after the swap finds it there and the run stops, saying so, and never says that the
// experiment was created.
TEST_F(Safety, ANewExperimentNeverReplacesAFileThatAppearsWhileItIsPutInPlace) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  const std::string data = slurp(dir_ / "SAFE.EXP");
  const std::string noSwap = "-e inject=renameat2:error=EINVAL ";
  const std::string noLink = "-e inject=link:error=EPERM ";
  const std::string hold = ":delay_enter=3000000:when=1 ";
  const auto clear = [this] {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("FRESH.", 0) == 0) fs::remove(e.path());
  };
  // With nothing in the way, each way creates the experiment and leaves no other file.
  for (const std::string& way : {std::string(), noSwap, noSwap + noLink}) {
    SCOPED_TRACE(way);
    clear();
    std::ofstream(io_ / "answers") << kCreateSmall;
    const Outcome r = shell(kStrace + "-o /dev/null -e trace=rename,renameat2,link " + way +
                            velnor() + " fresh < " + quote((io_ / "answers").string()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readExperiment(dir_ / "FRESH.EXP").problem, "");
    EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
    EXPECT_FALSE(fs::exists(dir_ / "FRESH.O01"));
  }
  struct Case {
    std::string inject;
    const char* held;  // the call that strace holds
  };
  for (const Case& c : {Case{"-e inject=renameat2" + hold, "renameat2("},
                        Case{noSwap + "-e inject=rename" + hold, "rename("},
                        Case{noSwap + "-e inject=link" + hold, "link("},
                        Case{noSwap + noLink + "-e inject=rename" + hold, "rename("}})
    for (const bool renamedOver : {false, true}) {
      SCOPED_TRACE(c.inject + (renamedOver ? "renamed over" : "written"));
      clear();
      const Outcome r = createHeldWhileDataAppear(c.inject, c.held, "FRESH.EXP", renamedOver, data);
      const std::string& out = r.out;
      if (renamedOver && c.held == std::string("renameat2(")) {
        EXPECT_EQ(r.status, 0) << out;
        EXPECT_NE(out.find(" The new experiment - FRESH - has been created.\n"
                           " *** The file found under the name FRESH.NEW is kept as FRESH.O01\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(slurp(dir_ / "FRESH.O01"), data);
        EXPECT_EQ(histogramTypes(readExperiment(dir_ / "FRESH.EXP")),
                  std::vector<std::string>{"SXCI"});
        EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
        continue;
      }
      EXPECT_EQ(r.status, 1) << out;
      EXPECT_NE(out.find(" *** The file found under the name FRESH.EXP is left there as it is\n"
                         " *** Input/output error  17 on channel"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find(", file FRESH.EXP (File exists)"), std::string::npos) << out;
      EXPECT_EQ(out.find("has been created"), std::string::npos) << out;
      EXPECT_EQ(slurp(dir_ / "FRESH.EXP"), data);
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.O01"));
    }
  clear();
  const Outcome r = createHeldWhileDataAppear("-e inject=renameat2" + hold, "renameat2(",
                                              "FRESH.NEW", true, data);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" *** The file found under the name FRESH.EXP is left there as it is\n"
                       " *** Input/output error  17 on channel"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("has been created"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(dir_ / "FRESH.EXP"), data);
}

// Data written into the empty FRESH.EXP while the run asks for the title are found once the swap
// has taken them out of place; the swap back fails (strace makes the second renameat2 fail). The
// file with the data stays where the swap put it, under the work file's name, and the run says so,
// and that a later creation would clear it: a failed placing removes only the work file it made,
// never a file that has its name now.
TEST_F(Safety, AFailedSwapBackLeavesTheFileFoundWhereItIs) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  ::signal(SIGPIPE, SIG_IGN);
  PipedRun r = startPiped("fresh", io_ / "out",
                          kStrace +
                              "-o /dev/null -e trace=renameat2 "
                              "-e inject=renameat2:error=EIO:when=2 ");
  ASSERT_TRUE(answer(r, "y\n"));
  const bool asked = shows(r, "Enter a title for this experiment");
  std::ofstream(dir_ / "FRESH.EXP", std::ios::binary) << "data written meanwhile\n";
  answer(r, kCreateSmall.substr(2));
  EXPECT_EQ(finish(r), 1);
  ASSERT_TRUE(asked) << slurp(r.out);
  const std::string out = slurp(r.out);
  EXPECT_NE(out.find(" *** The file found under the name FRESH.EXP is kept as FRESH.NEW; move it "
                     "before FRESH.EXP is created again\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(", file FRESH.EXP (Input/output error)"), std::string::npos) << out;
  EXPECT_EQ(slurp(dir_ / "FRESH.NEW"), "data written meanwhile\n");
}

// The empty FRESH.EXP that holds the name is removed while the run asks for the title (a user, a
// clean-up script): the new experiment takes the free name by a rename that refuses a taken one,
// and the run holds its lock from then on, so that a second run started during the import finds
// the experiment in use and changes nothing.
TEST_F(Safety, ACreationWhoseEmptyFileWasRemovedHoldsItsNewExperiment) {
  ::signal(SIGPIPE, SIG_IGN);
  PipedRun first = startPiped("fresh", io_ / "out0");
  ASSERT_TRUE(answer(first, "y\n"));
  bool asked = shows(first, "Enter a title for this experiment");
  fs::remove(dir_ / "FRESH.EXP");
  answer(first, "Small example\n");
  asked = asked && shows(first, "Enter Single Crystal instrument parameter file name");
  const auto made = contents(dir_);
  const Outcome second = run(kAddSmall, {"fresh"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, " Experiment FRESH.EXP is in use by another run\n");
  EXPECT_EQ(contents(dir_), made);
  answer(first, kCreateSmall.substr(kCreateSmall.find("CAD4MO.PRM")));
  EXPECT_EQ(finish(first), 0) << slurp(first.out);
  ASSERT_TRUE(asked) << slurp(first.out);
  const Experiment e = readExperiment(dir_ / "FRESH.EXP");
  EXPECT_EQ(e.problem, "");
  EXPECT_EQ(histogramTypes(e), std::vector<std::string>{"SXCI"});
}

// A version-5 experiment whose look at the name fails once (strace makes the stat of SAFE.EXP
// right before the converted copy takes its place fail with EIO): the run cannot tell that its
// lock is on the file it replaces, so it stops with the reason, the file unconverted, before a
// second run comes; that run then imports alone, and no import is lost.
TEST_F(Safety, AnUpgradeWhoseLookFailsStopsBeforeASecondRunImports) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  ::signal(SIGPIPE, SIG_IGN);
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  std::string old = slurp(dir_ / "SAFE.EXP");
  ASSERT_TRUE(asVersion5(old));
  const auto restore = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    copyExample({"SMALL.CAD", "CAD4MO.PRM"});
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary) << old;
  };
  restore();
  // The last look at SAFE.EXP before the converted copy is swapped into its place (the swap shows
  // under the name of the copy).
  const fs::path trace = io_ / "trace";
  const std::string paths = " -P SAFE.EXP -P SAFE.NEW ";
  const std::string swap = "renameat2(AT_FDCWD, \"SAFE.NEW\"";
  std::ofstream(io_ / "answers") << kAddSmall;
  ASSERT_EQ(
      shell(kStrace + "-o " + quote(trace.string()) + paths + "-e trace=newfstatat,renameat2 " +
            velnor() + " safe < " + quote((io_ / "answers").string()))
          .status,
      0);
  int stats = 0, look = 0;
  std::istringstream lines(slurp(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(swap) != std::string::npos) break;
    if (line.find("newfstatat(") == std::string::npos) continue;
    ++stats;
    if (line.find("\"SAFE.EXP\"") != std::string::npos) look = stats;
  }
  ASSERT_GT(look, 0) << slurp(trace);
  ASSERT_NE(slurp(trace).find(swap), std::string::npos) << slurp(trace);
  restore();
  PipedRun first = startPiped("safe", io_ / "out0",
                              kStrace + "-o /dev/null" + paths +
                                  "-e trace=newfstatat "
                                  "-e inject=newfstatat:error=EIO:when=" +
                                  std::to_string(look) + " ");
  const bool stopped = shows(first, " *** It was not converted.");
  const Outcome second = run(kAddSmall, {"safe"});
  answer(first, kAddSmall);
  EXPECT_EQ(finish(first), 1);
  ASSERT_TRUE(stopped) << slurp(first.out);
  EXPECT_NE(slurp(first.out).find(" *** The converted copy cannot replace SAFE.EXP "
                                  "(Input/output error)\n"),
            std::string::npos)
      << slurp(first.out);
  EXPECT_EQ(second.status, 0) << second.out;
  const Experiment e = readExperiment(dir_ / "SAFE.EXP");
  EXPECT_EQ(e.problem, "");
  EXPECT_EQ(e.version, 6);
  EXPECT_EQ(histogramTypes(e), (std::vector<std::string>{"SXCI", "SXCI"}));
}

// Another program renames a file over a name that the upgrade of a version-5 experiment touches
// (strace holds the call): over SAFE.NEW right after the run made it, over SAFE.EXP while the run
// looks for a backup name, and over SAFE.EXP in the instant before the converted copy takes its
// place. The other program's file is never written into or destroyed: it stays, or is kept under a
// free backup name, and is named; the user's experiment as it was stays in a named file byte for
// byte; and a run that ends with status 0 holds its converted experiment under SAFE.EXP.
TEST_F(Safety, AnUpgradeKeepsAndPlacesItsFilesAsACreationDoes) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  std::string old = slurp(dir_ / "SAFE.EXP");
  ASSERT_TRUE(asVersion5(old));
  std::string other = old;
  other.replace(other.find("Small example"), 13, "Another title");
  const fs::path made = dir_ / "SAFE.NEW";
  struct Case {
    const char* what;
    std::string trace, inject;
    std::function<bool(const std::string&)> ready;
    std::string target;
    std::string said;  // a line of the run's output
  };
  const std::string hold = ":delay_enter=3000000:when=1 ";
  for (const Case& c :
       {Case{"over the work file once made", "-P SAFE.NEW -e trace=openat ",
             "-e inject=openat:delay_exit=1000000 ",
             [&made](const std::string&) { return fs::exists(made); }, "SAFE.NEW",
             " *** The converted copy cannot be made as SAFE.NEW: another file took the name; it "
             "is left there as it is\n *** It was not converted.\n"},
        Case{"over the experiment at the backup's first look", "-P SAFE.OFF -e trace=newfstatat ",
             "-e inject=newfstatat" + hold,
             [](const std::string& t) { return t.find("\"SAFE.OFF\"") != std::string::npos; },
             "SAFE.EXP",
             " *** The file found under the name SAFE.EXP is left there as it is\n"
             " *** The converted copy cannot replace SAFE.EXP (File exists)\n"},
        Case{"over the experiment as the copy takes its place", "-e trace=rename,renameat2 ",
             "-e inject=rename,renameat2" + hold,
             [](const std::string& t) { return t.find("\"SAFE.NEW\"") != std::string::npos; },
             "SAFE.EXP", " *** The file found under the name SAFE.NEW is kept as SAFE.O02\n"}}) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    copyExample({"SMALL.CAD", "CAD4MO.PRM"});
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary) << old;
    const Outcome r = runHeldWhileDataAppear("safe", kAddSmall, c.trace, c.inject, c.ready,
                                             c.target, true, other);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ended successfully"), std::string::npos) << r.out;
    const auto now = contents(dir_);
    const auto holding = [&now](const std::string& bytes) {
      return std::any_of(now.begin(), now.end(),
                         [&bytes](const auto& f) { return f.second == bytes; });
    };
    EXPECT_TRUE(holding(old)) << "the experiment as it was is in no file";
    EXPECT_TRUE(holding(other)) << "the other program's file is in no file";
    EXPECT_NE(r.out.find(" The EXP file was saved as SAFE.O01 before its conversion\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(now.at("SAFE.O01"), old);
  }
}

// A file renamed over the new histogram's reflection file SAFE.S02 right after the run made it
// (strace holds the open that made it): the run's reflections went to a file that no name reaches
// any more, so it never ends with success; it names the file, which stays as the other program
// left it.
TEST_F(Safety, AReflectionFileReplacedDuringTheRunIsNamedAtItsEnd) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  const fs::path made = dir_ / "SAFE.S02";
  const std::string other = "another program's file\n";
  const Outcome r = runHeldWhileDataAppear(
      "safe", kAddSmall, "-P SAFE.S02 -e trace=openat ", "-e inject=openat:delay_exit=1000000 ",
      [&made](const std::string&) { return fs::exists(made); }, "SAFE.S02", true, other);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" *** ERROR - SAFE.S02 was replaced by another program during the run: "
                       "this run's changes are not in it\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" *** VELNOR ended with errors: the file SAFE.S02 was replaced by another "
                       "program\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(slurp(made), other);
}

// A creation whose own new file is gone at the look right after its create (strace makes that
// stat of FRESH.EXP, or of the work file FRESH.NEW, find nothing) is told with the reason, never as
// another run's; a look there that fails is the answer at once, not a reason to make the file
// again. The run stops having made nothing but an empty file.
TEST_F(Safety, ACreationWhoseOwnFileIsNotFoundIsToldWithTheReason) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  std::ofstream(io_ / "answers") << kCreateSmall;
  const std::string input = " < " + quote((io_ / "answers").string());
  // The look at each file's name that follows the exclusive create of it.
  const auto lookAfterCreate = [&](const std::string& file) {
    const fs::path trace = io_ / "trace";
    EXPECT_EQ(shell(kStrace + "-o " + quote(trace.string()) + " -P " + file +
                    " -e trace=openat,newfstatat " + velnor() + " fresh" + input)
                  .status,
              0);
    int stats = 0;
    bool created = false;
    std::istringstream lines(slurp(trace));
    for (std::string line; std::getline(lines, line);) {
      created = created || line.find("O_EXCL") != std::string::npos;
      if (line.find("newfstatat(") == std::string::npos) continue;
      ++stats;
      if (created && line.find("\"" + file + "\"") != std::string::npos) return stats;
    }
    return 0;
  };
  const auto inputs = contents(dir_);
  const auto restore = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : inputs) std::ofstream(dir_ / name, std::ios::binary) << bytes;
  };
  struct Case {
    std::string file;
    const char* error;
    std::string said;
  };
  for (const Case& c :
       {Case{"FRESH.EXP", "ENOENT", " ERROR - File FRESH.EXP is in error or else not accessible\n"},
        Case{"FRESH.EXP", "EIO", " ERROR - File FRESH.EXP is in error or else not accessible\n"},
        Case{"FRESH.NEW", "ENOENT", ", file FRESH.NEW (No such file or directory)"}}) {
    SCOPED_TRACE(c.file + " " + c.error);
    restore();
    const int look = lookAfterCreate(c.file);
    ASSERT_GT(look, 0);
    restore();
    const Outcome r = shell(kStrace + "-o /dev/null -P " + c.file + " -e trace=newfstatat " +
                            "-e inject=newfstatat:error=" + c.error +
                            ":when=" + std::to_string(look) + " " + velnor() + " fresh" + input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string(" (") +
                         (c.error == std::string("EIO") ? "Input/output error"
                                                        : "No such file or directory") +
                         ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("in use"), std::string::npos) << r.out;
    for (const char* made : {"FRESH.EXP", "FRESH.NEW"})
      EXPECT_TRUE(!fs::exists(dir_ / made) || fs::file_size(dir_ / made) == 0) << made;
  }
}

// Another program renames a complete experiment over FRESH.NEW, the work file of a creation, while
// the run asks for the title. Whichever way the placing would go (the swap; where there is none,
// the move aside and a link, or without links a rename), the run places nothing: it keeps that
// file byte for byte under the first free backup name and says so, and that nothing was created.
// The next run creates the experiment, and the file kept stays as it is. So it does with a complete
// experiment written into the run's own work file while the title is asked (the run writes its
// work file only while it is still the empty file it made).
TEST_F(Safety, AFileRenamedOverOrWrittenIntoTheWorkFileIsNeverPlaced) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  ::signal(SIGPIPE, SIG_IGN);
  makeExperiment();
  const std::string data = slurp(dir_ / "SAFE.EXP");
  const std::string noSwap = "-e inject=renameat2:error=EINVAL ";
  const std::string noLink = "-e inject=link:error=EPERM ";
  auto clearFresh = [&] {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("FRESH.", 0) == 0) fs::remove(e.path());
  };
  // A creation (under `trace`) with a copy of the experiment renamed over FRESH.NEW (or written
  // into it) while it asks for the title: whether it asked, and its output.
  auto renameOverAtTitle = [&](const std::string& trace, bool& asked, bool written = false) {
    fs::remove(io_ / "out0");  // a run's own output only, never the last one's
    PipedRun r = startPiped("fresh", io_ / "out0", trace);
    asked = answer(r, "y\n") && shows(r, "Enter a title for this experiment");
    if (written) {
      std::ofstream(dir_ / "FRESH.NEW", std::ios::binary | std::ios::trunc) << data;
    } else {
      std::ofstream(dir_ / "OTHER", std::ios::binary) << data;
      fs::rename(dir_ / "OTHER", dir_ / "FRESH.NEW");
    }
    answer(r, kCreateSmall.substr(2));
    EXPECT_EQ(finish(r), 1);
    return slurp(r.out);
  };
  for (const auto& [way, written] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {noSwap, false}, {noSwap + noLink, false}, {"", true}}) {
    SCOPED_TRACE(way + (written ? "written into" : "renamed over"));
    clearFresh();
    bool asked = false;
    const std::string out = renameOverAtTitle(
        kStrace + "-o /dev/null -e trace=rename,renameat2,link " + way, asked, written);
    ASSERT_TRUE(asked) << out;
    EXPECT_NE(out.find(" *** The file found under the name FRESH.NEW is kept as FRESH.O01\n"
                       " *** ERROR - FRESH.NEW " +
                       std::string(written ? "was written into by another program"
                                           : "is not the work file this run made") +
                       ": the new experiment was not created.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("has been created"), std::string::npos) << out;
    EXPECT_EQ(slurp(dir_ / "FRESH.O01"), data);
    EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
    EXPECT_EQ(fs::file_size(dir_ / "FRESH.EXP"), 0u);
    const Outcome next = run(kCreateSmall, {"fresh"});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(readExperiment(dir_ / "FRESH.EXP").problem, "");
    EXPECT_EQ(slurp(dir_ / "FRESH.O01"), data);
  }
  // With every backup name taken, the file found stays under the work file's name, which the next
  // creation clears: the run says so.
  clearFresh();
  for (int n = 0; n < 256; ++n) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", n);
    std::ofstream(dir_ / ("FRESH.O" + std::string(digits)), std::ios::binary) << digits;
  }
  bool asked = false;
  const std::string out = renameOverAtTitle("", asked);
  ASSERT_TRUE(asked) << out;
  EXPECT_NE(out.find(" *** The file found under the name FRESH.NEW is left there as it is; move it "
                     "before FRESH.EXP is created again\n"
                     " *** ERROR - FRESH.NEW is not the work file this run made: the new "
                     "experiment was not created.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(slurp(dir_ / "FRESH.NEW"), data);
  EXPECT_EQ(slurp(dir_ / "FRESH.O01"), "01");
  EXPECT_EQ(fs::file_size(dir_ / "FRESH.EXP"), 0u);
}

// Once the new experiment has taken the name, the empty file that held it goes from its other name
// only while that name still stands for the run's own file, still empty. strace holds the run at
// the call that puts the new file in place where there is no swap (the link; without links, the
// rename) while this test, another program, writes data into the empty file moved aside as
// FRESH.O01, or renames a file with data over that name. The file stays there, named, and the
// import goes on.
TEST_F(Safety, AFileFoundUnderTheEmptyFilesOtherNameStays) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  const std::string data = slurp(dir_ / "SAFE.EXP");
  const std::string noSwap = "-e inject=renameat2:error=EINVAL ";
  const std::string noLink = "-e inject=link:error=EPERM ";
  const std::string hold = ":delay_enter=3000000:when=";
  struct Case {
    std::string inject;
    std::string held;  // the call that strace holds
  };
  for (const Case& c :
       {Case{noSwap + "-e inject=link" + hold + "1 ", "link("},
        Case{noSwap + noLink + "-e inject=rename" + hold + "2 ", "rename(\"FRESH.NEW\""}})
    for (const bool renamedOver : {false, true}) {
      SCOPED_TRACE(c.inject + (renamedOver ? "renamed over" : "written"));
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("FRESH.", 0) == 0) fs::remove(e.path());
      const Outcome r = createHeldWhileDataAppear(c.inject, c.held, "FRESH.O01", renamedOver, data);
      const std::string& out = r.out;
      EXPECT_EQ(r.status, 0) << out;
      EXPECT_NE(out.find(" The new experiment - FRESH - has been created.\n"
                         " *** The file found under the name FRESH.O01 is left there as it is\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(slurp(dir_ / "FRESH.O01"), data);
      const Experiment e = readExperiment(dir_ / "FRESH.EXP");
      EXPECT_EQ(e.problem, "");
      EXPECT_EQ(histogramTypes(e), std::vector<std::string>{"SXCI"});
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
    }
  // With the swap, the empty file's other name is the work file's: a file renamed over it right
  // after the swap (strace holds the swap's return until FRESH.EXP holds the new experiment) is
  // never swapped into place. The new experiment stays, the file is kept under the first free
  // backup name and named, and the import goes on.
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().rfind("FRESH.", 0) == 0) fs::remove(e.path());
  const Outcome r = runHeldWhileDataAppear(
      "fresh", kCreateSmall, "-e trace=renameat2 ",
      "-e inject=renameat2:delay_exit=3000000:when=1 ",
      [this](const std::string& t) {
        std::error_code ec;
        return t.find("renameat2(") != std::string::npos &&
               fs::file_size(dir_ / "FRESH.EXP", ec) > 0 && !ec;
      },
      "FRESH.NEW", true, data);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" The new experiment - FRESH - has been created.\n"
                       " *** The file found under the name FRESH.NEW is kept as FRESH.O01\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(slurp(dir_ / "FRESH.O01"), data);
  EXPECT_EQ(histogramTypes(readExperiment(dir_ / "FRESH.EXP")), std::vector<std::string>{"SXCI"});
  EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
}

// Where the file system has no rename that refuses a taken name (strace refuses every renameat2 of
// FRESH.NEW, as NFS does), the new experiment takes its name by a link and the work file's name is
// removed after it. A removal that fails (strace makes it fail) leaves FRESH.NEW as a second name
// of FRESH.EXP: the run says so, and that it may be removed, and the import goes on.
TEST_F(Safety, AWorkFileNameLeftBesideTheNewExperimentIsTold) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  std::ofstream(io_ / "answers") << kCreateSmall;
  // The work file's name is removed twice: before it is made (nothing there), and after the link.
  const Outcome r = shell(kStrace +
                          "-o /dev/null -P FRESH.NEW -e trace=renameat2,unlink "
                          "-e inject=renameat2:error=EINVAL -e inject=unlink:error=EPERM:when=2 " +
                          velnor() + " fresh < " + quote((io_ / "answers").string()));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" The new experiment - FRESH - has been created.\n *** FRESH.NEW could not "
                       "be removed (Operation not permitted): it is a second name of the new "
                       "experiment FRESH.EXP, not a copy, and may be removed\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(slurp(dir_ / "FRESH.NEW"), slurp(dir_ / "FRESH.EXP"));
  EXPECT_EQ(histogramTypes(readExperiment(dir_ / "FRESH.EXP")), std::vector<std::string>{"SXCI"});
}

// Each open by name of a file the run holds is checked against the file it holds before anything
// goes through it: the work file FRESH.NEW, opened to write the new experiment's first records;
// FRESH.EXP, opened once the new experiment is in place; and an existing SAFE.EXP, opened for the
// import. strace holds that open (the file's last one in the run) while this test, another
// program, renames a file with data over the name. The file found is never written: under the
// work file's name it is kept under the first free backup name and nothing is created; under the
// experiment's name it is left as it is, named, and the run stops with status 1. Only at the open
// that first loads an existing experiment, before the run has done anything, is the file found
// there locked again and taken up: the import goes into it.
TEST_F(Safety, AnOpenByNameFindsOnlyTheFileTheRunHolds) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string safe = slurp(dir_ / "SAFE.EXP");
  std::string other = safe;
  other.replace(other.find("Small example"), 13, "Another title");
  struct Case {
    std::string name, answers, file;
    std::string said;     // what the run says of the file found; empty: it goes on with it
    bool atLoad = false;  // the open held is the one that loads the file, not its last
  };
  const std::string replaced =
      " was replaced by another program during the run: this run's "
      "changes are not in it\n";
  for (const Case& c :
       {Case{"fresh", kCreateSmall, "FRESH.NEW",
             " *** The file found under the name FRESH.NEW is kept as FRESH.O01\n"
             " *** ERROR - FRESH.NEW is not the work file this run made: the new experiment was "
             "not created.\n"},
        Case{"fresh", kCreateSmall, "FRESH.EXP",
             " The new experiment - FRESH - has been created.\n *** ERROR - FRESH.EXP" + replaced +
                 " *** The file found under the name FRESH.EXP is left there as it is\n"},
        Case{"safe", kAddSmall, "SAFE.EXP",
             " *** ERROR - SAFE.EXP" + replaced +
                 " *** The file found under the name SAFE.EXP is left there as it is\n"},
        Case{"safe", kAddSmall, "SAFE.EXP", "", true}}) {
    SCOPED_TRACE(c.file + (c.atLoad ? " at the load" : ""));
    const auto restore = [&] {
      for (const auto& e : fs::directory_iterator(dir_)) {
        const std::string f = e.path().filename().string();
        if (f.rfind("FRESH.", 0) == 0 || f == "SAFE.S02") fs::remove(e.path());
      }
      std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << safe;
    };
    restore();
    const std::string trace = "-P " + c.file + " -e trace=openat ";
    std::ofstream(io_ / "answers") << c.answers;
    ASSERT_EQ(shell(kStrace + "-o " + quote((io_ / "trace").string()) + " -P " + c.file +
                    " -e trace=openat,pread64 " + velnor() + " " + c.name + " < " +
                    quote((io_ / "answers").string()))
                  .status,
              0);
    const auto opens = [](const std::string& t) {
      std::size_t n = 0;
      for (std::size_t at = t.find("openat("); at != std::string::npos;
           at = t.find("openat(", at + 1))
        ++n;
      return n;
    };
    // The load's open: the last before the first read of the whole file.
    const std::string traced = slurp(io_ / "trace");
    const std::size_t load = traced.find(" = " + std::to_string(safe.size()) + "\n");
    ASSERT_TRUE(!c.atLoad || load != std::string::npos) << traced;
    const std::size_t held = c.atLoad ? opens(traced.substr(0, load)) : opens(traced);
    ASSERT_GT(held, 0u);
    restore();
    const auto before = contents(dir_);
    const Outcome r = runHeldWhileDataAppear(
        c.name, c.answers, trace,
        "-e inject=openat:delay_enter=3000000:when=" + std::to_string(held) + " ",
        [&](const std::string& t) { return opens(t) >= held; }, c.file, true, other);
    if (c.said.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
      const Experiment e = readExperiment(dir_ / "SAFE.EXP");
      EXPECT_EQ(e.texts.at("      DESCR ").substr(0, 15), "  Another title");
      EXPECT_EQ(histogramTypes(e), (std::vector<std::string>{"SXCI", "SXCI"}));
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ended successfully"), std::string::npos) << r.out;
    if (c.file == "FRESH.NEW") {
      EXPECT_EQ(slurp(dir_ / "FRESH.O01"), other);
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
      EXPECT_EQ(fs::file_size(dir_ / "FRESH.EXP"), 0u);
    } else {
      EXPECT_EQ(slurp(dir_ / c.file), other);
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.O01"));
    }
    if (c.name == "safe") {
      auto now = contents(dir_);
      now["SAFE.EXP"] = safe;
      EXPECT_EQ(now, before);
    }
  }
}

// Another program renames a complete experiment over the experiment's name, or removes it, while a
// run is in its dialogue, after the new experiment was created or an existing one opened. The
// run's work goes into the file it holds, which no name reaches any more: it never ends with
// success. It says that the file was replaced (or removed) and that its changes are not in it, and
// ends with status 1, also where the user ends the run at a question (QUIT at the instrument file,
// an end by choice); the file found under the name is left as it is.
TEST_F(Safety, ARunWhoseExperimentWasReplacedNeverEndsWithSuccess) {
  ::signal(SIGPIPE, SIG_IGN);
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string safe = slurp(dir_ / "SAFE.EXP");
  std::string other = safe;
  other.replace(other.find("Small example"), 13, "Another title");
  struct Case {
    std::string name, file;
    std::string first;   // the answers before the rename
    std::string prompt;  // the question at which it comes
    std::string rest;
    bool removed = false;   // the file is removed, not replaced
    bool userEnds = false;  // the rest of the answers ends the run by choice
  };
  const std::string instrument = "Enter Single Crystal instrument parameter file name";
  const std::string lastInstrument = "Use the last of these instrument parameter files?";
  for (const Case& c :
       {Case{"fresh", "FRESH.EXP", "y\nSmall example\n", instrument,
             kCreateSmall.substr(kCreateSmall.find("CAD4MO.PRM"))},
        Case{"safe", "SAFE.EXP", "", lastInstrument, kAddSmall},
        Case{"fresh", "FRESH.EXP", "y\nSmall example\n", instrument, "QUIT\n", false, true},
        Case{"safe", "SAFE.EXP", "", lastInstrument, kAddSmall, true}}) {
    SCOPED_TRACE(c.file + (c.removed ? " removed" : "") + (c.userEnds ? ", QUIT" : ""));
    fs::remove(dir_ / "FRESH.EXP");
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << safe;
    fs::remove(io_ / "out0");
    PipedRun r = startPiped(c.name, io_ / "out0");
    ASSERT_TRUE(c.first.empty() || answer(r, c.first));
    const bool asked = shows(r, c.prompt);
    if (c.removed) {
      fs::remove(dir_ / c.file);
    } else {
      std::ofstream(dir_ / "OTHER", std::ios::binary) << other;
      fs::rename(dir_ / "OTHER", dir_ / c.file);
    }
    answer(r, c.rest);
    EXPECT_EQ(finish(r), 1);
    ASSERT_TRUE(asked) << slurp(r.out);
    const std::string out = slurp(r.out);
    EXPECT_NE(out.find(" *** ERROR - " + c.file + " was " +
                       (c.removed ? "removed or renamed" : "replaced") +
                       " by another program during the run: this run's changes are not in it\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(" *** VELNOR ended with errors: the file " + c.file + " was " +
                       (c.removed ? "removed" : "replaced") + " by another program\n") !=
                  std::string::npos,
              !c.userEnds)
        << out;
    EXPECT_EQ(out.find("ended successfully"), std::string::npos) << out;
    if (c.removed)
      EXPECT_FALSE(fs::exists(dir_ / c.file));
    else
      EXPECT_EQ(slurp(dir_ / c.file), other);
  }
}

// A look through the descriptor of the held experiment that fails (strace makes the fstat of the
// locked file answer ENOENT, as a lost network share or a user-space file system can) is told with
// the file and the system's reason, never as another run's and never as a missing name: at the
// lock of an existing experiment, and, for the empty FRESH.EXP of an interrupted creation, at the
// look before it is read, at the lock that begins the creation, and at the placing. Nothing is
// created or changed.
TEST_F(Safety, AFailedLookAtTheHeldFileIsToldWithItsReason) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  const auto inputs = contents(dir_);
  const auto restore = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : inputs) std::ofstream(dir_ / name, std::ios::binary) << bytes;
    std::ofstream(dir_ / "FRESH.EXP", std::ios::binary);  // an interrupted creation's empty file
  };
  // A run on the experiment `name` (its file `file`), given the answers: under strace with opts.
  const auto velnorOn = [&](const std::string& name, const std::string& file,
                            const std::string& answers, const std::string& opts) {
    std::ofstream(io_ / "answers") << answers;
    return shell(kStrace + opts + " -P " + file + " " + velnor() + " " + name + " < " +
                 quote((io_ / "answers").string()));
  };
  // The looks through the descriptor that holds the lock, counted among the stats of the file.
  const auto heldLooks = [&](const std::string& name, const std::string& file,
                             const std::string& answers) {
    const fs::path trace = io_ / "trace";
    EXPECT_EQ(velnorOn(name, file, answers,
                       "-o " + quote(trace.string()) + " -e trace=openat,flock,newfstatat")
                  .status,
              0);
    std::string fd;
    std::string lastOpen;
    std::vector<int> looks;
    int stats = 0;
    std::istringstream lines(slurp(trace));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("openat(") != std::string::npos) lastOpen = line.substr(line.rfind("= ") + 2);
      if (fd.empty() && line.find("flock(") != std::string::npos &&
          line.find("= 0") != std::string::npos)
        fd = lastOpen;
      if (line.find("newfstatat(") == std::string::npos) continue;
      ++stats;
      if (!fd.empty() && line.find("newfstatat(" + fd + ", \"\"") != std::string::npos)
        looks.push_back(stats);
    }
    return looks;
  };
  const auto failAt = [&](const std::string& name, const std::string& file,
                          const std::string& answers, int look) {
    return velnorOn(name, file, answers,
                    "-o /dev/null -e trace=newfstatat -e inject=newfstatat:error=ENOENT:when=" +
                        std::to_string(look));
  };
  restore();
  const std::vector<int> looks = heldLooks("fresh", "FRESH.EXP", kCreateSmall);
  ASSERT_GE(looks.size(), 4u);
  struct Case {
    int look;  // the held descriptor's look: 2 before the read, 3 at the creation's lock, 4 at the
               // placing
    bool notAccessible;
  };
  for (const Case& c : {Case{looks[1], true}, Case{looks[2], true}, Case{looks[3], false}}) {
    SCOPED_TRACE(c.look);
    restore();
    const Outcome r = failAt("fresh", "FRESH.EXP", kCreateSmall, c.look);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("in use"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("has been created"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", file FRESH.EXP (No such file or directory)\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(" ERROR - File FRESH.EXP is in error or else not accessible\n") !=
                  std::string::npos,
              c.notAccessible)
        << r.out;
    EXPECT_EQ(fs::file_size(dir_ / "FRESH.EXP"), 0u);
    EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
  }
  // The first look at an existing experiment once it is locked: a failure there is never taken
  // for a file that went from its name, and the run never goes on as if it had locked it.
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string safe = slurp(dir_ / "SAFE.EXP");
  const std::vector<int> safeLooks = heldLooks("safe", "SAFE.EXP", kAddSmall);
  ASSERT_FALSE(safeLooks.empty());
  std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << safe;
  const auto before = contents(dir_);
  const Outcome r = failAt("safe", "SAFE.EXP", kAddSmall, safeLooks[0]);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" ERROR - File SAFE.EXP is in error or else not accessible\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(", file SAFE.EXP (No such file or directory)\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(contents(dir_), before);
}

// A backup name that another file has never blocks a folder: after NAME.OFF comes NAME.O00, and
// with both there (velnor makes that state itself after 256 backups) a creation on a file system
// without the swap moves its empty file aside to NAME.O01, and the cut of a part record keeps the
// file as found there; the older files stay as they are. Only with all 256 names taken does the
// run stop, saying so, having changed nothing.
TEST_F(Safety, TakenBackupNamesGiveWayToTheNextFreeOne) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string good = slurp(dir_ / "SAFE.EXP");
  const std::string found = good + rec("HST  2 NREF ", "   12").substr(0, 40);
  const auto inputs = contents(dir_);
  const auto restore = [&](const std::string& name, bool all) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& [file, bytes] : inputs) std::ofstream(dir_ / file, std::ios::binary) << bytes;
    std::map<std::string, std::string> taken{{name + ".OFF", "the last backup"},
                                             {name + ".O00", "an older backup"}};
    for (int n = 1; all && n < 255; ++n) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", n);
      taken[name + ".O" + digits] = digits;
    }
    for (const auto& [file, bytes] : taken) std::ofstream(dir_ / file, std::ios::binary) << bytes;
    return taken;
  };
  const std::string noSwap = kStrace +
                             "-o /dev/null -e trace=renameat2 "
                             "-e inject=renameat2:error=EINVAL ";
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all taken" : "the next one taken");
    // A creation.
    auto taken = restore("FRESH", all);
    std::ofstream(io_ / "answers") << kCreateSmall;
    Outcome r = shell(noSwap + velnor() + " fresh < " + quote((io_ / "answers").string()));
    for (const auto& [file, bytes] : taken) EXPECT_EQ(slurp(dir_ / file), bytes) << file;
    EXPECT_FALSE(fs::exists(dir_ / "FRESH.NEW"));
    if (all) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find(" *** ERROR - FRESH.EXP cannot be put in place: all 256 backup names "
                           "FRESH.O00 to FRESH.OFF are taken\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(fs::file_size(dir_ / "FRESH.EXP"), 0u);
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_FALSE(fs::exists(dir_ / "FRESH.O01"));
      EXPECT_EQ(histogramTypes(readExperiment(dir_ / "FRESH.EXP")),
                std::vector<std::string>{"SXCI"});
    }
    // The cut of a part record.
    taken = restore("SAFE", all);
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << found;
    std::ofstream(io_ / "answers") << kAddSmall;
    r = run(kAddSmall, {"safe"});
    for (const auto& [file, bytes] : taken) EXPECT_EQ(slurp(dir_ / file), bytes) << file;
    if (all) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out.rfind(" *** ERROR - The file SAFE.EXP ends in 40 bytes of a record cut "
                            "short, and it cannot be kept: all 256 backup names SAFE.O00 to "
                            "SAFE.OFF are taken\n *** Nothing was changed.\n",
                            0),
                0u)
          << r.out;
      EXPECT_EQ(slurp(dir_ / "SAFE.EXP"), found);
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(slurp(dir_ / "SAFE.O01"), found);
      EXPECT_EQ(histogramTypes(readExperiment(dir_ / "SAFE.EXP")),
                (std::vector<std::string>{"SXCI", "SXCI"}));
    }
  }
}

// Another program renames a file over SAFE.EXP while the run keeps the experiment it found, which
// ends in part of a record, under the next backup name (strace holds the search for that name at
// its first look, at SAFE.OFF). The backup holds the bytes the run read through the file it holds,
// never a copy made by the name; and once the run has cut that file, it takes up no other file
// found under the name: it stops as for a replaced file and names the backup. The file found under
// the name stays as it is.
TEST_F(Safety, TheBackupOfACutExperimentIsTheFileTheRunHolds) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string good = slurp(dir_ / "SAFE.EXP");
  const std::string found = good + rec("HST  2 NREF ", "   12").substr(0, 40);
  std::string other = good;
  other.replace(other.find("Small example"), 13, "Another title");
  std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << found;
  const auto before = contents(dir_);
  const Outcome r = runHeldWhileDataAppear(
      "safe", kAddSmall, "-P SAFE.OFF -e trace=newfstatat ",
      "-e inject=newfstatat:delay_enter=3000000:when=1 ",
      [](const std::string& t) { return t.find("\"SAFE.OFF\"") != std::string::npos; }, "SAFE.EXP",
      true, other);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("     they were dropped. The file as found is kept as SAFE.O01.\n"
                       " *** ERROR - SAFE.EXP was replaced by another program during the run: "
                       "this run's changes are not in it\n"
                       " *** The file found under the name SAFE.EXP is left there as it is\n"
                       " *** The experiment as found is kept as SAFE.O01\n"),
            std::string::npos)
      << r.out;
  auto now = contents(dir_);
  EXPECT_EQ(now["SAFE.O01"], found);
  EXPECT_EQ(now["SAFE.EXP"], other);
  now.erase("SAFE.O01");
  now["SAFE.EXP"] = found;
  EXPECT_EQ(now, before);
}

// Another program renames a file over SAFE.O01 once the cut has kept the experiment as found there
// (strace holds the cut itself): the run says the file as found is kept only under a name that
// still holds it, here the next free one, SAFE.O02, and the other program's file stays as it is.
TEST_F(Safety, TheCutSaysItsBackupOnlyWhereItsNameHoldsIt) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string good = slurp(dir_ / "SAFE.EXP");
  const std::string found = good + rec("HST  2 NREF ", "   12").substr(0, 40);
  std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << found;
  const std::string other = "another program's file\n";
  const Outcome r = runHeldWhileDataAppear(
      "safe", kAddSmall, "-e trace=ftruncate ", "-e inject=ftruncate:delay_enter=3000000:when=1 ",
      [](const std::string& t) { return t.find("ftruncate(") != std::string::npos; }, "SAFE.O01",
      true, other);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("     they were dropped. The file as found is kept as SAFE.O02.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("kept as SAFE.O01"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(dir_ / "SAFE.O01"), other);
  EXPECT_EQ(slurp(dir_ / "SAFE.O02"), found);
}

// The cut's own failures (strace makes one call of it fail): a copy that cannot be flushed into
// its folder goes again and nothing is changed; a copy that fails and whose part cannot be removed
// either is said to be there; a truncation that fails
// ends the run with status 1, naming the reason and the backup, which holds the file as found; a
// truncation whose flush fails says that the part record was cut off but the cut could not be
// flushed, and ends the run so.
TEST_F(Safety, TheCutsOwnFailuresSayWhatWasKept) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  const std::string good = slurp(dir_ / "SAFE.EXP");
  const std::string found = good + rec("HST  2 NREF ", "   12").substr(0, 40);
  std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << found;
  fs::remove(dir_ / "SAFE.LST");
  const auto before = contents(dir_);
  std::ofstream(io_ / "answers") << kAddSmall;
  const std::string input = " < " + quote((io_ / "answers").string());
  // The cut's flushes: of the copy, of its folder, of the experiment.
  const fs::path trace = io_ / "trace";
  ASSERT_EQ(shell(kStrace + "-y -o " + quote(trace.string()) + " -e trace=fsync " + velnor() +
                  " safe" + input)
                .status,
            0);
  const std::string folder = "<" + fs::canonical(dir_).string() + ">";
  const std::string exp = "<" + fs::canonical(dir_ / "SAFE.EXP").string() + ">";
  int n = 0, folderFlush = 0, expFlush = 0;
  std::istringstream lines(slurp(trace));
  for (std::string line; expFlush == 0 && std::getline(lines, line);) {
    if (line.find("fsync(") == std::string::npos) continue;
    ++n;
    if (folderFlush == 0 && line.find(folder) != std::string::npos) folderFlush = n;
    if (line.find(exp) != std::string::npos) expFlush = n;
  }
  ASSERT_GT(folderFlush, 0) << slurp(trace);
  ASSERT_GT(expFlush, folderFlush) << slurp(trace);
  const std::string ioError = " *** Input/output error   5 on channel";
  struct Case {
    std::string strace;
    std::string said;
    std::string left;                              // SAFE.EXP afterwards; empty: as found
    std::map<std::string, std::string> backups{};  // backups there before the run
    bool partCopyStays = false;  // a part copy that could not be removed stays as SAFE.O01
  };
  for (const Case& c :
       {Case{"fsync -e inject=fsync:error=EIO:when=" + std::to_string(folderFlush),
             " *** ERROR - The file SAFE.EXP ends in 40 bytes of a record cut short, and it cannot "
             "be kept as SAFE.O01 (Input/output error)\n *** Nothing was changed.\n",
             ""},
        Case{"pwrite64,unlink -P SAFE.O01 -P " + (dir_ / "SAFE.O01").string() +
                 " -e inject=pwrite64:error=EIO -e inject=unlink:error=EIO",
             " *** ERROR - The file SAFE.EXP ends in 40 bytes of a record cut short, and it cannot "
             "be kept as SAFE.O01 (Input/output error)\n *** SAFE.O01 is there; nothing else was "
             "changed.\n",
             "",
             {},
             true},
        Case{"ftruncate -e inject=ftruncate:error=EIO:when=1",
             " *** The file SAFE.EXP ends in 40 bytes of a record cut short by an interrupted "
             "write; cutting them off failed.\n     The file as found is kept as SAFE.O01.\n" +
                 ioError,
             found},
        Case{"fsync -e inject=fsync:error=EIO:when=" + std::to_string(expFlush),
             " *** The file SAFE.EXP ended in 40 bytes of a record cut short by an interrupted "
             "write;\n     they were cut off, but the cut could not be flushed to the disk.\n"
             "     The file as found is kept as SAFE.O01.\n" +
                 ioError,
             good}}) {
    SCOPED_TRACE(c.strace);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    auto then = before;
    then.insert(c.backups.begin(), c.backups.end());
    for (const auto& [name, bytes] : then) std::ofstream(dir_ / name, std::ios::binary) << bytes;
    const Outcome r =
        shell(kStrace + "-o /dev/null -e trace=" + c.strace + " " + velnor() + " safe" + input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(c.said, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("ended successfully"), std::string::npos) << r.out;
    auto now = contents(dir_);
    if (c.partCopyStays) {
      EXPECT_TRUE(now.contains("SAFE.O01"));
      now.erase("SAFE.O01");
    }
    if (c.left.empty()) {
      EXPECT_EQ(now, then);
      continue;
    }
    EXPECT_EQ(now["SAFE.O01"], found);
    EXPECT_EQ(now["SAFE.EXP"], c.left);
    now.erase("SAFE.O01");
    now.erase("SAFE.EXP");
    then.erase("SAFE.EXP");
    EXPECT_EQ(now, then);
  }
}

// A look at the experiment that fails (strace makes one open, stat or read of SAFE.EXP fail with
// EIO, each of them before the run's first write of it in turn) never makes a sound experiment a
// damaged one: neither a size nor bytes that could not be read are taken for what the file holds.
// A run that stops says the system's reason and leaves every file as it was, but for a part record
// cut off (its backup holding the file as found); a run that goes on imports its histogram.
TEST_F(Safety, AFailedLookNeverCallsAnExperimentDamaged) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string good = slurp(dir_ / "SAFE.EXP");
  std::ofstream(io_ / "answers") << kAddSmall;
  const std::string input = " < " + quote((io_ / "answers").string());
  for (const std::string& found : {good, good + rec("HST  2 NREF ", "   12").substr(0, 40)}) {
    const bool torn = found != good;
    SCOPED_TRACE(torn ? "with a part record" : "sound");
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << found;
    const auto before = contents(dir_);
    const auto restore = [&] {
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
      for (const auto& [name, bytes] : before)
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    };
    const fs::path trace = io_ / "trace";
    ASSERT_EQ(shell(kStrace + "-o " + quote(trace.string()) +
                    " -P SAFE.EXP -e trace=openat,newfstatat,pread64,pwrite64 " + velnor() +
                    " safe" + input)
                  .status,
              0);
    // The opens, stats and reads up to the last read before the first write: the run start's looks.
    std::map<std::string, int> calls, looks;
    std::istringstream lines(slurp(trace));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("pwrite64(") != std::string::npos) break;
      for (const char* call : {"openat", "newfstatat", "pread64"})
        if (line.find(std::string(call) + "(") != std::string::npos) ++calls[call];
      if (line.find("pread64(") != std::string::npos) looks = calls;
    }
    calls = looks;
    ASSERT_GE(calls["newfstatat"], 4) << slurp(trace);
    ASSERT_GE(calls["pread64"], 4) << slurp(trace);
    for (const auto& [call, n] : calls)
      for (int when = 1; when <= n; ++when) {
        SCOPED_TRACE(call + " #" + std::to_string(when));
        restore();
        const Outcome r =
            shell(kStrace + "-o /dev/null -P SAFE.EXP -e trace=" + call + " -e inject=" + call +
                  ":error=EIO:when=" + std::to_string(when) + " " + velnor() + " safe" + input);
        EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
        auto now = contents(dir_);
        const bool cut = now.contains("SAFE.O01");
        if (cut) {
          EXPECT_TRUE(torn);
          EXPECT_EQ(now["SAFE.O01"], found);
          now.erase("SAFE.O01");
        }
        if (r.status == 0) {
          EXPECT_EQ(cut, torn);
          EXPECT_EQ(histogramTypes(readExperiment(dir_ / "SAFE.EXP")),
                    (std::vector<std::string>{"SXCI", "SXCI"}));
          continue;
        }
        EXPECT_NE(r.out.find("Input/output error"), std::string::npos) << r.out;
        EXPECT_EQ(now["SAFE.EXP"], cut ? good : found);
        now["SAFE.EXP"] = found;
        EXPECT_EQ(now, before);
      }
  }
}

// A read-only experiment is refused before anything is written, with the system's reason told
// once; one whose last record was cut short by an interrupted write is told so, and left for a run
// with write access to cut.
TEST_F(Safety, ReadOnlyExperimentIsRefusedBeforeAnythingIsWritten) {
  makeExperiment();
  fs::remove(dir_ / "SAFE.LST");
  const std::string good = slurp(dir_ / "SAFE.EXP");
  struct Case {
    const char* name;
    std::string bytes;
    std::string said;
  };
  for (const Case& c :
       {Case{"read-only", good,
             " ERROR - File SAFE.EXP cannot be opened for update: Permission denied\n"},
        Case{"read-only with a part record", good + rec("HST  2 NREF ", "   12").substr(0, 40),
             " *** The file SAFE.EXP ends in 40 bytes of a record cut short by an interrupted "
             "write;\n     it cannot be written here. The next run with write access cuts them "
             "off; nothing was changed.\n"}}) {
    SCOPED_TRACE(c.name);
    ::chmod((dir_ / "SAFE.EXP").c_str(), 0644);
    std::ofstream(dir_ / "SAFE.EXP", std::ios::binary | std::ios::trunc) << c.bytes;
    ASSERT_EQ(::chmod((dir_ / "SAFE.EXP").c_str(), 0444), 0);
    const auto before = contents(dir_);
    // The file's mode must be what refuses the write.
    fs::path copy;
    const std::string program = velnorAsOrdinaryUser(dir_, copy);
    std::ofstream(io_ / "answers") << kAddSmall;
    const Outcome r = shell(program + " safe < " + quote((io_ / "answers").string()));
    if (!copy.empty()) fs::remove_all(copy);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(contents(dir_), before);  // no listing either
  }
}

}  // namespace
