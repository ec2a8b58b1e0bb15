#pragma once

// The per-sample model of the analogue stage, in two halves: advance<T>()
// here moves a channel's envelopes and filters by one sample (the only part
// that depends on earlier samples); shape<T>() (AnalogueShape.h) turns the
// input sample and the moved state into the output and side value without
// touching any state. processAnalogueSample runs the two in turn on single
// floats; the block kernel runs the first over a stretch of samples and the
// second on vectors of samples (rezazu::dsp lanes). Included by the stage's
// own sources only.

#include "bus/common/StageMath.h"
#include "pre/dsp/AnalogueDrive.h"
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
    return larger(onePole(envelope, target, release), onePole(envelope, target, attack));
}

/** Moves a channel's state by the sample x (finite). Written on lanes like
    the rest, though only single floats run it: the block kernel moves both
    channels at once by the same formulas (AnalogueStatePass.h). */
template <int T, typename V, typename State>
inline void advance(V x, State& s, const AnalogueCoefficients& k, float drivenGain) noexcept
{
    const V a = lanesAbs(x);
    s.levelEnvelope = follow<V>(s.levelEnvelope, a, k.attack, k.release);
    s.peakHold = larger(a, k.peakDecay * s.peakHold);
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
        s.drivenPeak = larger(az, k.peakDecay * s.drivenPeak);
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
    /** The character's drive terms at rest and saturated, or null (a single
        sample looks them up). */
    const DriveRest* drive = nullptr;
    /** The level envelope from which on the heat is 1 (infinite: no level
        skips the lookup). */
    float fullHeatFrom = HUGE_VALF;
    /** The level envelope below which the heat is at most the character's
        quietHeat (AnalogueDrive.h; 0: no level skips the lookup). */
    float quietHeatBelow = 0.0f;

    /** The level envelope from which on the heat is 1 for this headroom drive
        and input push: 0.01 dB above the level that makes it 1, so that the
        level table's rounding cannot reach below. Infinite when no envelope
        below +200 dB gets there. */
    static float fullHeatLevel(float headroomDrive, float inputPush) noexcept
    {
        const double db = 36.0 * (1.0 - (double) headroomDrive - (double) inputPush) - 15.0 + 0.01;
        return db < 200.0 ? (float) std::pow(10.0, db / 20.0) : HUGE_VALF;
    }

    /** The level envelope below which the heat is at most `heat`: 0.01 dB
        below the level that gives it; 0 when none does (and for a negative
        heat). */
    static float quietHeatLevel(float heat, float headroomDrive, float inputPush) noexcept
    {
        if (heat < 0.0f)
            return 0.0f;
        const double db = 36.0 * ((double) heat - (double) headroomDrive - (double) inputPush) - 15.0 - 0.01;
        return db > -300.0 ? (float) std::pow(10.0, db / 20.0) : 0.0f;
    }
};
} // namespace rezazu::pre::analogue
