#!/usr/bin/env bash
# examples/slurm/submit.sh with a stand-in for sbatch that runs the jobs at once: a tree
# in 3 shards whose FOLDER begins with "-" merges into one run's report, and 10,002
# archives (with a stand-in for keyw-batch) give parts of one width that the merge's
# glob takes all of, in order, the 10,001st included.
#   slurm_submit_test.sh KEYW_BATCH SOURCE_DIR
set -euo pipefail
keyw_batch=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d /tmp/keyw-slurm-submit-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# sbatch: an array's tasks 0 to 9 when it has no more, else 0, 9999, 10000 and the last;
# a job id on standard output, as --parsable gives it.
mkdir -p "$work/bin"
cat > "$work/bin/sbatch" << 'SBATCH'
#!/usr/bin/env bash
array=""
while [[ $# -gt 0 && "$1" == --* ]]; do
  [[ "$1" == --array=* ]] && array=${1#--array=0-}
  shift
done
script=$1
shift
if [[ -z "$array" ]]; then
  bash "$script" "$@" > "$STAND_IN_LOG" 2>&1
  exit
fi
tasks=$(seq 0 "$array")
((array < 10)) || tasks="0 9999 10000 $array"
for task in $tasks; do SLURM_ARRAY_TASK_ID=$task bash "$script" "$@"; done
echo 1
SBATCH
chmod +x "$work/bin/sbatch"
export PATH="$work/bin:$PATH"

# A tree whose name begins with "-": every command must get it after "--".
mkdir -p "$work/-site/b"
for i in 1 2 3 4 5; do printf '<p>words here %s topic%s</p>' "$i" "$((i % 2))" > "$work/-site/b/p$i.htm"; done
cd "$work"
"$keyw_batch" --quiet --output "$work/one.txt" -- -site
STAND_IN_LOG=$work/merge.log KEYW_BATCH=$keyw_batch \
  bash "$source_dir/examples/slurm/submit.sh" tree 3 -site "$work/tree" --output "$work/merged.txt" > /dev/null ||
  fail "submit.sh tree: $(cat "$work/merge.log" 2> /dev/null)"
cmp "$work/one.txt" "$work/merged.txt" || fail "the merged report differs from one run's"

# keyw-batch: writes the part it is given; the merge lists its parts' names.
cat > "$work/bin/keyw-stand-in" << 'STANDIN'
#!/usr/bin/env bash
if [[ "$1" == merge ]]; then
  printf '%s\n' "$@" | sed 's|.*/||'
  exit
fi
while [[ $# -gt 0 ]]; do
  [[ "$1" == --part ]] && : > "$2"
  shift
done
STANDIN
chmod +x "$work/bin/keyw-stand-in"
seq -f 'crawl%g.warc.gz' 0 10001 > "$work/archives.lst"
STAND_IN_LOG=$work/merged.lst KEYW_BATCH=$work/bin/keyw-stand-in \
  bash "$source_dir/examples/slurm/submit.sh" archives "$work/archives.lst" "$work/archives" > /dev/null
[[ "$(tr '\n' ' ' < "$work/merged.lst")" == "merge -- 00000.part 09999.part 10000.part 10001.part " ]] ||
  fail "the merge took: $(tr '\n' ' ' < "$work/merged.lst")"
echo "slurm submit: shards of one width, FOLDER after --"
