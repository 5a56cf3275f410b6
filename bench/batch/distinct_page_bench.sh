#!/usr/bin/env bash
# What a page of distinct words costs keyw-batch: every word of such a page is a corpus
# word, so the corpus outputs and a part hold as many words as the page has. Makes pages
# of distinct nine-letter words (56 MB and 224 MB by default) and prints, for each, the
# peak resident memory (as /usr/bin/time -v reports it) and the time of: the report
# alone, --corpus, --html, --part, and a merge of that part into the report and the
# corpus list; with each figure against the page's size and the report alone's CPU
# time (user and system: on a shared machine wall time follows the others' load).
# Goal: --corpus, --html and --part within 6x the page and 2x the report's time.
#
#   bench/batch/distinct_page_bench.sh [KEYW_BATCH [MEGABYTES...]]
#
# KEYW_BATCH defaults to build/batch/keyw-batch in this repository. WORK=DIR keeps the
# pages in DIR (made once, reused by later runs); otherwise they go in a temporary folder.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/distinct_pages.sh
. "$repo/bench/distinct_pages.sh"
distinct_pages_setup distinct_page_bench "$repo/build/batch/keyw-batch" "$@"
keyw_batch=$exe

# Runs keyw-batch with the given arguments; prints "wall_seconds cpu_seconds peak_kilobytes".
measure() {
  /usr/bin/time -v -o "$work/time" "$keyw_batch" "$@" > /dev/null 2> "$work/err" || {
    local status=$?
    if [ "$status" -ne 3 ]; then
      echo "distinct_page_bench: keyw-batch $* failed ($status):" >&2
      cat "$work/err" >&2
      exit 1
    fi
  }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.2f %.2f %d\n", s, cpu, kb }' "$work/time"
}

echo "keyw-batch: $keyw_batch"
printf '%-8s %-14s %10s %8s %9s %9s %8s\n' page run "peak MB" "x page" "wall s" "cpu s" "x report"
for mb in "${sizes[@]}"; do
  site=$work/site$mb
  mkdir -p "$site"
  if [ ! -s "$site/page.htm" ]; then make_page "$mb" > "$site/page.htm"; fi
  page_bytes=$(stat -c %s "$site/page.htm")
  printf '%s/page.htm\n' "$site" > "$work/list$mb"
  out=$work/out$mb
  mkdir -p "$out"
  report_seconds=
  run() {
    local name=$1
    shift
    local wall cpu kb
    read -r wall cpu kb < <(measure "$@")
    if [ -z "$report_seconds" ]; then report_seconds=$cpu; fi
    awk -v n="$name" -v mb="$mb" -v w="$wall" -v c="$cpu" -v kb="$kb" -v page="$page_bytes" -v r="$report_seconds" 'BEGIN {
      printf "%-8s %-14s %10.0f %8.1f %9.2f %9.2f %8.1f\n", mb " MB", n, kb / 1024, kb * 1024 / page, w, c, (r > 0 ? c / r : 0)
    }'
  }
  run "report alone" --quiet --output "$out/r.txt" "$site"
  run "--corpus" --quiet --output "$out/r.txt" --corpus "$out/c.tsv" "$site"
  run "--html" --quiet --output "$out/r.txt" --html "$out/p.html" "$site"
  run "--part" --quiet --part "$out/a.part" --files-from "$work/list$mb" "$site"
  run "merge" merge --quiet --output "$out/m.txt" --corpus "$out/m.tsv" "$out/a.part"
  echo "part: $(stat -c %s "$out/a.part") bytes"
  rm -f "$out"/*
done
