// Portable kernels: plain loops over compile-time channel counts, written so
// that the compiler can vectorise the channel loops. They are the reference
// for the SIMD kernels and the fallback on processors without them.

#include <atomic>

#include "nam/wavenet/a2_fast/kernels.h"

namespace nam::wavenet::a2_fast::kernels
{
namespace
{
constexpr float kSlope = 0.01f;

template <int C, int K>
void layerPortable(const LayerArgs& a)
{
    const float* const* taps = a.taps;
    for (int i = 0; i < a.n; ++i)
    {
        float acc[C] = {};
        for (int k = 0; k < K; ++k)
        {
            const float* x = taps[k] + i * C;
            const float* w = a.conv_weights + k * C * C;
            for (int j = 0; j < C; ++j)
            {
                const float xj = x[j];
                for (int o = 0; o < C; ++o)
                    acc[o] += w[j * C + o] * xj;
            }
        }

        const float u = a.condition[i];
        float act[C];
        for (int o = 0; o < C; ++o)
        {
            const float p = acc[o] + a.conv_bias[o] + a.mixin[o] * u;
            act[o] = p >= 0.0f ? p : kSlope * p;
            // NaN is not below 0 and stays NaN either way.
        }

        float* hs = a.head_sum + i * C;
        float* r = a.residual + i * C;
        float update[C];
        for (int o = 0; o < C; ++o)
            update[o] = a.layer1x1_bias[o];
        for (int j = 0; j < C; ++j)
            for (int o = 0; o < C; ++o)
                update[o] += a.layer1x1_weights[j * C + o] * act[j];
        for (int o = 0; o < C; ++o)
        {
            hs[o] += act[o];
            r[o] += update[o];
        }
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
#if defined(__x86_64__) || defined(_M_X64)
    if (avx2() != nullptr && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return *avx2();
#endif
    if (neon() != nullptr)
        return *neon();
    return portable();
}

std::atomic<bool> gForcePortable {false};
} // namespace

const Table& portable()
{
    static const Table table {"portable", layer<3>, layer<8>, head<3>, head<8>};
    return table;
}

const Table& active() noexcept
{
    if (gForcePortable.load(std::memory_order_relaxed))
        return portable();
    static const Table& chosen = chooseAutomatic();
    return chosen;
}

void forcePortable(bool force) noexcept
{
    gForcePortable.store(force);
}
} // namespace nam::wavenet::a2_fast::kernels
