#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole test suite. Any report fails the run: one that ends a
# test, and one that lands in the output of a program a test started.
# Usage: tools/asan-suite.sh [build-dir] [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
shift || true
root=$PWD

tools/install-deps.sh
# GCC's -Wmaybe-uninitialized misfires on the address sanitizer's
# instrumentation (in <regex>, for one); every other warning stays an error.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON \
  -DQUORVEL_SANITIZE=address,undefined -DQUORVEL_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized
cmake --build "$build" -j "$(nproc)"

# The programs the tests start keep their output under the tests' TMPDIR:
# give the run its own, to look through at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-asan-XXXXXX")
export TMPDIR=$scratch

# Mesa unloads its driver, and LLVM with it, when a display connection
# closes (the tests' own connections do). What the driver's globals held is
# then unreachable, and LeakSanitizer reports it from "<unknown module>",
# which no suppression can name. With dlclose doing nothing, libraries stay
# loaded for the life of each process: their memory stays reachable, and a
# true leak names the library it comes from. The address sanitizer's
# runtime then no longer comes first among the libraries, which it allows.
cc -shared -fPIC -O2 -o "$scratch/keep-libraries-loaded.so" -x c - <<'C'
int dlclose(void *handle) { (void)handle; return 0; }
C
export LD_PRELOAD=$scratch/keep-libraries-loaded.so
export ASAN_OPTIONS=abort_on_error=0:exitcode=86:detect_leaks=1:verify_asan_link_order=0
export UBSAN_OPTIONS=halt_on_error=1:exitcode=87:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0

status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || status=$?
# Fonts, pictures and sounds the tests made cannot hold a report.
if grep -rlE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' \
     --exclude='*.otf' --exclude='*.ppm' --exclude='*.wav' "$scratch"; then
  echo "asan-suite: sanitizer reports in the files above" >&2
  status=1
fi
if [[ $status -eq 0 ]]; then rm -rf "$scratch"; else echo "asan-suite: outputs kept in $scratch" >&2; fi
exit "$status"
