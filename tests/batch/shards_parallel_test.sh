#!/usr/bin/env bash
# A tree split into four shards with --list -0 and split, the shards analysed through
# GNU parallel on this machine (examples/shards.sh) and merged: every output the same
# bytes as one run over the tree. A truncated part is refused with nothing written.
#   shards_parallel_test.sh KEYW_BATCH SOURCE_DIR
set -euo pipefail
keyw_batch=$1
source_dir=$2
work=$(mktemp -d /tmp/keyw-shards-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=${HOME:-$work}  # GNU parallel keeps its state there

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

site="$work/a site"
mkdir -p "$site/docs/api" "$site/blog" "$site/z"
for i in $(seq 1 23); do
  printf '<html><p>shared words here %s %s topic%s topic%s tab\tin keyword</p></html>' \
    "$i" "$(seq -s ' ' 1 $((i % 7)))" "$((i % 5))" "$((i % 3))" >"$site/docs/api/page$i.html"
done
for i in 1 2 3 4 5; do printf 'blog entry %s shared words shared\n' "$i" >"$site/blog/entry $i.txt"; done
printf '<p>a name with\na line break holds shared words</p>' >"$site/z/line
break.htm"

outputs() {  # the output options, into files named after $1
  echo --output "$work/$1.txt" --json "$work/$1.json" --corpus "$work/$1.corpus" --tsv "$work/$1.tsv" \
    --html "$work/$1.html"
}

# shellcheck disable=SC2046  # the work folder's name holds no blank
"$keyw_batch" --quiet $(outputs one) "$site"
# shellcheck disable=SC2046
KEYW_BATCH=$keyw_batch bash "$source_dir/examples/shards.sh" 4 "$site" "$work/shards" $(outputs merged)

parts=("$work"/shards/shards/*.part)
[[ ${#parts[@]} -eq 4 ]] || fail "expected 4 parts, got ${#parts[@]}"
for extension in txt json corpus tsv html; do
  cmp "$work/one.$extension" "$work/merged.$extension" || fail "merged .$extension differs from one run"
done
grep -q 'break.htm' "$work/one.txt" || fail "the name with a line break is missing"

# The list on standard input gives the same report as the search.
"$keyw_batch" --list -0 "$site" | "$keyw_batch" --quiet --files-from - -0 --output "$work/stdin.txt" "$site"
cmp "$work/one.txt" "$work/stdin.txt" || fail "--files-from - differs"

# A part cut short: refused, and no output written.
head -c -7 "${parts[2]}" >"$work/cut.part"
set +e
"$keyw_batch" merge --output "$work/cut.txt" --html "$work/cut.html" "${parts[0]}" "$work/cut.part" \
  2>"$work/cut.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "merge of a truncated part exited with $status"
grep -q 'is damaged or truncated' "$work/cut.err" || fail "no message for the truncated part"
[[ ! -e "$work/cut.txt" && ! -e "$work/cut.html" ]] || fail "the refused merge wrote an output"
echo "shards through GNU parallel: all outputs identical"
