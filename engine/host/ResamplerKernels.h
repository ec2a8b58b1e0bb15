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

/** The portable loop, kept callable so tests can compare it with the
    vectorised one. */
float dotPortable(const float* a, const float* b, std::size_t n) noexcept;

/** True when dot() uses the AVX2+FMA loop on this machine. */
bool usesAvx2() noexcept;
} // namespace dsp::kernels
