#pragma once

// Bounds on lanes (rezazu::dsp::Lanes: one float or a vector of them) for
// the analogue stage's per-sample loops: the language's comparison and
// choice, which the compiler leaves as a compare and a blend, mapped onto the
// processor's single minimum and maximum instructions where those have the
// same meaning (on x86 a NaN first operand gives the second one, as the
// choice does).

#include "bus/common/Lanes.h"

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace rezazu::pre
{
/** x > lo ? x : lo per lane (a NaN x gives lo). */
template <typename V>
inline V atLeast(V x, float lo) noexcept
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return (V) _mm256_max_ps((__m256) x, _mm256_set1_ps(lo));
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16)
        return (V) _mm_max_ps((__m128) x, _mm_set1_ps(lo));
#endif
    return x > lo ? x : rezazu::dsp::splat<V>(lo);
}

/** x < hi ? x : hi per lane (a NaN x gives hi). */
template <typename V>
inline V atMost(V x, float hi) noexcept
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return (V) _mm256_min_ps((__m256) x, _mm256_set1_ps(hi));
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16)
        return (V) _mm_min_ps((__m128) x, _mm_set1_ps(hi));
#endif
    return x < hi ? x : rezazu::dsp::splat<V>(hi);
}

/** x within lo..hi; NaN gives lo. */
template <typename V>
inline V within(V x, float lo, float hi) noexcept
{
    return atMost(atLeast(x, lo), hi);
}

/** a < b ? b : a per lane: the larger, a on ties and for a NaN b. */
template <typename V>
inline V larger(V a, V b) noexcept
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return (V) _mm256_max_ps((__m256) b, (__m256) a);
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16)
        return (V) _mm_max_ps((__m128) b, (__m128) a);
#endif
    return a < b ? b : a;
}

/** The smaller of integer lanes and a constant. */
template <typename I>
inline I indexAtMost(I i, std::int32_t hi) noexcept
{
#if defined(__AVX2__)
    if constexpr (sizeof(I) == 32)
        return (I) _mm256_min_epi32((__m256i) i, _mm256_set1_epi32(hi));
#endif
    return rezazu::dsp::lanesMinInt(i, hi);
}
} // namespace rezazu::pre
