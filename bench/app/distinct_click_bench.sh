#!/usr/bin/env bash
# One click in the window on a page of distinct words: every word of such a page is
# counted once, so the single-file view holds as many words, memo characters and count
# entries as the page allows. Makes pages of distinct nine-letter words (56 MB and
# 224 MB by default, as bench/batch/distinct_page_bench.sh makes them) and prints, for
# each, the peak resident memory of the whole run (as /usr/bin/time -v reports it,
# against the page's size) and the click's wall and CPU time, through the window's own
# handler (single_view_bench). Goal: within 6x the page.
#
#   bench/app/distinct_click_bench.sh [SINGLE_VIEW_BENCH [MEGABYTES...]]
#
# SINGLE_VIEW_BENCH defaults to build/bench/app/single_view_bench in this repository.
# WORK=DIR keeps the pages in DIR (made once, reused by later runs); otherwise they go
# in a temporary folder. Each run also prints a digest of what the click left (memo,
# tables, report, progress bar), for comparing two builds.
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/distinct_pages.sh
. "$repo/bench/distinct_pages.sh"
distinct_pages_setup distinct_click_bench "$repo/build/bench/app/single_view_bench" "$@"
bench=$exe

echo "single_view_bench: $bench"
printf '%-8s %10s %8s %9s %9s  %s\n' page "peak MB" "x page" "click s" "cpu s" "outputs"
for mb in "${sizes[@]}"; do
  page=$work/site$mb/page.htm
  mkdir -p "$work/site$mb"
  if [ ! -s "$page" ]; then make_page "$mb" > "$page"; fi
  page_bytes=$(stat -c %s "$page")
  QT_QPA_PLATFORM=offscreen /usr/bin/time -v -o "$work/time" "$bench" page "$page" > "$work/out" 2> "$work/err" || {
    echo "distinct_click_bench: single_view_bench failed on $page:" >&2
    cat "$work/err" >&2
    exit 1
  }
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  read -r click cpu < <(sed -n 's/.*click \([0-9.]*\) s (cpu \([0-9.]*\) s).*/\1 \2/p' "$work/out")
  outputs=$(sed -n 's/^outputs //p' "$work/out")
  awk -v mb="$mb" -v kb="$kb" -v page="$page_bytes" -v c="$click" -v u="$cpu" -v o="$outputs" 'BEGIN {
    printf "%-8s %10.0f %8.1f %9.2f %9.2f  %s\n", mb " MB", kb / 1024, kb * 1024 / page, c, u, o
  }'
done
