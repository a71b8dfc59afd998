// Test fixture for scripted velnor runs: the real program in an empty scratch directory, answers on
// standard input, output and errors captured outside the directory.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace tarq::test {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, -1 when velnor did not exit normally
  std::string out, err;
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A run in which a file's mode is what refuses a write. Tests run as root, whom no mode stops:
// then an ordinary user runs a copy of velnor (in a folder of its own, wherever the build tree
// lies) in dir, which that user may write to. Gives the command to run velnor; `copy` receives
// the copy's folder (empty when velnor runs as it is), which the caller removes afterwards.
inline std::string velnorAsOrdinaryUser(const fs::path& dir, fs::path& copy) {
  copy.clear();
  if (::geteuid() != 0) return quote(TARQ_VELNOR);
  fs::permissions(dir, fs::perms::all);
  char bin[] = "/tmp/tarq-velnor-bin-XXXXXX";
  if (!::mkdtemp(bin)) {
    ADD_FAILURE() << "no folder for velnor's copy";
    return quote(TARQ_VELNOR);
  }
  copy = bin;
  fs::copy_file(TARQ_VELNOR, copy / "velnor");
  const auto rx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(copy, rx);
  fs::permissions(copy / "velnor", rx);
  return "setpriv --reuid=nobody --regid=nogroup --clear-groups " +
         quote((copy / "velnor").string());
}

// One 82-byte experiment record.
inline std::string rec(const std::string& key, const std::string& text) {
  std::string r = key + text;
  r.resize(80, ' ');
  return r + "\r\n";
}

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class VelnorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char work[] = "/tmp/tarq-velnor-XXXXXX";
    char io[] = "/tmp/tarq-velnor-io-XXXXXX";
    ASSERT_NE(::mkdtemp(work), nullptr);
    ASSERT_NE(::mkdtemp(io), nullptr);
    dir_ = work;
    io_ = io;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(io_);
  }

  // Copies files of the example (tests/data/velnor/example) into the scratch directory.
  void copyExample(std::initializer_list<const char*> names) {
    for (const char* name : names)
      fs::copy_file(fs::path(TARQ_TEST_DATA) / "velnor" / "example" / name, dir_ / name);
  }

  // Runs velnor in the scratch directory; answers, output and errors live outside it. shell:
  // commands run before velnor in the same shell (limits).
  Outcome run(const std::string& answers, const std::vector<std::string>& args,
              const std::string& shell = "") {
    std::ofstream(io_ / "answers", std::ios::binary) << answers;
    std::string cmd = "cd " + quote(dir_.string()) + " && " + shell + quote(TARQ_VELNOR);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " < " + quote((io_ / "answers").string()) + " > " + quote((io_ / "out").string()) +
           " 2> " + quote((io_ / "err").string());
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io_ / "out"), slurp(io_ / "err")};
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir_).string());
    return names;
  }

  fs::path dir_, io_;
};

}  // namespace tarq::test
