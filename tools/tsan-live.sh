#!/usr/bin/env bash
# Builds quorvel, its probe and the live audio tests with ThreadSanitizer in
# the given build directory and runs the live tests there: real audio
# servers, the stream and the frame loop both busy. A report stops the
# reporting process at once with status 66; the tests treat any exit other
# than 0 as a failure, and this script also fails when a report shows up in
# any output the tests kept.
# Usage: tools/tsan-live.sh [build-dir]   (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
jobs=$(nproc)

tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=thread
cmake --build "$build" -j "$jobs" --target quorvel quorvel-analyze quorvel_live_probe audio_tests

# Child processes keep their output under the tests' TMPDIR: give the run its own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-tsan-XXXXXX")
export TMPDIR=$scratch
# libpulse and Mesa's software renderer (llvmpipe) are not instrumented and
# hand memory between their own threads through atomics ThreadSanitizer
# cannot see. Reports with their frames are about them alone: neither ever
# calls into our code, and neither runs our threads. libjack leaves its
# client thread unjoined when that thread has ended by itself, as it does
# once RtAudio refuses a changed JACK buffer size; the stream is closed and
# the program exits normally all the same.
printf '%s\n' 'race:libpulse' 'race:swrast_dri' 'thread:libjack' > "$scratch/suppressions"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$scratch/suppressions"
status=0
# Instrumented programs run several times slower: fewer at once.
ctest --test-dir "$build" -L audio --output-on-failure -j 4 || status=$?
if grep -rl "WARNING: ThreadSanitizer" "$scratch" 2>/dev/null; then
  echo "tsan-live: ThreadSanitizer reported (files above)" >&2
  status=1
fi
[[ $status -ne 0 ]] && echo "tsan-live: outputs kept in $scratch" >&2 || rm -rf "$scratch"
exit "$status"
