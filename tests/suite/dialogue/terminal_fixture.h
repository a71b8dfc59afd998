// Test fixture: feeds the terminal channel from a text, captures what it shows, and gives each
// test a fresh run state of the dialogue and the run-time layer, and a scratch directory for
// macro files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/state.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/state.h"
#include "tests/suite/runtime/test_platform.h"
#include "tests/support/files.h"

namespace tarq::testing_support {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntimeState();
    resetDialogueState();
    dir_ = tarq::test::testDir("tq");
    // A death-test child on Windows runs the test again in a process of its own: what it shows
    // goes to a file beside the test's directory, where its parent's shown() finds it.
    out_ = tarq::test::inDeathTestChild() ? std::fopen(deathOutput().c_str(), "w+b")
                                          : tarq::test::scratchStream();
    ASSERT_NE(out_, nullptr);
  }

  void TearDown() override {
    resetDialogueState();
    resetRuntimeState();
    bindTerminal(nullptr, nullptr);
    if (in_) std::fclose(in_);
    std::fclose(out_);
    // Left clean, so that a test may tear down and set up again for each of its cases.
    in_ = out_ = nullptr;
    shownUpTo_ = 0;
    tarq::test::removeTestDir(dir_);
  }

  // The text that the terminal reads from now on.
  void feed(const std::string& input) {
    if (in_) std::fclose(in_);
    in_ = tarq::test::scratchStream();
    std::fputs(input.c_str(), in_);
    std::rewind(in_);
    bindTerminal(in_, out_);
  }

  // Everything shown on the terminal since the last call, in a death-test child on Windows too
  // (past the part it showed again before its statement: this process's own output).
  std::string shown() {
    std::fflush(out_);
    std::fseek(out_, shownUpTo_, SEEK_SET);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text.push_back(static_cast<char>(c));
    shownUpTo_ = std::ftell(out_);
    if (std::filesystem::exists(deathOutput())) {
      const std::string child = slurp(deathOutput());
      if (child.size() > static_cast<std::size_t>(shownUpTo_))
        text += child.substr(static_cast<std::size_t>(shownUpTo_));
      std::filesystem::remove(deathOutput());
    }
    return text;
  }
  std::string deathOutput() const { return dir_.string() + ".out"; }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string slurp(const std::string& file) { return test::slurp(file); }

  static void spit(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  long shownUpTo_ = 0;
};

}  // namespace tarq::testing_support
