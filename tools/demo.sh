#!/usr/bin/env bash
# Installs the few packages velnor needs, builds it and imports the bundled CAD4 example into a new
# experiment in a scratch directory, replaying the scripted answers so that the transcript shows
# each answer after its prompt; then says where the files are. Run as root for the installation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mkdir -p build
log=$root/build/demo.log
: >"$log"
echo "Installation, configure and build output go to $log"
trap 'echo "Failed: see $log" >&2; tail -n 20 "$log" >&2' ERR

# What velnor needs to build and run; the test command's tool chains (Windows, Wine, GoogleTest)
# are installed by tools/install-deps.sh.
packages=(cmake g++ make pkg-config giza-dev libcpgplot0 libpgplot0)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[1/4] Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update >>"$log" 2>&1
  apt-get install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1
else
  echo "[1/4] Packages: all there"
fi

echo "[2/4] Configuring build/velnor ..."
cmake -S . -B build/velnor -DBUILD_TESTING=OFF >>"$log" 2>&1
echo "[3/4] Building velnor ..."
cmake --build build/velnor --target velnor -j4 >>"$log" 2>&1
trap - ERR
velnor=$root/build/velnor/programs/velnor/velnor
example=$root/tests/data/velnor/example

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velnor-demo.XXXXXX")
cp "$example/EXAMPLE.CAD" "$example/CAD4MO.PRM" "$example/EXAMPLE.ANS" "$scratch/"
cd "$scratch"
echo "[4/4] Importing the example in $scratch"
echo

# The first answer is typed: "@R" replays EXAMPLE.ANS, and velnor shows each replayed answer behind
# its prompt. The terminal does not echo what a pipe types, so the two typed lines are put in.
echo "================ \$ velnor example      (answers: @R, then EXAMPLE.ANS)"
status=0
printf '@R\nEXAMPLE.ANS\n' | "$velnor" example 2>&1 |
  sed -E 's/^(.*> )Enter the name of your macro file:  The commands will be read from ([^ ]+) *$/\1@R\n Enter the name of your macro file: \2\n The commands will be read from \2/' ||
  status=${PIPESTATUS[1]}
echo
echo "================ exit status $status"
echo
echo "Experiment file:      $scratch/EXAMPLE.EXP"
echo "Reflection file:      $scratch/EXAMPLE.S01"
echo "Listing:              $scratch/EXAMPLE.LST"
echo "Plots (PostScript):   $scratch/EXAMPLE.PS   (ps2pdf EXAMPLE.PS EXAMPLE.pdf: one landscape page per plot)"
echo "velnor itself:        $velnor"
exit "$status"
