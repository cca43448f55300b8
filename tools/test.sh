#!/usr/bin/env bash
# Installs what is missing, builds quorvel and runs every test headless.
# Each test that needs an X server or an audio server starts its own.
# Usage: tools/test.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)

tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON \
  -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
