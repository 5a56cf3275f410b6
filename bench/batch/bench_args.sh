# Sourced by the batch benchmarks: finds keyw-batch and the tree to measure, and sets
#   keyw_batch  the command (the first argument, else the first of the default paths given)
#   root        the tree (the second argument, else the first rustup toolchain's documentation)
#   jobs_args   --jobs N when JOBS=N is set
# Usage: bench_args NAME "$1" "$2" DEFAULT_KEYW_BATCH...
bench_args() {
  local name=$1 given_batch=$2 given_root=$3 candidate
  shift 3
  keyw_batch=$given_batch
  if [ -z "$keyw_batch" ]; then
    for candidate in "$@"; do
      if [ -x "$candidate" ]; then
        keyw_batch=$candidate
        break
      fi
    done
  fi
  if [ -z "$keyw_batch" ] || [ ! -x "$keyw_batch" ]; then
    echo "$name: no keyw-batch executable; build it or name it as the first argument" >&2
    exit 2
  fi
  root=$given_root
  if [ -z "$root" ]; then
    for candidate in "$HOME"/.rustup/toolchains/*/share/doc/rust/html; do
      if [ -d "$candidate" ]; then
        root=$candidate
        break
      fi
    done
  fi
  if [ -z "$root" ] || [ ! -d "$root" ]; then
    echo "$name: no documentation tree; install a rustup toolchain or name a folder" >&2
    exit 2
  fi
  jobs_args=()
  if [ -n "${JOBS:-}" ]; then jobs_args=(--jobs "$JOBS"); fi
}
