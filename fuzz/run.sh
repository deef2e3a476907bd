#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, leak checks), replays the saved inputs through
# both, then fuzzes each for half the time: the PNG reader alone, and a whole
# conversion row in memory from PNG and JPEG sources. Seeds: fuzz/seeds and
# the PNG suite; new inputs collect in build/fuzz/corpus. Any crash, leak,
# sanitizer report, hang or source that costs more than its data (the limits
# below) fails the script.
# Usage: fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
cmake --preset fuzz
cmake --build --preset fuzz

out=build/fuzz
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Limits that make a source which costs more than its data a finding. A
# new input holds at most 4096 bytes; deflate's best ratio (1032 to 1) makes
# that at most 4.2 MB of 1-bit rows, 34 million pixels, which a 24-bit
# bitmap holds in 101 MB. So no honest input needs a single allocation of
# 256 MB; a row holds at most four images of that size (decoded, drawn,
# resampled, compressed), which with the sanitizer's quarantine of freed
# memory stays well below 1 GB. The readers' own limits are the only others.
# Such a PNG file takes up to 8 s in the row target (its pixels resampled
# under the sanitizer): the timeout cannot be lower, and work that grows
# faster than the data, as thousands of tiny JPEG scans did, shows above it
# only in larger files. So the saved inputs are replayed whole, not cut to
# the length of a new input: the one of those scans holds 512 KiB, which
# took 26 s before their count was bounded and takes under 1 s now.
common=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 -dict=fuzz/inputs.dict)
declare -A time=([png]=$((seconds / 2)) [row]=$((seconds - seconds / 2)))

# The reader's saved inputs (fuzz/crashes, each outcome pinned by the
# reader's tests) go through both targets; those of sources that only a
# whole row shows (fuzz/row-crashes, JPEG files among them) through the row
# target.
reader_saved=(fuzz/crashes/*)
row_saved=(fuzz/row-crashes/*)
for target in png row; do
  run=("$out/fuzz/${target}_fuzzer" "${common[@]}")
  inputs=("${reader_saved[@]}")
  if [[ $target == row ]]; then inputs+=("${row_saved[@]}"); fi
  echo "Replaying ${#inputs[@]} saved inputs through the ${target} target"
  "${run[@]}" "${inputs[@]}"
  mkdir -p "$out/corpus/$target" "$out/findings/$target"
  "${run[@]}" -max_len=4096 -max_total_time="${time[$target]}" -artifact_prefix="$out/findings/$target/" \
    -print_final_stats=1 "$out/corpus/$target" fuzz/seeds tests/data/pngsuite
  echo "Fuzzing the ${target} target found nothing in ${time[$target]} s."
done
