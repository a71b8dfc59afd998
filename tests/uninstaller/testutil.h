// Helpers of the uninstaller tests: a scratch folder, fixture files, a process holding a file open,
// scratch registry keys and programs run to their end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "uninstaller/support/filesut.h"

namespace tarqtest {

inline std::string Join(const std::string& a, const std::string& b) {
  std::string out;
  tideout::JoinPath(a, b, out);
  return out;
}

// A fixture of tests/data/uninstaller (the build gives its folder on Wine's drive Z:).
inline std::string DataFile(const std::string& name) {
  std::string p = std::string(TARQ_TEST_DATA) + "/uninstaller/" + name;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The file's text, read as a program reading along does: sharing it for every access, so that a
// log that a run holds is read too.
inline std::string Load(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(h);
  return text;
}

inline bool Save(const std::string& path, const std::string& text) {
  return tideout::FileSaveStr(path, text, tideout::fmUpdate);
}

inline bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An absolute path as the wide calls take it, also beyond MAX_PATH: "\\?\" and the path in UTF-16.
inline std::wstring LongWide(const std::string& path) {
  std::wstring w(path.size(), L'\0');
  w.resize(size_t(
      MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), w.data(), int(w.size()))));
  return L"\\\\?\\" + w;
}

// Removes a folder with everything in it, through the wide calls, which reach paths of any length.
inline void RemoveTreeWide(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring p = dir + L"\\" + name;
      SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTreeWide(p);
      else
        DeleteFileW(p.c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

// Removes an absolute folder with everything in it.
inline void RemoveTree(const std::string& dir) { RemoveTreeWide(LongWide(dir)); }

// Creates the folder and its parents.
inline void MakeFolders(const std::string& path) {
  std::string parent;
  tideout::PathPart(path, tideout::ppParent, parent);
  if (!parent.empty() && !Exists(parent)) MakeFolders(parent);
  CreateDirectoryA(path.c_str(), nullptr);
}

// A scratch folder under the temporary folder, removed with everything in it afterwards.
class TempTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, tmp), 0u);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = Join(tmp,
                std::string("tarq ") + info->name() + " " + std::to_string(GetCurrentProcessId()));
    RemoveTree(dir_);
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(dir_); }

  std::string Path(const std::string& name) const { return Join(dir_, name); }
  // Creates a file (and its folders) with the text.
  std::string File(const std::string& name, const std::string& text = "x") {
    std::string p = Path(name), parent;
    tideout::PathPart(p, tideout::ppParent, parent);
    MakeFolders(parent);
    EXPECT_TRUE(Save(p, text)) << p;
    return p;
  }
  std::string Folder(const std::string& name) {
    std::string p = Path(name);
    MakeFolders(p);
    return p;
  }

  std::string dir_;
};

// A process (the holdopen helper) that holds a file open for reading until this object ends:
// without sharing, or with the helper's sharing word ("read": others may read it; "all": others may
// read, write and delete it).
class HoldOpen {
 public:
  HoldOpen(const std::string& helper, const std::string& path, const std::string& sharing = "") {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite_, &sa, 0) || !CreatePipe(&outRead_, &outWrite, &sa, 0))
      return;
    SetHandleInformation(inWrite_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string cmd;
    tideout::MakeCommandLine(helper, "\"" + path + "\" " + sharing, cmd);
    bool started =
        CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (!started) return;
    char ready[6] = {};
    DWORD got = 0;
    ready_ = ReadFile(outRead_, ready, 5, &got, nullptr) && std::string(ready, got) == "ready";
  }
  ~HoldOpen() { Release(); }
  HoldOpen(const HoldOpen&) = delete;
  HoldOpen& operator=(const HoldOpen&) = delete;

  bool Ready() const { return ready_; }
  void Release() {
    if (inWrite_) CloseHandle(inWrite_);
    inWrite_ = nullptr;
    if (pi_.hProcess) {
      WaitForSingleObject(pi_.hProcess, 10000);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
      pi_ = {};
    }
    if (outRead_) CloseHandle(outRead_);
    outRead_ = nullptr;
  }

 private:
  HANDLE inWrite_ = nullptr;
  HANDLE outRead_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool ready_ = false;
};

// Runs a command line to its end; its exit code, or -1 when it did not start or end in time.
inline int RunWait(std::string cmd, DWORD timeoutMs = 120000) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return int(code);
}

// Creates a key (and its parents) below a root, with an optional default value and named values.
inline void MakeKey(HKEY root, const std::string& sub, const char* defaultValue = nullptr) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(root, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS)
      << sub;
  if (defaultValue)
    RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(defaultValue),
                   DWORD(strlen(defaultValue) + 1));
  RegCloseKey(k);
}

inline void SetValue(HKEY root, const std::string& sub, const char* name, const char* value) {
  ASSERT_EQ(RegSetKeyValueA(root, sub.c_str(), name, REG_SZ, value, DWORD(strlen(value) + 1)),
            ERROR_SUCCESS);
}

inline bool KeyExists(HKEY root, const std::string& sub) {
  HKEY k;
  if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A string value, or "<none>" when it is missing.
inline std::string ValueOf(HKEY root, const std::string& sub, const char* name) {
  char buf[4096];
  DWORD size = sizeof buf;
  if (RegGetValueA(root, sub.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
    return "<none>";
  return std::string(buf);
}

}  // namespace tarqtest
