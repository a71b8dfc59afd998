// Test fixture: feeds the terminal channel from a text, captures what it shows, and gives each
// test a fresh dialogue state and a scratch directory for macro files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "suite/store/answers.h"
#include "suite/store/dialogue.h"
#include "suite/store/runtime.h"

namespace tarq::testing_support {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarq-dialogue-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
  }

  void TearDown() override {
    resetTerminalInput();
    answerLine() = AnswerLine{};
    bindTerminal(nullptr, nullptr);
    if (in_) std::fclose(in_);
    std::fclose(out_);
    // Left clean, so that a test may tear down and set up again for each of its cases.
    in_ = out_ = nullptr;
    shownUpTo_ = 0;
    std::filesystem::remove_all(dir_);
  }

  // The text that the terminal reads from now on.
  void feed(const std::string& input) {
    if (in_) std::fclose(in_);
    in_ = std::tmpfile();
    std::fputs(input.c_str(), in_);
    std::rewind(in_);
    bindTerminal(in_, out_);
  }

  // Everything shown on the terminal since the last call.
  std::string shown() {
    std::fflush(out_);
    std::fseek(out_, shownUpTo_, SEEK_SET);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text.push_back(static_cast<char>(c));
    shownUpTo_ = std::ftell(out_);
    return text;
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string slurp(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  static void spit(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  long shownUpTo_ = 0;
};

}  // namespace tarq::testing_support
