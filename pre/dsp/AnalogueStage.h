#pragma once

#include "pre/dsp/AnalogueTypes.h"
#include "pre/dsp/PreDspTables.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace rezazu::pre
{
/** The PRE's analogue character stage: a per-sample nonlinear model of the
    chosen character, run at the oversampled rate on every channel, in every
    quality.

    Each character variant follows the signal with envelopes and filters kept
    per channel (ChannelState), derives a drive position from the level and the
    user's settings, and builds its output from a top saturation, a gain
    reduction, a harmonic part shaped by the character's curve and a small
    texture term. Seven characters share one skeleton with their own constants
    and curves; the Transformer pair (internal 5) drives a transformer model.
    Characters 0, 4, 5 and 7 also deliver a side value per sample: the pure
    harmonic part, which the main block runs through its second oversampler.

    Everything per sample is table-driven (PreDspTables) or polynomial
    (AnalogueMath.h: the gains, the saturation's tanh, of the accuracy of the
    tables they stand in for): no C library transcendental in the common
    range. process() runs the block kernel (AnalogueKernel.h): both channels'
    envelopes side by side in vector lanes, then the shaping on vectors of
    samples, with values that cannot change over a vector (a heat at rest or
    saturated, a drive position within one table cell) taken once; its
    results are those of processAnalogueSample() within float rounding.

    Thread contract: prepare() and reset() on the preparing thread while no
    audio runs (or on the audio thread, they neither allocate nor lock);
    process() and processAnalogueSample() on the audio thread only, noexcept,
    no allocation, no lock.
*/
class AnalogueStage
{
public:
    AnalogueStage() noexcept;

    /** Computes the coefficients for the host rate and the oversampled rate
        (both clamped to usable rates) and zeroes the channel states. */
    void prepare(double hostRate, double oversampledRate) noexcept;

    /** Zeroes both channel states, DC blockers included. */
    void reset() noexcept;

    /** One oversampled sample of one channel through internal character T
        (0..7). x must be finite (the caller replaces a non-finite sample by 0);
        state is that channel's state; channel (0 or 1) matters only to the
        Transformer pair, which scales channel 1 by 0.990832. side is null, or
        where the side value of this sample goes: 0 first, then characters 0,
        4, 5 and 7 store their harmonic part there (0 when not finite).
        Returns the processed sample, finite for every finite input; the
        Transformer pair limits it to -8..8. */
    template <int T>
    float processAnalogueSample(float x, ChannelState& state, int channel, float headroomDrive, float inputPush,
                                float texture, const TransformerBlockSettings& settings, float* side) const noexcept;

    /** The stage over an oversampled block, in place, with the variant of
        `internal` (clamped to 0..7) chosen once for the block: every sample of
        the first min(channels, 2) channels is cleaned (non-finite to 0, limited
        to +-analogueInputLimit), processed, and
        passed through the channel's DC blocker (7 Hz); the result is stored
        non-finite to 0. With `side` non-null, each channel's side values are
        written to side[channel][0 .. block length). Returns the analogue
        activity of the block: the largest |output - input| before the DC
        blocker. */
    float process(juce::dsp::AudioBlock<float> up, int internal, const AnalogueBlockInputs& inputs,
                  float* const* side) noexcept;

    /** Cleans a host-rate block before it goes into the oversampler:
        non-finite samples become 0 and the rest are limited to
        +-analogueInputLimit. The framework's IIR oversampler would keep an
        overflow in its memories for good, so the limit has to come before
        it, not only inside process(). */
    static void limitInput(juce::dsp::AudioBlock<float> block) noexcept;

    /** True for the characters that deliver a side value (0, 4, 5 and 7). */
    static constexpr bool hasSideValue(int internal) noexcept { return characterHasSideValue(internal); }

    std::array<ChannelState, 2> channelStates;
    AnalogueCoefficients analogueCoefficients;

    /** True when process() runs the AVX2+FMA build of its kernels (chosen
        once per process from the CPU). */
    static bool usesAvx2Kernels() noexcept;

private:
    const PreDspTables* tables;
};
} // namespace rezazu::pre
