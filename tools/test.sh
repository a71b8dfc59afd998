#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: native, then Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/native -DTARQ_BENCH=ON
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"

# libFuzzer targets: a clang build with the address and undefined-behaviour sanitizers; each
# target runs for TARQ_FUZZ_SECONDS (60) on a corpus kept in the build tree.
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARQ_FUZZ=ON \
      -DTARQ_BENCH=OFF -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san"
cmake --build build/fuzz --target fuzzers -j"$jobs"
for fuzzer in build/fuzz/fuzzers/*; do
  [ -x "$fuzzer" ] || continue
  corpus="build/fuzz/corpus/$(basename "$fuzzer")"
  mkdir -p "$corpus"
  "$fuzzer" -max_total_time="${TARQ_FUZZ_SECONDS:-60}" -timeout=10 -print_final_stats=1 "$corpus"
done

if [ -f tools/test-windows.sh ]; then
  bash tools/test-windows.sh
fi
