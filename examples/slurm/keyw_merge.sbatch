#!/usr/bin/env bash
# The merge of the parts that the tasks of keyw_shard.sbatch wrote into WORKDIR/shards,
# in the shards' order (their numbers of KEYW_SHARD_DIGITS digits, 4 by default), into
# the outputs one keyw-batch run over all their pages writes.
# Submit it with --dependency=afterok on the array, so that it starts once every shard
# is done and never after a failed one.
#
#   sbatch --dependency=afterok:ARRAY_JOB keyw_merge.sbatch WORKDIR [--output FILE --json FILE ...]
#
# KEYW_BATCH: the command (default keyw-batch). Exit status: the merge's (3 when input
# was left out).
#SBATCH --job-name=keyw-merge
#SBATCH --ntasks=1
set -euo pipefail

work=$1
shift
digits=${KEYW_SHARD_DIGITS:-4}
number=$(printf '[0-9]%.0s' $(seq "$digits"))
shopt -s nullglob
# shellcheck disable=SC2206  # the number's pattern is a glob
parts=("$work"/shards/$number.part)
[[ ${#parts[@]} -ge 1 ]] || { echo "$0: no parts in $work/shards" >&2; exit 2; }
exec "${KEYW_BATCH:-keyw-batch}" merge "$@" -- "${parts[@]}"
