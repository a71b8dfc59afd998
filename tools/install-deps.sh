#!/usr/bin/env bash
# Installs every Debian package that the builds, the example run and the tests need (run as root).
set -euo pipefail
packages=(
  cmake g++ make pkg-config clang libclang-rt-dev clang-format clang-tidy python3 strace
  libgtest-dev googletest libbenchmark-dev libsqlite3-dev gemmi-dev
  giza-dev libcpgplot0 libpgplot0
  xvfb xauth x11-apps imagemagick ghostscript
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  g++-i686-linux-gnu qemu-user
  wine wine64 fonts-dejavu-core fonts-liberation
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
