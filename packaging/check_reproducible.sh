#!/usr/bin/env bash
# Builds the Debian package twice, from the given build tree and from a copy of the
# sources in another folder, and compares the two byte for byte. Both use one
# SOURCE_DATE_EPOCH: the caller's, else the time of the last commit.
#   packaging/check_reproducible.sh [BUILD_DIR]      (default: build)
# With KEYW_KEEP_COPY set, the copy and its build stay in /tmp for a closer look.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(cd "${1:-build}" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
options=(
  -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE)"
  -DKEYW_MAINTAINER="$(cache_value KEYW_MAINTAINER)"
  -DKEYW_SCREENSHOT_URL="$(cache_value KEYW_SCREENSHOT_URL)"
  -DKEYW_BUILD_GUI="$(cache_value KEYW_BUILD_GUI)"
  -DKEYW_BUILD_TESTS=OFF -DKEYW_BUILD_BENCH=OFF
)

other=$(mktemp -d /tmp/keyw-reproducible.XXXXXX)
[ -n "${KEYW_KEEP_COPY:-}" ] || trap 'rm -rf "$other"' EXIT
# The sources as they are in this tree (committed or not), without what git ignores.
mkdir "$other/keyw-src"
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$source_dir" --null -T - -cf - | tar -C "$other/keyw-src" -xf -
cmake -S "$other/keyw-src" -B "$other/build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$other/build" -j"$(nproc)" >/dev/null

cmake --build "$build_dir" -j"$(nproc)" >/dev/null
packages=()
for dir in "$build_dir" "$other/build"; do
  rm -f "$dir"/keyw_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  packages+=("$(ls "$dir"/keyw_*.deb)")
done
sha256sum "${packages[@]}"
if cmp "${packages[@]}"; then
  echo "the two packages are the same"
else
  echo "the two packages differ:" >&2
  for i in 0 1; do
    mkdir "$other/unpacked$i"
    dpkg-deb -e "${packages[$i]}" "$other/unpacked$i/DEBIAN"
    dpkg-deb -x "${packages[$i]}" "$other/unpacked$i"
  done
  diff -r "$other/unpacked0" "$other/unpacked1" >&2 || true
  exit 1
fi
