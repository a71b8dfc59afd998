// velnor.exe imports a data file and an instrument file that another program holds open and lets
// others read (a program of our own, input_holder, as an editor or a viewer would): input files
// are opened for reading only. An experiment held so is said to be open in that program; the empty
// file that holds a new experiment's name, held by a program that shares it with everyone (as a
// virus scanner would), is never removed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using tarq::test::slurp;

namespace {

// A program started in dir with its standard input from `in` and its output (both streams) in the
// file `out`.
class Child {
 public:
  Child(const std::string& command, const fs::path& dir, HANDLE in, const fs::path& out) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE o = CreateFileA(out.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = si.hStdError = o;
    std::string cmd = command;
    started_ = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              dir.string().c_str(), &si, &pi_) != 0;
    CloseHandle(o);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  bool started() const { return started_; }
  // The exit status, -1 when the program has not ended within the time.
  int wait(DWORD ms) const {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 1;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION pi_{};
};

// A new, empty folder for one test (its name begins with prefix), holding copies of the named files
// of the bundled example.
fs::path exampleFolder(const std::string& prefix, std::initializer_list<const char*> names) {
  const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path example = fs::path(TARQ_TEST_DATA) / "velnor" / "example";
  for (const char* name : names) fs::copy_file(example / name, dir / name);
  return dir;
}

// velnor.exe in dir on the experiment `name`, reading its answers from the file `answers` (a path,
// or NUL): its exit status (-1 when it did not end within ms); its output is in dir/velnor.out.
int runVelnor(const fs::path& dir, const std::string& name, const std::string& answers, DWORD ms) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in = CreateFileA(answers.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return -1;
  Child velnor(std::string("\"") + TARQ_VELNOR + "\" " + name, dir, in, dir / "velnor.out");
  CloseHandle(in);
  return velnor.started() ? velnor.wait(ms) : -1;
}

// input_holder in dir, holding the named files open (letting others only read them) until the end
// of its input, a pipe that release() closes.
class Holder {
 public:
  Holder(const fs::path& dir, const std::string& names) : dir_(dir) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE holdRead = nullptr;
    if (!CreatePipe(&holdRead, &holdWrite_, &sa, 0)) return;
    SetHandleInformation(holdWrite_, HANDLE_FLAG_INHERIT, 0);
    child_.emplace(std::string("\"") + TARQ_HOLDER + "\" " + names, dir, holdRead,
                   dir / "holder.out");
    CloseHandle(holdRead);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (holdWrite_) CloseHandle(holdWrite_);
  }
  // True once the holder has the files open.
  bool held() const {
    if (!child_ || !child_->started()) return false;
    for (int t = 0; t < 1200; ++t) {
      if (output().find("held") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string output() const { return slurp(dir_ / "holder.out"); }
  // Lets the files go: the holder's exit status.
  int release() {
    CloseHandle(holdWrite_);
    holdWrite_ = nullptr;
    return child_ ? child_->wait(60000) : -1;
  }

 private:
  fs::path dir_;
  HANDLE holdWrite_ = nullptr;
  std::optional<Child> child_;
};

TEST(HeldInput, DataAndInstrumentFilesHeldByAnotherProgramAreRead) {
  const fs::path dir = exampleFolder("tarq-held-", {"EXAMPLE.CAD", "CAD4MO.PRM", "EXAMPLE.ANS"});
  const fs::path example = fs::path(TARQ_TEST_DATA) / "velnor" / "example";
  {
    Holder holder(dir, "EXAMPLE.CAD CAD4MO.PRM");
    ASSERT_TRUE(holder.held()) << holder.output();
    // The hold is real: no one may write the files now.
    for (const char* name : {"EXAMPLE.CAD", "CAD4MO.PRM"}) {
      HANDLE w =
          CreateFileA((dir / name).string().c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(w, INVALID_HANDLE_VALUE) << name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << name;
      if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    }

    const int status = runVelnor(dir, "example", (dir / "EXAMPLE.ANS").string(), 240000);
    const std::string out = slurp(dir / "velnor.out");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("STOP VELNOR run ended successfully statement executed"), std::string::npos)
        << out;
    const std::string exp = slurp(dir / "EXAMPLE.EXP");
    EXPECT_NE(exp.find("HST  1 NREF "), std::string::npos);
    EXPECT_NE(exp.find("INST 1  IFIL  CAD4MO.PRM"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "EXAMPLE.S01"));

    EXPECT_EQ(holder.release(), 0) << holder.output();
  }
  // The files are as they were.
  for (const char* name : {"EXAMPLE.CAD", "CAD4MO.PRM"})
    EXPECT_EQ(slurp(dir / name), slurp(example / name)) << name;
  fs::remove_all(dir);
}

// An experiment that another program holds open, letting others only read it: the run stops at
// once, says that another program has the file open, and changes nothing.
TEST(HeldInput, AnExperimentHeldByAnotherProgramIsSaidToBeOpenThere) {
  const fs::path dir = exampleFolder("tarq-held-exp-", {});
  std::string exp;
  for (const char* r : {"     VERSION    6", "      DESCR   Held", "ZZZZZZZZZZZZ"})
    exp += std::string(r) + std::string(80 - std::strlen(r), ' ') + "\r\n";
  { std::ofstream(dir / "HELD.EXP", std::ios::binary) << exp; }
  {
    Holder holder(dir, "HELD.EXP");
    ASSERT_TRUE(holder.held()) << holder.output();
    const int status = runVelnor(dir, "held", "NUL", 120000);
    const std::string out = slurp(dir / "velnor.out");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(" Experiment HELD.EXP is open in another program"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("locked"), std::string::npos) << out;
    EXPECT_EQ(holder.release(), 0) << holder.output();
  }
  EXPECT_EQ(slurp(dir / "HELD.EXP"), exp);
  EXPECT_FALSE(fs::exists(dir / "HELD.LST"));
  fs::remove_all(dir);
}

// A new experiment whose empty file, which holds the name while the run creates it, another
// program (a virus scanner, an indexer) holds open, sharing it with everyone: the empty file moves
// aside to the next free backup name with the other program's handle on it, the new file takes the
// name, and the run imports into it. The empty file is never removed before the new one is in
// place, and its other name goes once the other program lets go of it.
TEST(HeldInput, ANewExperimentsEmptyFileHeldByAnotherProgramMovesAside) {
  const fs::path dir = exampleFolder("tarq-held-new-", {"SMALL.CAD", "CAD4MO.PRM"});
  const std::string rest =
      "Small example\nCAD4MO.PRM\nSMALL.CAD\nY\nI\nOrthorhombic\nP 21 21 21\n5.4 7.2 "
      "9.8\nX\n/\nN\n";
  const fs::path exp = dir / "FRESH.EXP";
  {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &sa, 0));
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    Child velnor(std::string("\"") + TARQ_VELNOR + "\" fresh", dir, read, dir / "velnor.out");
    CloseHandle(read);
    ASSERT_TRUE(velnor.started());
    DWORD put = 0;
    WriteFile(write, "y\n", 2, &put, nullptr);
    bool titleAsked = false;
    for (int t = 0; t < 1200 && !titleAsked; ++t) {
      titleAsked = slurp(dir / "velnor.out").find("Enter a title") != std::string::npos;
      if (!titleAsked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(titleAsked) << slurp(dir / "velnor.out");
    Holder holder(dir, "-s FRESH.EXP");
    ASSERT_TRUE(holder.held()) << holder.output();
    WriteFile(write, rest.data(), static_cast<DWORD>(rest.size()), &put, nullptr);
    CloseHandle(write);
    const int status = velnor.wait(120000);
    const std::string out = slurp(dir / "velnor.out");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" The new experiment - FRESH - has been created."), std::string::npos)
        << out;
    EXPECT_EQ(holder.release(), 0) << holder.output();
  }
  EXPECT_NE(slurp(exp).find("      DESCR   Small example"), std::string::npos);
  EXPECT_NE(slurp(exp).find("HST  1 NREF    12"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "FRESH.NEW"));
  EXPECT_FALSE(fs::exists(dir / "FRESH.O01"));
  fs::remove_all(dir);
}

}  // namespace
