// velnor end to end on a capacity-size CAD4 file (20,000 reflections, 10 standards of 500
// measurements): the real program with scripted answers and no plots, in a fresh directory per run;
// beside it, in the same run, the floor program cad4_floor (read each line, parse its numbers,
// write the 20,000 records with buffered writes), the time to merely read and write the bytes, and
// velnor's start-up: from its start to its first question. Prints velnor / floor at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratios.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReflections = 20000;
constexpr std::size_t kRecordBytes = 144;

// Phase 1 and the reader's questions, then: no listing, two-term polynomials without search, no
// plot, every standard, polynomial correction. The file has no psi scan.
const char* const kAnswers =
    "y\nCapacity\nCAD4MO.PRM\nCAPACITY.CAD\nY\nI\nOrtho\nP 21 21 21\n5.4 7.2 9.8\nX\n/\nN\n"
    "N\n2\n0.01\nN\nN\nY\nY\n";

struct Data {
  fs::path dir;
  Data() {
    dir = fs::temp_directory_path() / ("tarq_velnor_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cmd =
        std::string("python3 ") + TARQ_GENERATOR + " " + dir.string() + " --capacity";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ofstream(dir / "answers") << kAnswers;
  }
  ~Data() { fs::remove_all(dir); }
};

Data& data() {
  static Data d;
  return d;
}

void VelnorImport(benchmark::State& state) {
  const Data& d = data();
  const fs::path run = d.dir / "run";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(run);
    fs::create_directories(run);
    for (const char* f : {"CAPACITY.CAD", "CAD4MO.PRM"}) fs::copy_file(d.dir / f, run / f);
    state.ResumeTiming();
    const std::string cmd = "cd " + run.string() + " && " + TARQ_VELNOR + " cap < " +
                            (d.dir / "answers").string() + " > out 2> err";
    const int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        fs::file_size(run / "CAP.S01") != kReflections * kRecordBytes) {
      state.SkipWithError("velnor did not import the file");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(VelnorImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor program on the same file, writing its records into a fresh directory as velnor does.
void FloorReadParseWrite(benchmark::State& state) {
  const Data& d = data();
  const fs::path run = d.dir / "floor";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(run);
    fs::create_directories(run);
    state.ResumeTiming();
    const std::string cmd = std::string(TARQ_FLOOR) + " " + (d.dir / "CAPACITY.CAD").string() +
                            " " + (run / "FLOOR.S01").string();
    const int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        fs::file_size(run / "FLOOR.S01") != kReflections * kRecordBytes) {
      state.SkipWithError("the floor program did not write its records");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(FloorReadParseWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// velnor from its start to its first question (whether to create the experiment), read from a
// pipe; then its input is closed and it ends (not timed).
void VelnorStartToFirstQuestion(benchmark::State& state) {
  const Data& d = data();
  const fs::path run = d.dir / "start";
  fs::create_directories(run);
  for (auto _ : state) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      for (int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
      if (::chdir(run.c_str()) != 0) ::_exit(127);
      ::execl(TARQ_VELNOR, TARQ_VELNOR, "startup", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string seen;
    char buf[4096];
    while (seen.find("(Y/<N>)?") == std::string::npos) {
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    state.PauseTiming();
    const bool asked = seen.find("(Y/<N>)?") != std::string::npos;
    ::close(in[1]);
    while (::read(out[0], buf, sizeof buf) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.ResumeTiming();
    if (!asked) {
      state.SkipWithError("velnor did not ask whether to create the experiment");
      break;
    }
  }
}
BENCHMARK(VelnorStartToFirstQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes read and written without any processing: the data file read whole, the
// reflection file written in one call, or one record per write as velnor writes it.
void ReadAndWriteBytes(benchmark::State& state) {
  const Data& d = data();
  const bool perRecord = state.range(0) != 0;
  const std::vector<char> out(kReflections * kRecordBytes, '\1');
  const fs::path target = d.dir / "bytes.S01";
  for (auto _ : state) {
    std::ifstream in(d.dir / "CAPACITY.CAD", std::ios::binary);
    std::string bytes(fs::file_size(d.dir / "CAPACITY.CAD"), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (perRecord) {
      for (int r = 0; r < kReflections; ++r)
        if (::pwrite(fd, out.data() + r * kRecordBytes, kRecordBytes,
                     static_cast<off_t>(r * kRecordBytes)) < 0)
          std::abort();
    } else if (::write(fd, out.data(), out.size()) < 0) {
      std::abort();
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(ReadAndWriteBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return tarq::bench::runWithRatios(
      argc, argv,
      {
          {"capacity import, velnor / floor program", "VelnorImport/real_time",
           "FloorReadParseWrite/real_time", 2.0},
          {"capacity import, velnor / reading and writing the bytes", "VelnorImport/real_time",
           "ReadAndWriteBytes/0/real_time", 0},
          {"start-up to the first question (ms)", "VelnorStartToFirstQuestion/real_time", "", 5.0},
      });
}
