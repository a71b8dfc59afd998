// Write failures: strace's fault injection makes one write-like system call of a run fail (writes,
// flushes to the disk, truncations, renames, links, unlinks, closes, file creations) or one seek,
// once with ENOSPC and once with EIO, one failure per run. After each: the run ends with status 1
// unless it left what an uninterrupted run leaves, its message names a file, the experiment loads
// in a fresh run with every record it held, each with its old or its new text and none cut short,
// and every histogram's reflection count agrees with its reflection file. The injection points run
// side by side. Beside it, a real full disk: a small tmpfs filled during an append and before a
// creation.
#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "store_safety.h"

namespace {

using namespace tarq::test;

const char* const kTraced =
    "write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,ftruncate,rename,renameat,renameat2,"
    "link,linkat,unlink,unlinkat,close,openat,lseek";

// One write-like system call of a run: strace counts the calls of each system call separately.
struct Point {
  std::string call;
  int ordinal = 0;
  bool output = false;  // a failure cuts output short (a close of a file not written to does not)
  int fd = -1;          // the descriptor written to, for writes and closes
  std::string line;     // as strace showed it, for messages
};

// The first argument of a call as strace shows it (the descriptor of a write or close).
int descriptor(const std::string& line, std::size_t from) {
  const std::size_t open = line.find('(', from);
  try {
    return std::stoi(line.substr(open + 1));
  } catch (...) {
    return -1;
  }
}

// The result of a call as strace shows it, -1 when it failed.
int result(const std::string& line) {
  const std::size_t eq = line.rfind(" = ");
  if (eq == std::string::npos) return -1;
  try {
    return std::stoi(line.substr(eq + 3));
  } catch (...) {
    return -1;
  }
}

// velnor on the experiment "crash" in dir under strace with the given options; standard output
// and error go to io. The exit status (-1 when velnor did not end normally).
int traced(const fs::path& dir, const fs::path& io, const std::string& strace,
           const std::string& answers) {
  std::ofstream(io / "answers", std::ios::binary) << answers;
  return runShell("cd " + quote(dir.string()) +
                  " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" timeout 120 "
                  "strace -f -qq " +
                  strace + " " + quote(TARQ_VELNOR) + " crash < " +
                  quote((io / "answers").string()) + " > " + quote((io / "out").string()) + " 2> " +
                  quote((io / "err").string()));
}

// The reflection count of each histogram against the size of its reflection file.
std::string reflectionsAgree(const fs::path& dir, const Experiment& e) {
  std::ostringstream f;
  for (const auto& [key, text] : e.texts) {
    if (key.rfind("HST ", 0) != 0 || key.substr(6) != " NREF ") continue;
    const int n = std::stoi(text.substr(0, 5));
    const auto len = e.texts.find(key.substr(0, 6) + "REFLEN");
    const int reflen = len == e.texts.end() ? 36 : std::stoi(len->second.substr(0, 5));
    const int hist = std::stoi(key.substr(4, 2));
    const fs::path file =
        dir / ("CRASH.S" + std::string(hist < 10 ? "0" : "") + std::to_string(hist));
    const std::uintmax_t want = static_cast<std::uintmax_t>(n) * 4u * static_cast<unsigned>(reflen);
    if (n > 0 && (!fs::exists(file) || fs::file_size(file) != want))
      f << " " << key << " counts " << n << " reflections but " << file.filename().string()
        << (fs::exists(file) ? " holds " + std::to_string(fs::file_size(file)) + " bytes"
                             : " is missing")
        << ";";
  }
  return f.str();
}

// Whether dir holds what an uninterrupted run left (after): the experiment (history dates aside),
// the reflection files and the hardcopy. io: a folder for work files.
bool sameResult(const fs::path& dir, const fs::path& io, const Files& after) {
  return std::ranges::all_of(after, [&](const auto& entry) {
    const auto& [name, bytes] = entry;
    if (name.find(".S0") == std::string::npos && name != "CRASH.EXP" && name != "CRASH.PS")
      return true;
    if (!fs::exists(dir / name)) return false;
    if (name != "CRASH.EXP") return slurp(dir / name) == bytes;
    std::ofstream(io / "A.EXP", std::ios::binary) << slurp(dir / name);
    std::ofstream(io / "B.EXP", std::ios::binary) << bytes;
    return readExperiment(io / "A.EXP").texts == readExperiment(io / "B.EXP").texts;
  });
}

// Answers that import EXAMPLE.CAD as the second histogram of the experiment importedExperiment
// makes, the data file's name typed names times: the standards fitted, the psi scan copied.
std::string addExample(int names = 1) {
  std::string answers = "Y\nN\n";
  for (int n = 0; n < names; ++n) answers += "EXAMPLE.CAD\n";
  return answers + "Y\nX\n/\nN\nN\n2\n0.01\nN\nN\nY\nY\nN\n/\nY\nY\nY\n";
}

class Faults : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0)
        << "strace is needed (tools/install-deps.sh)";
  }

  // The write-like calls of an uninterrupted run, in order, with the descriptors each wrote to.
  std::vector<Point> writePoints(const Files& initial, const std::string& answers, Files& after) {
    restore(dir_, initial);
    const fs::path trace = io_ / "trace";
    EXPECT_EQ(
        traced(dir_, io_, "-s 0 -o " + quote(trace.string()) + " -e trace=" + kTraced, answers), 0)
        << slurp(io_ / "out");
    after = contents(dir_);
    std::vector<Point> points;
    std::map<std::string, int> seen;
    std::map<int, bool> written = {{1, true}, {2, true}};
    std::map<int, bool> system = {{1, false}, {2, false}};  // true: the system's files (libraries)
    std::istringstream in(slurp(trace));
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find_first_not_of("0123456789 ");
      if (at == std::string::npos || line.compare(at, 3, "+++") == 0 ||
          line.compare(at, 3, "---") == 0)
        continue;
      const std::string call = line.substr(at, line.find('(', at) - at);
      const int ordinal = ++seen[call];
      Point p{call, ordinal, true, -1, line.substr(at)};
      if (call == "openat") {
        const std::size_t q = line.find('"');
        const std::string path = line.substr(q + 1, line.find('"', q + 1) - q - 1);
        if (const int fd = result(line); fd >= 0) {
          written[fd] = false;
          system[fd] = false;
          for (const char* root : {"/lib", "/usr", "/etc", "/proc", "/sys"})
            if (path.rfind(root, 0) == 0) system[fd] = true;
        }
        if (line.find("O_CREAT") == std::string::npos) continue;
      } else if (call == "close") {
        p.fd = descriptor(line, at);
        p.output = written[p.fd];
        written.erase(p.fd);
        if (system[p.fd]) continue;  // not velnor's file: the loader's, before velnor starts
      } else if (call == "lseek") {
        p.fd = descriptor(line, at);
        if (system[p.fd]) continue;  // the system's file (the time zone's), not velnor's
      } else if (call.find("write") != std::string::npos) {
        p.fd = descriptor(line, at);
        // Only files: a pipe or event descriptor of a library (a sanitizer's) is not output.
        if (!written.contains(p.fd) || system[p.fd]) continue;
        written[p.fd] = true;
      }
      points.push_back(p);
    }
    return points;
  }

  // Fails each point once with each error, several runs at a time; the failures found, one a line.
  std::string failEverywhere(const Files& initial, const std::string& answers, int ownHistogram,
                             const char* scenario) {
    Files after;
    const std::vector<Point> points = writePoints(initial, answers, after);
    EXPECT_GT(points.size(), 20u);
    std::ofstream(io_ / "FINAL.EXP", std::ios::binary) << after["CRASH.EXP"];
    const Experiment final = readExperiment(io_ / "FINAL.EXP");
    EXPECT_EQ(final.problem, "");
    Experiment before;
    if (initial.contains("CRASH.EXP")) {
      std::ofstream(io_ / "BEFORE.EXP", std::ios::binary) << initial.at("CRASH.EXP");
      before = readExperiment(io_ / "BEFORE.EXP");
    }

    struct Job {
      const Point* point;
      const char* error;
    };
    std::vector<Job> jobs;
    for (const Point& p : points)
      for (const char* error : {"ENOSPC", "EIO"}) jobs.push_back({&p, error});
    std::atomic<std::size_t> next = 0;
    std::atomic<int> shortRuns = 0;
    std::mutex lock;
    std::map<std::size_t, std::string> failures;
    auto work = [&](int worker) {
      const fs::path dir = io_ / ("w" + std::to_string(worker));
      const fs::path io = io_ / ("io" + std::to_string(worker));
      fs::create_directories(io);
      for (std::size_t j; (j = next++) < jobs.size();) {
        const Point& p = *jobs[j].point;
        restore(dir, initial);
        const int status =
            traced(dir, io,
                   "-o /dev/null -e trace=" + p.call + " -e inject=" + p.call +
                       ":error=" + jobs[j].error + ":when=" + std::to_string(p.ordinal),
                   answers);
        const std::string said = slurp(io / "out") + slurp(io / "err");
        std::ostringstream f;
        if (status != 0 && status != 1) f << " status " << status << ";";
        // A flush to the disk that failed leaves the files as they were written, but not on the
        // disk: never a success, whatever the files hold.
        const bool flush = p.call == "fsync" || p.call == "fdatasync";
        if (flush && status != 1) f << " a failed flush, yet status " << status << ";";
        if (flush && said.find("ended successfully") != std::string::npos)
          f << " a failed flush, yet the success line;";
        // A call the run tried again and then made (a rename) cut nothing short: every file
        // is then what an uninterrupted run leaves.
        if (p.output && status != 1 && !sameResult(dir, io, after))
          f << " output was cut short, yet status " << status << ";";
        if (status == 1) {
          ++shortRuns;
          // A failed write of the error stream itself cannot be told on it; a failed flush is
          // told with the name of the file.
          if (p.fd != 2 && said.find(", file ") == std::string::npos &&
              said.find("CRASH.") == std::string::npos &&
              (flush || said.find("standard output") == std::string::npos))
            f << " no message names the file: \""
              << said.substr(said.size() > 300 ? said.size() - 300 : 0) << "\";";
        }
        const fs::path exp = dir / "CRASH.EXP";
        const bool none = !fs::exists(exp) || fs::file_size(exp) == 0;
        if (none && initial.contains("CRASH.EXP")) f << " the experiment is gone;";
        if (!none) {
          const Experiment e = readExperiment(exp);
          if (!e.problem.empty()) f << " the experiment does not load: " << e.problem << ";";
          for (const std::string& t : histogramTypes(e))
            if (t == "    ") f << " a histogram without a type;";
          f << lostRecords(before, e, ownHistogram);
          // The records of an experiment the run creates have no old text to keep: they go
          // through the run's own steps.
          for (const auto& [key, text] : before.texts.empty() ? decltype(e.texts){} : e.texts) {
            const auto old = before.texts.find(key);
            const auto now = final.texts.find(key);
            if ((old == before.texts.end() || old->second != text) &&
                (now == final.texts.end() || now->second != text))
              f << " record \"" << key << "\" holds \"" << text << "\";";
          }
          f << reflectionsAgree(dir, e);
        }
        // A fresh run opens it (or, where there is none, asks to create it) and reads to the end
        // of its answers.
        const int fresh = traced(dir, io, "-o /dev/null", "");
        const std::string freshSaid = slurp(io / "out");
        if ((fresh != 0 && freshSaid.find("error  -1 on channel  5") == std::string::npos) ||
            freshSaid.find("damaged") != std::string::npos ||
            freshSaid.find("incomplete") != std::string::npos ||
            freshSaid.find("interrupted") != std::string::npos)
          f << " a fresh run ends with status " << fresh << ": \""
            << freshSaid.substr(freshSaid.size() > 300 ? freshSaid.size() - 300 : 0) << "\";";
        if (!f.str().empty()) {
          const std::lock_guard<std::mutex> hold(lock);
          failures[j] = std::string(jobs[j].error) + " in " + p.call + " #" +
                        std::to_string(p.ordinal) + " (" + p.line + "):" + f.str() + "\n";
        }
      }
    };
    const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency() / 2));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, static_cast<int>(w));
    for (auto& t : threads) t.join();
    std::map<std::string, int> kinds;
    for (const Point& p : points) ++kinds[p.call];
    std::cout << scenario << ": " << points.size() << " injection points (";
    for (const auto& [call, n] : kinds) std::cout << call << " " << n << " ";
    std::cout << "), " << jobs.size() << " failed runs, " << shortRuns << " ended with status 1, "
              << failures.size() << " faults found\n";
    std::string all;
    for (const auto& [j, text] : failures) all += text;
    return all;
  }

  Files importedExperiment() {
    copyExample({"SMALL.CAD", "CAD4MO.PRM"});
    EXPECT_EQ(run(kCreateSmall, {"crash"}).status, 0);
    Files files = contents(dir_);
    files.erase("CRASH.LST");
    return files;
  }
};

TEST_F(Faults, NewExperimentWithStandardsFitsPlotsAndPsiScan) {
  copyExample({"EXAMPLE.CAD", "CAD4MO.PRM"});
  const Files initial = contents(dir_);
  EXPECT_EQ(failEverywhere(initial, kCreateFull, 1, "new experiment"), "");
}

TEST_F(Faults, ImportIntoAnExistingExperiment) {
  const Files initial = importedExperiment();
  EXPECT_EQ(failEverywhere(initial, kAddSmall, 2, "import into an existing experiment"), "");
}

TEST_F(Faults, ReplacingImport) {
  const Files initial = importedExperiment();
  EXPECT_EQ(failEverywhere(initial, kReplaceSmall, 1, "replacing import"), "");
}

// An input/output error names the file as well as the channel, and the system's reason.
TEST_F(Faults, InputOutputErrorsNameTheFileAndTheReason) {
  const Files initial = importedExperiment();
  restore(dir_, initial);
  fs::create_directory(dir_ / "CRASH.S02");  // the new histogram's reflection file is a folder
  const Outcome r = run(kAddSmall, {"crash"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" *** Input/output error  17 on channel"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", file CRASH.S02 (File exists)"), std::string::npos) << r.out;
}

// A record rewritten in place whose write fails, and whose write-back of the old bytes fails too
// (EIO from that write on): the run names the file and the record that may now be incomplete.
TEST_F(Faults, AFailedWriteBackNamesTheRecordItLeaves) {
  const Files initial = importedExperiment();
  restore(dir_, initial);
  const fs::path trace = io_ / "trace";
  ASSERT_EQ(traced(dir_, io_, "-y -s 0 -o " + quote(trace.string()) + " -e trace=pwrite64",
                   kReplaceSmall),
            0)
      << slurp(io_ / "out");
  // The first write into the experiment at a record it held before the run.
  const std::size_t size = initial.at("CRASH.EXP").size();
  int ordinal = 0, rewrite = 0;
  long long offset = -1;
  std::istringstream lines(slurp(trace));
  for (std::string line; rewrite == 0 && std::getline(lines, line);) {
    if (line.find("pwrite64(") == std::string::npos) continue;
    ++ordinal;
    const std::size_t comma = line.rfind(", ");
    if (line.find("/CRASH.EXP>") == std::string::npos || comma == std::string::npos) continue;
    offset = std::stoll(line.substr(comma + 2));
    if (offset >= 0 && static_cast<std::size_t>(offset) < size) rewrite = ordinal;
  }
  ASSERT_GT(rewrite, 0) << slurp(trace);
  restore(dir_, initial);
  EXPECT_EQ(traced(dir_, io_,
                   "-o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=EIO:when=" +
                       std::to_string(rewrite) + "+",
                   kReplaceSmall),
            1);
  const std::string out = slurp(io_ / "out");
  EXPECT_NE(
      out.find(" *** The file CRASH.EXP could not be put back as it was (Input/output error): "
               "its record " +
               std::to_string(offset / 82 + 1) + " may be incomplete\n"),
      std::string::npos)
      << out;
}

// A data file whose seek fails, once at each seek of it in a run that adds a histogram: the run
// either goes on as an uninterrupted one (the seek's failure changed nothing it read) or stops with
// the file's name and the system's reason, the experiment and its files as they were. It never
// stores what it read from the wrong place, nor calls the data file a file that was not written.
TEST_F(Faults, AFailedSeekOfTheDataFileStoresNothingFromTheWrongPlace) {
  const std::string add = addExample();
  Files initial = importedExperiment();
  copyExample({"EXAMPLE.CAD"});
  initial["EXAMPLE.CAD"] = slurp(dir_ / "EXAMPLE.CAD");
  restore(dir_, initial);
  const fs::path trace = io_ / "trace";
  const std::string data = quote((fs::canonical(dir_) / "EXAMPLE.CAD").string());
  ASSERT_EQ(
      traced(dir_, io_, "-o " + quote(trace.string()) + " -P " + data + " -e trace=lseek", add), 0)
      << slurp(io_ / "out");
  const Files after = contents(dir_);
  ASSERT_EQ(readExperiment(dir_ / "CRASH.EXP").texts.at("HST  2 NREF ").substr(0, 5), "  400");
  const int seeks = count(slurp(trace), "lseek(");
  ASSERT_GT(seeks, 0) << slurp(trace);
  int stopped = 0;
  for (int n = 1; n <= seeks; ++n) {
    SCOPED_TRACE("seek " + std::to_string(n));
    restore(dir_, initial);
    const int status =
        traced(dir_, io_,
               "-o /dev/null -P " + data +
                   " -e trace=lseek -e inject=lseek:error=EIO:when=" + std::to_string(n),
               add);
    const std::string out = slurp(io_ / "out"), err = slurp(io_ / "err");
    EXPECT_EQ(err.find("not written"), std::string::npos) << err;
    if (status == 0) {
      EXPECT_NE(err.find("ended successfully"), std::string::npos) << err;
      EXPECT_TRUE(sameResult(dir_, io_, after)) << out;
      continue;
    }
    ++stopped;
    EXPECT_EQ(status, 1) << out << err;
    EXPECT_NE(out.find(", file EXAMPLE.CAD (Input/output error)\n"), std::string::npos) << out;
    EXPECT_EQ(err.find("ended successfully"), std::string::npos) << err;
    Files now = contents(dir_);
    now.erase("CRASH.LST");
    EXPECT_EQ(now, initial);
  }
  EXPECT_GT(stopped, 0);
}

// The data file's look, or the read of its first line, fails once: a file that is there is never
// said to be missing. The system's reason is told, the name is asked for again, and the import goes
// on with the name given next.
TEST_F(Faults, ADataFileThatCannotBeLookedAtOrReadIsAskedForAgainWithTheReason) {
  Files initial = importedExperiment();
  copyExample({"EXAMPLE.CAD"});
  initial["EXAMPLE.CAD"] = slurp(dir_ / "EXAMPLE.CAD");
  // The look names the file as typed, the read its descriptor (the file's full name).
  const std::string data =
      "-P EXAMPLE.CAD -P " + quote((fs::canonical(dir_) / "EXAMPLE.CAD").string());
  struct Case {
    const char* call;
    const char* error;
    const char* reason;
  };
  const Case cases[] = {
      {"newfstatat", "EIO", "Input/output error"},
      {"newfstatat", "EACCES", "Permission denied"},
      {"read", "EIO", "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.error);
    restore(dir_, initial);
    const int status = traced(dir_, io_,
                              "-o /dev/null " + data + " -e trace=" + c.call +
                                  " -e inject=" + c.call + ":error=" + c.error + ":when=1",
                              addExample(2));
    const std::string out = slurp(io_ / "out");
    EXPECT_EQ(status, 0) << out << slurp(io_ / "err");
    EXPECT_EQ(count(out, std::string(" There are problems with EXAMPLE.CAD (") + c.reason +
                             ")\n ***** A new file name is needed *****\n"
                             " Enter single crystal data file name (<?>,$,QUIT)\n"),
              1)
        << out;
    EXPECT_EQ(out.find("does not exist"), std::string::npos) << out;
    EXPECT_EQ(readExperiment(dir_ / "CRASH.EXP").texts.at("HST  2 NREF ").substr(0, 5), "  400");
  }
}

// A data file whose first reflection lies beyond the stream's first buffer: lines of a record type
// the reader skips (over 4 KB) come before the example's, so that the look for a reflection reads
// past that buffer and putting the file back at its first line reaches the system. The import
// takes every reflection. A failed read while the reflection is looked for, or a failed seek back,
// stops the run with the file's name and the reason, before anything is written.
TEST_F(Faults, TheLookForAReflectionPutsTheDataFileBackOrStops) {
  Files initial = importedExperiment();
  std::string skipped;
  for (int n = 1; skipped.size() < 5000; ++n)
    skipped += "99 A LINE OF A RECORD TYPE THE READER SKIPS " + std::to_string(n) + "\n";
  initial["EXAMPLE.CAD"] =
      skipped + slurp(fs::path(TARQ_TEST_DATA) / "velnor" / "example" / "EXAMPLE.CAD");
  restore(dir_, initial);
  const fs::path trace = io_ / "trace";
  const std::string data = "-P " + quote((fs::canonical(dir_) / "EXAMPLE.CAD").string());
  ASSERT_EQ(traced(dir_, io_, "-o " + quote(trace.string()) + " " + data + " -e trace=read,lseek",
                   addExample()),
            0)
      << slurp(io_ / "out");
  ASSERT_EQ(readExperiment(dir_ / "CRASH.EXP").texts.at("HST  2 NREF ").substr(0, 5), "  400");
  // The data file's calls up to the seek back that follows the look for a reflection: the first
  // read is the first line's, shown before the look.
  int reads = 0, seeks = 0, rewind = 0;
  std::istringstream lines(slurp(trace));
  for (std::string line; rewind == 0 && std::getline(lines, line);) {
    if (line.find("read(") != std::string::npos) ++reads;
    if (line.find("lseek(") == std::string::npos) continue;
    ++seeks;
    if (reads > 2 && line.find(", 0, SEEK_SET)") != std::string::npos) rewind = seeks;
  }
  ASSERT_GT(rewind, 0) << "the seek back never reaches the system:\n" << slurp(trace);
  std::vector<std::pair<std::string, int>> faults = {{"lseek", rewind}};
  for (int n = 2; n <= reads; ++n) faults.emplace_back("read", n);
  for (const auto& [call, n] : faults) {
    SCOPED_TRACE(call + " " + std::to_string(n));
    restore(dir_, initial);
    EXPECT_EQ(traced(dir_, io_,
                     "-o /dev/null " + data + " -e trace=" + call + " -e inject=" + call +
                         ":error=EIO:when=" + std::to_string(n),
                     addExample()),
              1);
    const std::string out = slurp(io_ / "out");
    EXPECT_NE(out.find(", file EXAMPLE.CAD (Input/output error)\n"), std::string::npos) << out;
    Files now = contents(dir_);
    now.erase("CRASH.LST");
    EXPECT_EQ(now, initial);
  }
}

// A creation whose placing fails says so with the system's reason, never as "File exists", and
// leaves no work file (strace makes one call fail): its swap into place (no experiment is then
// there), and the removal of a work file left over. Once the new file is in place, the run says
// that it was created before it says what failed after that, naming the file it concerns: the
// removal of the empty file's other name (the work file's after the swap, a backup name where there
// is no swap), or the flush of the folder's new entries. The experiment is then whole.
TEST_F(Faults, ACreationWhosePlacingFailsSaysWhy) {
  copyExample({"SMALL.CAD", "CAD4MO.PRM"});
  const Files inputs = contents(dir_);
  const std::string noSwap = "-e inject=renameat2:error=EINVAL ";
  // The ordinal of the first call of a system call whose trace line holds a text, from a traced
  // run.
  const auto ordinal = [&](const std::string& strace, const std::string& call,
                           const std::string& holding) {
    restore(dir_, inputs);
    const fs::path trace = io_ / "trace";
    EXPECT_EQ(traced(dir_, io_, "-y -o " + quote(trace.string()) + " " + strace, kCreateSmall), 0);
    int n = 0;
    std::istringstream lines(slurp(trace));
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" " + call + "(") == std::string::npos) continue;
      ++n;
      if (line.find(holding) != std::string::npos) return n;
    }
    return 0;
  };
  const std::string folder = "<" + fs::canonical(dir_).string() + ">";
  const int folderFlush = ordinal("-e trace=fsync", "fsync", folder);
  const int asideRemoval = ordinal(noSwap + "-e trace=unlink,renameat2", "unlink", "CRASH.O01");
  ASSERT_GT(folderFlush, 0);
  ASSERT_GT(asideRemoval, 0);
  struct Case {
    std::string strace;
    std::string said;  // empty: the experiment is not in place
  };
  const std::string created = " The new experiment - CRASH - has been created.\n";
  for (const Case& c :
       {Case{"-e trace=renameat2 -e inject=renameat2:error=EIO:when=1", ""},
        Case{"-P CRASH.NEW -e trace=unlink -e inject=unlink:error=EIO:when=1", ""},
        Case{"-P CRASH.NEW -e trace=unlink -e inject=unlink:error=EIO:when=2",
             created + " *** Input/output error   5 on channel 11, file CRASH.NEW"},
        Case{noSwap + "-e trace=unlink,renameat2 -e inject=unlink:error=EIO:when=" +
                 std::to_string(asideRemoval),
             created + " *** Input/output error   5 on channel 11, file CRASH.O01"},
        Case{"-e trace=fsync -e inject=fsync:error=EIO:when=" + std::to_string(folderFlush),
             created +
                 " *** ERROR - CRASH.EXP is in place, but its folder entry could not be flushed "
                 "to the disk (Input/output error)\n"}}) {
    SCOPED_TRACE(c.strace);
    restore(dir_, inputs);
    const int status = traced(dir_, io_, "-o /dev/null " + c.strace, kCreateSmall);
    const std::string out = slurp(io_ / "out");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("(Input/output error)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("File exists"), std::string::npos) << out;
    const fs::path exp = dir_ / "CRASH.EXP", work = dir_ / "CRASH.NEW";
    EXPECT_TRUE(!fs::exists(work) || fs::file_size(work) == 0);
    if (!c.said.empty()) {
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
      EXPECT_EQ(readExperiment(exp).problem, "");
    } else {
      EXPECT_EQ(out.find("has been created"), std::string::npos) << out;
      EXPECT_TRUE(!fs::exists(exp) || fs::file_size(exp) == 0);
    }
  }
}

// Standard output that cannot be written (a full device, or one write that finds the disk full
// while the rest go through): the run ends with status 1, says why on the error stream with the
// system's reason, and its last line says that it did not end successfully.
TEST_F(Faults, StandardOutputThatCannotBeWrittenEndsWithStatus1) {
  copyExample({"SMALL.CAD", "CAD4MO.PRM"});
  std::ofstream(io_ / "answers", std::ios::binary) << kCreateSmall;
  const std::string out = (io_ / "out").string();
  struct Case {
    const char* name;
    std::string tracer;  // run velnor under this
    std::string output;  // where its standard output goes
  };
  for (const Case& c : {Case{"a full device", "", "/dev/full"},
                        Case{"one failed write",
                             "strace -f -qq -o /dev/null -P " + quote(out) +
                                 " -e trace=write -e inject=write:error=ENOSPC:when=1 ",
                             quote(out)}}) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"CRASH.EXP", "CRASH.LST"}) fs::remove(dir_ / name);
    const int status =
        runShell("cd " + quote(dir_.string()) +
                 " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}" + "detect_leaks=0\" " +
                 c.tracer + quote(TARQ_VELNOR) + " crash < " + quote((io_ / "answers").string()) +
                 " > " + c.output + " 2> " + quote((io_ / "err").string()));
    const std::string err = slurp(io_ / "err");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find(" *** The standard output cannot be written (No space left on device)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("ended successfully"), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with(
        "\n *** VELNOR ended with errors: the standard output could not be written\n"))
        << err;
  }
}

// A run whose normal end fails (a listing, a macro recording, the experiment or a hardcopy that
// could not be written or pushed to the disk at the end, an EPS file at its close) ends with
// status 1 and never says it ended successfully; its last line says why: the end's own line names
// velnor, the first file lost and what failed of it, an input/output error names the file.
TEST_F(Faults, AFailedEndSaysSoInItsLastLine) {
  struct Case {
    const char* name;
    const std::string& answers;
    std::string macro;        // a recording started at the first question, into this file
    const char* failedFlush;  // the file whose flush to the disk fails, if any
    const char* told;         // the run's message of the failure
    const char* last;         // the run's last line
  };
  const fs::path dir = fs::canonical(dir_);
  const Case cases[] = {
      {"listing", kCreateFull, "", "CRASH.LST",
       " *** The listing CRASH.LST could not be flushed to the disk (Input/output error)\n",
       " *** VELNOR ended with errors: the listing CRASH.LST could not be flushed to the disk"},
      {"macro recording", kCreateFull, "M.MAC", "M.MAC",
       " *** The macro file M.MAC could not be flushed to the disk (Input/output error)\n",
       " *** VELNOR ended with errors: the macro file M.MAC could not be flushed to the disk"},
      {"experiment", kCreateFull, "", "CRASH.EXP", ", file CRASH.EXP (Input/output error)\n",
       " *** VELNOR ended with errors: the file CRASH.EXP could not be flushed to the disk"},
      {"macro file that cannot be made", kCreateFull, "nofolder/M.MAC", nullptr,
       " The macro file nofolder/M.MAC cannot be created (No such file or directory)",
       " *** VELNOR ended with errors: the macro file nofolder/M.MAC was not written"},
      {"hardcopy", kCreateFull, "", "CRASH.PS", ", file CRASH.PS (Input/output error)", nullptr},
      {"EPS file", kCreateEps, "", "FIG2.EPS", ", file FIG2.EPS (Input/output error)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    copyExample({"EXAMPLE.CAD", "CAD4MO.PRM"});
    const std::string answers = (c.macro.empty() ? "" : "@M\n" + c.macro + "\n") + c.answers;
    const int status =
        traced(dir_, io_,
               c.failedFlush ? "-o /dev/null -P " + quote((dir / c.failedFlush).string()) +
                                   " -e trace=fsync -e inject=fsync:error=EIO:when=1"
                             : std::string("-o /dev/null -e trace=none"),
               answers);
    const std::string out = slurp(io_ / "out"), err = slurp(io_ / "err");
    EXPECT_EQ(status, 1) << out << err;
    EXPECT_EQ(count(out + err, c.told), 1) << out << err;
    EXPECT_EQ((out + err).find("ended successfully"), std::string::npos) << err;
    // The last line: the end's own on the error stream, else the last of the output.
    const std::string said = c.last ? err : out;
    const std::string last = said.substr(said.rfind('\n', said.size() - 2) + 1);
    if (c.last)
      EXPECT_EQ(last, std::string(c.last) + "\n") << out << err;
    else
      EXPECT_TRUE(last.ends_with(std::string(c.told) + "\n")) << out << err;
  }
}

// A small file system filled to the last byte (root and tmpfs): an import that runs out of space
// while it appends, and a creation that finds no space at all.
class FullDisk : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    mount_ = io_ / "small";
    fs::create_directories(mount_);
    if (runShell("mount -t tmpfs -o size=512k tarq-full " + quote(mount_.string()) +
                 " 2> /dev/null") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) runShell("umount " + quote(mount_.string()));
    VelnorSession::TearDown();
  }

  // Fills the file system: a file grows until no byte more fits.
  void fill() {
    runShell("dd if=/dev/zero of=" + quote((mount_ / "FILLER").string()) +
             " bs=4k 2> /dev/null; dd if=/dev/zero of=" + quote((mount_ / "FILLER2").string()) +
             " bs=1 2> /dev/null");
  }

  // velnor on the experiment "crash" in the small file system.
  Outcome runThere(const std::string& answers) {
    std::ofstream(io_ / "answers", std::ios::binary) << answers;
    const int status =
        runShell("cd " + quote(mount_.string()) + " && " + quote(TARQ_VELNOR) + " crash < " +
                 quote((io_ / "answers").string()) + " > " + quote((io_ / "out").string()) +
                 " 2> " + quote((io_ / "err").string()));
    return {status, slurp(io_ / "out"), slurp(io_ / "err")};
  }

  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AnAppendThatFindsTheDiskFullLeavesEveryOldRecord) {
  copyExample({"SMALL.CAD", "CAD4MO.PRM"});
  ASSERT_EQ(run(kCreateSmall, {"crash"}).status, 0);
  for (const char* name : {"CRASH.EXP", "CRASH.S01", "SMALL.CAD", "CAD4MO.PRM"})
    fs::copy_file(dir_ / name, mount_ / name);
  // Deleted records until the next record crosses the end of a 4 KiB page: the disk takes the
  // part that fits and then refuses the rest.
  {
    std::ofstream exp(mount_ / "CRASH.EXP", std::ios::binary | std::ios::app);
    for (auto size = fs::file_size(mount_ / "CRASH.EXP"); size % 4096 <= 4096 - 82; size += 82)
      exp << rec("~~~~~~~~~~~~", "");
  }
  const Experiment before = readExperiment(mount_ / "CRASH.EXP");
  fill();
  const Outcome r = runThere(kAddSmall);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CRASH."), std::string::npos) << r.out;
  const Experiment after = readExperiment(mount_ / "CRASH.EXP");
  EXPECT_EQ(after.problem, "");
  for (const auto& [key, text] : before.texts) EXPECT_TRUE(after.texts.contains(key)) << key;
  // The next run opens it; with room again the import goes through.
  fs::remove(mount_ / "FILLER");
  const Outcome again = runThere(kAddSmall);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(readExperiment(mount_ / "CRASH.EXP").texts.count("HST  2 NREF "), 1u);
}

// Two faults at once: an append that finds the disk full (part of the record written) and then an
// undo that fails too (EIO at the cut-back) or a kill right there. The run says that the file could
// not be put back; the next run, with room again, keeps the file as found under the next backup
// name, drops the part record, names the file and the bytes dropped, and imports with every record.
TEST_F(FullDisk, AnAppendWhoseUndoFailsCostsOnlyThePartRecord) {
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed";
  copyExample({"SMALL.CAD", "CAD4MO.PRM"});
  ASSERT_EQ(run(kCreateSmall, {"crash"}).status, 0);
  // The experiment with deleted records until the next record crosses the end of a 4 KiB page, on
  // a full disk.
  const auto prepare = [this] {
    for (const auto& e : fs::directory_iterator(mount_)) fs::remove_all(e.path());
    for (const char* name : {"CRASH.EXP", "CRASH.S01", "SMALL.CAD", "CAD4MO.PRM"})
      fs::copy_file(dir_ / name, mount_ / name);
    {
      std::ofstream exp(mount_ / "CRASH.EXP", std::ios::binary | std::ios::app);
      for (auto size = fs::file_size(mount_ / "CRASH.EXP"); size % 4096 <= 4096 - 82; size += 82)
        exp << rec("~~~~~~~~~~~~", "");
    }
    fill();
  };
  prepare();
  const Experiment before = readExperiment(mount_ / "CRASH.EXP");
  ASSERT_EQ(before.problem, "");
  // The cut-back after the failed append: its number among the run's ftruncate calls.
  const fs::path trace = io_ / "trace";
  traced(mount_, io_, "-o " + quote(trace.string()) + " -e trace=pwrite64,ftruncate", kAddSmall);
  int cutBack = 0, truncates = 0;
  bool full = false;
  std::istringstream lines(slurp(trace));
  for (std::string line; cutBack == 0 && std::getline(lines, line);) {
    if (line.find("pwrite64(") != std::string::npos && line.find("ENOSPC") != std::string::npos)
      full = true;
    if (line.find("ftruncate(") != std::string::npos && ++truncates && full) cutBack = truncates;
  }
  ASSERT_GT(cutBack, 0) << slurp(trace);
  for (const char* fault : {"error=EIO", "signal=SIGKILL"}) {
    prepare();
    const int status =
        traced(mount_, io_,
               "-o /dev/null -e trace=ftruncate -e inject=ftruncate:" + std::string(fault) +
                   ":when=" + std::to_string(cutBack),
               kAddSmall);
    const std::string out = slurp(io_ / "out");
    if (std::string(fault) == "error=EIO") {
      EXPECT_EQ(status, 1) << out;
      EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
      EXPECT_NE(out.find(" *** The file CRASH.EXP could not be put back as it was (Input/output "
                         "error): its last record may be incomplete\n"),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(status, 137) << fault;
    }
    const std::string found = slurp(mount_ / "CRASH.EXP");
    const std::size_t part = found.size() % 82;
    ASSERT_GT(part, 0u) << fault << ": the part record is not there to be dropped";
    // The next run, with room again.
    fs::remove(mount_ / "FILLER");
    const Outcome again = runThere(kAddSmall);
    EXPECT_EQ(again.status, 0) << fault << again.out;
    EXPECT_NE(again.out.find(" *** The file CRASH.EXP ended in " + std::to_string(part) +
                             " bytes of a record cut short by an interrupted write;\n     they "
                             "were dropped. The file as found is kept as CRASH.O01.\n"),
              std::string::npos)
        << fault << again.out;
    EXPECT_EQ(slurp(mount_ / "CRASH.O01"), found) << fault;
    const Experiment after = readExperiment(mount_ / "CRASH.EXP");
    EXPECT_EQ(after.problem, "") << fault;
    EXPECT_EQ(lostRecords(before, after, 2), "") << fault;
    EXPECT_EQ(after.texts.count("HST  2 NREF "), 1u) << fault;
  }
}

// Plots whose hardcopy, or whose scratch file in the temporary folder, finds the disk full: the
// failure is told once, when it happens, with the system's reason and the file, and the run ends
// with status 1 and no success line. The experiment lies on another disk; the hardcopy reaches the
// full one through a link.
TEST_F(FullDisk, APlotFileThatFindsTheDiskFullIsToldOnce) {
  struct Case {
    const char* name;
    bool scratch;  // the temporary folder is on the full disk; else the hardcopy file
    const char* file;
  };
  for (const Case& c : {Case{"hardcopy", false, "CRASH.PS"}, Case{"scratch file", true, ""}}) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(mount_)) fs::remove_all(e.path());
    copyExample({"EXAMPLE.CAD", "CAD4MO.PRM"});
    if (!c.scratch) fs::create_symlink(mount_ / "CRASH.PS", dir_ / "CRASH.PS");
    fill();
    std::ofstream(io_ / "answers", std::ios::binary) << kCreateFull;
    const int status =
        runShell("cd " + quote(dir_.string()) + " && " +
                 (c.scratch ? "TMPDIR=" + quote(mount_.string()) + " " : std::string()) +
                 quote(TARQ_VELNOR) + " crash < " + quote((io_ / "answers").string()) + " > " +
                 quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string()));
    const std::string said = slurp(io_ / "out") + slurp(io_ / "err");
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(count(said, "error"), 1) << said;
    EXPECT_EQ(count(said, " (No space left on device)"), 1) << said;
    EXPECT_NE(said.find(c.scratch ? mount_.string() : std::string(c.file)), std::string::npos)
        << said;
    EXPECT_EQ(said.find("ended successfully"), std::string::npos) << said;
    EXPECT_EQ(readExperiment(dir_ / "CRASH.EXP").problem, "");
    fs::remove(mount_ / "FILLER");
    fs::remove(mount_ / "FILLER2");
  }
}

TEST_F(FullDisk, ACreationThatFindsNoSpaceLeavesNoUnusableExperiment) {
  for (const char* name : {"SMALL.CAD", "CAD4MO.PRM"})
    fs::copy_file(fs::path(TARQ_TEST_DATA) / "velnor" / "example" / name, mount_ / name);
  fill();
  const Outcome r = runThere(kCreateSmall);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
  const fs::path exp = mount_ / "CRASH.EXP";
  EXPECT_TRUE(!fs::exists(exp) || fs::file_size(exp) == 0);
  // An empty file is no experiment: the next run asks to create it, and with room creates it.
  fs::remove(mount_ / "FILLER");
  const Outcome again = runThere(kCreateSmall);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("Do you wish to create it"), std::string::npos);
  EXPECT_EQ(readExperiment(exp).problem, "");
}

}  // namespace
