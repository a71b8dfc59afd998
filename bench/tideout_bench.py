#!/usr/bin/env python3
"""Benchmark of tideout under Wine: hidden removal of generated installations of 1,000 and 10,000
files (100 per folder, every folder listed for removal), timed from the start of tideout.exe to its
end. Each size runs REPEATS times, the sizes taking turns; prints the median wall time and the median
CPU time (user + system of tideout's process and its children; the Wine server, which runs apart,
is not counted) of each size, and their ratios; the target is a wall-time ratio of at most 12.
Then 2,000 files all counted in SharedDLLs (count 1, listed in [REG_SHAREDDLL]) against 2,000
unshared files, taking turns likewise; the target is a wall-time ratio of at most 1.5.

Usage: bench/tideout_bench.py [build/win64] [repeats]   (the Windows build of tools/test-windows.sh)
Without DISPLAY it runs on a private Xvfb; it stops the prefix's Wine server at its end.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"


def wine_env(build):
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(build, "wineprefix"), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINELOADER=WINE)
    return env


def generate(env, count, shared=False):
    """Lays out C:\\tarqbench<count> with `count` files and writes its installation log; `shared`:
    every file is counted 1 in SharedDLLs and listed in [REG_SHAREDDLL]."""
    name = "tarqbench%d%s" % (count, "s" if shared else "")
    root = os.path.join(env["WINEPREFIX"], "drive_c", name)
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
    if shared:
        lines += ["[REG_SHAREDDLL]", "Files="] + files
        counts = os.path.join(root, "counts.reg")
        with open(counts, "wb") as f:
            f.write(("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"
                     "\\SharedDLLs]\r\n" + "".join('"%s"=dword:00000001\r\n'
                                                   % n[len('"Name='):].replace("\\", "\\\\")
                                                   for n in files)).encode("ascii"))
        subprocess.run([WINE, "regedit", "/S", "C:\\%s\\counts.reg" % name], env=env, check=True)
        os.remove(counts)
    log = os.path.join(root, "install.log")
    with open(log, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    return root, "C:\\%s\\install.log" % name


def run(build, count, shared=False):
    env = wine_env(build)
    root, log = generate(env, count, shared)
    exe = os.path.join(build, "uninstaller", "tideout.exe")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run([WINE, exe, "/C=ULH", "/N=" + log], env=env, check=True)
    elapsed = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    left = os.path.exists(root)
    shutil.rmtree(root, ignore_errors=True)
    return elapsed, cpu, left


def private_display():
    """Starts Xvfb on a free display number; returns the process and its DISPLAY value."""
    with tempfile.TemporaryFile() as f:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(f.fileno()), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(f.fileno(),),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            f.seek(0)
            number = f.read().strip()
            if number:
                return xvfb, ":" + number.decode()
            time.sleep(0.1)
    xvfb.kill()
    sys.exit("Xvfb did not start")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/win64")
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    xvfb = None
    if not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = private_display()
    env = wine_env(build)
    try:
        return measure(build, repeats, env)
    finally:
        # No Wine server stays behind (the benchmark started a persistent one), nor the display.
        subprocess.run([WINESERVER, "-k"], env=env)
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()


def measure(build, repeats, env):
    subprocess.run([WINESERVER, "-p"], env=env)
    subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run(build, 10)  # warm-up: the first start of a program in the session is slower
    sizes = (1000, 10000)
    wall = {n: [] for n in sizes}
    cpu = {n: [] for n in sizes}
    left = False
    for _ in range(repeats):
        for n in sizes:
            w, c, l = run(build, n)
            wall[n].append(w)
            cpu[n].append(c)
            left = left or l
    for n in sizes:
        print("tideout /C=ULH %6s files: wall %.2f s, CPU %.2f s   (medians of %d; wall %s)"
              % ("{:,}".format(n), statistics.median(wall[n]), statistics.median(cpu[n]), repeats,
                 " ".join("%.2f" % w for w in wall[n])))
    small, large = sizes
    print("ratio 10,000 / 1,000: wall %.1f (target at most 12), CPU %.1f%s"
          % (statistics.median(wall[large]) / statistics.median(wall[small]),
             statistics.median(cpu[large]) / statistics.median(cpu[small]),
             "  (a folder was left)" if left else ""))
    kinds = (False, True)
    wall = {k: [] for k in kinds}
    cpu = {k: [] for k in kinds}
    for _ in range(repeats):
        for k in kinds:
            w, c, l = run(build, 2000, k)
            wall[k].append(w)
            cpu[k].append(c)
            left = left or l
    for k in kinds:
        print("tideout /C=ULH  2,000 files%s: wall %.2f s, CPU %.2f s   (medians of %d; wall %s)"
              % (", shared" if k else "", statistics.median(wall[k]), statistics.median(cpu[k]),
                 repeats, " ".join("%.2f" % w for w in wall[k])))
    print("ratio shared / unshared: wall %.2f (target at most 1.5), CPU %.2f%s"
          % (statistics.median(wall[True]) / statistics.median(wall[False]),
             statistics.median(cpu[True]) / statistics.median(cpu[False]),
             "  (a folder was left)" if left else ""))
    return 0 if not left else 1


if __name__ == "__main__":
    sys.exit(main())
