// The 512-bit FMA throughput loop, compiled with the AVX-512 options and
// entered only after nam::simd::hasAvx512().

#include "FmaPeak.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace rezazu::bench
{
float fmaPeakLoop512(long iterations)
{
    __m512 a0 = _mm512_set1_ps(0.001f), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
    __m512 a6 = a0, a7 = a0, a8 = a0, a9 = a0, a10 = a0, a11 = a0;
    const __m512 m = _mm512_set1_ps(1e-9f);
    const __m512 k = _mm512_set1_ps(1e-9f);
    for (long it = 0; it < iterations; ++it)
    {
        __asm__ volatile("vfmadd231ps %[m], %[k], %[a0]\n\t"
                         "vfmadd231ps %[m], %[k], %[a1]\n\t"
                         "vfmadd231ps %[m], %[k], %[a2]\n\t"
                         "vfmadd231ps %[m], %[k], %[a3]\n\t"
                         "vfmadd231ps %[m], %[k], %[a4]\n\t"
                         "vfmadd231ps %[m], %[k], %[a5]\n\t"
                         "vfmadd231ps %[m], %[k], %[a6]\n\t"
                         "vfmadd231ps %[m], %[k], %[a7]\n\t"
                         "vfmadd231ps %[m], %[k], %[a8]\n\t"
                         "vfmadd231ps %[m], %[k], %[a9]\n\t"
                         "vfmadd231ps %[m], %[k], %[a10]\n\t"
                         "vfmadd231ps %[m], %[k], %[a11]\n\t"
                         : [a0] "+v"(a0), [a1] "+v"(a1), [a2] "+v"(a2), [a3] "+v"(a3), [a4] "+v"(a4), [a5] "+v"(a5),
                           [a6] "+v"(a6), [a7] "+v"(a7), [a8] "+v"(a8), [a9] "+v"(a9), [a10] "+v"(a10), [a11] "+v"(a11)
                         : [m] "v"(m), [k] "v"(k));
    }
    __m512 sum = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(a0, a1), _mm512_add_ps(a2, a3)),
                               _mm512_add_ps(_mm512_add_ps(a4, a5), _mm512_add_ps(a6, a7)));
    sum = _mm512_add_ps(sum, _mm512_add_ps(_mm512_add_ps(a8, a9), _mm512_add_ps(a10, a11)));
    return _mm512_cvtss_f32(sum);
}
} // namespace rezazu::bench
#endif
