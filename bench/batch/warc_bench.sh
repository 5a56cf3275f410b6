#!/usr/bin/env bash
# A web archive against the same pages as files: makes a WARC of a large tree (by
# default the Rust documentation that rustup installs), one response record per page
# found, in the order keyw-batch finds them, with a gzip member per record, as crawlers
# write them. Then times reading it back (zcat alone, the pages as files, the WARC) and
# checks that the WARC's report is the files' report byte for byte: the records' URIs
# end in the files' names. On a machine that others share, wall time follows their load;
# CPU time shows the work.
#
#   bench/batch/warc_bench.sh [KEYW_BATCH [ROOT]]
#
# JOBS=N passes --jobs N to both runs. KEEP=FILE keeps the WARC made (and makes it only
# when FILE does not exist yet).
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench_args.sh
source "$repo/bench/batch/bench_args.sh"
bench_args warc_bench "${1:-}" "${2:-}" "$repo/build/batch/keyw-batch"

out=$(mktemp -d -t keyw-warc-bench.XXXXXX)
trap 'rm -rf -- "$out"' EXIT
warc=${KEEP:-$out/pages.warc.gz}

# Prints "wall cpu peak" of the command's run: seconds, and its largest resident set in MB.
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$out/time" "$@" || [ $? -eq 3 ]
  awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$out/time"
}

echo "tree: $root"
"$keyw_batch" --quiet --list -0 "$root" > "$out/pages.lst"
pages=$(tr -cd '\0' < "$out/pages.lst" | wc -c)
if [ ! -e "$warc" ]; then
  python3 - "$root" "$out/pages.lst" "$warc" <<'EOF'
import gzip, sys, os
root, listing, target = sys.argv[1], sys.argv[2], sys.argv[3]
prefix = root.rstrip('/') + '/'
with open(listing, 'rb') as f:
    paths = [p for p in f.read().split(b'\0') if p]
with open(target, 'wb') as out:
    for path in paths:
        with open(path, 'rb') as page:
            body = page.read()
        relative = path[len(prefix):] if path.startswith(prefix.encode()) else path
        kind = b'text/plain' if path.lower().endswith(b'.txt') else b'text/html'
        http = (b'HTTP/1.1 200 OK\r\nContent-Type: ' + kind + b'; charset=utf-8\r\nContent-Length: ' +
                str(len(body)).encode() + b'\r\n\r\n' + body)
        record = (b'WARC/1.1\r\nWARC-Type: response\r\nWARC-Target-URI: http://localhost/' + relative +
                  b'\r\nContent-Type: application/http; msgtype=response\r\nContent-Length: ' +
                  str(len(http)).encode() + b'\r\n\r\n' + http + b'\r\n\r\n')
        out.write(gzip.compress(record, compresslevel=6, mtime=0))
EOF
fi
echo "warc: $(du -b "$warc" | cut -f1) B, $pages responses (gzip per record)"

# Warm the caches of the tree and of the WARC.
cat "$warc" > /dev/null
"$keyw_batch" --quiet --files-from "$out/pages.lst" -0 --output /dev/null > /dev/null || true

# shellcheck disable=SC2016
read -r zcat_wall zcat_cpu _ < <(timed sh -c 'zcat "$1" > /dev/null' sh "$warc")
read -r files_wall files_cpu files_peak < <(timed "$keyw_batch" --quiet "${jobs_args[@]}" --files-from "$out/pages.lst" -0 \
  --output "$out/files.txt")
read -r warc_wall warc_cpu warc_peak < <(timed "$keyw_batch" --quiet "${jobs_args[@]}" --archive --output "$out/warc.txt" \
  "$warc")
cmp -s "$out/files.txt" "$out/warc.txt" || { echo "warc_bench: the WARC's report differs from the files'" >&2; exit 1; }
echo "reports identical"
printf 'zcat alone:              wall %6.2f s  cpu %6.2f s\n' "$zcat_wall" "$zcat_cpu"
printf 'pages as files:          wall %6.2f s  cpu %6.2f s  peak %5d MB\n' "$files_wall" "$files_cpu" "$files_peak"
printf 'pages from the WARC:     wall %6.2f s  cpu %6.2f s  peak %5d MB\n' "$warc_wall" "$warc_cpu" "$warc_peak"
printf 'WARC over files + zcat:  wall %+6.2f s  cpu %+6.2f s\n' \
  "$(awk -v w="$warc_wall" -v f="$files_wall" -v z="$zcat_wall" 'BEGIN { print w - f - z }')" \
  "$(awk -v w="$warc_cpu" -v f="$files_cpu" -v z="$zcat_cpu" 'BEGIN { print w - f - z }')"
