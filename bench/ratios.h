// Runs a benchmark program's benchmarks, repeated and interleaved unless the command line says
// otherwise, and prints beside the usual table the ratios of medians that the program exists for.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tarq::bench {

// One ratio to print: the median real time of `over` divided by that of `under`, with its target.
// With `under` empty, the median of `over` itself in milliseconds, and a target in milliseconds.
struct Ratio {
  std::string label;
  std::string over;  // benchmark name (as printed, without the aggregate suffix)
  std::string under;
  double target = 0;  // at most this; 0: no target
};

// The console table, plus the median real time of each benchmark: the "median" aggregate when it
// was repeated, else the median of its runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[name] = seconds(r);
        repetitions_[name] = static_cast<std::size_t>(r.repetitions);
      } else if (r.run_type == Run::RT_Iteration) {
        times_[name].push_back(seconds(r));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Median in seconds (-1 when the benchmark did not run).
  double median(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return -1;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::size_t repetitions(const std::string& name) const {
    if (auto m = repetitions_.find(name); m != repetitions_.end()) return m->second;
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second.size();
  }

 private:
  static double seconds(const Run& r) {
    return r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
  }
  std::map<std::string, double> medians_;
  std::map<std::string, std::size_t> repetitions_;
  std::map<std::string, std::vector<double>> times_;
};

// Runs the benchmarks: 9 repetitions in random interleaved order unless the command line sets
// repetitions itself; then prints each ratio with both medians. Returns the process status.
inline int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  std::vector<char*> args(argv, argv + argc);
  bool own = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) own = true;
  static char reps[] = "--benchmark_repetitions=9";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  if (!own) {
    args.push_back(reps);
    args.push_back(interleave);
    args.push_back(aggregates);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nRatios of medians of real time (repetitions interleaved):\n");
  for (const Ratio& r : ratios) {
    const double a = reporter.median(r.over);
    if (a < 0) continue;
    double value;
    std::size_t runs = reporter.repetitions(r.over);
    if (r.under.empty()) {
      value = a * 1e3;
      std::printf("  %-56s %9.3f ms                = %6.2f", r.label.c_str(), value, value);
    } else {
      const double b = reporter.median(r.under);
      if (b < 0) continue;
      value = a / b;
      runs = std::min(runs, reporter.repetitions(r.under));
      std::printf("  %-56s %9.3f ms / %9.3f ms = %6.2f", r.label.c_str(), a * 1e3, b * 1e3, value);
    }
    if (r.target > 0)
      std::printf("  (target at most %.1f: %s)", r.target, value <= r.target ? "met" : "NOT met");
    std::printf("  [%zu runs]\n", runs);
  }
  return 0;
}

}  // namespace tarq::bench
