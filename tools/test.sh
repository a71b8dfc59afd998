#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: native, then Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/native -DTARQ_BENCH=ON
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"

if [ -f tools/test-windows.sh ]; then
  bash tools/test-windows.sh
fi
