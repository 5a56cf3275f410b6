#!/usr/bin/env bash
# Every output of keyw-batch over a large tree, in both word modes, from one run and
# from a merge of 4 parts, as SHA-256 sums: run it before and after a change that must
# not change a byte, and compare the two lists (diff). The reference list for the
# keyness output is the corpus list of a second tree (the nightly documentation when
# rustup installed it, else the same tree).
#
#   bench/batch/output_sums.sh [KEYW_BATCH [ROOT [REFERENCE_ROOT]]] > sums.txt
#
# KEEP=DIR keeps the outputs in DIR instead of a temporary folder.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench_args.sh
source "$repo/bench/batch/bench_args.sh"
bench_args output_sums "${1:-}" "${2:-}" "$repo/build/batch/keyw-batch"
reference_root=${3:-}
if [ -z "$reference_root" ]; then
  reference_root=$root
  for candidate in "$HOME"/.rustup/toolchains/*/share/doc/rust/html; do
    if [ -d "$candidate" ] && [ "$candidate" != "$root" ]; then
      reference_root=$candidate
      break
    fi
  done
fi

if [ -n "${KEEP:-}" ]; then
  out=$KEEP
  mkdir -p "$out"
else
  out=$(mktemp -d -t keyw-output-sums.XXXXXX)
  trap 'rm -rf -- "$out"' EXIT
fi

# A run that leaves input out (exit 3) still wrote every output.
run() { "$keyw_batch" --quiet "$@" || [ $? -eq 3 ]; }
merge() { "$keyw_batch" merge --quiet "$@" || [ $? -eq 3 ]; }

# The outputs of one configuration, named after PREFIX.
outputs() {
  local prefix=$1
  echo --output "$prefix.txt" --json "$prefix.json" --corpus "$prefix.corpus" --tsv "$prefix.tsv" \
    --html "$prefix.html" --reference "$out/$mode.reference" --keyness "$prefix.keyness" \
    --phrases "$prefix.phrases" --concordance "$prefix.concordance"
}

"$keyw_batch" --quiet --list "$root" > "$out/files"
lines=$(wc -l < "$out/files")
split -n "l/4" -d -a 1 "$out/files" "$out/shard."
[ "$lines" -gt 0 ]

for mode in design visible; do
  words=(--words "$mode")
  statistics=(--ngrams 2 --kwic self)
  if [ "$mode" = visible ]; then
    words+=(--stop-words "$repo/examples/stop-words-en.txt")
    statistics=(--ngrams 3 --kwic iterator)
  fi
  limits=(--kwic-max 5000 --min-count 3)
  # Parts and the reference take every word; the stop list is the merge's.
  plain_words=(--words "$mode")
  run "${plain_words[@]}" --output /dev/null --corpus "$out/$mode.reference" "$reference_root"
  # shellcheck disable=SC2046
  run "${words[@]}" "${statistics[@]}" "${limits[@]}" $(outputs "$out/$mode.one") "$root"
  for shard in "$out"/shard.?; do
    run "${plain_words[@]}" "${statistics[@]}" --part "$shard.$mode.part" --files-from "$shard" "$root"
  done
  merge_words=()
  if [ "$mode" = visible ]; then merge_words=(--stop-words "$repo/examples/stop-words-en.txt"); fi
  # shellcheck disable=SC2046
  merge "${merge_words[@]}" "${statistics[@]}" "${limits[@]}" $(outputs "$out/$mode.merged") "$out"/shard.?."$mode".part
done

cd "$out"
sha256sum design.* visible.* | grep -v '\.part$'
