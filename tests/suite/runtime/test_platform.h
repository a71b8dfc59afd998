// Test helpers for what differs between the platforms the tests run on (Linux, and Windows under
// Wine): environment variables, scratch directories and the process id.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string_view>
#include <string>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tarq::test {

inline void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

inline void unsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value removes the variable
#else
  ::unsetenv(name);
#endif
}

inline int processId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// True in a process that gtest started to run a death test on Windows: it runs the test again
// from its start, and finds the run number of the test program that started it.
inline bool inDeathTestChild() {
  const char* run = std::getenv("TARQ_TEST_RUN");
  return run && *run && std::string(run) != std::to_string(processId());
}

// The directory of the running test: <temp>/<stem><run>-<hash of the test's name>, made empty. The
// run number is the test program's process id, handed down to the processes that run death tests
// on Windows, so that they share the directory with their parent and keep what is in it.
inline std::filesystem::path testDir(const std::string& stem) {
  if (!std::getenv("TARQ_TEST_RUN")) setEnv("TARQ_TEST_RUN", std::to_string(processId()).c_str());
  const std::string id = std::getenv("TARQ_TEST_RUN");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Short names: tests type paths in this directory as 80-character answers.
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  char hash[17];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(std::hash<std::string>{}(test)));
  const auto dir = std::filesystem::temp_directory_path() / (stem + id + "-" + hash);
  std::error_code ec;
  if (!inDeathTestChild()) std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

// Removes a test's directory (never from a death-test child, whose parent goes on using it);
// what cannot be removed (a file still open on Windows) stays.
inline void removeTestDir(const std::filesystem::path& dir) {
  if (inDeathTestChild()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A scratch stream for reading and writing, like std::tmpfile(). Windows' tmpfile() makes its
// files in the drive's root, where test programs running side by side under Wine collide: there
// the file is made in the system's temporary directory under a name of its own, and goes when it
// is closed.
inline std::FILE* scratchStream() {
#ifdef _WIN32
  static int count = 0;
  const auto name = std::filesystem::temp_directory_path() /
                    ("tarq-stream-" + std::to_string(processId()) + "-" + std::to_string(++count));
  return std::fopen(name.string().c_str(), "w+bD");
#else
  return std::tmpfile();
#endif
}

// text as a pattern of death-test regular expressions that matches it literally (Windows paths
// hold backslashes).
inline std::string regexLiteral(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\.^$|()[]{}*+?").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// A text as a file written for people holds it: lines end in CR LF on Windows.
inline std::string textLines(std::string_view text) {
  std::string out;
  for (char c : text) {
#ifdef _WIN32
    if (c == '\n') out += '\r';
#endif
    out += c;
  }
  return out;
}

}  // namespace tarq::test
