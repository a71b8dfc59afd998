// Crash consistency: velnor is killed before each single write-like system call of a run (writes,
// renames, links, unlinks, truncations, file creations), one kill per run, under strace's fault
// injection. After every kill the experiment must load, and it must be either the file as it was
// before the run (byte for byte, and a rerun then gives what an uninterrupted run gives) or a file
// of the current version that holds every record it held (the run's own histogram aside), each
// with its old or its new text, and no histogram without a type. A kill cannot show a missing
// flush to the disk: the upgrade's flushes are checked on a trace of its system calls instead.
#include <functional>
#include <map>
#include <sstream>

#include "store_safety.h"

namespace {

using namespace tarq::test;

using Files = std::map<std::string, std::string>;

// One write-like system call of a run: strace counts the calls of each system call separately.
struct Point {
  std::string call;
  int ordinal = 0;
  std::string line;  // as strace showed it, for messages
};

const char* const kTraced =
    "write,pwrite64,writev,pwritev,pwritev2,rename,renameat,renameat2,link,linkat,"
    "unlink,unlinkat,ftruncate,truncate,creat,openat";

bool writeLike(const std::string& call, const std::string& line) {
  return call != "openat" ||
         line.find("O_CREAT") != std::string::npos;  // creating a file changes the disk
}

// The experiment's bytes with the dates of history records masked.
std::string masked(std::string bytes) {
  for (std::size_t at = 0; at + 82 <= bytes.size(); at += 82)
    if (bytes.compare(at, 9, "    HSTRY") == 0) bytes.replace(at + 28, 20, 20, '#');
  return bytes;
}

class Crash : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0)
        << "strace is needed (tools/install-deps.sh)";
    copyExample({"SMALL.CAD", "CAD4MO.PRM"});
  }

  void restore(const Files& files) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : files) std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // velnor under strace with the answers on standard input: the shell's exit status (137 when the
  // run was killed). A sanitizer build's leak check cannot run under a tracer: it is left out
  // there.
  int traced(const std::string& strace, const std::string& answers) {
    std::ofstream(io_ / "answers", std::ios::binary) << answers;
    const std::string cmd =
        "cd " + quote(dir_.string()) +
        " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq " +
        strace + " " + fileSystem_ + " " + quote(TARQ_VELNOR) + " crash < " +
        quote((io_ / "answers").string()) + " > " + quote((io_ / "out").string()) + " 2> " +
        quote((io_ / "err").string());
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The write-like calls of an uninterrupted run, in order.
  std::vector<Point> writePoints(const std::string& answers) {
    const fs::path trace = io_ / "trace";
    EXPECT_EQ(traced("-s 16 -o " + quote(trace.string()) + " -e trace=" + kTraced, answers), 0)
        << slurp(io_ / "out");
    std::vector<Point> points;
    std::map<std::string, int> seen;
    std::istringstream in(slurp(trace));
    for (std::string line; std::getline(in, line);) {
      std::size_t at = line.find_first_not_of("0123456789 ");
      if (at == std::string::npos || line.compare(at, 3, "+++") == 0 ||
          line.compare(at, 3, "---") == 0)
        continue;
      const std::string call = line.substr(at, line.find('(', at) - at);
      const int ordinal = ++seen[call];
      // A call that the file system refuses (strace's answer) changes nothing.
      if (writeLike(call, line) && line.find("(INJECTED)") == std::string::npos)
        points.push_back({call, ordinal, line.substr(at)});
    }
    return points;
  }

  // Runs velnor on the files given, killed before the write-like call p: what went wrong with the
  // kill itself (empty when the run was killed there).
  std::string killedBefore(const Files& initial, const Point& p, const std::string& answers) {
    restore(initial);
    const std::string refused = fileSystem_.empty() ? "" : ",renameat2,link";
    const int status = traced("-o /dev/null -e trace=" + p.call + refused + " -e inject=" + p.call +
                                  ":signal=SIGKILL:when=" + std::to_string(p.ordinal),
                              answers);
    return status == 137 ? "" : " not killed (status " + std::to_string(status) + ");";
  }

  // strace's answers for every traced run that stand for a file system without some calls:
  // refused renames that swap names or refuse a taken name (NFS), refused links. The calls must be
  // traced for the answers to be given.
  std::string fileSystem_;

  // A further rule that every state after a kill keeps: the failures it finds, given the state
  // and the experiment of an uninterrupted run.
  using Invariant = std::function<std::string(const Experiment&, const Experiment&)>;

  // Runs one scenario: kills before each write-like call; the failures found, one per line.
  std::string killEverywhere(const Files& initial, const std::string& answers, int ownHistogram,
                             const Invariant& invariant = nullptr) {
    restore(initial);
    const std::vector<Point> points = writePoints(answers);
    EXPECT_GT(points.size(), 20u);
    const Files reference = contents(dir_);
    const Experiment final = readExperiment(dir_ / "CRASH.EXP");
    EXPECT_EQ(final.problem, "");
    EXPECT_EQ(final.version, 6);
    Experiment before;  // the experiment of the current version the run started from
    if (initial.contains("CRASH.EXP")) {
      std::ofstream(io_ / "CRASH.EXP", std::ios::binary) << initial.at("CRASH.EXP");
      before = readExperiment(io_ / "CRASH.EXP");
    }
    std::ostringstream failures;
    for (const Point& p : points) {
      std::ostringstream f;
      f << killedBefore(initial, p, answers);
      const Experiment e = readExperiment(dir_ / "CRASH.EXP");
      if (!e.problem.empty()) f << " the experiment does not load: " << e.problem << ";";
      for (const std::string& t : histogramTypes(e))
        if (t == "    ") f << " a histogram without a type;";
      if (invariant && e.problem.empty()) f << invariant(e, final);
      if (e.problem.empty() && e.version < 6) {
        // The file as it was: byte for byte, and a rerun does what an uninterrupted run does.
        if (slurp(dir_ / "CRASH.EXP") != initial.at("CRASH.EXP"))
          f << " an old-version file was changed;";
        const Outcome r = run(answers, {"crash"});
        if (r.status != 0) f << " the rerun ended with status " << r.status << ";";
        for (const auto& [name, bytes] : reference) {
          const bool exp = name == "CRASH.EXP";
          if (!exp && name.find(".S0") == std::string::npos) continue;
          if (!fs::exists(dir_ / name) ||
              (exp ? masked(slurp(dir_ / name)) != masked(bytes) : slurp(dir_ / name) != bytes))
            f << " after the rerun " << name << " differs from an uninterrupted run's;";
        }
      } else if (e.problem.empty()) {
        // The first state of the current version is what every later state must keep.
        if (before.version < 6) before = e;
        f << lostRecords(before, e, ownHistogram);
        for (const auto& [key, text] : e.texts) {
          const auto old = before.texts.find(key);
          const auto now = final.texts.find(key);
          if ((old == before.texts.end() || old->second != text) &&
              (now == final.texts.end() || now->second != text))
            f << " record \"" << key << "\" holds \"" << text << "\";";
        }
      }
      if (!f.str().empty())
        failures << "killed before " << p.call << " #" << p.ordinal << " (" << p.line
                 << "):" << f.str() << "\n";
    }
    return failures.str();
  }

  // An experiment made by an uninterrupted import of SMALL.CAD: CRASH.EXP and CRASH.S01.
  Files importedExperiment() {
    EXPECT_EQ(run(kCreateSmall, {"crash"}).status, 0);
    Files files = contents(dir_);
    files.erase("CRASH.LST");
    return files;
  }

  // The experiment of importedExperiment() as a file of version 5 holds it: element scale factors
  // under SCALE, the instrument records under "INST  ", no instrument count; a deleted record
  // among them.
  Files version5Experiment() {
    Files files = importedExperiment();
    files["CRASH.EXP"] =
        rec("     VERSION", "    5") + rec("      DESCR ", "  An experiment of version 5") +
        rec("    HSTRY  1", " VELNOR  Win32  Dec 16 19:04:15 2025") + rec(" EXPR  NHST ", "    1") +
        rec(" EXPR  HTYP1", "  SXCI") +
        rec(" EXPR NMXTLS", "    1    0    0    0    0    0    0    0    0") +
        rec(" EXPR NPHAS ", "    1    0    0    0    0    0    0    0    0") +
        rec("CRS1    PNAM", "  Orthorhombic") + rec("CRS1   NATOM", "    0") +
        rec("CRS1  SG SYM", "  P 21 21 21") +
        rec("CRS1  ABC   ", "   5.40000   7.20000   9.80000    N    0") +
        rec("CRS1  ANGLES", "  90.00000  90.00000  90.00000") + rec("~~~~~~~~~~~~", "") +
        rec("CRS1  CELVOL", "   381.024") + rec("CRS1  SPAXIS", "    0    0    1") +
        rec("  DSGL CDAT1", "  DRAD ARAD NOFO") + rec("HAP1 1XTLELM", "   1 0 0 0 0 0 0 0 0") +
        rec("HAP1 1SCALE1", "        1.00000    N    0") +
        rec("HST  1HSCALE", "        1.00000    Y    0") +
        rec("HST  1LAMBDA", "  0.710730  0.000000  0.000000") + rec("HST  1O-PHI ", "    10.000") +
        rec("HST  1O-CHI ", "   -35.000") + rec("HST  1O-OMG ", "    20.000") +
        rec("HST  1  HFIL", "  SMALL.CAD") +
        rec("HST  1  HNAM", "  SYNTHETIC ORTHORHOMBIC CRYSTAL, RUN A") +
        rec("HST  1REFLEN", "   36") + rec("HST  1 NREF ", "   12") +
        rec("INST  DESCR ", "  CAD4 diffractometer, Mo tube, example") +
        rec("INST  ATTN01", " 0.71073 1.0000015.20000 1.00000 1.00000 1.00000 1.00000") +
        rec("INST  CHIR  ", "      -1.0") + rec("INST  OMGR  ", "       1.0") +
        rec("INST  PHIR  ", "       1.0") + rec("ZZZZZZZZZZZZ", "  Last record in the file");
    return files;
  }
};

TEST_F(Crash, UpgradeOfAVersion5ExperimentAndImport) {
  const Files files = version5Experiment();
  const std::string failures = killEverywhere(files, kAddSmall, 2);
  EXPECT_EQ(failures, "");
  // The uninterrupted run kept chi's sign from the converted instrument records.
  restore(files);
  ASSERT_EQ(run(kAddSmall, {"crash"}).status, 0);
  const Experiment e = readExperiment(dir_ / "CRASH.EXP");
  EXPECT_EQ(e.texts.at("INST 1CHIR  ").substr(0, 10), "      -1.0");
  EXPECT_EQ(e.texts.at("HST  2O-CHI ").substr(0, 10), "   -35.000");
}

// A kill cannot show a missing flush: the runs' system calls are traced instead. The work file
// CRASH.NEW (an upgrade's copy, a new experiment's first records) is flushed to the disk after its
// last write and before it replaces CRASH.EXP, and the folder is flushed after the rename, before
// the run creates its next file, so that a power cut leaves the old file (or none) or the whole
// new one, never a later file without it.
class FlushOrder : public Crash {
 protected:
  // The run traced with the paths of descriptors and record texts shown; the trace's lines.
  std::vector<std::string> trace(const std::string& answers) {
    const fs::path file = io_ / "trace";
    EXPECT_EQ(traced("-y -s 82 -o " + quote(file.string()) +
                         " -e trace=write,pwrite64,writev,pwritev,pwritev2,ftruncate,fsync,"
                         "fdatasync,rename,renameat,renameat2,openat",
                     answers),
              0)
        << slurp(io_ / "out");
    std::vector<std::string> lines;
    std::istringstream in(slurp(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string path(const std::string& name) const {
    return "<" + fs::canonical(dir_).string() + (name.empty() ? "" : "/" + name) + ">";
  }
  static bool isFlush(const std::string& line) {
    return (line.find(" fsync(") != std::string::npos ||
            line.find(" fdatasync(") != std::string::npos) &&
           line.ends_with("= 0");
  }

  void newFileFlushedAroundItsRename(const std::string& answers) {
    const std::vector<std::string> lines = trace(answers);
    const std::string work = path("CRASH.NEW"), folder = path("");
    int lastWrite = -1, lastFlush = -1, rename = -1, folderFlush = -1, nextCreated = -1;
    for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
      const std::string& line = lines[static_cast<std::size_t>(n)];
      if (line.find("rename") != std::string::npos &&
          line.find("\"CRASH.NEW\"") != std::string::npos &&
          line.find("\"CRASH.EXP\"") != std::string::npos && line.ends_with("= 0")) {
        rename = n;
      } else if (rename >= 0 && nextCreated < 0 && line.find("openat(") != std::string::npos &&
                 line.find("O_CREAT") != std::string::npos) {
        nextCreated = n;
      } else if (isFlush(line) && line.find(work) != std::string::npos) {
        lastFlush = n;
      } else if (isFlush(line) && rename >= 0 && folderFlush < 0 &&
                 line.find(folder) != std::string::npos) {
        folderFlush = n;
      } else if (rename < 0 && line.find(work) != std::string::npos &&
                 line.find("openat(") == std::string::npos) {
        lastWrite = n;
      }
    }
    const std::string all = slurp(io_ / "trace");
    ASSERT_GE(rename, 0) << "CRASH.NEW never replaced CRASH.EXP:\n" << all;
    EXPECT_GT(lastWrite, -1) << all;
    EXPECT_GT(lastFlush, lastWrite) << "CRASH.NEW not flushed after its last write:\n" << all;
    EXPECT_LT(lastFlush, rename) << "CRASH.NEW not flushed before its rename:\n" << all;
    EXPECT_GT(folderFlush, rename) << "the folder not flushed after the rename:\n" << all;
    ASSERT_GT(nextCreated, rename) << "no file created after the rename:\n" << all;
    EXPECT_LT(folderFlush, nextCreated)
        << "the folder not flushed before the next file is created:\n"
        << all;
  }
};

TEST_F(FlushOrder, UpgradeFlushesTheCopyBeforeItsRenameAndTheFolderAfter) {
  restore(version5Experiment());
  newFileFlushedAroundItsRename(kAddSmall);
}

TEST_F(FlushOrder, CreationFlushesTheNewFileBeforeItsRenameAndTheFolderAfter) {
  newFileFlushedAroundItsRename(kCreateSmall);
}

// An import: the new reflection file CRASH.S02 is flushed once, before the record " NREF " that
// counts its reflections is written, and its folder entry before the experiment's flush that holds
// that record; so a power cut never keeps a count without its file.
TEST_F(FlushOrder, ImportFlushesTheReflectionFileAndItsFolderBeforeTheCount) {
  restore(importedExperiment());
  const std::vector<std::string> lines = trace(kAddSmall);
  const std::string refl = path("CRASH.S02"), exp = path("CRASH.EXP"), folder = path("");
  int created = -1, reflFlush = -1, reflFlushes = 0, folderFlush = -1, count = -1, expFlush = -1;
  for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
    const std::string& line = lines[static_cast<std::size_t>(n)];
    if (line.find("openat(") != std::string::npos && line.find("O_CREAT") != std::string::npos &&
        line.find(refl) != std::string::npos) {
      created = n;
    } else if (isFlush(line) && line.find(refl) != std::string::npos) {
      ++reflFlushes;
      if (reflFlush < 0) reflFlush = n;
    } else if (isFlush(line) && created >= 0 && folderFlush < 0 &&
               line.find(folder) != std::string::npos) {
      folderFlush = n;
    } else if (count < 0 && line.find(exp) != std::string::npos &&
               line.find("\"HST  2 NREF ") != std::string::npos) {
      count = n;
    } else if (isFlush(line) && count >= 0 && expFlush < 0 && line.find(exp) != std::string::npos) {
      expFlush = n;
    }
  }
  const std::string all = slurp(io_ / "trace");
  ASSERT_GE(created, 0) << "CRASH.S02 never created:\n" << all;
  ASSERT_GE(count, 0) << "\"HST  2 NREF \" never written:\n" << all;
  ASSERT_GE(expFlush, 0) << "CRASH.EXP not flushed after the count:\n" << all;
  EXPECT_GT(reflFlush, created) << all;
  EXPECT_LT(reflFlush, count) << "CRASH.S02 not flushed before its count is written:\n" << all;
  EXPECT_EQ(reflFlushes, 1) << "CRASH.S02 flushed more than once:\n" << all;
  EXPECT_GT(folderFlush, created) << all;
  EXPECT_LT(folderFlush, expFlush) << "the folder of CRASH.S02 not flushed before the experiment "
                                      "that counts it:\n"
                                   << all;
}

// The cut of a part record: the file as found is copied to CRASH.O01, which is flushed, and its
// folder entry after it, before CRASH.EXP is truncated; the truncation is flushed before the run
// writes the file again. So a power cut never leaves a cut file without its backup.
TEST_F(FlushOrder, TheCutKeepsItsBackupOnTheDiskBeforeItTruncates) {
  Files files = importedExperiment();
  files["CRASH.EXP"] += rec("HST  2 NREF ", "   12").substr(0, 40);
  restore(files);
  const std::vector<std::string> lines = trace(kAddSmall);
  const std::string backup = path("CRASH.O01"), exp = path("CRASH.EXP"), folder = path("");
  int backupFlush = -1, folderFlush = -1, truncate = -1, expFlush = -1, nextWrite = -1;
  for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
    const std::string& line = lines[static_cast<std::size_t>(n)];
    if (isFlush(line) && backupFlush < 0 && line.find(backup) != std::string::npos) {
      backupFlush = n;
    } else if (isFlush(line) && backupFlush >= 0 && folderFlush < 0 &&
               line.find(folder) != std::string::npos) {
      folderFlush = n;
    } else if (truncate < 0 && line.find(" ftruncate(") != std::string::npos &&
               line.find(exp) != std::string::npos && line.ends_with("= 0")) {
      truncate = n;
    } else if (isFlush(line) && truncate >= 0 && expFlush < 0 &&
               line.find(exp) != std::string::npos) {
      expFlush = n;
    } else if (truncate >= 0 && nextWrite < 0 && line.find(" pwrite64(") != std::string::npos &&
               line.find(exp) != std::string::npos) {
      nextWrite = n;
    }
  }
  const std::string all = slurp(io_ / "trace");
  ASSERT_GE(truncate, 0) << "CRASH.EXP never truncated:\n" << all;
  EXPECT_GE(backupFlush, 0) << "CRASH.O01 never flushed:\n" << all;
  EXPECT_GT(folderFlush, backupFlush) << "the folder not flushed after the backup:\n" << all;
  EXPECT_LT(folderFlush, truncate) << "the backup's folder entry flushed after the cut:\n" << all;
  EXPECT_GT(expFlush, truncate) << "the truncation not flushed:\n" << all;
  EXPECT_LT(expFlush, nextWrite) << "the truncation not flushed before the next write:\n" << all;
  EXPECT_EQ(slurp(dir_ / "CRASH.O01"), files["CRASH.EXP"]);
}

// Every other file the run writes (the listing, the PostScript hardcopy, EPS files) is flushed to
// the disk after its last write, with the folder that the run created it in, before the success
// line: a power cut after that line loses none of them.
TEST_F(FlushOrder, ListingAndPlotsReachTheDiskBeforeTheSuccessLine) {
  copyExample({"EXAMPLE.CAD"});
  const Files initial = contents(dir_);
  struct Case {
    const char* name;
    const std::string& answers;
    std::vector<std::string> files;
  };
  for (const Case& c :
       {Case{"PostScript", kCreateFull, {"CRASH.LST", "CRASH.PS"}},
        Case{"EPS", kCreateEps, {"CRASH.LST", "FIG1.EPS", "FIG2.EPS", "FIG3.EPS"}}}) {
    SCOPED_TRACE(c.name);
    restore(initial);
    const std::vector<std::string> lines = trace(c.answers);
    int success = -1;
    for (int n = 0; n < static_cast<int>(lines.size()); ++n)
      if (lines[static_cast<std::size_t>(n)].find("write(2<") != std::string::npos &&
          lines[static_cast<std::size_t>(n)].find("ended successfully") != std::string::npos)
        success = n;
    const std::string all = slurp(io_ / "trace");
    ASSERT_GE(success, 0) << all;
    for (const std::string& name : c.files) {
      const std::string file = path(name), folder = path("");
      int lastWrite = -1, flush = -1, folderFlush = -1;
      for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n)];
        if (line.find(file) == std::string::npos) continue;
        if (!isFlush(line) && line.find("openat(") == std::string::npos) {
          lastWrite = n;
          flush = -1;
        } else if (isFlush(line) && lastWrite >= 0 && flush < 0) {
          flush = n;
        }
      }
      // The file's own folder flush comes right after its flush: nothing but the folder's open
      // lies between them (a later flush of the folder may be another file's).
      for (int n = flush + 1; flush >= 0 && n < static_cast<int>(lines.size()); ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n)];
        if (line.find("openat(") != std::string::npos && line.ends_with(folder)) continue;
        if (isFlush(line) && line.find(folder) != std::string::npos) folderFlush = n;
        break;
      }
      EXPECT_GE(lastWrite, 0) << name << " never written:\n" << all;
      EXPECT_GT(flush, lastWrite) << name << " not flushed after its last write:\n" << all;
      EXPECT_LT(flush, success) << name << " not flushed before the success line:\n" << all;
      EXPECT_GT(folderFlush, flush) << "the folder of " << name << " not flushed:\n" << all;
      EXPECT_LT(folderFlush, success)
          << "the folder of " << name << " not flushed before the success line:\n"
          << all;
    }
  }
}

// A creation killed before any write-like call of it, up to the creation of the listing that
// follows it, on each way of putting the new file in place (the swap; where there is no swap, the
// move of the empty file aside, with links and without): what is left is no experiment (nothing,
// or the empty CRASH.EXP that held the name, perhaps with a work file or the empty file under a
// backup name beside it) or the whole new experiment with its title. The next run then asks to
// create the experiment and creates it, or imports into the new one.
class CreationCrash : public Crash, public testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Placings, CreationCrash,
                         testing::Values("", "-e inject=renameat2:error=EINVAL",
                                         "-e inject=renameat2:error=EINVAL "
                                         "-e inject=link:error=EPERM"));

TEST_P(CreationCrash, ACreationIsWholeOrNoneAfterAKillAtAnyPoint) {
  fileSystem_ = GetParam();
  const Files initial = contents(dir_);
  restore(initial);
  const std::vector<Point> all = writePoints(kCreateSmall);
  std::vector<Point> points;
  for (const Point& p : all) {
    points.push_back(p);
    if (p.line.find("CRASH.LST") != std::string::npos) break;
  }
  ASSERT_LT(points.size(), all.size());
  std::ostringstream failures;
  for (const Point& p : points) {
    std::ostringstream f;
    f << killedBefore(initial, p, kCreateSmall);
    const fs::path exp = dir_ / "CRASH.EXP";
    const bool none = !fs::exists(exp) || fs::file_size(exp) == 0;
    if (!none) {
      const Experiment e = readExperiment(exp);
      if (!e.problem.empty()) f << " the experiment does not load: " << e.problem << ";";
      if (!e.texts.contains("      DESCR ")) f << " an experiment without its title;";
    }
    const std::string imported = kCreateSmall.substr(kCreateSmall.find('\n', 2) + 1);
    const Outcome r = run(none ? kCreateSmall : imported, {"crash"});
    if (r.status != 0) f << " the next run ended with status " << r.status << ": " << r.out << ";";
    if (none && r.out.find("Do you wish to create it") == std::string::npos)
      f << " the next run did not ask to create the experiment;";
    if (!f.str().empty())
      failures << "killed before " << p.call << " #" << p.ordinal << " (" << p.line
               << "):" << f.str() << "\n";
  }
  EXPECT_EQ(failures.str(), "");
}

TEST_F(Crash, ImportIntoAnExistingExperiment) {
  EXPECT_EQ(killEverywhere(importedExperiment(), kAddSmall, 2), "");
}

// A second instrument added to an experiment: its records and its file name reach the file before
// the count that names it, so "INST  NINSTS" never counts an instrument without its records. The
// number typed, 5, is beyond the count + 1 and becomes instrument 2.
TEST_F(Crash, ImportWithANewInstrument) {
  const std::string answers = "N\n5\nCAD4MO.PRM\nN\nSMALL.CAD\nY\nX\n/\nN\n";
  const Invariant counted = [](const Experiment& e, const Experiment& final) {
    const auto n = e.texts.find("INST  NINSTS");
    const int count = n == e.texts.end() ? 0 : std::stoi(n->second.substr(0, 5));
    std::string failures;
    for (const auto& [key, text] : final.texts) {
      if (key.rfind("INST", 0) != 0 || key.compare(4, 2, "  ") == 0) continue;
      if (std::stoi(key.substr(4, 2)) <= count && !e.texts.contains(key))
        failures +=
            " \"INST  NINSTS\" counts " + std::to_string(count) + " without \"" + key + "\";";
    }
    return failures;
  };
  EXPECT_EQ(killEverywhere(importedExperiment(), answers, 2, counted), "");
  // The uninterrupted run: instrument 2, a copy of the file, named by the new histogram.
  const Experiment e = readExperiment(dir_ / "CRASH.EXP");
  const auto text = [&e](const std::string& key) {
    const auto t = e.texts.find(key);
    return t == e.texts.end() ? std::string("<missing>")
                              : t->second.substr(0, t->second.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(text("INST  NINSTS"), "    2");
  EXPECT_EQ(text("INST 2  IFIL"), "  CAD4MO.PRM");
  EXPECT_EQ(text("HST  2  INST"), "    2");
  for (const auto& [key, text] : e.texts) {
    if (key.rfind("INST 1", 0) == 0) {
      EXPECT_TRUE(e.texts.contains("INST 2" + key.substr(6))) << key;
    }
  }
  EXPECT_FALSE(e.texts.contains("INST 5  IFIL"));
}

TEST_F(Crash, ReplacingImport) {
  EXPECT_EQ(killEverywhere(importedExperiment(), kReplaceSmall, 1), "");
}

}  // namespace
