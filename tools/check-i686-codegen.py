#!/usr/bin/env python3
"""Checks that a 32-bit x86 build compiles every source with SSE2 arithmetic.

  check-i686-codegen.py BUILD_DIR [FOLDER...]

Reads BUILD_DIR/compile_commands.json (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON): every
C and C++ source must be compiled with both -msse2 and -mfpmath=sse (cmake/i686-codegen.cmake), and
each FOLDER (relative to the source tree, e.g. programs/velnor) must have sources in the build.
Prints what it checked; exits 1 on a fault.
"""
import json
import os
import shlex
import sys

FLAGS = ("-msse2", "-mfpmath=sse")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(build, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        sys.exit(f"{path}: {e}")
    missing = []
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        lacking = [flag for flag in FLAGS if flag not in args]
        if lacking:
            missing.append(f"{e['file']}: without {' '.join(lacking)}")
    for folder in sys.argv[2:]:
        prefix = os.path.join(root, folder.rstrip("/")) + os.sep
        if not any(e["file"].startswith(prefix) for e in entries):
            missing.append(f"{folder}: no source of it is compiled in {build}")
    print(f"{build}: {len(entries)} sources checked for {' '.join(FLAGS)}")
    if missing:
        print("\n".join(missing[:20]), file=sys.stderr)
        if len(missing) > 20:
            print(f"... and {len(missing) - 20} more", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
