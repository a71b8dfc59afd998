#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: native, then Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Includes point only downward between the source rooms (a fraction of a second).
bash tools/check-includes.sh
bash tools/install-deps.sh
jobs=$(nproc)

# Every C and C++ file laid out as .clang-format says (clang-format -i on a file puts it right).
find suite programs launcher uninstaller bench tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -n 32 -P "$jobs" clang-format --dry-run --Werror

# Every build below treats warnings in the project's code as errors (TARQ_WERROR).
cmake -S . -B build/native -DTARQ_BENCH=ON -DTARQ_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"
bash tools/check-timeouts.sh build/native

# What the 32-bit Windows programs compute, on this machine: the suite, velnor and the in-process
# tests built for i686 Linux with their code generation (cmake/linux-i686.cmake), run under
# qemu-i386; VelnorImportEqualsX86_64 compares its imports with those of the native velnor above.
cmake -S . -B build/i686 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/linux-i686.cmake" -DTARQ_WERROR=ON
cmake --build build/i686 -j"$jobs"
ctest --test-dir build/i686 --output-on-failure -j"$jobs"
bash tools/check-timeouts.sh build/i686

# clang-tidy (.clang-tidy) over every file of the native build and of the uninstaller's portable
# support units (a configure-only build gives their compile commands); any finding fails the run.
cmake -S . -B build/tidy-support -DTARQ_PORTABLE_SUPPORT=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
for db in build/native build/tidy-support; do
  run-clang-tidy -p "$db" -j"$jobs" -quiet
done

# The native tests once more, built with the address and undefined-behaviour sanitizers. The leak
# checker passes over the font and drawing libraries under giza only (tools/lsan.supp). GCC's
# -Wmaybe-uninitialized gives false positives under the sanitizers (its manual advises against
# -Werror there): the native build above checks it.
asan="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"
cmake -S . -B build/asan -DTARQ_BENCH=OFF -DTARQ_WERROR=ON -DCMAKE_C_FLAGS="$asan" -DCMAKE_CXX_FLAGS="$asan"
cmake --build build/asan -j"$jobs"
LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

# libFuzzer targets: a clang build with the address and undefined-behaviour sanitizers; each
# target runs for TARQ_FUZZ_SECONDS (12) on a corpus kept in the build tree, seeded from
# tests/data/fuzz/<target>/ where that exists.
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARQ_FUZZ=ON \
      -DTARQ_WERROR=ON -DTARQ_BENCH=OFF -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san"
cmake --build build/fuzz --target fuzzers -j"$jobs"
for fuzzer in build/fuzz/fuzzers/*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/data/fuzz/$name" ] && seeds=("tests/data/fuzz/$name")
  "$fuzzer" -max_total_time="${TARQ_FUZZ_SECONDS:-12}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$name-" "$corpus" "${seeds[@]}"
done

if [ -f tools/test-windows.sh ]; then
  bash tools/test-windows.sh
fi
