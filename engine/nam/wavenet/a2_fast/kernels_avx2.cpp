// AVX2+FMA kernels, compiled with -mavx2 -mfma. Entered only after the
// run-time check in kernels::active().
//
// 8 channels: one frame is one 256-bit vector. Frames are taken eight at a
// time with eight accumulators; for every tap and input channel the weight
// column is loaded once and multiplied with the broadcast input sample of
// each frame (one broadcast and one FMA per output vector).
//
// 3 channels: eight frames per vector, channel-planar (kernels_planar3.h).

#include "nam/wavenet/a2_fast/kernels.h"
#include "nam/wavenet/a2_fast/kernels_planar3.h"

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

    for (int f = 0; f < count; ++f)
    {
        const int i = i0 + f;
        __m256 p = _mm256_add_ps(_mm256_loadu_ps(z + f * 8), bias);
        p = _mm256_fmadd_ps(mixin, _mm256_broadcast_ss(a.condition + i), p);
        // max(0.01 p, p) is p for p >= 0 and 0.01 p below; a NaN p stays NaN.
        const __m256 x = _mm256_max_ps(_mm256_mul_ps(p, slope), p);

        float* hs = a.head_sum + i * 8;
        _mm256_storeu_ps(hs, _mm256_add_ps(_mm256_loadu_ps(hs), x));

        const float* r = a.residual + i * 8;
        // Each activation spread over a vector in registers: lanes of x
        // selected by in-lane shuffles of the two 128-bit halves.
        const __m256 lo = _mm256_permute2f128_ps(x, x, 0x00);
        const __m256 hi = _mm256_permute2f128_ps(x, x, 0x11);
        __m256 u0 = _mm256_add_ps(_mm256_loadu_ps(r), bias1x1);
        __m256 u1 = _mm256_mul_ps(v1, _mm256_shuffle_ps(lo, lo, 0x55));
        u0 = _mm256_fmadd_ps(v0, _mm256_shuffle_ps(lo, lo, 0x00), u0);
        u1 = _mm256_fmadd_ps(v3, _mm256_shuffle_ps(lo, lo, 0xFF), u1);
        u0 = _mm256_fmadd_ps(v2, _mm256_shuffle_ps(lo, lo, 0xAA), u0);
        u1 = _mm256_fmadd_ps(v5, _mm256_shuffle_ps(hi, hi, 0x55), u1);
        u0 = _mm256_fmadd_ps(v4, _mm256_shuffle_ps(hi, hi, 0x00), u0);
        u1 = _mm256_fmadd_ps(v7, _mm256_shuffle_ps(hi, hi, 0xFF), u1);
        u0 = _mm256_fmadd_ps(v6, _mm256_shuffle_ps(hi, hi, 0xAA), u0);
        _mm256_storeu_ps(a.next + i * 8, _mm256_add_ps(u0, u1));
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

// 3 channels: the planar kernels over eight frames per vector ------------

struct Avx2
{
    using F = __m256;
    static constexpr int W = 8;
    static F load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) noexcept { _mm256_storeu_ps(p, v); }
    static F zero() noexcept { return _mm256_setzero_ps(); }
    static F set1(float x) noexcept { return _mm256_set1_ps(x); }
    static F add(F a, F b) noexcept { return _mm256_add_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm256_mul_ps(a, b); }
    static F max(F a, F b) noexcept { return _mm256_max_ps(a, b); }
    static F fma(F a, F b, F c) noexcept { return _mm256_fmadd_ps(a, b, c); }
    template <unsigned from1, unsigned from2>
    static F blend(F y0, F y1, F y2) noexcept
    {
        return _mm256_blend_ps(_mm256_blend_ps(y0, y1, (int) from1), y2, (int) from2);
    }
    static F permute(F v, const int* idx) noexcept
    {
        return _mm256_permutevar8x32_ps(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx)));
    }
};

using Planar3 = planar3::Ops<Avx2>;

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

constexpr Table kAvx2Table {"avx2", 256, true, Planar3::layer, layer8, Planar3::head, head8};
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
