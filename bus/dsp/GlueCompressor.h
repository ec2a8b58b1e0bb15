#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rezazu::bus
{
/** Values of one sub-block that GLUE reads from the rest of the chain. */
struct GlueInputs
{
    float character = 0.0f;            // smoothed character, 0..2
    bool alive = false;                // "alive" switch
    float busAliveAmountPercent = 100; // "busaliveamount", 0..400
    float effectiveLoad = 0.0f;        // 0..1
};

/** What the editor shows of one sub-block. */
struct GlueReduction
{
    float reduction = 0.0f;   // largest gain-reduction fraction, 0..1 (glueReduction)
    float reductionDb = 0.0f; // the same in dB, 100 when 100 dB or more (gainReductionDb)
};

/** GLUE, the bus compressor, with BUS ALIVE: a feed-forward, stereo-linked
    detector that mostly ignores the low end drives the gain of a parallel tanh
    path added on top of the signal; at high GLUE the output leans towards that
    saturated path. The character sets timing, threshold, ratio and limits.
    BUS ALIVE breathes the gain reduction slowly (0.071 Hz) by an amount that
    follows the effective load and "busaliveamount".

    The stage owns the GLUE smoother (100 ms linear ramp, advanced per sample).

    Thread contract: prepare() on the preparing thread while no audio runs;
    setGlue(), process() and reset() on the audio thread (noexcept, no
    allocation, no locks). At most two channels are processed.
*/
class GlueCompressor
{
public:
    /** Sets the rate (clamped to 8 kHz..768 kHz), the GLUE value (0..1, no
        ramp) and every state to its prepared value. */
    void prepare(double sampleRate, float glue) noexcept;

    /** States back to their prepared values; the GLUE smoother jumps to its
        target. */
    void reset() noexcept;

    /** New GLUE target, 0..1 ("glue" x 0.01); starts a 100 ms ramp unless it
        equals the current target. */
    void setGlue(float glue) noexcept;

    GlueReduction process(juce::dsp::AudioBlock<float> block, const GlueInputs& inputs) noexcept;

    /** The reduction meter in dB for a largest reduction fraction: 100 once
        the reduction leaves 1e-5 of the signal or less. */
    static float reductionToDb(float reduction) noexcept;

    // Inspection for tests.
    float getEnvelope() const noexcept { return envelope; }
    float getGain() const noexcept { return gain; }
    float getMakeUp() const noexcept { return makeUp; }
    double getAliveAmount() const noexcept { return aliveAmount; }
    double getAliveTime() const noexcept { return aliveTime; }
    float getGlue() const noexcept { return glueSmoother.getCurrentValue(); }
    void setAliveTime(double seconds) noexcept { aliveTime = seconds; }

private:
    static constexpr int kRun = 64; // samples per run of the block loop
    double fs = 48000.0;
    float lowStates[2] = {};
    float envelope = 0.0f;
    float gain = 1.0f;
    float makeUp = 1.0f;
    double aliveAmount = 1.0;
    double aliveTarget = 1.0;
    double aliveStep = 1.0 / (0.05 * 48000.0);
    double aliveTime = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> glueSmoother;
};
} // namespace rezazu::bus
