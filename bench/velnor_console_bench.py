#!/usr/bin/env python3
"""Benchmark of velnor.exe's output in a Windows console under Wine: the bundled example's import
with scripted answers and no plots, each run in a fresh folder, timed from start to end
- in a console window (Wine's wineconsole: velnor.exe's output goes to the window, its answers
  come from a file and its error stream goes to a file), less the start of an empty console
  (the same console running a command that ends at once);
- with its output redirected to a file (velnor.exe started by Wine alone, as the other benchmarks
  run it);
- started in a console window as above but with its output redirected to a file, which tells the
  console's own cost of starting a program in it from the cost of showing the output.
Prints the medians, the number of lines velnor shows, and the ratio of the console run, less an
empty console's start, to the redirected run, and to the run started in a console with its output
redirected (less the empty console's start too). The console windows need an X display: without
DISPLAY a private Xvfb is started.

Usage: bench/velnor_console_bench.py [build] [runs] [velnor.exe]
  build holds win64/ of tools/test-windows.sh (its Wine prefix, and the velnor.exe measured unless
  another one is named)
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
ROOT = Path(__file__).resolve().parent.parent
EXAMPLE = ROOT / "tests" / "data" / "velnor" / "example"


def answers():
    """The example's answers (tests/data/velnor/example/EXAMPLE.ANS) with no plots: N to both
    plot questions, and no plot options."""
    lines = []
    for line in (EXAMPLE / "EXAMPLE.ANS").read_text().splitlines():
        if "! plot the" in line:
            line = "N                       ! no plot"
        elif line.startswith(("Z ", "B ")):
            continue
        lines.append(line)
    return "\r\n".join(lines) + "\r\n"


def wine_env(build):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(build / "win64" / "wineprefix"), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINELOADER=WINE)
    return env


def fresh(work):
    run = work / "run"
    shutil.rmtree(run, ignore_errors=True)
    run.mkdir()
    for name in ("EXAMPLE.CAD", "CAD4MO.PRM"):
        shutil.copy(EXAMPLE / name, run / name)
    (run / "ANSWERS.TXT").write_bytes(answers().encode())
    return run


def check(run, err):
    if "run ended successfully" not in err:
        sys.exit(f"the import failed in {run}:\n{err}")


def console(exe, work, env, output=""):
    """Seconds of one import started in a console window, its output shown there (or redirected
    as output says)."""
    run = fresh(work)
    command = f"{winpath(exe)} example < ANSWERS.TXT {output} 2> ERR.TXT"  # a path without blanks
    start = time.perf_counter()
    subprocess.run([WINE, "wineconsole", "cmd", "/c", command], cwd=run, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    check(run, (run / "ERR.TXT").read_text(errors="replace"))
    return elapsed


def empty_console(work, env):
    """Seconds of a console window whose command ends at once."""
    start = time.perf_counter()
    subprocess.run([WINE, "wineconsole", "cmd", "/c", "exit"], cwd=work, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def redirected(exe, work, env):
    """Seconds of one import with its output going to a file; the number of lines shown."""
    run = fresh(work)
    with open(run / "ANSWERS.TXT", "rb") as stdin, open(run / "OUT.TXT", "wb") as stdout:
        start = time.perf_counter()
        done = subprocess.run([WINE, str(exe), "example"], cwd=run, env=env, stdin=stdin,
                              stdout=stdout, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    check(run, done.stderr.decode(errors="replace"))
    return elapsed, (run / "OUT.TXT").read_bytes().count(b"\n")


def winpath(path):
    return "Z:" + str(path).replace("/", "\\")


def start_display():
    """A private Xvfb when there is no display: its process, or None."""
    if os.environ.get("DISPLAY"):
        return None
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 16).decode().strip()
    os.close(read)
    os.environ["DISPLAY"] = ":" + number
    return xvfb


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    exe = Path(sys.argv[3]).resolve() if len(sys.argv) > 3 else \
        build / "win64" / "programs" / "velnor" / "velnor.exe"
    xvfb = start_display()
    env = wine_env(build)
    try:
        with tempfile.TemporaryDirectory() as tmp:
            work = Path(tmp)
            # One persistent Wine server for all runs, with Wine's background services started.
            server = subprocess.Popen([WINESERVER, "-f", "-p"], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            empty_console(work, env)  # the console's own files are loaded once before timing
            empty, shown, file, inside = [], [], [], []
            for _ in range(runs):
                empty.append(empty_console(work, env))
                shown.append(console(exe, work, env))
                inside.append(console(exe, work, env, "> OUT.TXT"))
                seconds, lines = redirected(exe, work, env)
                file.append(seconds)
            subprocess.run([WINESERVER, "-k"], env=env)
            server.wait()
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
    e, c, r = statistics.median(empty), statistics.median(shown), statistics.median(file)
    i = statistics.median(inside)
    print(f"example import ({lines} lines shown), median of {runs}: console {c:.3f} s "
          f"(empty console {e:.3f} s), redirected to a file {r:.3f} s; started in a console with "
          f"its output redirected to a file {i:.3f} s")
    print(f"console less the empty console / redirected: {(c - e) / r:.2f}; "
          f"/ started in a console with its output redirected, less the empty console: "
          f"{(c - e) / (i - e):.2f}")


main()
