// Test helpers for the store: a fresh run state and directory per test, fixture copies and
// whole-file reads.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "suite/dialogue/state.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/state.h"
#include "suite/runtime/text.h"
#include "suite/store/isam.h"
#include "suite/store/state.h"
#include "tests/suite/runtime/test_platform.h"
#include "tests/support/files.h"

namespace tarq::test {

class StoreDir : public ::testing::Test {
 protected:
  void SetUp() override {
    resetStoreRooms();
    dir_ = tarq::test::testDir("ts");
  }
  // The run state is left fresh (every channel closed) before the directory goes.
  void TearDown() override {
    resetStoreRooms();
    tarq::test::removeTestDir(dir_);
  }
  // The store's run state and that of the rooms below it.
  static void resetStoreRooms() {
    resetStoreState();
    resetDialogueState();
    resetRuntimeState();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Copies tests/data/store/<name> into the test directory and answers its path there.
  std::string fixture(const std::string& name) const {
    const std::string to = path(name);
    std::filesystem::copy_file(std::string(TARQ_TEST_DATA) + "/store/" + name, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  static std::string slurp(const std::string& p) { return test::slurp(p); }
  static std::string record(const std::string& key, const std::string& text = "") {
    std::string r = key.substr(0, 12);
    r.resize(12, ' ');
    r += text;
    r.resize(80, ' ');
    return r + "\r\n";
  }
  std::filesystem::path dir_;
};

}  // namespace tarq::test
