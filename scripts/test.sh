#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, fuzzes the PNG reader and a conversion row for a
# bounded time (any finding fails the run) and runs the tests through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
cmake --preset asan
cmake --build --preset asan
bash fuzz/run.sh 60
ctest --preset asan
