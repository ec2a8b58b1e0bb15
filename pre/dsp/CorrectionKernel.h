#pragma once

namespace rezazu::pre
{
/** The inner loop of the PRE's 256-tap correction filter: the correlation of
    a 256-tap kernel with a signal,

        out[i] = sum over j = 0..255 of kernel[j] * signal[i + j],  0 <= i < n,

    reading signal[0 .. n + 255). Each sum runs over j in ascending order
    from 0, every product rounded to float before it is added (no fused
    multiply-add), so every path gives exactly the samples of 256 passes of
    out += signal shifted by j, times kernel[j].

    The AVX2 path is chosen at run time when the CPU has it; the portable
    path (4-lane vectors: SSE on x86-64, NEON on arm64) serves the rest.
    Audio thread: noexcept, allocation-free. out must not overlap signal. */
void correlate256(const float* kernel, const float* signal, float* out, int n) noexcept;

/** The two paths, for tests and benchmarks. correlate256Avx2 may only run
    when correlationUsesAvx2() is true. */
void correlate256Portable(const float* kernel, const float* signal, float* out, int n) noexcept;
void correlate256Avx2(const float* kernel, const float* signal, float* out, int n) noexcept;
bool correlationUsesAvx2() noexcept;
} // namespace rezazu::pre
