// Test fixture for the editing dialogues: a scratch experiment file built from records, scripted
// terminal answers, the terminal's transcript and the experiment file's records read from its bytes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "suite/store/answers.h"
#include "suite/store/dialogue.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"
#include "suite/store/listing.h"
#include "suite/store/runtime.h"
#include "suite/store/text.h"

namespace tarq::test {

using Records = std::vector<std::pair<std::string, std::string>>;

class EditorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("tarq_editor_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    LSTCOM() = ListingState{};
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    feed("");
  }

  void TearDown() override {
    resetTerminalInput();
    answerLine() = AnswerLine{};
    isamReleaseAll();
    closeAll();
    bindTerminal(nullptr, nullptr);
    if (in_) std::fclose(in_);
    std::fclose(out_);
    in_ = out_ = nullptr;
    shownUpTo_ = 0;
    std::filesystem::remove_all(dir_);
  }

  // Creates TEST.EXP holding the records (after its VERSION record) and answers its channel.
  int experiment(const Records& records) {
    file_ = (dir_ / "TEST.EXP").string();
    int unit = 20, status = -1;
    OPNEXP("NEW", file_, unit, status);
    EXPECT_EQ(status, 0);
    for (const auto& [key, text] : records) WRITEXP(unit, key, text);
    return unit;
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
    flushAll();
    std::fflush(out_);
    std::fseek(out_, shownUpTo_, SEEK_SET);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text.push_back(static_cast<char>(c));
    shownUpTo_ = std::ftell(out_);
    return text;
  }

  static std::string slurp(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::string bytes() const { return slurp(file_); }

  // The live records of the experiment file, read from its 82-byte records (deleted ones left out);
  // every record must end in CR LF.
  std::map<std::string, std::string> records() const {
    std::map<std::string, std::string> out;
    const std::string b = bytes();
    EXPECT_EQ(b.size() % 82, 0u);
    for (std::size_t at = 0; at + 82 <= b.size(); at += 82) {
      EXPECT_EQ(b.substr(at + 80, 2), "\r\n");
      const std::string key = b.substr(at, 12);
      if (key == "~~~~~~~~~~~~") continue;
      std::string text = b.substr(at + 12, 68);
      text.erase(text.find_last_not_of(' ') + 1);
      out[key] = text;
    }
    return out;
  }

  // The live records whose keys begin with prefix.
  std::map<std::string, std::string> records(const std::string& prefix) const {
    std::map<std::string, std::string> out;
    for (const auto& [key, text] : records())
      if (key.compare(0, prefix.size(), prefix) == 0) out[key] = text;
    return out;
  }

  std::filesystem::path dir_;
  std::string file_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  long shownUpTo_ = 0;
};

}  // namespace tarq::test
