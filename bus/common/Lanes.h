#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace rezazu::dsp
{
/** Lanes: one formula written once, run on a single float or on a vector of
    floats (GCC's vector extension: 4 lanes map onto SSE, 8 onto AVX).
    Arithmetic and comparisons are the language's own (a comparison of
    vectors gives a lane mask, which `?:` accepts); this header adds what the
    language lacks for vectors: constants, min/max, abs, sqrt, copysign,
    conversions, bit access and table lookups. */
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
using Bits4 = std::uint32_t __attribute__((vector_size(16)));
using Bits8 = std::uint32_t __attribute__((vector_size(32)));

template <typename V>
struct LaneTypes;

template <>
struct LaneTypes<float>
{
    using Int = std::int32_t;
    using Bits = std::uint32_t;
    static constexpr int count = 1;
};

template <>
struct LaneTypes<Float4>
{
    using Int = Int4;
    using Bits = Bits4;
    static constexpr int count = 4;
};

template <>
struct LaneTypes<Float8>
{
    using Int = Int8;
    using Bits = Bits8;
    static constexpr int count = 8;
};

template <typename V>
using IntLanes = typename LaneTypes<V>::Int;

template <typename V>
inline constexpr int laneCount = LaneTypes<V>::count;

/** The constant c in every lane. */
template <typename V>
inline V splat(float c) noexcept
{
    return V{} + c;
}

template <typename I>
inline I splatInt(std::int32_t c) noexcept
{
    return I{} + c;
}

/** a where the condition holds, b elsewhere. */
template <typename C, typename V>
inline V select(C condition, V a, V b) noexcept
{
    return condition ? a : b;
}

/** The smaller / larger of a and b, as std::min and std::max choose (b only
    when it is strictly smaller / larger, so a NaN in b is never chosen). */
template <typename V>
inline V lanesMin(V a, V b) noexcept
{
    return b < a ? b : a;
}

template <typename V>
inline V lanesMax(V a, V b) noexcept
{
    return a < b ? b : a;
}

template <typename V>
requires(!std::is_same_v<V, float>) inline V lanesMin(V a, float b) noexcept
{
    return lanesMin(a, splat<V>(b));
}

template <typename V>
requires(!std::is_same_v<V, float>) inline V lanesMax(V a, float b) noexcept
{
    return lanesMax(a, splat<V>(b));
}

/** The smaller of integer lanes and a constant. */
template <typename I>
inline I lanesMinInt(I a, std::int32_t b) noexcept
{
    const I bb = I{} + b;
    return b < a ? bb : a;
}

/** x clamped to lo..hi; NaN gives lo. */
template <typename V>
inline V lanesClamp(V x, float lo, float hi) noexcept
{
    const V low = x > lo ? x : splat<V>(lo);
    return low < hi ? low : splat<V>(hi);
}

inline float lanesAbs(float x) noexcept
{
    return std::abs(x);
}

template <typename V>
inline V lanesAbs(V x) noexcept
{
    using B = typename LaneTypes<V>::Bits;
    return std::bit_cast<V>(std::bit_cast<B>(x) & 0x7fffffffu);
}

/** The magnitude of `magnitude` with the sign of `sign`. */
inline float lanesCopySign(float magnitude, float sign) noexcept
{
    return std::copysign(magnitude, sign);
}

template <typename V>
inline V lanesCopySign(V magnitude, V sign) noexcept
{
    using B = typename LaneTypes<V>::Bits;
    return std::bit_cast<V>((std::bit_cast<B>(magnitude) & 0x7fffffffu) | (std::bit_cast<B>(sign) & 0x80000000u));
}

inline float lanesSqrt(float x) noexcept
{
    return std::sqrt(x);
}

template <typename V>
inline V lanesSqrt(V x) noexcept
{
    V r;
    for (int l = 0; l < laneCount<V>; ++l)
        r[l] = __builtin_sqrtf(x[l]);
    return r;
}

/** Truncation towards zero; the argument must be within the int range. */
inline std::int32_t lanesToInt(float x) noexcept
{
    return (std::int32_t) x;
}

template <typename V>
inline IntLanes<V> lanesToInt(V x) noexcept
{
    return __builtin_convertvector(x, IntLanes<V>);
}

/** Unsigned lanes (below 2^31) as signed lanes. */
template <typename B>
inline auto lanesAsInt(B bits) noexcept
{
    if constexpr (sizeof(B) == sizeof(float))
        return (std::int32_t) bits;
    else if constexpr (sizeof(B) == sizeof(Float4))
        return __builtin_convertvector(bits, Int4);
    else
        return __builtin_convertvector(bits, Int8);
}

/** Integer lanes to float lanes. */
template <typename I>
inline auto lanesToFloat(I i) noexcept
{
    if constexpr (sizeof(I) == sizeof(float))
        return (float) i;
    else if constexpr (sizeof(I) == sizeof(Float4))
        return __builtin_convertvector(i, Float4);
    else
        return __builtin_convertvector(i, Float8);
}

/** The bits of each lane, and back. */
template <typename V>
inline typename LaneTypes<V>::Bits lanesBits(V x) noexcept
{
    return std::bit_cast<typename LaneTypes<V>::Bits>(x);
}

template <typename V>
inline V lanesFromBits(typename LaneTypes<V>::Bits bits) noexcept
{
    return std::bit_cast<V>(bits);
}

/** True lanes where x is neither infinite nor NaN. */
template <typename V>
inline auto lanesFinite(V x) noexcept
{
    return lanesAbs(x) <= 3.40282347e+38f;
}

/** table[index] per lane. */
template <typename I>
inline auto lanesLoad(const float* table, I index) noexcept
{
    if constexpr (sizeof(I) == sizeof(float))
        return table[index];
    else
    {
        decltype(lanesToFloat(index)) r;
        for (int l = 0; l < (int) (sizeof(I) / sizeof(float)); ++l)
            r[l] = table[index[l]];
        return r;
    }
}

/** Neighbouring table entries per lane: table[i + 0..3] for an index i. */
template <typename V>
struct LanePair
{
    V first, second;
};

template <typename V>
struct LaneQuad
{
    V first, second, third, fourth;
};

/** (table[i], table[i + 1]) per lane. */
template <typename I>
inline auto lanesLoadPair(const float* table, I index) noexcept
{
    using V = decltype(lanesToFloat(index));
    if constexpr (sizeof(I) == sizeof(float))
        return LanePair<V>{table[index], table[index + 1]};
#if defined(__AVX2__)
    else if constexpr (sizeof(I) == sizeof(Float8))
    {
        // Two neighbours are 8 bytes: eight 64-bit loads, packed two by two,
        // then the firsts and the seconds are sorted out of them.
        alignas(32) std::int32_t at[8];
        std::memcpy(at, &index, sizeof at);
        // The pairs are copied out as bytes: a float table gives no 8-byte
        // alignment, so they are never read through a double pointer.
        auto two = [table, &at](int a, int b)
        {
            double lo, hi;
            std::memcpy(&lo, table + at[a], sizeof lo);
            std::memcpy(&hi, table + at[b], sizeof hi);
            return _mm_castpd_ps(_mm_set_pd(hi, lo));
        };
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0, 1)), two(2, 3), 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(two(4, 5)), two(6, 7), 1);
        const __m256 firsts = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 seconds = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        constexpr int order = _MM_SHUFFLE(3, 1, 2, 0);
        return LanePair<V>{(V) _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(firsts), order)),
                           (V) _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(seconds), order))};
    }
#endif
    else
    {
        LanePair<V> r;
        for (int l = 0; l < (int) (sizeof(I) / sizeof(float)); ++l)
        {
            r.first[l] = table[index[l]];
            r.second[l] = table[index[l] + 1];
        }
        return r;
    }
}

/** (table[i], table[i + 1], table[i + 2], table[i + 3]) per lane. */
template <typename I>
inline auto lanesLoadQuad(const float* table, I index) noexcept
{
    using V = decltype(lanesToFloat(index));
    if constexpr (sizeof(I) == sizeof(float))
        return LaneQuad<V>{table[index], table[index + 1], table[index + 2], table[index + 3]};
#if defined(__AVX2__)
    else if constexpr (sizeof(I) == sizeof(Float8))
    {
        // Eight unaligned 16-byte loads and a 4 x 4 transpose in each half.
        auto rows = [&](int a, int b)
        {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(table + index[a])),
                                        _mm_loadu_ps(table + index[b]), 1);
        };
        const __m256 r0 = rows(0, 4), r1 = rows(1, 5), r2 = rows(2, 6), r3 = rows(3, 7);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        return LaneQuad<V>{(V) _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
                           (V) _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                           (V) _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                           (V) _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    }
#endif
#if defined(__SSE2__)
    else if constexpr (sizeof(I) == sizeof(Float4))
    {
        __m128 r0 = _mm_loadu_ps(table + index[0]), r1 = _mm_loadu_ps(table + index[1]);
        __m128 r2 = _mm_loadu_ps(table + index[2]), r3 = _mm_loadu_ps(table + index[3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        return LaneQuad<V>{(V) r0, (V) r1, (V) r2, (V) r3};
    }
#endif
    else
    {
        LaneQuad<V> r;
        for (int l = 0; l < (int) (sizeof(I) / sizeof(float)); ++l)
        {
            r.first[l] = table[index[l]];
            r.second[l] = table[index[l] + 1];
            r.third[l] = table[index[l] + 2];
            r.fourth[l] = table[index[l] + 3];
        }
        return r;
    }
}

/** True when the condition holds in any lane. */
inline bool lanesAny(bool condition) noexcept
{
    return condition;
}

template <typename M>
inline bool lanesAny(M mask) noexcept
{
#if defined(__AVX__)
    if constexpr (sizeof(M) == sizeof(Float8))
        return _mm256_movemask_ps((__m256) mask) != 0;
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(M) == sizeof(Float4))
        return _mm_movemask_ps((__m128) mask) != 0;
#endif
    bool any = false;
    for (int l = 0; l < (int) (sizeof(M) / sizeof(float)); ++l)
        any = any || mask[l] != 0;
    return any;
}
} // namespace rezazu::dsp
