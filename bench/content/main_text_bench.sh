#!/usr/bin/env bash
# How well --content main finds a page's main text, and what it costs: word-level
# precision, recall and F1 of --content main and --content all against the text a reader
# view keeps of each page (bench/content/main_text_score.cpp: the words --words visible
# counts, case folded, as multisets; micro sums the words of all pages, macro is the
# mean of the pages' figures), the time of the text alone per MB, then the CPU time of
# keyw-batch --words visible --corpus over the same pages with each mode. Goal: F1 at
# least 0.96 with --content main, at most 3 times the CPU time of --content all.
#
#   bench/content/main_text_bench.sh [BUILD [PAGES]]
#
# BUILD defaults to build/ in this repository (main_text_score and keyw-batch built
# there); PAGES to the shared development set ../shared/content-dev/pages beside the
# repository's checkout (a folder a page, each with source.html and expected.html; read
# in place, never copied). RUNS=N times keyw-batch N times (default 3); WORST=N lists the
# N pages of the lowest F1 (default 10).
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build}
pages=${2:-}
if [ -z "$pages" ]; then
  for candidate in "$repo/../shared/content-dev/pages" /work/shared/content-dev/pages; do
    if [ -d "$candidate" ]; then
      pages=$candidate
      break
    fi
  done
fi
if [ -z "$pages" ] || [ ! -d "$pages" ]; then
  echo "main_text_bench: no pages to measure; name their folder as the second argument" >&2
  exit 2
fi
score=$build/bench/content/main_text_score
keyw_batch=$build/batch/keyw-batch
for program in "$score" "$keyw_batch"; do
  if [ ! -x "$program" ]; then
    echo "main_text_bench: $program is not built (cmake --build $build --target main_text_score keyw-batch)" >&2
    exit 2
  fi
done
runs=${RUNS:-3}

out=$(mktemp -d -t keyw-main-text-bench.XXXXXX)
trap 'rm -rf -- "$out"' EXIT

echo "pages: $pages"
"$score" --worst "${WORST:-10}" "$pages"

# The pages by their paths, for --files-from: read where they are.
find "$pages" -name source.html | sort > "$out/pages.lst"

# Prints the CPU seconds (user and system) of one run of keyw-batch with the options given.
cpu() {
  /usr/bin/time -f '%U %S' -o "$out/time" "$keyw_batch" --quiet --jobs 1 --output "$out/keyw.txt" \
    --files-from "$out/pages.lst" "$@" "$pages"
  awk '{ printf "%.3f\n", $1 + $2 }' "$out/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cpu > /dev/null  # warms the page cache
: > "$out/alone"
: > "$out/all"
: > "$out/main"
for ((i = 1; i <= runs; i++)); do
  cpu >> "$out/alone"
  cpu --words visible --content all --corpus "$out/all.tsv" >> "$out/all"
  cpu --words visible --content main --corpus "$out/main.tsv" >> "$out/main"
done
awk -v alone="$(median < "$out/alone")" -v all="$(median < "$out/all")" -v main="$(median < "$out/main")" \
    -v mb="$(cat $(cat "$out/pages.lst") | wc -c)" 'BEGIN {
  mb /= 1e6
  printf "keyw-batch, median cpu of %d runs on one thread over %.1f MB:\n", '"$runs"', mb
  printf "  report alone              %6.3f s  %6.1f ms/MB\n", alone, alone * 1e3 / mb
  printf "  --words visible (all)     %6.3f s  %6.1f ms/MB\n", all, all * 1e3 / mb
  printf "  --content main            %6.3f s  %6.1f ms/MB  (%.2fx --content all; goal: at most 3x)\n", main, main * 1e3 / mb, main / all
}'
