// AVX2+FMA kernels, compiled with -mavx2 -mfma. Entered only after the
// run-time check in kernels::active().
//
// 8 channels: one frame is one 256-bit vector. Frames are taken eight at a
// time with eight accumulators; for every tap and input channel the weight
// column is loaded once and multiplied with the broadcast input sample of
// each frame (one broadcast and one FMA per output vector).
//
// 3 channels: one frame is one 128-bit vector whose fourth lane is junk and is
// never stored (it is blended back to the value it replaced).

#include "nam/wavenet/a2_fast/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

namespace nam::wavenet::a2_fast::kernels
{
namespace
{
template <int K>
inline void conv8Block(const LayerArgs& a, int i0, __m256 acc[8])
{
    for (int f = 0; f < 8; ++f)
        acc[f] = _mm256_setzero_ps();
    for (int k = 0; k < K; ++k)
    {
        const float* x = a.taps[k] + i0 * 8;
        const float* w = a.conv_weights + k * 64;
        for (int j = 0; j < 8; ++j)
        {
            const __m256 col = _mm256_loadu_ps(w + j * 8);
            for (int f = 0; f < 8; ++f)
                acc[f] = _mm256_fmadd_ps(col, _mm256_broadcast_ss(x + f * 8 + j), acc[f]);
        }
    }
}

template <int K>
inline __m256 conv8Frame(const LayerArgs& a, int i)
{
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    for (int k = 0; k < K; ++k)
    {
        const float* x = a.taps[k] + i * 8;
        const float* w = a.conv_weights + k * 64;
        for (int j = 0; j < 8; j += 2)
        {
            acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(w + j * 8), _mm256_broadcast_ss(x + j), acc0);
            acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(w + j * 8 + 8), _mm256_broadcast_ss(x + j + 1), acc1);
        }
    }
    return _mm256_add_ps(acc0, acc1);
}

inline void finish8(const LayerArgs& a, int i, __m256 acc)
{
    const __m256 slope = _mm256_set1_ps(0.01f);
    __m256 p = _mm256_add_ps(acc, _mm256_loadu_ps(a.conv_bias));
    p = _mm256_fmadd_ps(_mm256_loadu_ps(a.mixin), _mm256_broadcast_ss(a.condition + i), p);
    // max(0.01 p, p) is p for p >= 0 and 0.01 p below; a NaN p stays NaN.
    const __m256 act = _mm256_max_ps(_mm256_mul_ps(p, slope), p);

    float* hs = a.head_sum + i * 8;
    _mm256_storeu_ps(hs, _mm256_add_ps(_mm256_loadu_ps(hs), act));

    alignas(32) float actValues[8];
    _mm256_store_ps(actValues, act);
    float* r = a.residual + i * 8;
    __m256 upd0 = _mm256_add_ps(_mm256_loadu_ps(r), _mm256_loadu_ps(a.layer1x1_bias));
    __m256 upd1 = _mm256_setzero_ps();
    const float* v = a.layer1x1_weights;
    for (int j = 0; j < 8; j += 2)
    {
        upd0 = _mm256_fmadd_ps(_mm256_loadu_ps(v + j * 8), _mm256_broadcast_ss(actValues + j), upd0);
        upd1 = _mm256_fmadd_ps(_mm256_loadu_ps(v + j * 8 + 8), _mm256_broadcast_ss(actValues + j + 1), upd1);
    }
    _mm256_storeu_ps(r, _mm256_add_ps(upd0, upd1));
}

template <int K>
void layer8K(const LayerArgs& a)
{
    int i = 0;
    for (; i + 8 <= a.n; i += 8)
    {
        __m256 acc[8];
        conv8Block<K>(a, i, acc);
        for (int f = 0; f < 8; ++f)
            finish8(a, i + f, acc[f]);
    }
    for (; i < a.n; ++i)
        finish8(a, i, conv8Frame<K>(a, i));
}

void layer8(const LayerArgs& a)
{
    if (a.kernel_size == 15)
        layer8K<15>(a);
    else
        layer8K<6>(a);
}

// 3 channels ---------------------------------------------------------------

inline __m128 keepLane3(__m128 updated, __m128 original)
{
    return _mm_blend_ps(updated, original, 0x8);
}

inline void finish3(const LayerArgs& a, int i, __m128 acc)
{
    __m128 p = _mm_add_ps(acc, _mm_loadu_ps(a.conv_bias));
    p = _mm_fmadd_ps(_mm_loadu_ps(a.mixin), _mm_broadcast_ss(a.condition + i), p);
    const __m128 act = _mm_max_ps(_mm_mul_ps(p, _mm_set1_ps(0.01f)), p);

    float* hs = a.head_sum + i * 3;
    const __m128 hsOld = _mm_loadu_ps(hs);
    _mm_storeu_ps(hs, keepLane3(_mm_add_ps(hsOld, act), hsOld));

    float* r = a.residual + i * 3;
    const __m128 rOld = _mm_loadu_ps(r);
    const float* v = a.layer1x1_weights;
    __m128 upd = _mm_add_ps(rOld, _mm_loadu_ps(a.layer1x1_bias));
    upd = _mm_fmadd_ps(_mm_loadu_ps(v), _mm_shuffle_ps(act, act, 0x00), upd);
    upd = _mm_fmadd_ps(_mm_loadu_ps(v + 3), _mm_shuffle_ps(act, act, 0x55), upd);
    upd = _mm_fmadd_ps(_mm_loadu_ps(v + 6), _mm_shuffle_ps(act, act, 0xAA), upd);
    _mm_storeu_ps(r, keepLane3(upd, rOld));
}

template <int K>
void layer3K(const LayerArgs& a)
{
    int i = 0;
    for (; i + 4 <= a.n; i += 4)
    {
        __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int k = 0; k < K; ++k)
        {
            const float* x = a.taps[k] + i * 3;
            const float* w = a.conv_weights + k * 9;
            for (int j = 0; j < 3; ++j)
            {
                const __m128 col = _mm_loadu_ps(w + j * 3);
                for (int f = 0; f < 4; ++f)
                    acc[f] = _mm_fmadd_ps(col, _mm_broadcast_ss(x + f * 3 + j), acc[f]);
            }
        }
        // Frames are finished in order: each store rewrites the next frame's
        // first value with what it held before.
        for (int f = 0; f < 4; ++f)
            finish3(a, i + f, acc[f]);
    }
    for (; i < a.n; ++i)
    {
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < K; ++k)
        {
            const float* x = a.taps[k] + i * 3;
            const float* w = a.conv_weights + k * 9;
            acc = _mm_fmadd_ps(_mm_loadu_ps(w), _mm_broadcast_ss(x), acc);
            acc = _mm_fmadd_ps(_mm_loadu_ps(w + 3), _mm_broadcast_ss(x + 1), acc);
            acc = _mm_fmadd_ps(_mm_loadu_ps(w + 6), _mm_broadcast_ss(x + 2), acc);
        }
        finish3(a, i, acc);
    }
}

void layer3(const LayerArgs& a)
{
    if (a.kernel_size == 15)
        layer3K<15>(a);
    else
        layer3K<6>(a);
}

// Head ---------------------------------------------------------------------

inline float horizontalSum(__m256 v)
{
    const __m128 lo = _mm256_castps256_ps128(v);
    const __m128 hi = _mm256_extractf128_ps(v, 1);
    __m128 s = _mm_add_ps(lo, hi);
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}

void head8(const HeadArgs& a)
{
    for (int i = 0; i < a.n; ++i)
    {
        __m256 acc0 = _mm256_setzero_ps();
        __m256 acc1 = _mm256_setzero_ps();
        for (int k = 0; k < 16; k += 2)
        {
            acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a.head_weights + k * 8), _mm256_loadu_ps(a.taps[k] + i * 8), acc0);
            acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a.head_weights + k * 8 + 8),
                                   _mm256_loadu_ps(a.taps[k + 1] + i * 8), acc1);
        }
        a.out[i] = a.head_scale * (a.head_bias + horizontalSum(_mm256_add_ps(acc0, acc1)));
    }
}

void head3(const HeadArgs& a)
{
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < a.n; ++i)
    {
        __m128 acc = zero;
        for (int k = 0; k < 16; ++k)
        {
            const __m128 h = _mm_blend_ps(_mm_loadu_ps(a.taps[k] + i * 3), zero, 0x8);
            const __m128 w = _mm_blend_ps(_mm_loadu_ps(a.head_weights + k * 3), zero, 0x8);
            acc = _mm_fmadd_ps(w, h, acc);
        }
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        acc = _mm_add_ss(acc, _mm_movehdup_ps(acc));
        a.out[i] = a.head_scale * (a.head_bias + _mm_cvtss_f32(acc));
    }
}

constexpr Table kAvx2Table {"avx2", layer3, layer8, head3, head8};
} // namespace

const Table* avx2()
{
    return &kAvx2Table;
}
} // namespace nam::wavenet::a2_fast::kernels

#else

namespace nam::wavenet::a2_fast::kernels
{
const Table* avx2()
{
    return nullptr;
}
} // namespace nam::wavenet::a2_fast::kernels

#endif
