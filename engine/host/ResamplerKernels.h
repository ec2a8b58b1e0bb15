#pragma once

#include <cstddef>

namespace dsp::kernels
{
/** Dot product of two float runs of length n, accumulated in single
    precision with fused multiply-adds.

    The implementation is chosen once per process: AVX2+FMA where the CPU has
    it, NEON on arm64, a portable loop otherwise. Safe on any thread; touches
    nothing but its arguments.
*/
float dot(const float* a, const float* b, std::size_t n) noexcept;

/** Four dot products at once: out[j] = dot(a[j], b[j], n). Independent sums
    keep the vector units busy where one long sum would wait on each
    multiply-add. */
void dot4(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept;

/** Four dot products with one shared second operand: out[j] = dot(a[j], b, n).
    Loads b once for all four (decimators with a single phase). */
void dot4Shared(const float* const* a, const float* b, std::size_t n, float* out) noexcept;

/** The portable loop, kept callable so tests can compare it with the
    vectorised one. */
float dotPortable(const float* a, const float* b, std::size_t n) noexcept;

/** A run of polyphase filter outputs over a double-mapped ring, one exact
    filter row per phase.

    Output i reads the stride input samples from ring index (start_i & mask)
    on (the double mapping keeps them contiguous) and the filter row at
    float offset row_i. Between outputs the row offset grows by rowStep and
    the window start by startStep; a row offset reaching rowLimit wraps back
    by rowLimit and moves the window one sample further. The caller makes sure
    that every window of the run lies in written input. */
struct PolyphaseRun
{
    const float* ring = nullptr;   // 2 x capacity samples
    std::size_t mask = 0;          // capacity - 1
    const float* filter = nullptr; // rows of stride coefficients, 32-byte aligned
    std::size_t stride = 8;        // row length, a multiple of 8
    long start = 0;                // window start of the first output, in input samples
    std::size_t row = 0;           // float offset of the first output's row
    std::size_t rowStep = 0;       // (numerator mod denominator) x stride
    std::size_t rowLimit = 8;      // denominator x stride
    long startStep = 0;            // numerator / denominator
};

/** Writes count outputs of a run to out. Every output is summed in the same
    order whatever its place in the run (eight lanes of fused multiply-adds
    along the row, then the lanes pairwise), so a stream gives the same
    samples however it is split into calls. Chosen once per process like
    dot(). */
void polyphase(const PolyphaseRun& run, float* out, std::size_t count) noexcept;

/** The portable form of polyphase(), for tests. */
void polyphasePortable(const PolyphaseRun& run, float* out, std::size_t count) noexcept;

/** True when dot() uses the AVX2+FMA loop on this machine. */
bool usesAvx2() noexcept;
} // namespace dsp::kernels
