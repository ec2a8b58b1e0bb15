// FMA throughput loops for 128- and 256-bit vectors, compiled with -mavx2
// -mfma and entered only after a run-time CPU check. Written in assembly so
// that the twelve chains stay in registers.

#include "FmaPeak.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace rezazu::bench
{
#define REZAZU_FMA12                                                                                                   \
    __asm__ volatile("vfmadd231ps %[m], %[k], %[a0]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a1]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a2]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a3]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a4]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a5]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a6]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a7]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a8]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a9]\n\t"                                                               \
                     "vfmadd231ps %[m], %[k], %[a10]\n\t"                                                              \
                     "vfmadd231ps %[m], %[k], %[a11]\n\t"                                                              \
                     : [a0] "+x"(a0), [a1] "+x"(a1), [a2] "+x"(a2), [a3] "+x"(a3), [a4] "+x"(a4), [a5] "+x"(a5),       \
                       [a6] "+x"(a6), [a7] "+x"(a7), [a8] "+x"(a8), [a9] "+x"(a9), [a10] "+x"(a10), [a11] "+x"(a11)    \
                     : [m] "x"(m), [k] "x"(k))

float fmaPeakLoop256(long iterations)
{
    __m256 a0 = _mm256_set1_ps(0.001f), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
    __m256 a6 = a0, a7 = a0, a8 = a0, a9 = a0, a10 = a0, a11 = a0;
    const __m256 m = _mm256_set1_ps(1e-9f);
    const __m256 k = _mm256_set1_ps(1e-9f);
    for (long it = 0; it < iterations; ++it)
        REZAZU_FMA12;
    __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                               _mm256_add_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, a7)));
    sum = _mm256_add_ps(sum, _mm256_add_ps(_mm256_add_ps(a8, a9), _mm256_add_ps(a10, a11)));
    return _mm256_cvtss_f32(sum);
}

float fmaPeakLoop128(long iterations)
{
    __m128 a0 = _mm_set1_ps(0.001f), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
    __m128 a6 = a0, a7 = a0, a8 = a0, a9 = a0, a10 = a0, a11 = a0;
    const __m128 m = _mm_set1_ps(1e-9f);
    const __m128 k = _mm_set1_ps(1e-9f);
    for (long it = 0; it < iterations; ++it)
        REZAZU_FMA12;
    __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3)),
                            _mm_add_ps(_mm_add_ps(a4, a5), _mm_add_ps(a6, a7)));
    sum = _mm_add_ps(sum, _mm_add_ps(_mm_add_ps(a8, a9), _mm_add_ps(a10, a11)));
    return _mm_cvtss_f32(sum);
}
#undef REZAZU_FMA12
} // namespace rezazu::bench
#endif
