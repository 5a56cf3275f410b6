#!/usr/bin/env bash
# What the corpus outputs cost: keyw-batch over a large tree (by default the Rust
# documentation that rustup installs) writing the report alone, the report with
# --corpus, --tsv and --html, and the report with --words visible --corpus --html, in
# turns. Prints each run's wall and CPU time, the medians and the ratios. Goal: with the
# design's words the three outputs cost at most 35 % more CPU time than the report alone
# (their own work, the corpus counting and ordering and the two files, included). The
# visible words have no goal: their figure says what the second parse of every page and
# the Unicode word breaks cost. On a machine that others share, wall time follows their
# load; CPU time shows the work.
#
#   bench/batch/corpus_bench.sh [KEYW_BATCH [ROOT]]
#
# KEYW_BATCH defaults to build/batch/keyw-batch in this repository; ROOT to the first
# rustup toolchain's documentation. RUNS=N runs each variant N times (default 3);
# JOBS=N passes --jobs N.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench_args.sh
source "$repo/bench/batch/bench_args.sh"
bench_args corpus_bench "${1:-}" "${2:-}" "$repo/build/batch/keyw-batch"
runs=${RUNS:-3}

out=$(mktemp -d -t keyw-corpus-bench.XXXXXX)
trap 'rm -rf -- "$out"' EXIT

# Prints "wall cpu" in seconds for one run of keyw-batch with the given options.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$keyw_batch" --quiet "${jobs_args[@]}" --output "$out/keyw.txt" "$@" "$root"
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$out/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "tree: $root"
echo "keyw-batch: $keyw_batch ${jobs_args[*]}"
timed > /dev/null  # warms the page cache
: > "$out/alone"
: > "$out/all"
: > "$out/visible"
for ((i = 1; i <= runs; i++)); do
  timed | tee -a "$out/alone" | awk '{ printf "report alone             wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
  timed --corpus "$out/c.tsv" --tsv "$out/k.tsv" --html "$out/p.html" | tee -a "$out/all" |
    awk '{ printf "with corpus, tsv, html   wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
  timed --words visible --corpus "$out/v.tsv" --html "$out/v.html" | tee -a "$out/visible" |
    awk '{ printf "visible: corpus, html    wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
done
med() { cut -d' ' -f"$2" "$out/$1" | median; }
echo "outputs: corpus $(stat -c %s "$out/c.tsv") B, tsv $(stat -c %s "$out/k.tsv") B, html $(stat -c %s "$out/p.html") B;" \
  "visible corpus $(stat -c %s "$out/v.tsv") B, html $(stat -c %s "$out/v.html") B"
awk -v aw="$(med alone 1)" -v ac="$(med alone 2)" -v bw="$(med all 1)" -v bc="$(med all 2)" \
    -v vw="$(med visible 1)" -v vc="$(med visible 2)" 'BEGIN {
  printf "median cpu:  %.2f s alone, %.2f s with the outputs: %+.1f %% (goal: at most +35 %%)\n", ac, bc, (bc / ac - 1) * 100
  printf "median wall: %.2f s alone, %.2f s with the outputs: %+.1f %%\n", aw, bw, (bw / aw - 1) * 100
  printf "visible words, corpus and html: cpu %.2f s (%+.1f %%), wall %.2f s (%+.1f %%)\n", vc, (vc / ac - 1) * 100, vw, (vw / aw - 1) * 100
}'
