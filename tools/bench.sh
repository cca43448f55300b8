#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them all side by side, printing
# their figures: the analyzer against bare aubio, a frame of quorvel against
# a minimal batched GL baseline, and quorvel's start and memory against a
# bare freeglut window. The window benchmarks run on a private Xvfb (Mesa's
# software renderer); quorvel's audio stream opens on a private PulseAudio
# whose default source is a silent virtual microphone.
# Usage: tools/bench.sh [build-dir] [starts]   (default: build-bench, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
starts=${2:-10}

tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
bench=$PWD/$build/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-XXXXXX")
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
until [[ -s $work/display ]]; do sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

HOME=$work XDG_RUNTIME_DIR=$work PULSE_RUNTIME_PATH=$work/runtime PULSE_STATE_PATH=$work/state \
  env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
  --high-priority=no --disable-shm=yes \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/native" \
  -L "module-null-sink sink_name=mic format=float32le rate=44100 channels=2" 2>"$work/pulse.log" &
pids+=($!)
export PULSE_SERVER=unix:$work/native JACK_NO_START_SERVER=1
until pactl info >/dev/null 2>&1; do sleep 0.1; done
pactl set-default-source mic.monitor

echo "== processAudio against the bare aubio call"
"$bench/quorvel_bench_analyzer" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_color=false

echo "== one frame: strip, 256 lines and readout, unpaced"
# quorvel opens its font from the launcher's working directory.
ours=$(cd "$build/share/quorvel/apps/quorvel/bin" && "$bench/quorvel_bench_frame" 2>/dev/null)
baseline=$("$bench/quorvel_bench_frame_baseline" 2>/dev/null)
echo "  $ours"
echo "  $baseline"
awk -v o="${ours#*: }" -v b="${baseline#*: }" \
  'BEGIN { printf "  quorvel / baseline frames per second: %.3f\n", o / b }'

echo "== start to first frame and peak memory"
"$bench/quorvel_bench_startup" "$starts"
