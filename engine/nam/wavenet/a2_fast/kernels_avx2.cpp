// AVX2+FMA kernels, compiled with -mavx2 -mfma. Entered only after the
// run-time check in kernels::active().
//
// 8 channels: one frame is one 256-bit vector. Frames are taken eight at a
// time with eight accumulators; for every tap and input channel the weight
// column is loaded once and multiplied with the broadcast input sample of
// each frame (one broadcast and one FMA per output vector).
//
// 3 channels: one frame is one 128-bit vector whose fourth lane is junk and is
// never stored.

#include "nam/wavenet/a2_fast/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

namespace nam::wavenet::a2_fast::kernels
{
namespace
{
template <int K, int F>
inline void conv8Block(const LayerArgs& a, int i0, __m256 acc[F])
{
    for (int f = 0; f < F; ++f)
        acc[f] = _mm256_setzero_ps();
    for (int k = 0; k < K; ++k)
    {
        const float* x = a.taps[k] + i0 * 8;
        const float* w = a.conv_weights + k * 64;
        for (int j = 0; j < 8; ++j)
        {
            const __m256 col = _mm256_loadu_ps(w + j * 8);
            for (int f = 0; f < F; ++f)
                acc[f] = _mm256_fmadd_ps(col, _mm256_broadcast_ss(x + f * 8 + j), acc[f]);
        }
    }
}

/** The per-frame tail of a layer for `count` frames whose convolution sums
    are in z: bias, mixin, LeakyReLU, head sum and the residual 1x1 update.
    The 1x1 columns and the per-channel vectors stay in registers across the
    frames. */
inline void finish8(const LayerArgs& a, int i0, int count, const float* z)
{
    const __m256 slope = _mm256_set1_ps(0.01f);
    const __m256 bias = _mm256_loadu_ps(a.conv_bias);
    const __m256 mixin = _mm256_loadu_ps(a.mixin);
    const __m256 bias1x1 = _mm256_loadu_ps(a.layer1x1_bias);
    const float* v = a.layer1x1_weights;
    const __m256 v0 = _mm256_loadu_ps(v), v1 = _mm256_loadu_ps(v + 8), v2 = _mm256_loadu_ps(v + 16);
    const __m256 v3 = _mm256_loadu_ps(v + 24), v4 = _mm256_loadu_ps(v + 32), v5 = _mm256_loadu_ps(v + 40);
    const __m256 v6 = _mm256_loadu_ps(v + 48), v7 = _mm256_loadu_ps(v + 56);

    alignas(32) float act[8];
    for (int f = 0; f < count; ++f)
    {
        const int i = i0 + f;
        __m256 p = _mm256_add_ps(_mm256_loadu_ps(z + f * 8), bias);
        p = _mm256_fmadd_ps(mixin, _mm256_broadcast_ss(a.condition + i), p);
        // max(0.01 p, p) is p for p >= 0 and 0.01 p below; a NaN p stays NaN.
        const __m256 x = _mm256_max_ps(_mm256_mul_ps(p, slope), p);

        float* hs = a.head_sum + i * 8;
        _mm256_storeu_ps(hs, _mm256_add_ps(_mm256_loadu_ps(hs), x));

        _mm256_store_ps(act, x);
        float* r = a.residual + i * 8;
        __m256 u0 = _mm256_add_ps(_mm256_loadu_ps(r), bias1x1);
        __m256 u1 = _mm256_mul_ps(v1, _mm256_broadcast_ss(act + 1));
        u0 = _mm256_fmadd_ps(v0, _mm256_broadcast_ss(act + 0), u0);
        u1 = _mm256_fmadd_ps(v3, _mm256_broadcast_ss(act + 3), u1);
        u0 = _mm256_fmadd_ps(v2, _mm256_broadcast_ss(act + 2), u0);
        u1 = _mm256_fmadd_ps(v5, _mm256_broadcast_ss(act + 5), u1);
        u0 = _mm256_fmadd_ps(v4, _mm256_broadcast_ss(act + 4), u0);
        u1 = _mm256_fmadd_ps(v7, _mm256_broadcast_ss(act + 7), u1);
        u0 = _mm256_fmadd_ps(v6, _mm256_broadcast_ss(act + 6), u0);
        _mm256_storeu_ps(r, _mm256_add_ps(u0, u1));
    }
}

template <int K, int F>
inline void tail8(const LayerArgs& a, int i, float* z)
{
    __m256 acc[F];
    conv8Block<K, F>(a, i, acc);
    for (int f = 0; f < F; ++f)
        _mm256_store_ps(z + f * 8, acc[f]);
    finish8(a, i, F, z);
}

template <int K>
void layer8K(const LayerArgs& a)
{
    // Twelve frames per block: twelve accumulators, one weight column and a
    // broadcast fit the sixteen vector registers.
    alignas(32) float z[12 * 8];
    int i = 0;
    for (; i + 12 <= a.n; i += 12)
    {
        __m256 acc[12];
        conv8Block<K, 12>(a, i, acc);
        for (int f = 0; f < 12; ++f)
            _mm256_store_ps(z + f * 8, acc[f]);
        finish8(a, i, 12, z);
    }
    for (; i + 4 <= a.n; i += 4)
    {
        __m256 acc[4];
        conv8Block<K, 4>(a, i, acc);
        for (int f = 0; f < 4; ++f)
            _mm256_store_ps(z + f * 8, acc[f]);
        finish8(a, i, 4, z);
    }
    // The last one to three frames take the block path too, so that every
    // frame is summed in the same order whatever its place in the block: the
    // output does not depend on how the input was cut into blocks, to the
    // last bit (a settled model answers silence with one constant value).
    switch (a.n - i)
    {
        case 3:
            tail8<K, 3>(a, i, z);
            break;
        case 2:
            tail8<K, 2>(a, i, z);
            break;
        case 1:
            tail8<K, 1>(a, i, z);
            break;
        default:
            break;
    }
}

void layer8(const LayerArgs& a)
{
    if (a.kernel_size == 15)
        layer8K<15>(a);
    else
        layer8K<6>(a);
}

// 3 channels ---------------------------------------------------------------

/** Stores lanes 0 to 2 only (8 + 4 bytes), so the next frame's 16-byte load
    never overlaps a pending store, which would stall store forwarding. */
inline void store3(float* to, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(to), v);
    _mm_store_ss(to + 2, _mm_movehl_ps(v, v));
}

/** The per-frame tail of a 3-channel layer for `count` frames whose
    convolution sums are in z (one 4-float slot per frame). */
inline void finish3(const LayerArgs& a, int i0, int count, const float* z)
{
    const __m128 slope = _mm_set1_ps(0.01f);
    const __m128 bias = _mm_loadu_ps(a.conv_bias);
    const __m128 mixin = _mm_loadu_ps(a.mixin);
    const __m128 bias1x1 = _mm_loadu_ps(a.layer1x1_bias);
    const float* v = a.layer1x1_weights;
    const __m128 v0 = _mm_loadu_ps(v), v1 = _mm_loadu_ps(v + 3), v2 = _mm_loadu_ps(v + 6);
    for (int f = 0; f < count; ++f)
    {
        const int i = i0 + f;
        __m128 p = _mm_add_ps(_mm_load_ps(z + f * 4), bias);
        p = _mm_fmadd_ps(mixin, _mm_broadcast_ss(a.condition + i), p);
        const __m128 act = _mm_max_ps(_mm_mul_ps(p, slope), p);

        float* hs = a.head_sum + i * 3;
        store3(hs, _mm_add_ps(_mm_loadu_ps(hs), act));

        float* r = a.residual + i * 3;
        __m128 upd = _mm_add_ps(_mm_loadu_ps(r), bias1x1);
        upd = _mm_fmadd_ps(v0, _mm_shuffle_ps(act, act, 0x00), upd);
        upd = _mm_fmadd_ps(v1, _mm_shuffle_ps(act, act, 0x55), upd);
        upd = _mm_fmadd_ps(v2, _mm_shuffle_ps(act, act, 0xAA), upd);
        store3(r, upd);
    }
}

template <int K, int F>
inline void conv3Block(const LayerArgs& a, int i0, float* z)
{
    __m128 acc[F];
    for (int f = 0; f < F; ++f)
        acc[f] = _mm_setzero_ps();
    for (int k = 0; k < K; ++k)
    {
        const float* x = a.taps[k] + i0 * 3;
        const float* w = a.conv_weights + k * 9;
        for (int j = 0; j < 3; ++j)
        {
            const __m128 col = _mm_loadu_ps(w + j * 3);
            for (int f = 0; f < F; ++f)
                acc[f] = _mm_fmadd_ps(col, _mm_broadcast_ss(x + f * 3 + j), acc[f]);
        }
    }
    for (int f = 0; f < F; ++f)
        _mm_store_ps(z + f * 4, acc[f]);
}

template <int K>
void layer3K(const LayerArgs& a)
{
    alignas(16) float z[12 * 4];
    int i = 0;
    for (; i + 12 <= a.n; i += 12)
    {
        conv3Block<K, 12>(a, i, z);
        finish3(a, i, 12, z);
    }
    for (; i + 4 <= a.n; i += 4)
    {
        conv3Block<K, 4>(a, i, z);
        finish3(a, i, 4, z);
    }
    for (; i < a.n; ++i)
    {
        conv3Block<K, 1>(a, i, z);
        finish3(a, i, 1, z);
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
