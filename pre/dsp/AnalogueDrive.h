#pragma once

// What the skeleton characters take from their heat b alone: the harmonic
// amount read from their row at the drive position, the blend towards the
// driven curve and the trim gain (internal characters 1, 2, 3, 4 and 7).
// These cost table lookups per sample, yet over wide ranges of b they do not
// change at all: below each character's `restBelow` the drive position stays
// on the flat start of its rows and before any blend or trim, and at b = 1
// (heat saturated, as a hot setting keeps it) they are fixed. The shaping
// pass takes them from values computed once per block when every lane of a
// vector sits in such a range; the values are the very ones the lookups give
// there (AnalogueStageTest sweeps the ranges).

#include "pre/dsp/AnalogueMath.h"
#include "pre/dsp/PreDspTables.h"

#include <algorithm>

namespace rezazu::pre::analogue
{
template <typename V>
struct DriveTerms
{
    V amount = V{};   ///< harmonic amount (the row's percent; SSL 4000: its amplitude factor)
    V beta = V{};     ///< blend from the clean towards the driven curve
    V trimGain = V{}; ///< the character's trim as a gain
};

/** Whether character T has drive terms. */
constexpr bool hasDriveTerms(int T) noexcept
{
    return T == 1 || T == 2 || T == 3 || T == 4 || T == 7;
}

/** The heat below which character T's drive terms are those of b = 0: where
    its drive position stays within the flat start of its amount row (and of
    its trim row), below its blend and, for SSL 4000, below its activity; 1 %
    below the exact edge so that the power table's rounding cannot cross it.
      1073: none (its amount row rises from the first entry on);
      A-Designs P1: M = 14 f + 2 <= 5, f = b^1.2;
      Electrodyne: M = 8 f + 8 <= 9, f = b^2.07;
      Great River: M = 36 f + 12 <= 31, f = b^1.34;
      SSL 4000: activity smoothstep((b - 0.3) / 0.7) = 0. */
constexpr float restBelow(int T) noexcept
{
    switch (T)
    {
        case 2:
            return 0.99f * 0.277163f; // (3/14)^(1/1.2)
        case 3:
            return 0.99f * 0.366081f; // (1/8)^(1/2.07)
        case 4:
            return 0.99f * 0.620310f; // (19/36)^(1/1.34)
        case 7:
            return 0.3f;
        default:
            return 0.0f;
    }
}

/** The heat up to which nothing of character T depends on it: it takes
    every value there as it takes 0. Its drive terms rest (restBelow), its
    hot factor waits for 0.75 and its top saturation for its region start b0
    (the Transformer pair's heat feeds its saturation alone). API 512c's level
    factor follows the level below any heat: -1, no heat is quiet for it. */
constexpr float quietHeat(int T) noexcept
{
    if (T == 0)
        return -1.0f;
    if (T == transformerPair)
        return characterShapes[(std::size_t) T].b0;
    const float drive = hasDriveTerms(T) ? restBelow(T) : 1.0f;
    const float region = characterShapes[(std::size_t) T].b0;
    return std::min(std::min(drive, 0.75f), region);
}

template <typename V>
inline V unit01(V x) noexcept
{
    return atMost(atLeast(x, 0.0f), 1.0f);
}

/** smoothstep(clamp01(x)) */
template <typename V>
inline V smooth01(V x) noexcept
{
    const V y = unit01(x);
    return y * y * (3.0f - 2.0f * y);
}

/** The trim gain of trimDb, with the gain of 0 dB taken as it is when no
    lane trims. */
template <typename V>
inline V trimGainOf(V trimDb) noexcept
{
    return lanesAny(trimDb < 0.0f) ? decibelGain(trimDb) : decibelGain(splat<V>(0.0f));
}

/** Character T's drive terms at heat b (0..1), from its drive curve and
    rows. */
template <int T, typename V>
inline DriveTerms<V> driveTerms(V b, const PreDspTables& tb) noexcept
{
    static_assert(hasDriveTerms(T));
    const auto& env = tb.envelopeTables;
    const auto& rows = tb.harmonicAmountRows;
    DriveTerms<V> d;
    if constexpr (T == 1) // 1073
    {
        const V position = 4.0f * tb.neveDrivePower(b, env) + 12.0f;
        d.amount = rows.row0(position);
        d.beta = smooth01(position - 15.0f);
        d.trimGain = trimGainOf(-0.118f * d.beta);
    }
    else if constexpr (T == 2) // A-Designs P1 Unit 2
    {
        const V position = 14.0f * tb.p1DrivePower(b, env) + 2.0f;
        d.amount = rows.row1(position);
        d.beta = smooth01((position - 8.0f) * (1.0f / 8.0f));
        d.trimGain = splat<V>(1.0f);
    }
    else if constexpr (T == 3) // Electrodyne 2501
    {
        const V position = 8.0f * tb.electrodyneDrivePower(b, env) + 8.0f;
        d.amount = rows.row2(position);
        d.beta = smooth01(position - 14.0f);
        d.trimGain = trimGainOf(rows.row3(position));
    }
    else if constexpr (T == 4) // Great River
    {
        const V position = 36.0f * tb.greatRiverDrivePower(b, env) + 12.0f;
        d.amount = rows.row4(position);
        const V shapePosition = unit01((position - 39.0f) * (1.0f / 9.0f));
        d.beta =
            lanesAny(shapePosition > 0.0f) ? smooth01(tb.greatRiverShapePower(shapePosition, env)) : splat<V>(0.0f);
        d.trimGain = trimGainOf(rows.row5(position));
    }
    else // SSL 4000
    {
        const V activity = smooth01((b - 0.3f) * (1.0f / 0.7f));
        d.amount = (1.98f * tb.sslActivityPower(activity, env) + 0.02f) * 0.01f;
        d.trimGain = trimGainOf(-0.93f * activity);
    }
    return d;
}

/** Drive terms of character T for b = 0 and b = 1, computed once per block
    on the lanes the shaping pass runs on, so that they are bit for bit what
    driveTerms() gives there. */
struct DriveRest
{
    DriveTerms<float> rest, full;

    template <int T, typename V>
    static DriveRest of(const PreDspTables& tb) noexcept
    {
        DriveRest r;
        if constexpr (hasDriveTerms(T))
        {
            const auto rest = driveTerms<T, V>(splat<V>(0.0f), tb);
            const auto full = driveTerms<T, V>(splat<V>(1.0f), tb);
            r.rest = {rest.amount[0], rest.beta[0], rest.trimGain[0]};
            r.full = {full.amount[0], full.beta[0], full.trimGain[0]};
        }
        return r;
    }
};

/** Character T's drive terms at heat b for a whole vector: the block's
    values where every lane rests or is saturated, the lookups otherwise.
    `rest` is null for a single sample (the lookups always run). */
template <int T, typename V>
inline DriveTerms<V> driveTermsFor(V b, const PreDspTables& tb, const DriveRest* rest) noexcept
{
    if (rest != nullptr)
    {
        auto splatTerms = [](const DriveTerms<float>& t) {
            return DriveTerms<V>{splat<V>(t.amount), splat<V>(t.beta), splat<V>(t.trimGain)};
        };
        if (!lanesAny(b > restBelow(T)))
            return splatTerms(rest->rest);
        if (!lanesAny(b < 1.0f))
            return splatTerms(rest->full);
    }
    return driveTerms<T, V>(b, tb);
}
} // namespace rezazu::pre::analogue
