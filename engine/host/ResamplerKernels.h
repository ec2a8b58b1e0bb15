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

/** True when dot() uses the AVX2+FMA loop on this machine. */
bool usesAvx2() noexcept;
} // namespace dsp::kernels
