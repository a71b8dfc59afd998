// velnor end to end on a capacity-size CAD4 file (20,000 reflections, 10 standards of 500
// measurements): the real program with scripted answers and no plots, in a fresh directory per run;
// beside it, the time to merely read the data file's bytes and write the reflection file's bytes,
// at once and record by record as the reflection file is written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    const std::string cmd = std::string("python3 ") + TARQ_GENERATOR + " " + dir.string() + " --capacity";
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
    const std::string cmd = "cd " + run.string() + " && " + TARQ_VELNOR + " cap < " + (d.dir / "answers").string() +
                            " > out 2> err";
    const int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || fs::file_size(run / "CAP.S01") != kReflections * kRecordBytes) {
      state.SkipWithError("velnor did not import the file");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(VelnorImport)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        if (::pwrite(fd, out.data() + r * kRecordBytes, kRecordBytes, static_cast<off_t>(r * kRecordBytes)) < 0) std::abort();
    } else if (::write(fd, out.data(), out.size()) < 0) {
      std::abort();
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kReflections);
}
BENCHMARK(ReadAndWriteBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
