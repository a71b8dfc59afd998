#!/usr/bin/env bash
# Installs what is needed, builds velnor and runs it in a scratch directory with scripted answers,
# printing the transcript: a new experiment is created, then the bundled example gets its next run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/native >/dev/null
cmake --build build/native --target velnor -j4 >/dev/null
velnor=$PWD/build/native/programs/velnor/velnor

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp tests/data/velnor/EXAMPLE.EXP "$scratch/"
cd "$scratch"

# session ANSWERS ARGS...: one velnor run with the answers piped on its input.
session() {
  local answers=$1
  shift
  echo
  echo "================ \$ printf '${answers//$'\n'/\\n}' | velnor $*"
  local status=0
  printf '%s' "$answers" | "$velnor" "$@" 2>&1 || status=$?
  echo
  echo "================ exit status $status"
}

session $'y\nDemo experiment\n' demo
session '' example

for f in *; do
  echo
  echo "================ $f"
  tr -d '\r' < "$f"
done
