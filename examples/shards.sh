#!/usr/bin/env bash
# Analyses FOLDER in N shards that GNU parallel runs side by side, then merges the parts
# into the outputs one keyw-batch run over the whole folder writes, byte for byte.
#
#   examples/shards.sh N FOLDER WORKDIR [merge options: --output FILE --json FILE ...]
#
# WORKDIR receives the list of found files, the shards and their parts. Set
# KEYW_BATCH to the command to run (default: keyw-batch) and SSHLOGIN to spread the
# shards over other hosts (GNU parallel's --sshlogin, e.g. "4/host1,4/host2,:"): every
# host then needs keyw-batch, and FOLDER and WORKDIR at the same paths (shared storage).
# Exit status: the merge's (3 when input was left out).
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 N FOLDER WORKDIR [merge options]" >&2
  exit 2
fi
n=$1 folder=$2 work=$3
shift 3
keyw_batch=${KEYW_BATCH:-keyw-batch}

mkdir -p "$work/shards"
rm -f "$work"/shards/*
# The found paths, NUL-separated since names may hold line breaks. Exit status 3 only
# says a folder was passed over; the search's message stands on standard error.
"$keyw_batch" --list -0 -- "$folder" >"$work/files.lst" || [[ $? -eq 3 ]]
# N contiguous shards that keep the order of finding (l/N never splits a path), their
# numbers of one width so that the merge's glob takes them in order.
last=$((n - 1))
digits=$((${#last} > 4 ? ${#last} : 4))
split -n "l/$n" -t '\0' -d -a "$digits" "$work/files.lst" "$work/shards/"

# One part per shard. A shard's exit status 3 (input left out) is told again by the
# merge, which also exits with it.
printf '%s\0' "$work"/shards/* |
  parallel --will-cite -0 --halt now,fail=1 ${SSHLOGIN:+--sshlogin "$SSHLOGIN"} \
    "$(printf '%q' "$keyw_batch")" --quiet -0 --files-from {} --part {}.part -- "$(printf '%q' "$folder")" \
    '||' '[ $? -eq 3 ]'

"$keyw_batch" merge "$@" -- "$work"/shards/*.part
