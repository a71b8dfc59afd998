// Test fixture for the editing dialogues: a scratch experiment file built from records, scripted
// terminal answers, the terminal's transcript and the experiment file's records read from its
// bytes.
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

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/editor/state.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"
#include "tests/suite/dialogue/terminal_fixture.h"
#include "tests/support/files.h"

namespace tarq::test {

using Records = std::vector<std::pair<std::string, std::string>>;

// The terminal channel, its transcript and the scratch directory come from the store's terminal
// fixture; this one adds a fresh run state of the whole suite, the experiment file and its records.
class EditorSession : public testing_support::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    resetSuiteState();
    feed("");
  }

  // The run state is left fresh (every channel closed) before the directory goes.
  void TearDown() override {
    resetSuiteState();
    TerminalTest::TearDown();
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

  // Everything shown on the terminal since the last call, the open files' buffers written out
  // first.
  std::string shown() {
    flushAll();
    return TerminalTest::shown();
  }

  std::string bytes() const { return slurp(file_); }

  // The live records of the experiment file, read from its 82-byte records (deleted ones left out);
  // every record must end in CR LF.
  // Only those whose keys begin with prefix.
  std::map<std::string, std::string> records(const std::string& prefix = "") const {
    const std::string b = bytes();
    expectRecordLayout(b);
    return liveRecords(b, prefix);
  }

  std::string file_;
};

}  // namespace tarq::test
