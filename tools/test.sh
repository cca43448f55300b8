#!/usr/bin/env bash
# Installs what is missing, builds quorvel and runs every test headless:
# the whole suite, then the live audio tests under ThreadSanitizer, then the
# whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Each
# test that needs an X server or an audio server starts its own.
# Usage: tools/test.sh [build-dir]   (sanitizer builds go beside it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)

tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON \
  -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== live audio under ThreadSanitizer"
tools/tsan-live.sh "$build-tsan"
echo "== whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
tools/asan-suite.sh "$build-asan"
