#!/usr/bin/env bash
# Installs what is missing, builds keyw and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
