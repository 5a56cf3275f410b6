#!/usr/bin/env bash
# A one-machine Slurm cluster in a temporary folder, and submit.sh on it: munged,
# slurmctld and slurmd run on this host with their configuration, key, state and logs
# in the folder (SLURM_CONF points the commands there), so nothing of the machine's own
# configuration is read or changed. The Rust documentation tree (the stable toolchain's
# when there is one, or ROOT) goes through the job array in 4 shards and the merge that
# waits for it; the five outputs must equal one run's byte for byte. Every daemon started here is stopped again, and one line tells
# the result; the exit status is non-zero on any difference or failure.
#
#   examples/slurm/local_cluster_test.sh [KEYW_BATCH [ROOT]]
#
# Run as root: the daemons run as root. When slurm-wlm or munge is missing it is
# installed with apt-get (the packages' own services are not started or configured).
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
keyw_batch=$(realpath "${1:-$repo/build/batch/keyw-batch}")
root=${2:-}
if [[ -z "$root" ]]; then
  for candidate in "$HOME"/.rustup/toolchains/stable-*/share/doc/rust/html "$HOME"/.rustup/toolchains/*/share/doc/rust/html; do
    [[ -d "$candidate" ]] && { root=$candidate; break; }
  done
fi
shards=4
say() { echo "local_cluster_test: $*"; }
[[ -x "$keyw_batch" ]] || { say "FAILED: no keyw-batch at $keyw_batch"; exit 2; }
[[ -d "$root" ]] || { say "FAILED: no tree to analyse (give ROOT)"; exit 2; }
[[ "$(id -u)" -eq 0 ]] || { say "FAILED: run as root (the daemons run as root)"; exit 2; }

if ! command -v slurmctld > /dev/null || ! command -v slurmd > /dev/null || ! command -v sbatch > /dev/null ||
  ! command -v munged > /dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge > /dev/null
fi

tmp=$(mktemp -d -t keyw-slurm.XXXXXX)
chmod 700 "$tmp"
pids=()
stop_daemons() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null || true
  done
  pids=()
}
cleanup() {
  stop_daemons
  [[ -n "${KEEP_TMP:-}" ]] || rm -rf -- "$tmp"
}
trap cleanup EXIT
fail() {
  say "FAILED: $*"
  for log in "$tmp"/*.log "$tmp"/work/*.log; do
    [[ -f "$log" ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# munge, with a key and socket of its own.
mkdir -p "$tmp/munge"
chmod 700 "$tmp/munge"
head -c 1024 /dev/urandom > "$tmp/munge/munge.key"
chmod 400 "$tmp/munge/munge.key"
socket=$tmp/munge/munge.socket
munged --foreground --force --socket="$socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/munge.seed" > "$tmp/munged.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S "$socket" ]] && break; sleep 0.1; done
[[ -S "$socket" ]] || fail "munged did not start"

# Two ports no one listens on, for slurmctld and slurmd.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    (echo > "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return; }
  done
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
[[ "$slurmd_port" != "$ctld_port" ]] || slurmd_port=$((ctld_port + 1))
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$tmp/state" "$tmp/spool"
cat > "$tmp/slurm.conf" << EOF
ClusterName=keywtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
: > "$tmp/plugstack.conf"
export SLURM_CONF=$tmp/slurm.conf

slurmctld -D -i -f "$SLURM_CONF" > "$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" > "$tmp/slurmd.out" 2>&1 &
pids+=($!)
ready=
for _ in $(seq 300); do
  if sinfo -h -o '%T' 2> /dev/null | grep -qx 'idle'; then ready=1; break; fi
  sleep 0.2
done
[[ -n "$ready" ]] || fail "the node did not come up"

# The reference: one run over the whole tree.
out=$tmp/out
mkdir -p "$out"
outputs() {
  echo --output "$out/$1.txt" --json "$out/$1.json" --corpus "$out/$1.corpus" --tsv "$out/$1.tsv" --html "$out/$1.html"
}
# shellcheck disable=SC2046
"$keyw_batch" --quiet $(outputs one) "$root" || [[ $? -eq 3 ]] || fail "the one run failed"

# The array of shards and the merge, through Slurm.
started=$(date +%s)
# shellcheck disable=SC2046
merge_job=$(KEYW_BATCH=$keyw_batch bash "$repo/examples/slurm/submit.sh" tree "$shards" "$root" "$tmp/work" \
  $(outputs merged)) || fail "sbatch refused the jobs"
state=
for _ in $(seq 3000); do
  state=$(scontrol show job "$merge_job" 2> /dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2 || true)
  case "$state" in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE) break ;;
  esac
  sleep 0.2
done
elapsed=$(($(date +%s) - started))
# The merge's exit status 3 (input left out, as in the one run) ends it as FAILED with 3.
exit_code=$(scontrol show job "$merge_job" 2> /dev/null | grep -o ' ExitCode=[0-9]*' | cut -d= -f2 || true)
if [[ "$state" != COMPLETED ]] && ! [[ "$state" == FAILED && "$exit_code" == 3 ]]; then
  fail "the merge job $merge_job ended as ${state:-unknown}"
fi
stop_daemons

differ=()
for extension in txt json corpus tsv html; do
  cmp -s "$out/one.$extension" "$out/merged.$extension" || differ+=(".$extension")
done
pages=$(tr -cd '\0' < "$tmp/work/files.lst" | wc -c)
if [[ ${#differ[@]} -gt 0 ]]; then
  say "FAILED: $shards shards of $pages pages through Slurm differ from one run in ${differ[*]}"
  exit 1
fi
say "OK: $pages pages in a $shards-task Slurm array + afterok merge (${elapsed}s): report, json, corpus, tsv, html identical to one run"
