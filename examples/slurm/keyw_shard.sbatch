#!/usr/bin/env bash
# One shard of a keyw-batch run as one task of a Slurm job array: task i analyses the
# pages that WORKDIR/shards/NNNN names (i in KEYW_SHARD_DIGITS digits, 4 by default;
# NUL-separated paths, as submit.sh writes them) and writes WORKDIR/shards/NNNN.part for
# keyw_merge.sbatch.
# With ARCHIVE=1 the list names archives (keyw-batch --archive), one per task.
#
#   sbatch --array=0-3 keyw_shard.sbatch WORKDIR [FOLDER]
#
# FOLDER only names the run on the report page. KEYW_BATCH: the command (default
# keyw-batch). Exit status 3 (input left out, each named on standard error) still
# leaves a whole part, so the task counts as done and the merge, which tells the same
# messages again, ends with 3 instead.
#SBATCH --job-name=keyw-shard
#SBATCH --ntasks=1
set -euo pipefail

work=$1
shift
task=$(printf '%0*d' "${KEYW_SHARD_DIGITS:-4}" "${SLURM_ARRAY_TASK_ID:?run me as a task of a job array}")
archive=()
[[ "${ARCHIVE:-}" == 1 ]] && archive=(--archive)
"${KEYW_BATCH:-keyw-batch}" --quiet -0 "${archive[@]}" --files-from "$work/shards/$task" \
  --part "$work/shards/$task.part" -- "$@" || [[ $? -eq 3 ]]
