#!/usr/bin/env bash
# Peak memory of a conversion over one row and over many (needs the bench
# preset built and /usr/bin/time, from setup.sh bench). Rows run one at a
# time and each frees what it made, so the peak must not grow with the number
# of rows: the target is ROWS rows within 1.5 x the peak of one.
# Runs bench/tools/convert_batch at 50 % on the RGBA 1920 x 1080 pictures of
# the benchmark corpus (bench_convert makes them when they are missing) under
# /usr/bin/time, and prints both maximum resident sizes and their ratio.
# Usage: bench/peak_over_rows.sh [BUILD_DIR] [ROWS]   (build/bench and 40)
set -euo pipefail
# A batch that fails must end the script, not give the peak of its failure.
shopt -s inherit_errexit

build="${1:-build/bench}"
rows="${2:-40}"
programs="$build/bench"
corpus="${QUILLON_BENCH_CORPUS:-$programs/corpus}/rgba8_1920x1080"
if [ ! -f "$corpus/picture2.png" ]; then
  "$programs/bench_convert" --benchmark_filter='^Quillon50/rgba8_1920x1080/' >/dev/null 2>&1
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# The peak resident size of one batch, in KiB.
peak() {
  /usr/bin/time -f %M -o "$out/peak" "$programs/tools/convert_batch" --out "$out" --quality 90 --percent 50 \
    --naming 1 "$@" >/dev/null
  tail -n 1 "$out/peak"
}

files=()
for ((i = 0; i < rows; i++)); do
  files+=("$corpus/picture$((i % 2 + 1)).png")
done
one="$(peak "${files[0]}")"
many="$(peak "${files[@]}")"
echo "peak_kib_1_row $one"
echo "peak_kib_${rows}_rows $many"
awk -v one="$one" -v many="$many" 'BEGIN { printf "ratio %.2f (target <= 1.50)\n", many / one }'
