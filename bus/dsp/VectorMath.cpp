/*
 * Applies tanh, 10^x, log10 and sine to whole arrays, with one of two builds chosen at compile
 * time. Where REZAZU_HAVE_LIBMVEC is defined on x86-64 with glibc, the float functions share one
 * four-lane loop and the sine has its own two-lane loop. Elsewhere plain loops call the scalar
 * functions. Nothing is kept between calls.
 */
#include "bus/dsp/VectorMath.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GLIBC__) && defined(REZAZU_HAVE_LIBMVEC)
#include <immintrin.h>

// The C library's vector maths (x86-64 vector ABI, SSE forms).
extern "C"
{
    __m128 _ZGVbN4v_tanhf(__m128);
    __m128 _ZGVbN4v_exp10f(__m128);
    __m128 _ZGVbN4v_log10f(__m128);
    __m128d _ZGVbN2v_sin(__m128d);
}

namespace rezazu::dsp
{
namespace
{
/** Four floats at a time through f, a short tail padded to a full vector. */
template <__m128 (*f)(__m128)>
void apply4(const float* in, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, f(_mm_loadu_ps(in + i)));
    // With n = 7 the loop above handles 0..3 and this handles 4..6: three inputs plus one zero
    // lane go through f, and just three results are copied back, so out is not written past n.
    if (i < n)
    {
        alignas(16) float tail[4] = {};
        std::memcpy(tail, in + i, sizeof(float) * (size_t) (n - i));
        _mm_store_ps(tail, f(_mm_load_ps(tail)));
        std::memcpy(out + i, tail, sizeof(float) * (size_t) (n - i));
    }
}
} // namespace

void tanhBlock(const float* in, float* out, int n) noexcept
{
    apply4<_ZGVbN4v_tanhf>(in, out, n);
}

void exp10Block(const float* in, float* out, int n) noexcept
{
    apply4<_ZGVbN4v_exp10f>(in, out, n);
}

void log10Block(const float* in, float* out, int n) noexcept
{
    apply4<_ZGVbN4v_log10f>(in, out, n);
}

void sinBlock(const double* in, double* out, int n) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(out + i, _ZGVbN2v_sin(_mm_loadu_pd(in + i)));
    if (i < n)
    {
        // For an odd n the second lane is a dummy zero whose result is dropped.
        alignas(16) double tail[2] = {in[i], 0.0};
        _mm_store_pd(tail, _ZGVbN2v_sin(_mm_load_pd(tail)));
        out[i] = tail[0];
    }
}
} // namespace rezazu::dsp

#else

namespace rezazu::dsp
{
void tanhBlock(const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::tanh(in[i]);
}

void exp10Block(const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::pow(10.0f, in[i]);
}

void log10Block(const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::log10(in[i]);
}

void sinBlock(const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::sin(in[i]);
}
} // namespace rezazu::dsp

#endif
