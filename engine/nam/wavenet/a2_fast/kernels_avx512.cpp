// AVX-512 kernels. Compiled natively with -mavx512f/vl/dq/bw and entered only
// after nam::simd::hasAvx512(); the tests compile this same file a second
// time against the portable emulation (see nam/simd_x512.h), so both builds
// run one kernel text.
//
// 8 channels, "pair layout": lane 2o + p of a vector belongs to output o and
// input channel 2q + p. One tap's weights for the input pair q are one
// vector, the pair of input samples is one 64-bit broadcast load, so a frame
// costs four 16-lane multiply-adds per tap and no shuffles; the two halves of
// each output are added once per frame after the last tap. Sixteen frames per
// block keep sixteen accumulators in flight.
//
// 3 channels: the planar kernels (kernels_planar3.h) over sixteen frames per
// vector.

#include <cstring>

#include "nam/simd_x512.h"
#include "nam/wavenet/a2_fast/kernels.h"
#include "nam/wavenet/a2_fast/kernels_planar3.h"

#if REZAZU_X512_AVAILABLE

namespace nam::wavenet::a2_fast::kernels
{
namespace
{
struct Avx512
{
    using F = x512;
    static constexpr int W = 16;
    static F load(const float* p) noexcept { return X512(loadu_ps)(p); }
    static void store(float* p, F v) noexcept { X512(storeu_ps)(p, v); }
    static F zero() noexcept { return X512(setzero_ps)(); }
    static F set1(float x) noexcept { return X512(set1_ps)(x); }
    static F add(F a, F b) noexcept { return X512(add_ps)(a, b); }
    static F mul(F a, F b) noexcept { return X512(mul_ps)(a, b); }
    static F max(F a, F b) noexcept { return X512(max_ps)(a, b); }
    static F fma(F a, F b, F c) noexcept { return X512(fmadd_ps)(a, b, c); }
    template <unsigned from1, unsigned from2>
    static F blend(F y0, F y1, F y2) noexcept
    {
        return X512(mask_blend_ps)((x512mask) from2, X512(mask_blend_ps)((x512mask) from1, y0, y1), y2);
    }
    static F permute(F v, const int* idx) noexcept { return X512(permutexvar_ps)(X512(loadu_si512)(idx), v); }
};

using Planar3 = planar3::Ops<Avx512>;

// 8 channels -----------------------------------------------------------------

alignas(64) constexpr int kPairColumns[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
alignas(64) constexpr int kEven[16] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
alignas(64) constexpr int kOdd[16] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
alignas(64) constexpr int kTwice[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};

inline x512i indices(const int* table) noexcept
{
    return X512(loadu_si512)(table);
}

/** Two adjacent 8-float columns (16 floats from p) in pair layout. */
inline x512 pairColumns(const float* p) noexcept
{
    return X512(permutexvar_ps)(indices(kPairColumns), X512(loadu_ps)(p));
}

/** The two floats at p in every 64-bit lane. */
inline x512 pairBroadcast(const float* p) noexcept
{
    double pair;
    std::memcpy(&pair, p, sizeof pair);
    return X512(castpd_ps)(X512(set1_pd)(pair));
}

/** Lanes 0-7: the pair sums of a (x[2o] + x[2o + 1]), lanes 8-15 those of b. */
inline x512 pairSums(x512 a, x512 b) noexcept
{
    return X512(add_ps)(X512(permutex2var_ps)(a, indices(kEven), b), X512(permutex2var_ps)(a, indices(kOdd), b));
}

/** 8 floats from p in both halves. */
inline x512 twice(const float* p) noexcept
{
    return X512(permutexvar_ps)(indices(kTwice), X512(loadu_ps)(p));
}

/** Convolution sums of F frames from frame i0, pair layout, one
    accumulator per frame. */
template <int K, int F>
inline void conv8(const LayerArgs& a, int i0, x512 (&acc)[F]) noexcept
{
    for (int f = 0; f < F; ++f)
        acc[f] = X512(setzero_ps)();
    for (int k = 0; k < K; ++k)
    {
        const float* x = a.taps[k] + i0 * 8;
        const float* w = a.conv_weights + k * 64;
        for (int q = 0; q < 4; ++q)
        {
            const x512 weights = pairColumns(w + q * 16);
            for (int f = 0; f < F; ++f)
                acc[f] = X512(fmadd_ps)(weights, pairBroadcast(x + f * 8 + 2 * q), acc[f]);
        }
    }
}

/** Bias, mixin, LeakyReLU, head sum and residual update, two frames per
    call; the per-layer vectors are set up once per kernel call. */
struct Finish8
{
    explicit Finish8(const LayerArgs& args) noexcept
        : a(args)
        , bias(twice(args.conv_bias))
        , mixin(twice(args.mixin))
        , bias1x1(twice(args.layer1x1_bias))
        , slope(X512(set1_ps)(0.01f))
    {
        for (int q = 0; q < 4; ++q)
            columns[q] = pairColumns(args.layer1x1_weights + q * 16);
    }

    /** Frames i and i + 1, convolution sums z (lanes 0-7 frame i); head sum
        at hs, input at r, the next layer's input to next (16 floats each). */
    inline void pair(int i, x512 z, float* hs, const float* r, float* next) const noexcept
    {
        const x512 u =
            X512(mask_blend_ps)((x512mask) 0xFF00, X512(set1_ps)(a.condition[i]), X512(set1_ps)(a.condition[i + 1]));
        const x512 p = X512(fmadd_ps)(mixin, u, X512(add_ps)(z, bias));
        const x512 act = X512(max_ps)(X512(mul_ps)(p, slope), p); // a NaN p stays NaN
        X512(storeu_ps)(hs, X512(add_ps)(X512(loadu_ps)(hs), act));

        alignas(64) float acts[16];
        X512(store_ps)(acts, act);
        x512 first = X512(setzero_ps)();
        x512 second = X512(setzero_ps)();
        for (int q = 0; q < 4; ++q)
        {
            first = X512(fmadd_ps)(columns[q], pairBroadcast(acts + 2 * q), first);
            second = X512(fmadd_ps)(columns[q], pairBroadcast(acts + 8 + 2 * q), second);
        }
        const x512 update = X512(add_ps)(pairSums(first, second), bias1x1);
        X512(storeu_ps)(next, X512(add_ps)(X512(loadu_ps)(r), update));
    }

    /** Frames i and i + 1 in place. */
    inline void pair(int i, x512 z) const noexcept
    {
        pair(i, z, a.head_sum + i * 8, a.residual + i * 8, a.next + i * 8);
    }

    /** Frame i alone (the second half of z is discarded). */
    inline void single(int i, x512 z) const noexcept
    {
        alignas(64) float hs[16] = {};
        alignas(64) float r[16] = {};
        std::memcpy(hs, a.head_sum + i * 8, sizeof(float) * 8);
        std::memcpy(r, a.residual + i * 8, sizeof(float) * 8);
        pair(i, z, hs, r, r);
        std::memcpy(a.head_sum + i * 8, hs, sizeof(float) * 8);
        std::memcpy(a.next + i * 8, r, sizeof(float) * 8);
    }

    const LayerArgs& a;
    const x512 bias, mixin, bias1x1, slope;
    x512 columns[4];
};

template <int K, int F>
inline void block8(const LayerArgs& a, const Finish8& finish, int i) noexcept
{
    x512 acc[F];
    conv8<K, F>(a, i, acc);
    for (int f = 0; f < F; f += 2)
        finish.pair(i + f, pairSums(acc[f], acc[f + 1]));
}

template <int K>
void layer8K(const LayerArgs& a)
{
    const Finish8 finish(a);
    int i = 0;
    for (; i + 16 <= a.n; i += 16)
        block8<K, 16>(a, finish, i);
    for (; i + 2 <= a.n; i += 2)
        block8<K, 2>(a, finish, i);
    if (i < a.n)
    {
        // One frame left: the frame after it is read (ring and scratch
        // arrays carry padding) but its results are dropped.
        x512 acc[2];
        conv8<K, 2>(a, i, acc);
        finish.single(i, pairSums(acc[0], acc[1]));
    }
}

void layer8(const LayerArgs& a)
{
    if (a.kernel_size == 15)
        layer8K<15>(a);
    else
        layer8K<6>(a);
}

/** Lanes 0-7 hold the pair sums of a's two 8-lane halves, lanes 8-15 those
    of b's: applied three times, 16 frames of 8 lanes become 16 sums. */
inline x512 halve(x512 a, x512 b) noexcept
{
    return pairSums(a, b);
}

void head8(const HeadArgs& a)
{
    x512 weights[16];
    for (int k = 0; k < 16; ++k)
        weights[k] = twice(a.head_weights + k * 8);
    const x512 bias = X512(set1_ps)(a.head_bias);
    const x512 scale = X512(set1_ps)(a.head_scale);

    int i = 0;
    for (; i + 16 <= a.n; i += 16)
    {
        // Accumulator p holds frames i + 2p and i + 2p + 1, channel by channel.
        x512 acc[8];
        for (int p = 0; p < 8; ++p)
            acc[p] = X512(setzero_ps)();
        for (int k = 0; k < 16; ++k)
        {
            const float* h = a.taps[k] + i * 8;
            for (int p = 0; p < 8; ++p)
                acc[p] = X512(fmadd_ps)(weights[k], X512(loadu_ps)(h + 16 * p), acc[p]);
        }
        const x512 quarters0 = halve(halve(acc[0], acc[1]), halve(acc[2], acc[3]));
        const x512 quarters1 = halve(halve(acc[4], acc[5]), halve(acc[6], acc[7]));
        const x512 sums = halve(quarters0, quarters1);
        X512(storeu_ps)(a.out + i, X512(mul_ps)(scale, X512(add_ps)(bias, sums)));
    }
    for (; i < a.n; ++i)
    {
        // The frame after i is read (padding) and ignored.
        x512 acc = X512(setzero_ps)();
        for (int k = 0; k < 16; ++k)
            acc = X512(fmadd_ps)(weights[k], X512(loadu_ps)(a.taps[k] + i * 8), acc);
        alignas(64) float lanes[16];
        X512(store_ps)(lanes, acc);
        const float sum =
            ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
        a.out[i] = a.head_scale * (a.head_bias + sum);
    }
}

#if defined(REZAZU_X512_EMULATED)
constexpr Table kTable {"avx512-emulated", 512, true, Planar3::layer, layer8, Planar3::head, head8};
#else
constexpr Table kTable {"avx512", 512, true, Planar3::layer, layer8, Planar3::head, head8};
#endif
} // namespace

const Table* X512_NAME(avx512)()
{
    return &kTable;
}
} // namespace nam::wavenet::a2_fast::kernels

#else

namespace nam::wavenet::a2_fast::kernels
{
const Table* avx512()
{
    return nullptr;
}
} // namespace nam::wavenet::a2_fast::kernels

#endif
