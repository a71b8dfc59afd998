#!/usr/bin/env python3
"""Benchmark of tideout under Wine: hidden removal of generated installations of 1,000 and 10,000
files (100 per folder, every folder listed for removal), timed from the start of tideout.exe to its
end. Prints both times and their ratio; the target is a ratio of at most 12.

Usage: bench/tideout_bench.py [build/win64]   (the Windows build of tools/test-windows.sh)
"""
import os
import shutil
import subprocess
import sys
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"


def wine_env(build):
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(build, "wineprefix"), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINELOADER=WINE)
    return env


def generate(prefix, count):
    """Lays out C:\\tarqbench<count> with `count` files and writes its installation log."""
    name = "tarqbench%d" % count
    root = os.path.join(prefix, "drive_c", name)
    shutil.rmtree(root, ignore_errors=True)
    files, folders = [], []
    for i in range(count):
        folder = "sub%03d" % (i // 100)
        if i % 100 == 0:
            os.makedirs(os.path.join(root, folder))
            folders.append("C:\\%s\\%s" % (name, folder))
        with open(os.path.join(root, folder, "file%05d.dat" % i), "w") as f:
            f.write("x")
        files.append('"Name=C:\\%s\\%s\\file%05d.dat' % (name, folder, i))
    folders.append("C:\\" + name)
    lines = ["Product=Bench", "Path=C:\\" + name, "Signature=513", "Uninstall=", "[UNINSTALL]", "Files="]
    lines += files
    lines += ["[FOLDERS]", "Files="] + ['"' + f for f in folders]
    log = os.path.join(root, "install.log")
    with open(log, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    return root, "C:\\%s\\install.log" % name


def run(build, count):
    env = wine_env(build)
    root, log = generate(env["WINEPREFIX"], count)
    exe = os.path.join(build, "uninstaller", "tideout.exe")
    start = time.monotonic()
    subprocess.run([WINE, exe, "/C=ULH", "/N=" + log], env=env, check=True)
    elapsed = time.monotonic() - start
    left = os.path.exists(root)
    shutil.rmtree(root, ignore_errors=True)
    return elapsed, left


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/win64")
    env = wine_env(build)
    subprocess.run([WINESERVER, "-p"], env=env)
    subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run(build, 10)  # warm-up: the first start of a program in the session is slower
    small, left_small = run(build, 1000)
    large, left_large = run(build, 10000)
    print("tideout /C=ULH   1,000 files: %.2f s%s" % (small, " (folder left)" if left_small else ""))
    print("tideout /C=ULH  10,000 files: %.2f s%s" % (large, " (folder left)" if left_large else ""))
    print("ratio: %.1f (target at most 12)" % (large / small))
    return 0 if not (left_small or left_large) else 1


if __name__ == "__main__":
    sys.exit(main())
