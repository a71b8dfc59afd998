// Interprets every space-group setting of gemmi's table that is written in Hermann-Mauguin
// notation, one pass per iteration (target: all of them in under 20 ms).
#include <benchmark/benchmark.h>
#include <gemmi/symmetry.hpp>

#include <string>
#include <vector>

#include "suite/xtal/symint.h"

namespace {

std::vector<std::string> allSymbols() {
  std::vector<std::string> out;
  for (const gemmi::SpaceGroup& g : gemmi::spacegroup_tables::main) {
    std::string s = g.hm;
    if (g.ext == 'R') s += " R";
    out.push_back(s);
  }
  return out;
}

void BM_InterpretAllSettings(benchmark::State& state) {
  const std::vector<std::string> symbols = allSymbols();
  tarq::SpaceGroup sg;
  for (auto _ : state) {
    for (const std::string& s : symbols) {
      benchmark::DoNotOptimize(tarq::SYMINT(s, sg, 0, 0));
      benchmark::ClobberMemory();
    }
  }
  state.counters["settings"] = static_cast<double>(symbols.size());
}
BENCHMARK(BM_InterpretAllSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
