#!/usr/bin/env python3
"""velnor built for i686 computes what velnor on x86_64 computes.

The i686 build has the code generation of the 32-bit Windows programs (cmake/i686-codegen.cmake)
and runs under an emulator (qemu-i386). Each case below is imported by both programs, each a copy
with the same modification time (the listing's and the VERSION record's program date), on copies
of the example folder's files: the experiment file NAME.EXP, the reflection file NAME.S01 and the
listing NAME.LST must be equal byte for byte, but for the date and time of the run (the history
record and the listing's page heads). The cases: the bundled example with the demo's answers, and
SPEEDS.CAD, whose scan-speed divisors are not all powers of two, with the standards listed and the
search for the number of polynomial terms.

Arguments: native velnor, the emulator, the i686 velnor, the example folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The answers to the second case, in the order velnor asks.
SPEEDS = """y
Scan speeds
CAD4MO.PRM
SPEEDS.CAD
Y
I
Orthorhombic
P 21 21 21
5.4 7.2 9.8
X
/
N
Y
2
0.01
Y
Y
Z
B
Y
Y
Y
/
Y
Y
Y
"""

# The date and time of a run, as the listing's page heads and the history record give it.
STAMP = re.compile(rb"[A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]{4}")


def masked(text):
    """The text with each date and time of a run replaced by a marker of the same length."""
    return STAMP.sub(b"<date and time>".ljust(20), text)


def run(command, folder, example, data, answers, name):
    for file in (data, "CAD4MO.PRM"):
        shutil.copy(example / file, folder / file)
    done = subprocess.run(command + [name], cwd=folder, input=answers, capture_output=True,
                          timeout=600)
    if done.returncode != 0:
        sys.exit(f"{command[-1]} ended with status {done.returncode}:\n"
                 f"{done.stdout.decode(errors='replace')}{done.stderr.decode(errors='replace')}")
    return done.stdout


def compare(case, x86_64, i686):
    """The faults of one case's files: how many records, words or lines and bytes differ, and
    the first unit that does."""
    faults = []
    for suffix, unit, what in ((".EXP", 82, "records"), (".S01", 4, "words"), (".LST", 0, "lines")):
        a = masked((x86_64 / (case + suffix)).read_bytes())
        b = masked((i686 / (case + suffix)).read_bytes())
        if a == b:
            continue
        if unit:
            ua = [a[at:at + unit] for at in range(0, len(a), unit)]
            ub = [b[at:at + unit] for at in range(0, len(b), unit)]
        else:
            ua, ub = a.splitlines(keepends=True), b.splitlines(keepends=True)
        pairs = [(x, y) for x, y in zip(ua, ub) if x != y]
        fault = (f"{case}{suffix}: {len(pairs) + abs(len(ua) - len(ub))} of {len(ua)} {what} "
                 f"and {sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))} of {len(a)} "
                 "bytes differ")
        if pairs:
            fault += f", first\n  x86_64 {pairs[0][0]!r}\n  i686   {pairs[0][1]!r}"
        faults.append(fault)
    return faults


def main():
    native, emulator, velnor, example = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
    if not Path(native).is_file():
        print(f"no x86_64 velnor at {native}: build it first (tools/test.sh does)")
        sys.exit(77)  # skipped
    cases = (("EXAMPLE", "EXAMPLE.CAD", (example / "EXAMPLE.ANS").read_bytes()),
             ("SPEEDS", "SPEEDS.CAD", SPEEDS.encode()))
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        programs = Path(tmp) / "programs"
        programs.mkdir()
        stamp = os.stat(native).st_mtime
        for program, copy in ((native, "velnor-x86_64"), (velnor, "velnor-i686")):
            shutil.copy(program, programs / copy)
            os.utime(programs / copy, (stamp, stamp))
        for case, data, answers in cases:
            # Both runs in one folder (the terminal names it), one after the other.
            folder, x86_64, i686 = (Path(tmp) / case / name for name in ("run", "x86_64", "i686"))
            folder.mkdir(parents=True)
            out_a = run([str(programs / "velnor-x86_64")], folder, example, data, answers, case)
            folder.rename(x86_64)
            folder.mkdir()
            out_b = run([emulator, str(programs / "velnor-i686")], folder, example, data, answers, case)
            folder.rename(i686)
            found = compare(case, x86_64, i686)
            if masked(out_a) != masked(out_b):
                found.append(f"{case}: the terminal output differs")
            faults += found
            if not found:
                print(f"{case}: equal")
    if faults:
        sys.exit("\n".join(faults))


main()
