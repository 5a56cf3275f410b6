#!/usr/bin/env bash
# Shards against one run: keyw-batch over a large tree (by default the Rust documentation
# that rustup installs) once with every output, then the same tree in SHARDS shards
# (default 4) through GNU parallel on this machine (examples/shards.sh) plus the merge.
# Prints the wall and CPU time of each, the merge's own time and its share of the
# sharded total, the parts' sizes, and checks that every output is the same bytes.
# On a machine that others share, wall time follows their load; CPU time shows the work.
#
#   bench/batch/shards_bench.sh [KEYW_BATCH [ROOT]]
#
# JOBS=N passes --jobs N to the one run (the shards analyse with the default).
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench_args.sh
source "$repo/bench/batch/bench_args.sh"
bench_args shards_bench "${1:-}" "${2:-}" "$repo/build/batch/keyw-batch"
shards=${SHARDS:-4}

out=$(mktemp -d -t keyw-shards-bench.XXXXXX)
trap 'rm -rf -- "$out"' EXIT

outputs() {
  echo --output "$out/$1.txt" --json "$out/$1.json" --corpus "$out/$1.corpus" --tsv "$out/$1.tsv" --html "$out/$1.html"
}
# Prints "wall cpu" in seconds of the command's run.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" || [ $? -eq 3 ]
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$out/time"
}

echo "tree: $root"
"$keyw_batch" --quiet --list "$root" > /dev/null || true  # warms the cache of the folders
# shellcheck disable=SC2046
read -r one_wall one_cpu < <(timed "$keyw_batch" --quiet "${jobs_args[@]}" $(outputs one) "$root")
# shellcheck disable=SC2046
read -r sharded_wall sharded_cpu < <(KEYW_BATCH=$keyw_batch timed bash "$repo/examples/shards.sh" "$shards" "$root" \
  "$out/work" $(outputs merged))
# The merge again, alone, on the parts just made.
# shellcheck disable=SC2046
read -r merge_wall merge_cpu < <(timed "$keyw_batch" merge $(outputs again) "$out"/work/shards/*.part)

for extension in txt json corpus tsv html; do
  cmp -s "$out/one.$extension" "$out/merged.$extension" || { echo "shards_bench: .$extension differs" >&2; exit 1; }
done
echo "outputs identical: report, json, corpus, tsv, html"
echo "parts: $(du -cb "$out"/work/shards/*.part | tail -1 | cut -f1) B in $shards parts;" \
  "outputs: $(du -cb "$out"/one.* | tail -1 | cut -f1) B"
printf 'one run:                 wall %6.2f s  cpu %6.2f s\n' "$one_wall" "$one_cpu"
printf '%d shards + merge:        wall %6.2f s  cpu %6.2f s\n' "$shards" "$sharded_wall" "$sharded_cpu"
printf 'merge alone:             wall %6.2f s  cpu %6.2f s  (%.1f %% of the sharded wall time)\n' \
  "$merge_wall" "$merge_cpu" "$(awk -v m="$merge_wall" -v t="$sharded_wall" 'BEGIN { print 100 * m / t }')"
