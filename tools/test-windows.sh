#!/usr/bin/env bash
# Runs the uninstaller's portable support units natively under the address and undefined-behaviour
# sanitizers, builds the Windows programs for x86_64 and i686 (checking that every i686 source is
# compiled for SSE2 arithmetic), then runs the x86_64 tests under Wine's 64-bit loader with a prefix
# inside build/win64 and an Xvfb display for tests that open windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TARQ_JOBS:-4}

# Warnings are errors in the project's code. GCC's -Wmaybe-uninitialized gives false positives
# under the sanitizers (its manual advises against -Werror there): it is checked by the plain builds.
san="-fsanitize=address,undefined -fno-sanitize-recover=all -Wno-maybe-uninitialized"
cmake -S . -B build/support-san -DTARQ_PORTABLE_SUPPORT=ON -DTARQ_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS="$san"
cmake --build build/support-san -j"$jobs"
ctest --test-dir build/support-san --output-on-failure -j"$jobs"
bash tools/check-timeouts.sh build/support-san

cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DTARQ_WERROR=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build/win64 -j"$jobs"

# clang-tidy (.clang-tidy) over the files only the Windows build compiles (the window code of the
# launcher and the uninstaller, the Win32 platform seam and plot windows, their tests); tools/test.sh
# checks the rest in the native build and the portable support units. clang reads the MinGW headers and libstdc++ as the cross
# compiler does. Any finding fails the run.
mingw_cxx=/usr/lib/gcc/x86_64-w64-mingw32/$(x86_64-w64-mingw32-g++-posix -dumpversion)/include/c++
python3 - "$root" > build/win64/tidy-files.txt <<'PY'
import json, os, sys
root = sys.argv[1] + "/"
def files(db):
    if not os.path.exists(db): return set()
    return {e["file"] for e in json.load(open(db))
            if e["file"].startswith(root) and not e["file"].startswith(root + "build/")}
native = files(root + "build/native/compile_commands.json") | \
    files(root + "build/tidy-support/compile_commands.json")
print("\n".join(sorted(files(root + "build/win64/compile_commands.json") - native)))
PY
xargs -a build/win64/tidy-files.txt -P "$(nproc)" -n 4 clang-tidy-14 -p build/win64 --quiet \
  --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
  --extra-arg=-isystem"$mingw_cxx" --extra-arg=-isystem"$mingw_cxx/x86_64-w64-mingw32" \
  --extra-arg=-isystem"$mingw_cxx/backward"
# The 32-bit deliverable computes as the tested x86_64 build only with SSE2 arithmetic
# (cmake/i686-codegen.cmake): every source it compiles must carry the flags, whatever the folder's
# cache holds. A configure-only folder with empty cached flags shows that velnor's sources get them
# all the same.
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DTARQ_WERROR=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
python3 tools/check-i686-codegen.py build/win32 programs/velnor uninstaller launcher
cmake -S . -B build/win32-flags -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
python3 tools/check-i686-codegen.py build/win32-flags programs/velnor
cmake --build build/win32 -j"$jobs"

# The i686 build is the 32-bit deliverable: this machine cannot run it, so only check what was linked.
while IFS= read -r -d '' exe; do
  if ! i686-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-i386'; then
    echo "not a 32-bit PE: $exe" >&2
    exit 1
  fi
done < <(find build/win32 -name '*.exe' -print0)

# The programs as delivered, from both builds (Release): no debug information, so far below the
# size of a debug build (velnor.exe about 19 MB with it, 2.4 MB without); linked statically (system
# DLLs only); and a header that asks for Windows Vista (6.0), the oldest Windows with every
# function they import: GetTickCount64 (each of them, from the thread library linked in) and
# SetFileInformationByHandle (velnor). Functions of later Windows versions are refused, should a
# newer tool chain bring one in. Each carries its application manifest with the execution level it
# asks for (cmake/manifest.cmake), and tideout its icon.
later='GetSystemTimePreciseAsFileTime|WaitOnAddress|WakeByAddressSingle|WakeByAddressAll'
later+='|CreateFile2|GetCurrentThreadStackLimits|SetDefaultDllDirectories|AddDllDirectory'
later+='|SetThreadDescription|GetThreadDescription|TryAcquireSRWLockExclusive'
later+='|TryAcquireSRWLockShared|GetActiveProcessorCount'
system_dlls='kernel32|user32|gdi32|advapi32|shell32|comdlg32|comctl32|ole32|msvcrt'
vista='MajorOSystemVersion 6, MinorOSystemVersion 0, '
vista+='MajorSubsystemVersion 6, MinorSubsystemVersion 0'
for build in win64:x86_64 win32:i686; do
  objdump=${build#*:}-w64-mingw32-objdump
  for entry in programs/velnor/velnor.exe:4000000:asInvoker launcher/pc-tarq.exe:1000000:asInvoker \
               uninstaller/tideout.exe:2000000:highestAvailable:14/ICONSETUP; do
    IFS=: read -r path limit level resources <<<"$entry"
    exe=build/${build%%:*}/$path
    size=$(stat -c %s "$exe")
    headers=$("$objdump" -p "$exe")
    sections=$("$objdump" -h "$exe")
    versions=$(awk '/^M(aj|in)or(OSystem|Subsystem)Version/ {
                      printf "%s%s %s", sep, $1, $2; sep = ", " }' <<<"$headers")
    echo "delivered $exe: $size bytes; $versions"
    if [ "$size" -gt "$limit" ] || grep -q '\.debug' <<<"$sections"; then
      echo "$exe carries debug information or is too large (at most $limit bytes)" >&2
      exit 1
    fi
    if [ "$versions" != "$vista" ]; then
      echo "$exe does not ask for Windows 6.0 in its header" >&2
      exit 1
    fi
    foreign=$(grep -Eo 'DLL Name: \S+' <<<"$headers" |
              grep -Eiv "DLL Name: ($system_dlls)\.dll\$" || true)
    newer=$(grep -E "^\s+[0-9a-f]+\s+[0-9]+\s+($later)\$" <<<"$headers" || true)
    if [ -n "$foreign$newer" ]; then
      echo "$exe imports what Windows Vista lacks:" $foreign $newer >&2
      exit 1
    fi
    python3 tools/check-manifest.py "$exe" "$level" $resources
  done
done

export WINEPREFIX="$root/build/win64/wineprefix"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINELOADER=/usr/lib/wine/wine64
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

xvfb_pid=
display_file=$(mktemp)
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -f "$display_file"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the file.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

# The prefix is made once; later runs reuse it. A server left over from an earlier run of this
# prefix is stopped first.
"$wineserver" -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
fi
# One persistent server for all tests (after the set-up's server has ended), and Wine's background
# services started with their output detached, so that they hold no test's output pipe open.
"$wineserver" -w
"$wineserver" -p
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

status=0
ctest --test-dir build/win64 --output-on-failure -j"$jobs" || status=$?
bash tools/check-timeouts.sh build/win64 || status=1

# The screenshots the tests kept, as PNG files beside the BMP files.
shopt -s nullglob
for bmp in build/win64/screenshots/*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png"
done
exit "$status"
