#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, fuzzes the PNG reader and a conversion row for a
# bounded time (any finding fails the run) and runs the tests through ctest,
# as many at once as the machine has processors. Everything runs with a
# temporary folder of its own in the build tree, which must be empty again
# afterwards: a test leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
cmake --preset asan
cmake --build --preset asan

tmp="$PWD/build/asan/tmp"
rm -rf "$tmp"
mkdir -p "$tmp"
export TMPDIR="$tmp"
# Without a runtime folder Qt makes one in the temporary folder; the run gets
# its own, for the user alone as the session folder must be.
runtime="$PWD/build/asan/runtime"
rm -rf "$runtime"
mkdir -m 0700 -p "$runtime"
export XDG_RUNTIME_DIR="$runtime"

bash fuzz/run.sh 60
ctest --preset asan --parallel "$(nproc)"

left=$(find "$tmp" -mindepth 1 -maxdepth 1)
if [ -n "$left" ]; then
  echo "The tests left these in their temporary folder:" >&2
  echo "$left" >&2
  exit 1
fi
