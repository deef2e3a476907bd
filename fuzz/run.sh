#!/usr/bin/env bash
# Builds the PNG reader's libFuzzer target with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, leak checks), replays the saved crash inputs,
# then fuzzes for a bounded time seeded from the PNG suite. Any crash, leak,
# sanitizer report or hang fails the script.
# Usage: fuzz/run.sh [seconds] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
out="${2:-build/fuzz}"
suite="tests/data/pngsuite"
mkdir -p "$out/obj" "$out/corpus" "$out/findings"

flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
sources=(core/platform/Classes.cpp core/platform/Exceptions.cpp core/platform/Graphics.cpp
         core/imaging/png/ColorManager.cpp core/imaging/png/RowConverters.cpp core/imaging/png/Lz77Decoder.cpp
         core/imaging/png/VyGraexGraphic.cpp core/imaging/png/PngGraphic.cpp core/imaging/png/PngDecode.cpp
         fuzz/png_fuzzer.cpp)
# Every object is rebuilt when any source or header it may include is newer.
newest=$(find core/platform core/imaging/png fuzz -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -newer "$out/png_fuzzer" -print -quit 2>/dev/null || true)
if [ ! -x "$out/png_fuzzer" ] || [ -n "$newest" ]; then
  printf '%s\n' "${sources[@]}" |
    xargs -P 4 -I{} sh -c 'clang++ "$@" -c {} -o "'"$out"'/obj/$(echo {} | tr / _).o"' sh "${flags[@]}"
  objects=()
  for src in "${sources[@]}"; do objects+=("$out/obj/$(echo "$src" | tr / _).o"); done
  clang++ "${flags[@]}" "${objects[@]}" -lz -o "$out/png_fuzzer"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run=("$out/png_fuzzer" -timeout=10 -rss_limit_mb=2048 --max_pixels=1048576)

shopt -s nullglob
saved=(fuzz/crashes/*)
if [ ${#saved[@]} -gt 0 ]; then
  echo "Replaying ${#saved[@]} saved crash inputs"
  "${run[@]}" "${saved[@]}"
fi

"${run[@]}" -max_total_time="$seconds" -dict=fuzz/png.dict -artifact_prefix="$out/findings/" \
  -print_final_stats=1 "$out/corpus" "$suite"
echo "Fuzzing found nothing in ${seconds} s."
