#pragma once

// The shaping half of the analogue stage, itself in two parts that touch no
// state: control<T>() derives everything that follows from the moved
// envelopes alone (level, heat, the character's drive terms, the gain
// reduction and trim, the saturation amount), signal<T>() builds the output
// and side value of the sample from it with the sample's own position on the
// character's curves. shape<T>() runs both; the block kernel runs the first
// over a stretch before the second, so that each loop's chain of lookups is
// short and consecutive vectors overlap in the processor.

#include "pre/dsp/AnalogueSample.h"

namespace rezazu::pre::analogue
{
/** What control<T>() hands signal<T>(); each character sets the fields it
    uses. */
template <typename V>
struct Control
{
    V hot;            ///< smoothstep of the heat above 0.75
    V gain;           ///< trim x gain reduction; the Transformer pair: its loss
    V amount;         ///< the saturation's region amount; the Transformer pair: heat part of it
    V sLow, sHi;      ///< API 512c: sLow holds S_low^1.5
    V harmonicScale;  ///< the harmonic part's factor before the curve
    V beta;           ///< blend towards the driven curve
    V lambda, weight; ///< API 512c: level factor and third-harmonic weight
};

/** What signal<T>() leaves for finish<T>(): the output is
    gain x (the top saturation of `shaped` with region amount `amount` +
    addend), for the Transformer pair limited to -8..8. */
template <typename V>
struct Pending
{
    V shaped, amount, gain, addend;
};

/** The top saturation with region amount R (a no-op for R <= 1e-6, and not
    computed at all when that holds in every lane). */
template <int T, typename V>
inline V topSaturation(V u, V amount, const PreDspTables& tables) noexcept
{
    const auto active = amount > 1.0e-6f;
    if (!lanesAny(active))
        return u;
    constexpr auto shape = characterShapes[T];
    const auto& n = tables.saturationNormalisations[T];
    const float over0 = 1.0f / n[0], over2 = 1.0f / n[2];
    V plain, shifted; // tanh(a u), tanh(a (u + beta))
    tanhPair<V>(shape.a * u, tables.saturationShifts[T], plain, shifted);
    const V symmetric = plain * over0;
    const V asymmetric = (shifted - n[1]) * over2;
    const V y = symmetric + shape.m * (asymmetric - symmetric);
    return select(active, u + amount * (within(y, -1.35f, 1.35f) - u), u);
}

/** Everything of a sample that follows from the moved envelopes alone. */
template <int T, typename V>
inline Control<V> control(const Moved<V>& m, const BlockValues& block) noexcept
{
    static_assert(T >= 0 && T < characterCount);
    const auto& tb = *block.tables;
    Control<V> c;

    // Where every lane is loud enough for full heat, the level is not
    // looked up: the heat is 1, and the only other reader of the level (API
    // 512c's level factor, full from -40 dB on) takes any level above that.
    // Where every lane is quiet enough for the character's quiet heat, the
    // heat stands at 0, which the character takes as it takes any heat up
    // to that (its quiet heat is 0 for API 512c).
    const V e = m.levelEnvelope;
    V level = splat<V>(0.0f), heat = splat<V>(1.0f);
    if (lanesAny(e < block.fullHeatFrom))
    {
        if (lanesAny(e >= block.quietHeatBelow))
        {
            level = tb.envelopeTables.levelDb(e, -120.0f);
            heat = unit01((level + 15.0f) * (1.0f / 36.0f) + block.headroomDrive + block.inputPush);
        }
        else
        {
            heat = splat<V>(0.0f);
        }
    }
    if constexpr (T != transformerPair)
        c.hot = smooth01(4.0f * (heat - 0.75f));

    if constexpr (T == transformerPair)
    {
        const auto& settings = block.settings;
        // From a driven envelope of 2 (+6.02 dB) on, X is 1.
        V X = splat<V>(1.0f);
        if (lanesAny(m.drivenEnvelope < 2.0f))
            X = smooth01((tb.envelopeTables.levelDb(m.drivenEnvelope, -100.0f) + 18.0f) * (1.0f / 24.0f));
        const float power = settings.power > 0.35f ? (settings.power < 4.0f ? settings.power : 4.0f) : 0.35f;
        c.gain = decibelGain(-0.05f * power * X);
        c.harmonicScale = settings.power * X * (0.55f * X + 0.45f);
        c.amount = (heat - 0.84f) * (1.0f / 0.16f);
    }
    else
    {
        constexpr auto shape = characterShapes[T];
        const V overE = 1.0f / atLeast(e, 0.00001f);
        const V r = unit01(1.23f * m.lowEnvelope * overE);
        const V r2 = r * r;
        c.sLow = unit01((0.6f * r2 * r2 * r2 + 0.4f * r2 + 0.45f * r * (1.0f - r) - 0.0154f) * (1.0f / 0.9846f));
        c.sHi = unit01(m.upperEnvelope * overE * (1.0f / 0.875f));
        const V reduction = decibelGain(-(shape.k1 * c.hot + shape.k0) * unit01(m.smoothedEnvelope));
        const V rootLow = lanesSqrt(c.sLow);
        c.amount = smooth01(smooth01((heat - shape.b0) * (1.0f / (1.0f - shape.b0))) *
                            (1.0f + shape.ks * (0.68f * rootLow + 0.32f - 1.0f)));

        if constexpr (T == 0) // API 512c
        {
            c.gain = reduction;
            c.lambda = 0.5f + 0.5f * smooth01((level + 62.0f) * (1.0f / 22.0f));
            const V sHi2 = c.sHi * c.sHi;
            c.weight = 0.001936f * c.sLow * (1.0f - 0.35f * smooth01((c.sLow - 0.25f) * (1.0f / 0.35f))) +
                       4.48e-5f * sHi2 * sHi2 + 2.42e-5f - 6.90317e-5f;
            c.sLow = c.sLow * rootLow; // the second-harmonic weight takes S_low^1.5
        }
        else if constexpr (T == 6) // Focusrite Red 1
        {
            c.gain = reduction;
            c.harmonicScale = (0.002f * c.hot + 0.0025f) * 0.01f;
        }
        else
        {
            const auto drive = driveTermsFor<T>(heat, tb, block.drive);
            c.gain = drive.trimGain * reduction;
            c.beta = drive.beta;
            if constexpr (T == 1) // 1073
                c.harmonicScale = (0.92f + 0.04f * c.sLow + 0.08f * c.sHi) * 0.01f * drive.amount;
            else if constexpr (T == 2) // A-Designs P1 Unit 2
                c.harmonicScale = (0.96f + 0.04f * c.sHi) * 0.01f * drive.amount;
            else if constexpr (T == 3) // Electrodyne 2501
                c.harmonicScale = (0.94f + 0.03f * c.sLow + 0.06f * c.sHi) * 0.01f * drive.amount;
            else if constexpr (T == 4) // Great River
                c.harmonicScale = (0.95f + 0.05f * c.sLow + 0.05f * c.sHi) * 0.01f * drive.amount;
            else // SSL 4000
                c.harmonicScale = drive.amount;
        }
    }
    return c;
}

/** For input x of a channel whose state has moved to m, with its control
    values: everything of the output but its top saturation, and the side
    value (0 for the characters without one, and when not finite) in side. */
template <int T, typename V>
inline Pending<V> signal(V x, const Moved<V>& m, const Control<V>& c, const BlockValues& block, V& side) noexcept
{
    const auto& tb = *block.tables;
    const V zero = splat<V>(0.0f);

    if constexpr (T == transformerPair)
    {
        const auto& settings = block.settings;
        const V z = settings.gain * x;
        const V q = atLeast(m.drivenPeak, 0.025f);
        const V magnitude = atLeast(lanesAbs(z), 0.001f);
        const V over = 1.0f / (q * magnitude); // both divisions at once
        const V v = within(z * magnitude * over, -1.0f, 1.0f);
        const V sigma = smooth01(1.3f * lanesAbs(m.drivenLowSecond) * q * over);
        const V curve = tb.transformerFlatTable(v) + sigma * tb.transformerLowTable(v);
        const V harmonic = q * (c.harmonicScale * curve);

        const V sideValue = settings.inverse * block.textureScale * harmonic * c.gain;
        side = select(lanesFinite(sideValue), sideValue, zero);
        const V y = settings.inverse * (z + block.textureScale * harmonic) * c.gain;
        return {y, smooth01((0.72f * sigma + 0.28f) * c.amount), splat<V>(block.channelScale), zero};
    }
    else
    {
        const V p = atLeast(m.peakHold, 0.0001f);
        const V w = within(x * (1.0f / p), -1.0f, 1.0f);
        const V t2 = 2.0f * w * w - 1.0f;
        const V t3 = w * (4.0f * w * w - 3.0f);

        // A pair of clean and driven curves blended by beta (each one read
        // only when some lane needs it).
        auto pair = [w](const HarmonicCurve& clean, const HarmonicCurve& driven, V beta) noexcept
        {
            if (!lanesAny(beta < 1.0f)) // fully driven
                return driven(w);
            const V k = clean(w);
            return lanesAny(beta > 0.0f) ? k + beta * (driven(w) - k) : k;
        };

        V shaped = x; // what the top saturation works on
        V harmonic, extra = zero;
        if constexpr (T == 0) // API 512c
        {
            const auto shaping = c.hot > 1.0e-6f;
            if (lanesAny(shaping))
                shaped = select(shaping, tanhOver(x, 2.8f * c.hot * c.hot + 0.35f), x);
            const V u = tb.apiHarmonics(w) + 0.001192f * c.sLow * t2;
            harmonic =
                p * c.lambda * (c.weight * t3 + u) + p * (c.hot * (0.07f * c.hot + 0.006f) * t3 + 0.018f * c.hot * t2);
        }
        else if constexpr (T == 1) // 1073
            harmonic = p * c.harmonicScale * pair(tb.neveCleanHarmonics, tb.neveDrivenHarmonics, c.beta);
        else if constexpr (T == 2) // A-Designs P1 Unit 2
            harmonic = p * c.harmonicScale * pair(tb.p1CleanHarmonics, tb.p1DrivenHarmonics, c.beta);
        else if constexpr (T == 3) // Electrodyne 2501
        {
            harmonic = p * c.harmonicScale * pair(tb.electrodyneCleanHarmonics, tb.electrodyneDrivenHarmonics, c.beta);
            extra = c.hot * (0.012f * m.lowSecond + 0.01f * (x - m.upperLowpass));
        }
        else if constexpr (T == 4) // Great River
        {
            harmonic = p * c.harmonicScale * pair(tb.greatRiverCleanHarmonics, tb.greatRiverDrivenHarmonics, c.beta);
            extra = c.hot * (0.02f * m.lowSecond + 0.055f * (x - m.upperLowpass));
        }
        else if constexpr (T == 6) // Focusrite Red 1
            harmonic = p * c.harmonicScale * (0.36f * t2 + 0.88f * t3);
        else // SSL 4000
        {
            const V w2 = w * w;
            const V t5 = w * (16.0f * w2 * w2 - 20.0f * w2 + 5.0f);
            const V t7 = w * (64.0f * w2 * w2 * w2 - 112.0f * w2 * w2 + 56.0f * w2 - 7.0f);
            harmonic = p * c.harmonicScale * (0.91f * t3 + 0.36f * t5 + 0.16f * t7);
            extra = c.hot * (0.008f * m.lowSecond + 0.018f * (x - m.upperLowpass));
        }

        const V textured = (m.softCopy - x) * (0.012f * c.hot + 0.0012f) + harmonic + extra;
        if constexpr (characterHasSideValue(T))
        {
            const V sideValue = block.textureScale * harmonic * c.gain;
            side = select(lanesFinite(sideValue), sideValue, zero);
        }
        else
        {
            side = zero;
        }
        return {shaped, c.amount, c.gain, block.textureScale * textured};
    }
}

/** The output from what signal<T>() left. */
template <int T, typename V>
inline V finish(const Pending<V>& s, const PreDspTables& tables) noexcept
{
    if constexpr (T == transformerPair)
    {
        const V out = topSaturation<T>(s.shaped, s.amount, tables) * s.gain;
        return select(lanesFinite(out), within(out, -8.0f, 8.0f), splat<V>(0.0f));
    }
    else
    {
        return s.gain * (topSaturation<T>(s.shaped, s.amount, tables) + s.addend);
    }
}

/** The output for input x of a channel whose state has moved to m; the side
    value (0 for the characters without one, and when not finite) goes to
    side. No state is read or written beyond m. */
template <int T, typename V>
inline V shape(V x, const Moved<V>& m, const BlockValues& block, V& side) noexcept
{
    return finish<T>(signal<T>(x, m, control<T>(m, block), block, side), *block.tables);
}
} // namespace rezazu::pre::analogue
