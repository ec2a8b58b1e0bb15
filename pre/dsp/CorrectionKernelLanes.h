#pragma once

// The correlation loop of CorrectionKernel.h written once over a vector type
// of 4 or 8 floats; included by CorrectionKernel.cpp (4 lanes) and by
// CorrectionKernel_avx2.cpp (8 lanes, compiled for AVX2 without contraction
// of multiply and add). Everything here has internal linkage, so the two
// instances never merge.

#include <cstring>

namespace
{
template <typename V>
constexpr int laneCountOf = (int) (sizeof(V) / sizeof(float));

template <typename V>
inline V loadLanes(const float* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void storeLanes(float* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

template <typename V>
inline V broadcastLanes(float x) noexcept
{
    static_assert(laneCountOf<V> == 4 || laneCountOf<V> == 8);
    if constexpr (laneCountOf<V> == 8)
        return V{x, x, x, x, x, x, x, x};
    else
        return V{x, x, x, x};
}

/** `count` vectors of outputs at once (one accumulator each), all 256 taps. */
template <typename V, int count>
inline void correlateRun(const float* kernel, const float* signal, float* out) noexcept
{
    constexpr int lanes = laneCountOf<V>;
    V sums[count] = {};
    for (int j = 0; j < 256; ++j)
    {
        const V k = broadcastLanes<V>(kernel[j]);
        const float* s = signal + j;
        for (int r = 0; r < count; ++r)
            sums[r] += k * loadLanes<V>(s + r * lanes);
    }
    for (int r = 0; r < count; ++r)
        storeLanes(out + r * lanes, sums[r]);
}

template <typename V>
void correlateLanes(const float* kernel, const float* signal, float* out, int n) noexcept
{
    constexpr int lanes = laneCountOf<V>;
    constexpr int wide = 8; // vectors per run: enough independent sums to hide the add latency
    int i = 0;
    for (; i + wide * lanes <= n; i += wide * lanes)
        correlateRun<V, wide>(kernel, signal + i, out + i);
    for (; i + lanes <= n; i += lanes)
        correlateRun<V, 1>(kernel, signal + i, out + i);
    for (; i < n; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < 256; ++j)
            sum += kernel[j] * signal[i + j];
        out[i] = sum;
    }
}
} // namespace
