#!/usr/bin/env bash
# Installs what is needed, builds velnor and imports the bundled CAD4 example into a new experiment
# in a scratch directory with scripted answers, printing the transcript and where the files are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/native >/dev/null
cmake --build build/native --target velnor -j4 >/dev/null
velnor=$PWD/build/native/programs/velnor/velnor
example=$PWD/tests/data/velnor/example

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velnor-demo.XXXXXX")
cp "$example/EXAMPLE.CAD" "$example/CAD4MO.PRM" "$scratch/"
cd "$scratch"

echo "================ \$ velnor example < $example/EXAMPLE.ANS   (in $scratch)"
status=0
"$velnor" example < "$example/EXAMPLE.ANS" 2>&1 || status=$?
echo
echo "================ exit status $status"
echo
echo "Experiment file:      $scratch/EXAMPLE.EXP"
echo "Reflection file:      $scratch/EXAMPLE.S01"
echo "Listing:              $scratch/EXAMPLE.LST"
echo "Plots (PostScript):   $scratch/EXAMPLE.PS"
exit "$status"
