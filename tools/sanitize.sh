#!/usr/bin/env bash
# Builds every program and test with AddressSanitizer and
# UndefinedBehaviorSanitizer (float-to-integer overflow included), JUCE and
# the plug-in bundles too, into build-sanitize, and runs the whole test suite
# there. The run fails on the first report.
#
# Not part of CI: on the 2-core CI machine the sanitized build and run take
# far longer than its 30-minute budget (see tools/sanitize/README.md for the
# measured figures). Run it after changing code that reads outside input or
# manages memory, and after a JUCE update.
#
# Usage: tools/sanitize.sh [ctest arguments]     e.g. tools/sanitize.sh -R bus_
#   JOBS  build and test parallelism (default: every core)
#   SANITIZE_BUILD_DIR  the build folder (default build-sanitize)
# The default compiler is GCC; with CC=clang CXX=clang++ (and another build
# folder) clang's checks run too, its function-pointer check included.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
build=${SANITIZE_BUILD_DIR:-build-sanitize}

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DREZAZU_SANITIZE=address,undefined,float-cast-overflow \
    -DREZAZU_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
built=$(date +%s)

# Reports stop the program, so that ctest sees a failure. The suppression
# files list the third-party faults left alone, each with its reason. A
# failed huge allocation returns null, as it does without the sanitizer, so
# that the tests of absurd model sizes see the std::bad_alloc they expect.
# The render host loads plug-in bundles with dynamic thread-local storage:
# GCC 12's runtime can keep a stale entry for such a block on its list, and
# the leak check at exit then dies reading it ("Tracer caught signal 11",
# seen when several console sessions run at once). intercept_tls_get_addr=0
# keeps that list empty; the leak check only loses those blocks as roots, so
# it can report more, never less.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$root/tools/sanitize/ubsan.supp"
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 3600 "$@") || status=$?
echo "sanitize times: build $((built - start)) s, tests $(($(date +%s) - built)) s"
exit $status
