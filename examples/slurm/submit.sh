#!/usr/bin/env bash
# Submits a keyw-batch run to Slurm as a job array of shards and a merge that waits for
# them (--dependency=afterok), and prints the merge's job id.
#
#   examples/slurm/submit.sh tree N FOLDER WORKDIR [merge options...]
#       FOLDER's found pages in N contiguous shards (their order kept)
#   examples/slurm/submit.sh archives LIST WORKDIR [merge options...]
#       one task per archive that LIST names (one path a line), with --archive
#
# WORKDIR (on storage every node sees) receives the shard lists, the parts and the jobs'
# logs; give the merge's outputs as absolute paths or paths from the current folder,
# where the jobs start. SBATCH_ARGS: more sbatch options for both jobs (a partition,
# --time, --cpus-per-task, ...). KEYW_BATCH: the command on the nodes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# The width of the shards' numbers: 4 digits, more when N shards need them, the same for
# all, so that the merge's glob takes every part and in order.
shard_digits() {
  local last=$(($1 - 1))
  echo $((${#last} > 4 ? ${#last} : 4))
}
keyw_batch=${KEYW_BATCH:-keyw-batch}
mode=${1:-}
case "$mode" in
  tree)
    [[ $# -ge 4 ]] || { echo "usage: $0 tree N FOLDER WORKDIR [merge options]" >&2; exit 2; }
    n=$2 folder=$3 work=$4
    shift 4
    mkdir -p "$work/shards"
    rm -f "$work"/shards/*
    # Exit status 3 only says a folder was passed over; its message stands on standard error.
    "$keyw_batch" --list -0 -- "$folder" > "$work/files.lst" || [[ $? -eq 3 ]]
    digits=$(shard_digits "$n")
    split -n "l/$n" -t '\0' -d -a "$digits" "$work/files.lst" "$work/shards/"
    task_args=("$folder")
    export ARCHIVE=0
    ;;
  archives)
    [[ $# -ge 3 ]] || { echo "usage: $0 archives LIST WORKDIR [merge options]" >&2; exit 2; }
    list=$2 work=$3
    shift 3
    mkdir -p "$work/shards"
    rm -f "$work"/shards/*
    archives=()
    while IFS= read -r archive || [[ -n "$archive" ]]; do
      if [[ -n "$archive" ]]; then archives+=("$archive"); fi
    done < "$list"
    n=${#archives[@]}
    digits=$(shard_digits "$n")
    for i in "${!archives[@]}"; do
      printf -v shard '%0*d' "$digits" "$i"
      printf '%s\0' "${archives[i]}" > "$work/shards/$shard"
    done
    task_args=()
    export ARCHIVE=1
    ;;
  *)
    echo "usage: $0 tree N FOLDER WORKDIR [merge options] | archives LIST WORKDIR [merge options]" >&2
    exit 2
    ;;
esac
[[ "$n" -ge 1 ]] || { echo "$0: nothing to analyse" >&2; exit 2; }
export KEYW_BATCH=$keyw_batch
export KEYW_SHARD_DIGITS=$digits
read -r -a extra <<< "${SBATCH_ARGS:-}"
array=$(sbatch --parsable "${extra[@]}" --array="0-$((n - 1))" --output="$work/shard-%a.log" \
  "$here/keyw_shard.sbatch" "$work" "${task_args[@]}")
array=${array%%;*}
sbatch --parsable "${extra[@]}" --dependency="afterok:$array" --output="$work/merge.log" \
  "$here/keyw_merge.sbatch" "$work" "$@" | cut -d';' -f1
