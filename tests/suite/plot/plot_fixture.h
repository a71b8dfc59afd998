// Test fixture for the plotting layer: a fresh run state of the layer and of those below it, a
// scratch directory as the current directory, scripted terminal answers, and a screen that
// records the PGPLOT calls it receives.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/state.h"
#include "suite/plot/pltcom.h"
#include "suite/plot/screen.h"
#include "suite/plot/state.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/state.h"
#include "tests/suite/runtime/test_platform.h"
#include "tests/support/files.h"

namespace tarq::test {

// Records every call as one text ("PGOPEN /GW", "PGSLCT 3", ...).
class RecordingScreen : public PlotScreen {
 public:
  explicit RecordingScreen(std::vector<std::string>& log) : log_(log) {}
  int PGOPEN(std::string_view d) override {
    log_.push_back("PGOPEN " + std::string(d));
    return ++opened_;
  }
  void PGSLCT(int id) override { log_.push_back("PGSLCT " + std::to_string(id)); }
  void PGERAS() override { log_.push_back("PGERAS"); }
  void PGASK(bool f) override { log_.push_back(f ? "PGASK 1" : "PGASK 0"); }
  void PGCLOS() override { log_.push_back("PGCLOS"); }
  void PGMOVE(float x, float y) override { log_.push_back("PGMOVE " + xy(x, y)); }
  void PGDRAW(float x, float y) override { log_.push_back("PGDRAW " + xy(x, y)); }
  void PGSLS(int v) override { log_.push_back("PGSLS " + std::to_string(v)); }
  void PGSCI(int v) override { log_.push_back("PGSCI " + std::to_string(v)); }
  void PGSLW(int v) override { log_.push_back("PGSLW " + std::to_string(v)); }
  void PGQWIN(float& x1, float& x2, float& y1, float& y2) override {
    x1 = -1, x2 = 13, y1 = -1.7f, y2 = 8.3f;
  }
  void PGSCF(int /*font*/) override {}
  void PGSCH(float /*size*/) override {}
  void PGPTXT(float /*x*/, float /*y*/, float /*angle*/, float /*fjust*/,
              std::string_view t) override {
    log_.push_back("PGPTXT " + std::string(t));
  }
  void PGQVSZ(int /*units*/, float& x1, float& x2, float& y1, float& y2) override {
    x1 = 0, x2 = 8.5f, y1 = 0, y2 = 6.375f;
  }
  void PGVSIZ(float /*x1*/, float /*x2*/, float /*y1*/, float /*y2*/) override {}
  void PGWNAD(float /*x1*/, float /*x2*/, float /*y1*/, float /*y2*/) override {}
  int PGCURS(float& x, float& y, char& ch) override {
    log_.push_back("PGCURS");
    if (keys.empty()) {
      ch = 'x';
      return 0;
    }
    x = keys.front().x, y = keys.front().y, ch = keys.front().ch;
    keys.erase(keys.begin());
    return 0;
  }
  void showState(int c) override { log_.push_back("show " + std::to_string(c)); }
  void arrange(int c) override { log_.push_back("arrange " + std::to_string(c)); }

  struct Key {
    float x, y;
    char ch;
  };
  std::vector<Key> keys;

 private:
  static std::string xy(float x, float y) {
    char b[64];
    std::snprintf(b, sizeof b, "%g %g", x, y);
    return b;
  }
  std::vector<std::string>& log_;
  int opened_ = 0;
};

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tarq::test::testDir("tp");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    resetPlotState();
    resetDialogueState();
    resetRuntimeState();
    auto screen = std::make_unique<RecordingScreen>(calls);
    screen_ = screen.get();
    setPlotScreen(std::move(screen));
    // A death-test child on Windows runs the test again in a process of its own: what it shows
    // goes to a file beside the test's directory, where its parent's terminal() finds it.
    out_ = tarq::test::inDeathTestChild() ? std::fopen(deathOutput().c_str(), "w+b")
                                          : tarq::test::scratchStream();
  }
  std::string deathOutput() const { return dir_.string() + ".out"; }
  void TearDown() override {
    resetDialogueState();
    resetRuntimeState();
    bindTerminal(nullptr, nullptr);
    if (in_) std::fclose(in_);
    in_ = nullptr;
    std::fclose(out_);
    setPlotScreen(nullptr);
    std::filesystem::current_path(old_);
    tarq::test::removeTestDir(dir_);
    if (!tarq::test::inDeathTestChild()) std::filesystem::remove(deathOutput());
  }
  // The terminal's answers, one line each.
  void answers(const std::string& text) {
    script_ = text;
    if (in_) std::fclose(in_);
    in_ = tarq::test::scratchStream();
    std::fwrite(script_.data(), 1, script_.size(), in_);
    std::rewind(in_);
    bindTerminal(in_, out_);
  }
  // Everything written to the terminal so far.
  std::string terminal() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) s.append(buf, n);
    if (std::filesystem::exists(deathOutput())) {
      // What a death-test child showed past the part it showed again before its statement.
      const std::string child = slurp(deathOutput());
      if (child.size() > s.size()) s += child.substr(s.size());
    }
    return s;
  }
  static std::string slurp(const std::string& p) { return test::slurp(p); }
  static std::vector<std::string> lines(const std::string& p) {
    std::vector<std::string> v;
    std::istringstream in(slurp(p));
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();  // hardcopy lines end in CR LF on Windows
      v.push_back(l);
    }
    return v;
  }
  static bool exists(const std::string& p) { return std::filesystem::exists(p); }

  std::vector<std::string> calls;
  RecordingScreen* screen_ = nullptr;
  std::filesystem::path dir_, old_;
  std::string script_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

}  // namespace tarq::test
