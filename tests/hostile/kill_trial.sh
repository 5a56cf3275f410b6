#!/usr/bin/env bash
# Kills keyw-batch at random moments, many of them inside the outputs' writes, and
# checks after each kill that every output (the report, the JSON account, the corpus
# list, the keyword rows, the report page, the keyness list, the phrases and the
# concordance) is whole, the old one or the new one, and what is left beside them. Half the trials kill a run, half a merge of two parts.
# A SIGKILL between linking a finished output in and renaming it over the old one can
# leave a temporary name (".keyw-PID-..."): the trial counts those, ages them and checks
# that the next run in that folder removes them. Run by hand; prints the figures.
#
#   tests/hostile/kill_trial.sh [KEYW_BATCH] [TRIALS]
set -u
batch=${1:-build/batch/keyw-batch}
trials=${2:-300}
work=$(mktemp -d /tmp/keyw-kill-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A site whose outputs are a few megabytes (every page has 1,000 words that occur 4
# times, so all stand in its report line), so that the writes take a while.
mkdir -p "$work/site" "$work/out" "$work/new"
python3 - "$work/site" <<'PY'
import sys
for i in range(300):
    words = " ".join(f"word{i}x{j}" for j in range(1000))
    open(f"{sys.argv[1]}/p{i}.htm", "w").write("<p>" + (words + " ") * 4 + "</p>")
PY
names=(keyw.txt keyw.json corpus.tsv rows.tsv page.html keyness.tsv phrases.tsv places.tsv)
outputs() {  # the eight outputs into folder $1
  echo --output "$1/keyw.txt" --json "$1/keyw.json" --corpus "$1/corpus.tsv" --tsv "$1/rows.tsv" --html "$1/page.html" \
    --reference "$work/reference.tsv" --keyness "$1/keyness.tsv" --phrases "$1/phrases.tsv" --concordance "$1/places.tsv"
}
counted=(--ngrams 2 --kwic word7x7)  # what a part must hold for the phrases and the concordance
"$batch" --list -0 "$work/site" > "$work/list" || exit 1
python3 - "$work/list" <<'PY'
import sys
paths = open(sys.argv[1], "rb").read().split(b"\0")[:-1]
half = len(paths) // 2
open(sys.argv[1] + "1", "wb").write(b"".join(p + b"\0" for p in paths[:half]))
open(sys.argv[1] + "2", "wb").write(b"".join(p + b"\0" for p in paths[half:]))
PY
# The keyness list's reference: the corpus list of the site's first half.
"$batch" --quiet -0 --files-from "$work/list1" --output "$work/reference.txt" --corpus "$work/reference.tsv" \
  "$work/site" || exit 1
"$batch" --quiet --jobs 1 "${counted[@]}" $(outputs "$work/new") "$work/site" || exit 1
"$batch" --quiet -0 --files-from "$work/list1" "${counted[@]}" --part "$work/a.part" "$work/site" || exit 1
"$batch" --quiet -0 --files-from "$work/list2" "${counted[@]}" --part "$work/b.part" "$work/site" || exit 1
mkdir -p "$work/merged"
"$batch" merge --quiet $(outputs "$work/merged") "$work/a.part" "$work/b.part" || exit 1
for n in "${names[@]}"; do cmp -s "$work/new/$n" "$work/merged/$n" || { echo "merge differs from the run: $n"; exit 1; }; done

reset_old() {
  for n in "${names[@]}"; do printf 'old %s\n' "$n" > "$work/out/$n"; done
}
# How long a whole run and a whole merge take, to spread the kill moments over them.
time_ns() { local start; start=$(date +%s%N); "$@" >/dev/null 2>&1; echo $(( $(date +%s%N) - start )); }
reset_old
run_ns=$(time_ns "$batch" --quiet --jobs 2 "${counted[@]}" $(outputs "$work/out") "$work/site")
reset_old
merge_ns=$(time_ns "$batch" merge --quiet $(outputs "$work/out") "$work/a.part" "$work/b.part")

whole_old=0; whole_new=0; broken=0; left=0; left_other=0
signals=(KILL TERM INT)
for trial in $(seq 1 "$trials"); do
  reset_old
  sig=${signals[$((trial % 3))]}
  if (( trial % 2 )); then total=$run_ns; else total=$merge_ns; fi
  # Half the kills anywhere, half in the last fifth (where the outputs are put in place).
  if (( (trial / 2) % 2 )); then delay_ns=$(( RANDOM * total / 32768 ));
  else delay_ns=$(( total * 4 / 5 + RANDOM * total / 5 / 32768 )); fi
  if (( trial % 2 )); then
    "$batch" --quiet --jobs 2 "${counted[@]}" $(outputs "$work/out") "$work/site" 2>/dev/null &
  else
    "$batch" merge --quiet $(outputs "$work/out") "$work/a.part" "$work/b.part" 2>/dev/null &
  fi
  pid=$!
  sleep "$(printf '%d.%09d' $((delay_ns / 1000000000)) $((delay_ns % 1000000000)))"
  kill -s "$sig" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for n in "${names[@]}"; do
    if [ "$(cat "$work/out/$n")" = "old $n" ]; then whole_old=$((whole_old + 1));
    elif cmp -s "$work/out/$n" "$work/new/$n"; then whole_new=$((whole_new + 1));
    else broken=$((broken + 1)); echo "broken: trial $trial, $n"; fi
  done
  for f in "$work/out"/* "$work/out"/.[!.]*; do
    [ -e "$f" ] || continue
    case "${f##*/}" in keyw.txt|keyw.json|corpus.tsv|rows.tsv|page.html|keyness.tsv|phrases.tsv|places.tsv) continue ;; esac
    case "${f##*/}" in
      .keyw-"$pid"-*) left=$((left + 1)); touch -d '2 minutes ago' "$f" ;;  # aged for the next run
      *) left_other=$((left_other + 1)); echo "left: trial $trial, ${f##*/}"; rm -f "$f" ;;
    esac
  done
done
# The next run in the folder removes what the kills left.
"$batch" --quiet "${counted[@]}" $(outputs "$work/out") "$work/site" || exit 1
remaining=$(find "$work/out" -name '.keyw-*' | wc -l)
echo "run: $((run_ns / 1000000)) ms, merge: $((merge_ns / 1000000)) ms; trials: $trials (run and merge in turn; SIGKILL, SIGTERM, SIGINT in turn)"
echo "outputs whole and old: $whole_old; whole and new: $whole_new; broken: $broken (of $((trials * ${#names[@]})))"
echo "temporary names left by SIGKILL: $left, left after the next run: $remaining; other files left: $left_other"
(( broken == 0 && left_other == 0 && remaining == 0 ))
