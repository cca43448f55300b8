#!/usr/bin/env bash
# Soak: quorvel's application object (the live probe) for a long run on a
# private Xvfb and a private audio server whose virtual microphone hears a
# changing signal, frames unpaced. Prints the overload lines it printed,
# resident memory over the run, the audio callback's CPU time per block and
# frame and block counts; fails on any overload line (PulseAudio and
# PipeWire), on any other output, or on an exit status other than 0.
# Usage: tools/soak.sh [seconds] [pulseaudio|pipewire|jack] [build-dir]
#        (default: 600, pulseaudio, build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
server=${2:-pulseaudio}
build=${3:-build}

tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel_soak >/dev/null
exec "$build/tests/audio/quorvel_soak" "$seconds" "$server"
