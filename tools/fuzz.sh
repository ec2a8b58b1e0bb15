#!/usr/bin/env bash
# Builds the libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (JUCE included) into build-fuzz, then fuzzes each
# target for a while, starting from its committed corpus in tests/fuzz/corpus/.
#
# Usage: tools/fuzz.sh [seconds per target] [target...]
#   targets: state_blob pre_state_blob preset_file pre_preset_file model_file
#            model_text (default: all six)
#   FUZZ_JOBS  fuzzing processes per target, run in parallel with libFuzzer's
#              -fork (default 1)
#   JOBS       build parallelism (default: every core)
#   FUZZ_NO_BUILD=1  use the programs already built (e.g. for a second run
#              beside a first one)
#   FUZZ_KEEP_GOING=1  go on past findings (libFuzzer's -fork with
#              -ignore_crashes, one process unless FUZZ_JOBS says more): a
#              known finding that is not fixed yet does not end the run; every
#              finding is still kept and counted
#
# Needs clang and its runtime libraries (Debian: clang libclang-rt-14-dev).
# New interesting inputs collect in build-fuzz/corpus/<target>/, findings in
# build-fuzz/findings/<target>/ (crash-*, leak-*, timeout-*, oom-*). Reproduce
# one with build-fuzz/tests/fuzz/fuzz_<target> <file>; once fixed, copy it to
# tests/fuzz/corpus/<target>/ under a descriptive name, where the normal test
# suite (fuzz_corpus_tests) keeps running it.
#
# Not part of CI: building JUCE and the product with clang and both
# sanitizers takes longer on the 2-core CI machine than a short fuzz is worth
# (see tools/sanitize/README.md for the measured figures and long runs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state_blob pre_state_blob preset_file pre_preset_file model_file model_text)
jobs=${JOBS:-$(nproc)}
fuzz_jobs=${FUZZ_JOBS:-1}
build=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")

command -v clang++ >/dev/null || { echo "tools/fuzz.sh needs clang (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DREZAZU_SANITIZE=address,undefined,fuzzer-no-link -DREZAZU_BUILD_FUZZERS=ON \
        -DREZAZU_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")
fi

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$root/tools/sanitize/ubsan.supp"
status=0
for target in "${targets[@]}"; do
    dict=$root/tests/fuzz/xml.dict
    case $target in model_*) dict=$root/tests/fuzz/json.dict ;; esac
    work=$build/corpus/$target
    findings=$build/findings/$target
    log=$build/findings/$target.log
    mkdir -p "$work" "$findings"
    echo "== fuzz_$target for ${seconds} s, $fuzz_jobs process(es)"
    parallel=()
    [ "$fuzz_jobs" -gt 1 ] && parallel=(-fork="$fuzz_jobs")
    [ -n "${FUZZ_KEEP_GOING:-}" ] && parallel=(-fork="$fuzz_jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    (cd "$findings" && "$build/tests/fuzz/fuzz_$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -dict="$dict" -artifact_prefix="$findings/" -print_final_stats=1 "${parallel[@]}" \
        "$work" "$root/tests/fuzz/corpus/$target") >"$log" 2>&1 || status=1
    # One line of figures per target: executions, coverage, corpus, findings.
    execs=$(grep -oE '^#[0-9]+' "$log" | tr -d '#' | sort -n | tail -1)
    cov=$(grep -oE 'cov: [0-9]+' "$log" | awk '{if ($2 > m) m = $2} END {print m + 0}')
    found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    echo "   executions ${execs:-0}, coverage $cov edges, corpus $(ls "$work" | wc -l) inputs, findings $found (log: $log)"
    [ "$found" -eq 0 ] || status=1
done
exit $status
