#pragma once

#include "bus/common/FastMath.h"
#include "pre/dsp/LaneBounds.h"
#include "pre/dsp/PreCharacters.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace rezazu::pre
{
/** Cubic Hermite interpolation at 0 <= t <= 1 between entries a and b of a
    table of values and slopes per table step. */
template <typename V>
inline V hermite(V valueA, V slopeA, V valueB, V slopeB, V t) noexcept
{
    const V delta = valueB - valueA;
    return valueA + t * (slopeA + t * ((3.0f * delta - 2.0f * slopeA - slopeB) + t * (slopeA + slopeB - 2.0f * delta)));
}

/** The first lane's index. */
template <typename I>
inline std::int32_t firstIndex(I i) noexcept
{
    if constexpr (sizeof(I) == sizeof(std::int32_t))
        return i;
    else
        return i[0];
}

/** True when every lane holds the same index (always for a single one). */
template <typename I>
inline bool sameIndex(I i) noexcept
{
    if constexpr (sizeof(I) == sizeof(std::int32_t))
        return true;
    else
        return !rezazu::dsp::lanesAny(i != (I{} + i[0]));
}

/** Hermite interpolation in a table of interleaved (value, slope) pairs
    between entries i and i + 1. With `slow`, where every lane reads the same
    entries (a slowly moving position), they are read once. */
template <bool slow = false, typename V, typename I>
inline V readHermite(const float* pairs, I i, V t) noexcept
{
    using namespace rezazu::dsp;
    if (slow && sameIndex(i))
    {
        const float* at = pairs + 2 * firstIndex(i);
        return hermite<V>(splat<V>(at[0]), splat<V>(at[1]), splat<V>(at[2]), splat<V>(at[3]), t);
    }
    const auto q = lanesLoadQuad(pairs, 2 * i);
    return hermite<V>(q.first, q.second, q.third, q.fourth, t);
}

/** Logarithms and dB-to-gain conversions of the analogue stage.
    log[i] = 20 log10(1 + i / 2048), gain[i] = 10^(-0.3 i / 2048) (the gain of
    -6 i / 2048 dB), i = 0..2048. The lookups work on lanes and without
    branches (rezazu::dsp::Lanes), so that the stage's loops vectorise. */
struct EnvelopeTables
{
    static constexpr int size = 2049;
    std::array<float, size> log;
    std::array<float, size> gain;

    /** 20 log10(r) for a finite r > 0 from the float's exponent and the table
        at the top 11 bits of its mantissa, interpolated over the low 12 bits;
        within 4e-6 dB of the exact value. Zero and subnormal r give about
        -765 dB or less. */
    template <typename V>
    V tableLevelDb(V r) const noexcept
    {
        using namespace rezazu::dsp;
        const auto bits = lanesBits(r);
        const auto biased = lanesAsInt((bits >> 23) & 0xffu);
        const auto j = lanesAsInt((bits >> 12) & 0x7ffu);
        const V phi = lanesToFloat(lanesAsInt(bits & 0xfffu)) * (1.0f / 4096.0f);
        const V octaves = 6.0206f * lanesToFloat(biased - 127);
        if (sameIndex(j)) // a slowly moving envelope: mostly one cell
        {
            const auto at = (std::size_t) firstIndex(j);
            const V first = splat<V>(log[at]), second = splat<V>(log[at + 1]);
            return octaves + first + phi * (second - first);
        }
        const auto entries = lanesLoadPair(log.data(), j);
        return octaves + entries.first + phi * (entries.second - entries.first);
    }

    /** 20 log10(r) for r > 0: the table for normal r, the library's
        logarithm for subnormal, infinite and NaN r. */
    float levelDb(float r) const noexcept
    {
        const auto biased = (std::bit_cast<std::uint32_t>(r) >> 23) & 0xffu;
        return biased == 0 || biased == 0xff ? 20.0f * std::log10(r) : tableLevelDb(r);
    }

    /** The level of an envelope value (finite, at least 0) floored at
        floorDb; r = 0 gives the floor itself. */
    template <typename V>
    V levelDb(V r, float floorDb) const noexcept
    {
        return atLeast(tableLevelDb(r), floorDb);
    }

    /** 10^(d / 20) from the table for -6 <= d <= 0; d outside is taken at the
        nearer end of that range (NaN as 0 dB). */
    template <typename V>
    V tableGain(V d) const noexcept
    {
        using namespace rezazu::dsp;
        const V zero = splat<V>(0.0f);
        const V inRange = select(d < 0.0f, select(d > -6.0f, d, splat<V>(-6.0f)), zero);
        const V pos = -341.33334f * inRange;
        auto i = lanesToInt(pos);
        i = indexAtMost(i, 2047);
        const auto entries = lanesLoadPair(gain.data(), i);
        return entries.first + (pos - lanesToFloat(i)) * (entries.second - entries.first);
    }

    /** 10^(d / 20): the table for -6 <= d <= 0, the library's power above
        -100 dB otherwise, 0 at -100 dB and below (and for NaN). */
    float dbToGain(float d) const noexcept
    {
        if (d >= -6.0f && d <= 0.0f)
            return tableGain(d);
        return d > -100.0f ? std::pow(10.0f, 0.05f * d) : 0.0f;
    }
};

/** A harmonic transfer curve: a Chebyshev series of harmonics 2..32 sampled
    at 16385 points over -1..1, as interleaved (value, slope per step)
    pairs. */
struct HarmonicCurve
{
    static constexpr int size = 16385;
    std::array<float, 2 * size> pairs;

    float value(int i) const noexcept { return pairs[2 * (std::size_t) i]; }
    float slope(int i) const noexcept { return pairs[2 * (std::size_t) i + 1]; }

    /** The curve at w in -1..1 (clamped; NaN reads the first entry). The
        table position (w + 1) 8192 and its fraction are formed exactly. */
    template <typename V>
    V operator()(V w) const noexcept
    {
        using namespace rezazu::dsp;
        const V a = within(w, -1.0f, 1.0f) * 8192.0f; // exact
#if defined(__AVX__)
        if constexpr (sizeof(V) == 32)
        {
            // The processor's floor: no rounding of a + 8192 to undo.
            const V whole = (V) _mm256_round_ps((__m256) a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const auto i = indexAtMost(lanesToInt(whole) + 8192, 16383);
            return readHermite(pairs.data(), i, a - lanesToFloat(i - 8192)); // exact
        }
#endif
        auto i = lanesToInt(a + 8192.0f);
        i = indexAtMost(i, 16383);
        V t = a - lanesToFloat(i - 8192); // exact
        // a + 8192 may have rounded up to the next whole number: step back.
        const auto back = t < 0.0f;
        i = select(back, i - 1, i);
        t = select(back, t + 1.0f, t);
        return readHermite(pairs.data(), i, t);
    }
};

/** v^gamma over 0..1 in 4097 entries of interleaved (value, slope per step)
    pairs, with gamma kept beside the table. */
struct PowerCurve
{
    static constexpr int size = 4097;
    std::array<float, 2 * size> pairs;
    float exponent = 1.0f;

    float value(int i) const noexcept { return pairs[2 * (std::size_t) i]; }
    float slope(int i) const noexcept { return pairs[2 * (std::size_t) i + 1]; }

    /** 0 for v <= 0 (and NaN), 1 for v >= 1, the table otherwise; below
        2^-12, where the table cannot follow the curve, the power itself,
        computed as 10^(gamma level / 20) through the level table and the fast
        exponential (relative error below 1e-6). */
    template <typename V>
    V operator()(V v, const EnvelopeTables& envelope) const noexcept
    {
        using namespace rezazu::dsp;
        const V inRange = within(v, 0.0f, 1.0f);
        const V u = 4096.0f * inRange; // exact
        auto i = lanesToInt(u);
        i = indexAtMost(i, 4095);
        V curve = readHermite<true>(pairs.data(), i, u - lanesToFloat(i)); // a drive position moves slowly
        const auto small = inRange < 1.0f / 4096.0f;
        if (lanesAny(small)) // rare: only a sliver of positions is this small
        {
            const V direct = fastExp(exponent * 0.115129255f * envelope.levelDb(inRange, -700.0f));
            curve = select(small, select(inRange > 0.0f, direct, splat<V>(0.0f)), curve);
        }
        return select(inRange < 1.0f, curve, splat<V>(1.0f));
    }
};

/** A row of harmonic amounts (percent) or trims (dB) of N entries, read
    with linear interpolation. The last entry is stored once more, so that the
    entry after any index exists. */
template <std::size_t N>
struct AmountRow
{
    static constexpr int size = (int) N;
    std::array<float, N + 1> entries;

    float operator[](int i) const noexcept { return entries[(std::size_t) i]; }

    /** The row at position m: linear between floor(m) and the next index,
        the next index capped at the row's end; m is first clamped to the
        row (NaN reads entry 0). */
    template <typename V>
    V operator()(V m) const noexcept
    {
        using namespace rezazu::dsp;
        const V pos = within(m, 0.0f, (float) (N - 1));
        const auto i = lanesToInt(pos);
        if (sameIndex(i)) // a drive position moves slowly: mostly one cell
        {
            const auto at = (std::size_t) firstIndex(i);
            const V first = splat<V>(entries[at]), second = splat<V>(entries[at + 1]);
            return first + (pos - lanesToFloat(i)) * (second - first);
        }
        const auto pair = lanesLoadPair(entries.data(), i);
        return pair.first + (pos - lanesToFloat(i)) * (pair.second - pair.first);
    }
};

/** Harmonic amounts and trims by drive position. */
struct HarmonicAmountRows
{
    AmountRow<17> row0; ///< 1073 amount at M = 4 f + 12
    AmountRow<17> row1; ///< A-Designs P1 amount at M = 14 f + 2
    AmountRow<17> row2; ///< Electrodyne amount at M = 8 f + 8
    AmountRow<17> row3; ///< Electrodyne trim (dB) at the same M
    AmountRow<49> row4; ///< Great River amount at M = 36 f + 12
    AmountRow<49> row5; ///< Great River trim (dB) at the same M
};

/** Every table of the PRE's analogue stage. Built once per process, during
    static initialisation of this library's code (and behind a thread-safe
    one-time guard for any use before that), then read-only and shared by all
    PRE instances. About 1.6 MB. */
struct PreDspTables
{
    PreDspTables();

    EnvelopeTables envelopeTables;

    /** Per internal character: N0 = max(tanh a, 0.001), N1 = tanh(a beta),
        N2 = max(tanh(a (1 + beta)) - N1, 0.001) of its top saturation. */
    std::array<std::array<float, 3>, characterCount> saturationNormalisations;

    /** Per internal character: e^(2 a beta), which turns e^(2 a u) into
        e^(2 a (u + beta)) for the asymmetric half of the top saturation. */
    std::array<float, characterCount> saturationShifts;

    HarmonicCurve transformerFlatTable, transformerLowTable;
    HarmonicCurve apiHarmonics;
    HarmonicCurve neveCleanHarmonics, neveDrivenHarmonics;
    HarmonicCurve p1CleanHarmonics, p1DrivenHarmonics;
    HarmonicCurve electrodyneCleanHarmonics, electrodyneDrivenHarmonics;
    HarmonicCurve greatRiverCleanHarmonics, greatRiverDrivenHarmonics;

    PowerCurve sslActivityPower;      // v^1.18
    PowerCurve neveDrivePower;        // v^4.45
    PowerCurve p1DrivePower;          // v^1.2
    PowerCurve electrodyneDrivePower; // v^2.07
    PowerCurve greatRiverDrivePower;  // v^1.34
    PowerCurve greatRiverShapePower;  // v^1.25

    HarmonicAmountRows harmonicAmountRows;
};

/** The process's tables. Any thread; never blocks once built. */
const PreDspTables& preDspTables() noexcept;
} // namespace rezazu::pre
