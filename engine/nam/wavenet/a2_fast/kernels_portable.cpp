// Portable kernels: plain loops over compile-time channel counts, written so
// that the compiler can vectorise the channel loops. They are the reference
// for the SIMD kernels and the fallback on processors without them.

#include <atomic>

#include "nam/simd_support.h"
#include "nam/wavenet/a2_fast/kernels.h"

namespace nam::wavenet::a2_fast::kernels
{
namespace
{
constexpr float kSlope = 0.01f;

/** Convolution sums of F consecutive frames: each weight column is read
    once per block and applied to all F frames (the channel loop vectorises). */
template <int C, int K, int F>
inline void convBlock(const LayerArgs& a, int i0, float (&z)[F][C])
{
    for (int f = 0; f < F; ++f)
        for (int o = 0; o < C; ++o)
            z[f][o] = 0.0f;
    for (int k = 0; k < K; ++k)
    {
        const float* x = a.taps[k] + i0 * C;
        const float* w = a.conv_weights + k * C * C;
        for (int j = 0; j < C; ++j)
        {
            float column[C];
            for (int o = 0; o < C; ++o)
                column[o] = w[j * C + o];
            for (int f = 0; f < F; ++f)
            {
                const float xj = x[f * C + j];
                for (int o = 0; o < C; ++o)
                    z[f][o] += column[o] * xj;
            }
        }
    }
}

/** Bias, mixin, LeakyReLU, head sum and residual update of one frame. */
template <int C>
inline void finish(const LayerArgs& a, int i, const float (&z)[C])
{
    const float u = a.condition[i];
    float act[C];
    for (int o = 0; o < C; ++o)
    {
        const float p = z[o] + a.conv_bias[o] + a.mixin[o] * u;
        act[o] = p >= 0.0f ? p : kSlope * p; // NaN is not below 0 and stays NaN
    }

    float* hs = a.head_sum + i * C;
    const float* r = a.residual + i * C;
    float* next = a.next + i * C;
    float update[C];
    for (int o = 0; o < C; ++o)
        update[o] = a.layer1x1_bias[o];
    for (int j = 0; j < C; ++j)
        for (int o = 0; o < C; ++o)
            update[o] += a.layer1x1_weights[j * C + o] * act[j];
    for (int o = 0; o < C; ++o)
    {
        hs[o] += act[o];
        next[o] = r[o] + update[o];
    }
}

template <int C, int K>
void layerPortable(const LayerArgs& a)
{
    constexpr int F = 4;
    int i = 0;
    for (; i + F <= a.n; i += F)
    {
        float z[F][C];
        convBlock<C, K, F>(a, i, z);
        for (int f = 0; f < F; ++f)
            finish<C>(a, i + f, z[f]);
    }
    for (; i < a.n; ++i)
    {
        float z[1][C];
        convBlock<C, K, 1>(a, i, z);
        finish<C>(a, i, z[0]);
    }
}

template <int C>
void layer(const LayerArgs& a)
{
    if (a.kernel_size == 15)
        layerPortable<C, 15>(a);
    else
        layerPortable<C, 6>(a);
}

template <int C>
void head(const HeadArgs& a)
{
    for (int i = 0; i < a.n; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < 16; ++k)
        {
            const float* h = a.taps[k] + i * C;
            const float* w = a.head_weights + k * C;
            for (int j = 0; j < C; ++j)
                sum += w[j] * h[j];
        }
        a.out[i] = a.head_scale * (a.head_bias + sum);
    }
}

const Table& chooseAutomatic() noexcept
{
    if (simd::hasAvx512() && avx512() != nullptr)
        return *avx512();
    if (simd::hasAvx2Fma() && avx2() != nullptr)
        return *avx2();
    if (neon() != nullptr)
        return *neon();
    return portable();
}

std::atomic<const Table*> gForced {nullptr};
} // namespace

const Table& portable()
{
    static const Table table {"portable", 128, true, layer<3>, layer<8>, head<3>, head<8>};
    return table;
}

const Table& active() noexcept
{
    if (const Table* forced = gForced.load(std::memory_order_relaxed))
        return *forced;
    static const Table& chosen = chooseAutomatic();
    return chosen;
}

void force(const Table* table) noexcept
{
    gForced.store(table);
}
} // namespace nam::wavenet::a2_fast::kernels
