// An installation laid out by a removal test: files in a scratch folder, shared and mixed counts,
// the product's keys and its log; every registry item it made is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "tests/uninstaller/testutil.h"

namespace tarqtest {

inline const std::string kSharedDllsSub =
    "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
inline const std::string kSharedMixedSub =
    "Software\\Microsoft\\Windows\\CurrentVersion\\SharedMixed";
inline const std::string kRunOnceSub = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline const std::string kUninstallSub =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline const std::string kTestComKey = "Software\\TarqTestComServer";

// A DWORD below HKEY_LOCAL_MACHINE, or 0xDEAD when it is missing or of another type.
inline DWORD DwordOf(const std::string& sub, const std::string& name) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, sub.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &v,
                   &size) != ERROR_SUCCESS)
    return 0xDEAD;
  return v;
}

inline void SetDword(const std::string& sub, const std::string& name, DWORD v) {
  ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, sub.c_str(), name.c_str(), REG_DWORD, &v, sizeof v),
            ERROR_SUCCESS);
}

// Log lines joined with CR LF; "<04>" stands for the field separator.
inline std::string LogLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::string l : lines) {
    for (size_t p; (p = l.find("<04>")) != std::string::npos;) l.replace(p, 4, "\x04");
    text += l + "\r\n";
  }
  return text;
}

class InstallationTest : public TempTreeTest {
 protected:
  void SetUp() override {
    TempTreeTest::SetUp();
    pid_ = std::to_string(GetCurrentProcessId());
    product_ = "TarqDemo" + pid_;
    appSub_ = "Software\\" + product_;
    appKey_ = "HKEY_LOCAL_MACHINE\\" + appSub_;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, appSub_.c_str());
  }
  void TearDown() override {
    for (const std::string& v : counts_) {
      RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kSharedDllsSub.c_str(), v.c_str());
      RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kSharedMixedSub.c_str(), v.c_str());
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, appSub_.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallSub + product_).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, ("UserUninstall\\" + product_).c_str());
    if (usesSharedValues_) {
      RegDeleteTreeA(HKEY_CURRENT_USER, kTestComKey.c_str());
      RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRunOnceSub.c_str(), "@VELSK_UN_RES");
    }
    TempTreeTest::TearDown();
  }

  void SharedCount(const std::string& path, DWORD n) {
    counts_.push_back(path);
    SetDword(kSharedDllsSub, path, n);
  }
  void MixedCount(const std::string& name, DWORD n) {
    counts_.push_back(name);
    SetDword(kSharedMixedSub, name, n);
  }
  // The top-level keys of the product's log.
  std::string Header() const {
    return "Product=Demo\r\nPath=" + Path("Demo") +
           "\r\nStart=Demo\r\nSignature=513\r\nUninstall=" + product_;
  }

  std::string pid_, product_, appSub_, appKey_;
  std::vector<std::string> counts_;  // value names in SharedDLLs and SharedMixed
  // The test may register the test COM library or leave a restart's RunOnce value, which the test
  // programs share under their resource locks: the tear-down clears them. A test that uses neither
  // leaves them to the test that holds the lock.
  bool usesSharedValues_ = true;
};

}  // namespace tarqtest
