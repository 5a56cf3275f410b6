#!/usr/bin/env bash
# Times keyw-batch over a large tree of web pages (by default the Rust documentation
# that rustup installs) against two yardsticks run in the same session:
#   (a) the read floor: find the same files and let grep read every byte once;
#   (b) a shell pipeline that counts words: find | xargs cat | tr | sort | uniq -c.
# Prints the three times and the ratios. Goals: keyw-batch within 5x of (a), and at
# least 5x faster than (b). A first pass over the files warms the page cache.
#
#   bench/batch/batch_bench.sh [KEYW_BATCH [ROOT]]
#   bench/batch/batch_bench.sh build-batch/batch/keyw-batch ~/.rustup/toolchains/*/share/doc/rust/html
#
# KEYW_BATCH defaults to build-batch/batch/keyw-batch (then build/batch/keyw-batch) in
# this repository; ROOT to the first rustup toolchain's documentation. JOBS=N passes
# --jobs N to keyw-batch.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench_args.sh
source "$repo/bench/batch/bench_args.sh"
bench_args batch_bench "${1:-}" "${2:-}" "$repo/build-batch/batch/keyw-batch" "$repo/build/batch/keyw-batch"

out=$(mktemp -t keyw-batch-bench.XXXXXX)
trap 'rm -f -- "$out"' EXIT

# The same files keyw-batch's default masks "*.htm;*html;*.txt" find, case ignored,
# handed on without any name being split or read as an option.
find_pages() {
  find "$1" -type f \( -iname '*.htm' -o -iname '*html' -o -iname '*.txt' \) -print0
}

read_floor() {
  # grep exits 1 for a file without ">"; only its reading matters here.
  find_pages "$1" | xargs -0 grep -c '>' > /dev/null || true
}

shell_pipeline() {
  find_pages "$1" | xargs -0 cat | tr -cs '[:alnum:]' '\n' | sort | uniq -c > /dev/null
}

run_keyw_batch() {
  "$keyw_batch" --quiet "${jobs_args[@]}" --output "$out" -- "$1"
}

# Seconds taken by a command, with nanosecond resolution.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  awk -v ns="$((end - start))" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

files=$(find_pages "$root" | tr -cd '\0' | wc -c)
bytes=$(find_pages "$root" | du -cb --files0-from=- | tail -n 1 | cut -f 1)
echo "tree:        $root"
echo "files:       $files ($((bytes / 1000000)) MB)"
echo "keyw-batch:  $keyw_batch${jobs_args[*]:+ ${jobs_args[*]}}"
echo "locale:      LC_ALL=${LC_ALL:-} LANG=${LANG:-}; $(nproc) processors"

read_floor "$root"  # warm-up

t_floor=$(seconds read_floor "$root")
t_batch=$(seconds run_keyw_batch "$root")
t_pipeline=$(seconds shell_pipeline "$root")

echo "report:      $(wc -l < "$out") lines"
echo
printf '%-34s %9s s\n' "(a) read floor (find | grep)" "$t_floor" \
  "keyw-batch" "$t_batch" \
  "(b) shell pipeline (tr|sort|uniq)" "$t_pipeline"
echo
awk -v a="$t_floor" -v k="$t_batch" -v b="$t_pipeline" 'BEGIN {
  printf "keyw-batch / read floor:      %6.2fx  (goal: at most 5x)   %s\n", k / a, (k <= 5 * a ? "met" : "MISSED")
  printf "shell pipeline / keyw-batch:  %6.2fx  (goal: at least 5x)  %s\n", b / k, (b >= 5 * k ? "met" : "MISSED")
}'
