#pragma once

// The per-sample model of the analogue stage, in two halves: advance<T>()
// moves a channel's envelopes and filters by one sample (the only part that
// depends on earlier samples), shape<T>() turns the input sample and the
// moved state into the output and side value without touching any state.
// processAnalogueSample runs the two in turn on single floats; the block
// kernel runs the first over a stretch of samples and the second on vectors of
// samples (rezazu::dsp lanes), which is why shape<T>() has no branches.
// Included by the stage's own sources only.

#include "bus/common/FastMath.h"
#include "bus/common/StageMath.h"
#include "pre/dsp/AnalogueTypes.h"
#include "pre/dsp/PreDspTables.h"

#include <cmath>

namespace rezazu::pre::analogue
{
using namespace rezazu::dsp;

/** A one-pole step k y + (1 - k) u. */
template <typename V>
inline V onePole(V y, V u, float k) noexcept
{
    return k * y + (1.0f - k) * u;
}

/** A follower: rises with `attack`, falls with `release`. Each rule's value
    is a one-pole step towards the target, and the rising one is the larger
    exactly when the target is above the envelope, so the larger of the two
    is the rule's pick. */
template <typename V>
inline V follow(V envelope, V target, float attack, float release) noexcept
{
    return lanesMax(onePole(envelope, target, release), onePole(envelope, target, attack));
}

/** Moves a channel's state by the sample x (finite). Written on lanes like
    the rest, though only single floats run it: the block kernel moves both
    channels at once by the same formulas (AnalogueStatePass.h). */
template <int T, typename V, typename State>
inline void advance(V x, State& s, const AnalogueCoefficients& k, float drivenGain) noexcept
{
    const V a = lanesAbs(x);
    s.levelEnvelope = follow<V>(s.levelEnvelope, a, k.attack, k.release);
    s.peakHold = lanesMax(a, k.peakDecay * s.peakHold);
    s.smoothedEnvelope = onePole<V>(s.smoothedEnvelope, s.levelEnvelope, k.smoothing);
    s.softCopy = onePole<V>(s.softCopy, x, k.soft);
    s.lowFirst = onePole<V>(s.lowFirst, x, k.low);
    s.lowSecond = onePole<V>(s.lowSecond, s.lowFirst, k.low);
    s.upperLowpass = onePole<V>(s.upperLowpass, x, k.upper);
    s.lowEnvelope = follow<V>(s.lowEnvelope, lanesAbs(s.lowFirst), k.attack, k.release);
    s.upperEnvelope = follow<V>(s.upperEnvelope, lanesAbs(s.upperLowpass), k.attack, k.release);

    if constexpr (T == transformerPair)
    {
        const V z = drivenGain * x;
        const V az = lanesAbs(z);
        s.drivenEnvelope = follow<V>(s.drivenEnvelope, az, k.drivenAttack, k.release);
        s.drivenPeak = lanesMax(az, k.peakDecay * s.drivenPeak);
        s.drivenLowFirst = onePole<V>(s.drivenLowFirst, z, k.drivenLow);
        s.drivenLowSecond = onePole<V>(s.drivenLowSecond, s.drivenLowFirst, k.drivenLow);
    }
}

/** What shape<T>() reads of a channel's state after advance<T>(), on lanes. */
template <typename V>
struct Moved
{
    V levelEnvelope, peakHold, smoothedEnvelope, softCopy, lowSecond, upperLowpass, lowEnvelope, upperEnvelope;
    V drivenEnvelope, drivenPeak, drivenLowSecond;
};

inline Moved<float> moved(const ChannelState& s) noexcept
{
    return {s.levelEnvelope, s.peakHold,      s.smoothedEnvelope, s.softCopy,   s.lowSecond,      s.upperLowpass,
            s.lowEnvelope,   s.upperEnvelope, s.drivenEnvelope,   s.drivenPeak, s.drivenLowSecond};
}

/** Everything shape<T>() takes from the block. */
struct BlockValues
{
    const PreDspTables* tables;
    float headroomDrive;
    float inputPush;
    float textureScale; ///< 0.01 x texture
    TransformerBlockSettings settings;
    float channelScale; ///< Transformer pair: 0.990832 on channel 1, else 1
};

template <typename V>
inline V unit01(V x) noexcept
{
    return lanesClamp(x, 0.0f, 1.0f);
}

/** smoothstep(clamp01(x)) */
template <typename V>
inline V smooth01(V x) noexcept
{
    const V y = unit01(x);
    return y * y * (3.0f - 2.0f * y);
}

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
    fastTanhPair<V>(shape.a * u, shape.a * shape.beta, tables.saturationShifts[T], plain, shifted);
    const V symmetric = plain * over0;
    const V asymmetric = (shifted - n[1]) * over2;
    const V y = symmetric + shape.m * (asymmetric - symmetric);
    return select(active, u + amount * (lanesClamp(y, -1.35f, 1.35f) - u), u);
}

/** The output for input x of a channel whose state has moved to m; the side
    value (0 for the characters without one, and when not finite) goes to
    side. No state is read or written beyond m. */
template <int T, typename V>
inline V shape(V x, const Moved<V>& m, const BlockValues& block, V& side) noexcept
{
    static_assert(T >= 0 && T < characterCount);
    const auto& tb = *block.tables;
    const auto& env = tb.envelopeTables;
    const V zero = splat<V>(0.0f);

    const V e = m.levelEnvelope;
    const V p = lanesMax(m.peakHold, 0.0001f);
    const V w = lanesClamp(x * (1.0f / p), -1.0f, 1.0f);
    const V t2 = 2.0f * w * w - 1.0f;
    const V t3 = w * (4.0f * w * w - 3.0f);
    const V level = env.levelDb(e, -120.0f);
    const V heat = unit01((level + 15.0f) * (1.0f / 36.0f) + block.headroomDrive + block.inputPush);
    const V hot = smooth01(4.0f * (heat - 0.75f));
    const V overE = 1.0f / lanesMax(e, 0.00001f);
    const V r = unit01(1.23f * m.lowEnvelope * overE);
    const V r2 = r * r;
    const V sLow = unit01((0.6f * r2 * r2 * r2 + 0.4f * r2 + 0.45f * r * (1.0f - r) - 0.0154f) * (1.0f / 0.9846f));
    const V sHi = unit01(m.upperEnvelope * overE * (1.0f / 0.875f));

    if constexpr (T == transformerPair)
    {
        const auto& settings = block.settings;
        const V z = settings.gain * x;
        const V az = lanesAbs(z);
        const V drivenLevel = env.levelDb(m.drivenEnvelope, -100.0f);
        const V X = smooth01((drivenLevel + 18.0f) * (1.0f / 24.0f));
        const V q = lanesMax(m.drivenPeak, 0.025f);
        const V v = lanesClamp(z / q, -1.0f, 1.0f);
        const V sigma = smooth01(1.3f * lanesAbs(m.drivenLowSecond) / lanesMax(az, 0.001f));

        const V curve = tb.transformerFlatTable(v) + sigma * tb.transformerLowTable(v);
        const V harmonic = q * (settings.power * X * (0.55f * X + 0.45f) * curve);
        const float power = settings.power > 0.35f ? (settings.power < 4.0f ? settings.power : 4.0f) : 0.35f;
        const V loss = env.tableGain(-0.05f * power * X);

        const V sideValue = settings.inverse * block.textureScale * harmonic * loss;
        side = select(lanesFinite(sideValue), sideValue, zero);
        const V y = settings.inverse * (z + block.textureScale * harmonic) * loss;
        const V region = (0.72f * sigma + 0.28f) * (heat - 0.84f) * (1.0f / 0.16f);
        const V out = topSaturation<T>(y, smooth01(region), tb) * block.channelScale;
        return select(lanesFinite(out), lanesClamp(out, -8.0f, 8.0f), zero);
    }
    else
    {
        constexpr auto shape = characterShapes[T];
        const V reduction = env.tableGain(-(shape.k1 * hot + shape.k0) * unit01(m.smoothedEnvelope));
        const V region = smooth01((heat - shape.b0) * (1.0f / (1.0f - shape.b0))) *
                         (1.0f + shape.ks * (0.68f * lanesSqrt(sLow) + 0.32f - 1.0f));

        V shaped = x; // what the top saturation works on
        V harmonic = zero, extra = zero, trimDb = zero;
        const auto& rows = tb.harmonicAmountRows;

        // A pair of clean and driven curves blended by beta (the driven one
        // is read only when some lane needs it).
        auto pair = [w](const HarmonicCurve& clean, const HarmonicCurve& driven, V beta) noexcept
        {
            const V c = clean(w);
            return lanesAny(beta > 0.0f) ? c + beta * (driven(w) - c) : c;
        };

        if constexpr (T == 0) // API 512c
        {
            const auto shaping = hot > 1.0e-6f;
            if (lanesAny(shaping))
            {
                const V y = 2.8f * hot * hot + 0.35f;
                shaped = select(shaping, fastTanh<V>(y * x) / y, x);
            }
            const V lambda = 0.5f + 0.5f * smooth01((level + 62.0f) * (1.0f / 22.0f));
            const V u = tb.apiHarmonics(w) + 0.001192f * sLow * lanesSqrt(sLow) * t2;
            const V sHi2 = sHi * sHi;
            const V v = 0.001936f * sLow * (1.0f - 0.35f * smooth01((sLow - 0.25f) * (1.0f / 0.35f))) +
                        4.48e-5f * sHi2 * sHi2 + 2.42e-5f - 6.90317e-5f;
            harmonic = p * lambda * (v * t3 + u) + p * (hot * (0.07f * hot + 0.006f) * t3 + 0.018f * hot * t2);
        }
        else if constexpr (T == 1) // 1073
        {
            const V position = 4.0f * tb.neveDrivePower(heat, env) + 12.0f;
            const V beta = smooth01(position - 15.0f);
            trimDb = -0.118f * beta;
            harmonic = p * (0.92f + 0.04f * sLow + 0.08f * sHi) * 0.01f * rows.row0(position) *
                       pair(tb.neveCleanHarmonics, tb.neveDrivenHarmonics, beta);
        }
        else if constexpr (T == 2) // A-Designs P1 Unit 2
        {
            const V position = 14.0f * tb.p1DrivePower(heat, env) + 2.0f;
            const V beta = smooth01((position - 8.0f) * (1.0f / 8.0f));
            harmonic = p * (0.96f + 0.04f * sHi) * 0.01f * rows.row1(position) *
                       pair(tb.p1CleanHarmonics, tb.p1DrivenHarmonics, beta);
        }
        else if constexpr (T == 3) // Electrodyne 2501
        {
            const V position = 8.0f * tb.electrodyneDrivePower(heat, env) + 8.0f;
            const V beta = smooth01(position - 14.0f);
            trimDb = rows.row3(position);
            harmonic = p * (0.94f + 0.03f * sLow + 0.06f * sHi) * 0.01f * rows.row2(position) *
                       pair(tb.electrodyneCleanHarmonics, tb.electrodyneDrivenHarmonics, beta);
            extra = hot * (0.012f * m.lowSecond + 0.01f * (x - m.upperLowpass));
        }
        else if constexpr (T == 4) // Great River
        {
            const V position = 36.0f * tb.greatRiverDrivePower(heat, env) + 12.0f;
            const V shapePosition = unit01((position - 39.0f) * (1.0f / 9.0f));
            const V beta =
                lanesAny(shapePosition > 0.0f) ? smooth01(tb.greatRiverShapePower(shapePosition, env)) : zero;
            trimDb = rows.row5(position);
            harmonic = p * (0.95f + 0.05f * sLow + 0.05f * sHi) * 0.01f * rows.row4(position) *
                       pair(tb.greatRiverCleanHarmonics, tb.greatRiverDrivenHarmonics, beta);
            extra = hot * (0.02f * m.lowSecond + 0.055f * (x - m.upperLowpass));
        }
        else if constexpr (T == 6) // Focusrite Red 1
        {
            harmonic = p * (0.002f * hot + 0.0025f) * 0.01f * (0.36f * t2 + 0.88f * t3);
        }
        else if constexpr (T == 7) // SSL 4000
        {
            const V activity = smooth01((heat - 0.3f) * (1.0f / 0.7f));
            const V amplitude = p * (1.98f * tb.sslActivityPower(activity, env) + 0.02f) * 0.01f;
            const V w2 = w * w;
            const V t5 = w * (16.0f * w2 * w2 - 20.0f * w2 + 5.0f);
            const V t7 = w * (64.0f * w2 * w2 * w2 - 112.0f * w2 * w2 + 56.0f * w2 - 7.0f);
            harmonic = amplitude * (0.91f * t3 + 0.36f * t5 + 0.16f * t7);
            trimDb = -0.93f * activity;
            extra = hot * (0.008f * m.lowSecond + 0.018f * (x - m.upperLowpass));
        }

        constexpr bool hasTrim = T == 1 || T == 3 || T == 4 || T == 7;
        const V trim = hasTrim ? env.tableGain(trimDb) : splat<V>(1.0f);
        const V textured = (m.softCopy - x) * (0.012f * hot + 0.0012f) + harmonic + extra;
        if constexpr (characterHasSideValue(T))
        {
            const V sideValue = block.textureScale * harmonic * reduction * trim;
            side = select(lanesFinite(sideValue), sideValue, zero);
        }
        else
        {
            side = zero;
        }
        return trim * reduction * (topSaturation<T>(shaped, smooth01(region), tb) + block.textureScale * textured);
    }
}
} // namespace rezazu::pre::analogue
