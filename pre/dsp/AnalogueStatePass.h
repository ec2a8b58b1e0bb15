#pragma once

// The serial half of the analogue stage's block kernel: included by
// AnalogueKernel.h inside each build's namespace, after its Stretch.
//
// Every channel's envelopes and filters move one sample at a time, each
// depending on its own last value; what does not depend on each other runs
// side by side. Both channels' fields sit in the lanes of vectors of eight
// (channel 0 in lanes 0..3, channel 1 in lanes 4..7), grouped by what they
// follow:
//   front  (soft copy, peak hold, upper lowpass, level envelope) of (x, |x|, x, |x|)
//   third  (low first, driven envelope, driven peak, driven low first) of (x, |z|, |z|, z)
//   back   (smoothed envelope, low second, low envelope, upper envelope)
//          of (level envelope, low first, |low first|, |upper lowpass|) of this sample
//   last   (driven low second) of the driven low first of this sample
// so one vector step moves a whole group. Every lane takes the larger of two
// one-pole candidates k1 y + (1 - k1) u and k2 y + (1 - k2) u: a follower's
// rising and falling forms (the larger one is the one its rule picks), a plain
// one-pole's single form twice, and for a peak hold its input (k1 = 0) and its
// decayed value (k2 = decay, no input). AnalogueSample.h's advance() moves a
// single channel by the same formulas. The driven fields belong to the
// Transformer pair: the other characters leave them as they were.

namespace rezazu::pre::REZAZU_ANALOGUE_KERNEL_NAMESPACE
{
using Rows = float __attribute__((vector_size(32)));
using RowBits = std::uint32_t __attribute__((vector_size(32)));

/** The front and back groups (and for the Transformer pair the third and
    last) of both channels at every sample of a stretch. */
struct StateRows
{
    alignas(32) Rows front[stretch], back[stretch], third[stretch], last[stretch];
};

inline constexpr std::uint32_t keep = 0xffffffffu, magnitude = 0x7fffffffu;

/** v with the sign cleared in the lanes whose mask is `magnitude`. */
inline Rows absOfLanes(Rows v, RowBits mask) noexcept
{
    return (Rows) ((RowBits) v & mask);
}

/** The same four values for both channels. */
inline Rows perChannel(float a, float b, float c, float d) noexcept
{
    return Rows{a, b, c, d, a, b, c, d};
}

/** a < b ? b : a per lane, as rezazu::pre::larger gives it. Written here, in
    this build's own namespace, so that no function shared by the builds takes
    the eight-lane vectors: without AVX they are passed in memory, with AVX in
    registers, and one shared instance would serve both builds. */
inline Rows largerOfRows(Rows a, Rows b) noexcept
{
#if defined(__AVX__)
    return (Rows) _mm256_max_ps((__m256) b, (__m256) a);
#else
    return a < b ? b : a;
#endif
}

/** Two one-pole candidates per lane: y' = max(rise y + riseIn u, fall y + fallIn u). */
struct Candidates
{
    Rows rise, riseIn, fall, fallIn;

    /** From the lanes' (rise, fall) coefficients, inputs weighted 1 - k. */
    static Candidates of(Rows rise, Rows fall) noexcept { return {rise, 1.0f - rise, fall, 1.0f - fall}; }

    Rows step(Rows y, Rows u) const noexcept { return largerOfRows(rise * y + riseIn * u, fall * y + fallIn * u); }
};

/** The serial state of both channels while a block runs. */
template <int T>
struct StateLanes
{
    static constexpr bool driven = T == transformerPair;

    Rows front, third, back, last;
    Candidates frontStep, thirdStep, backStep;
    Rows drivenScale, lowKeep, lowIn, lastKeep, lastIn;

    StateLanes(const std::array<ChannelState, 2>& s, const AnalogueCoefficients& k, float drivenGain) noexcept
    {
        front = Rows{s[0].softCopy, s[0].peakHold, s[0].upperLowpass, s[0].levelEnvelope,
                     s[1].softCopy, s[1].peakHold, s[1].upperLowpass, s[1].levelEnvelope};
        third = Rows{s[0].lowFirst, s[0].drivenEnvelope, s[0].drivenPeak, s[0].drivenLowFirst,
                     s[1].lowFirst, s[1].drivenEnvelope, s[1].drivenPeak, s[1].drivenLowFirst};
        back = Rows{s[0].smoothedEnvelope, s[0].lowSecond, s[0].lowEnvelope, s[0].upperEnvelope,
                    s[1].smoothedEnvelope, s[1].lowSecond, s[1].lowEnvelope, s[1].upperEnvelope};
        last = Rows{s[0].drivenLowSecond, 0.0f, 0.0f, 0.0f, s[1].drivenLowSecond, 0.0f, 0.0f, 0.0f};

        frontStep = Candidates::of(perChannel(k.soft, 0.0f, k.upper, k.attack),
                                   perChannel(k.soft, k.peakDecay, k.upper, k.release));
        frontStep.fallIn = perChannel(1.0f - k.soft, 0.0f, 1.0f - k.upper, 1.0f - k.release); // peak: no input
        backStep = Candidates::of(perChannel(k.smoothing, k.low, k.attack, k.attack),
                                  perChannel(k.smoothing, k.low, k.release, k.release));
        thirdStep = Candidates::of(perChannel(k.low, k.drivenAttack, 0.0f, k.drivenLow),
                                   perChannel(k.low, k.release, k.peakDecay, k.drivenLow));
        thirdStep.fallIn = perChannel(1.0f - k.low, 1.0f - k.release, 0.0f, 1.0f - k.drivenLow);
        drivenScale = perChannel(1.0f, drivenGain, drivenGain, drivenGain);
        lowKeep = Rows{} + k.low;
        lowIn = Rows{} + (1.0f - k.low);
        lastKeep = Rows{} + k.drivenLow;
        lastIn = Rows{} + (1.0f - k.drivenLow);
    }

    /** Writes the fields back to the first numChannels channel states; the
        driven fields only for the Transformer pair. */
    void store(std::array<ChannelState, 2>& s, int numChannels) const noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& c = s[(std::size_t) ch];
            const int o = 4 * ch;
            c.softCopy = front[o];
            c.peakHold = front[o + 1];
            c.upperLowpass = front[o + 2];
            c.levelEnvelope = front[o + 3];
            c.lowFirst = third[o];
            c.smoothedEnvelope = back[o];
            c.lowSecond = back[o + 1];
            c.lowEnvelope = back[o + 2];
            c.upperEnvelope = back[o + 3];
            if constexpr (driven)
            {
                c.drivenEnvelope = third[o + 1];
                c.drivenPeak = third[o + 2];
                c.drivenLowFirst = third[o + 3];
                c.drivenLowSecond = last[o];
            }
        }
    }

    /** Moves both channels by one sample each (x0, x1 finite) and keeps the
        groups the shaping pass reads in the rows at j. */
    void advance(float x0, float x1, StateRows& rows, int j) noexcept
    {
        const Rows x = Rows{x0, x0, x0, x0, x1, x1, x1, x1};
        front = frontStep.step(
            front, absOfLanes(x, RowBits{keep, magnitude, keep, magnitude, keep, magnitude, keep, magnitude}));
        if constexpr (driven)
            third = thirdStep.step(third, absOfLanes(x * drivenScale, RowBits{keep, magnitude, magnitude, keep, keep,
                                                                              magnitude, magnitude, keep}));
        else
            third = lowKeep * third + lowIn * x; // the low first only

        // (level envelope, low first, |low first|, |upper lowpass|)
        const Rows u = __builtin_shufflevector(front, third, 3, 8, 8, 2, 7, 12, 12, 6);
        back = backStep.step(
            back, absOfLanes(u, RowBits{keep, keep, magnitude, magnitude, keep, keep, magnitude, magnitude}));
        rows.front[j] = front;
        if constexpr (!driven) // the Transformer pair reads no back field
            rows.back[j] = back;
        if constexpr (driven)
        {
            last = lastKeep * last + lastIn * __builtin_shufflevector(third, third, 3, 3, 3, 3, 7, 7, 7, 7);
            rows.third[j] = third;
            rows.last[j] = last;
        }
    }
};

/** Eight rows turned into columns: column k holds lane k of each row. */
inline void transposeRows(const Rows* r, Rows (&c)[8]) noexcept
{
    const Rows a0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const Rows a1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Rows a2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const Rows a3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const Rows a4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const Rows a5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const Rows a6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const Rows a7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
    // a0 = r0[0] r1[0] r0[1] r1[1] | r0[4] r1[4] r0[5] r1[5], and so on.
    const Rows b0 = __builtin_shufflevector(a0, a2, 0, 1, 8, 9, 4, 5, 12, 13);
    const Rows b1 = __builtin_shufflevector(a0, a2, 2, 3, 10, 11, 6, 7, 14, 15);
    const Rows b2 = __builtin_shufflevector(a1, a3, 0, 1, 8, 9, 4, 5, 12, 13);
    const Rows b3 = __builtin_shufflevector(a1, a3, 2, 3, 10, 11, 6, 7, 14, 15);
    const Rows b4 = __builtin_shufflevector(a4, a6, 0, 1, 8, 9, 4, 5, 12, 13);
    const Rows b5 = __builtin_shufflevector(a4, a6, 2, 3, 10, 11, 6, 7, 14, 15);
    const Rows b6 = __builtin_shufflevector(a5, a7, 0, 1, 8, 9, 4, 5, 12, 13);
    const Rows b7 = __builtin_shufflevector(a5, a7, 2, 3, 10, 11, 6, 7, 14, 15);
    // b0 = lane 0 of rows 0..3 | lane 4 of rows 0..3, b1 lanes 1 and 5, ...
    c[0] = __builtin_shufflevector(b0, b4, 0, 1, 2, 3, 8, 9, 10, 11);
    c[4] = __builtin_shufflevector(b0, b4, 4, 5, 6, 7, 12, 13, 14, 15);
    c[1] = __builtin_shufflevector(b1, b5, 0, 1, 2, 3, 8, 9, 10, 11);
    c[5] = __builtin_shufflevector(b1, b5, 4, 5, 6, 7, 12, 13, 14, 15);
    c[2] = __builtin_shufflevector(b2, b6, 0, 1, 2, 3, 8, 9, 10, 11);
    c[6] = __builtin_shufflevector(b2, b6, 4, 5, 6, 7, 12, 13, 14, 15);
    c[3] = __builtin_shufflevector(b3, b7, 0, 1, 2, 3, 8, 9, 10, 11);
    c[7] = __builtin_shufflevector(b3, b7, 4, 5, 6, 7, 12, 13, 14, 15);
}

inline void storeColumn(float* to, Rows v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

/** The rows of samples start..start+7 into the channels' per-field arrays
    (the shaping pass reads those). */
template <int T, int NC>
void rowsToStretches(const StateRows& rows, int start, Stretch* work) noexcept
{
    Rows c[8];
    transposeRows(rows.front + start, c);
    for (int ch = 0; ch < NC; ++ch)
    {
        storeColumn(work[ch].softCopy + start, c[4 * ch]);
        storeColumn(work[ch].peakHold + start, c[4 * ch + 1]);
        storeColumn(work[ch].upperLowpass + start, c[4 * ch + 2]);
        storeColumn(work[ch].levelEnvelope + start, c[4 * ch + 3]);
    }
    if constexpr (T != transformerPair)
    {
        transposeRows(rows.back + start, c);
        for (int ch = 0; ch < NC; ++ch)
        {
            storeColumn(work[ch].smoothedEnvelope + start, c[4 * ch]);
            storeColumn(work[ch].lowSecond + start, c[4 * ch + 1]);
            storeColumn(work[ch].lowEnvelope + start, c[4 * ch + 2]);
            storeColumn(work[ch].upperEnvelope + start, c[4 * ch + 3]);
        }
    }
    else
    {
        transposeRows(rows.third + start, c);
        for (int ch = 0; ch < NC; ++ch)
        {
            storeColumn(work[ch].drivenEnvelope + start, c[4 * ch + 1]);
            storeColumn(work[ch].drivenPeak + start, c[4 * ch + 2]);
        }
        transposeRows(rows.last + start, c);
        for (int ch = 0; ch < NC; ++ch)
            storeColumn(work[ch].drivenLowSecond + start, c[4 * ch]);
    }
}
} // namespace rezazu::pre::REZAZU_ANALOGUE_KERNEL_NAMESPACE
