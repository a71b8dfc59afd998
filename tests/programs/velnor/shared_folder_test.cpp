// Two velnor runs on two experiments in one folder at the same time, their plots overlapping: each
// run's hardcopy holds its own plots only. The same test runs velnor on Linux and velnor.exe under
// Wine; answers go through a pipe in steps, so that each run waits with a plot half made (EPS
// hardcopy asks for the title after the drawing is done and before it is copied).
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using tarq::test::slurp;

namespace {

// velnor in a folder, its answers written to a pipe when the test says, its output in a file.
class VelnorRun {
 public:
  VelnorRun(const fs::path& dir, const std::string& experiment)
      : out_(dir / (experiment + ".out")) {
#ifdef _WIN32
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead = nullptr;
    CreatePipe(&inRead, &in_, &sa, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    HANDLE out = CreateFileA(out_.string().c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = si.hStdError = out;
    std::string cmd = std::string("\"") + TARQ_VELNOR + "\" " + experiment;
    started_ = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              dir.string().c_str(), &si, &pi_) != 0;
    CloseHandle(inRead);
    CloseHandle(out);
#else
    // The answers' end of the pipe stays out of every other process, the other run's included,
    // so that closing it ends this run's input.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], 0);
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      ::close(out);
      if (::chdir(dir.c_str()) == 0)
        ::execl(TARQ_VELNOR, TARQ_VELNOR, experiment.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    in_ = fds[1];
    started_ = pid_ > 0;
#endif
  }
  ~VelnorRun() {
    closeInput();
#ifdef _WIN32
    if (started_) {
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
#else
    if (started_ && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
#endif
  }
  bool started() const { return started_; }

  void answer(const std::string& text) const {
#ifdef _WIN32
    DWORD n;
    WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
#else
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
#endif
  }
  void closeInput() {
#ifdef _WIN32
    if (in_) CloseHandle(in_);
    in_ = nullptr;
#else
    if (in_ >= 0) ::close(in_);
    in_ = -1;
#endif
  }
  std::string output() const { return slurp(out_); }

  // Waits until the output shows `text` for the n-th time (false after a minute).
  bool waitFor(const std::string& text, int n = 1) const {
    for (int t = 0; t < 1200; ++t) {
      const std::string o = output();
      int seen = 0;
      for (std::size_t at = o.find(text); at != std::string::npos; at = o.find(text, at + 1))
        ++seen;
      if (seen >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Closes the input and waits for the end: the exit status (-1 after a minute or a signal).
  int finish() {
    closeInput();
#ifdef _WIN32
    if (WaitForSingleObject(pi_.hProcess, 60000) != WAIT_OBJECT_0) return -1;
    DWORD code = 1;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<int>(code);
#else
    for (int t = 0; t < 1200; ++t) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
#endif
  }

 private:
  fs::path out_;
  bool started_ = false;
#ifdef _WIN32
  HANDLE in_ = nullptr;
  PROCESS_INFORMATION pi_{};
#else
  int in_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
#endif
};

// The example's answers for experiment `name` reading NAME.CAD, with EPS hardcopy only: up to the
// hardcopy option (first) and the rest (second), the three EPS hardcopies named NAME1 to NAME3.
std::pair<std::string, std::string> answers(const std::string& name) {
  std::ifstream in(std::string(TARQ_TEST_DATA) + "/velnor/example/EXAMPLE.ANS");
  std::string first, rest, line;
  bool past = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string& to = past ? rest : first;
    if (line.rfind("EXAMPLE.CAD ", 0) == 0) {
      to += name + ".CAD\n";
    } else if (line.rfind("B ", 0) == 0) {
      to += "C\n";  // EPS
      past = true;
      rest += "Standards of " + name + "\n" + name + "1\n";
    } else {
      to += line + "\n";
      if (line.find("! correct with the polynomial fit") != std::string::npos)
        rest += "Decay of " + name + "\n" + name + "2\n";
      if (line.find("! plot the psi scan") != std::string::npos)
        rest += "Psi scan of " + name + "\n" + name + "3\n";
    }
  }
  return {first, rest};
}

TEST(SharedFolder, TwoRunsWithOverlappingPlotsKeepTheirOwnHardcopy) {
  const fs::path dir = fs::temp_directory_path() / ("tarq-shared-" + std::to_string(
#ifdef _WIN32
                                                                         GetCurrentProcessId()
#else
                                                                         ::getpid()
#endif
                                                                             ));
  fs::create_directories(dir);
  const fs::path example = fs::path(TARQ_TEST_DATA) / "velnor" / "example";
  fs::copy_file(example / "CAD4MO.PRM", dir / "CAD4MO.PRM");
  fs::copy_file(example / "EXAMPLE.CAD", dir / "A.CAD");
  fs::copy_file(example / "EXAMPLE.CAD", dir / "B.CAD");
  {
    const auto [firstA, restA] = answers("A");
    const auto [firstB, restB] = answers("B");
    // A draws its first standards plot and waits for the EPS title with the drawing unread; B
    // then draws its own and waits the same way; A finishes first, then B.
    VelnorRun a(dir, "A");
    ASSERT_TRUE(a.started());
    a.answer(firstA);
    ASSERT_TRUE(a.waitFor("Enter title:")) << a.output();
    VelnorRun b(dir, "B");
    ASSERT_TRUE(b.started());
    b.answer(firstB);
    ASSERT_TRUE(b.waitFor("Enter title:")) << b.output();
    a.answer(restA);
    EXPECT_EQ(a.finish(), 0) << a.output();
    b.answer(restB);
    EXPECT_EQ(b.finish(), 0) << b.output();
    EXPECT_NE(a.output().find("VELNOR run ended successfully"), std::string::npos) << a.output();
    EXPECT_NE(b.output().find("VELNOR run ended successfully"), std::string::npos) << b.output();
  }
  for (const char* run : {"A", "B"}) {
    const std::string own = std::string("(") + run + ".CAD) s";
    const std::string other = std::string("(") + (run[0] == 'A' ? "B" : "A") + ".CAD) s";
    for (int n = 1; n <= 2; ++n) {
      const std::string eps = slurp(dir / (std::string(run) + std::to_string(n) + ".EPS"));
      SCOPED_TRACE(std::string(run) + std::to_string(n) + ".EPS");
      EXPECT_NE(eps.find(own), std::string::npos);
      EXPECT_EQ(eps.find(other), std::string::npos);
      EXPECT_NE(eps.find("%%Trailer"), std::string::npos);
      EXPECT_EQ(eps.find("%%Trailer"), eps.rfind("%%Trailer"));
    }
  }
  // The folder keeps no drawing file of either run.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    EXPECT_TRUE(f.ends_with(".CAD") || f.ends_with(".PRM") || f.ends_with(".EXP") ||
                f.ends_with(".EPS") || f.ends_with(".out") || f.ends_with(".LST") ||
                f.find("S01") != std::string::npos)
        << f;
  }
  fs::remove_all(dir);
}

}  // namespace
