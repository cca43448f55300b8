#!/usr/bin/env bash
# A short libFuzzer run of the font loader (tests/fuzz/fontLoadTarget.cpp),
# built by clang with the address and undefined-behaviour sanitizers, on a
# private Xvfb whose GL context the loader uploads its glyphs into.
# Usage: tools/fuzz-font.sh [seconds] [build-dir]   (default: 300, build-fuzz)
# Seeds: data/DIN.otf and the kept inputs in tests/fuzz/fonts. A crash stops
# the run and leaves its input in <build-dir>/font-fuzz/crash-*; once the
# fault is fixed, keep that input in tests/fuzz/fonts, where the tests
# replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-300}
build=${2:-build-fuzz}

tools/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON \
  -DQUORVEL_SANITIZE=address,undefined,fuzzer-no-link -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target font_fuzzer

work=$root/$build/font-fuzz
mkdir -p "$work/corpus"
cp data/DIN.otf tests/fuzz/fonts/* "$work/corpus/"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb"' EXIT
until [[ -s $work/display ]]; do
  kill -0 "$xvfb" || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$work/display")

# The loader prints a line per input that is no font (close_fd_mask=1 drops
# the target's standard output). Undefined behaviour stops the run like a
# crash. Leaks are looked for after every input; the look at exit is left
# out, since Mesa unloads its driver then and what the driver still held
# shows up as leaked from a library no longer there.
export ASAN_OPTIONS=leak_check_at_exit=0
# Mesa's software renderer draws on the calling thread alone: its render
# threads make the leak checker's stop-the-world pass fail now and then,
# and nothing here needs them.
export LP_NUM_THREADS=0
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$work"
"$root/$build/tests/fuzz/font_fuzzer" -max_total_time="$seconds" -fork="$(( ($(nproc) + 1) / 2 ))" \
  -close_fd_mask=1 -dict="$root/tests/fuzz/font.dict" -artifact_prefix="$work/" -print_final_stats=1 corpus
