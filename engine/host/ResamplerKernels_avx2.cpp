// Compiled with -mavx2 -mfma; entered only after the run-time CPU check in
// ResamplerKernels.cpp.
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace dsp::kernels
{
float dotAvx2(const float* a, const float* b, std::size_t n) noexcept
{
    // Four independent accumulators hide the FMA latency of long filters.
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
    {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), acc3);
    }
    for (; i + 8 <= n; i += 8)
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc1);
    acc0 = _mm256_add_ps(acc0, acc2);
    acc1 = _mm256_add_ps(acc1, acc3);
    acc0 = _mm256_add_ps(acc0, acc1);
    __m128 acc = _mm_add_ps(_mm256_castps256_ps128(acc0), _mm256_extractf128_ps(acc0, 1));
    if (i + 4 <= n)
    {
        acc = _mm_fmadd_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), acc);
        i += 4;
    }
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 0x55));
    float sum = _mm_cvtss_f32(acc);
    for (; i < n; ++i)
        sum = std::fma(a[i], b[i], sum);
    return sum;
}

void dot4Avx2(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a[0] + i), _mm256_loadu_ps(b[0] + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a[1] + i), _mm256_loadu_ps(b[1] + i), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a[2] + i), _mm256_loadu_ps(b[2] + i), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a[3] + i), _mm256_loadu_ps(b[3] + i), acc3);
    }
    // Horizontal sums of all four at once: lane j of the result is sum j.
    const __m256 h01 = _mm256_hadd_ps(acc0, acc1);
    const __m256 h23 = _mm256_hadd_ps(acc2, acc3);
    const __m256 h = _mm256_hadd_ps(h01, h23);
    const __m128 sums = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
    _mm_storeu_ps(out, sums);
    for (; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            out[j] = std::fma(a[j][i], b[j][i], out[j]);
}

void dot4SharedAvx2(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    const float* a0 = a[0];
    const float* a1 = a[1];
    const float* a2 = a[2];
    const float* a3 = a[3];
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 c = _mm256_loadu_ps(b + i);
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a0 + i), c, acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a1 + i), c, acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a2 + i), c, acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a3 + i), c, acc3);
    }
    const __m256 h = _mm256_hadd_ps(_mm256_hadd_ps(acc0, acc1), _mm256_hadd_ps(acc2, acc3));
    _mm_storeu_ps(out, _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)));
    for (; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            out[j] = std::fma(a[j][i], b[i], out[j]);
}
} // namespace dsp::kernels
#endif
