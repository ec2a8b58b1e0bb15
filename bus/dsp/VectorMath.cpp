#include "bus/dsp/VectorMath.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GLIBC__) && defined(REZAZU_HAVE_LIBMVEC)
#include <immintrin.h>

// The C library's four-lane single-precision tanh (x86-64 vector ABI, SSE).
extern "C" __m128 _ZGVbN4v_tanhf(__m128);

namespace rezazu::dsp
{
void tanhBlock(const float* in, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _ZGVbN4v_tanhf(_mm_loadu_ps(in + i)));
    if (i < n)
    {
        alignas(16) float tail[4] = {};
        std::memcpy(tail, in + i, sizeof(float) * (size_t) (n - i));
        _mm_store_ps(tail, _ZGVbN4v_tanhf(_mm_load_ps(tail)));
        std::memcpy(out + i, tail, sizeof(float) * (size_t) (n - i));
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
} // namespace rezazu::dsp

#endif
