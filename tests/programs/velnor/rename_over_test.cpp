// Another program renames a file of its own over a name that the run touches, at every call of the
// run that takes one of its names (NAME.EXP, NAME.NEW, the backups NAME.Onn, the reflection files,
// the listing), right before the call and right after it, and for a rename or a link over each of
// its two names: one act per run, by a library preloaded into velnor (rename_over.cpp). A first
// run counts the calls; then every act runs, several at a time. After each:
// - the user's experiment is in some file, byte for byte; or it is NAME.EXP with every record it
//   held, the run's changes made; or the act itself renamed the other file over it (the other
//   program threw it away, not the run). A backup that the run says holds it holds it.
// - the other program's file is in some file, byte for byte, or begins the listing the run
//   appended to. A file renamed over a name before the run's first call on it was there when the
//   run began, and the run takes the files under its experiment's names as the experiment's own:
//   NAME.EXP (until the run has done anything) is the experiment it imports into, which keeps
//   every record; NAME.NEW is the rest of an interrupted run's work and is removed; a new
//   histogram's reflection file replaces the old one.
// - a run that ends with status 0 holds its own experiment at NAME.EXP and its reflection files
//   under their names.
// The one-call instants that no file-based store can defend (README) are the only exceptions,
// each named by the calls around it.
#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "store_safety.h"

namespace {

using namespace tarq::test;

// One call of the run that takes its names, as the counting run logged it.
struct Call {
  std::string call, first, second;  // second: "-" for a call of one name
  bool done = false;
};

// One act: at call n (counted from 1), before or after it, over its first or second name.
struct Act {
  int n = 0;
  bool after = false;
  bool second = false;
};

// The act lies between two counted calls: gap g is after call g and before call g + 1.
int gap(const Act& a) { return a.after ? a.n : a.n - 1; }

const std::string& target(const std::vector<Call>& calls, const Act& a) {
  const Call& c = calls[a.n - 1];
  return a.second ? c.second : c.first;
}

bool names(const Call& c, const std::string& name) { return c.first == name || c.second == name; }

// The index (from 1) of the last call up to `upTo` that names the file, 0 when none does.
int lastOn(const std::vector<Call>& calls, const std::string& name, int upTo) {
  for (int i = upTo; i >= 1; --i)
    if (names(calls[i - 1], name)) return i;
  return 0;
}

bool isLook(const Call& c) { return c.call == "stat" || c.call == "lstat" || c.call == "open"; }

// Whether the act lies right before call k, over its first name, right after the run's last look
// at that name (the look is call k - 1 or an earlier one with no call on the name between).
bool rightBefore(const std::vector<Call>& calls, const Act& a, int k) {
  if (k < 1 || gap(a) != k - 1 || target(calls, a) != calls[k - 1].first) return false;
  const int look = lastOn(calls, calls[k - 1].first, k - 1);
  return look > 0 && isLook(calls[look - 1]);
}

// A one-call instant that the README names as what no file-based store can defend: the act, by
// the calls around it.
struct Instant {
  const char* what;
  bool (*matches)(const std::vector<Call>&, const Act&);
};

// Whether the act lies right before the removal (unlink) of a NAME.NEW, right after the run's
// last look at it; swapped: whether the swap that placed a new file came before.
bool beforeWorkFileRemoval(const std::vector<Call>& calls, const Act& a, bool swapped) {
  const int k = gap(a) + 1;
  if (k > static_cast<int>(calls.size()) || calls[k - 1].call != "unlink" ||
      !calls[k - 1].first.ends_with(".NEW") || !rightBefore(calls, a, k))
    return false;
  const bool swap = std::any_of(calls.begin(), calls.begin() + (k - 1),
                                [](const Call& c) { return c.call == "exchange"; });
  return swap == swapped;
}

// The README's list, as the calls around each instant show it on a local Linux disk (the swap
// there; the placings that move the old file aside are not taken).
const Instant kInstants[] = {
    {"the removal of a NAME.NEW left by an interrupted run, right after the look at it (or the "
     "open that found nothing there): a file renamed over it then is removed",
     [](const std::vector<Call>& calls, const Act& a) {
       return beforeWorkFileRemoval(calls, a, false);
     }},
    {"the removal of the old file's other name NAME.NEW once the new file is in place by the swap, "
     "right after the look at it: a file renamed over it then is removed",
     [](const std::vector<Call>& calls, const Act& a) {
       return beforeWorkFileRemoval(calls, a, true);
     }},
    {"the time after the run's last look at a file it wrote, for NAME.EXP at the end of the run: "
     "a file renamed over NAME.EXP or NAME.Snn then holds none of the run's work, although the run "
     "said it ended successfully",
     [](const std::vector<Call>& calls, const Act& a) {
       const std::string& name = target(calls, a);
       const int last = lastOn(calls, name, static_cast<int>(calls.size()));
       const bool written =
           name.ends_with(".EXP") || (name.size() > 3 && name[name.size() - 3] == 'S');
       return written && gap(a) >= last && calls[last - 1].call == "stat";
     }},
    {"the time after the run's last look at a file it wrote, for a backup NAME.Onn the look that "
     "found the bytes written there: a file renamed over it then makes \"kept as NAME.Onn\" (or "
     "\"saved as\") untrue",
     [](const std::vector<Call>& calls, const Act& a) {
       const std::string& name = target(calls, a);
       if (name.size() < 4 || name.compare(name.size() - 4, 2, ".O") != 0) return false;
       int made = 0;  // the open that made the backup, then the one that looks at its bytes
       for (int i = 1; i <= static_cast<int>(calls.size()); ++i) {
         const Call& c = calls[i - 1];
         if (c.first != name || c.call != "open" || !c.done) continue;
         if (made > 0) return gap(a) >= i;
         made = i;
       }
       return false;
     }},
    {"a file renamed over NAME.NEW between the run's last look at it and the swap that places it "
     "is placed (and found there and named at once)",
     [](const std::vector<Call>& calls, const Act& a) {
       const int k = gap(a) + 1;
       if (k > static_cast<int>(calls.size())) return false;
       const Call& c = calls[k - 1];
       return c.call == "exchange" && c.first.ends_with(".NEW") && c.second.ends_with(".EXP") &&
              rightBefore(calls, a, k);
     }},
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// velnor on the experiment "crash" in dir with the library preloaded and its settings (NAME=value
// words); standard output and error go to io. The exit status (-1 when velnor did not end
// normally).
int preloaded(const fs::path& dir, const fs::path& io, const std::string& settings,
              const std::string& answers) {
  std::ofstream(io / "answers", std::ios::binary) << answers;
  // A sanitizer's run time asks to come first among the libraries; the preloaded one takes no
  // part in what it checks.
  return runShell("cd " + quote(dir.string()) +
                  " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
                  "RENAME_OVER_STEM=CRASH. " +
                  settings + " LD_PRELOAD=" + quote(TARQ_RENAME_OVER) + " exec timeout 120 " +
                  quote(TARQ_VELNOR) + " crash < " + quote((io / "answers").string()) + " > " +
                  quote((io / "out").string()) + " 2> " + quote((io / "err").string()));
}

Experiment experimentOf(const fs::path& io, const std::string& bytes) {
  std::ofstream(io / "LOOK.EXP", std::ios::binary) << bytes;
  return readExperiment(io / "LOOK.EXP");
}

// Whether an experiment holds every record of before, each with its old text or the text an
// uninterrupted run left (final), the records of the run's own histogram 2 aside.
bool holdsEveryRecord(const Experiment& before, const Experiment& now, const Experiment& final) {
  if (!now.problem.empty() || !lostRecords(before, now, 2).empty()) return false;
  return std::ranges::all_of(before.texts, [&](const auto& entry) {
    const auto& [key, text] = entry;
    const auto got = now.texts.find(key);
    if (got == now.texts.end() || got->second == text) return true;
    const auto want = final.texts.find(key);
    return key.rfind("HST  2", 0) == 0 || key.rfind("HAP1 2", 0) == 0 ||
           (want != final.texts.end() && want->second == got->second);
  });
}

// Whether an experiment that a run imported into holds every key of before: the records of
// histograms 1 and 2 aside, which the import may replace or add.
bool keepsKeys(const Experiment& before, const Experiment& now) {
  if (!now.problem.empty()) return false;
  return std::ranges::all_of(before.texts, [&](const auto& entry) {
    const std::string& key = entry.first;
    for (const char* own : {"HST  1", "HST  2", "HAP1 1", "HAP1 2"})
      if (key.rfind(own, 0) == 0) return true;
    return now.texts.contains(key);
  });
}

class RenameOver : public VelnorSession {
 protected:
  // The experiment CRASH of one imported histogram (SMALL.CAD), with its reflection file and
  // inputs, and the other program's file: a complete experiment of another title.
  Files importedExperiment() {
    copyExample({"SMALL.CAD", "CAD4MO.PRM"});
    EXPECT_EQ(run(kCreateSmall, {"crash"}).status, 0);
    Files files = contents(dir_);
    files.erase("CRASH.LST");
    return files;
  }

  static std::string foreignFrom(std::string exp) {
    const std::size_t at = exp.find("      DESCR ");
    if (at != std::string::npos)
      exp.replace(at, 82, rec("      DESCR ", "  Another program's file"));
    return exp;
  }

  // Every act at every call of the run; the failures found, one a line.
  std::string sweep(Files initial, const std::string& answers, const std::string& foreign,
                    const char* scenario) {
    initial["OTHER.DAT"] = foreign;
    const std::string user = initial.contains("CRASH.EXP") ? initial.at("CRASH.EXP") : "";
    const Experiment userExp = experimentOf(io_, user);
    const Experiment foreignExp = experimentOf(io_, foreign);

    // The counting run: the calls, and what an uninterrupted run leaves.
    restore(dir_, initial);
    const fs::path log = io_ / "calls";
    fs::remove(log);
    EXPECT_EQ(preloaded(dir_, io_, "RENAME_OVER_LOG=" + quote(log.string()), answers), 0)
        << slurp(io_ / "out") << slurp(io_ / "err");
    Files after = contents(dir_);
    const Experiment final = experimentOf(io_, after["CRASH.EXP"]);
    EXPECT_EQ(final.problem, "");
    std::vector<Call> calls;
    {
      std::istringstream in(slurp(log));
      std::string n, done;
      for (Call c; in >> n >> c.call >> c.first >> c.second >> done;) {
        c.done = done == "done";
        calls.push_back(c);
      }
    }
    EXPECT_GT(calls.size(), 10u);
    // A file renamed over a name before the run's first call on it was there when the run began:
    // the run takes the files under its experiment's names as the experiment's own (README): the
    // listing is appended to, a work file NAME.NEW is the rest of an interrupted run and is
    // removed, a new histogram's reflection file replaces the old one. Under NAME.EXP, it is the
    // experiment the run finds until the run has done anything: its first calls take no other name
    // (the lock, the looks and the opens that load the experiment), and a file renamed over it
    // before the last of them is locked and taken up.
    int prologue = 0;
    while (prologue < static_cast<int>(calls.size()) && calls[prologue].first == "CRASH.EXP")
      ++prologue;
    const auto asFound = [&](const Act& a) {
      const std::string& name = target(calls, a);
      if (name == "CRASH.EXP") return gap(a) < prologue;
      for (int i = 1; i <= static_cast<int>(calls.size()); ++i)
        if (names(calls[i - 1], name)) return gap(a) < i;
      return false;
    };

    // Under the sanitizers a run takes ten times as long: there each search for a free backup
    // name, 512 looks at names that stand for nothing, one like the other, is swept at its first
    // and last four looks only; every other call is swept as in the native build.
    std::set<int> freeNameLooks;
    for (int n = 1; n <= static_cast<int>(calls.size()); ++n) {
      const Call& c = calls[n - 1];
      if ((c.call == "stat" || c.call == "lstat") && !c.done && c.first.rfind("CRASH.O", 0) == 0)
        freeNameLooks.insert(n);
    }
    const auto swept = [&](int n) {
      if (!kSanitized || !freeNameLooks.contains(n)) return true;
      for (int d = 1; d <= 4; ++d)
        if (!freeNameLooks.contains(n - d) || !freeNameLooks.contains(n + d)) return true;
      return false;
    };
    std::vector<Act> acts;
    for (int n = 1; n <= static_cast<int>(calls.size()); ++n)
      for (bool after : {false, true})
        for (bool second : {false, true})
          if ((!second || calls[n - 1].second != "-") && swept(n))
            acts.push_back({n, after, second});

    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    std::map<std::size_t, std::string> failures;
    std::map<std::string, int> excepted;
    auto work = [&](int worker) {
      const fs::path dir = io_ / ("w" + std::to_string(worker));
      const fs::path io = io_ / ("io" + std::to_string(worker));
      fs::create_directories(io);
      for (std::size_t j; (j = next++) < acts.size();) {
        const Act& a = acts[j];
        const Call& c = calls[a.n - 1];
        const std::string& name = target(calls, a);
        restore(dir, initial);
        fs::remove(io / "act");
        fs::remove(io / "act.gone");
        const int status = preloaded(
            dir, io,
            "RENAME_OVER_AT=" + std::to_string(a.n) + " RENAME_OVER_AFTER=" +
                (a.after ? "1" : "0") + " RENAME_OVER_SECOND=" + (a.second ? "1" : "0") +
                " RENAME_OVER_FOREIGN=" + quote((fs::canonical(dir) / "OTHER.DAT").string()) +
                " RENAME_OVER_ACT=" + quote((io / "act").string()),
            answers);
        const std::string said = slurp(io / "out") + slurp(io / "err");
        const Files now = contents(dir);
        const bool gone = fs::exists(io / "act.gone");
        const std::string lost = slurp(io / "act.gone");
        const bool found = asFound(a);
        const bool atStart = found && name == "CRASH.EXP";
        std::ostringstream f;
        if (slurp(io / "act").find("renamed over") == std::string::npos)
          f << " the act was not made: \"" << slurp(io / "act") << "\";";
        if (status != 0 && status != 1) f << " status " << status << ";";

        // The user's experiment.
        if (!user.empty()) {
          const bool kept =
              std::ranges::any_of(now, [&](const auto& e) { return e.second == user; });
          const auto exp = now.find("CRASH.EXP");
          const bool inPlace =
              exp != now.end() && holdsEveryRecord(userExp, experimentOf(io, exp->second), final);
          const bool thrownAway =
              gone && (lost == user || holdsEveryRecord(userExp, experimentOf(io, lost), final));
          if (!kept && !inPlace && !thrownAway) f << " the user's experiment is in no file;";
        }
        // Every backup the run names holds what it says.
        static const std::regex kKept(
            "(found under the name [A-Z.0-9]+ )?(?:is kept|was saved) as (CRASH\\.O[0-9A-F]{2})");
        for (std::sregex_iterator m(said.begin(), said.end(), kKept), end; m != end; ++m) {
          const std::string backup = (*m)[2];
          const bool foreignOne = (*m)[1].matched;
          const auto held = now.find(backup);
          const std::string& want = foreignOne ? foreign : user;
          if (held == now.end() || held->second != want)
            f << " the run says " << (foreignOne ? "the file found" : "the experiment")
              << " is kept as " << backup << ", which "
              << (held == now.end() ? "is not there" : "holds other bytes") << ";";
        }
        // The other program's file.
        {
          const bool kept =
              std::ranges::any_of(now, [&](const auto& e) { return e.second == foreign; });
          const auto lst = now.find("CRASH.LST");
          const bool appended =
              name == "CRASH.LST" && lst != now.end() && lst->second.starts_with(foreign);
          const auto exp = now.find("CRASH.EXP");
          const bool takenUp =
              atStart && exp != now.end() && keepsKeys(foreignExp, experimentOf(io, exp->second));
          if (!kept && !appended && !takenUp && !(found && !atStart))
            f << " the other program's file is in no file"
              << (now.contains(name) ? " (" + name + " holds other bytes)" : "") << ";";
        }
        // A run that ends with status 0 holds its own work under its names.
        if (status == 0) {
          const auto exp = now.find("CRASH.EXP");
          const Experiment e = experimentOf(io, exp == now.end() ? std::string() : exp->second);
          if (atStart ? !keepsKeys(foreignExp, e) : e.texts != final.texts)
            f << " status 0, yet CRASH.EXP is not the run's experiment"
              << (exp != now.end() && exp->second == foreign ? " (it is the other program's file)"
                                                             : "")
              << ";";
          for (const auto& [file, bytes] : after)
            if (file.rfind("CRASH.S", 0) == 0 && !atStart &&
                (!now.contains(file) || now.at(file) != bytes))
              f << " status 0, yet " << file << " is not the run's reflection file"
                << (now.contains(file) && now.at(file) == foreign
                        ? " (it is the other program's file)"
                        : "")
                << ";";
        }
        if (f.str().empty()) continue;
        const std::string where = std::string(a.after ? "after" : "before") + " call " +
                                  std::to_string(a.n) + " (" + c.call + " " + c.first +
                                  (c.second == "-" ? "" : " " + c.second) + "), over " + name;
        const Instant* instant = nullptr;
        for (const Instant& i : kInstants)
          if (i.matches(calls, a)) instant = &i;
        const std::lock_guard<std::mutex> hold(lock);
        if (instant)
          ++excepted[instant->what];
        else
          failures[j] = where + ", status " + std::to_string(status) + ":" + f.str() + "\n";
      }
    };
    const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency() / 2));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, static_cast<int>(w));
    for (auto& t : threads) t.join();
    std::cout << scenario << ": " << calls.size() << " calls, " << acts.size() << " acts"
              << (kSanitized ? " (each search for a free backup name at its ends only)" : "")
              << ", " << failures.size() << " faults found\n";
    for (const auto& [what, n] : excepted)
      std::cout << "  excepted " << n << " time(s): " << what << "\n";
    std::string all;
    for (const auto& [j, text] : failures) all += text;
    return all;
  }
};

TEST_F(RenameOver, Creation) {
  const Files made = importedExperiment();
  const std::string foreign = foreignFrom(made.at("CRASH.EXP"));
  const Files initial = {{"SMALL.CAD", made.at("SMALL.CAD")},
                         {"CAD4MO.PRM", made.at("CAD4MO.PRM")}};
  EXPECT_EQ(sweep(initial, kCreateSmall, foreign, "creation"), "");
}

TEST_F(RenameOver, ImportIntoAnExistingExperiment) {
  const Files initial = importedExperiment();
  EXPECT_EQ(sweep(initial, kAddSmall, foreignFrom(initial.at("CRASH.EXP")),
                  "import into an existing experiment"),
            "");
}

// The rest of an interrupted append after the whole records: the run keeps the file as found,
// cuts the part record and imports.
TEST_F(RenameOver, ImportWithACut) {
  Files initial = importedExperiment();
  const std::string foreign = foreignFrom(initial.at("CRASH.EXP"));
  initial["CRASH.EXP"] += rec("HST  9 PART ", "an append cut short").substr(0, 40);
  EXPECT_EQ(sweep(initial, kAddSmall, foreign, "import with a cut"), "");
}

// An experiment of version 5: the run upgrades it before the import.
TEST_F(RenameOver, UpgradeOfAVersion5Experiment) {
  Files initial = importedExperiment();
  const std::string foreign = foreignFrom(initial.at("CRASH.EXP"));
  std::string& old = initial["CRASH.EXP"];
  ASSERT_TRUE(asVersion5(old));
  EXPECT_EQ(sweep(initial, kAddSmall, foreign, "upgrade of a version-5 experiment"), "");
}

}  // namespace
