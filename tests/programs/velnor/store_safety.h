// Helpers for the tests of what velnor does to keep an experiment safe: the small example import,
// every file of the scratch directory by content, and the experiment file read from its bytes.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "velnor_session.h"

namespace tarq::test {

// Answers that create the experiment and import SMALL.CAD (twelve reflections, no standards).
inline const std::string kCreateSmall =
    "y\nSmall example\nCAD4MO.PRM\nSMALL.CAD\nY\nI\nOrthorhombic\nP 21 21 21\n5.4 7.2 "
    "9.8\nX\n/\nN\n";
// Answers that import SMALL.CAD into an experiment of one single-crystal histogram: the last
// instrument, a new histogram beside the first, the phase menu left as it is.
inline const std::string kAddSmall = "Y\nN\nSMALL.CAD\nY\nX\n/\nN\n";
// The same replacing histogram 1 (its data file is opened again without a question).
inline const std::string kReplaceSmall = "Y\nY\nX\n/\nN\n";

// Answers that create the experiment and import EXAMPLE.CAD: standards plotted with a PostScript
// hardcopy, polynomial fits, the psi scan plotted and copied.
inline const std::string kCreateFull =
    "y\nFault test\nCAD4MO.PRM\nEXAMPLE.CAD\nY\nI\nOrthorhombic\nP 21 21 21\n5.4 7.2 9.8\nX\n"
    "/\nN\nN\n2\n0.01\nN\nY\nZ\nB\nY\nY\nY\n/\nY\nY\nY\n";
// The same with each of the three plots in an EPS file of its own: FIG1.EPS, FIG2.EPS, FIG3.EPS.
inline const std::string kCreateEps =
    "y\nFault test\nCAD4MO.PRM\nEXAMPLE.CAD\nY\nI\nOrthorhombic\nP 21 21 21\n5.4 7.2 9.8\nX\n"
    "/\nN\nN\n2\n0.01\nN\nY\nZ\nC\nFirst\nFIG1\nY\nY\nSecond\nFIG2\nY\nThird\nFIG3\n/\nY\nY\nY\n";

inline const std::string kSuccessStop = "STOP VELNOR run ended successfully statement executed\n";

// The experiment's bytes marked as written by version 5, so that a run upgrades it first: false
// where they hold no "     VERSION" record.
inline bool asVersion5(std::string& experiment) {
  const std::size_t at = experiment.find("     VERSION");
  if (at == std::string::npos) return false;
  experiment.replace(at, 82, rec("     VERSION", "    5"));
  return true;
}

// The files of a scratch folder by name, with their bytes.
using Files = std::map<std::string, std::string>;

// Runs cmd through the shell: its exit status, -1 when it did not end normally.
inline int runShell(const std::string& cmd) {
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Lays dir out anew holding exactly files.
inline void restore(const fs::path& dir, const Files& files) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Every file under dir by its path relative to dir, with its bytes.
inline std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return out;
}

// An experiment file as its load sees it.
struct Experiment {
  std::string problem;  // empty when the file loads: 82-byte records, CR LF, keys once
  std::map<std::string, std::string> texts;  // live records by key, dates of history records masked
  int version = -1;
};

inline Experiment readExperiment(const fs::path& file) {
  Experiment e;
  if (!fs::exists(file)) {
    e.problem = "missing";
    return e;
  }
  const std::string b = slurp(file);
  if (b.size() % 82 != 0) e.problem = "size " + std::to_string(b.size());
  for (std::size_t at = 0; at + 82 <= b.size(); at += 82) {
    if (b.compare(at + 80, 2, "\r\n") != 0) {
      e.problem = "record " + std::to_string(at / 82 + 1) + " without CR LF";
      break;
    }
    std::string key = b.substr(at, 12), text = b.substr(at + 12, 68);
    if (key == "~~~~~~~~~~~~" || key == std::string(12, ' ')) continue;
    if (key.rfind("    HSTRY", 0) == 0) text.replace(16, 20, 20, '#');
    if (!e.texts.emplace(key, text).second) e.problem = "key \"" + key + "\" twice";
  }
  if (auto v = e.texts.find("     VERSION"); v != e.texts.end())
    e.version = std::stoi(v->second.substr(0, 5));
  return e;
}

// The types of the counted histograms; a blank one is a histogram left without a type.
inline std::vector<std::string> histogramTypes(const Experiment& e) {
  std::vector<std::string> types;
  const auto n = e.texts.find(" EXPR  NHST ");
  if (n == e.texts.end()) return types;
  const int count = std::stoi(n->second.substr(0, 5));
  for (int i = 0; i < count; ++i) {
    const auto t = e.texts.find(" EXPR  HTYP" + std::to_string(i / 12 + 1));
    types.push_back(t == e.texts.end()
                        ? "    "
                        : t->second.substr(2 + 5 * static_cast<std::size_t>(i % 12), 4));
  }
  return types;
}

// The records of before that now lacks, as " record "KEY" lost;" texts; the records of the run's
// own histogram (HST and HAP1 keys of that number) may go, since the run rewrites them.
inline std::string lostRecords(const Experiment& before, const Experiment& now, int ownHistogram) {
  const std::string number =
      std::string(ownHistogram < 10 ? " " : "") + std::to_string(ownHistogram);
  const std::string own1 = "HST " + number;
  const std::string own2 = "HAP1" + number;
  std::string lost;
  for (const auto& [key, text] : before.texts)
    if (!now.texts.contains(key) && key.rfind(own1, 0) != 0 && key.rfind(own2, 0) != 0)
      lost += " record \"" + key + "\" lost;";
  return lost;
}

}  // namespace tarq::test
