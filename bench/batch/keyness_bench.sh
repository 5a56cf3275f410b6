#!/usr/bin/env bash
# What keywords and phrases cost: keyw-batch over a large tree (by default the Rust
# documentation that rustup installs) writing the report alone, the report with
# --reference and --keyness, with --ngrams 2 --phrases, and with --kwic fn --concordance,
# in turns; the reference is the corpus list of REFERENCE_ROOT (default /usr/share/doc).
# Prints each run's wall and CPU time, the medians, and the top keywords and phrases.
#
#   bench/batch/keyness_bench.sh [KEYW_BATCH [ROOT]]
#
# RUNS=N runs each variant N times (default 3); JOBS=N passes --jobs N.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench_args.sh
source "$repo/bench/batch/bench_args.sh"
bench_args keyness_bench "${1:-}" "${2:-}" "$repo/build/batch/keyw-batch"
runs=${RUNS:-3}
reference_root=${REFERENCE_ROOT:-/usr/share/doc}

out=$(mktemp -d -t keyw-keyness-bench.XXXXXX)
trap 'rm -rf -- "$out"' EXIT

# A tree with input left out (exit 3) is still measured.
run() { "$keyw_batch" --quiet "${jobs_args[@]}" "$@" || [ $? -eq 3 ]; }

# Prints "wall cpu" in seconds for one run of keyw-batch with the given options.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$keyw_batch" --quiet "${jobs_args[@]}" --output "$out/keyw.txt" "$@" \
    "$root" || [ $? -eq 3 ]
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$out/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "tree: $root"
echo "reference: the corpus list of $reference_root"
run --output "$out/ref.txt" --corpus "$out/reference.tsv" "$reference_root"
echo "reference words: $(($(wc -l < "$out/reference.tsv") - 1))"
timed > /dev/null  # warms the page cache
: > "$out/alone"
: > "$out/keyness"
: > "$out/phrases"
: > "$out/concordance"
for ((i = 1; i <= runs; i++)); do
  timed | tee -a "$out/alone" | awk '{ printf "report alone           wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
  timed --reference "$out/reference.tsv" --keyness "$out/k.tsv" | tee -a "$out/keyness" |
    awk '{ printf "+ --keyness            wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
  timed --ngrams 2 --phrases "$out/p.tsv" | tee -a "$out/phrases" |
    awk '{ printf "+ --ngrams 2 --phrases wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
  timed --kwic fn --concordance "$out/c.tsv" | tee -a "$out/concordance" |
    awk '{ printf "+ --kwic fn            wall %6.2f s  cpu %6.2f s\n", $1, $2 }'
done
for variant in alone keyness phrases concordance; do
  printf '%-8s median wall %6.2f s  cpu %6.2f s\n' "$variant" \
    "$(cut -d' ' -f1 "$out/$variant" | median)" "$(cut -d' ' -f2 "$out/$variant" | median)"
done
echo "top keywords (word, count, reference count, G2, Log Ratio):"
awk -F'\t' 'NR > 1 && $8 == "over" { print "  " $1, $2, $4, $6, $7; if (++n == 15) exit }' "$out/k.tsv"
echo "places of fn: $(($(wc -l < "$out/c.tsv") - 1))"
echo "top phrases (phrase, count, files):"
awk -F'\t' 'NR > 1 { print "  " $1, $2, $3; if (++n == 15) exit }' "$out/p.tsv"
