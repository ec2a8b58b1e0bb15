#!/usr/bin/env bash
# Compiles the PRE's vector kernels (their portable build, which the compiler
# maps onto NEON) for arm64 with clang, as far as code generation: a check
# that they build for the design's platform, not a test of their results.
# Needs clang; the host's C++ headers stand in for an arm64 sysroot.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null || { echo "clang++ not found" >&2; exit 1; }
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
mkdir -p "$stub/gnu" && touch "$stub/gnu/stubs-32.h" # the x86 glibc headers ask for it
cxx=$(ls -d /usr/include/c++/* | sort -V | tail -1)
version=$(basename "$cxx")
for source in pre/dsp/HalfBandKernel.cpp pre/dsp/AnalogueKernel.cpp; do
    clang++ --target=aarch64-linux-gnu -O2 -std=c++20 -Wall -Wextra -Werror -S -o "$stub/out.s" -I. \
        -isystem "$stub" -isystem "$cxx" -isystem "/usr/include/x86_64-linux-gnu/c++/$version" \
        -isystem /usr/include/x86_64-linux-gnu "$source"
    grep -q 'fmla\|fmul' "$stub/out.s" || { echo "$source: no NEON arithmetic" >&2; exit 1; }
    echo "$source: arm64 ok"
done
