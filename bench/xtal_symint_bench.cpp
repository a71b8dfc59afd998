// Interprets every space-group setting of gemmi's table that is written in Hermann-Mauguin
// notation, one pass per iteration (target: all of them in under 20 ms), and counts the settings
// the interpreter refuses (an error code other than 0; code 18, a translation conflict, counted
// apart), so that a fast pass cannot hide refusals.
#include <benchmark/benchmark.h>
#include <gemmi/symmetry.hpp>

#include <cstdio>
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
  int refused = 0, conflicts = 0;
  for (auto _ : state) {
    refused = conflicts = 0;
    for (const std::string& s : symbols) {
      const int code = tarq::SYMINT(s, sg, 0, 0);
      benchmark::DoNotOptimize(code);
      benchmark::ClobberMemory();
      if (code == 18)
        ++conflicts;
      else if (code != 0)
        ++refused;
    }
  }
  static bool listed = false;  // name the refused settings once
  for (const std::string& s : symbols)
    if (const int code = listed ? 0 : tarq::SYMINT(s, sg, 0, 0); code != 0)
      std::fprintf(stderr, "refused (code %d): %s\n", code, s.c_str());
  listed = true;
  state.counters["settings"] = static_cast<double>(symbols.size());
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["conflicts"] = static_cast<double>(conflicts);
}
BENCHMARK(BM_InterpretAllSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
