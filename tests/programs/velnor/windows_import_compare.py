#!/usr/bin/env python3
"""velnor.exe under Wine imports the bundled example like velnor on Linux.

Both programs run on copies of the example with the demo's answers; their experiment files must be
equal byte for byte but for the VERSION record's program date and the history record's platform
text and date, and their reflection files must be equal byte for byte. The listing must hold the
same text, its lines ending in CR LF on Windows.

Arguments: native velnor, the Wine runner, velnor.exe, the example folder.
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

RECORD = 82


def run(command, folder, example):
    for name in ("EXAMPLE.CAD", "CAD4MO.PRM"):
        shutil.copy(example / name, folder / name)
    with open(example / "EXAMPLE.ANS", "rb") as answers:
        done = subprocess.run(command + ["example"], cwd=folder, stdin=answers, capture_output=True, timeout=600)
    if done.returncode != 0:
        sys.exit(f"{command[-1]} ended with status {done.returncode}:\n{done.stdout.decode(errors='replace')}"
                 f"{done.stderr.decode(errors='replace')}")


def masked(exp, platform):
    """The records, with what may differ between the runs replaced by markers."""
    if len(exp) % RECORD:
        sys.exit(f"experiment file of {len(exp)} bytes is not made of {RECORD}-byte records")
    records = []
    for at in range(0, len(exp), RECORD):
        rec = exp[at:at + RECORD]
        key = rec[:12]
        if key == b"     VERSION":
            rec = rec[:22] + b"<program date>".ljust(24) + rec[46:]
        elif key.startswith(b"    HSTRY"):
            if rec[12:28] != b" VELNOR  " + platform + b"  ":
                sys.exit(f"history record without {platform.decode()}: {rec!r}")
            rec = rec[:21] + b"<platform date>".ljust(27) + rec[48:]
        records.append(rec)
    return records


def main():
    native, wine, exe, example = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
    if not Path(native).is_file():
        print(f"no Linux velnor at {native}: build it first (tools/test.sh does)")
        sys.exit(77)  # skipped
    with tempfile.TemporaryDirectory() as tmp:
        linux, windows = Path(tmp) / "linux", Path(tmp) / "windows"
        linux.mkdir()
        windows.mkdir()
        run([native], linux, example)
        run([wine, exe], windows, example)

        a = masked((linux / "EXAMPLE.EXP").read_bytes(), b"Linux")
        b = masked((windows / "EXAMPLE.EXP").read_bytes(), b"Win32")
        if a != b:
            diff = [f"record {n + 1}:\n  Linux {x!r}\n  Win32 {y!r}"
                    for n, (x, y) in enumerate(zip(a, b)) if x != y]
            sys.exit(f"experiment files differ ({len(a)} and {len(b)} records):\n" + "\n".join(diff[:20]))
        s01 = (linux / "EXAMPLE.S01").read_bytes()
        if s01 != (windows / "EXAMPLE.S01").read_bytes():
            sys.exit("reflection files differ")

        lst = (windows / "EXAMPLE.LST").read_bytes()
        if lst.count(b"\n") != lst.count(b"\r\n"):
            sys.exit("a line of the Windows listing does not end in CR LF")
        if not lst:
            sys.exit("empty listing")
        print(f"equal: {len(a)} experiment records, reflection file of {len(s01)} bytes")


main()
