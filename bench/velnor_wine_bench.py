#!/usr/bin/env python3
"""Benchmark of velnor.exe under Wine against velnor on Linux, on the same machine: the import of a
capacity-size CAD4 file (20,000 reflections, 10 standards of 500 measurements) with scripted
answers and no plots, each run in a fresh folder, timed from the program's start to its end.
Also times velnor.exe's start-up under Wine alone (a run that stops at its first question for lack
of input). Prints the medians and the ratio Wine / Linux.

Usage: bench/velnor_wine_bench.py [build] [runs]   (build holds native/ and win64/ of tools/test.sh)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
# The answers of bench/velnor_bench.cpp: phase 1 and the reader's questions, then no listing of the
# standards, two-term polynomials without search, no plot, every standard, polynomial correction.
ANSWERS = ("y\nCapacity\nCAD4MO.PRM\nCAPACITY.CAD\nY\nI\nOrtho\nP 21 21 21\n5.4 7.2 9.8\nX\n/\nN\n"
           "N\n2\n0.01\nN\nN\nY\nY\n")


def wine_env(build):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(build / "win64" / "wineprefix"), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINELOADER=WINE)
    return env


def timed(command, data, env, answers=ANSWERS):
    """Seconds from start to end of one import in a fresh folder beside the data."""
    run = data / "run"
    shutil.rmtree(run, ignore_errors=True)
    run.mkdir()
    for name in ("CAPACITY.CAD", "CAD4MO.PRM"):
        shutil.copy(data / name, run / name)
    start = time.perf_counter()
    done = subprocess.run(command + ["cap"], cwd=run, input=answers.encode(), capture_output=True, env=env)
    elapsed = time.perf_counter() - start
    if answers and b"run ended successfully" not in done.stderr:
        sys.exit(f"{command[-1]} failed:\n{done.stdout.decode(errors='replace')[-2000:]}{done.stderr.decode()}")
    return elapsed


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    native = build / "native" / "programs" / "velnor" / "velnor"
    exe = build / "win64" / "programs" / "velnor" / "velnor.exe"
    generator = Path(__file__).resolve().parent.parent / "tools" / "make_cad4_example.py"
    env = wine_env(build)
    with tempfile.TemporaryDirectory() as tmp:
        data = Path(tmp)
        subprocess.run([sys.executable, str(generator), str(data), "--capacity"], check=True)
        # One persistent Wine server for all runs, with Wine's background services started, as
        # tools/test-windows.sh keeps it.
        server = subprocess.Popen([WINESERVER, "-f", "-p"], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The services hold on to the output of the program that started them: not a pipe of ours.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        linux = [timed([str(native)], data, os.environ) for _ in range(runs)]
        windows = [timed([WINE, str(exe)], data, env) for _ in range(runs)]
        startup = [timed([WINE, str(exe)], data, env, answers="") for _ in range(runs)]
        subprocess.run([WINESERVER, "-k"], env=env)
        server.wait()
    lin, win, up = statistics.median(linux), statistics.median(windows), statistics.median(startup)
    print(f"capacity import, median of {runs}: Linux {lin:.3f} s, Wine {win:.3f} s "
          f"(of which start-up under Wine {up:.3f} s)")
    print(f"ratio Wine / Linux: {win / lin:.2f}; without Wine's start-up: {(win - up) / lin:.2f}")


main()
