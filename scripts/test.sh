#!/usr/bin/env bash
# Installs what is missing, builds keyw and runs every test, three times over:
#   build/       the ordinary build, every test;
#   build-asan/  built with AddressSanitizer and UndefinedBehaviorSanitizer, every test
#                again (the window tests included);
#   build-fuzz/  the fuzz targets, built with clang, each run once over its committed
#                inputs (no open-ended fuzzing here; see tests/fuzz/CMakeLists.txt);
# then the Debian package of build/ is made and checked (packaging/check_*.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"

# Sanitizers, leak checking included (the window tests leave no leak behind, so no
# suppression is needed).
bash scripts/build.sh build-asan -DKEYW_SANITIZE=ON -DKEYW_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# Fuzz targets over their corpora.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEYW_FUZZ=ON -DKEYW_BUILD_GUI=OFF -DKEYW_BUILD_BENCH=OFF
cmake --build build-fuzz --target keyw_fuzz_targets -j"$(nproc)"
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j"$(nproc)"

# The Debian package of the ordinary build, checked as a distribution would check it,
# and built once more from a copy of the sources in another folder: the two must be
# the same byte for byte.
bash packaging/check_package.sh build
bash packaging/check_reproducible.sh build
