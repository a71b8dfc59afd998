#!/usr/bin/env bash
# Every test of a configured and built CTest tree has a time limit (TIMEOUT), so that a program left
# waiting fails its test instead of stalling the run. Usage: tools/check-timeouts.sh BUILD_DIR
set -euo pipefail
ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
missing = [t["name"] for t in tests
           if not any(p["name"] == "TIMEOUT" for p in t.get("properties", []))]
for name in missing:
    print("test without a time limit (TIMEOUT):", name)
sys.exit(1 if missing else 0)
'
