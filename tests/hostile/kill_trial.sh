#!/usr/bin/env bash
# Kills keyw-batch at random moments, many of them inside the report's write, and
# checks after each kill that the report is whole (the old one or the new one), that the
# keyword rows (--tsv, written as the files are analysed) are whole or not there, and
# that no other file was left beside them. Run by hand; prints the figures.
#
#   tests/hostile/kill_trial.sh [KEYW_BATCH] [TRIALS]
set -u
batch=${1:-build/batch/keyw-batch}
trials=${2:-300}
work=$(mktemp -d /tmp/keyw-kill-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A site whose report is a few megabytes (every page has 1,000 words that occur 4 times,
# so all stand in its report line), so that the write takes a while.
mkdir -p "$work/site" "$work/out"
python3 - "$work/site" <<'PY'
import sys
for i in range(300):
    words = " ".join(f"word{i}x{j}" for j in range(1000))
    open(f"{sys.argv[1]}/p{i}.htm", "w").write("<p>" + (words + " ") * 4 + "</p>")
PY
"$batch" --quiet --jobs 1 --output "$work/old.txt" "$work/site" || exit 1
cp "$work/old.txt" "$work/out/keyw.txt"
"$batch" --quiet --jobs 1 --output "$work/new.txt" --tsv "$work/new.tsv" "$work/site" || exit 1
# The same tree gives the same report; make the old one differ so that both can be told.
printf 'old report\r\n' > "$work/old.txt"
cp "$work/old.txt" "$work/out/keyw.txt"

# How long a whole run takes, to spread the kill moments over it and over its end.
start=$(date +%s%N)
"$batch" --quiet --jobs 1 --output "$work/probe.txt" "$work/site"
run_ns=$(( $(date +%s%N) - start ))

whole_old=0; whole_new=0; broken=0; left=0; left_bytes=0; rows_whole=0; rows_none=0; rows_broken=0
signals=(KILL TERM INT)
for trial in $(seq 1 "$trials"); do
  sig=${signals[$((trial % 3))]}
  # Half the kills anywhere in the run, half in its last fifth (where the write is).
  if (( trial % 2 )); then delay_ns=$(( RANDOM * run_ns / 32768 ));
  else delay_ns=$(( run_ns * 4 / 5 + RANDOM * run_ns / 5 / 32768 )); fi
  "$batch" --quiet --jobs 2 --output "$work/out/keyw.txt" --tsv "$work/out/rows.tsv" "$work/site" &
  pid=$!
  sleep "$(printf '%d.%09d' $((delay_ns / 1000000000)) $((delay_ns % 1000000000)))"
  kill -s "$sig" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if cmp -s "$work/out/keyw.txt" "$work/old.txt"; then whole_old=$((whole_old + 1));
  elif cmp -s "$work/out/keyw.txt" "$work/new.txt"; then whole_new=$((whole_new + 1));
  else broken=$((broken + 1)); fi
  if [ ! -e "$work/out/rows.tsv" ]; then rows_none=$((rows_none + 1));
  elif cmp -s "$work/out/rows.tsv" "$work/new.tsv"; then rows_whole=$((rows_whole + 1));
  else rows_broken=$((rows_broken + 1)); fi
  rm -f "$work/out/rows.tsv"
  for f in "$work/out"/* "$work/out"/.[!.]*; do
    [ -e "$f" ] || continue
    [ "$f" = "$work/out/keyw.txt" ] && continue
    left=$((left + 1)); left_bytes=$((left_bytes + $(stat -c %s "$f"))); rm -f "$f"
  done
  cp "$work/old.txt" "$work/out/keyw.txt"
done
echo "run: $((run_ns / 1000000)) ms; trials: $trials (SIGKILL, SIGTERM, SIGINT in turn)"
echo "old report whole: $whole_old; new report whole: $whole_new; broken: $broken"
echo "keyword rows whole: $rows_whole; not written: $rows_none; broken: $rows_broken"
echo "files left beside the outputs: $left ($left_bytes bytes)"
