#include "host/ResamplerKernels.h"

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#endif

namespace dsp::kernels
{
#if defined(__x86_64__) || defined(_M_X64)
float dotAvx2(const float* a, const float* b, std::size_t n) noexcept; // ResamplerKernels_avx2.cpp
void dot4Avx2(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept;
void dot4SharedAvx2(const float* const* a, const float* b, std::size_t n, float* out) noexcept;
#endif

float dotPortable(const float* a, const float* b, std::size_t n) noexcept
{
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
    float32x4_t acc = vdupq_n_f32(0.0f);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        acc = vfmaq_f32(acc, vld1q_f32(a + i), vld1q_f32(b + i));
    float sum = vaddvq_f32(acc);
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
#else
    // Four independent lanes, as the vector loops use, so the compiler can
    // keep them in one register.
    float l0 = 0.0f, l1 = 0.0f, l2 = 0.0f, l3 = 0.0f;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        l0 += a[i] * b[i];
        l1 += a[i + 1] * b[i + 1];
        l2 += a[i + 2] * b[i + 2];
        l3 += a[i + 3] * b[i + 3];
    }
    float sum = (l0 + l1) + (l2 + l3);
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
#endif
}

namespace
{
using DotFn = float (*)(const float*, const float*, std::size_t) noexcept;
using Dot4Fn = void (*)(const float* const*, const float* const*, std::size_t, float*) noexcept;

void dot4Portable(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    for (int j = 0; j < 4; ++j)
        out[j] = dotPortable(a[j], b[j], n);
}

using Dot4SharedFn = void (*)(const float* const*, const float*, std::size_t, float*) noexcept;

void dot4SharedPortable(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    for (int j = 0; j < 4; ++j)
        out[j] = dotPortable(a[j], b, n);
}

Dot4SharedFn chooseDot4Shared() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &dot4SharedAvx2;
#endif
    return &dot4SharedPortable;
}

Dot4Fn chooseDot4() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &dot4Avx2;
#endif
    return &dot4Portable;
}

DotFn chooseDot() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &dotAvx2;
#endif
    return &dotPortable;
}

// Chosen during static initialisation, before any audio thread exists.
const DotFn chosenDot = chooseDot();
const Dot4Fn chosenDot4 = chooseDot4();
const Dot4SharedFn chosenDot4Shared = chooseDot4Shared();
} // namespace

void dot4Shared(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    chosenDot4Shared(a, b, n, out);
}

void dot4(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    chosenDot4(a, b, n, out);
}

float dot(const float* a, const float* b, std::size_t n) noexcept
{
    return chosenDot(a, b, n);
}

bool usesAvx2() noexcept
{
    return chosenDot != &dotPortable;
}
} // namespace dsp::kernels
