#!/usr/bin/env bash
# Sound-to-readout latency: builds quorvel_bench_latency and runs it, which
# starts a private Xvfb and a private audio server with a looped tone as the
# microphone and prints the median and 99th percentile from a block's
# arrival in the audio callback to the first buffer swap that shows it.
# Usage: tools/latency.sh [seconds] [pulseaudio|pipewire] [build-dir]
#        (default: 30, pulseaudio, build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
server=${2:-pulseaudio}
build=${3:-build}

tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel_bench_latency >/dev/null
exec "$build/bench/quorvel_bench_latency" "$seconds" "$server"
