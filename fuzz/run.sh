#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, leak checks), replays the saved inputs through
# both, then fuzzes each for half the time: the PNG reader alone, and a whole
# conversion row in memory. Seeds: fuzz/seeds and the PNG suite; new inputs
# collect in build/fuzz/corpus. Any crash, leak, sanitizer report or hang
# fails the script.
# Usage: fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
cmake --preset fuzz
cmake --build --preset fuzz

out=build/fuzz
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
common=(-timeout=10 -rss_limit_mb=2048 -dict=fuzz/png.dict)
# The row target's bitmaps are drawn, resized and compressed: a lower cap
# keeps its runs quick.
declare -A cap=([png]=1048576 [row]=262144)
declare -A time=([png]=$((seconds / 2)) [row]=$((seconds - seconds / 2)))

saved=(fuzz/crashes/*)
for target in png row; do
  run=("$out/fuzz/${target}_fuzzer" "${common[@]}" "--max_pixels=${cap[$target]}")
  echo "Replaying ${#saved[@]} saved inputs through the ${target} target"
  "${run[@]}" "${saved[@]}"
  mkdir -p "$out/corpus/$target" "$out/findings/$target"
  "${run[@]}" -max_total_time="${time[$target]}" -artifact_prefix="$out/findings/$target/" \
    -print_final_stats=1 "$out/corpus/$target" fuzz/seeds tests/data/pngsuite
  echo "Fuzzing the ${target} target found nothing in ${time[$target]} s."
done
